// Writing doubles: shortest digits, the HTML writer's two forms and the C library's
// "%e", "%f" and "%g" forms from exact digits.

#include <algorithm>
#include <cmath>

#include "base/number/NumberDetail.h"
#include "base/number/NumberText.h"

namespace {

using namespace NumberDetail;

std::u16string Widen(const std::string& text) { return std::u16string(text.begin(), text.end()); }

void AppendExponent(std::string& out, int exponent, char marker)
{
    out.push_back(marker);
    out.push_back(exponent < 0 ? '-' : '+');
    const unsigned magnitude = static_cast<unsigned>(exponent < 0 ? -exponent : exponent);
    if (magnitude < 10) out.push_back('0');
    out += std::to_string(magnitude);
}

// "nan", "inf" and their forms, as the C library writes them; empty for finite x.
std::string NonFinite(double x, bool upperCase)
{
    if (std::isfinite(x)) return std::string();
    std::string text = std::signbit(x) ? "-" : "";
    text += std::isnan(x) ? (upperCase ? "NAN" : "nan") : (upperCase ? "INF" : "inf");
    return text;
}

constexpr char DigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

int DigitCount(uint64_t value)
{
    int count = 1;
    for (; value >= 10000; value /= 10000) count += 4;
    return count + (value >= 10) + (value >= 100) + (value >= 1000);
}

// The decimal digits of value, ending just before `end`, two at a time.
void WriteDigitsBackward(uint64_t value, char* end)
{
    while (value >= 100) {
        const uint64_t pair = value % 100;
        value /= 100;
        end -= 2;
        end[0] = DigitPairs[2 * pair];
        end[1] = DigitPairs[2 * pair + 1];
    }
    if (value >= 10) {
        end[-2] = DigitPairs[2 * value];
        end[-1] = DigitPairs[2 * value + 1];
    } else {
        end[-1] = static_cast<char>('0' + value);
    }
}

int NormalizedPrecision(int precision) { return precision < 0 ? 6 : precision; }

// The digits of x rounded to `count` significant digits, and the exponent of the first;
// zero gives `count` zeros and exponent 0.
void RoundedDigits(double magnitude, int count, std::string& digits, int& exponent)
{
    if (magnitude == 0) {
        digits.assign(static_cast<size_t>(count), '0');
        exponent = 0;
        return;
    }
    SignificantDigits(magnitude, count, digits, exponent);
}

}  // namespace

NumberText::ShortDigits NumberText::ShortestDigits(double x)
{
    ShortDigits result{0, 0};
    if (std::isfinite(x) && x != 0) NumberDetail::ShortestDigits(std::fabs(x), result.digits, result.exponent);
    return result;
}

char* NumberText::FormatShortest(double x, char* out)
{
    if (!std::isfinite(x)) {
        const std::string text = NonFinite(x, false);
        return std::copy(text.begin(), text.end(), out);
    }
    if (x == 0) {
        *out = '0';
        return out + 1;
    }
    uint64_t value;
    int last;
    NumberDetail::ShortestDigits(std::fabs(x), value, last);
    const int k = DigitCount(value);
    const int point = last + k;  // the point stands after this many digits

    if (x < 0) *out++ = '-';
    if (point > std::max(k, 15) || point < -3) {
        // The digits one place to the right, then the first moved in front of the point.
        WriteDigitsBackward(value, out + 1 + k);
        out[0] = out[1];
        if (k > 1) {
            out[1] = '.';
            out += k + 1;
        } else {
            out += 1;
        }
        int exponent = point - 1;
        *out++ = 'E';
        *out++ = exponent < 0 ? '-' : '+';
        if (exponent < 0) exponent = -exponent;
        if (exponent < 10) *out++ = '0';
        const int length = DigitCount(static_cast<uint64_t>(exponent));
        WriteDigitsBackward(static_cast<uint64_t>(exponent), out + length);
        return out + length;
    }
    if (point <= 0) {
        *out++ = '0';
        *out++ = '.';
        for (int i = 0; i < -point; ++i) *out++ = '0';
        WriteDigitsBackward(value, out + k);
        return out + k;
    }
    if (point < k) {
        WriteDigitsBackward(value, out + 1 + k);
        for (int i = 0; i < point; ++i) out[i] = out[i + 1];
        out[point] = '.';
        return out + k + 1;
    }
    WriteDigitsBackward(value, out + k);
    out += k;
    for (int i = k; i < point; ++i) *out++ = '0';
    return out;
}

