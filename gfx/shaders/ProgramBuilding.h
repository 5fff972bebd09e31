#pragma once
// Small builders shared by the built-in program definitions.

#include <array>
#include <string_view>

#include "gfx/Shader.h"

namespace Gfx {

// Cull off, no depth write, depth test always, all colour channels: a pass
// that overwrites the target wherever it draws.
PassRenderState OverwriteState();

ShaderPropertyDefinition Property(const char* name, ShaderPropertyType type, std::array<float, 4> value,
                                  const char* texture = "");
ShaderPropertyDefinition FloatProperty(const char* name, float value);
ShaderPropertyDefinition VectorProperty(const char* name, std::array<float, 4> value);
ShaderPropertyDefinition TextureProperty(const char* name, const char* defaultTexture);

// A definition with its names, queue and passes but no GLSL yet: lookups and
// the software device work; its passes do not draw on GL.
ShaderDefinition* BuildNamedOnly(std::string_view name, const char* alternative, int32_t queue, int32_t passes,
                                 bool withMainTex);

}  // namespace Gfx
