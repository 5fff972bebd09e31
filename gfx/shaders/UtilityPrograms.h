#pragma once
// The utility programs: blit copies, alpha conversion, the opening video,
// the presentation copy and the library glass passes.

#include <string_view>

#include "gfx/Shader.h"

namespace Gfx {

inline constexpr std::string_view kPresentationCopyShaderName = "Hidden/Vorbelin/PresentationCopy";
inline constexpr std::string_view kLibraryGlassShaderName = "Vorbelin/Library Glass";
inline constexpr std::string_view kOpeningVideoShaderName = "Vorbelin/Opening Video";

// Uniforms the drawing code sets by name besides the declared properties:
// PresentationCopy reads _FlipY, _EncodeLinear (switches, on above 0.5) and
// _DestTexel (1 / destination width, 1 / destination height) and is drawn as
// three vertices without a vertex buffer; Library Glass reads _BlurAxis,
// _RootAspect, _HasArtwork, _HasPausedFrame (switches), _Browsing and _Dark
// (mix factors 0..1). Unset uniforms read 0.

// Fresh definitions, owned by the caller (the built-in list keeps them until exit).
ShaderDefinition* BuildPresentationCopyShaderDefinition();
ShaderDefinition* BuildAlphaConvertShaderDefinition();
ShaderDefinition* BuildLibraryGlassShaderDefinition();
ShaderDefinition* BuildOpeningVideoShaderDefinition();
ShaderDefinition* BuildBlitCopyShaderDefinition();

}  // namespace Gfx
