// The decimal readers: Double::TryParse (correctly rounded), and the two script
// machines' readers with the exact arithmetic their movies observe.

#include <algorithm>

#include "base/number/Double.h"
#include "base/number/NumberDetail.h"
#include "base/number/NumberText.h"

namespace {

using namespace NumberDetail;

// Explicit exponents stop growing here: with this much headroom over any digit count a
// text can have, the sum with the digit count still tells the double range apart.
constexpr int64_t ExponentCap = int64_t{1} << 50;

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// The base library's white space: 9-13, 32, 133, 160, 5760, 8192-8202, 8232, 8233,
// 8239, 8287, 12288.
bool IsBaseWhiteSpace(char16_t c)
{
    if (c <= 32) return c == 32 || (c >= 9 && c <= 13);
    if (c < 133) return false;
    return c == 133 || c == 160 || c == 5760 || (c >= 8192 && c <= 8202) || c == 8232 || c == 8233 || c == 8239 ||
           c == 8287 || c == 12288;
}

// The second-generation reader's white space: 9-13, 32, U+2000-U+200B, U+2028, U+2029,
// U+205F, U+3000.
bool IsScriptWhiteSpace(char16_t c)
{
    if (c <= 32) return c == 32 || (c >= 9 && c <= 13);
    return (c >= 0x2000 && c <= 0x200B) || c == 0x2028 || c == 0x2029 || c == 0x205F || c == 0x3000;
}

bool EqualsIgnoringAsciiCase(const char16_t* begin, const char16_t* end, std::string_view word)
{
    if (static_cast<size_t>(end - begin) != word.size()) return false;
    for (size_t i = 0; i < word.size(); ++i) {
        char16_t c = begin[i];
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
        if (c != static_cast<char16_t>(word[i])) return false;
    }
    return true;
}

// 10^n formed by squaring in double, lowest bit first (n >= 0).
double PowerOfTenBySquaring(int64_t n)
{
    double result = 1;
    double factor = 10;
    for (uint64_t bits = static_cast<uint64_t>(n); bits != 0; bits >>= 1) {
        if ((bits & 1) != 0) result *= factor;
        factor *= factor;
    }
    return result;
}

double ApplySign(double magnitude, bool negative) { return negative ? -magnitude : magnitude; }

}  // namespace

bool Double::TryParse(std::u16string_view text, double& value)
{
    value = 0;
    const char16_t* p = text.data();
    const char16_t* end = p + text.size();
    while (p != end && IsBaseWhiteSpace(*p)) ++p;
    while (end != p && IsBaseWhiteSpace(end[-1])) --end;
    if (p == end) return false;

    const char16_t* trimmed = p;
    const bool negative = *p == u'-';
    if (*p == u'+' || *p == u'-') ++p;
    if (p == end || (!IsDigit(*p) && *p != u'.')) {
        if (EqualsIgnoringAsciiCase(trimmed, end, "infinity") || EqualsIgnoringAsciiCase(trimmed, end, "+infinity")) {
            value = FromBits(InfinityBits);
            return true;
        }
        if (EqualsIgnoringAsciiCase(trimmed, end, "-infinity")) {
            value = FromBits(InfinityBits | SignBit);
            return true;
        }
        if (EqualsIgnoringAsciiCase(trimmed, end, "nan") || EqualsIgnoringAsciiCase(trimmed, end, "+nan") ||
            EqualsIgnoringAsciiCase(trimmed, end, "-nan")) {
            value = FromBits(ScriptNaNBits);
            return true;
        }
        return false;
    }

    const char16_t* mantissa = p;
    while (p != end && IsDigit(*p)) ++p;
    bool anyDigit = p != mantissa;
    int64_t fractionDigits = 0;
    if (p != end && *p == u'.') {
        const char16_t* fraction = ++p;
        while (p != end && IsDigit(*p)) ++p;
        fractionDigits = p - fraction;
        anyDigit |= fractionDigits > 0;
    }
    if (!anyDigit) return false;
    const char16_t* mantissaEnd = p;

    int64_t exponent = 0;
    if (p != end && (*p == u'e' || *p == u'E')) {
        ++p;
        bool exponentNegative = false;
        if (p != end && (*p == u'+' || *p == u'-')) exponentNegative = *p++ == u'-';
        if (p == end || !IsDigit(*p)) return false;
        for (; p != end && IsDigit(*p); ++p) {
            if (exponent < ExponentCap) exponent = exponent * 10 + (*p - u'0');
        }
        if (exponentNegative) exponent = -exponent;
    }
    if (p != end) return false;

    value = ApplySign(DecimalToDouble(CollectDigits(mantissa, mantissaEnd, exponent - fractionDigits)), negative);
    return true;
}

bool NumberText::TryParseDouble(std::u16string_view text, double& value) { return Double::TryParse(text, value); }

