#include "base/culture/DateTimeFormatter.h"

#include <cstdlib>

#include "base/core/Exception.h"
#include "base/time/TimeZoneInfo.h"

namespace DotNet {

using namespace TimeConstants;

namespace {

[[noreturn]] void BadFormat() { throw FormatException(ExceptionText::Format); }

void AppendNumber(std::u16string& out, int64_t value, int digits) {
    if (value < 0) out.push_back(u'-');
    const std::string text = std::to_string(value < 0 ? -value : value);
    for (int i = static_cast<int>(text.size()); i < digits; ++i) out.push_back(u'0');
    for (char c : text) out.push_back(static_cast<char16_t>(c));
}

size_t RepeatCount(std::u16string_view pattern, size_t at) {
    size_t n = 1;
    while (at + n < pattern.size() && pattern[at + n] == pattern[at]) ++n;
    return n;
}

// A full month name takes the genitive form next to a day number: the nearest run of
// "d" before the token decides when it is one or two letters long, else the one after.
bool UseGenitive(std::u16string_view pattern, size_t index, size_t length) {
    ptrdiff_t i = static_cast<ptrdiff_t>(index) - 1;
    while (i >= 0 && pattern[static_cast<size_t>(i)] != u'd') --i;
    if (i >= 0) {
        int repeat = 0;
        while (--i >= 0 && pattern[static_cast<size_t>(i)] == u'd') ++repeat;
        if (repeat <= 1) return true;
    }
    size_t j = index + length;
    while (j < pattern.size() && pattern[j] != u'd') ++j;
    if (j < pattern.size()) {
        int repeat = 0;
        while (++j < pattern.size() && pattern[j] == u'd') ++repeat;
        if (repeat <= 1) return true;
    }
    return false;
}

void AppendOffset(std::u16string& out, int64_t offsetTicks, size_t tokenLength) {
    const int64_t minutesTotal = offsetTicks / TicksPerMinute;
    out.push_back(minutesTotal < 0 ? u'-' : u'+');
    const int64_t magnitude = std::llabs(minutesTotal);
    if (tokenLength <= 1) {
        AppendNumber(out, magnitude / 60, 1);
    } else if (tokenLength == 2) {
        AppendNumber(out, magnitude / 60, 2);
    } else {
        AppendNumber(out, magnitude / 60, 2);
        out.push_back(u':');
        AppendNumber(out, magnitude % 60, 2);
    }
}

class PatternWriter {
public:
    PatternWriter(DateTime d, const DateTimeFormatInfo& f) : date(d), format(f) {
        const auto& months = format.MonthNames;
        const auto& genitive = format.MonthGenitiveNames;
        genitiveDiffers = months.size() != genitive.size();
        for (size_t i = 0; !genitiveDiffers && i < months.size(); ++i) genitiveDiffers = months[i] != genitive[i];
    }

    std::u16string Write(std::u16string_view pattern) {
        size_t i = 0;
        while (i < pattern.size()) i += Token(pattern, i);
        return std::move(out);
    }

private:
    DateTime date;
    const DateTimeFormatInfo& format;
    std::u16string out;
    bool genitiveDiffers = false;
    bool partsKnown = false;
    bool dateWritten = false;
    int32_t year = 0, month = 0, day = 0;

    void Parts() {
        if (partsKnown) return;
        CultureInfo::GetDateParts(format, date, year, month, day);
        partsKnown = true;
    }

    int64_t TimeField(int64_t ticksPerUnit, int64_t modulus) const { return date.ticks / ticksPerUnit % modulus; }

    static const std::u16string& Name(const std::vector<std::u16string>& names, int32_t index) {
        static const std::u16string empty;
        return index >= 0 && static_cast<size_t>(index) < names.size() ? names[static_cast<size_t>(index)] : empty;
    }

