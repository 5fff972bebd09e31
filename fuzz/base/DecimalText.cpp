// The decimal readers on arbitrary text. None may crash or hang; Double::TryParse must
// agree with the C library's strtod on every number it accepts, and its results must
// come back unchanged through the shortest text; the printf forms must match the C
// library's.
//
// Input: the first byte picks how the rest becomes text (units of one byte each, or
// little-endian UTF-16 pairs) and a precision and radix for the other readers.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/number/Avm1NumberText.h"
#include "base/number/Avm2NumberText.h"
#include "base/number/Double.h"
#include "base/number/NumberText.h"

namespace {

uint64_t Bits(double x)
{
    uint64_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

void CheckAgainstStrtod(const std::u16string& text, double value)
{
    std::string ascii;
    bool digit = false;
    for (const char16_t c : text) {
        if (c > 127) return;  // white space beyond ASCII: strtod does not skip it
        ascii += static_cast<char>(c);
        digit |= c >= u'0' && c <= u'9';
    }
    if (!digit) return;  // the special words
    if (Bits(std::strtod(ascii.c_str(), nullptr)) != Bits(value)) std::abort();
}

void CheckPrintfForms(double x, int precision)
{
    char expected[1400];
    std::snprintf(expected, sizeof expected, "%.*e", precision, x);
    if (NumberText::FormatExponential(x, precision) != expected) std::abort();
    std::snprintf(expected, sizeof expected, "%.*G", precision, x);
    if (NumberText::FormatGeneral(x, precision, true) != expected) std::abort();
    if (std::fabs(x) < 1e100) {
        std::snprintf(expected, sizeof expected, "%.*f", precision, x);
        if (NumberText::FormatFixed(x, precision) != expected) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    const uint8_t control = data[0];
    std::u16string text;
    if ((control & 1) == 0) {
        text.assign(data + 1, data + size);
    } else {
        for (size_t i = 1; i + 1 < size; i += 2) text += static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    }

    double value = 0;
    if (Double::TryParse(text, value)) {
        CheckAgainstStrtod(text, value);
        if (std::isfinite(value) && value != 0) {
            double back = 0;
            if (!Double::TryParse(NumberText::FormatShortest(value), back) || Bits(back) != Bits(value)) std::abort();
        }
        CheckPrintfForms(value, control >> 3);
        Avm1NumberText::NumberToString(value);
        Avm2NumberToString(value);
        Avm2NumberText::FormatRadix(value, 2 + control % 35);
    } else if (Bits(value) != 0) {
        std::abort();  // a failure stores +0
    }

    for (const bool strict : {false, true}) {
        NumberText::ScanDecimal(text, strict);
        for (const int version : {10, 11}) NumberText::ParseDouble(text, version, strict, value);
    }
    Avm2NumberText::StringToNumber(text);
    size_t end = 0;
    Avm2NumberText::ParseRadixDigits(text, 0, 2 + (control >> 2) % 35, end);
    if (end > text.size()) std::abort();
    return 0;
}
