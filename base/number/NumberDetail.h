#pragma once
// Shared pieces of the number conversions: rounding a binary value to a double, the
// 128-bit powers of five, the decimal reader's core, and the exact decimal digits of a
// double. Internal to base/number; the public operations are in Double.h, NumberText.h,
// Avm1NumberText.h and Avm2NumberText.h.

#include <cstdint>
#include <cstring>
#include <string>

namespace NumberDetail {

inline uint64_t BitsOf(double x)
{
    uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
}

inline double FromBits(uint64_t bits)
{
    double x;
    std::memcpy(&x, &bits, sizeof x);
    return x;
}

constexpr uint64_t SignBit = 0x8000000000000000ull;
constexpr uint64_t InfinityBits = 0x7FF0000000000000ull;
// The NaN both script machines produce: the default quiet NaN with the sign bit set.
constexpr uint64_t ScriptNaNBits = 0xFFF8000000000000ull;

// floor(e * log10(2)) and floor(log10(3/4 * 2^e)) by fixed-point multiplication; exact
// for |e| <= 1200, beyond the exponents of doubles (checked by the tests).
constexpr int FloorLog10Pow2(int e) { return (e * 1262611) >> 22; }
constexpr int FloorLog10ThreeQuartersPow2(int e) { return (e * 1262611 - 524031) >> 22; }

// Rounds top * 2^(topExponent - 63) (+ a little more when sticky) to the nearest double,
// ties to even; top has its highest bit set. Answers the bit pattern (no sign).
uint64_t RoundToDoubleBits(uint64_t top, bool sticky, int64_t topExponent);

// The same for an integer of 64-bit limbs (least significant first) times 2^exponent.
uint64_t RoundLimbsToDoubleBits(const uint64_t* limbs, int count, int64_t exponent, bool sticky);

// 5^q as floor(5^q * 2^-exponent) = high:low with the top bit of high set. Exact for
// 0 <= q <= 55; otherwise the true significand lies in [value, value + 1).
struct Pow5Entry {
    uint64_t high;
    uint64_t low;
    int32_t exponent;
};
constexpr int MinPow5 = -360;
constexpr int MaxPow5 = 340;
constexpr int MaxExactPow5 = 55;
const Pow5Entry& Pow5(int q);

// The significant digits of a decimal number as its reader saw them: a text range of
// digits in which every other unit (the points) is skipped, the value
// (digits as an integer) * 10^exponent.
struct DecimalDigits {
    const char16_t* begin = nullptr;
    const char16_t* end = nullptr;
    uint64_t leading = 0;      // the first min(count, 19) significant digits
    int64_t count = 0;         // significant digits (leading zeros not counted)
    int64_t lastNonZero = 0;   // how many of them run up to the last non-zero one
    int64_t exponent = 0;      // power of ten of the last digit of the range
};

// Collects the significant digits of [begin, end), skipping every unit that is not an
// ASCII digit, with the last digit at 10^exponent.
DecimalDigits CollectDigits(const char16_t* begin, const char16_t* end, int64_t exponent);

// The correctly rounded value of the digits (ties to even); beyond the double range an
// infinity or +0. Never negative.
double DecimalToDouble(const DecimalDigits& digits);

// The correctly rounded value of digits * 10^exponent (digits < 10^19).
double DigitsToDouble(uint64_t digits, int64_t exponent);

// Sign of a * 2^power2 - b * 10^power10, computed exactly (|power2| and |power10| within
// a few thousand).
int CompareScaled(uint64_t a, int power2, uint64_t b, int power10);

// Decimal digits of a positive finite double, correctly rounded (ties to even) to
// `count` significant digits: `digits` gets exactly `count` characters, `exponent` the
// power of ten of the first. count >= 1.
void SignificantDigits(double x, int count, std::string& digits, int& exponent);

// x correctly rounded to `fraction` digits after the point: the digits of the integer
// round(x * 10^fraction), without leading zeros ("0" for zero). x >= 0 and finite.
std::string FixedDigits(double x, int fraction);

// The shortest digits that read back as x (positive, finite), the nearest of them to x
// when several qualify, ties to the even one: x ~ digits * 10^exponent, with no
// trailing zeros in digits.
void ShortestDigits(double x, uint64_t& digits, int& exponent);

}  // namespace NumberDetail
