#pragma once
// The built-in definition of the Stage3D interpreter program: AGAL programs without a translated GPU program.

#include <string_view>

#include "gfx/Shader.h"

namespace Gfx {

inline constexpr std::string_view kStage3DShaderName = "Hidden/Vorbelin/Stage3D";

// A fresh definition, owned by the caller (the built-in list keeps it until exit).
ShaderDefinition* BuildStage3DShaderDefinition();

}  // namespace Gfx
