// Decimal digits of a double: the shortest digits that read back (Schubfach: the
// rounding interval of the double is scaled by a 128-bit power of ten, rounded to odd so
// that comparisons with its ends stay exact), and exact rounding to a given number of
// significant or fraction digits in integer arithmetic.

#include <algorithm>
#include <bit>

#include "base/number/ExactInteger.h"
#include "base/number/NumberDetail.h"

namespace NumberDetail {

namespace {

using Wide = unsigned __int128;

// The exact decimal value of a double has at most 767 significant digits and at most
// 1074 digits after the point; further requested digits are zeros.
constexpr int MaxSignificantDigits = 770;
constexpr int MaxFractionDigits = 1074;

// floor(g * cp / 2^128), with the lowest bit set when the dropped part is not zero; g
// lies above the true power by less than 1, which the "> 1" absorbs.
uint64_t RoundToOdd(uint64_t gHigh, uint64_t gLow, uint64_t cp)
{
    const Wide x = static_cast<Wide>(gLow) * cp;
    const Wide y = static_cast<Wide>(gHigh) * cp + static_cast<uint64_t>(x >> 64);
    const uint64_t y0 = static_cast<uint64_t>(y);
    const uint64_t y1 = static_cast<uint64_t>(y >> 64);
    return y1 | (y0 > 1 ? 1 : 0);
}

void StripTrailingZeros(uint64_t& digits, int& exponent)
{
    while (digits >= 10 && digits % 10 == 0) {
        digits /= 10;
        ++exponent;
    }
}

// x = significand * 2^exponent2 with significand < 2^53; x is positive and finite.
void Decompose(double x, uint64_t& significand, int& exponent2)
{
    const uint64_t bits = BitsOf(x) & ~SignBit;
    const uint64_t field = bits >> 52;
    const uint64_t fraction = bits & ((1ull << 52) - 1);
    significand = field == 0 ? fraction : fraction | (1ull << 52);
    exponent2 = field == 0 ? -1074 : static_cast<int>(field) - 1075;
}

// round(significand * 2^exponent2 * 10^scale), ties to even.
ExactInteger ScaledRound(uint64_t significand, int exponent2, int scale)
{
    // Computes floor(2 * x * 10^scale) = floor(significand * 5^scale * 2^(exponent2 + 1 +
    // scale)): its last bit is the half that decides the rounding, and a sticky flag
    // keeps whether anything under it was dropped. Floors of successive divisions
    // compose, so the power of two and the power of five are divided out one by one.
    ExactInteger value(significand);
    const int power2 = exponent2 + 1 + scale;
    bool sticky = false;
    if (scale > 0) value.MultiplyPow5(scale);
    if (power2 >= 0) {
        value.ShiftLeft(power2);
    } else {
        sticky = value.ShiftRightSticky(-power2);
    }
    if (scale < 0) {
        int rest = -scale;
        for (; rest >= 27; rest -= 27) sticky |= value.DivideSmall(7450580596923828125ull) != 0;  // 5^27
        uint64_t divisor = 1;
        for (int i = 0; i < rest; ++i) divisor *= 5;
        if (divisor > 1) sticky |= value.DivideSmall(divisor) != 0;
    }
    const bool half = value.IsOdd();
    value.ShiftRightSticky(1);
    if (half && (sticky || value.IsOdd())) value.AddSmall(1);
    return value;
}

}  // namespace

void ShortestDigits(double x, uint64_t& digits, int& exponent)
{
    const uint64_t bits = BitsOf(x) & ~SignBit;
    const uint64_t field = bits >> 52;
    const uint64_t fraction = bits & ((1ull << 52) - 1);
    uint64_t c;
    int q;
    if (field != 0) {
        c = fraction | (1ull << 52);
        q = static_cast<int>(field) - 1075;
        // Integers below 2^53 are their own shortest digits.
        if (q <= 0 && q >= -52 && (c & ((1ull << -q) - 1)) == 0) {
            digits = c >> -q;
            exponent = 0;
            StripTrailingZeros(digits, exponent);
            return;
        }
    } else {
        c = fraction;
        q = -1074;
    }

    const bool even = (c & 1) == 0;
    const bool lowerCloser = fraction == 0 && field > 1;
    const uint64_t cbl = 4 * c - 2 + (lowerCloser ? 1 : 0);
    const uint64_t cb = 4 * c;
    const uint64_t cbr = 4 * c + 2;

    const int k = lowerCloser ? FloorLog10ThreeQuartersPow2(q) : FloorLog10Pow2(q);
    // 10^-k = P * 2^(exponent - k) with P in [2^127, 2^128): g is P rounded up.
    const Pow5Entry& p = Pow5(-k);
    uint64_t gLow = p.low + 1;
    const uint64_t gHigh = p.high + (gLow == 0 ? 1 : 0);
    const int h = q + 128 + p.exponent - k;  // 1 to 4

    const uint64_t vbl = RoundToOdd(gHigh, gLow, cbl << h);
    const uint64_t vb = RoundToOdd(gHigh, gLow, cb << h);
    const uint64_t vbr = RoundToOdd(gHigh, gLow, cbr << h);
    const uint64_t lower = vbl + (even ? 0 : 1);
    const uint64_t upper = vbr - (even ? 0 : 1);

    // vb is four times the scaled value: s its integer part.
    const uint64_t s = vb / 4;
    if (s >= 10) {
        const uint64_t sp = s / 10;
        const bool upInside = lower <= 40 * sp;
        const bool wpInside = 40 * sp + 40 <= upper;
        if (upInside != wpInside) {
            digits = sp + (wpInside ? 1 : 0);
            exponent = k + 1;
            StripTrailingZeros(digits, exponent);
            return;
        }
    }
    const bool uInside = lower <= 4 * s;
    const bool wInside = 4 * s + 4 <= upper;
    if (uInside != wInside) {
        digits = s + (wInside ? 1 : 0);
        exponent = k;
        StripTrailingZeros(digits, exponent);
        return;
    }
    const uint64_t mid = 4 * s + 2;
    const bool roundUp = vb > mid || (vb == mid && (s & 1) != 0);
    digits = s + (roundUp ? 1 : 0);
    exponent = k;
    StripTrailingZeros(digits, exponent);
}

void SignificantDigits(double x, int count, std::string& digits, int& exponent)
{
    uint64_t significand;
    int exponent2;
    Decompose(x, significand, exponent2);
    const int computed = std::min(count, MaxSignificantDigits);

    ExactInteger limit(1);
    limit.MultiplyPow10(computed);  // 10^computed: one digit too many
    const int length = std::bit_width(significand);
    int first = FloorLog10Pow2(exponent2 + length - 1);  // at most one below the true one
    ExactInteger value = ScaledRound(significand, exponent2, computed - 1 - first);
    if (ExactInteger::Compare(value, limit) >= 0) {
        // Either the estimate was low or the rounding carried into a new digit; one more
        // digit of exponent settles both.
        ++first;
        value = ScaledRound(significand, exponent2, computed - 1 - first);
    }
    digits = value.ToDecimal();
    exponent = first;
    digits.resize(static_cast<size_t>(count), '0');
}

std::string FixedDigits(double x, int fraction)
{
    if (x == 0) return "0";
    uint64_t significand;
    int exponent2;
    Decompose(x, significand, exponent2);
    const int computed = std::min(fraction, MaxFractionDigits);
    std::string digits = ScaledRound(significand, exponent2, computed).ToDecimal();
    if (digits != "0") digits.append(static_cast<size_t>(fraction - computed), '0');
    return digits;
}

}  // namespace NumberDetail
