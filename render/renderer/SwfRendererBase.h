#pragma once
// State and operations both display renderers share: the target state every
// render pass sets up, rendered bounds, pixel snapping and the planning of
// pixel-aligned offscreen layers. The AVM1 and AVM2 renderers derive from it so
// the algorithms exist once.

#include <array>
#include <cstdint>
#include <memory>

#include "base/core/HashSet.h"
#include "display/object/DisplayTypes.h"
#include "gfx/CommandBuffer.h"
#include "gfx/Matrix4x4.h"
#include "render/renderer/FilterResources.h"

class DisplayObject;
class SwfDiagnostics;

namespace Gfx {
class Material;
class Texture;
}

namespace Rendering {

// x, y, width, height in the current target's logical units.
using RenderRect = FilterRect;

struct RenderTargetState {
    bool effectsAvailable = false;
    Gfx::RenderTargetIdentifier target;
    std::array<int32_t, 2> pixelSize{1, 1};
    RenderRect viewport;
    RenderRect visible;
    std::array<float, 2> logicalSize{1, 1};
    std::array<float, 2> baseRasterScale{1, 1};
    // Device pixels per logical unit of the current target.
    std::array<float, 2> rasterScale{1, 1};
    int32_t layerLevel = 0;
    float supersampleScale = 1.0f;
    // No offscreen layer gets more pixels than this; 0 means no limit.
    double pixelBudget = 0.0;
    std::array<float, 2> surfaceScale{1, 1};
};

// A pixel-aligned offscreen layer planned over a rectangle of the target.
struct LayerRegion {
    RenderRect layerRect;
    RenderRect viewport;
    std::array<float, 2> layerScale{1, 1};
    std::array<float, 2> layerRasterScale{1, 1};
    std::array<int32_t, 2> pixelSize{1, 1};
    Matrix4x4 layerToTarget;
    Matrix4x4 layerFromTarget;
    Matrix4x4 fullLayer;
};

// Corners transformed without perspective division; the bounding box of them.
RenderRect TransformRect(const RenderRect& rect, const Matrix4x4& m);
// An object's display matrix as a 4 x 4 matrix, translation turned from twips into pixels.
Matrix4x4 DisplayMatrixToMatrix4x4(const Matrix2D& matrix);
// Multipliers scaled channel by channel by the colour's bytes / 255 (red in the
// low byte, alpha in the high byte); offsets kept.
ColorTransform TintColorTransform(const ColorTransform& transform, uint32_t color);
// The "_BitmapSampling" vector: repeat, smoothing (2 for shape fills), sRGB decode, premultiplied.
Gfx::Vector4 BitmapSamplingVector(bool repeat, bool smoothed, const Gfx::Texture* texture, bool premultiplied,
                                  bool shapeFill);
int32_t BitmapSamplingPropertyId();
int32_t SourceTexelSizePropertyId();
// Binds a layer (a temporary) as "_MainTex" of the next filter pass, with its texel size.
void BindLayerSource(Gfx::CommandBuffer& commands, int32_t temporaryId, const LayerRegion& region);

class SwfRendererBase {
public:
    explicit SwfRendererBase(SwfDiagnostics* diagnostics) : diagnostics_(diagnostics) {}
    virtual ~SwfRendererBase() = default;
    SwfRendererBase(const SwfRendererBase&) = delete;
    SwfRendererBase& operator=(const SwfRendererBase&) = delete;

    // Starts a render pass into a target of the given logical and pixel size.
    void SetTarget(const Gfx::RenderTargetIdentifier& target, std::array<float, 2> logicalSize, int32_t pixelWidth,
                   int32_t pixelHeight);
    void EndTarget();
    const RenderTargetState& GetTargetState() const noexcept { return target_; }
    RenderTargetState& TargetState() noexcept { return target_; }

    bool GetAdvancedText() const noexcept { return advancedText_; }
    void SetAdvancedText(bool value) noexcept { advancedText_ = value; }
    float SetSupersampleScale(float scale) noexcept;
    bool IsDrawingToTarget() const noexcept { return drawingToTarget_; }

    // Rendered bounds in target pixels, filter outsets included; false for the
    // stage, objects with a scroll rectangle and subtrees with 3D transforms.
    bool QueryBounds(DisplayObject* object, const Matrix4x4& matrix, RenderRect& out);
    bool ComputeRenderedBounds(DisplayObject* object, const Matrix4x4& matrix, RenderRect& out, bool includeFilters,
                               bool ignoreVisibility);
    bool ComputeObjectBounds(DisplayObject* object, const Matrix4x4& matrix, RenderRect& out)
    {
        return ComputeRenderedBounds(object, matrix, out, true, false);
    }
    // Moves the matrix so the object's bounds start on a whole device pixel.
    Matrix4x4 SnapToPixelGrid(DisplayObject* object, const Matrix4x4& matrix);
    bool PlanLayerRegion(const RenderRect& rect, LayerRegion& out, bool clip) const;
    // fittingType: 0 none, 1 pixel, 2 sub-pixel (thirds of a pixel horizontally).
    Matrix4x4 GridFitTextOrigin(const Matrix4x4& matrix, bool advanced, int32_t fittingType) const;

protected:
    // Offscreen effects need the filter material; made with the filter chain.
    bool HasFilterMaterial() const noexcept { return filterMaterial_ != nullptr; }

    SwfDiagnostics* diagnostics_;
    std::shared_ptr<Gfx::Material> filterMaterial_;
    bool drawingToTarget_ = false;
    bool advancedText_ = true;
    RenderTargetState target_;
    HashSet<DisplayObject*> boundsVisiting_;
};

}  // namespace Rendering
