// Decimal digits to the nearest double.
//
// The first 19 significant digits are multiplied by a 128-bit power of five; the
// product brackets the exact value from both sides (the table's truncation and the cut
// digits only ever make it smaller), and rounding is monotonic, so when both ends of
// the bracket round to the same double that double is the answer. Only when they
// differ (the value lies within about 2^-64 of a halfway point) is the halfway point
// compared with the exact value in integer arithmetic.

#include <array>
#include <bit>

#include "base/number/ExactInteger.h"
#include "base/number/NumberDetail.h"

namespace NumberDetail {

namespace {

using Wide = unsigned __int128;

// Beyond this many significant digits only whether the rest is zero matters: a halfway
// point between two doubles has at most 767 significant digits, so the cut digits
// cannot move the value across one.
constexpr int MaxExactDigits = 800;

constexpr double ExactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                       1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

struct Pow5Table {
    std::array<Pow5Entry, MaxPow5 - MinPow5 + 1> entries;

    Pow5Table()
    {
        ExactInteger power(1);
        for (int q = 0; q <= MaxPow5 || -q >= MinPow5; ++q) {
            if (q > 0) power.MultiplySmall(5);
            const int length = power.BitLength();
            if (q <= MaxPow5) {
                ExactInteger top = power;
                if (length <= 128) {
                    top.ShiftLeft(128 - length);
                } else {
                    top.ShiftRightSticky(length - 128);
                }
                entries[q - MinPow5] = {top.Limb(1), top.Limb(0), length - 128};
            }
            if (q > 0 && -q >= MinPow5) {
                // 5^-q = (2^(127 + length) / 5^q) * 2^-(127 + length); the quotient lies in
                // (2^127, 2^128) and is taken by successive small divisions (floors compose).
                ExactInteger reciprocal(1);
                reciprocal.ShiftLeft(127 + length);
                int rest = q;
                for (; rest >= 27; rest -= 27) reciprocal.DivideSmall(7450580596923828125ull);  // 5^27
                uint64_t divisor = 1;
                for (int i = 0; i < rest; ++i) divisor *= 5;
                reciprocal.DivideSmall(divisor);
                entries[-q - MinPow5] = {reciprocal.Limb(1), reciprocal.Limb(0), -(127 + length)};
            }
        }
    }
};

// The exact digits as an integer D and exponent E, with D cut to MaxExactDigits
// significant digits and a final 1 standing for any non-zero digit cut off.
void ExactDigits(const DecimalDigits& d, ExactInteger& value, int64_t& exponent)
{
    if (d.count <= 19) {
        value.Assign(d.leading);
        exponent = d.exponent;
        return;
    }
    value.Assign(0);
    int64_t taken = 0;
    uint64_t chunk = 0;
    int chunkDigits = 0;
    bool started = false;
    bool cutNonZero = false;
    for (const char16_t* p = d.begin; p != d.end; ++p) {
        const char16_t c = *p;
        if (c < u'0' || c > u'9') continue;
        if (!started && c == u'0') continue;
        started = true;
        if (taken == MaxExactDigits) {
            if (c != u'0') {
                cutNonZero = true;
                break;
            }
            continue;
        }
        chunk = chunk * 10 + static_cast<uint64_t>(c - u'0');
        ++taken;
        if (++chunkDigits == 19) {
            value.MultiplySmall(10000000000000000000ull);
            value.AddSmall(chunk);
            chunk = 0;
            chunkDigits = 0;
        }
    }
    if (chunkDigits > 0) {
        uint64_t scale = 1;
        for (int i = 0; i < chunkDigits; ++i) scale *= 10;
        value.MultiplySmall(scale);
        value.AddSmall(chunk);
    }
    exponent = d.exponent + (d.count - taken);
    if (cutNonZero) {
        value.MultiplySmall(10);
        value.AddSmall(1);
        exponent -= 1;
    }
}

// Sign of (the exact decimal value) - (the midpoint between the double `bits` and the
// next one up).
int CompareWithUpperMidpoint(const DecimalDigits& d, uint64_t bits)
{
    ExactInteger left;
    int64_t exponent10;
    ExactDigits(d, left, exponent10);

    const uint64_t field = bits >> 52;
    const uint64_t fraction = bits & ((1ull << 52) - 1);
    const uint64_t significand = field == 0 ? fraction : fraction | (1ull << 52);
    const int64_t exponent2 = field == 0 ? -1074 : static_cast<int64_t>(field) - 1075;
    ExactInteger right(2 * significand + 1);
    const int64_t rightPower2 = exponent2 - 1;

    // value = D * 5^E * 2^E against (2m + 1) * 2^(e - 1): move the power of five to the
    // side where it is a multiplier, then align the powers of two.
    if (exponent10 >= 0) {
        left.MultiplyPow5(static_cast<int>(exponent10));
    } else {
        right.MultiplyPow5(static_cast<int>(-exponent10));
    }
    if (exponent10 > rightPower2) {
        left.ShiftLeft(static_cast<int>(exponent10 - rightPower2));
    } else {
        right.ShiftLeft(static_cast<int>(rightPower2 - exponent10));
    }
    return ExactInteger::Compare(left, right);
}

}  // namespace

const Pow5Entry& Pow5(int q)
{
    static const Pow5Table table;
    return table.entries[q - MinPow5];
}

uint64_t RoundToDoubleBits(uint64_t top, bool sticky, int64_t topExponent)
{
    if (topExponent > 1023) return InfinityBits;
    const int64_t keep = topExponent >= -1022 ? 53 : topExponent + 1075;
    if (keep < 0) return 0;
    const int drop = static_cast<int>(64 - keep);  // 11 to 64
    uint64_t kept = drop == 64 ? 0 : top >> drop;
    const uint64_t rest = drop == 64 ? top : top & ((1ull << drop) - 1);
    const uint64_t half = 1ull << (drop - 1);
    if (rest > half || (rest == half && (sticky || (kept & 1) != 0))) ++kept;
    if (keep < 53) return kept;  // a subnormal; a carry makes it the smallest normal by itself
    if (kept == (1ull << 53)) {
        kept >>= 1;
        ++topExponent;
        if (topExponent > 1023) return InfinityBits;
    }
    return (static_cast<uint64_t>(topExponent + 1023) << 52) | (kept & ((1ull << 52) - 1));
}

uint64_t RoundLimbsToDoubleBits(const uint64_t* limbs, int count, int64_t exponent, bool sticky)
{
    int t = count - 1;
    while (t >= 0 && limbs[t] == 0) --t;
    if (t < 0) return 0;
    const int shift = std::countl_zero(limbs[t]);
    uint64_t top = limbs[t] << shift;
    if (t > 0) {
        if (shift > 0) {
            top |= limbs[t - 1] >> (64 - shift);
            sticky |= (limbs[t - 1] << shift) != 0;
        } else {
            sticky |= limbs[t - 1] != 0;
        }
        for (int i = 0; i + 1 < t; ++i) sticky |= limbs[i] != 0;
    }
    const int64_t topExponent = exponent + static_cast<int64_t>(t) * 64 + (63 - shift);
    return RoundToDoubleBits(top, sticky, topExponent);
}

DecimalDigits CollectDigits(const char16_t* begin, const char16_t* end, int64_t exponent)
{
    DecimalDigits d;
    d.begin = begin;
    d.end = end;
    d.exponent = exponent;
    uint64_t leading = 0;
    int64_t count = 0;
    int64_t lastNonZero = 0;
    for (const char16_t* p = begin; p != end; ++p) {
        const unsigned digit = static_cast<unsigned>(*p) - u'0';
        if (digit > 9) continue;
        if (count == 0 && digit == 0) continue;
        ++count;
        if (count <= 19) leading = leading * 10 + digit;
        if (digit != 0) lastNonZero = count;
    }
    d.leading = leading;
    d.count = count;
    d.lastNonZero = lastNonZero;
    return d;
}

double DigitsToDouble(uint64_t digits, int64_t exponent)
{
    DecimalDigits d;
    d.leading = digits;
    d.exponent = exponent;
    int trailingZeros = 0;
    for (uint64_t v = digits; v != 0; v /= 10) ++d.count;
    for (uint64_t v = digits; v != 0 && v % 10 == 0; v /= 10) ++trailingZeros;
    d.lastNonZero = d.count - trailingZeros;
    return DecimalToDouble(d);
}

int CompareScaled(uint64_t a, int power2, uint64_t b, int power10)
{
    ExactInteger left(a);
    ExactInteger right(b);
    // b * 10^p = b * 5^p * 2^p: the power of five goes to whichever side keeps it a
    // multiplier, then the powers of two are aligned.
    if (power10 >= 0) {
        right.MultiplyPow5(power10);
    } else {
        left.MultiplyPow5(-power10);
    }
    if (power2 > power10) {
        left.ShiftLeft(power2 - power10);
    } else {
        right.ShiftLeft(power10 - power2);
    }
    return ExactInteger::Compare(left, right);
}

double DecimalToDouble(const DecimalDigits& d)
{
    if (d.lastNonZero == 0) return 0.0;
    // The value lies in [10^(magnitude - 1), 10^magnitude).
    const int64_t magnitude = d.count + d.exponent;
    if (magnitude > 310) return FromBits(InfinityBits);
    if (magnitude < -326) return 0.0;

    uint64_t w = d.leading;
    int64_t q = d.exponent;
    bool truncated = false;
    if (d.count <= 19) {
        // One correctly rounded operation on exact operands.
        if (w <= (1ull << 53) && q >= -22 && q <= 22) {
            const double m = static_cast<double>(w);
            return q >= 0 ? m * ExactPowersOfTen[q] : m / ExactPowersOfTen[-q];
        }
    } else {
        q += d.count - 19;
        truncated = d.lastNonZero > 19;
    }

    const Pow5Entry& p = Pow5(static_cast<int>(q));
    const int shift = std::countl_zero(w);
    const uint64_t wn = w << shift;
    const Wide lowProduct = static_cast<Wide>(wn) * p.low;
    const Wide highProduct = static_cast<Wide>(wn) * p.high;
    const Wide middle = (lowProduct >> 64) + static_cast<uint64_t>(highProduct);
    uint64_t z[4] = {static_cast<uint64_t>(lowProduct), static_cast<uint64_t>(middle),
                     static_cast<uint64_t>(highProduct >> 64) + static_cast<uint64_t>(middle >> 64), 0};
    const int64_t exponent = static_cast<int64_t>(p.exponent) + q - shift;

    const uint64_t lowBits = RoundLimbsToDoubleBits(z, 3, exponent, false);
    const bool exactPower = q >= 0 && q <= MaxExactPow5;
    if (exactPower && !truncated) return FromBits(lowBits);

    // Upper end of the bracket: the power of five is below its true value by less than 1
    // unit, and the cut digits by less than 2^shift units of the leading digits.
    auto add = [&z](Wide addend, int limb) {
        for (int i = limb; i < 4 && addend != 0; ++i) {
            const Wide sum = static_cast<Wide>(z[i]) + static_cast<uint64_t>(addend);
            z[i] = static_cast<uint64_t>(sum);
            addend = (addend >> 64) + (sum >> 64);
        }
    };
    if (!exactPower) add(wn, 0);
    if (truncated) {
        // (p + 1) << shift, at most 129 + 4 bits.
        Wide pPlus = (static_cast<Wide>(p.high) << 64) | p.low;
        const bool carry = !exactPower && ++pPlus == 0;
        const Wide shiftedLow = pPlus << shift;
        const uint64_t spill = shift == 0 ? 0 : static_cast<uint64_t>(pPlus >> (128 - shift));
        add(static_cast<uint64_t>(shiftedLow), 0);
        add(static_cast<uint64_t>(shiftedLow >> 64), 1);
        add(spill + (carry ? (1ull << shift) : 0), 2);
    }
    const uint64_t highBits = RoundLimbsToDoubleBits(z, 4, exponent, false);
    if (lowBits == highBits) return FromBits(lowBits);

    // The bracket spans a halfway point: settle it exactly. The answer lies between the
    // two roundings, which are neighbours in practice.
    uint64_t bits = lowBits;
    while (bits < highBits) {
        const int side = CompareWithUpperMidpoint(d, bits);
        if (side < 0 || (side == 0 && (bits & 1) == 0)) break;
        ++bits;
    }
    return FromBits(bits);
}

}  // namespace NumberDetail
