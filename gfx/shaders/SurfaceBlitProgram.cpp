#include "gfx/shaders/SurfaceBlitProgram.h"

#include <string>
#include <utility>

#include "gfx/shaders/ProgramBuilding.h"

namespace Gfx {
namespace {

// Per-draw values both stages share (the samplers are the fragment stage's
// alone), then the edge tolerances in source pixels.
const char kSharedBlock[] =
    "uniform highp vec4 _SourceRect;\n"
    "uniform highp vec4 _Linear;\n"
    "uniform highp vec4 _Translate;\n"
    "uniform highp vec4 _ColorMult;\n"
    "uniform highp vec4 _ColorOffset;\n"
    "uniform highp vec4 _Options;\n"
    "uniform highp vec4 _FillColor;\n"
    "uniform highp vec4 _TieRules;\n"
    "uniform highp float _Merge;\n"
    "#define VORBELIN_EDGE_TIE (1.0 / 4096.0)\n"
    "#define VORBELIN_EDGE_GROW (1.0 / 256.0)\n";

// One quad from the vertex number, no vertex buffer. Outside a solid fill the
// quad is drawn a little larger, so that a destination pixel centre exactly on
// a source edge reaches the fragment test whatever tie rule the rasteriser has.
// The growth must survive the rasteriser's snapping of vertices to its
// sub-pixel grid (as coarse as 1/16 pixel), so across each edge it is at least
// 1/16 destination pixel: a shrinking transform needs more than the
// 1/256 source pixel. It is capped at 16 source pixels so that a nearly flat
// transform does not spread the quad across the target; the fragment test
// discards whatever the growth adds beyond the tie tolerance.
const char kVertexBody[] =
    "out highp vec2 v_source;\n"
    "void main()\n"
    "{\n"
    "    int n = gl_VertexID;\n"
    "    highp vec2 corner = vec2((n == 1 || n == 3 || n == 4) ? 1.0 : 0.0,\n"
    "                             (n == 2 || n == 4 || n == 5) ? 1.0 : 0.0);\n"
    "    highp vec2 grow = vec2(0.0);\n"
    "    if (_Options.y <= 0.5) {\n"
    "        grow = vec2(VORBELIN_EDGE_GROW);\n"
    "        highp float det = abs(_Linear.x * _Linear.w - _Linear.y * _Linear.z);\n"
    "        if (det > 0.0) {\n"
    "            highp vec2 across = vec2(length(_Linear.zw), length(_Linear.xy)) / det;\n"
    "            grow = clamp(across * (1.0 / 16.0), grow, vec2(16.0));\n"
    "        }\n"
    "    }\n"
    "    highp vec2 source = _SourceRect.xy - grow + corner * (_SourceRect.zw + 2.0 * grow);\n"
    "    highp vec2 destination = vec2(_Linear.x * source.x + _Linear.z * source.y + _Translate.x,\n"
    "                                  _Linear.y * source.x + _Linear.w * source.y + _Translate.y);\n"
    "    gl_Position = DodadObjectToClipPos(vec3(destination, 0.0));\n"
    "    v_source = source;\n"
    "}\n";

// Texels are fetched one by one (never filtered by the sampler): positions are
// whole source pixels, top row first, clamped to the image and, so that a
// wrong size from the caller never reads outside the storage, to the texture.
const char kFragmentBody[] =
    "uniform highp sampler2D _MainTex;\n"
    "uniform highp sampler2D _UnderTex;\n"
    "in highp vec2 v_source;\n"
    "layout(location = 0) out highp vec4 SV_Target0;\n"
    "bool InsideSpan(highp float v, highp float low, highp float high, highp float lowTie, highp float highTie)\n"
    "{\n"
    "    if (v <= low + VORBELIN_EDGE_TIE) return v >= low - VORBELIN_EDGE_TIE && lowTie > 0.5;\n"
    "    if (v >= high - VORBELIN_EDGE_TIE) return v <= high + VORBELIN_EDGE_TIE && highTie > 0.5;\n"
    "    return true;\n"
    "}\n"
    "highp vec4 Texel(highp vec2 p)\n"
    "{\n"
    "    ivec2 size = max(min(ivec2(_Translate.zw), textureSize(_MainTex, 0)), ivec2(1));\n"
    "    ivec2 q = clamp(ivec2(clamp(floor(p), vec2(0.0), vec2(size - 1))), ivec2(0), size - 1);\n"
    "    return texelFetch(_MainTex, ivec2(q.x, size.y - 1 - q.y), 0);\n"
    "}\n"
    "highp vec4 UnderTexel(ivec2 local)\n"
    "{\n"
    "    ivec2 size = max(textureSize(_UnderTex, 0), ivec2(1));\n"
    "    int rows = int(_SourceRect.w);\n"
    "    ivec2 q = clamp(ivec2(local.x, rows - 1 - local.y), ivec2(0), size - 1);\n"
    "    return texelFetch(_UnderTex, q, 0);\n"
    "}\n"
    "int Premultiplied(int channel, int alpha)\n"
    "{\n"
    "    return alpha == 255 ? channel : (channel * alpha + 127) / 255;\n"
    "}\n"
    "int StoredStraight(int premultiplied, int alpha)\n"
    "{\n"
    "    premultiplied = min(premultiplied, 255);\n"
    "    if (alpha >= 255) return premultiplied;\n"
    "    if (alpha <= 0 || premultiplied <= 0) return 0;\n"
    "    return clamp((255 * premultiplied - 127 + alpha - 1) / alpha, 0, 255);\n"
    "}\n"
    "ivec4 MergeAvm2(ivec4 over, ivec4 under)\n"
    "{\n"
    "    if (over.a == 0) return under.a == 0 ? ivec4(0) : under;\n"
    "    if (over.a == 255 || under.a == 0) return over;\n"
    "    int inverse = 256 - over.a;\n"
    "    int alpha = min(255, over.a + ((under.a * inverse) >> 8));\n"
    "    ivec4 result = ivec4(0, 0, 0, alpha);\n"
    "    for (int i = 0; i < 3; ++i) {\n"
    "        int channel = Premultiplied(over[i], over.a) + ((Premultiplied(under[i], under.a) * inverse) >> 8);\n"
    "        result[i] = StoredStraight(channel, alpha);\n"
    "    }\n"
    "    return result;\n"
    "}\n"
    "ivec4 ToBytes(highp vec4 c)\n"
    "{\n"
    "    return ivec4(floor(clamp(c, 0.0, 1.0) * 255.0 + 0.5));\n"
    "}\n"
    "void main()\n"
    "{\n"
    "    if (_Options.y > 0.5) {\n"
    "        SV_Target0 = _FillColor;\n"
    "        return;\n"
    "    }\n"
    "    highp vec2 s = v_source;\n"
    "    highp vec2 low = _SourceRect.xy;\n"
    "    highp vec2 high = _SourceRect.xy + _SourceRect.zw;\n"
    "    if (!InsideSpan(s.x, low.x, high.x, _TieRules.x, _TieRules.y) ||\n"
    "        !InsideSpan(s.y, low.y, high.y, _TieRules.z, _TieRules.w))\n"
    "        discard;\n"
    "    s = clamp(s, low, high - 1.0 / 65536.0);\n"
    "    highp vec4 c;\n"
    "    if (_Options.x > 0.5) {\n"
    "        highp vec2 q = s - 0.5;\n"
    "        highp vec2 f = floor(q);\n"
    "        highp vec2 t = q - f;\n"
    "        highp vec4 c00 = Texel(f);\n"
    "        highp vec4 c10 = Texel(f + vec2(1.0, 0.0));\n"
    "        highp vec4 c01 = Texel(f + vec2(0.0, 1.0));\n"
    "        highp vec4 c11 = Texel(f + vec2(1.0, 1.0));\n"
    "        highp float w00 = (1.0 - t.x) * (1.0 - t.y) * c00.a;\n"
    "        highp float w10 = t.x * (1.0 - t.y) * c10.a;\n"
    "        highp float w01 = (1.0 - t.x) * t.y * c01.a;\n"
    "        highp float w11 = t.x * t.y * c11.a;\n"
    "        highp float alpha = w00 + w10 + w01 + w11;\n"
    "        if (alpha <= 0.0) discard;\n"
    "        c = vec4((c00.rgb * w00 + c10.rgb * w10 + c01.rgb * w01 + c11.rgb * w11) / alpha, alpha);\n"
    "    } else {\n"
    "        c = Texel(s);\n"
    "    }\n"
    "    if (_Merge > 0.5) {\n"
    "        ivec2 local = ivec2(floor(s) - _SourceRect.xy);\n"
    "        SV_Target0 = vec4(MergeAvm2(ToBytes(c), ToBytes(UnderTexel(local)))) / 255.0;\n"
    "        return;\n"
    "    }\n"
    "    c = clamp(c * _ColorMult + _ColorOffset, 0.0, 1.0);\n"
    "    if (_Options.z < 0.5 && c.a * 255.0 < 0.5) discard;\n"
    "    if (_Options.w > 0.5) c.a = 1.0;\n"
    "    SV_Target0 = c;\n"
    "}\n";

const std::string& VertexSource()
{
    static const std::string* source = new std::string(std::string(kSharedBlock) + kVertexBody);
    return *source;
}

const std::string& FragmentSource()
{
    static const std::string* source = new std::string(std::string(kSharedBlock) + kFragmentBody);
    return *source;
}

}  // namespace

ShaderDefinition* BuildSurfaceBlitShaderDefinition()
{
    ShaderDefinition* definition = NewDefinition(kSurfaceBlitShaderName, "VorbelinSurfaceBlit", 4000);
    definition->properties = {
        TextureProperty("_MainTex", "white"),
        TextureProperty("_UnderTex", "black"),
        FloatProperty("_Merge", 0),
        FloatProperty("_SrcBlend", 1),
        FloatProperty("_DstBlend", 0),
        FloatProperty("_SrcAlphaBlend", 1),
        FloatProperty("_DstAlphaBlend", 0),
    };

    ShaderPassDefinition pass;
    PassRenderState& state = pass.renderState;
    state = OverwriteState();
    state.blendEnabled = true;
    state[kSlotSrcColor] = RenderStateValue(1, "_SrcBlend");
    state[kSlotDstColor] = RenderStateValue(0, "_DstBlend");
    state[kSlotSrcAlpha] = RenderStateValue(1, "_SrcAlphaBlend");
    state[kSlotDstAlpha] = RenderStateValue(0, "_DstAlphaBlend");
    state[kSlotColorOp] = 0;
    state[kSlotAlphaOp] = 0;
    state.stencilEnabled = false;
    pass.vertexSource = VertexSource();
    pass.fragmentSource = FragmentSource();
    definition->passes.push_back(std::move(pass));
    return definition;
}

}  // namespace Gfx
