#include <gtest/gtest.h>

#include <string>

#include "base/core/Dictionary.h"
#include "base/text/SwfCaseMapping.h"

namespace {

struct UnitCase {
    char16_t unit;
    char16_t expected;
};

TEST(SwfCaseMapping, ToUpperFollowsThePlayersOwnTable) {
    const UnitCase cases[] = {
        {0x00E0, 0x00C0}, {0x00E9, 0x00C9}, {0x00F6, 0x00D6}, {0x00F7, 0x00F7},  // division sign sits between runs
        {0x00FF, 0x0178}, {0x0131, 0x0049}, {0x017F, 0x0053}, {0x01C5, 0x01C4}, {0x01C6, 0x01C4}, {0x0233, 0x0232},
        {0x0234, 0x0234},  // nothing beyond U+0233 in Latin Extended-B
        {0x0345, 0x0399}, {0x03C2, 0x03A2}, {0x03C3, 0x03A3}, {0x03F2, 0x03A3}, {0x0450, 0x0400}, {0x0586, 0x0556},
        {0x1E9B, 0x1E60}, {0x1F51, 0x1F59}, {0x1F52, 0x1F52}, {0x1FBE, 0x0399}, {0x1FB3, 0x1FBC}, {0x2170, 0x2160},
        {0x24E9, 0x24CF}, {0xFF41, 0xFF21}, {0xFF5A, 0xFF3A}, {0x00B5, 0x00B5}, {0x00DF, 0x00DF}, {0x2D00, 0x2D00},
        {0xFF5B, 0xFF5B}, {0xFFFF, 0xFFFF}, {0x0000, 0x0000}, {u'a', u'a'},     {u'z', u'z'},  // ASCII is the caller's
                                                                                               // business
    };
    for (const UnitCase& c : cases)
        EXPECT_EQ(int(SwfCaseMapping::ToUpper(c.unit)), int(c.expected)) << std::hex << "U+" << int(c.unit);
}

TEST(SwfCaseMapping, ToLowerFollowsThePlayersOwnTable) {
    const UnitCase cases[] = {
        {0x00C0, 0x00E0}, {0x00D7, 0x00D7}, {0x00DE, 0x00FE}, {0x0130, 0x0069}, {0x0178, 0x00FF}, {0x01C4, 0x01C6},
        {0x01C5, 0x01C6}, {0x01F6, 0x0195}, {0x01F7, 0x01BF}, {0x0232, 0x0233}, {0x03A2, 0x03C2}, {0x03A3, 0x03C3},
        {0x03F4, 0x03B8}, {0x0400, 0x0450}, {0x0410, 0x0430}, {0x10A0, 0x10D0}, {0x10C5, 0x10F5}, {0x10C6, 0x10C6},
        {0x13A0, 0x13A0}, {0x1FBC, 0x1FB3}, {0x1FEC, 0x1FE5}, {0x2126, 0x03C9}, {0x212A, 0x006B}, {0x212B, 0x00E5},
        {0x2C00, 0x2C00}, {0xFF21, 0xFF41}, {0xFF3A, 0xFF5A}, {0xFF3B, 0xFF3B}, {0x00BF, 0x00BF}, {0xFFFF, 0xFFFF},
        {u'A', u'A'},     {u'Z', u'Z'},
    };
    for (const UnitCase& c : cases)
        EXPECT_EQ(int(SwfCaseMapping::ToLower(c.unit)), int(c.expected)) << std::hex << "U+" << int(c.unit);
}

TEST(SwfCaseMapping, TablesHaveTheirSizesRangesAndOrder) {
    const struct {
        const SwfCaseMapping::CasePair* table;
        int count;
        char16_t first;
        char16_t last;
    } tables[] = {
        {SwfCaseMapping::UpperTable(), SwfCaseMapping::UpperPairCount, 0x00E0, 0xFF5A},
        {SwfCaseMapping::LowerTable(), SwfCaseMapping::LowerPairCount, 0x00C0, 0xFF3A},
    };
    EXPECT_EQ(SwfCaseMapping::UpperPairCount, 683);
    EXPECT_EQ(SwfCaseMapping::LowerPairCount, 713);
    for (const auto& t : tables) {
        EXPECT_EQ(int(t.table[0].from), int(t.first));
        EXPECT_EQ(int(t.table[t.count - 1].from), int(t.last));
        for (int i = 1; i < t.count; ++i) ASSERT_LT(t.table[i - 1].from, t.table[i].from) << "entry " << i;
        for (int i = 0; i < t.count; ++i) ASSERT_NE(t.table[i].from, t.table[i].to) << "entry " << i;
    }
}

TEST(SwfCaseMapping, SearchFindsEveryPairAndNothingElse) {
    int upperChanged = 0, lowerChanged = 0;
    for (int unit = 0; unit <= 0xFFFF; ++unit) {
        upperChanged += SwfCaseMapping::ToUpper(char16_t(unit)) != unit;
        lowerChanged += SwfCaseMapping::ToLower(char16_t(unit)) != unit;
    }
    EXPECT_EQ(upperChanged, SwfCaseMapping::UpperPairCount);
    EXPECT_EQ(lowerChanged, SwfCaseMapping::LowerPairCount);
    for (int i = 0; i < SwfCaseMapping::UpperPairCount; ++i) {
        const auto pair = SwfCaseMapping::UpperTable()[i];
        ASSERT_EQ(SwfCaseMapping::ToUpper(pair.from), pair.to) << "entry " << i;
    }
    for (int i = 0; i < SwfCaseMapping::LowerPairCount; ++i) {
        const auto pair = SwfCaseMapping::LowerTable()[i];
        ASSERT_EQ(SwfCaseMapping::ToLower(pair.from), pair.to) << "entry " << i;
    }
}

TEST(SwfCaseMapping, FoldsAsciiArithmeticallyAndLeavesNeighboursOfTheLettersAlone) {
    for (int unit = 0; unit < 128; ++unit) {
        const bool upperLetter = unit >= 'A' && unit <= 'Z';
        const bool lowerLetter = unit >= 'a' && unit <= 'z';
        EXPECT_EQ(int(SwfCaseMapping::FoldLower(char16_t(unit))), upperLetter ? unit + 32 : unit) << unit;
        EXPECT_EQ(int(SwfCaseMapping::FoldUpper(char16_t(unit))), lowerLetter ? unit - 32 : unit) << unit;
    }
}

TEST(SwfCaseMapping, ConvertCaseFoldsEveryUnitOnce) {
    const struct {
        std::u16string text;
        bool upper;
        std::u16string expected;
    } cases[] = {
        {u"straße", true, u"STRAßE"},  // U+00DF has no pair
        {u"\u03C2", true, u"\u03A2"},
        {u"\u00B5", true, u"\u00B5"},
        {u"Hello, World! @[`{ 09", true, u"HELLO, WORLD! @[`{ 09"},
        {u"Hello, World! @[`{ 09", false, u"hello, world! @[`{ 09"},
        {u"\u00C0\u00C9\u00CE \u0410\u0411 xyz", false, u"\u00E0\u00E9\u00EE \u0430\u0431 xyz"},
        {u"\u0131\u017F", true, u"IS"},
        {u"\u0130\u212A\u2126", false, u"ik\u03C9"},
        {u"\uFF41\uFF3A", true, u"\uFF21\uFF3A"},
        {u"", true, u""},
        {std::u16string(u"a\0B", 3), true, std::u16string(u"A\0B", 3)},  // an embedded NUL is just a unit
    };
    for (const auto& c : cases) {
        const std::u16string result = SwfCaseMapping::ConvertCase(c.text, c.upper);
        EXPECT_TRUE(result == c.expected) << "case of length " << c.text.size() << (c.upper ? " up" : " down");
    }
}

struct EqualityCase {
    std::u16string a;
    std::u16string b;
    bool equal;
};

const EqualityCase kEqualityCases[] = {
    {u"Hello", u"hELLO", true},
    {u"a", u"ab", false},
    {u"", u"", true},
    {u"", u"a", false},
    {u"\u0130", u"i", true},
    {u"\u0131", u"I", false},  // U+0131 has no lower-case pair and "I" folds to "i"
    {u"@", u"`", false},       // 32 apart but not letters
    {u"[", u"{", false},
    {u"\u212A", u"K", true},  // Kelvin sign folds down to "k"
    {u"\u00C9t\u00C9", u"\u00E9T\u00E9", true},
    {u"\u03A2", u"\u03C2", true},
    {u"\u03C2", u"\u03A3", false},  // final sigma is not folded to sigma
    {u"\u10A0", u"\u10D0", true},
    {u"straße", u"STRASSE", false},
    {u"abc", u"abd", false},
};

TEST(SwfCaseMapping, IgnoreCaseEqualComparesUnitsFoldedDown) {
    const SwfCaseMapping::IgnoreCaseEqual equal;
    for (const EqualityCase& c : kEqualityCases) {
        EXPECT_EQ(equal(c.a, c.b), c.equal) << "pair of lengths " << c.a.size() << ", " << c.b.size();
        EXPECT_EQ(equal(c.b, c.a), c.equal) << "swapped, lengths " << c.a.size() << ", " << c.b.size();
    }
}

TEST(SwfCaseMapping, IgnoreCaseHashIsFnv1aOverTheUnitsFoldedDown) {
    const SwfCaseMapping::IgnoreCaseHash hash;
    EXPECT_EQ(hash(u""), 2166136261u);
    // Published 32-bit FNV-1a values of the bytes "a" and "foobar"; ASCII units hash like bytes.
    EXPECT_EQ(hash(u"a"), 0xe40c292cu);
    EXPECT_EQ(hash(u"FooBar"), 0xbf9cf968u);
    EXPECT_EQ(hash(u"ABC"), hash(u"abc"));
    // A unit is one step, not two bytes: U+0101 differs from the bytes 01 01.
    EXPECT_EQ(hash(u"\u0100"), uint64_t((2166136261u ^ 0x0101u) * 16777619u));
    EXPECT_NE(hash(u"ab"), hash(u"ba"));
}

TEST(SwfCaseMapping, EqualKeysHashAlike) {
    const SwfCaseMapping::IgnoreCaseHash hash;
    for (const EqualityCase& c : kEqualityCases) {
        if (c.equal) {
            EXPECT_EQ(hash(c.a), hash(c.b)) << "pair of lengths " << c.a.size() << ", " << c.b.size();
        }
    }
}

TEST(SwfCaseMapping, FunctorsServeAsDictionaryKeysThatIgnoreCase) {
    Dictionary<std::u16string, int, SwfCaseMapping::IgnoreCaseHash, SwfCaseMapping::IgnoreCaseEqual> names;
    EXPECT_TRUE(names.TryInsert(u"_Root", 1, InsertionBehavior::KeepExisting));
    EXPECT_TRUE(names.TryInsert(u"\u00C9t\u00E9", 2, InsertionBehavior::KeepExisting));
    EXPECT_FALSE(names.TryInsert(u"_ROOT", 3, InsertionBehavior::KeepExisting));
    EXPECT_TRUE(names.TryInsert(u"_rOOT", 4, InsertionBehavior::OverwriteExisting));
    ASSERT_NE(names.FindValue(u"_root"), nullptr);
    EXPECT_EQ(*names.FindValue(u"_root"), 4);
    ASSERT_NE(names.FindValue(u"\u00E9T\u00C9"), nullptr);
    EXPECT_EQ(*names.FindValue(u"\u00E9T\u00C9"), 2);
    EXPECT_FALSE(names.ContainsKey(u"_roots"));
}

}  // namespace
