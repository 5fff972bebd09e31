#pragma once
// Small builders shared by the built-in program definitions.

#include <array>
#include <string>
#include <string_view>

#include "gfx/Shader.h"

namespace Gfx {

// The vertex stage of passes that draw a mesh (the blit quad): object position
// to clip space, texture coordinate 0 passed on as v_uv.
extern const char kQuadVertexSource[];

// Cull off, no depth write, depth test always, all colour channels: a pass
// that overwrites the target wherever it draws.
PassRenderState OverwriteState();

// Blend factors and operations bound to _SrcBlend, _DstBlend, _SrcBlendA,
// _DstBlendA, _BlendOp and _BlendOpA (stored defaults: premultiplied over),
// with the blend switch on.
void BindBlendToProperties(PassRenderState& state);
// Stencil reference, masks, both comparisons and both pass operations bound
// to _StencilRef, _StencilReadMask, _StencilWriteMask, _StencilComp and
// _StencilOp; fail and depth-fail fixed at keep; the stencil switch on.
void BindStencilToProperties(PassRenderState& state);

ShaderPropertyDefinition Property(const char* name, ShaderPropertyType type, std::array<float, 4> value,
                                  const char* texture = "");
ShaderPropertyDefinition FloatProperty(const char* name, float value);
ShaderPropertyDefinition VectorProperty(const char* name, std::array<float, 4> value);
ShaderPropertyDefinition TextureProperty(const char* name, const char* defaultTexture);
ShaderPropertyDefinition CubeProperty(const char* name, const char* defaultTexture);

// A fresh definition with its name, alternative name (none for null) and queue.
ShaderDefinition* NewDefinition(std::string_view name, const char* alternative, int32_t queue);
// A pass that overwrites the target with the given stages.
ShaderPassDefinition OverwritePass(std::string vertex, std::string fragment);

// A definition with its names, queue and passes but no GLSL yet: lookups and
// the software device work; its passes do not draw on GL.
ShaderDefinition* BuildNamedOnly(std::string_view name, const char* alternative, int32_t queue, int32_t passes,
                                 bool withMainTex);

}  // namespace Gfx
