#include "gfx/shaders/VectorPrograms.h"

#include "gfx/shaders/ProgramBuilding.h"

#include <string>
#include <utility>

namespace Gfx {
namespace {

// Declarations both stages share, in a fixed order.
const char kUniforms[] =
    "uniform highp sampler2D _MainTex;\n"
    "uniform highp vec4 _MainTex_TexelSize;\n"
    "uniform highp vec4 _MainTex_ST;\n"
    "uniform highp vec4 _CxMul;\n"
    "uniform highp float _InvertMode;\n"
    "uniform highp float _DiscardClear;\n"
    "uniform highp vec4 _CxAdd;\n"
    "uniform highp vec4 _VorbelinRasterGrid;\n"
    "uniform highp float _GradKind;\n"
    "uniform highp float _GradFocal;\n"
    "uniform highp float _GradSpread;\n"
    "uniform highp vec4 _TextCsm;\n"
    "uniform highp vec4 _BitmapSampling;\n"
    "#ifdef VORBELIN_VECTOR_AVM2\n"
    "#define VORBELIN_UV_TYPE highp vec3\n"
    "#else\n"
    "#define VORBELIN_UV_TYPE highp vec2\n"
    "#endif\n";

// A GPU rasterises the picture upside down relative to Flash, so its tie rule
// on pixel-centre rows (and on pixel-centre vertices) is the opposite one;
// vertices exactly on such a row are nudged by one snapping step towards
// smaller Flash y (and 16 steps towards smaller Flash x on a centre column).
const char kVertexBody[] =
    "out highp vec4 v_color;\n"
    "out VORBELIN_UV_TYPE v_uv;\n"
    "out highp vec2 v_flashAxes;\n"
    "void main()\n"
    "{\n"
    "    highp vec4 pos = DodadObjectToClipPos(in_POSITION.xyz);\n"
    "    highp float signX = sign(DODAD_MATRIX_VP[0][0]);\n"
    "    highp float signY = sign(DODAD_MATRIX_VP[1][1]);\n"
    "    highp vec4 grid = _VorbelinRasterGrid;\n"
    "    if (grid.z > 0.0) {\n"
    "        highp vec2 ndc = pos.xy / pos.w;\n"
    "        highp float row = ndc.y * grid.z + grid.w;\n"
    "        if (abs(fract(row) - 0.5) < 1.0 / 512.0) {\n"
    "            pos.y -= signY * pos.w / (256.0 * grid.z);\n"
    "            highp float column = ndc.x * grid.x + grid.y;\n"
    "            if (grid.x > 0.0 && abs(fract(column) - 0.5) < 1.0 / 512.0)\n"
    "                pos.x -= signX * pos.w / (16.0 * grid.x);\n"
    "        }\n"
    "    }\n"
    "    gl_Position = pos;\n"
    "    v_flashAxes = vec2(pos.x / pos.w * signX, pos.y / pos.w * signY);\n"
    "    v_color = in_COLOR;\n"
    "    highp vec2 uv = in_TEXCOORD0.xy * _MainTex_ST.xy + _MainTex_ST.zw;\n"
    "#ifdef VORBELIN_VECTOR_AVM2\n"
    "#ifdef VORBELIN_PERSPECTIVE_UVT\n"
    "    v_uv = vec3(uv * in_TEXCOORD0.z, in_TEXCOORD0.z);\n"
    "#else\n"
    "    v_uv = vec3(uv, 1.0);\n"
    "#endif\n"
    "#else\n"
    "    v_uv = uv;\n"
    "#endif\n"
    "}\n";

// Texels are read one at a time at their centres at level 0 (never through
// mipmaps, whose derivatives would be taken in divergent control flow).
const char kFragmentFunctions[] =
    "in highp vec4 v_color;\n"
    "in VORBELIN_UV_TYPE v_uv;\n"
    "in highp vec2 v_flashAxes;\n"
    "layout(location = 0) out highp vec4 SV_Target0;\n"
    "highp float ApplySpread(highp float t)\n"
    "{\n"
    "    if (_GradSpread < 0.5) return clamp(t, 0.0, 1.0);\n"
    "    if (_GradSpread < 1.5) {\n"
    "        highp float f = fract(t * 0.5) * 2.0;\n"
    "        return f > 1.0 ? 2.0 - f : f;\n"
    "    }\n"
    "    return fract(t);\n"
    "}\n"
    "highp vec2 ResolveBitmapTexel(highp vec2 texel, highp vec2 size)\n"
    "{\n"
    "    if (_BitmapSampling.x > 0.5) return texel - floor(texel / size) * size;\n"
    "    return clamp(texel, vec2(0.0), size - 1.0);\n"
    "}\n"
    "highp vec4 SampleBitmapTexel(highp vec2 texel, highp vec2 size)\n"
    "{\n"
    "    return textureLod(_MainTex, (ResolveBitmapTexel(texel, size) + 0.5) / size, 0.0);\n"
    "}\n"
    "bool DrawnOneToOne(highp vec2 dx, highp vec2 dy)\n"
    "{\n"
    "    return _BitmapSampling.y > 1.5 && abs(abs(dx.x) - 1.0) < 0.001 && abs(abs(dy.y) - 1.0) < 0.001 &&\n"
    "           abs(dx.y) < 0.001 && abs(dy.x) < 0.001;\n"
    "}\n"
    "highp vec4 BlendBitmapTexels(highp vec2 texel, highp vec2 size)\n"
    "{\n"
    "    highp vec2 base = floor(texel);\n"
    "    highp vec2 w = texel - base;\n"
    "    highp vec4 c00 = SampleBitmapTexel(base, size);\n"
    "    highp vec4 c10 = SampleBitmapTexel(base + vec2(1.0, 0.0), size);\n"
    "    highp vec4 c01 = SampleBitmapTexel(base + vec2(0.0, 1.0), size);\n"
    "    highp vec4 c11 = SampleBitmapTexel(base + vec2(1.0, 1.0), size);\n"
    "    c00.rgb *= c00.a;\n"
    "    c10.rgb *= c10.a;\n"
    "    c01.rgb *= c01.a;\n"
    "    c11.rgb *= c11.a;\n"
    "    highp vec4 c = mix(mix(c00, c10, w.x), mix(c01, c11, w.x), w.y);\n"
    "    return c.a > 0.0 ? vec4(c.rgb / c.a, c.a) : vec4(0.0);\n"
    "}\n"
    "highp vec4 SampleBitmap(highp vec2 uv, highp vec2 size, highp vec2 texelDx, highp vec2 texelDy)\n"
    "{\n"
    "    highp vec2 texel = uv * size - 0.5;\n"
    "    if (_BitmapSampling.y <= 0.5 || DrawnOneToOne(texelDx, texelDy))\n"
    "        return SampleBitmapTexel(floor(texel + 0.5), size);\n"
    "    if (_BitmapSampling.x <= 0.5) {\n"
    "        highp vec4 filtered = textureLod(_MainTex, uv, 0.0);\n"
    "        if (filtered.a >= 1.0) return filtered;\n"
    "    }\n"
    "    return BlendBitmapTexels(texel, size);\n"
    "}\n"
    "highp vec4 SampleGradient(highp vec2 uv, highp vec2 flashStep, highp vec2 uvDx, highp vec2 uvDy)\n"
    "{\n"
    "    highp vec2 p = uv - uvDx * flashStep.x * (0.5 + 1.0 / 64.0) - uvDy * flashStep.y * 0.5;\n"
    "    highp float entryBias = 1.0 / 64.0;\n"
    "    highp float t;\n"
    "    if (_GradKind < 0.5) {\n"
    "        t = p.x;\n"
    "    } else {\n"
    "        p += uvDx * flashStep.x * (1.0 / 64.0);\n"
    "        entryBias = 0.0;\n"
    "        highp vec2 d = p * 2.0 - 1.0;\n"
    "        if (_GradKind > 1.5) {\n"
    "            highp vec2 origin = vec2(clamp(_GradFocal, -0.98, 0.98), 0.0);\n"
    "            highp vec2 dir = d - origin;\n"
    "            highp float len = max(length(dir), 1e-5);\n"
    "            highp vec2 u = dir / len;\n"
    "            highp float b = dot(origin, u);\n"
    "            highp float c = dot(origin, origin) - 1.0;\n"
    "            highp float s = -b + sqrt(max(b * b - c, 0.0));\n"
    "            t = len / max(s, 1e-5);\n"
    "        } else {\n"
    "            t = length(d);\n"
    "        }\n"
    "    }\n"
    "    highp float entry = min(floor(ApplySpread(t) * 256.0 + entryBias), 255.0);\n"
    "    return textureLod(_MainTex, vec2((entry + 0.5) / 256.0, 0.5), 0.0);\n"
    "}\n"
    "highp vec3 VorbelinLinearToSrgb(highp vec3 c)\n"
    "{\n"
    "    c = clamp(c, 0.0, 1.0);\n"
    "    highp vec3 low = c * 12.92;\n"
    "    highp vec3 high = 1.055 * pow(c, vec3(1.0 / 2.4)) - 0.055;\n"
    "    return mix(high, low, vec3(lessThanEqual(c, vec3(0.0031308))));\n"
    "}\n";

// Derivatives are all taken before any branch so they stay defined.
const char kFragmentMain[] =
    "void main()\n"
    "{\n"
    "    highp vec4 col = v_color;\n"
    "    highp float covered = 1.0;\n"
    "#if defined(VORBELIN_GRADIENT)\n"
    "    highp vec2 flashStep = vec2(sign(dFdx(v_flashAxes.x)), sign(dFdy(v_flashAxes.y)));\n"
    "    highp vec2 uvDx = dFdx(v_uv.xy);\n"
    "    highp vec2 uvDy = dFdy(v_uv.xy);\n"
    "    col *= SampleGradient(v_uv.xy, flashStep, uvDx, uvDy);\n"
    "#elif defined(VORBELIN_TEXTURE)\n"
    "    highp vec2 uv = v_uv.xy;\n"
    "#if defined(VORBELIN_VECTOR_AVM2) && defined(VORBELIN_PERSPECTIVE_UVT)\n"
    "    highp float q = v_uv.z;\n"
    "    if (isnan(q)) q = 1.0;\n"
    "    if (abs(q) < 1e-6) q = q < 0.0 ? -1e-6 : 1e-6;\n"
    "    uv /= q;\n"
    "#endif\n"
    "    highp vec2 size = max(_MainTex_TexelSize.zw, vec2(1.0));\n"
    "    highp vec2 texelDx = dFdx(uv * size);\n"
    "    highp vec2 texelDy = dFdy(uv * size);\n"
    "    highp vec4 sampled = SampleBitmap(uv, size, texelDx, texelDy);\n"
    "    covered = sampled.a > 0.0 ? 1.0 : 0.0;\n"
    "    if (_BitmapSampling.z > 0.5) sampled.rgb = VorbelinLinearToSrgb(sampled.rgb);\n"
    "    if (_BitmapSampling.w > 0.5) {\n"
    "        sampled.rgb = sampled.a > 0.0 ? clamp(sampled.rgb / sampled.a, 0.0, 1.0) : vec3(0.0);\n"
    "    } else if (sampled.a < 1.0 && _TextCsm.w <= 0.5) {\n"
    "        highp float a8 = floor(sampled.a * 255.0 + 0.5);\n"
    "        highp vec3 p8 = floor((floor(sampled.rgb * 255.0 + 0.5) * a8 + 127.0) / 255.0);\n"
    "        sampled.rgb = a8 > 0.0 ? p8 / a8 : vec3(0.0);\n"
    "    }\n"
    "    if (_TextCsm.w > 0.5) sampled.rgb = vec3(1.0);\n"
    "    if (_TextCsm.x > 0.5) {\n"
    "        highp float threshold = 0.5 - clamp(_TextCsm.y, -200.0, 200.0) / 1000.0;\n"
    "        highp float sharpness = (clamp(_TextCsm.z, -400.0, 400.0) + 400.0) / 800.0;\n"
    "        highp float halfWidth = 0.30 + (0.035 - 0.30) * sharpness;\n"
    "        sampled.a = smoothstep(threshold - halfWidth, threshold + halfWidth, sampled.a);\n"
    "    }\n"
    "    col *= sampled;\n"
    "#endif\n"
    "    col = clamp(col * _CxMul + _CxAdd, 0.0, 1.0);\n"
    "    col *= covered;\n"
    "    if (_DiscardClear > 0.5 && col.a < 0.5 / 255.0) discard;\n"
    "    col.rgb = col.rgb + (1.0 - col.rgb) * _InvertMode;\n"
    "    col.rgb *= col.a;\n"
    "    SV_Target0 = col;\n"
    "}\n";

const std::string& Avm1VertexSource()
{
    static const std::string* source = new std::string(std::string(kUniforms) + kVertexBody);
    return *source;
}

const std::string& Avm1FragmentSource()
{
    static const std::string* source = new std::string(std::string(kUniforms) + kFragmentFunctions + kFragmentMain);
    return *source;
}

ShaderDefinition* BuildVector(std::string_view name, const char* alternative, bool avm2)
{
    using T = ShaderPropertyType;
    ShaderDefinition* definition = NewDefinition(name, alternative, 3000);
    definition->properties = {
        Property("_MainTex", T::Texture2D, {0, 0, 0, 0}, "white"),
        Property("_BitmapSampling", T::Vector, {0, 1, 0, 0}),
        Property("_CxMul", T::Vector, {1, 1, 1, 1}),
        Property("_CxAdd", T::Vector, {0, 0, 0, 0}),
        FloatProperty("_GradKind", 0),
        FloatProperty("_GradFocal", 0),
        FloatProperty("_GradSpread", 0),
        Property("_TextCsm", T::Vector, {0, 0, 0, 0}),
        FloatProperty("_StencilRef", 0),
        FloatProperty("_StencilComp", 8),
        FloatProperty("_StencilOp", 0),
        FloatProperty("_StencilReadMask", 255),
        FloatProperty("_StencilWriteMask", 255),
        FloatProperty("_ColorMask", 15),
        FloatProperty("_SrcBlend", 1),
        FloatProperty("_DstBlend", 10),
        FloatProperty("_BlendOp", 0),
        FloatProperty("_BlendOpA", 0),
        FloatProperty("_SrcBlendA", 1),
        FloatProperty("_DstBlendA", 10),
        FloatProperty("_InvertMode", 0),
        FloatProperty("_DiscardClear", 0),
    };

    ShaderPassDefinition pass;
    pass.keywordSets.push_back(
        ShaderKeywordSet{{"_", std::string(kVectorTextureKeyword), std::string(kVectorGradientKeyword)}, true});
    if (avm2) pass.keywordSets.push_back(ShaderKeywordSet{{"_", std::string(kVectorPerspectiveKeyword)}, true});

    PassRenderState& state = pass.renderState;
    state[kSlotCull] = 0;
    state[kSlotDepthWrite] = 0;
    state[kSlotDepthTest] = 8;
    state[kSlotColorMask] = RenderStateValue(15, "_ColorMask");
    BindBlendToProperties(state);
    BindStencilToProperties(state);

    if (avm2) {
        static const std::string* vertex = new std::string("#define VORBELIN_VECTOR_AVM2 1\n" + Avm1VertexSource());
        static const std::string* fragment = new std::string("#define VORBELIN_VECTOR_AVM2 1\n" + Avm1FragmentSource());
        pass.vertexSource = *vertex;
        pass.fragmentSource = *fragment;
    } else {
        pass.vertexSource = Avm1VertexSource();
        pass.fragmentSource = Avm1FragmentSource();
    }
    definition->passes.push_back(std::move(pass));
    return definition;
}

}  // namespace

ShaderDefinition* BuildVectorShaderDefinition()
{
    return BuildVector(kVectorShaderName, "VorbelinVector", false);
}

ShaderDefinition* BuildVectorAvm2ShaderDefinition()
{
    return BuildVector(kVectorAvm2ShaderName, "VorbelinVectorAvm2", true);
}

}  // namespace Gfx
