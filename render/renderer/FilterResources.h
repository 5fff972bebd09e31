#pragma once
// What the filter passes and the filter chain of the display renderers share:
// the ramp and kernel textures of gradient and convolution filters, the tests
// that let the renderer skip filters that cannot change the picture, how far
// filters grow an object's bounds, the scale filter sizes are measured in, and
// the subtree tests used by blend layering and bounds queries.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "display/object/DisplayTypes.h"
#include "gfx/Color32.h"
#include "gfx/GfxTypes.h"
#include "gfx/Matrix4x4.h"
#include "swf/display/SwfFilter.h"

class DisplayObject;

namespace Gfx {
class Texture2D;
}

namespace Rendering {

// Kinds only scripts make; a file's filter list stops at GradientBevel.
inline constexpr uint8_t kFilterDisplacementMap = 8;
inline constexpr uint8_t kFilterShader = 9;

// Name of a filter kind in messages ("DropShadow" ... "Shader"); other kinds in decimal.
std::string FilterKindName(int32_t kind);

bool FilterHasEffect(const SwfFilter* filter);
bool FilterListHasEffect(const SwfFilterList& filters);

// Blur size in pixels: max(0, (max(0, blur) - 1) * max(0, scale) + 1), NaN and
// infinities read as 0.
float BlurExtent(float blur, float scale);

struct FilterRect {
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;
};

// Grows the rectangle by every filter of the list that has an effect.
void AddFilterOutsets(FilterRect& rect, const SwfFilterList& filters, float scaleX, float scaleY);
void AddFilterOutsets(FilterRect& rect, const DisplayFilterList& filters, float scaleX, float scaleY);
bool FilterListHasEffect(const DisplayFilterList& filters);

// The device scale of the stage in which filter sizes are given: the column
// lengths of the draw matrix, divided by those of the object's content-to-stage
// matrix unless an object is being drawn into a target of its own.
std::pair<float, float> GetFilterScale(DisplayObject* object, const Matrix4x4& draw, bool drawingIntoTarget);

// Drawables under an object, counted while below the limit.
int32_t CountDrawables(DisplayObject* object, int32_t limit);
// A visible descendant whose blend mode needs isolation (a Layer child isolates its subtree).
bool SubtreeNeedsBlendLayer(DisplayObject* object, int32_t depth = 0);
bool SubtreeHas3DTransform(DisplayObject* object);

// t clamped to 0..1; each channel a + (b - a) * t, truncated toward zero.
Color32 LerpColor32(Color32 a, Color32 b, float t);
inline double FiniteOrZero(double value) { return value - value == 0 ? value : 0.0; }

// The ramp and kernel textures of one renderer, cached by their exact payload
// bytes; each cache is emptied whole at 256 entries.
class FilterResources {
public:
    static constexpr size_t kCacheLimit = 256;

    // (key, message): reports a Rendering warning once per key until the
    // renderer clears its reported keys.
    using ReportOnce = std::function<void(std::string_view key, const std::string& message)>;

    explicit FilterResources(ReportOnce report = {}) : report_(std::move(report)) {}

    // 256 x 1 RGBA8 ramp of a gradient glow or bevel; null (after a warning) without stops.
    std::shared_ptr<Gfx::Texture2D> GetGradientRamp(const SwfFilter& filter);
    // matrixX x matrixY float texture, value i in the red channel of texel (i mod X, i div X).
    std::shared_ptr<Gfx::Texture2D> GetConvolutionKernelTexture(const SwfFilter& filter, int32_t count);

    // How the device answers whether a texture format can be made; unset means every format.
    void SetFormatSupport(std::function<bool(Gfx::TextureFormat)> supported) { formatSupported_ = std::move(supported); }

    // Empties both caches (the renderer releasing its filter resources).
    void Release();
    size_t RampCount() const noexcept { return ramps_.size(); }
    size_t KernelCount() const noexcept { return kernels_.size(); }

    // The 256 ramp texels, straight alpha, texel i = gradient position i.
    static void BakeGradientRamp(const std::vector<SwfGradientRecord>& stops, Color32* texels);

private:
    ReportOnce report_;
    std::function<bool(Gfx::TextureFormat)> formatSupported_;
    std::unordered_map<std::string, std::shared_ptr<Gfx::Texture2D>> ramps_;
    std::unordered_map<std::string, std::shared_ptr<Gfx::Texture2D>> kernels_;
};

}  // namespace Rendering
