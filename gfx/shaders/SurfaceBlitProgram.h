#pragma once
// The built-in definition of the surface blit program: bitmap surfaces drawn into one another with their merge and blend rules.
//
// One pass, drawn as six procedural vertices (one quad) per call. Besides the
// properties (_MainTex, _UnderTex, _Merge and the four blend factors), the
// caller sets per draw, as material or block vectors:
//   _SourceRect  x, y, width, height of the source rectangle, in source pixels
//   _Linear      a, b, c, d of the source-to-destination transform
//   _Translate   tx, ty, then the source image's width and height
//   _ColorMult, _ColorOffset   colour transform on straight colour (offsets / 255)
//   _Options     smoothing, solid fill, copy (no zero-alpha skip), full alpha: each on above 0.5
//   _FillColor   colour of a solid fill
//   _TieRules    left, right, top, bottom: centres exactly on that edge are covered at 1
// Source pixels are addressed top row first; textures hold the bottom row first.

#include <string_view>

#include "gfx/Shader.h"

namespace Gfx {


// A fresh definition, owned by the caller (the built-in list keeps it until exit).
ShaderDefinition* BuildSurfaceBlitShaderDefinition();

}  // namespace Gfx
