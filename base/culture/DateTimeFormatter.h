#pragma once
// Turns a `DateTime` into text by a format string and a culture's date-time format, in
// the class library's pattern language: one-letter standard formats that expand to the
// culture's patterns or to fixed ones, and custom patterns of repeated letters, quoted
// literals and escapes. The script-side date formatter of the second machine calls it.

#include <string>
#include <string_view>

#include "base/culture/CultureInfo.h"
#include "base/time/DateTime.h"

namespace DotNet {

class DateTimeFormatter {
public:
    static std::u16string Format(std::u16string_view format, DateTime date, const CultureInfo& culture);
    // The pattern of a standard format letter; "U" moves the date to UTC.
    static std::u16string ExpandStandard(char16_t letter, const DateTimeFormatInfo& format, DateTime& date);
    static std::u16string FormatCustom(std::u16string_view pattern, DateTime date, const DateTimeFormatInfo& format);
};

}  // namespace DotNet
