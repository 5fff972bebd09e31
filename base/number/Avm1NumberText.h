#pragma once
// Number text of the first-generation script machine: what ActionScript 1 and 2 movies
// see when a number becomes a string. At most 15 significant digits, computed in double
// arithmetic step by step; the last digit of some values depends on those steps, and
// movies compare these strings, so the steps are the behaviour.
//
// `Avm1Value::NumberToString` is this text (it takes 0 to 4095 from its interned index
// names), and Number.prototype.toString builds on NumberToStringInRadix.

#include <cstdint>
#include <string>

namespace Avm1NumberText {

// "NaN", "Infinity", "-Infinity"; "0" for both zeros; integers of the 32-bit range in
// plain decimal; other values with 15 significant digits, in plain form from 0.00001 up
// to below 1e15 and as mantissa, "e", sign and exponent outside it.
std::u16string NumberToString(double x);

// x times 10^n by multiplying (n > 0) or dividing (n < 0) by 10, 10^2, 10^4, 10^8 ... for
// the set bits of |n|, lowest first; never by a precomputed 10^|n|.
double ScaleByPowerOfTen(double x, int32_t n);

// The radix Number.prototype.toString uses for its argument: decimal for NaN and values
// at or beyond the 32-bit range, otherwise the argument truncated when it lies in 2 to 36,
// else 10.
int RadixFromArgument(double argument);

// Radix 10: NumberToString. Other radices: the value truncated to a 32-bit integer (NaN,
// the infinities and values outside the range count as -2147483648), "-" and the digits
// of its magnitude, "0"-"9" then "a"-"z".
std::u16string NumberToStringInRadix(double x, int radix);

}  // namespace Avm1NumberText