    // Writes the token at `at` and answers its length in the pattern.
    size_t Token(std::u16string_view pattern, size_t at) {
        const char16_t c = pattern[at];
        const size_t n = RepeatCount(pattern, at);
        switch (c) {
            case u'd':
                dateWritten = true;
                if (n <= 2) {
                    Parts();
                    AppendNumber(out, day, static_cast<int>(n));
                } else {
                    const int32_t weekday = static_cast<int32_t>((date.ticks / TicksPerDay + 1) % 7);
                    out += Name(n == 3 ? format.AbbreviatedDayNames : format.DayNames, weekday);
                }
                return n;
            case u'M':
                dateWritten = true;
                Parts();
                if (n <= 2) AppendNumber(out, month, static_cast<int>(n));
                else if (n == 3) out += Name(format.AbbreviatedMonthNames, month - 1);
                else if (genitiveDiffers && UseGenitive(pattern, at, n)) out += Name(format.MonthGenitiveNames, month - 1);
                else out += Name(format.MonthNames, month - 1);
                return n;
            case u'y':
                dateWritten = true;
                Parts();
                AppendNumber(out, n <= 2 ? year % 100 : year, static_cast<int>(n));
                return n;
            case u'h': {
                const int64_t hour = TimeField(TicksPerHour, 12);
                AppendNumber(out, hour == 0 ? 12 : hour, n >= 2 ? 2 : 1);
                return n;
            }
            case u'H':
                AppendNumber(out, TimeField(TicksPerHour, 24), n >= 2 ? 2 : 1);
                return n;
            case u'm':
                AppendNumber(out, TimeField(TicksPerMinute, 60), n >= 2 ? 2 : 1);
                return n;
            case u's':
                AppendNumber(out, TimeField(TicksPerSecond, 60), n >= 2 ? 2 : 1);
                return n;
            case u'f':
            case u'F': {
                if (n > 7) BadFormat();
                int64_t fraction = date.ticks % TicksPerSecond;
                for (size_t k = n; k < 7; ++k) fraction /= 10;
                std::u16string digits;
                AppendNumber(digits, fraction, static_cast<int>(n));
                if (c == u'F') {
                    while (!digits.empty() && digits.back() == u'0') digits.pop_back();
                    if (digits.empty() && !out.empty() && out.back() == u'.') out.pop_back();
                }
                out += digits;
                return n;
            }
            case u't': {
                const std::u16string& designator =
                    TimeField(TicksPerHour, 24) < 12 ? format.AMDesignator : format.PMDesignator;
                if (n == 1) {
                    if (!designator.empty()) out.push_back(designator[0]);
                } else {
                    out += designator;
                }
                return n;
            }
            case u'g':
                out += format.EraName;
                return n;
            case u'z': {
                int64_t offset = 0;
                if (!dateWritten && date.ticks < TicksPerDay) offset = DateTimeOffset::Now().Offset().ticks;
                else if (date.kind != DateTimeKind::Utc)
                    offset = DateTimeOffset(DateTime(date.ticks, DateTimeKind::Local)).Offset().ticks;
                AppendOffset(out, offset, n);
                return n;
            }
            case u'K':
                if (date.kind == DateTimeKind::Utc) out.push_back(u'Z');
                else if (date.kind == DateTimeKind::Local) AppendOffset(out, TimeZoneInfo::Local()->GetUtcOffset(date).ticks, 3);
                return 1;
            case u':':
                out += format.TimeSeparator;
                return 1;
            case u'/':
                out += format.DateSeparator;
                return 1;
            case u'\'':
            case u'"':
                return Quoted(pattern, at);
            case u'%': {
                if (at + 1 >= pattern.size() || pattern[at + 1] == u'%') BadFormat();
                Token(pattern.substr(at + 1, 1), 0);
                return 2;
            }
            case u'\\':
                if (at + 1 >= pattern.size()) BadFormat();
                out.push_back(pattern[at + 1]);
                return 2;
            default:
                out.push_back(c);
                return 1;
        }
    }

    size_t Quoted(std::u16string_view pattern, size_t at) {
        const char16_t quote = pattern[at];
        size_t i = at + 1;
        while (i < pattern.size()) {
            const char16_t c = pattern[i];
            if (c == quote) return i + 1 - at;
            if (c == u'\\') {
                if (i + 1 >= pattern.size()) BadFormat();
                out.push_back(pattern[i + 1]);
                i += 2;
                continue;
            }
            out.push_back(c);
            ++i;
        }
        throw FormatException(std::string("Cannot find a matching quote character for the character '") +
                              static_cast<char>(quote) + "'.");
    }
};

bool UsesInvariant(char16_t letter) {
    return letter == u'O' || letter == u'o' || letter == u'R' || letter == u'r' || letter == u's' || letter == u'u';
}

}  // namespace

std::u16string DateTimeFormatter::ExpandStandard(char16_t letter, const DateTimeFormatInfo& format, DateTime& date) {
    switch (letter) {
        case u'd': return format.ShortDatePattern;
        case u'D': return format.LongDatePattern;
        case u'f': return format.LongDatePattern + u" " + format.ShortTimePattern;
        case u'F': return format.FullDateTimePattern;
        case u'g': return format.ShortDatePattern + u" " + format.ShortTimePattern;
        case u'G': return format.ShortDatePattern + u" " + format.LongTimePattern;
        case u'm':
        case u'M': return format.MonthDayPattern;
        case u'o':
        case u'O': return u"yyyy'-'MM'-'dd'T'HH':'mm':'ss.fffffffK";
        case u'r':
        case u'R': return u"ddd, dd MMM yyyy HH':'mm':'ss 'GMT'";
        case u's': return u"yyyy'-'MM'-'dd'T'HH':'mm':'ss";
        case u't': return format.ShortTimePattern;
        case u'T': return format.LongTimePattern;
        case u'u': return u"yyyy'-'MM'-'dd HH':'mm':'ss'Z'";
        case u'U': date = DateTime(DateTimeOffset(date).utcTicks, DateTimeKind::Utc); return format.FullDateTimePattern;
        case u'y':
        case u'Y': return format.YearMonthPattern;
        default: BadFormat();
    }
}

std::u16string DateTimeFormatter::FormatCustom(std::u16string_view pattern, DateTime date,
                                               const DateTimeFormatInfo& format) {
    return PatternWriter(date, format).Write(pattern);
}

std::u16string DateTimeFormatter::Format(std::u16string_view formatText, DateTime date, const CultureInfo& culture) {
    const DateTimeFormatInfo& format = culture.DateTimeFormat;
    if (formatText.empty()) return FormatCustom(format.ShortDatePattern + u" " + format.LongTimePattern, date, format);
    if (formatText.size() == 1) {
        const DateTimeFormatInfo& chosen = UsesInvariant(formatText[0]) ? CultureInfo::Invariant()->DateTimeFormat : format;
        const std::u16string pattern = ExpandStandard(formatText[0], chosen, date);
        return FormatCustom(pattern, date, chosen);
    }
    return FormatCustom(formatText, date, format);
}

}  // namespace DotNet

std::u16string DateTime::ToString(std::u16string_view format, const DotNet::CultureInfo& culture) const {
    return DotNet::DateTimeFormatter::Format(format, *this, culture);
}
