#pragma once
// The built-in definition of the surface blit program: bitmap surfaces drawn into one another with their merge and blend rules.

#include <string_view>

#include "gfx/Shader.h"

namespace Gfx {


// A fresh definition, owned by the caller (the built-in list keeps it until exit).
ShaderDefinition* BuildSurfaceBlitShaderDefinition();

}  // namespace Gfx
