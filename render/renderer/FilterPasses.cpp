// The passes of the filter list: each filter is one or more draws of the filter
// program between the three temporaries of the layer, which never allocate.

#include <algorithm>
#include <cmath>
#include <string>

#include "gfx/Shader.h"
#include "gfx/Texture.h"
#include "gfx/shaders/FilterProgram.h"
#include "render/renderer/SwfRendererBase.h"

namespace Rendering {
namespace {

constexpr int32_t kMaxBlurPasses = 31;
constexpr float kMaxBlurSize = 255.0f;
constexpr int32_t kMaxKernelCells = 1024;

struct PassIds {
    int32_t auxTex = Gfx::Shader::PropertyToID("_AuxTex");
    int32_t blurDirection = Gfx::Shader::PropertyToID("_BlurDirection");
    int32_t blurSize = Gfx::Shader::PropertyToID("_BlurSize");
    int32_t effectColor = Gfx::Shader::PropertyToID("_EffectColor");
    int32_t effectOffset = Gfx::Shader::PropertyToID("_EffectOffset");
    int32_t effectStrength = Gfx::Shader::PropertyToID("_EffectStrength");
    int32_t filterFlags = Gfx::Shader::PropertyToID("_FilterFlags");
    int32_t highlightColor = Gfx::Shader::PropertyToID("_HighlightColor");
    int32_t shadowColor = Gfx::Shader::PropertyToID("_ShadowColor");
    int32_t rampTex = Gfx::Shader::PropertyToID("_RampTex");
    int32_t kernelTex = Gfx::Shader::PropertyToID("_KernelTex");
    int32_t kernelInfo = Gfx::Shader::PropertyToID("_KernelInfo");
    int32_t kernelDivisorBias = Gfx::Shader::PropertyToID("_KernelDivisorBias");
    int32_t kernelDefaultColor = Gfx::Shader::PropertyToID("_KernelDefaultColor");
    int32_t kernelFlags = Gfx::Shader::PropertyToID("_KernelFlags");
    int32_t colorMatrix[4] = {Gfx::Shader::PropertyToID("_ColorMatrix0"), Gfx::Shader::PropertyToID("_ColorMatrix1"),
                              Gfx::Shader::PropertyToID("_ColorMatrix2"), Gfx::Shader::PropertyToID("_ColorMatrix3")};
    int32_t colorMatrixOffset = Gfx::Shader::PropertyToID("_ColorMatrixOffset");
    int32_t colorMatrixKeepClear = Gfx::Shader::PropertyToID("_ColorMatrixKeepClear");
};

const PassIds& Ids()
{
    static const PassIds ids;
    return ids;
}

float Finite(float value) { return std::isfinite(value) ? value : 0.0f; }

Gfx::Vector4 ColorVector(const std::array<uint8_t, 4>& c)
{
    return {c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f, c[3] / 255.0f};
}

float Flag(bool value) { return value ? 1.0f : 0.0f; }

// A temporary that is neither of the two images kept.
int32_t FreeTemporary(const SwfRendererBase::FilterLayerIds& ids, int32_t keep, int32_t keepToo)
{
    for (int32_t id : {ids.a, ids.b, ids.c})
        if (id != keep && id != keepToo) return id;
    return ids.c;
}

// The sampling offset of a shadow in whole layer pixels: the distance is scaled by the
// filter's y scale on both axes, each product rounded with halves away from zero.
std::pair<float, float> ShadowOffsetPixels(const SwfFilter& filter, const LayerRegion& region,
                                           std::pair<float, float> filterScale)
{
    const float distance = Finite(filter.distance) * filterScale.second;
    const float angle = Finite(filter.angle);
    const float ox = std::round(std::cos(angle) * distance * region.layerScale[0]);
    const float oy = std::round(std::sin(angle) * distance * region.layerScale[1]);
    return {ox, oy};
}

}  // namespace

int32_t SwfRendererBase::RunFilterList(Gfx::CommandBuffer& commands, int32_t current, const FilterLayerIds& ids,
                                       const LayerRegion& region, const DisplayFilterList& filters,
                                       std::pair<float, float> filterScale)
{
    int32_t image = current;
    for (const auto& entry : filters) {
        const SwfFilter* filter = entry != nullptr ? entry->filter.get() : nullptr;
        if (!FilterHasEffect(filter)) continue;
        const float bx = BlurExtent(filter->blurX, filterScale.first * region.layerScale[0]);
        const float by = BlurExtent(filter->blurY, filterScale.second * region.layerScale[1]);
        const int32_t q = std::clamp(filter->passes, 0, kMaxBlurPasses);
        switch (filter->filterId) {
        case SwfFilter::DropShadow:
        case SwfFilter::Glow:
            image = DrawGlowFilter(commands, image, ids, region, *filter, bx, by, q, filterScale);
            break;
        case SwfFilter::Blur: image = RunBlurPasses(commands, image, ids, region, bx, by, q); break;
        case SwfFilter::Bevel:
            image = DrawBevelFilter(commands, image, ids, region, *filter, bx, by, q, filterScale, false);
            break;
        case SwfFilter::GradientGlow:
            image = DrawGradientGlowFilter(commands, image, ids, region, *filter, bx, by, q, filterScale);
            break;
        case SwfFilter::Convolution: image = DrawConvolutionFilter(commands, image, ids, region, *filter); break;
        case SwfFilter::ColorMatrix: image = DrawColorMatrixFilter(commands, image, ids, region, *filter); break;
        case SwfFilter::GradientBevel:
            image = DrawBevelFilter(commands, image, ids, region, *filter, bx, by, q, filterScale, true);
            break;
        case kFilterDisplacementMap:
            // The filter record carries no map bitmap, and without a map the image stays.
            break;
        case kFilterShader:
            // Shader filters exist only for AVM2 movies, whose renderer leaves the image as it is.
            if (avm2_) break;
            [[fallthrough]];
        default: {
            const std::string kind = std::to_string(filter->filterId);
            ReportOnce("unknown-" + kind, "Unsupported FILTERLIST id " + kind + " was left unchanged.");
            break;
        }
        }
    }
    return image;
}

int32_t SwfRendererBase::RunBlurPasses(Gfx::CommandBuffer& commands, int32_t source, const FilterLayerIds& ids,
                                       const LayerRegion& region, float blurX, float blurY, int32_t passes)
{
    if (passes <= 0) return source;
    const PassIds& p = Ids();
    const bool vertical = blurY > 1.0f;
    const float verticalSize = std::min(blurY, kMaxBlurSize);
    const auto drawVertical = [&](int32_t from, int32_t to) {
        BindLayerSource(commands, from, region);
        commands.SetGlobalVector(p.blurDirection, {0, 1, 0, 0});
        commands.SetGlobalFloat(p.blurSize, verticalSize);
        DrawFilterPass(commands, to, region, Gfx::kFilterPassBlur);
    };
    int32_t image = source;
    if (blurX > 1.0f) {
        for (int32_t i = 0; i < passes; ++i) {
            int32_t destination = FreeTemporary(ids, image, source);
            BindLayerSource(commands, image, region);
            commands.SetGlobalVector(p.blurDirection, {1, 0, 0, 0});
            commands.SetGlobalFloat(p.blurSize, std::min(blurX, kMaxBlurSize));
            DrawFilterPass(commands, destination, region, Gfx::kFilterPassBlur);
            if (vertical) {
                const int32_t second = FreeTemporary(ids, destination, source);
                drawVertical(destination, second);
                destination = second;
            }
            image = destination;
        }
        return image;
    }
    if (!vertical) return source;
    for (int32_t i = 0; i < passes; ++i) {
        const int32_t destination = FreeTemporary(ids, image, source);
        drawVertical(image, destination);
        image = destination;
    }
    return image;
}

int32_t SwfRendererBase::DrawGlowFilter(Gfx::CommandBuffer& commands, int32_t source, const FilterLayerIds& ids,
                                        const LayerRegion& region, const SwfFilter& filter, float blurX, float blurY,
                                        int32_t passes, std::pair<float, float> filterScale)
{
    const PassIds& p = Ids();
    const int32_t blurred = RunBlurPasses(commands, source, ids, region, blurX, blurY, passes);
    const int32_t destination = FreeTemporary(ids, source, blurred);
    BindLayerSource(commands, source, region);
    commands.SetGlobalTexture(p.auxTex, Gfx::RenderTargetIdentifier::FromTemporary(blurred));
    commands.SetGlobalVector(p.effectColor, ColorVector(filter.color));
    commands.SetGlobalFloat(p.effectStrength, std::max(0.0f, Finite(filter.strength)));
    commands.SetGlobalVector(p.filterFlags,
                             {Flag(filter.inner), Flag(filter.knockout), Flag(filter.compositeSource), 0.0f});
    Gfx::Vector4 offset{0, 0, 0, 0};
    if (filter.filterId == SwfFilter::DropShadow) {
        const auto [ox, oy] = ShadowOffsetPixels(filter, region, filterScale);
        offset = {-ox / std::max(1.0f, static_cast<float>(region.pixelSize[0])),
                  oy / std::max(1.0f, static_cast<float>(region.pixelSize[1])), 0, 0};
    }
    commands.SetGlobalVector(p.effectOffset, offset);
    DrawFilterPass(commands, destination, region, Gfx::kFilterPassGlow);
    return destination;
}

int32_t SwfRendererBase::DrawBevelFilter(Gfx::CommandBuffer& commands, int32_t source, const FilterLayerIds& ids,
                                         const LayerRegion& region, const SwfFilter& filter, float blurX, float blurY,
                                         int32_t passes, std::pair<float, float> filterScale, bool gradient)
{
    const PassIds& p = Ids();
    std::shared_ptr<Gfx::Texture2D> ramp;
    if (gradient) {
        ramp = filterResources_.GetGradientRamp(filter);
        if (!ramp) return source;
    }
    const int32_t blurred = RunBlurPasses(commands, source, ids, region, blurX, blurY, passes);
    const int32_t destination = FreeTemporary(ids, source, blurred);
    const auto [ox, oy] = ShadowOffsetPixels(filter, region, filterScale);
    commands.SetGlobalVector(p.effectOffset, {ox / std::max(1.0f, static_cast<float>(region.pixelSize[0])),
                                              -oy / std::max(1.0f, static_cast<float>(region.pixelSize[1])), 0, 0});
    BindLayerSource(commands, source, region);
    commands.SetGlobalTexture(p.auxTex, Gfx::RenderTargetIdentifier::FromTemporary(blurred));
    commands.SetGlobalFloat(p.effectStrength, std::max(0.0f, Finite(filter.strength)));
    commands.SetGlobalVector(p.filterFlags, {Flag(filter.inner), Flag(filter.knockout), Flag(filter.compositeSource),
                                             Flag(filter.onTop)});
    if (gradient) {
        commands.SetGlobalTexture(p.rampTex, Gfx::RenderTargetIdentifier(ramp));
        DrawFilterPass(commands, destination, region, Gfx::kFilterPassGradientBevel);
    } else {
        commands.SetGlobalVector(p.highlightColor, ColorVector(filter.color));
        commands.SetGlobalVector(p.shadowColor, ColorVector(filter.highlightColor));
        DrawFilterPass(commands, destination, region, Gfx::kFilterPassBevel);
    }
    return destination;
}

int32_t SwfRendererBase::DrawGradientGlowFilter(Gfx::CommandBuffer& commands, int32_t source,
                                                const FilterLayerIds& ids, const LayerRegion& region,
                                                const SwfFilter& filter, float blurX, float blurY, int32_t passes,
                                                std::pair<float, float> filterScale)
{
    const PassIds& p = Ids();
    auto ramp = filterResources_.GetGradientRamp(filter);
    if (!ramp) return source;
    const int32_t blurred = RunBlurPasses(commands, source, ids, region, blurX, blurY, passes);
    const int32_t destination = FreeTemporary(ids, source, blurred);
    const auto [ox, oy] = ShadowOffsetPixels(filter, region, filterScale);
    BindLayerSource(commands, source, region);
    commands.SetGlobalTexture(p.auxTex, Gfx::RenderTargetIdentifier::FromTemporary(blurred));
    commands.SetGlobalTexture(p.rampTex, Gfx::RenderTargetIdentifier(ramp));
    commands.SetGlobalFloat(p.effectStrength, std::max(0.0f, Finite(filter.strength)));
    commands.SetGlobalVector(p.effectOffset, {-ox / std::max(1.0f, static_cast<float>(region.pixelSize[0])),
                                              oy / std::max(1.0f, static_cast<float>(region.pixelSize[1])), 0, 0});
    commands.SetGlobalVector(p.filterFlags, {Flag(filter.inner), Flag(filter.knockout), Flag(filter.compositeSource),
                                             Flag(filter.onTop)});
    DrawFilterPass(commands, destination, region, Gfx::kFilterPassGradientGlow);
    return destination;
}

int32_t SwfRendererBase::DrawConvolutionFilter(Gfx::CommandBuffer& commands, int32_t source,
                                               const FilterLayerIds& ids, const LayerRegion& region,
                                               const SwfFilter& filter)
{
    const PassIds& p = Ids();
    const int64_t cells = static_cast<int64_t>(filter.matrixX) * filter.matrixY;
    if (filter.matrixX < 1 || filter.matrixY < 1 || cells < 1 || cells > kMaxKernelCells ||
        filter.matrix.size() < static_cast<size_t>(cells)) {
        ReportOnce("convolution-payload",
                   "ConvolutionFilter requires a valid non-empty kernel of at most 1024 cells; this malformed filter "
                   "was left unchanged.");
        return source;
    }
    const auto n = static_cast<int32_t>(cells);
    auto kernel = filterResources_.GetConvolutionKernelTexture(filter, n);
    if (!kernel) return source;
    const int32_t destination = FreeTemporary(ids, source, -1);
    const float divisor = Finite(filter.divisor);
    BindLayerSource(commands, source, region);
    commands.SetGlobalTexture(p.kernelTex, Gfx::RenderTargetIdentifier(kernel));
    commands.SetGlobalVector(p.kernelInfo, {static_cast<float>(filter.matrixX), static_cast<float>(filter.matrixY),
                                            static_cast<float>(n), 0});
    commands.SetGlobalVector(p.kernelDivisorBias,
                             {std::fabs(divisor) < 0.000001f ? 1.0f : divisor, Finite(filter.bias) / 255.0f, 0, 0});
    commands.SetGlobalVector(p.kernelDefaultColor, ColorVector(filter.defaultColor));
    commands.SetGlobalVector(p.kernelFlags, {Flag(filter.clamp), Flag(filter.preserveAlpha), 0, 0});
    DrawFilterPass(commands, destination, region, Gfx::kFilterPassConvolution);
    return destination;
}

int32_t SwfRendererBase::DrawColorMatrixFilter(Gfx::CommandBuffer& commands, int32_t source,
                                               const FilterLayerIds& ids, const LayerRegion& region,
                                               const SwfFilter& filter)
{
    const PassIds& p = Ids();
    if (filter.matrix.size() < static_cast<size_t>(SwfFilter::ColorMatrixValues)) {
        ReportOnce("color-matrix-payload", "ColorMatrixFilter has fewer than 20 coefficients and was left unchanged.");
        return source;
    }
    const auto value = [&](size_t i) { return Finite(filter.matrix[i]); };
    for (size_t row = 0; row < 4; ++row)
        commands.SetGlobalVector(p.colorMatrix[row],
                                 {value(row * 5), value(row * 5 + 1), value(row * 5 + 2), value(row * 5 + 3)});
    commands.SetGlobalVector(p.colorMatrixOffset,
                             {value(4) / 255.0f, value(9) / 255.0f, value(14) / 255.0f, value(19) / 255.0f});
    commands.SetGlobalFloat(p.colorMatrixKeepClear, 0.0f);
    const int32_t destination = FreeTemporary(ids, source, -1);
    BindLayerSource(commands, source, region);
    DrawFilterPass(commands, destination, region, Gfx::kFilterPassColorMatrix);
    return destination;
}

}  // namespace Rendering
