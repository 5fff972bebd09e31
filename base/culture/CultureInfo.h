#pragma once
// The base library's locale: number symbols and patterns, calendar, month and day names
// and date patterns of one of the 915 built-in cultures (base/culture/CultureTable.cpp,
// generated from CLDR; nothing is read from the operating system). A process-wide
// registry finds cultures by name; cultures are built once and shared read-only.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/time/DateTime.h"

namespace DotNet {

struct NumberFormatInfo {
    std::u16string NumberDecimalSeparator;
    std::u16string NumberGroupSeparator;
    std::vector<int32_t> NumberGroupSizes;  // the rightmost group first
    int32_t NumberDecimalDigits = 2;
    int32_t NumberNegativePattern = 1;
    std::u16string NegativeSign;
    std::u16string PositiveSign;
    std::u16string CurrencyDecimalSeparator;
    std::u16string CurrencyGroupSeparator;
    std::vector<int32_t> CurrencyGroupSizes;
    int32_t CurrencyDecimalDigits = 2;
    int32_t CurrencyPositivePattern = 0;
    int32_t CurrencyNegativePattern = 0;
    std::u16string CurrencySymbol;
    std::u16string NaNSymbol;
    std::u16string PositiveInfinitySymbol;
    std::u16string NegativeInfinitySymbol;
    std::u16string PercentSymbol;
};

enum class CalendarKind : int32_t { Gregorian = 0, UmAlQura = 1, Persian = 2, ThaiBuddhist = 3 };

struct DateTimeFormatInfo {
    CalendarKind Calendar = CalendarKind::Gregorian;
    int32_t FirstDayOfWeek = 0;  // 0 Sunday
    // 13 entries each, the 13th empty; January first.
    std::vector<std::u16string> MonthNames;
    std::vector<std::u16string> AbbreviatedMonthNames;
    std::vector<std::u16string> MonthGenitiveNames;
    std::vector<std::u16string> AbbreviatedMonthGenitiveNames;
    // 7 entries each, Sunday first.
    std::vector<std::u16string> DayNames;
    std::vector<std::u16string> AbbreviatedDayNames;
    std::vector<std::u16string> ShortestDayNames;
    std::u16string LongDatePattern;
    std::u16string ShortDatePattern;
    std::u16string LongTimePattern;
    std::u16string ShortTimePattern;
    std::u16string FullDateTimePattern;
    std::u16string MonthDayPattern;
    std::u16string YearMonthPattern;
    std::u16string AMDesignator;
    std::u16string PMDesignator;
    std::u16string TimeSeparator;
    std::u16string DateSeparator;
    std::u16string EraName;
};

// Bits of the comparison options.
namespace CompareOptions {
inline constexpr uint32_t IgnoreCase = 1;
inline constexpr uint32_t IgnoreNonSpace = 2;
inline constexpr uint32_t IgnoreSymbols = 4;
inline constexpr uint32_t IgnoreKanaType = 8;
inline constexpr uint32_t IgnoreWidth = 16;
inline constexpr uint32_t StringSort = 0x20000000;
inline constexpr uint32_t Ordinal = 0x40000000;
}  // namespace CompareOptions

class CultureInfo {
public:
    std::u16string Name;
    bool IsNeutralCulture = false;
    bool HasRegion = false;
    std::u16string IsoCurrencyCode;
    NumberFormatInfo NumberFormat;
    DateTimeFormatInfo DateTimeFormat;
    bool IsRightToLeft = false;
    // "tr" and "az": the dotted and dotless i case-map specially.
    bool TurkicCasing = false;

    struct Registry;
    // Built once, on first use, by whichever thread comes first.
    static const Registry& GetRegistry();

    // By name, A-Z compared without case; the empty name is the invariant culture.
    static std::shared_ptr<const CultureInfo> GetCultureInfo(std::u16string_view name);
    static std::shared_ptr<const CultureInfo> GetCultureInfo(std::string_view utf8Name);
    static std::shared_ptr<const CultureInfo> Invariant();
    static std::shared_ptr<const CultureInfo> CurrentCulture();
    // The culture a process locale name selects: "_" read as "-", then the name, its
    // language part, or the invariant culture. Never throws.
    static std::shared_ptr<const CultureInfo> CultureForLocaleName(std::string_view localeName);
    // The process locale name; no operation changes it.
    static const std::string& CurrentName();
    static std::vector<std::shared_ptr<const CultureInfo>> GetCultures();

    static std::u16string RegionCurrencyCode(std::u16string_view name);
    static std::u16string GetRegionCurrencyCode(const CultureInfo& culture) { return RegionCurrencyCode(culture.Name); }

    // Per code unit; the length never changes.
    static std::u16string ToLower(const CultureInfo& culture, std::u16string_view text);
    static std::u16string ToUpper(const CultureInfo& culture, std::u16string_view text);

    // Year, month and day of the date in the format's calendar.
    static void GetDateParts(const DateTimeFormatInfo& format, DateTime date, int32_t& year, int32_t& month,
                             int32_t& day);

    // -1, 0 or 1; culture-independent.
    static int32_t Compare(std::u16string_view a, std::u16string_view b, uint32_t options);
};

// The casing entry points under the name the script machines' string tools use.
class TextInfo {
public:
    static std::u16string ToLower(const CultureInfo& culture, std::u16string_view text) {
        return CultureInfo::ToLower(culture, text);
    }
    static std::u16string ToUpper(const CultureInfo& culture, std::u16string_view text) {
        return CultureInfo::ToUpper(culture, text);
    }
};

}  // namespace DotNet
