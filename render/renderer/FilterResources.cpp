#include "render/renderer/FilterResources.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "display/object/DisplayObject.h"
#include "display/object/DisplayObjectContainer.h"
#include "gfx/Texture.h"

namespace Rendering {
namespace {

constexpr float kQualityFactor[16] = {0.0f, 1.0f, 2.1f, 2.7f, 3.1f, 3.5f, 3.8f, 4.0f,
                                      4.2f, 4.4f, 4.6f, 5.0f, 6.0f, 6.0f, 7.0f, 7.0f};

float Finite(float value) { return std::isfinite(value) ? value : 0.0f; }

float QualityFactor(int32_t quality)
{
    if (quality <= 0) return 0.0f;
    return kQualityFactor[std::min(quality, 15)];
}

Color32 Unpack(uint32_t rgba)
{
    return Color32{static_cast<uint8_t>(rgba), static_cast<uint8_t>(rgba >> 8), static_cast<uint8_t>(rgba >> 16),
                   static_cast<uint8_t>(rgba >> 24)};
}

// A button is drawn through its current state, any other container through its children.
template <typename Visit>
void ForEachDrawnChild(DisplayObject* object, Visit&& visit)
{
    if (object->AsButton() != nullptr) {
        if (DisplayObject* state = object->GetButtonStateContainer()) visit(state);
        return;
    }
    DisplayObjectContainer* container = object->AsContainer();
    if (container == nullptr) return;
    const uint32_t count = container->GetNumChildren();
    for (uint32_t i = 0; i < count; ++i)
        if (DisplayObject* child = container->GetChildAt(static_cast<int32_t>(i))) visit(child);
}

void AppendBytes(std::string& key, const void* data, size_t size)
{
    key.append(static_cast<const char*>(data), size);
}

}  // namespace

std::string FilterKindName(int32_t kind)
{
    static const char* const kNames[] = {"DropShadow",    "Blur",         "Glow",          "Bevel", "GradientGlow",
                                         "Convolution",   "ColorMatrix",  "GradientBevel", "DisplacementMap",
                                         "Shader"};
    if (kind >= 0 && kind < static_cast<int32_t>(std::size(kNames))) return kNames[kind];
    return std::to_string(kind);
}

bool FilterHasEffect(const SwfFilter* filter)
{
    if (filter == nullptr) return false;
    if (filter->filterId == SwfFilter::Blur) {
        if (filter->passes < 1) return false;
        const auto grows = [](float blur) { return std::isfinite(blur) && blur > 1.0f; };
        return grows(filter->blurX) || grows(filter->blurY);
    }
    if (filter->filterId == SwfFilter::ColorMatrix && filter->matrix.size() >= 20) {
        for (size_t i = 0; i < 20; ++i) {
            // Identity: 1 on the diagonal of the 4 x 4 part (indices 0, 6, 12, 18), 0 elsewhere.
            const float identity = i % 6 == 0 ? 1.0f : 0.0f;
            if (std::fabs(Finite(filter->matrix[i]) - identity) > 0.000001f) return true;
        }
        return false;
    }
    return true;
}

bool FilterListHasEffect(const SwfFilterList& filters)
{
    return std::any_of(filters.begin(), filters.end(), [](const auto& filter) { return FilterHasEffect(filter.get()); });
}

float BlurExtent(float blur, float scale)
{
    return std::max(0.0f, (std::max(0.0f, Finite(blur)) - 1.0f) * std::max(0.0f, Finite(scale)) + 1.0f);
}

namespace {

void AddOutsets(FilterRect& rect, const SwfFilter* filter, float scaleX, float scaleY)
{
    if (!FilterHasEffect(filter)) return;
    const float q = QualityFactor(filter->passes);
    const float ex = q * BlurExtent(filter->blurX, scaleX);
    const float ey = q * BlurExtent(filter->blurY, scaleY);
    const float distance = Finite(filter->distance) * scaleY;
    const float angle = Finite(filter->angle);
    float left = ex, right = ex, top = ey, bottom = ey;
    switch (filter->filterId) {
    case SwfFilter::DropShadow:
    case SwfFilter::GradientGlow: {
        const float dx = std::cos(angle) * distance;
        const float dy = std::sin(angle) * distance;
        left = ex + std::max(0.0f, -dx);
        right = ex + std::max(0.0f, dx);
        top = ey + std::max(0.0f, -dy);
        bottom = ey + std::max(0.0f, dy);
        break;
    }
    case SwfFilter::Bevel:
    case SwfFilter::GradientBevel:
        left = right = ex + std::fabs(std::cos(angle) * distance);
        top = bottom = ey + std::fabs(std::sin(angle) * distance);
        break;
    case SwfFilter::Convolution:
        left = right = std::max(0.0f, (static_cast<float>(filter->matrixX) - 1.0f) * 0.5f);
        top = bottom = std::max(0.0f, (static_cast<float>(filter->matrixY) - 1.0f) * 0.5f);
        break;
    case SwfFilter::ColorMatrix:
    case kFilterDisplacementMap:
        left = right = top = bottom = 0.0f;
        break;
    default:
        break;
    }
    rect.x -= left;
    rect.y -= top;
    rect.width += left + right;
    rect.height += top + bottom;
}

}  // namespace

void AddFilterOutsets(FilterRect& rect, const SwfFilterList& filters, float scaleX, float scaleY)
{
    for (const auto& filter : filters) AddOutsets(rect, filter.get(), scaleX, scaleY);
}

void AddFilterOutsets(FilterRect& rect, const DisplayFilterList& filters, float scaleX, float scaleY)
{
    for (const auto& entry : filters)
        if (entry != nullptr) AddOutsets(rect, entry->filter.get(), scaleX, scaleY);
}

bool FilterListHasEffect(const DisplayFilterList& filters)
{
    return std::any_of(filters.begin(), filters.end(),
                       [](const auto& entry) { return entry != nullptr && FilterHasEffect(entry->filter.get()); });
}

std::pair<float, float> GetFilterScale(DisplayObject* object, const Matrix4x4& draw, bool drawingIntoTarget)
{
    float sx = std::hypot(draw[0], draw[1]);
    float sy = std::hypot(draw[4], draw[5]);
    if (!drawingIntoTarget && object != nullptr) {
        const Matrix2D& content = object->GetContentMatrix();
        const float cx = std::hypot(content.a, content.b);
        const float cy = std::hypot(content.c, content.d);
        if (cx > 0.000001f) sx /= cx;
        if (cy > 0.000001f) sy /= cy;
    }
    return {sx, sy};
}

int32_t CountDrawables(DisplayObject* object, int32_t limit)
{
    if (object == nullptr) return 0;
    if (object->AsButton() != nullptr) {
        DisplayObject* state = object->GetButtonStateContainer();
        return state != nullptr ? CountDrawables(state, limit) : 0;
    }
    DisplayObjectContainer* container = object->AsContainer();
    if (container == nullptr) return 1;
    int32_t count = 0;
    const uint32_t children = container->GetNumChildren();
    for (uint32_t i = 0; i < children && count < limit; ++i) {
        DisplayObject* child = container->GetChildAt(static_cast<int32_t>(i));
        if (child != nullptr && child->IsVisible()) count += CountDrawables(child, limit - count);
    }
    return count;
}

bool SubtreeNeedsBlendLayer(DisplayObject* object, int32_t depth)
{
    if (object == nullptr || depth > 64) return false;
    bool needs = false;
    ForEachDrawnChild(object, [&](DisplayObject* child) {
        if (needs || !child->IsVisible()) return;
        if (child->blendMode > 2) needs = true;
        else if (child->blendMode <= 1) needs = SubtreeNeedsBlendLayer(child, depth + 1);
    });
    return needs;
}

bool SubtreeHas3DTransform(DisplayObject* object)
{
    if (object == nullptr) return false;
    bool found = false;
    ForEachDrawnChild(object, [&](DisplayObject* child) {
        if (!found) found = child->transform3D != nullptr || SubtreeHas3DTransform(child);
    });
    return found;
}

Color32 LerpColor32(Color32 a, Color32 b, float t)
{
    t = std::clamp(std::isnan(t) ? 0.0f : t, 0.0f, 1.0f);
    const auto mix = [t](uint8_t from, uint8_t to) {
        return static_cast<uint8_t>(static_cast<float>(from) + (static_cast<float>(to) - static_cast<float>(from)) * t);
    };
    return Color32{mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b), mix(a.a, b.a)};
}

