#pragma once
// State and operations both display renderers share: the target state every
// render pass sets up, rendered bounds, pixel snapping and the planning of
// pixel-aligned offscreen layers. The AVM1 and AVM2 renderers derive from it so
// the algorithms exist once.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "base/core/HashSet.h"
#include "display/object/DisplayTypes.h"
#include "gfx/CommandBuffer.h"
#include "gfx/MaterialPropertyBlock.h"
#include "gfx/Matrix4x4.h"
#include "render/renderer/FilterResources.h"

class DisplayObject;
class Stage;
class SwfDiagnostics;

namespace Gfx {
class Material;
class Mesh;
class Shader;
class Texture;
}

namespace Render {
struct ShapeMesh;
}

namespace Rendering {

class SwfTextureCache;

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

// Stencil use of a material: ordinary content limited to the reference, or a
// mask write / clear that raises or lowers the stencil where it matches.
enum class StencilMode : int32_t { Content = 0, MaskWrite = 1, MaskClear = 2 };

// Fill kinds of the vector program's materials.
enum class FillKind : int32_t { Solid = 0, Gradient = 1, Bitmap = 2 };

// Eight floats: multipliers (r, g, b, a), then offsets on the 0-to-1 scale.
using DrawColorTransform = ColorTransform;

// Property ids the draws write, each looked up once.
int32_t CxMulPropertyId();
int32_t CxAddPropertyId();
int32_t MainTexPropertyId();
int32_t MainTexStPropertyId();
int32_t RasterGridPropertyId();

// Material name: "Vorbelin_" fill "_" blend "_" stencil "_" reference.
std::string MaterialName(int32_t fillKind, int32_t blendMode, int32_t stencilMode, int32_t stencilReference);
uint64_t MaterialKey(int32_t fillKind, uint8_t blendMode, int32_t stencilMode, int32_t stencilReference,
                     bool perspective);

// The unit square (0,0)-(1,1) with v running opposite to y, white, one triangle list.
std::shared_ptr<Gfx::Mesh> CreateUnitQuad();

class SwfRendererBase {
public:
    // avm2: the renderer draws with "Vorbelin/Vector AVM2" and knows perspective bitmaps.
    SwfRendererBase(SwfDiagnostics* diagnostics, bool avm2 = false);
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

    // ---- materials and draw submission ----
    // Empty without a vector program.
    std::shared_ptr<Gfx::Material> GetMaterial(int32_t fillKind, uint8_t blendMode, int32_t stencilReference,
                                               StencilMode stencilMode, bool perspective = false);
    // One sub-mesh of a shape mesh with its paint. A bitmap fill with a character id
    // takes its texture from the movie's texture cache when one is given. The AVM1
    // renderer throws for a missing mesh or a sub-mesh past the paints; the AVM2
    // renderer draws nothing then, nor for a mesh without vertices.
    void DrawMeshFill(Gfx::CommandBuffer& commands, const Render::ShapeMesh* mesh, int32_t submesh,
                      const Matrix4x4& matrix, const DrawColorTransform& transform, int32_t stencilReference,
                      StencilMode stencilMode, uint8_t blendMode, SwfTextureCache* bitmaps);
    void DrawSolidRect(Gfx::CommandBuffer& commands, const Matrix4x4& matrix, const RenderRect& rect, uint32_t color,
                       const DrawColorTransform& transform, int32_t stencilReference, StencilMode stencilMode,
                       uint8_t blendMode);
    // Snapped to device pixels (halves down) unless the matrix rotates or skews.
    void DrawSnappedSolidRect(Gfx::CommandBuffer& commands, const Matrix4x4& matrix, const RenderRect& rect,
                              uint32_t color, const DrawColorTransform& transform, int32_t stencilReference,
                              StencilMode stencilMode, uint8_t blendMode);
    // A one-pixel line between device-pixel points.
    void DrawLine(Gfx::CommandBuffer& commands, const Matrix4x4& matrix, Gfx::Vector2 from, Gfx::Vector2 to,
                  uint32_t color, const DrawColorTransform& transform, int32_t stencilReference,
                  StencilMode stencilMode, uint8_t blendMode);
    void DrawRectOutline(Gfx::CommandBuffer& commands, const Matrix4x4& matrix, const RenderRect& rect, uint32_t color,
                         const DrawColorTransform& transform, int32_t stencilReference, StencilMode stencilMode,
                         uint8_t blendMode);
    void DrawStencilQuad(Gfx::CommandBuffer& commands, const Matrix4x4& matrix, int32_t stencilReference,
                         StencilMode stencilMode);
    // The unit quad as the rectangle, with the material and the current property block.
    void DrawQuadRect(Gfx::CommandBuffer& commands, const std::shared_ptr<Gfx::Material>& material, float x, float y,
                      float width, float height);
    // The bars around the movie frame while the stage's scale-mode override
    // shows it whole (showAll) or unscaled (noScale), in the stage's border colour.
    void DrawLetterbox(Gfx::CommandBuffer& commands, const Stage& stage);
    // Length in local units of one device pixel along x (axis 0) or y (axis 1).
    float PixelSizeAlong(const Matrix4x4& matrix, int32_t axis) const;

    // ---- blend modes ----
    // Normal (0, 1) becomes the inherited mode; 2 and above stand.
    uint8_t ResolveBlendMode(uint8_t mode) const noexcept { return mode >= 2 ? mode : inheritedBlendMode_; }
    uint8_t GetOwnBlendMode(const DisplayObject* object) const noexcept;
    void ReportUnsupportedBlend(int32_t mode, std::string_view reason);

    int32_t GetDrawCount() const noexcept { return drawCount_; }
    const std::shared_ptr<Gfx::Shader>& GetVectorProgram() const noexcept { return vectorProgram_; }
    const std::shared_ptr<Gfx::Mesh>& GetUnitQuad() const noexcept { return unitQuad_; }
    Gfx::MaterialPropertyBlock& GetPropertyBlock() noexcept { return properties_; }
    void ClearMaterialCache() { materials_.clear(); }

protected:
    // Offscreen effects need the filter material; made with the filter chain.
    bool HasFilterMaterial() const noexcept { return filterMaterial_ != nullptr; }

    // (x, y) of the raster scale, both 1 while effects are unavailable, each at least 0.0001.
    std::array<float, 2> DeviceScale() const noexcept;
    void SetColorTransform(const DrawColorTransform& transform);

    SwfDiagnostics* diagnostics_;
    bool avm2_;
    std::unordered_map<uint64_t, std::shared_ptr<Gfx::Material>> materials_;
    Gfx::MaterialPropertyBlock properties_;
    std::shared_ptr<Gfx::Shader> vectorProgram_;
    std::shared_ptr<Gfx::Mesh> unitQuad_;
    int32_t drawCount_ = 0;
    uint8_t inheritedBlendMode_ = 0;
    DisplayObject* targetRoot_ = nullptr;
    std::shared_ptr<Gfx::Material> filterMaterial_;
    bool drawingToTarget_ = false;
    bool advancedText_ = true;
    RenderTargetState target_;
    HashSet<DisplayObject*> boundsVisiting_;
};

}  // namespace Rendering
