#pragma once
// The two programs every shape, bitmap, bitmap fill and text run of a movie
// is drawn with: "Vorbelin/Vector" (AVM1 movies) and "Vorbelin/Vector AVM2".
// One pass each; the fill kind is chosen by the local keyword set
// (_ | VORBELIN_TEXTURE | VORBELIN_GRADIENT), and the AVM2 program adds a
// second set (_ | VORBELIN_PERSPECTIVE_UVT). Output is premultiplied colour
// for the blend state the draw sets through the blend properties.

#include <string_view>

#include "gfx/Shader.h"

namespace Gfx {

inline constexpr std::string_view kVectorShaderName = "Vorbelin/Vector";
inline constexpr std::string_view kVectorAvm2ShaderName = "Vorbelin/Vector AVM2";

inline constexpr std::string_view kVectorTextureKeyword = "VORBELIN_TEXTURE";
inline constexpr std::string_view kVectorGradientKeyword = "VORBELIN_GRADIENT";
inline constexpr std::string_view kVectorPerspectiveKeyword = "VORBELIN_PERSPECTIVE_UVT";

// Fresh definitions, owned by the caller (the built-in list keeps them until
// exit). The GLSL they point to is assembled once and lives until exit.
ShaderDefinition* BuildVectorShaderDefinition();
ShaderDefinition* BuildVectorAvm2ShaderDefinition();

}  // namespace Gfx
