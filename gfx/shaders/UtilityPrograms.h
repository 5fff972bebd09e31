#pragma once
// The utility programs: blit copies, alpha conversion, the opening video,
// the presentation copy and the library glass passes.

#include <string_view>

#include "gfx/Shader.h"

namespace Gfx {

inline constexpr std::string_view kPresentationCopyShaderName = "Hidden/Vorbelin/PresentationCopy";
inline constexpr std::string_view kLibraryGlassShaderName = "Vorbelin/Library Glass";
inline constexpr std::string_view kOpeningVideoShaderName = "Vorbelin/Opening Video";

// Fresh definitions, owned by the caller (the built-in list keeps them until exit).
ShaderDefinition* BuildPresentationCopyShaderDefinition();
ShaderDefinition* BuildAlphaConvertShaderDefinition();
ShaderDefinition* BuildLibraryGlassShaderDefinition();
ShaderDefinition* BuildOpeningVideoShaderDefinition();
ShaderDefinition* BuildBlitCopyShaderDefinition();

}  // namespace Gfx
