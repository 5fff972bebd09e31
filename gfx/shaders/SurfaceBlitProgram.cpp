#include "gfx/shaders/SurfaceBlitProgram.h"

#include "gfx/shaders/ProgramBuilding.h"

namespace Gfx {

ShaderDefinition* BuildSurfaceBlitShaderDefinition()
{
    return BuildNamedOnly(kSurfaceBlitShaderName, "VorbelinSurfaceBlit", 4000, 1, true);
}

}  // namespace Gfx
