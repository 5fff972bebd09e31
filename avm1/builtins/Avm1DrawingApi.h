#pragma once
// The drawing members of MovieClip.prototype (clear, lineStyle, beginFill,
// beginGradientFill, endFill, moveTo, lineTo, curveTo, beginMeshFill, and from SWF 8
// beginBitmapFill and lineGradientStyle) and the gradient routines they share. The
// members convert their arguments and hand them to the clip's Avm1GraphicsSurface; each
// returns undefined and does nothing for a receiver that is not a live clip.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "avm1/values/Avm1Value.h"
#include "swf/shape/SwfGradient.h"

class Avm1Context;
class Avm1GraphicsSurface;
class Avm1Object;

namespace Avm1Builtins {

// Adds the drawing members to the active set's MovieClip.prototype (nothing without one).
void InstallDrawingApi(Avm1Context* context);

// A colour number: truncated to a signed 32-bit integer when it fits, else -2147483648;
// the low 24 bits are red, green, blue. Gives the RGBA word with the alpha byte 255.
uint32_t ColorFromNumber(double number);
// An alpha percentage (narrowed to float) to a byte: clamped to 0..100, times 2.55 in
// float, rounded to even; NaN gives 0.
uint8_t AlphaPercentToByte(float percent);

// "reflect" 1, "repeat" 2, anything else 0 (pad).
uint8_t ParseSpreadMethod(const std::u16string& text);
// Quantised to 1/256 and held in -1..1; NaN gives 0.
float ToFocalPointRatio(double number);
// The gradient records of the colours, alphas and ratios (array-like objects; null counts
// as not an object). False, with no records, when the three do not give valid records.
bool ReadGradientRecords(Avm1Object* colors, Avm1Object* alphas, Avm1Object* ratios, Avm1Context* context,
                         std::vector<SwfGradientRecord>& records);
// a, b, c, d, tx, ty of a gradient matrix object: the "box" form, the a..ty form (SWF 8)
// or the three-by-three form; null gives the identity. tx and ty are twips.
std::array<float, 6> ReadGradientMatrix(Avm1Object* matrix, Avm1Context* context);

}  // namespace Avm1Builtins

namespace Avm1DisplayBuiltins {

// The bodies of "beginBitmapFill" and "lineGradientStyle" on the receiver clip's surface.
// An argument they cannot use leaves the surface as it was.
void BeginBitmapFill(Avm1GraphicsSurface& surface, Avm1Context* context, const std::vector<Avm1Value>& arguments);
void LineGradientStyle(Avm1GraphicsSurface& surface, Avm1Context* context, const std::vector<Avm1Value>& arguments);

}  // namespace Avm1DisplayBuiltins
