#pragma once
// Number text of the second-generation script machine: ECMAScript's Number-to-String as
// ActionScript 3 movies observe it, ToNumber of a string, and the readers behind
// parseInt and parseFloat. Pure text; the machine's string values and its cache of
// small-integer strings wrap these.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The text of any double: the shortest digits that read back, with the departures movies
// see: subnormals print with up to 17 digits, exponent forms of large numbers keep at
// most 15 significant digits (cut, not rounded), and 2^1022 and 2^1023 print as
// "1e+308". Plain notation from 1e-6 up to below 1e21.
std::u16string Avm2NumberToString(double x);

namespace Avm2NumberText {

// A digit candidate: digits * 10^exponent.
struct Candidate {
    uint64_t digits;
    int exponent;
};

// The digits Avm2NumberToString prints for |x|: trial printing with 15, 16 and 17
// significant digits, refined at 16 and 17 digits (and for subnormals) toward the
// shortest nearest digits. Zero, infinities and NaN give digits 0.
Candidate ShortestDigits(double x);

// Decimal text of a 32-bit integer.
std::u16string IntToString(int32_t n);

// ToNumber of a text: trimmed, blank is 0, "0x" (after an optional sign) reads
// hexadecimal digits, anything else the strict decimal reader; NaN when invalid.
double StringToNumber(std::u16string_view text);

// Digits of radix 2 to 36 from `start`, read exactly and rounded to the nearest double
// (ties to even); `end` gets the index of the first unit that is not such a digit. No
// digits give 0.
double ParseRadixDigits(std::u16string_view text, size_t start, int radix, size_t& end);

// parseFloat's reader: the lenient decimal reader; NaN when there is no number.
double ParseFloatPrefix(std::u16string_view text, int swfVersion);

// Number.prototype.toString with a radix other than 10: "NaN" and the infinities as
// themselves, otherwise the integer part's digits, computed in double arithmetic.
std::u16string FormatRadix(double x, int radix);

}  // namespace Avm2NumberText
