// Char: the Unicode 16.0 tables' shape, every code unit's answers against a plain
// scan of those tables, and the values that the rest of the program depends on.

#include <gtest/gtest.h>

#include <vector>

#include "base/text/UnicodeTables.h"

namespace {

// Categories by a linear walk over the runs, to hold the binary search against.
std::vector<uint8_t> CategoriesByScan()
{
    std::vector<uint8_t> out(0x10000);
    const uint16_t* starts = Char::CategoryRangeStarts();
    const uint8_t* values = Char::CategoryRangeValues();
    for (int i = 0; i < Char::CategoryRangeCount; ++i) {
        const uint32_t end = (i + 1 < Char::CategoryRangeCount) ? starts[i + 1] : 0x10000u;
        for (uint32_t u = starts[i]; u < end; ++u) out[u] = values[i];
    }
    return out;
}

std::vector<char16_t> MappingByScan(const Char::CasePair* pairs, int count)
{
    std::vector<char16_t> out(0x10000);
    for (uint32_t u = 0; u < 0x10000; ++u) out[u] = char16_t(u);
    for (int i = 0; i < count; ++i) out[pairs[i].from] = pairs[i].to;
    return out;
}

bool IsLetterCategory(uint8_t c) { return c <= UnicodeCategory::OtherLetter; }

TEST(UnicodeTableShape, CategoryRunsAreMaximalAscendingAndOpenAndCloseWithTheKnownRuns)
{
    const uint16_t* starts = Char::CategoryRangeStarts();
    const uint8_t* values = Char::CategoryRangeValues();
    for (int i = 1; i < Char::CategoryRangeCount; ++i) {
        ASSERT_LT(starts[i - 1], starts[i]) << i;
        ASSERT_NE(values[i - 1], values[i]) << "runs " << i - 1 << " and " << i << " could merge";
    }
    for (int i = 0; i < Char::CategoryRangeCount; ++i) ASSERT_LT(values[i], UnicodeCategory::Count);

    const std::pair<uint16_t, uint8_t> head[] = {{0, 14},  {32, 11}, {33, 24}, {36, 26}, {37, 24}, {40, 20},
                                                 {41, 21}, {42, 24}, {43, 25}, {44, 24}, {45, 19}, {46, 24}};
    for (size_t i = 0; i < std::size(head); ++i) {
        EXPECT_EQ(starts[i], head[i].first);
        EXPECT_EQ(values[i], head[i].second) << "run " << i;
    }
    const std::pair<uint16_t, uint8_t> tail[] = {{65513, 25}, {65517, 28}, {65519, 29},
                                                 {65529, 15}, {65532, 28}, {65534, 29}};
    const int first = Char::CategoryRangeCount - int(std::size(tail));
    for (size_t i = 0; i < std::size(tail); ++i) {
        EXPECT_EQ(starts[first + i], tail[i].first);
        EXPECT_EQ(values[first + i], tail[i].second) << "run " << first + i;
    }
}

TEST(UnicodeTableShape, CasePairsAreSortedRealMappings)
{
    struct Table {
        const Char::CasePair* pairs;
        int count;
    };
    for (const Table& t : {Table{Char::LowerPairs(), Char::LowerPairCount}, Table{Char::UpperPairs(), Char::UpperPairCount}}) {
        for (int i = 0; i < t.count; ++i) {
            EXPECT_NE(t.pairs[i].from, t.pairs[i].to) << i;
            if (i > 0) {
                ASSERT_LT(t.pairs[i - 1].from, t.pairs[i].from) << i;
            }
        }
    }
    // ASCII is in the tables too, though the lookups never reach it there.
    EXPECT_EQ(int(Char::LowerPairs()[0].from), 'A');
    EXPECT_EQ(int(Char::UpperPairs()[0].from), 'a');
}

TEST(UnicodeTableShape, DigitBlocksAndLetterRangesOpenAndCloseWithTheKnownValues)
{
    const uint16_t* blocks = Char::DigitBlocks();
    const std::vector<uint16_t> head(blocks, blocks + 5);
    EXPECT_EQ(head, (std::vector<uint16_t>{0x0030, 0x0660, 0x06F0, 0x07C0, 0x0966}));
    EXPECT_EQ(blocks[Char::DigitBlockCount - 2], 0xABF0);
    EXPECT_EQ(blocks[Char::DigitBlockCount - 1], 0xFF10);
    for (int i = 1; i < Char::DigitBlockCount; ++i) ASSERT_GT(blocks[i], blocks[i - 1] + 9) << i;

    const Char::CodeRange* ranges = Char::LetterOrDigitRanges();
    EXPECT_EQ(int(ranges[0].first), '0');
    EXPECT_EQ(int(ranges[0].last), '9');
    EXPECT_EQ(int(ranges[1].first), 'A');
    EXPECT_EQ(int(ranges[1].last), 'Z');
    EXPECT_EQ(int(ranges[2].first), 'a');
    EXPECT_EQ(int(ranges[2].last), 'z');
    for (int i = 0; i < Char::LetterOrDigitRangeCount; ++i) {
        ASSERT_LE(ranges[i].first, ranges[i].last) << i;
        if (i > 0) {
            ASSERT_GT(ranges[i].first, ranges[i - 1].last + 1) << "ranges " << i - 1 << " and " << i << " touch";
        }
    }
}

TEST(UnicodeEveryUnit, CategoryAndPredicatesAgreeWithTheTablesForEveryCodeUnit)
{
    const std::vector<uint8_t> categories = CategoriesByScan();
    int digits = 0;
    for (uint32_t u = 0; u < 0x10000; ++u) {
        const char16_t unit = char16_t(u);
        const uint8_t category = Char::GetUnicodeCategory(unit);
        ASSERT_EQ(category, categories[u]) << std::hex << "U+" << u;
        const bool digit = category == UnicodeCategory::DecimalDigitNumber;
        ASSERT_EQ(Char::IsDigit(unit), digit) << std::hex << "U+" << u;
        ASSERT_EQ(Char::IsLetterOrDigit(unit), digit || IsLetterCategory(category)) << std::hex << "U+" << u;
        digits += digit;
    }
    EXPECT_EQ(digits, 10 * Char::DigitBlockCount);  // every Nd run is exactly ten long
}

TEST(UnicodeEveryUnit, CaseMappingFollowsThePairsForEveryCodeUnit)
{
    const std::vector<char16_t> lower = MappingByScan(Char::LowerPairs(), Char::LowerPairCount);
    const std::vector<char16_t> upper = MappingByScan(Char::UpperPairs(), Char::UpperPairCount);
    for (uint32_t u = 0; u < 0x10000; ++u) {
        ASSERT_EQ(int(Char::ToLower(char16_t(u))), int(lower[u])) << std::hex << "U+" << u;
        ASSERT_EQ(int(Char::ToUpper(char16_t(u))), int(upper[u])) << std::hex << "U+" << u;
        if (u >= 0xD800 && u <= 0xDFFF) {
            ASSERT_EQ(int(Char::ToLower(char16_t(u))), int(u));
            ASSERT_EQ(int(Char::ToUpper(char16_t(u))), int(u));
        }
    }
}

TEST(UnicodeValues, CategoriesOfKnownCodeUnits)
{
    const std::pair<char16_t, uint8_t> cases[] = {
        {0x0000, 14}, {0x0020, 11}, {u'A', 0},    {u'a', 1},    {u'0', 8},    {0xD800, 16}, {0xDBFF, 16},
        {0xDC00, 16}, {0xDFFF, 16}, {0xE000, 17}, {0xF8FF, 17}, {0xFFFF, 29}, {0xFFFE, 29},
        {0x0897, 5},   // new in 16.0
        {0xA7CB, 0},   // new in 16.0
        {0x20C1, 29},  // not assigned in 16.0
        {0x20C0, 26}, {0x00A0, 11}, {0x00AD, 15}, {0x00B2, 10}, {0x01C5, 2},  {0x02B0, 3},  {0x05D0, 4},
        {0x0903, 6},  {0x20DD, 7},  {0x2160, 9},  {0x2028, 12}, {0x2029, 13}, {u'_', 18},   {u'-', 19},
        {u'(', 20},   {u')', 21},   {0x00AB, 22}, {0x00BB, 23}, {u'!', 24},   {u'+', 25},   {u'$', 26},
        {u'^', 27},   {0x00A9, 28}, {0x3007, 9},  {0x4E00, 4},  {0xAC00, 4},  {0xFEFF, 15}, {0xFF10, 8},
    };
    for (const auto& [unit, category] : cases)
        EXPECT_EQ(int(Char::GetUnicodeCategory(unit)), int(category)) << std::hex << "U+" << int(unit);
}

TEST(UnicodeValues, SimpleCaseMappingsOfKnownCodeUnits)
{
    struct Case {
        char16_t unit, lower, upper;
    };
    const Case cases[] = {
        {u'A', u'a', u'A'},       {u'z', u'z', u'Z'},       {u'@', u'@', u'@'},       {0x0130, u'i', 0x0130},
        {0x0131, 0x0131, u'I'},   {0x00DF, 0x00DF, 0x00DF}, {0x1F80, 0x1F80, 0x1F88}, {0x1F88, 0x1F80, 0x1F88},
        {0x01C5, 0x01C6, 0x01C4}, {0x00B5, 0x00B5, 0x039C}, {0x017F, 0x017F, u'S'},   {0x00FF, 0x00FF, 0x0178},
        {0x0178, 0x00FF, 0x0178}, {0x03C2, 0x03C2, 0x03A3}, {0x2126, 0x03C9, 0x2126}, {0x212A, u'k', 0x212A},
        {0x2160, 0x2170, 0x2160}, {0x24B6, 0x24D0, 0x24B6}, {0x10A0, 0x2D00, 0x10A0}, {0x13A0, 0xAB70, 0x13A0},
        {0xA7CB, 0x0264, 0xA7CB}, {0x0264, 0x0264, 0xA7CB}, {0xFF21, 0xFF41, 0xFF21}, {0xFF41, 0xFF41, 0xFF21},
        {0xD800, 0xD800, 0xD800}, {0xDFFF, 0xDFFF, 0xDFFF}, {0x4E00, 0x4E00, 0x4E00}, {0xFFFF, 0xFFFF, 0xFFFF},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(int(Char::ToLower(c.unit)), int(c.lower)) << std::hex << "U+" << int(c.unit);
        EXPECT_EQ(int(Char::ToUpper(c.unit)), int(c.upper)) << std::hex << "U+" << int(c.unit);
    }
}

TEST(UnicodeValues, DigitsAndLettersOfKnownCodeUnits)
{
    struct Case {
        char16_t unit;
        bool digit, letterOrDigit;
    };
    const Case cases[] = {
        {u'0', true, true},      {u'9', true, true},      {u'/', false, false},    {u':', false, false},
        {0x0669, true, true},    {0xFF19, true, true},    {0xFF1A, false, false},  {0x0E50, true, true},
        {0x00B2, false, false},  {0x2160, false, false},  {0x3007, false, false},  {0x00BD, false, false},
        {0x00AA, false, true},   {0x00B5, false, true},   {u'_', false, false},    {0x00C0, false, true},
        {0x00D7, false, false},  {0x02B0, false, true},   {0x4E00, false, true},   {0x0300, false, false},
        {0xD800, false, false},  {0xFFFF, false, false},  {u' ', false, false},    {u'Z', false, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Char::IsDigit(c.unit), c.digit) << std::hex << "U+" << int(c.unit);
        EXPECT_EQ(Char::IsLetterOrDigit(c.unit), c.letterOrDigit) << std::hex << "U+" << int(c.unit);
    }
}

}  // namespace
