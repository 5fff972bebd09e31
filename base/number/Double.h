#pragma once
// The invariant decimal reader: text to the nearest double.

#include <string_view>

namespace Double {

// Reads the whole text (white space of the base library's set around it allowed) as
// an optional sign, digits with an optional point and fraction, and an optional
// exponent; or as Infinity or NaN in any ASCII letter case ("-Infinity" too, NaN with
// either sign). The value is correctly rounded, ties to even; a minus sign before zero
// gives -0; NaN is the quiet NaN with the sign bit set. On failure answers false and
// stores +0. Digit strings of any length are read in time proportional to their length.
bool TryParse(std::u16string_view text, double& value);

}  // namespace Double
