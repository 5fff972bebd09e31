#include "gfx/shaders/FilterProgram.h"

#include "gfx/shaders/ProgramBuilding.h"

namespace Gfx {

ShaderDefinition* BuildFilterShaderDefinition()
{
    return BuildNamedOnly(kFilterShaderName, "VorbelinFilter", 3000, 11, false);
}

}  // namespace Gfx
