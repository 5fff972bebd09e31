#include "gfx/shaders/FilterProgram.h"

#include <array>
#include <string>
#include <utility>

#include "gfx/shaders/ProgramBuilding.h"

namespace Gfx {
namespace {

// Shared by all eleven fragment stages. Render targets hold the movie's
// colour bytes unconverted, so the two colour-space hooks are identities.
// Texels are read at level 0 because most reads sit in loops or branches,
// where derivatives are undefined.
const char kFragmentPrelude[] =
    "uniform highp sampler2D _MainTex;\n"
    "uniform highp float _InvertMode;\n"
    "uniform highp sampler2D _AuxTex;\n"
    "uniform highp sampler2D _RampTex;\n"
    "uniform highp sampler2D _KernelTex;\n"
    "uniform highp sampler2D _DisplacementMapTex;\n"
    "uniform highp vec4 _SourceTexelSize;\n"
    "uniform highp vec4 _BlurDirection;\n"
    "uniform highp float _BlurSize;\n"
    "uniform highp vec4 _EffectColor;\n"
    "uniform highp vec4 _EffectOffset;\n"
    "uniform highp float _EffectStrength;\n"
    "uniform highp vec4 _FilterFlags;\n"
    "uniform highp vec4 _HighlightColor;\n"
    "uniform highp vec4 _ShadowColor;\n"
    "uniform highp vec4 _ColorMatrix0;\n"
    "uniform highp vec4 _ColorMatrix1;\n"
    "uniform highp vec4 _ColorMatrix2;\n"
    "uniform highp vec4 _ColorMatrix3;\n"
    "uniform highp vec4 _ColorMatrixOffset;\n"
    "uniform highp float _ColorMatrixKeepClear;\n"
    "uniform highp vec4 _KernelInfo;\n"
    "uniform highp vec4 _KernelDivisorBias;\n"
    "uniform highp vec4 _KernelDefaultColor;\n"
    "uniform highp vec4 _KernelFlags;\n"
    "uniform highp vec4 _DisplacementMapInfo;\n"
    "uniform highp vec4 _DisplacementScale;\n"
    "uniform highp vec4 _DisplacementComponents;\n"
    "uniform highp float _DisplacementMode;\n"
    "uniform highp vec4 _DisplacementColor;\n"
    "uniform highp vec4 _MainTex_Region;\n"
    "uniform highp vec4 _AuxTex_Region;\n"
    "in highp vec2 v_uv;\n"
    "layout(location = 0) out highp vec4 SV_Target0;\n"
    "highp vec3 AuthoredToLinear(highp vec3 c) { return c; }\n"
    "highp vec3 LinearToAuthored(highp vec3 c) { return c; }\n"
    // A read past the image's edge takes the edge texel, also when the image
    // is the lower-left part of a larger pooled temporary.
    "highp vec2 RegionUv(highp vec4 region, highp vec2 uv)\n"
    "{\n"
    "    return clamp(uv, region.zw, 1.0 - region.zw) * region.xy;\n"
    "}\n"
    "highp vec4 SampleMain(highp vec2 uv)\n"
    "{\n"
    "    return textureLod(_MainTex, RegionUv(_MainTex_Region, uv), 0.0);\n"
    "}\n"
    "bool Outside(highp vec2 uv)\n"
    "{\n"
    "    return uv.x < 0.0 || uv.y < 0.0 || uv.x > 1.0 || uv.y > 1.0;\n"
    "}\n"
    "highp vec4 StraightFromPremultiplied(highp vec4 v)\n"
    "{\n"
    "    return vec4(v.a > 0.000001 ? v.rgb / v.a : vec3(0.0), v.a);\n"
    "}\n"
    "highp vec4 Premultiply(highp vec4 v)\n"
    "{\n"
    "    v = saturate(v);\n"
    "    return vec4(v.rgb * v.a, v.a);\n"
    "}\n"
    "highp vec4 AuthoredColor(highp vec4 c)\n"
    "{\n"
    "    return Premultiply(vec4(AuthoredToLinear(c.rgb), saturate(c.a)));\n"
    "}\n"
    "highp float SampleAuxAlpha(highp vec2 uv)\n"
    "{\n"
    "    if (Outside(uv)) return 0.0;\n"
    "    return textureLod(_AuxTex, RegionUv(_AuxTex_Region, uv), 0.0).a;\n"
    "}\n";

// The widest box is 255 pixels: 127 taps each side of the centre. The result
// is cut (never rounded) to 8-bit steps. Taps are summed as whole bytes, which
// float holds exactly, and the quotient gets 1/1024 of a step before the cut:
// a box over one flat colour must give that colour back, not the step below
// it through a rounding error (which repeated blur passes would compound).
// A genuine fraction of a step is never that small for whole-pixel boxes.
const char kBlurBody[] =
    "highp vec4 SampleBytes(highp vec2 uv)\n"
    "{\n"
    "    return floor(saturate(SampleMain(uv)) * 255.0 + 0.5);\n"
    "}\n"
    "void main()\n"
    "{\n"
    "    highp float full = clamp(_BlurSize, 1.0, 255.0);\n"
    "    highp float radius = (full - 1.0) * 0.5;\n"
    "    highp vec2 stepUv = _BlurDirection.xy * _SourceTexelSize.xy;\n"
    "    highp vec4 total = SampleBytes(v_uv);\n"
    "    highp float weights = 1.0;\n"
    "    for (int tap = 1; tap <= 127; ++tap) {\n"
    "        highp float w = saturate(radius - float(tap - 1));\n"
    "        if (w <= 0.0) break;\n"
    "        highp vec2 offset = float(tap) * stepUv;\n"
    "        total += (SampleBytes(v_uv - offset) + SampleBytes(v_uv + offset)) * w;\n"
    "        weights += 2.0 * w;\n"
    "    }\n"
    "    highp vec4 result = clamp(total / max(weights, 0.000001), 0.0, 255.0);\n"
    "    SV_Target0 = floor(result + 1.0 / 1024.0) / 255.0;\n"
    "}\n";

const char kColorMatrixBody[] =
    "void main()\n"
    "{\n"
    "    highp vec4 texel = SampleMain(v_uv);\n"
    "    if (_ColorMatrixKeepClear > 0.5 && texel.a <= 0.0) {\n"
    "        SV_Target0 = vec4(0.0);\n"
    "        return;\n"
    "    }\n"
    "    highp vec4 source = StraightFromPremultiplied(texel);\n"
    "    highp vec4 result = vec4(dot(_ColorMatrix0, source), dot(_ColorMatrix1, source), dot(_ColorMatrix2, source),\n"
    "                             dot(_ColorMatrix3, source)) + _ColorMatrixOffset;\n"
    "    SV_Target0 = Premultiply(saturate(result));\n"
    "}\n";

// Hiding the object (composite-source off) draws the outer effect in full;
// only knockout cuts it out where the object is.
const char kGlowBody[] =
    "void main()\n"
    "{\n"
    "    bool inner = _FilterFlags.x > 0.5;\n"
    "    bool knockout = _FilterFlags.y > 0.5;\n"
    "    bool composite = _FilterFlags.z > 0.5;\n"
    "    highp vec4 source = SampleMain(v_uv);\n"
    "    highp float blur = SampleAuxAlpha(v_uv + _EffectOffset.xy);\n"
    "    highp vec4 effect = AuthoredColor(vec4(_EffectColor.rgb, 1.0));\n"
    "    if (inner) {\n"
    "        highp float a = _EffectColor.a * saturate((1.0 - blur) * _EffectStrength);\n"
    "        effect *= a * source.a;\n"
    "        SV_Target0 = (knockout || !composite) ? effect : effect + source * (1.0 - a);\n"
    "    } else {\n"
    "        highp float a = _EffectColor.a * saturate(blur * _EffectStrength);\n"
    "        effect *= a;\n"
    "        if (knockout)\n"
    "            SV_Target0 = effect * (1.0 - source.a);\n"
    "        else if (!composite)\n"
    "            SV_Target0 = effect;\n"
    "        else\n"
    "            SV_Target0 = source + effect * (1.0 - source.a);\n"
    "    }\n"
    "}\n";

// The placement of a bevel effect over its source, shared by both bevels.
const char kBevelPlacement[] =
    "highp vec4 PlaceBevel(highp vec4 effect, highp vec4 source)\n"
    "{\n"
    "    bool inner = _FilterFlags.x > 0.5;\n"
    "    bool alone = _FilterFlags.y > 0.5 || _FilterFlags.z <= 0.5;\n"
    "    bool full = _FilterFlags.w > 0.5;\n"
    "    if (full) return alone ? effect : source * (1.0 - effect.a) + effect;\n"
    "    if (inner) {\n"
    "        highp float e = effect.a;\n"
    "        effect *= source.a;\n"
    "        return alone ? effect : effect + source * (1.0 - e);\n"
    "    }\n"
    "    effect *= 1.0 - source.a;\n"
    "    return alone ? effect : source + effect;\n"
    "}\n";

const char kBevelBody[] =
    "void main()\n"
    "{\n"
    "    highp vec4 source = SampleMain(v_uv);\n"
    "    highp float left = SampleAuxAlpha(v_uv + _EffectOffset.xy);\n"
    "    highp float right = SampleAuxAlpha(v_uv - _EffectOffset.xy);\n"
    "    highp vec4 highlight = AuthoredColor(_HighlightColor) * saturate((left - right) * _EffectStrength);\n"
    "    highp vec4 shadow = AuthoredColor(_ShadowColor) * saturate((right - left) * _EffectStrength);\n"
    "    SV_Target0 = PlaceBevel(highlight + shadow, source);\n"
    "}\n";

// Where there is no glow at all none is drawn: the ramp's first entry only
// colours the way toward it.
const char kGradientGlowBody[] =
    "void main()\n"
    "{\n"
    "    bool inner = _FilterFlags.x > 0.5;\n"
    "    bool knockout = _FilterFlags.y > 0.5;\n"
    "    bool composite = _FilterFlags.z > 0.5;\n"
    "    highp vec4 source = SampleMain(v_uv);\n"
    "    highp float blur = SampleAuxAlpha(v_uv + _EffectOffset.xy);\n"
    "    highp float level = saturate((inner ? 1.0 - blur : blur) * _EffectStrength);\n"
    "    highp vec4 ramp = level * 255.0 < 0.5 ? vec4(0.0) : textureLod(_RampTex, vec2(level, 0.5), 0.0);\n"
    "    ramp.rgb *= ramp.a;\n"
    "    if (inner) ramp *= source.a;\n"
    "    if (knockout)\n"
    "        SV_Target0 = inner ? ramp : ramp * (1.0 - source.a);\n"
    "    else if (!composite)\n"
    "        SV_Target0 = ramp;\n"
    "    else if (inner)\n"
    "        SV_Target0 = ramp + source * (1.0 - ramp.a);\n"
    "    else\n"
    "        SV_Target0 = source + ramp * (1.0 - source.a);\n"
    "}\n";

const char kGradientBevelBody[] =
    "void main()\n"
    "{\n"
    "    highp vec4 source = SampleMain(v_uv);\n"
    "    highp float left = SampleAuxAlpha(v_uv + _EffectOffset.xy);\n"
    "    highp float right = SampleAuxAlpha(v_uv - _EffectOffset.xy);\n"
    "    highp float level = saturate(0.5 + (left - right) * _EffectStrength * 0.5);\n"
    "    highp vec4 effect = textureLod(_RampTex, vec2(level, 0.5), 0.0);\n"
    "    effect.rgb *= effect.a;\n"
    "    SV_Target0 = PlaceBevel(effect, source);\n"
    "}\n";

// Kernel row 0 is the top row. Sizes are cut to the 1024 entries a kernel can
// hold before they are multiplied, and the entry count to the kernel's area,
// so out-of-range uniforms can neither divide by zero nor read past the
// weights.
const char kConvolutionBody[] =
    "highp vec4 StraightAt(highp vec2 uv)\n"
    "{\n"
    "    if (Outside(uv)) {\n"
    "        if (_KernelFlags.x <= 0.5) return _KernelDefaultColor;\n"
    "        uv = saturate(uv);\n"
    "    }\n"
    "    return StraightFromPremultiplied(SampleMain(uv));\n"
    "}\n"
    "void main()\n"
    "{\n"
    "    int width = int(clamp(_KernelInfo.x, 0.0, 1024.0));\n"
    "    int height = int(clamp(_KernelInfo.y, 0.0, 1024.0));\n"
    "    int count = int(clamp(_KernelInfo.z, 0.0, 1024.0));\n"
    "    if (width < 1 || height < 1) count = 0;\n"
    "    else count = min(count, width * height);\n"
    "    highp vec2 centre = vec2(float(width - 1), float(height - 1)) * 0.5;\n"
    "    highp vec2 size = vec2(float(max(width, 1)), float(max(height, 1)));\n"
    "    highp vec4 accumulated = vec4(0.0);\n"
    "    for (int index = 0; index < 1024; ++index) {\n"
    "        if (index >= count) break;\n"
    "        int x = index % width;\n"
    "        int y = index / width;\n"
    "        highp float weight = textureLod(_KernelTex, (vec2(float(x), float(y)) + 0.5) / size, 0.0).r;\n"
    "        highp vec2 offset = vec2(float(x) - centre.x, centre.y - float(y)) * _SourceTexelSize.xy;\n"
    "        accumulated += StraightAt(v_uv + offset) * weight;\n"
    "    }\n"
    "    highp float divisor = abs(_KernelDivisorBias.x) > 0.000001 ? _KernelDivisorBias.x : 1.0;\n"
    "    highp vec4 result = accumulated / divisor + _KernelDivisorBias.y;\n"
    "    if (_KernelFlags.y > 0.5) result.a = SampleMain(v_uv).a;\n"
    "    SV_Target0 = Premultiply(saturate(result));\n"
    "}\n";

// The layer's coverage in white under invert, which a destination factor of
// one minus destination colour turns into the inverted destination.
const char kCompositeBody[] =
    "void main()\n"
    "{\n"
    "    highp vec4 layer = SampleMain(v_uv);\n"
    "    layer.rgb = mix(layer.rgb, vec3(layer.a), _InvertMode);\n"
    "    SV_Target0 = layer;\n"
    "}\n";

// The temporaries are clamp textures, so the source wraps by hand: a clamped
// edge sample still mixes in the far edge. A source size below one pixel
// counts as one so the lookup never divides by zero.
const char kDisplacementBody[] =
    "highp float DisplacementComponent(highp vec4 map, highp float code)\n"
    "{\n"
    "    if (abs(code - 1.0) < 0.5) return map.r * 255.0;\n"
    "    if (abs(code - 2.0) < 0.5) return map.g * 255.0;\n"
    "    if (abs(code - 4.0) < 0.5) return map.b * 255.0;\n"
    "    if (abs(code - 8.0) < 0.5) return map.a * 255.0;\n"
    "    return 128.0;\n"
    "}\n"
    "highp vec4 SampleWrappedSource(highp vec2 uv)\n"
    "{\n"
    "    highp vec2 size = max(_SourceTexelSize.zw, vec2(1.0));\n"
    "    highp vec2 p = uv * size - 0.5;\n"
    "    highp vec2 base = floor(p);\n"
    "    highp vec2 f = fract(p);\n"
    "    highp vec4 c00 = SampleMain(fract((base + vec2(0.5, 0.5)) / size));\n"
    "    highp vec4 c10 = SampleMain(fract((base + vec2(1.5, 0.5)) / size));\n"
    "    highp vec4 c01 = SampleMain(fract((base + vec2(0.5, 1.5)) / size));\n"
    "    highp vec4 c11 = SampleMain(fract((base + vec2(1.5, 1.5)) / size));\n"
    "    return mix(mix(c00, c10, f.x), mix(c01, c11, f.x), f.y);\n"
    "}\n"
    "void main()\n"
    "{\n"
    "    highp vec2 local = vec2(v_uv.x * _DisplacementScale.z, (1.0 - v_uv.y) * _DisplacementScale.w);\n"
    "    highp vec2 mapPixel = local - _DisplacementMapInfo.zw;\n"
    "    bool outsideMap = mapPixel.x < 0.0 || mapPixel.y < 0.0 || mapPixel.x >= _DisplacementMapInfo.x ||\n"
    "                      mapPixel.y >= _DisplacementMapInfo.y;\n"
    "    highp vec4 map = vec4(128.0 / 255.0);\n"
    "    if (!outsideMap) {\n"
    "        highp vec2 mapUv = (floor(mapPixel) + 0.5) / _DisplacementMapInfo.xy;\n"
    "        map = textureLod(_DisplacementMapTex, vec2(mapUv.x, 1.0 - mapUv.y), 0.0);\n"
    "    }\n"
    "    highp vec2 amount = vec2(DisplacementComponent(map, _DisplacementComponents.x),\n"
    "                             DisplacementComponent(map, _DisplacementComponents.y)) - 128.0;\n"
    "    highp vec2 displaced = v_uv + vec2(amount.x * _DisplacementScale.x, -amount.y * _DisplacementScale.y);\n"
    "    bool sourceOutside = Outside(displaced);\n"
    "    if (_DisplacementMode < 0.5)\n"
    "        SV_Target0 = SampleWrappedSource(displaced);\n"
    "    else if (_DisplacementMode < 1.5)\n"
    "        SV_Target0 = SampleWrappedSource(saturate(displaced));\n"
    "    else if (_DisplacementMode < 2.5)\n"
    "        SV_Target0 = SampleWrappedSource(sourceOutside ? v_uv : displaced);\n"
    "    else\n"
    "        SV_Target0 = sourceOutside ? AuthoredColor(_DisplacementColor) : SampleWrappedSource(displaced);\n"
    "}\n";

// The output replaces the destination pixel (the pass's blend factors are
// one and zero). A destination size below one pixel counts as one.
const char kBlendDestinationBody[] =
    "uniform highp sampler2D _DstCopyTex;\n"
    "uniform highp vec4 _DstCopyTex_Region;\n"
    "uniform highp vec4 _DstCopySize;\n"
    "uniform highp float _DstBlendKind;\n"
    "void main()\n"
    "{\n"
    "    highp vec4 src = SampleMain(v_uv);\n"
    "    highp vec2 dstUv = gl_FragCoord.xy / max(_DstCopySize.xy, vec2(1.0));\n"
    "    highp vec4 dst = textureLod(_DstCopyTex, RegionUv(_DstCopyTex_Region, dstUv), 0.0);\n"
    "    highp float sa = src.a;\n"
    "    highp float da = dst.a;\n"
    "    highp vec3 cs = sa > 0.0 ? saturate(src.rgb / sa) : vec3(0.0);\n"
    "    highp vec3 cd = da > 0.0 ? saturate(dst.rgb / da) : vec3(0.0);\n"
    "    highp vec3 multiply2 = 2.0 * cs * cd;\n"
    "    highp vec3 screen2 = 1.0 - 2.0 * (1.0 - cs) * (1.0 - cd);\n"
    "    highp vec3 mixed;\n"
    "    if (_DstBlendKind < 0.5)\n"
    "        mixed = mix(multiply2, screen2, vec3(greaterThanEqual(cd, vec3(0.5))));\n"
    "    else if (_DstBlendKind < 1.5)\n"
    "        mixed = mix(multiply2, screen2, vec3(greaterThanEqual(cs, vec3(0.5))));\n"
    "    else if (_DstBlendKind < 2.5)\n"
    "        mixed = abs(cs - cd);\n"
    "    else if (_DstBlendKind < 3.5)\n"
    "        mixed = min(cs, cd);\n"
    "    else if (_DstBlendKind < 4.5)\n"
    "        mixed = max(cs, cd);\n"
    "    else\n"
    "        mixed = cs * cd;\n"
    "    highp vec3 colour = sa * (1.0 - da) * cs + sa * da * mixed + (1.0 - sa) * da * cd;\n"
    "    SV_Target0 = vec4(colour, sa + da * (1.0 - sa));\n"
    "}\n";

// Flash's (c x a) >> 8 on 8-bit values; a fully covered pixel is left as it is.
const char kAlphaMaskBody[] =
    "void main()\n"
    "{\n"
    "    highp vec4 colour = SampleMain(v_uv);\n"
    "    highp float a = roundEven(saturate(SampleAuxAlpha(v_uv)) * 255.0);\n"
    "    if (a >= 255.0) {\n"
    "        SV_Target0 = colour;\n"
    "        return;\n"
    "    }\n"
    "    SV_Target0 = floor(roundEven(saturate(colour) * 255.0) * a / 256.0 + 0.0001) / 255.0;\n"
    "}\n";

struct PassText {
    const char* name;
    std::string fragment;
};

// The eleven fragment texts, assembled once and kept for the process.
const std::array<PassText, kFilterPassCount>& PassTexts()
{
    static const auto* texts = [] {
        const std::string prelude = kFragmentPrelude;
        return new std::array<PassText, kFilterPassCount>{{
            {"BLUR", prelude + kBlurBody},
            {"COLOR_MATRIX", prelude + kColorMatrixBody},
            {"GLOW", prelude + kGlowBody},
            {"BEVEL", prelude + kBevelPlacement + kBevelBody},
            {"GRADIENT_GLOW", prelude + kGradientGlowBody},
            {"GRADIENT_BEVEL", prelude + kBevelPlacement + kGradientBevelBody},
            {"CONVOLUTION", prelude + kConvolutionBody},
            {"COMPOSITE", prelude + kCompositeBody},
            {"DISPLACEMENT_MAP", prelude + kDisplacementBody},
            {"BLEND_DESTINATION", prelude + kBlendDestinationBody},
            {"ALPHA_MASK", prelude + kAlphaMaskBody},
        }};
    }();
    return *texts;
}

}  // namespace

ShaderDefinition* BuildFilterShaderDefinition()
{
    ShaderDefinition* definition = NewDefinition(kFilterShaderName, "VorbelinFilter", 3000);
    definition->properties = {
        FloatProperty("_StencilRef", 0),     FloatProperty("_StencilComp", 8),  FloatProperty("_StencilOp", 0),
        FloatProperty("_StencilReadMask", 255), FloatProperty("_StencilWriteMask", 255),
        FloatProperty("_ColorMask", 15),     FloatProperty("_SrcBlend", 1),     FloatProperty("_DstBlend", 10),
        FloatProperty("_BlendOp", 0),        FloatProperty("_BlendOpA", 0),     FloatProperty("_SrcBlendA", 1),
        FloatProperty("_DstBlendA", 10),     FloatProperty("_InvertMode", 0),
    };

    for (int32_t index = 0; index < kFilterPassCount; ++index) {
        const PassText& text = PassTexts()[static_cast<size_t>(index)];
        ShaderPassDefinition pass;
        pass.name = text.name;
        pass.renderState = OverwriteState();
        if (index == kFilterPassComposite || index == kFilterPassBlendDestination) {
            pass.renderState[kSlotColorMask] = RenderStateValue(15, "_ColorMask");
            BindStencilToProperties(pass.renderState);
        }
        if (index == kFilterPassComposite) {
            BindBlendToProperties(pass.renderState);
        } else if (index == kFilterPassBlendDestination) {
            // One, zero, one, zero, add: the layer treats this as no blending.
            pass.renderState.blendEnabled = true;
            pass.renderState[kSlotSrcColor] = 1;
            pass.renderState[kSlotDstColor] = 0;
            pass.renderState[kSlotSrcAlpha] = 1;
            pass.renderState[kSlotDstAlpha] = 0;
            pass.renderState[kSlotColorOp] = 0;
            pass.renderState[kSlotAlphaOp] = 0;
        }
        pass.vertexSource = kQuadVertexSource;
        pass.fragmentSource = text.fragment;
        definition->passes.push_back(std::move(pass));
    }
    return definition;
}

}  // namespace Gfx
