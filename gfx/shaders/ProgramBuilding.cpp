#include "gfx/shaders/ProgramBuilding.h"

#include <string>

namespace Gfx {

const char kQuadVertexSource[] =
    "out highp vec2 v_uv;\n"
    "void main()\n"
    "{\n"
    "    gl_Position = DodadObjectToClipPos(in_POSITION);\n"
    "    v_uv = in_TEXCOORD0.xy;\n"
    "}\n";

PassRenderState OverwriteState()
{
    PassRenderState state;
    state[kSlotCull] = 0;
    state[kSlotDepthWrite] = 0;
    state[kSlotDepthTest] = 8;
    state[kSlotColorMask] = 15;
    return state;
}

void BindBlendToProperties(PassRenderState& state)
{
    state.blendEnabled = true;
    state[kSlotSrcColor] = RenderStateValue(1, "_SrcBlend");
    state[kSlotDstColor] = RenderStateValue(10, "_DstBlend");
    state[kSlotSrcAlpha] = RenderStateValue(1, "_SrcBlendA");
    state[kSlotDstAlpha] = RenderStateValue(10, "_DstBlendA");
    state[kSlotColorOp] = RenderStateValue(0, "_BlendOp");
    state[kSlotAlphaOp] = RenderStateValue(0, "_BlendOpA");
}

void BindStencilToProperties(PassRenderState& state)
{
    state.stencilEnabled = true;
    state[kSlotStencilRef] = RenderStateValue(0, "_StencilRef");
    state[kSlotStencilReadMask] = RenderStateValue(255, "_StencilReadMask");
    state[kSlotStencilWriteMask] = RenderStateValue(255, "_StencilWriteMask");
    state[kSlotFrontCompare] = RenderStateValue(8, "_StencilComp");
    state[kSlotBackCompare] = RenderStateValue(8, "_StencilComp");
    state[kSlotFrontPass] = RenderStateValue(0, "_StencilOp");
    state[kSlotBackPass] = RenderStateValue(0, "_StencilOp");
    state[kSlotFrontFail] = 0;
    state[kSlotFrontDepthFail] = 0;
    state[kSlotBackFail] = 0;
    state[kSlotBackDepthFail] = 0;
}

ShaderPropertyDefinition Property(const char* name, ShaderPropertyType type, std::array<float, 4> value,
                                  const char* texture)
{
    ShaderPropertyDefinition property;
    property.name = name;
    property.type = static_cast<int32_t>(type);
    property.defaultValue = value;
    property.defaultTexture = texture;
    return property;
}

ShaderPropertyDefinition FloatProperty(const char* name, float value)
{
    return Property(name, ShaderPropertyType::Float, {value, 0, 0, 0});
}

ShaderPropertyDefinition VectorProperty(const char* name, std::array<float, 4> value)
{
    return Property(name, ShaderPropertyType::Vector, value);
}

ShaderPropertyDefinition TextureProperty(const char* name, const char* defaultTexture)
{
    return Property(name, ShaderPropertyType::Texture2D, {0, 0, 0, 0}, defaultTexture);
}

ShaderPropertyDefinition CubeProperty(const char* name, const char* defaultTexture)
{
    return Property(name, ShaderPropertyType::Cube, {0, 0, 0, 0}, defaultTexture);
}

ShaderDefinition* NewDefinition(std::string_view name, const char* alternative, int32_t queue)
{
    auto* definition = new ShaderDefinition;
    definition->name = std::string(name);
    if (alternative != nullptr) definition->alternativeNames.push_back(alternative);
    definition->renderQueue = queue;
    return definition;
}

ShaderPassDefinition OverwritePass(std::string vertex, std::string fragment)
{
    ShaderPassDefinition pass;
    pass.renderState = OverwriteState();
    pass.vertexSource = std::move(vertex);
    pass.fragmentSource = std::move(fragment);
    return pass;
}

ShaderDefinition* BuildNamedOnly(std::string_view name, const char* alternative, int32_t queue, int32_t passes,
                                 bool withMainTex)
{
    ShaderDefinition* definition = NewDefinition(name, alternative, queue);
    if (withMainTex) definition->properties.push_back(TextureProperty("_MainTex", "white"));
    for (int32_t i = 0; i < passes; ++i) definition->passes.push_back(OverwritePass({}, {}));
    return definition;
}

}  // namespace Gfx