std::u16string NumberText::FormatShortest(double x)
{
    char buffer[32];
    return std::u16string(buffer, FormatShortest(x, buffer));
}

std::u16string NumberText::FormatFixed15(double x)
{
    if (!std::isfinite(x)) return Widen(NonFinite(x, false));
    std::string digits;
    int exponent;
    RoundedDigits(std::fabs(x), 15, digits, exponent);

    std::string integer;
    std::string fraction;
    if (exponent < 0) {
        integer = "0";
        fraction.assign(static_cast<size_t>(-exponent - 1), '0');
        fraction += digits;
    } else {
        const size_t integerLength = static_cast<size_t>(exponent) + 1;
        integer = digits.substr(0, integerLength);
        integer.resize(integerLength, '0');
        if (integerLength < digits.size()) fraction = digits.substr(integerLength);
    }
    constexpr size_t MaxFraction = 29;
    if (fraction.size() > MaxFraction) {
        const bool roundUp = fraction[MaxFraction] >= '5';
        fraction.resize(MaxFraction);
        if (roundUp) {
            // Carry through the fraction, then the integer part, then a new leading 1.
            bool carry = true;
            for (size_t i = fraction.size(); carry && i-- > 0;) {
                carry = fraction[i] == '9';
                fraction[i] = carry ? '0' : static_cast<char>(fraction[i] + 1);
            }
            for (size_t i = integer.size(); carry && i-- > 0;) {
                carry = integer[i] == '9';
                integer[i] = carry ? '0' : static_cast<char>(integer[i] + 1);
            }
            if (carry) integer.insert(integer.begin(), '1');
        }
    }
    while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();

    std::string out = x < 0 ? "-" : "";
    out += integer;
    if (!fraction.empty()) {
        out += '.';
        out += fraction;
    }
    return Widen(out);
}

std::string NumberText::FormatExponential(double x, int precision, bool upperCase)
{
    std::string out = NonFinite(x, upperCase);
    if (!out.empty()) return out;
    precision = NormalizedPrecision(precision);
    std::string digits;
    int exponent;
    RoundedDigits(std::fabs(x), precision + 1, digits, exponent);
    if (std::signbit(x)) out += '-';
    out += digits[0];
    if (precision > 0) {
        out += '.';
        out.append(digits, 1);
    }
    AppendExponent(out, exponent, upperCase ? 'E' : 'e');
    return out;
}

std::string NumberText::FormatFixed(double x, int precision)
{
    std::string out = NonFinite(x, false);
    if (!out.empty()) return out;
    precision = NormalizedPrecision(precision);
    std::string digits = FixedDigits(std::fabs(x), precision);
    if (digits.size() < static_cast<size_t>(precision) + 1) {
        digits.insert(0, static_cast<size_t>(precision) + 1 - digits.size(), '0');
    }
    if (std::signbit(x)) out += '-';
    const size_t integerLength = digits.size() - static_cast<size_t>(precision);
    out.append(digits, 0, integerLength);
    if (precision > 0) {
        out += '.';
        out.append(digits, integerLength);
    }
    return out;
}

std::string NumberText::FormatGeneral(double x, int precision, bool upperCase)
{
    std::string out = NonFinite(x, upperCase);
    if (!out.empty()) return out;
    precision = NormalizedPrecision(precision);
    if (precision == 0) precision = 1;
    std::string digits;
    int exponent;
    RoundedDigits(std::fabs(x), precision, digits, exponent);
    size_t significant = digits.find_last_not_of('0');
    significant = significant == std::string::npos ? 1 : significant + 1;
    digits.resize(significant);

    if (std::signbit(x)) out += '-';
    if (exponent < -4 || exponent >= precision) {
        out += digits[0];
        if (digits.size() > 1) {
            out += '.';
            out.append(digits, 1);
        }
        AppendExponent(out, exponent, upperCase ? 'E' : 'e');
    } else if (exponent < 0) {
        out += "0.";
        out.append(static_cast<size_t>(-exponent - 1), '0');
        out += digits;
    } else {
        const size_t integerLength = static_cast<size_t>(exponent) + 1;
        if (digits.size() <= integerLength) {
            out += digits;
            out.append(integerLength - digits.size(), '0');
        } else {
            out.append(digits, 0, integerLength);
            out += '.';
            out.append(digits, integerLength);
        }
    }
    return out;
}
