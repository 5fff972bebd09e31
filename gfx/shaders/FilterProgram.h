#pragma once
// The built-in definition of the filter program: blur, colour matrix, glow, bevel, gradient filters, convolution, displacement, destination blends and alpha masks.

#include <string_view>

#include "gfx/Shader.h"

namespace Gfx {

inline constexpr std::string_view kFilterShaderName = "Vorbelin/Filter";

// A fresh definition, owned by the caller (the built-in list keeps it until exit).
ShaderDefinition* BuildFilterShaderDefinition();

}  // namespace Gfx
