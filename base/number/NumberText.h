#pragma once
// Number text: the decimal readers of the two script machines, the conversion of a big
// integer's magnitude to a double, and the formatting of doubles (shortest digits, the
// HTML writer's forms, and the C library's "%e", "%f" and "%g" forms, which the program
// uses in place of printf so that its output is the same everywhere).
//
// Text is UTF-16 where scripts see it; the printf forms answer ASCII.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace NumberText {

// ---- Reading ---------------------------------------------------------------------------

// The correctly rounded reader of Double::TryParse, under the name the script machines'
// callers use.
bool TryParseDouble(std::u16string_view text, double& value);

// Decimal text for the first-generation script machine. Leading units 32 and 9-13 are
// skipped; an optional sign, digits, an optional point with digits and an optional
// exponent follow (a marker without digits counts as 0; the exponent wraps in 32 bits).
// Strict: nothing may follow the number. The value is summed digit by digit in double
// arithmetic, so it is not always the nearest double: movies rely on these exact values.
// NaN (sign bit set) when there is no number.
double ScanDecimal(std::u16string_view text, bool strict);

// Decimal text for the second-generation script machine. Stores NaN first and answers
// whether a number was read. Blank text is +0 and answers `strict`. Strict: only white
// space (or a NUL and anything after it) may follow. Lenient: what follows a number is
// ignored, and below SWF version 11 the digits are taken up to the end of the text, so
// a second point restarts the fraction. Up to 15 digits the value is computed in double
// arithmetic; from 16 digits on the digits are rounded exactly.
bool ParseDouble(std::u16string_view text, int swfVersion, bool strict, double& value);

// The nearest double (ties to even) to a non-negative integer given by its 32-bit words,
// least significant first: BigInteger::ToDouble. Beyond the double range, infinity.
double MagnitudeToDouble(std::span<const uint32_t> words);

// ---- Writing ---------------------------------------------------------------------------

// The shortest digits that read back as |x|, the nearest of them when several qualify:
// |x| ~ digits * 10^exponent, digits without trailing zeros. Zero, infinities and NaN
// give digits 0.
struct ShortDigits {
    uint64_t digits;
    int exponent;
};
ShortDigits ShortestDigits(double x);

// The HTML writer's number: shortest digits, in exponent form ("1E+15", "1.5E-05") when
// the point would stand more than max(digits, 15) places right of the first digit or
// more than 3 places left of it. For finite x; -0 gives "0".
std::u16string FormatShortest(double x);
// The same into a buffer of at least 32 characters, without allocating; answers the end.
char* FormatShortest(double x, char* buffer);

// The HTML writer's exponent-free number: 15 significant digits laid out in full, with at
// most 29 fraction digits (the cut rounds half up) and no trailing zeros. For finite x.
std::u16string FormatFixed15(double x);

// The C library's "%.*e" ("%.*E" with upperCase): exact digits, ties to even; "inf",
// "nan" and their signed and upper-case forms as the C library writes them. A negative
// precision means 6.
std::string FormatExponential(double x, int precision, bool upperCase = false);

// The C library's "%.*f".
std::string FormatFixed(double x, int precision);

// The C library's "%.*g" ("%.*G" with upperCase): precision significant digits (0 means
// 1), exponent form when the exponent is below -4 or not below the precision, trailing
// zeros removed.
std::string FormatGeneral(double x, int precision, bool upperCase = false);

}  // namespace NumberText
