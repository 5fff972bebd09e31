#include "base/number/Avm2NumberText.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "base/number/ExactInteger.h"
#include "base/number/NumberDetail.h"
#include "base/number/NumberText.h"

namespace {

using namespace NumberDetail;
using Avm2NumberText::Candidate;

constexpr char Digits36[] = "0123456789abcdefghijklmnopqrstuvwxyz";

// Values of more than this many bits are infinite however they round.
constexpr int MaxRadixBits = 1153;

std::u16string Widen(const std::string& text) { return std::u16string(text.begin(), text.end()); }

bool IsSubnormal(double x) { return (BitsOf(x) >> 52) == 0; }

void StripZeros(Candidate& c)
{
    while (c.digits >= 10 && c.digits % 10 == 0) {
        c.digits /= 10;
        ++c.exponent;
    }
}

// The candidate reads back as x, ties to even: the interval test against the midpoints
// of x's neighbours, which correct rounding decides the same way.
bool ReadsBack(uint64_t digits, int exponent, double x)
{
    return digits != 0 && DigitsToDouble(digits, exponent) == x;
}

// a nearer to x than b (a < b, both at 10^exponent), or equally near: the sign of
// x - (a + b) / 2 * 10^exponent.
int SideOfMidpoint(double x, uint64_t a, uint64_t b, int exponent)
{
    uint64_t significand;
    const uint64_t bits = BitsOf(x);
    const uint64_t field = bits >> 52;
    significand = field == 0 ? bits & ((1ull << 52) - 1) : (bits & ((1ull << 52) - 1)) | (1ull << 52);
    const int power2 = field == 0 ? -1074 : static_cast<int>(field) - 1075;
    return CompareScaled(significand, power2 + 1, a + b, exponent);
}

// Of two qualifying candidates at the same exponent, the nearer to x; equal distance
// goes to the larger.
uint64_t Nearer(double x, uint64_t a, uint64_t b, int exponent)
{
    if (a > b) std::swap(a, b);
    return SideOfMidpoint(x, a, b, exponent) < 0 ? a : b;
}

Candidate ShortenDigits(Candidate c, double x)
{
    StripZeros(c);
    // Nudge the last digit to the nearest qualifying neighbour.
    uint64_t best = c.digits;
    if (ReadsBack(c.digits + 1, c.exponent, x)) best = Nearer(x, best, c.digits + 1, c.exponent);
    if (c.digits > 1 && ReadsBack(c.digits - 1, c.exponent, x)) {
        const uint64_t nearer = Nearer(x, c.digits - 1, best, c.exponent);
        if (nearer == c.digits - 1) best = nearer;
    }
    c.digits = best;
    // Drop digits while a shorter candidate still reads back.
    while (c.digits >= 10) {
        const uint64_t truncated = c.digits / 10;
        const bool remainder = c.digits % 10 != 0;
        const int exponent = c.exponent + 1;
        const bool down = truncated > 0 && ReadsBack(truncated, exponent, x);
        const bool up = remainder && ReadsBack(truncated + 1, exponent, x);
        if (!down && !up) break;
        c.digits = down && up ? Nearer(x, truncated, truncated + 1, exponent) : (down ? truncated : truncated + 1);
        c.exponent = exponent;
        StripZeros(c);
    }
    return c;
}

// The candidate of a subnormal: digits of x scaled exactly, accepted at the first length
// whose error is within half a unit of the significand shifted up to 53 bits, a
// tolerance 2^k tighter than the true spacing of subnormals.
bool SubnormalDigits(double x, Candidate& result)
{
    const uint64_t fraction = BitsOf(x) & ((1ull << 52) - 1);
    const int k = std::countl_zero(fraction) - 11;
    const uint64_t m = fraction << k;
    ExactInteger scale(1);
    scale.MultiplyPow5(1074 + k);
    ExactInteger value = scale;
    value.MultiplySmall(m);
    const std::string text = value.ToDecimal();
    const int n = static_cast<int>(text.size());
    for (int i = 1; i <= std::min(n, 17); ++i) {
        uint64_t c = 0;
        for (int j = 0; j < i; ++j) c = c * 10 + static_cast<uint64_t>(text[j] - '0');
        if (i < n && text[i] >= '5') ++c;
        ExactInteger g(c);
        g.MultiplyPow10(n - i);
        const bool below = ExactInteger::Compare(g, value) < 0;
        ExactInteger error = below ? value : g;
        error.Subtract(below ? g : value);
        error.ShiftLeft(m == (1ull << 52) && below ? 2 : 1);
        if (ExactInteger::Compare(error, scale) >= 0) continue;
        int first = n - 1075 - k;
        uint64_t power = 1;
        for (int j = 0; j < i; ++j) power *= 10;
        if (c >= power) ++first;  // the rounding carried into a new digit
        Candidate candidate{c, 0};
        int length = 0;
        for (uint64_t v = c; v != 0; v /= 10) ++length;
        candidate.exponent = first - (length - 1);
        StripZeros(candidate);
        result = candidate;
        return true;
    }
    return false;
}

// x correctly rounded to p significant digits, trailing zeros removed.
Candidate PrintSignificant(double x, int p)
{
    std::string digits;
    int first;
    SignificantDigits(x, p, digits, first);
    Candidate c{0, first - (p - 1)};
    for (const char d : digits) c.digits = c.digits * 10 + static_cast<uint64_t>(d - '0');
    StripZeros(c);
    return c;
}

std::string DecimalDigitsOf(uint64_t value) { return std::to_string(value); }

bool IsTrimmedWhiteSpace(char16_t c)
{
    if (c <= 32) return c == 32 || (c >= 9 && c <= 13);
    if (c < 133) return false;
    return c == 133 || c == 160 || c == 5760 || (c >= 8192 && c <= 8202) || c == 8232 || c == 8233 || c == 8239 ||
           c == 8287 || c == 12288;
}

int DigitValue(char16_t c)
{
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'z') return c - u'a' + 10;
    if (c >= u'A' && c <= u'Z') return c - u'A' + 10;
    return 99;
}

}  // namespace

