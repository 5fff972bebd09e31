#include "base/culture/CultureChar.h"

#include <algorithm>

#include "base/culture/CultureTable.h"

namespace CultureChar {

namespace {

char16_t MapByPairs(const char16_t (*pairs)[2], uint32_t count, char16_t unit) {
    const auto* end = pairs + count;
    const auto* it = std::lower_bound(pairs, end, unit, [](const char16_t (&pair)[2], char16_t u) { return pair[0] < u; });
    return it != end && (*it)[0] == unit ? (*it)[1] : unit;
}

}  // namespace

uint8_t GetUnicodeCategory(char16_t unit) noexcept {
    const uint16_t* starts = CultureTable::kCategoryRunStarts;
    const uint16_t* end = starts + CultureTable::kCategoryRunCount;
    return CultureTable::kCategoryRunValues[std::upper_bound(starts, end, unit) - starts - 1];
}

char16_t ToLower(char16_t unit) noexcept {
    if (unit < 128) return unit >= u'A' && unit <= u'Z' ? static_cast<char16_t>(unit + 32) : unit;
    return MapByPairs(CultureTable::kLowerCasePairs, CultureTable::kLowerCaseCount, unit);
}

char16_t ToUpper(char16_t unit) noexcept {
    if (unit < 128) return unit >= u'a' && unit <= u'z' ? static_cast<char16_t>(unit - 32) : unit;
    return MapByPairs(CultureTable::kUpperCasePairs, CultureTable::kUpperCaseCount, unit);
}

}  // namespace CultureChar
