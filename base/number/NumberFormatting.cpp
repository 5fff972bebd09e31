// Writing doubles: shortest digits, the HTML writer's two forms and the C library's
// "%e", "%f" and "%g" forms from exact digits.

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
    ShortDigits result;
    NumberDetail::ShortestDigits(std::fabs(x), result.digits, result.exponent);
    return result;
}

std::u16string NumberText::FormatShortest(double x)
{
    if (!std::isfinite(x)) return Widen(NonFinite(x, false));
    if (x == 0) return u"0";
    uint64_t value;
    int last;
    NumberDetail::ShortestDigits(std::fabs(x), value, last);
    const std::string digits = std::to_string(value);
    const int k = static_cast<int>(digits.size());
    const int point = last + k;  // the point stands after this many digits

    std::string out = x < 0 ? "-" : "";
    if (point > std::max(k, 15) || point < -3) {
        out += digits[0];
        if (k > 1) {
            out += '.';
            out.append(digits, 1);
        }
        AppendExponent(out, point - 1, 'E');
    } else if (point <= 0) {
        out += "0.";
        out.append(static_cast<size_t>(-point), '0');
        out += digits;
    } else if (point < k) {
        out.append(digits, 0, static_cast<size_t>(point));
        out += '.';
        out.append(digits, static_cast<size_t>(point));
    } else {
        out += digits;
        out.append(static_cast<size_t>(point - k), '0');
    }
    return Widen(out);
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