Avm2NumberText::Candidate Avm2NumberText::ShortestDigits(double x)
{
    if (!std::isfinite(x) || x == 0) return {0, 0};
    x = std::fabs(x);
    const bool subnormal = IsSubnormal(x);
    if (subnormal) {
        Candidate c;
        if (SubnormalDigits(x, c)) return c;
    }
    Candidate last{0, 0};
    for (int p = 15; p <= 17; ++p) {
        last = PrintSignificant(x, p);
        if (!ReadsBack(last.digits, last.exponent, x)) continue;
        if (p == 15 && !subnormal) return last;
        return ShortenDigits(last, x);
    }
    return last;
}

std::u16string Avm2NumberText::IntToString(int32_t n)
{
    const uint32_t magnitude = n < 0 ? 0u - static_cast<uint32_t>(n) : static_cast<uint32_t>(n);
    const std::string digits = std::to_string(magnitude);
    std::u16string text;
    if (n < 0) text += u'-';
    text.append(digits.begin(), digits.end());
    return text;
}

std::u16string Avm2NumberToString(double x)
{
    if (x >= -1024 && x <= 32767 && x == std::trunc(x)) return Avm2NumberText::IntToString(static_cast<int32_t>(x));
    if (std::isnan(x)) return u"NaN";
    if (std::isinf(x)) return x > 0 ? u"Infinity" : u"-Infinity";

    const double c = std::fabs(x);
    std::string out = x < 0 ? "-" : "";
    if (c == 0x1p1022 || c == 0x1p1023) {
        out += "1e+308";
        return Widen(out);
    }
    if (c <= 0x1p53 && c == std::trunc(c)) {
        out += DecimalDigitsOf(static_cast<uint64_t>(c));
        return Widen(out);
    }

    const Avm2NumberText::Candidate candidate = Avm2NumberText::ShortestDigits(c);
    const std::string digits = DecimalDigitsOf(candidate.digits);
    const int n = static_cast<int>(digits.size());
    const int first = candidate.exponent + n - 1;
    if (c >= 1e-6 && c < 1e21) {
        const int h = first + 1;
        if (h <= 0) {
            out += "0.";
            out.append(static_cast<size_t>(-h), '0');
            out += digits;
        } else if (h < n) {
            out.append(digits, 0, static_cast<size_t>(h));
            out += '.';
            out.append(digits, static_cast<size_t>(h));
        } else {
            out += digits;
            out.append(static_cast<size_t>(h - n), '0');
        }
        return Widen(out);
    }
    std::string mantissa(1, digits[0]);
    if (n > 1) {
        mantissa += '.';
        mantissa.append(digits, 1);
    }
    if (first > 0 && mantissa.size() > 16) mantissa.resize(16);
    out += mantissa;
    out += 'e';
    out += first < 0 ? '-' : '+';
    out += std::to_string(first < 0 ? -first : first);
    return Widen(out);
}

