#include "gfx/shaders/Stage3DProgram.h"

#include "gfx/shaders/ProgramBuilding.h"

namespace Gfx {

ShaderDefinition* BuildStage3DShaderDefinition()
{
    return BuildNamedOnly(kStage3DShaderName, "VorbelinStage3D", 2000, 1, false);
}

}  // namespace Gfx
