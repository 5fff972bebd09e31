#pragma once
// The built-in culture data, generated once from CLDR and the Unicode data of ICU
// (tools/culturegen): 915 rows in a fixed order, row 0 the invariant culture, every text
// an index into one pool of NUL-terminated UTF-16 strings; the two calendar tables that
// date parts of the Um al-Qura and Persian calendars are looked up in; and the character
// tables of the culture-independent comparison.

#include <cstdint>

namespace CultureTable {

inline constexpr int kRowCount = 915;
inline constexpr int kUmAlQuraMonthCount = 2197;
inline constexpr int kPersianYearCount = 9377;

enum Flags : uint8_t { Neutral = 1, RightToLeft = 2, HasRegion = 4 };

struct Row {
    uint16_t name;
    uint8_t flags;
    uint8_t calendar;  // 0 Gregorian, 1 Um al-Qura, 2 Persian, 3 Thai Buddhist
    uint8_t firstDayOfWeek;
    uint16_t numberDecimalSeparator;
    uint16_t numberGroupSeparator;
    uint16_t negativeSign;
    uint16_t positiveSign;
    uint16_t currencyDecimalSeparator;
    uint16_t currencyGroupSeparator;
    uint16_t currencySymbol;
    uint16_t nanSymbol;
    uint16_t positiveInfinitySymbol;
    uint16_t negativeInfinitySymbol;
    uint16_t percentSymbol;
    uint16_t isoCurrency;
    // Above 65535: the high 16 bits count the sizes, held in 4-bit fields from the lowest.
    uint32_t numberGroupSizes;
    uint32_t currencyGroupSizes;
    uint8_t numberDecimalDigits;
    uint8_t numberNegativePattern;
    uint8_t currencyDecimalDigits;
    uint8_t currencyPositivePattern;
    uint8_t currencyNegativePattern;
    uint16_t monthNames[13];
    uint16_t abbreviatedMonthNames[13];
    uint16_t genitiveMonthNames[13];
    uint16_t abbreviatedGenitiveMonthNames[13];
    uint16_t dayNames[7];
    uint16_t abbreviatedDayNames[7];
    uint16_t shortestDayNames[7];
    uint16_t longDatePattern;
    uint16_t shortDatePattern;
    uint16_t longTimePattern;
    uint16_t shortTimePattern;
    uint16_t amDesignator;
    uint16_t pmDesignator;
    uint16_t timeSeparator;
    uint16_t dateSeparator;
    uint16_t eraName;
    uint16_t fullDateTimePattern;
    uint16_t monthDayPattern;
    uint16_t yearMonthPattern;
};

extern const uint32_t kStringCount;
extern const char16_t kPool[];
extern const uint32_t kPoolOffsets[];
extern const Row kRows[kRowCount];
// Day numbers since 0001-01-01 of 1 Muharram 1318 onwards, month by month, and a sentinel.
extern const int32_t kUmAlQuraMonthStarts[kUmAlQuraMonthCount];
// Day numbers of 1 Farvardin of the Persian years 1 to 9377.
extern const int32_t kPersianYearStarts[kPersianYearCount];

// The comparison's folding tables, sorted by their first column: full- and half-width
// forms to their ordinary forms; canonical decompositions cut to a base and two marks.
extern const uint32_t kWidthCount;
extern const char16_t kWidthPairs[][2];
extern const uint32_t kDecompositionCount;
extern const char16_t kDecompositions[][4];

inline const char16_t* String(uint16_t index) { return kPool + kPoolOffsets[index]; }

}  // namespace CultureTable