void FilterResources::BakeGradientRamp(const std::vector<SwfGradientRecord>& stops, Color32* texels)
{
    const int32_t firstPosition = stops.front().ratio;
    for (int32_t i = 0; i < 256; ++i) {
        Color32 color = Unpack(stops.back().color);
        if (i <= firstPosition) {
            color = Unpack(stops.front().color);
        } else {
            int32_t highest = firstPosition;
            for (size_t s = 1; s < stops.size(); ++s) {
                const int32_t position = stops[s].ratio;
                if (position <= highest) continue;
                if (position >= i) {
                    const int32_t previous = stops[s - 1].ratio;
                    const float t = previous < position
                                        ? static_cast<float>(i - previous) / static_cast<float>(position - previous)
                                        : 1.0f;
                    color = LerpColor32(Unpack(stops[s - 1].color), Unpack(stops[s].color), t);
                    break;
                }
                highest = position;
            }
        }
        texels[i] = color;
    }
}

std::shared_ptr<Gfx::Texture2D> FilterResources::GetGradientRamp(const SwfFilter& filter)
{
    if (filter.gradientStops.empty()) {
        if (report_)
            report_("gradient-payload", FilterKindName(filter.filterId) + " has no gradient stops and was left unchanged.");
        return nullptr;
    }
    std::string key;
    key.reserve(filter.gradientStops.size() * 5);
    for (const SwfGradientRecord& stop : filter.gradientStops) {
        key.push_back(static_cast<char>(stop.ratio));
        const Color32 color = Unpack(stop.color);
        AppendBytes(key, &color, sizeof color);
    }
    if (const auto it = ramps_.find(key); it != ramps_.end()) return it->second;
    if (ramps_.size() >= kCacheLimit) ramps_.clear();

    std::vector<Color32> texels(256);
    BakeGradientRamp(filter.gradientStops, texels.data());
    auto texture = std::make_shared<Gfx::Texture2D>(256, 1, Gfx::TextureFormat::RGBA8, false, true);
    texture->SetName("Vorbelin Filter Gradient");
    texture->SetFilterMode(Gfx::FilterMode::Bilinear);
    texture->SetWrapMode(Gfx::WrapMode::Clamp);
    texture->SetPixels32(texels);
    texture->Apply(false, true);
    ramps_.emplace(std::move(key), texture);
    return texture;
}

