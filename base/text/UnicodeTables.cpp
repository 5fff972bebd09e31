// Searches over the generated Unicode 16.0 tables (UnicodeTableData.inc). ASCII takes
// arithmetic fast paths and never reaches a table.

#include "base/text/UnicodeTables.h"

#include <algorithm>

namespace {

#include "base/text/UnicodeTableData.inc"

static_assert(std::size(kCategoryStarts) == Char::CategoryRangeCount);
static_assert(std::size(kCategoryValues) == Char::CategoryRangeCount);
static_assert(std::size(kLowerPairs) == Char::LowerPairCount);
static_assert(std::size(kUpperPairs) == Char::UpperPairCount);
static_assert(std::size(kDigitBlocks) == Char::DigitBlockCount);
static_assert(std::size(kLetterOrDigitRanges) == Char::LetterOrDigitRangeCount);
static_assert(kCategoryStarts[0] == 0, "the search below relies on a run starting at 0");

char16_t MapByTable(const Char::CasePair* pairs, int count, char16_t unit) noexcept
{
    const Char::CasePair* end = pairs + count;
    const Char::CasePair* at =
        std::lower_bound(pairs, end, unit, [](const Char::CasePair& p, char16_t u) { return p.from < u; });
    return (at != end && at->from == unit) ? at->to : unit;
}

}  // namespace

uint8_t Char::GetUnicodeCategory(char16_t unit) noexcept
{
    // The first start above the unit; the run before it holds the unit.
    const uint16_t* after = std::upper_bound(kCategoryStarts, kCategoryStarts + CategoryRangeCount, unit);
    return kCategoryValues[(after - kCategoryStarts) - 1];
}

char16_t Char::ToLower(char16_t unit) noexcept
{
    if (unit < 128) return (unit >= u'A' && unit <= u'Z') ? char16_t(unit + 32) : unit;
    return MapByTable(kLowerPairs, LowerPairCount, unit);
}

char16_t Char::ToUpper(char16_t unit) noexcept
{
    if (unit < 128) return (unit >= u'a' && unit <= u'z') ? char16_t(unit - 32) : unit;
    return MapByTable(kUpperPairs, UpperPairCount, unit);
}

bool Char::IsDigit(char16_t unit) noexcept
{
    for (uint16_t zero : kDigitBlocks) {
        if (unit >= zero && unit <= zero + 9) return true;
    }
    return false;
}

bool Char::IsLetterOrDigit(char16_t unit) noexcept
{
    if (unit < 128) {
        return (unit >= u'0' && unit <= u'9') || (unit >= u'A' && unit <= u'Z') || (unit >= u'a' && unit <= u'z');
    }
    const CodeRange* end = kLetterOrDigitRanges + LetterOrDigitRangeCount;
    const CodeRange* at = std::lower_bound(kLetterOrDigitRanges, end, unit,
                                           [](const CodeRange& r, char16_t u) { return r.last < u; });
    return at != end && at->first <= unit;
}

const uint16_t* Char::CategoryRangeStarts() noexcept { return kCategoryStarts; }
const uint8_t* Char::CategoryRangeValues() noexcept { return kCategoryValues; }
const Char::CasePair* Char::LowerPairs() noexcept { return kLowerPairs; }
const Char::CasePair* Char::UpperPairs() noexcept { return kUpperPairs; }
const uint16_t* Char::DigitBlocks() noexcept { return kDigitBlocks; }
const Char::CodeRange* Char::LetterOrDigitRanges() noexcept { return kLetterOrDigitRanges; }
