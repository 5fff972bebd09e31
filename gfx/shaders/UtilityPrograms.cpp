#include "gfx/shaders/UtilityPrograms.h"

#include <string>
#include <utility>

#include "gfx/shaders/ProgramBuilding.h"

namespace Gfx {
namespace {

// ---- Hidden/BlitCopy ------------------------------------------------------

const char kBlitCopyVertex[] =
    "uniform highp vec4 _MainTex_ST;\n"
    "out highp vec2 v_texcoord;\n"
    "void main()\n"
    "{\n"
    "    gl_Position = DodadObjectToClipPos(in_POSITION);\n"
    "    v_texcoord = in_TEXCOORD0.xy * _MainTex_ST.xy + _MainTex_ST.zw;\n"
    "}\n";

// _MainTex_Region keeps reads of a padded temporary inside its image; for
// any other texture it leaves the coordinate as it is.
const char kBlitCopyFragment[] =
    "uniform highp sampler2D _MainTex;\n"
    "uniform highp vec4 _MainTex_Region;\n"
    "in highp vec2 v_texcoord;\n"
    "layout(location = 0) out highp vec4 SV_Target0;\n"
    "void main()\n"
    "{\n"
    "    highp vec2 uv = clamp(v_texcoord, _MainTex_Region.zw, 1.0 - _MainTex_Region.zw) * _MainTex_Region.xy;\n"
    "    SV_Target0 = texture(_MainTex, uv);\n"
    "}\n";

// ---- Hidden/Vorbelin/AlphaConvert -----------------------------------------

// Bytes k and a give floor((k a + 127) / 255); adding another half before
// dividing changes no result for whole numbers but keeps an inexact GPU
// division from landing just below a whole quotient.
const char kPremultiplyFragment[] =
    "uniform highp sampler2D _MainTex;\n"
    "in highp vec2 v_uv;\n"
    "layout(location = 0) out highp vec4 SV_Target0;\n"
    "void main()\n"
    "{\n"
    "    highp vec4 c = texture(_MainTex, v_uv);\n"
    "    highp float a = floor(c.a * 255.0 + 0.5);\n"
    "    highp vec3 k = floor(c.rgb * 255.0 + 0.5);\n"
    "    highp vec3 stored = a >= 255.0 ? k : floor((k * a + 127.5) / 255.0);\n"
    "    SV_Target0 = vec4(stored, a) / 255.0;\n"
    "}\n";

const char kUnpremultiplyFragment[] =
    "uniform highp sampler2D _MainTex;\n"
    "in highp vec2 v_uv;\n"
    "layout(location = 0) out highp vec4 SV_Target0;\n"
    "void main()\n"
    "{\n"
    "    highp vec4 c = texture(_MainTex, v_uv);\n"
    "    SV_Target0 = c.a > 0.0 ? vec4(saturate(c.rgb / c.a), c.a) : vec4(0.0);\n"
    "}\n";

// ---- Vorbelin/Opening Video -----------------------------------------------

const char kVideoVertex[] =
    "uniform highp vec4 _VideoRect;\n"
    "out highp vec2 v_uv;\n"
    "void main()\n"
    "{\n"
    "    gl_Position = DodadObjectToClipPos(in_POSITION);\n"
    "    v_uv = in_TEXCOORD0.xy * _VideoRect.xy + _VideoRect.zw;\n"
    "}\n";

// The planes are sampled before the bars are decided, so that no sample is
// taken in divergent control flow. BT.709, limited range.
const char kVideoFragment[] =
    "uniform highp sampler2D _MainTex;\n"
    "uniform highp sampler2D _UTex;\n"
    "uniform highp sampler2D _VTex;\n"
    "in highp vec2 v_uv;\n"
    "layout(location = 0) out highp vec4 SV_Target0;\n"
    "void main()\n"
    "{\n"
    "    highp vec2 uv = vec2(v_uv.x, 1.0 - v_uv.y);\n"
    "    highp float luma = texture(_MainTex, uv).r;\n"
    "    highp float blue = texture(_UTex, uv).r;\n"
    "    highp float red = texture(_VTex, uv).r;\n"
    "    if (v_uv.x < 0.0 || v_uv.x > 1.0 || v_uv.y < 0.0 || v_uv.y > 1.0) {\n"
    "        SV_Target0 = vec4(0.0, 0.0, 0.0, 1.0);\n"
    "        return;\n"
    "    }\n"
    "    highp float y = (luma - 16.0 / 255.0) * (255.0 / 219.0);\n"
    "    highp float cb = (blue - 128.0 / 255.0) * (255.0 / 224.0);\n"
    "    highp float cr = (red - 128.0 / 255.0) * (255.0 / 224.0);\n"
    "    highp vec3 rgb = vec3(y + 1.5748 * cr, y - 0.1873 * cb - 0.4681 * cr, y + 1.8556 * cb);\n"
    "    SV_Target0 = vec4(clamp(rgb, 0.0, 1.0), 1.0);\n"
    "}\n";

// ---- Hidden/Vorbelin/PresentationCopy -------------------------------------

// One triangle over the whole target, built from the vertex number.
const char kPresentationVertex[] =
    "uniform highp float _FlipY;\n"
    "out highp vec2 v_uv;\n"
    "void main()\n"
    "{\n"
    "    int i = gl_VertexID;\n"
    "    highp vec2 corner = vec2(float((i << 1) & 2), float(i & 2));\n"
    "    gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);\n"
    "    v_uv = corner;\n"
    "    if (_FlipY > 0.5) v_uv.y = 1.0 - v_uv.y;\n"
    "}\n";

// The tap loops end on uniforms only, so every sample stays in uniform
// control flow. The tap count is taken as a whole number of at most 4 and the
// sharpening strength as at most 1: a larger or fractional count would divide
// the sum by more or fewer taps than were taken, and a strength beyond 4/3
// can drive the sharpening denominator through zero.
const char kPresentationFragment[] =
    "uniform highp sampler2D _MainTex;\n"
    "uniform highp float _Sharpen;\n"
    "uniform highp float _Taps;\n"
    "uniform highp float _EncodeLinear;\n"
    "uniform highp vec2 _DestTexel;\n"
    "in highp vec2 v_uv;\n"
    "layout(location = 0) out highp vec4 SV_Target0;\n"
    "highp vec4 VorbelinScreenPixel(highp vec2 uv)\n"
    "{\n"
    "    if (_Taps < 1.5) return texture(_MainTex, uv);\n"
    "    highp float n = min(floor(_Taps + 0.5), 4.0);\n"
    "    highp vec4 sum = vec4(0.0);\n"
    "    for (int y = 0; y < 4; ++y) {\n"
    "        if (float(y) >= n) break;\n"
    "        for (int x = 0; x < 4; ++x) {\n"
    "            if (float(x) >= n) break;\n"
    "            highp vec2 offset = (vec2(float(x), float(y)) + 0.5) / n - 0.5;\n"
    "            sum += texture(_MainTex, uv + offset * _DestTexel);\n"
    "        }\n"
    "    }\n"
    "    return sum / (n * n);\n"
    "}\n"
    "void main()\n"
    "{\n"
    "    highp vec4 colour = texture(_MainTex, v_uv);\n"
    "    if (_Sharpen > 0.0) {\n"
    "        highp vec2 d = _DestTexel;\n"
    "        highp vec3 c = VorbelinScreenPixel(v_uv).rgb;\n"
    "        highp vec3 n = VorbelinScreenPixel(v_uv - vec2(0.0, d.y)).rgb;\n"
    "        highp vec3 s = VorbelinScreenPixel(v_uv + vec2(0.0, d.y)).rgb;\n"
    "        highp vec3 w = VorbelinScreenPixel(v_uv - vec2(d.x, 0.0)).rgb;\n"
    "        highp vec3 e = VorbelinScreenPixel(v_uv + vec2(d.x, 0.0)).rgb;\n"
    "        highp vec3 low = min(c, min(min(n, s), min(w, e)));\n"
    "        highp vec3 high = max(c, max(max(n, s), max(w, e)));\n"
    "        highp vec3 amount = sqrt(saturate(min(low, 1.0 - high) / max(high, vec3(1.0 / 1024.0))));\n"
    "        highp vec3 weight = amount * (-1.0 / mix(8.0, 5.0, min(_Sharpen, 1.0)));\n"
    "        colour.rgb = saturate((c + (n + s + w + e) * weight) / (1.0 + 4.0 * weight));\n"
    "    } else if (_Taps > 1.5) {\n"
    "        colour.rgb = VorbelinScreenPixel(v_uv).rgb;\n"
    "    }\n"
    "    if (_EncodeLinear > 0.5) {\n"
    "        highp vec3 c = saturate(colour.rgb);\n"
    "        highp vec3 low = c / 12.92;\n"
    "        highp vec3 high = pow((max(c, vec3(0.04045)) + 0.055) / 1.055, vec3(2.4));\n"
    "        colour.rgb = mix(high, low, vec3(lessThanEqual(c, vec3(0.04045))));\n"
    "    }\n"
    "    SV_Target0 = colour;\n"
    "}\n";

// ---- Vorbelin/Library Glass -----------------------------------------------

// The conversions work channel by channel with a real branch, so that pow
// never sees a negative base (whose NaN a mix would carry through).
const char kGlassShared[] =
    "uniform highp sampler2D _MainTex;\n"
    "uniform highp vec4 _MainTex_TexelSize;\n"
    "uniform highp vec2 _BlurAxis;\n"
    "uniform highp float _RootAspect;\n"
    "uniform highp float _HasArtwork;\n"
    "uniform highp float _Browsing;\n"
    "uniform highp float _HasPausedFrame;\n"
    "uniform highp float _Dark;\n"
    "in highp vec2 v_uv;\n"
    "layout(location = 0) out highp vec4 SV_Target0;\n"
    "highp float VorbelinToLinear(highp float v)\n"
    "{\n"
    "    return v < 0.04045 ? v / 12.92 : pow((v + 0.055) / 1.055, 2.4);\n"
    "}\n"
    "highp vec3 VorbelinToLinear(highp vec3 v)\n"
    "{\n"
    "    return vec3(VorbelinToLinear(v.r), VorbelinToLinear(v.g), VorbelinToLinear(v.b));\n"
    "}\n"
    "highp float VorbelinToDisplay(highp float v)\n"
    "{\n"
    "    v = max(v, 0.0);\n"
    "    return v < 0.0031308 ? v * 12.92 : 1.055 * pow(v, 1.0 / 2.4) - 0.055;\n"
    "}\n"
    "highp vec3 VorbelinToDisplay(highp vec3 v)\n"
    "{\n"
    "    return vec3(VorbelinToDisplay(v.r), VorbelinToDisplay(v.g), VorbelinToDisplay(v.b));\n"
    "}\n";

const char kGlassScene[] =
    "void main()\n"
    "{\n"
    "    highp vec2 uv = v_uv;\n"
    "    highp vec2 toBlue = (uv - vec2(0.82, 0.76)) * vec2(1.6, 1.2);\n"
    "    highp vec2 toViolet = (uv - vec2(0.25, 0.13)) * 2.0;\n"
    "    highp float blue = exp(-4.0 * dot(toBlue, toBlue));\n"
    "    highp float violet = exp(-4.0 * dot(toViolet, toViolet));\n"
    "    highp vec3 colour = vec3(0.009, 0.012, 0.022) + blue * vec3(0.01, 0.028, 0.078) +\n"
    "                        violet * vec3(0.025, 0.01, 0.041);\n"
    "    if (_HasArtwork > 0.5 || _HasPausedFrame > 0.5) {\n"
    "        highp float textureAspect = _MainTex_TexelSize.z / max(1.0, _MainTex_TexelSize.w);\n"
    "        highp vec2 cover = uv;\n"
    "        if (textureAspect > _RootAspect)\n"
    "            cover.x = (uv.x - 0.5) * _RootAspect / textureAspect + 0.5;\n"
    "        else\n"
    "            cover.y = (uv.y - 0.5) * textureAspect / _RootAspect + 0.5;\n"
    "        highp vec3 picture = texture(_MainTex, cover).rgb;\n"
    "        if (_HasPausedFrame > 0.5) {\n"
    "            highp float shade = mix(0.27, 0.76, smoothstep(0.03, 0.85, uv.x));\n"
    "            colour = VorbelinToLinear(picture) * shade;\n"
    "            highp float luminance = dot(colour, vec3(0.2126, 0.7152, 0.0722));\n"
    "            colour *= min(1.0, 0.12 / max(0.0001, luminance));\n"
    "        } else {\n"
    "            highp float shade = mix(0.12, 0.65, smoothstep(0.05, 0.95, uv.x)) * mix(1.0, 0.55, _Browsing);\n"
    "            colour = mix(colour, picture * shade, 0.85);\n"
    "        }\n"
    "    }\n"
    "    colour *= mix(1.0, 0.42, _Dark);\n"
    "    SV_Target0 = vec4(VorbelinToDisplay(colour), 1.0);\n"
    "}\n";

const char kGlassBlur[] =
    "highp vec3 VorbelinBlurTap(highp vec2 p)\n"
    "{\n"
    "    return VorbelinToLinear(texture(_MainTex, p).rgb);\n"
    "}\n"
    "void main()\n"
    "{\n"
    "    highp vec2 uv = v_uv;\n"
    "    highp vec2 axis = _BlurAxis * (_HasPausedFrame > 0.5 ? 1.0 : 2.5);\n"
    "    highp vec3 colour = 0.227027 * VorbelinBlurTap(uv) +\n"
    "        0.316216 * (VorbelinBlurTap(uv + 1.384615 * axis) + VorbelinBlurTap(uv - 1.384615 * axis)) +\n"
    "        0.070270 * (VorbelinBlurTap(uv + 3.230769 * axis) + VorbelinBlurTap(uv - 3.230769 * axis));\n"
    "    SV_Target0 = vec4(VorbelinToDisplay(colour), 1.0);\n"
    "}\n";

const char kGlassTint[] =
    "void main()\n"
    "{\n"
    "    highp vec2 uv = v_uv;\n"
    "    highp float noise = fract(sin(dot(uv * _MainTex_TexelSize.zw, vec2(12.9898, 78.233))) * 43758.5453) - 0.5;\n"
    "    highp vec3 colour = VorbelinToLinear(texture(_MainTex, uv).rgb);\n"
    "    highp vec3 tint = mix(vec3(0.072, 0.084, 0.11), vec3(0.016, 0.018, 0.024), _Dark);\n"
    "    colour = mix(colour, tint, mix(0.28, 0.5, _Dark)) + noise * 0.003;\n"
    "    SV_Target0 = vec4(VorbelinToDisplay(colour), 1.0);\n"
    "}\n";

const char kGlassOverlay[] =
    "void main()\n"
    "{\n"
    "    highp vec2 uv = v_uv;\n"
    "    if (_HasPausedFrame > 0.5) {\n"
    "        highp float left = mix(0.34, 0.03, smoothstep(0.1, 0.9, uv.x));\n"
    "        highp float bottom = 0.42 * (1.0 - smoothstep(0.0, 0.35, uv.y));\n"
    "        SV_Target0 = vec4(VorbelinToDisplay(vec3(0.018, 0.026, 0.053)), max(left, bottom));\n"
    "    } else {\n"
    "        highp float horizontal = mix(0.98, 0.06, smoothstep(0.18, 0.94, uv.x));\n"
    "        highp float bottom = 0.94 * (1.0 - smoothstep(0.0, 0.42, uv.y));\n"
    "        highp vec3 shade = mix(vec3(0.018, 0.026, 0.053), vec3(0.004, 0.005, 0.008), _Dark);\n"
    "        SV_Target0 = vec4(VorbelinToDisplay(shade), max(horizontal, bottom));\n"
    "    }\n"
    "}\n";

}  // namespace

ShaderDefinition* BuildPresentationCopyShaderDefinition()
{
    ShaderDefinition* definition = NewDefinition(kPresentationCopyShaderName, "VorbelinPresentationCopy", 4000);
    definition->properties = {
        TextureProperty("_MainTex", "black"),
        FloatProperty("_Sharpen", 0),
        FloatProperty("_Taps", 1),
    };
    definition->passes.push_back(OverwritePass(kPresentationVertex, kPresentationFragment));
    return definition;
}

ShaderDefinition* BuildAlphaConvertShaderDefinition()
{
    ShaderDefinition* definition = NewDefinition(kAlphaConvertShaderName, "VorbelinAlphaConvert", 2000);
    definition->properties = {TextureProperty("_MainTex", "white")};
    definition->passes.push_back(OverwritePass(kQuadVertexSource, kPremultiplyFragment));
    definition->passes.push_back(OverwritePass(kQuadVertexSource, kUnpremultiplyFragment));
    return definition;
}

ShaderDefinition* BuildLibraryGlassShaderDefinition()
{
    ShaderDefinition* definition =
        NewDefinition(kLibraryGlassShaderName, "Vorbelin/Library/VorbelinLibraryGlass", 2000);
    definition->properties = {TextureProperty("_MainTex", "black")};
    for (const char* body : {kGlassScene, kGlassBlur, kGlassTint, kGlassOverlay})
        definition->passes.push_back(OverwritePass(kQuadVertexSource, std::string(kGlassShared) + body));
    return definition;
}

ShaderDefinition* BuildOpeningVideoShaderDefinition()
{
    ShaderDefinition* definition = NewDefinition(kOpeningVideoShaderName, "Vorbelin/Boot/VorbelinBootVideo", 2000);
    definition->properties = {
        TextureProperty("_MainTex", "black"),
        TextureProperty("_UTex", "black"),
        TextureProperty("_VTex", "black"),
        VectorProperty("_VideoRect", {1, 1, 0, 0}),
    };
    definition->passes.push_back(OverwritePass(kVideoVertex, kVideoFragment));
    return definition;
}

ShaderDefinition* BuildBlitCopyShaderDefinition()
{
    ShaderDefinition* definition = NewDefinition(kBlitCopyShaderName, nullptr, 2000);
    definition->properties = {TextureProperty("_MainTex", "white")};
    definition->passes.push_back(OverwritePass(kBlitCopyVertex, kBlitCopyFragment));
    return definition;
}

}  // namespace Gfx
