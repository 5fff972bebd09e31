#include "base/number/Avm1NumberText.h"

#include <cmath>

#include "base/number/NumberDetail.h"

namespace {

using NumberDetail::BitsOf;

constexpr char Digits36[] = "0123456789abcdefghijklmnopqrstuvwxyz";

std::u16string Widen(const std::string& text) { return std::u16string(text.begin(), text.end()); }

std::u16string SignedText(bool negative, const std::string& digits)
{
    std::u16string text;
    text.reserve(digits.size() + 1);
    if (negative) text += u'-';
    text.append(digits.begin(), digits.end());
    return text;
}

// Digits of a 32-bit magnitude in a radix, most significant first.
std::string MagnitudeDigits(uint32_t magnitude, unsigned radix)
{
    if (magnitude == 0) return "0";
    char buffer[33];
    int at = 33;
    for (; magnitude != 0; magnitude /= radix) buffer[--at] = Digits36[magnitude % radix];
    return std::string(buffer + at, buffer + 33);
}

int ExponentField(double x) { return static_cast<int>((BitsOf(x) >> 52) & 0x7FF); }

}  // namespace

double Avm1NumberText::ScaleByPowerOfTen(double x, int32_t n)
{
    if (n >= 1) {
        uint32_t rest = static_cast<uint32_t>(n);
        double power = 10;
        for (;;) {
            if ((rest & 1) != 0) x *= power;
            if (rest < 2) break;
            rest /= 2;
            power *= power;
        }
        return x;
    }
    if (n == 0) return x;
    uint32_t rest = 0u - static_cast<uint32_t>(n);  // 2^31 for the smallest int32
    double power = 10;
    for (;;) {
        if ((rest & 1) != 0) x /= power;
        if (rest < 2) break;
        rest /= 2;
        power *= power;
    }
    return x;
}

std::u16string Avm1NumberText::NumberToString(double x)
{
    if (std::isnan(x)) return u"NaN";
    if (std::isinf(x)) return x > 0 ? u"Infinity" : u"-Infinity";
    if (x >= -2147483648.0 && x <= 2147483647.0 && x == std::trunc(x)) {
        const int32_t n = static_cast<int32_t>(x);  // both zeros give 0
        const uint32_t magnitude = n < 0 ? 0u - static_cast<uint32_t>(n) : static_cast<uint32_t>(n);
        return SignedText(n < 0, MagnitudeDigits(magnitude, 10));
    }

    std::string buffer;
    buffer.reserve(25);
    double m = x;
    if (x < 0) {
        buffer += '-';
        m = -x;
    }
    const int field = ExponentField(m);
    const int e2 = field != 0 ? field - 1023 : ExponentField(m * 18014398509481980.0) - 1077;
    int e = static_cast<int>(std::round(e2 * 0.301029995663981));
    double d = ScaleByPowerOfTen(m, -e);
    if (std::trunc(d) == 0) {
        --e;
        d = ScaleByPowerOfTen(m, -e);
    }
    if (std::trunc(d) >= 10) {
        ++e;
        d = ScaleByPowerOfTen(m, -e);
    }
    auto nextDigit = [&d]() {
        const int digit = static_cast<int>(d);
        d = (d - digit) * 10;
        return static_cast<char>('0' + digit);
    };
    auto appendDigits = [&](int count) {
        for (int i = 0; i < count; ++i) buffer += nextDigit();
    };

    if (e >= 15) {
        appendDigits(1);
        buffer += '.';
        appendDigits(14);
    } else if (e >= 0) {
        buffer += '0';  // room for a carry out of the first digit
        appendDigits(e + 1);
        buffer += '.';
        appendDigits(14 - e);
        e = 0;
    } else if (e >= -5) {
        buffer += "00.";
        buffer.append(static_cast<size_t>(-e - 1), '0');
        appendDigits(15);
        e = 0;
    } else {
        buffer += '0';
        const char first = nextDigit();
        if (first != '0') buffer += first;
        buffer += '.';
        appendDigits(14);
    }

    if (nextDigit() >= '5') {
        for (size_t i = buffer.size(); i-- > 0;) {
            const char c = buffer[i];
            if (c == '9') {
                buffer[i] = '0';
            } else if (c >= '0' && c <= '8') {
                ++buffer[i];
                break;
            }
        }
    }
    while (!buffer.empty() && buffer.back() == '0') buffer.pop_back();
    if (!buffer.empty() && buffer.back() == '.') buffer.pop_back();

    const size_t signLength = x < 0 ? 1 : 0;
    if (e != 0) {
        size_t firstNonZero = signLength;
        while (firstNonZero < buffer.size() && buffer[firstNonZero] == '0') ++firstNonZero;
        buffer.erase(signLength, firstNonZero - signLength);
        const size_t length = buffer.size() - signLength;
        if (length == 0) {
            buffer += '1';
            ++e;
        } else if (buffer.find_first_not_of('0', signLength + 1) == std::string::npos) {
            buffer.resize(signLength + 1);
            e += static_cast<int>(length) - 1;
        }
        buffer += 'e';
        buffer += e < 0 ? '-' : '+';
        buffer += MagnitudeDigits(e < 0 ? 0u - static_cast<uint32_t>(e) : static_cast<uint32_t>(e), 10);
    }
    if (buffer.size() > signLength && buffer[signLength] == '0' &&
        !(signLength + 1 < buffer.size() && buffer[signLength + 1] == '.')) {
        buffer.erase(signLength, 1);
    }
    return Widen(buffer);
}

int Avm1NumberText::RadixFromArgument(double argument)
{
    if (std::isnan(argument) || argument >= 2147483647.0 || argument <= -2147483648.0) return 10;
    const double radix = std::trunc(argument);
    return radix >= 2 && radix <= 36 ? static_cast<int>(radix) : 10;
}

std::u16string Avm1NumberText::NumberToStringInRadix(double x, int radix)
{
    if (radix == 10 || radix < 2 || radix > 36) return NumberToString(x);
    int32_t n = INT32_MIN;
    if (x >= -2147483648.0 && x <= 2147483647.0) n = static_cast<int32_t>(std::trunc(x));
    const uint32_t magnitude = n < 0 ? 0u - static_cast<uint32_t>(n) : static_cast<uint32_t>(n);
    return SignedText(n < 0, MagnitudeDigits(magnitude, static_cast<unsigned>(radix)));
}