std::shared_ptr<Gfx::Texture2D> FilterResources::GetConvolutionKernelTexture(const SwfFilter& filter, int32_t count)
{
    if (count < 1 || filter.matrixX < 1 || filter.matrixY < 1 ||
        static_cast<int64_t>(filter.matrixX) * filter.matrixY != count || filter.matrix.size() < static_cast<size_t>(count))
        return nullptr;
    std::vector<float> values(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) values[static_cast<size_t>(i)] = Finite(filter.matrix[static_cast<size_t>(i)]);

    std::string key;
    const float size[2] = {static_cast<float>(filter.matrixX), static_cast<float>(filter.matrixY)};
    AppendBytes(key, size, sizeof size);
    AppendBytes(key, values.data(), values.size() * sizeof(float));
    if (const auto it = kernels_.find(key); it != kernels_.end()) return it->second;
    if (kernels_.size() >= kCacheLimit) kernels_.clear();

    // Every float format is expected on a GL 3.3 device; the half-float fallback
    // and the warning only matter where a device refuses both.
    Gfx::TextureFormat format = Gfx::TextureFormat::RGBA32F;
    if (formatSupported_ && !formatSupported_(format)) format = Gfx::TextureFormat::RGBA16F;
    if (formatSupported_ && !formatSupported_(format)) {
        if (report_)
            report_("convolution-format",
                    "ConvolutionFilter needs a signed floating-point texture, which this GPU does not support.");
        return nullptr;
    }
    auto texture = std::make_shared<Gfx::Texture2D>(filter.matrixX, filter.matrixY, format, false, true);
    texture->SetName("Vorbelin Convolution Kernel");
    texture->SetFilterMode(Gfx::FilterMode::Point);
    texture->SetWrapMode(Gfx::WrapMode::Clamp);
    std::vector<Gfx::Color> texels(static_cast<size_t>(count));
    // Rows of a texture run bottom-up; kernel row 0 is texel row 0.
    for (int32_t i = 0; i < count; ++i) texels[static_cast<size_t>(i)] = Gfx::Color{values[static_cast<size_t>(i)], 0, 0, 0};
    texture->SetPixels(texels);
    texture->Apply(false, true);
    kernels_.emplace(std::move(key), texture);
    return texture;
}

void FilterResources::Release()
{
    ramps_.clear();
    kernels_.clear();
}

}  // namespace Rendering