double Avm2NumberText::StringToNumber(std::u16string_view text)
{
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && IsTrimmedWhiteSpace(text[begin])) ++begin;
    while (end > begin && IsTrimmedWhiteSpace(text[end - 1])) --end;
    const std::u16string_view rest = text.substr(begin, end - begin);
    if (rest.empty()) return 0;

    const size_t sign = rest[0] == u'+' || rest[0] == u'-' ? 1 : 0;
    if (rest.size() > sign + 2 && rest[sign] == u'0' && (rest[sign + 1] == u'x' || rest[sign + 1] == u'X')) {
        size_t digitsEnd;
        const double value = ParseRadixDigits(rest, sign + 2, 16, digitsEnd);
        if (digitsEnd == sign + 2 || digitsEnd != rest.size()) return FromBits(ScriptNaNBits);
        return rest[0] == u'-' ? -value : value;
    }
    double value;
    // Strict reading ends at the number, so the version's effect on lenient reading
    // does not arise.
    if (!NumberText::ParseDouble(rest, 11, true, value)) return FromBits(ScriptNaNBits);
    return value;
}

double Avm2NumberText::ParseRadixDigits(std::u16string_view text, size_t start, int radix, size_t& end)
{
    ExactInteger value;
    bool tooLarge = false;
    size_t i = start;
    for (; i < text.size(); ++i) {
        const int digit = DigitValue(text[i]);
        if (digit >= radix) break;
        // Past the double range only the position of the end still matters.
        if (tooLarge) continue;
        value.MultiplySmall(static_cast<uint64_t>(radix));
        value.AddSmall(static_cast<uint64_t>(digit));
        tooLarge = value.BitLength() > MaxRadixBits;
    }
    end = i;
    if (tooLarge) return FromBits(InfinityBits);
    return FromBits(RoundLimbsToDoubleBits(value.Limbs(), value.Size(), 0, false));
}

double Avm2NumberText::ParseFloatPrefix(std::u16string_view text, int swfVersion)
{
    double value;
    if (!NumberText::ParseDouble(text, swfVersion, false, value)) return FromBits(ScriptNaNBits);
    return value;
}

std::u16string Avm2NumberText::FormatRadix(double x, int radix)
{
    if (std::isnan(x)) return u"NaN";
    if (std::isinf(x)) return x > 0 ? u"Infinity" : u"-Infinity";
    const double r = radix;
    std::string reversed;
    double v = std::fabs(x);
    for (;;) {
        const double q = std::trunc(v / r);
        // Rounding of v / r can leave the digit a hair outside the radix for huge v.
        const int digit = std::clamp(static_cast<int>(v - q * r), 0, radix - 1);
        reversed += Digits36[digit];
        if (q < 1) break;
        v = q;
    }
    std::string out = std::trunc(x) < 0 ? "-" : "";
    out.append(reversed.rbegin(), reversed.rend());
    return Widen(out);
}
