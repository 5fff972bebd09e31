#include "gfx/shaders/UtilityPrograms.h"

#include <string>

#include "gfx/shaders/ProgramBuilding.h"

namespace Gfx {
namespace {

const char kBlitCopyVertex[] =
    "uniform highp vec4 _MainTex_ST;\n"
    "out highp vec2 v_texcoord;\n"
    "void main()\n"
    "{\n"
    "    gl_Position = DodadObjectToClipPos(in_POSITION);\n"
    "    v_texcoord = in_TEXCOORD0.xy * _MainTex_ST.xy + _MainTex_ST.zw;\n"
    "}\n";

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

ShaderDefinition* BuildBlitCopyDefinition()
{
    auto* definition = new ShaderDefinition;
    definition->name = std::string(kBlitCopyShaderName);
    definition->renderQueue = 2000;
    definition->properties.push_back(TextureProperty("_MainTex", "white"));
    ShaderPassDefinition pass;
    pass.renderState = OverwriteState();
    pass.vertexSource = kBlitCopyVertex;
    pass.fragmentSource = kBlitCopyFragment;
    definition->passes.push_back(std::move(pass));
    return definition;
}

}  // namespace

ShaderDefinition* BuildPresentationCopyShaderDefinition()
{
    return BuildNamedOnly(kPresentationCopyShaderName, "VorbelinPresentationCopy", 4000, 1, true);
}

ShaderDefinition* BuildAlphaConvertShaderDefinition()
{
    return BuildNamedOnly(kAlphaConvertShaderName, "VorbelinAlphaConvert", 2000, 2, true);
}

ShaderDefinition* BuildLibraryGlassShaderDefinition()
{
    return BuildNamedOnly(kLibraryGlassShaderName, "Vorbelin/Library/VorbelinLibraryGlass", 2000, 4, false);
}

ShaderDefinition* BuildOpeningVideoShaderDefinition()
{
    return BuildNamedOnly(kOpeningVideoShaderName, "Vorbelin/Boot/VorbelinBootVideo", 2000, 1, true);
}

ShaderDefinition* BuildBlitCopyShaderDefinition()
{
    return BuildBlitCopyDefinition();
}

}  // namespace Gfx