double NumberText::ScanDecimal(std::u16string_view text, bool strict)
{
    const double nan = FromBits(ScriptNaNBits);
    size_t i = 0;
    const size_t n = text.size();
    while (i < n && (text[i] == 32 || (text[i] >= 9 && text[i] <= 13))) ++i;
    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
    const size_t afterSign = i;

    int64_t integerDigits = 0;
    while (i < n && IsDigit(text[i])) {
        ++i;
        ++integerDigits;
    }
    bool point = false;
    bool fractionDigit = false;
    if (i < n && text[i] == u'.') {
        point = true;
        ++i;
        while (i < n && IsDigit(text[i])) {
            ++i;
            fractionDigit = true;
        }
    }
    if (integerDigits == 0 && !point && !fractionDigit) return nan;

    // The scale and the exponent are 32-bit integers that wrap, as the movies saw them.
    uint32_t scale = static_cast<uint32_t>(integerDigits - 1);
    if (i < n && (text[i] == u'e' || text[i] == u'E')) {
        ++i;
        bool exponentNegative = false;
        if (i < n && (text[i] == u'+' || text[i] == u'-')) exponentNegative = text[i++] == u'-';
        uint32_t exponent = 0;
        for (; i < n && IsDigit(text[i]); ++i) exponent = exponent * 10 + static_cast<uint32_t>(text[i] - u'0');
        scale += exponentNegative ? 0u - exponent : exponent;
    }
    if (strict && i != n) return nan;

    double value = 0;
    for (size_t j = afterSign; j < n; ++j) {
        const char16_t c = text[j];
        if (c == u'.') continue;
        if (!IsDigit(c)) break;
        double term = c - u'0';
        const int32_t b = static_cast<int32_t>(scale);
        if (b != 0) {
            uint32_t bits = b > 0 ? static_cast<uint32_t>(b) : 0u - static_cast<uint32_t>(b);
            double factor = 10;
            for (; bits != 0; bits >>= 1) {
                if ((bits & 1) != 0) term = b > 0 ? term * factor : term / factor;
                factor *= factor;
            }
        }
        value += term;
        --scale;
    }
    return ApplySign(value, negative);
}

bool NumberText::ParseDouble(std::u16string_view text, int swfVersion, bool strict, double& value)
{
    value = FromBits(ScriptNaNBits);
    const size_t n = text.size();
    size_t i = 0;
    while (i < n && IsScriptWhiteSpace(text[i])) ++i;
    if (i == n) {
        value = 0;
        return strict;
    }
    bool negative = false;
    if (text[i] == u'+' || text[i] == u'-') negative = text[i++] == u'-';
    const size_t mantissa = i;

    int64_t digitCount = 0;
    while (i < n && IsDigit(text[i])) {
        ++i;
        ++digitCount;
    }
    if (i < n && text[i] == u'.') {
        ++i;
        while (i < n && IsDigit(text[i])) {
            ++i;
            ++digitCount;
        }
    }
    if (digitCount == 0) {
        // Only the word, right after the sign, and then nothing or white space.
        constexpr std::u16string_view Word = u"Infinity";
        if (text.substr(mantissa, Word.size()) != Word) return false;
        const size_t after = mantissa + Word.size();
        if (after < n && !IsScriptWhiteSpace(text[after])) return false;
        value = ApplySign(FromBits(InfinityBits), negative);
        return true;
    }
    const size_t mantissaEnd = i;

    int64_t exponent = 0;
    if (i < n && (text[i] == u'e' || text[i] == u'E')) {
        ++i;
        bool exponentNegative = false;
        if (i < n && text[i] == u'-') {
            if (i + 1 == n) return false;
            exponentNegative = true;
            ++i;
        } else if (i < n && text[i] == u'+') {
            ++i;
        }
        for (; i < n && IsDigit(text[i]); ++i) {
            if (exponent < ExponentCap) exponent = exponent * 10 + (text[i] - u'0');
        }
        if (exponentNegative) exponent = -exponent;
    }
    while (i < n && IsScriptWhiteSpace(text[i])) ++i;
    if (strict && i < n && text[i] != 0) return false;

    // The mantissa is read a second time; before version 11 that reading runs on over
    // any further digits and points, each point starting the fraction again.
    size_t readEnd = mantissaEnd;
    if (swfVersion < 11) {
        readEnd = mantissa;
        while (readEnd < n && (IsDigit(text[readEnd]) || text[readEnd] == u'.')) ++readEnd;
    }
    int64_t fraction = 0;
    bool inFraction = false;
    for (size_t j = mantissa; j < readEnd; ++j) {
        if (text[j] == u'.') {
            inFraction = true;
            fraction = 0;
        } else if (inFraction) {
            ++fraction;
        }
    }
    int64_t g = exponent - fraction;

    double magnitude;
    if (digitCount <= 15) {
        magnitude = 0;
        for (size_t j = mantissa; j < readEnd; ++j) {
            if (IsDigit(text[j])) magnitude = magnitude * 10 + (text[j] - u'0');
        }
        // Zero stays zero: scaling it by an overflowed power would make NaN.
        if (g >= 1 && magnitude != 0) magnitude *= PowerOfTenBySquaring(g);
        if (g >= 1) g = 0;
    } else {
        const char16_t* base = text.data();
        magnitude = DecimalToDouble(CollectDigits(base + mantissa, base + readEnd, std::max<int64_t>(g, 0)));
    }
    if (g < 0) {
        if (g < -307) {
            magnitude /= PowerOfTenBySquaring(-g - 307);
            g = -307;
        }
        magnitude /= PowerOfTenBySquaring(-g);
    }
    value = ApplySign(magnitude, negative);
    return true;
}

double NumberText::MagnitudeToDouble(std::span<const uint32_t> words)
{
    size_t top = words.size();
    while (top > 0 && words[top - 1] == 0) --top;
    if (top == 0) return 0;
    // The top four words carry at least 97 significant bits; the rest only matter as a
    // sticky bit.
    auto word = [&](size_t fromTop) -> uint64_t { return fromTop < top ? words[top - 1 - fromTop] : 0; };
    const uint64_t limbs[2] = {(word(2) << 32) | word(3), (word(0) << 32) | word(1)};
    bool sticky = false;
    for (size_t i = 0; i + 4 < top; ++i) sticky |= words[i] != 0;
    const int64_t exponent = (static_cast<int64_t>(top) - 4) * 32;
    return FromBits(RoundLimbsToDoubleBits(limbs, 2, exponent, sticky));
}
