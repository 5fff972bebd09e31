#include <gtest/gtest.h>

#include <memory>

#include "base/regex/CharClass.h"
#include "base/regex/RegexUnicode.h"
#include "base/text/UnicodeTables.h"

namespace CharClassTest {

using DotNet::CharClass;

TEST(RegexCharClass, AddsOneLowerCaseRangePerChangedUnit) {
    CharClass upper;
    upper.AddRange(u'A', u'Z');
    upper.AddLowercase();
    EXPECT_EQ(upper.Ranges().size(), 27u);
    EXPECT_EQ(upper.Ranges()[1].first, u'a');
    EXPECT_EQ(upper.Ranges()[26].last, u'z');

    CharClass digits;
    digits.AddRange(u'0', u'9');
    digits.AddLowercase();
    EXPECT_EQ(digits.Ranges().size(), 1u);
}

TEST(RegexCharClass, RangesAndEntriesFollowTheMembershipRule) {
    struct Case {
        const char* what;
        bool negated;
        bool withRange;
        uint32_t mask;
        bool entryNegated;
        char16_t unit;
        bool expected;
    };
    const Case cases[] = {
        {"in a range", false, true, 0, false, u'b', true},
        {"in a range of a negated class", true, true, 0, false, u'b', false},
        {"outside, no entries", false, true, 0, false, u'x', false},
        {"outside, no entries, negated", true, true, 0, false, u'x', true},
        {"category entry matches", false, false, 1, false, u'Q', true},  // Lu
        {"category entry misses", false, false, 1, false, u'q', false},
        {"negated entry counts when it misses", false, false, 1, true, u'q', true},
        {"negated class, entry counts", true, false, 1, false, u'Q', false},
        {"negated class, no entry counts", true, false, 1, false, u'q', true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CharClass set;
        set.SetNegated(c.negated);
        if (c.withRange) set.AddRange(u'a', u'c');
        if (c.mask) set.AddCategory(c.mask, c.entryNegated);
        set.Freeze();
        EXPECT_EQ(set.Contains(c.unit), c.expected);
        EXPECT_EQ(set.ContainsUncached(c.unit), c.expected);
    }
}

TEST(RegexCharClass, WhiteSpaceEntryTestsTheFixedSet) {
    CharClass space;
    space.AddWhiteSpace(false);
    space.Freeze();
    for (char16_t unit :
         {u'\t', u'\r', u' ', char16_t(0x85), char16_t(0xA0), char16_t(0x1680), char16_t(0x2000), char16_t(0x200A),
          char16_t(0x2028), char16_t(0x2029), char16_t(0x202F), char16_t(0x205F), char16_t(0x3000)})
        EXPECT_TRUE(space.Contains(unit)) << int(unit);
    for (char16_t unit : {u'a', char16_t(0x200B), char16_t(0x180E), char16_t(0xFEFF)})
        EXPECT_FALSE(space.Contains(unit)) << int(unit);
}

TEST(RegexCharClass, SubtractionTakesAwayWhatTheInnerClassHolds) {
    auto vowels = std::make_shared<CharClass>();
    vowels->AddRange(u'a', u'a');
    vowels->AddRange(u'e', u'e');
    CharClass consonants;
    consonants.AddRange(u'a', u'z');
    consonants.SetSubtraction(vowels);
    consonants.Freeze();
    EXPECT_FALSE(consonants.Contains(u'a'));
    EXPECT_TRUE(consonants.Contains(u'b'));
    EXPECT_FALSE(consonants.Contains(u'E'));

    // A negated class excludes its own ranges whatever the subtraction holds.
    CharClass negated;
    negated.SetNegated(true);
    negated.AddRange(u'a', u'c');
    auto b = std::make_shared<CharClass>();
    b->AddRange(u'x', u'x');
    negated.SetSubtraction(b);
    negated.Freeze();
    EXPECT_FALSE(negated.Contains(u'a'));
    EXPECT_FALSE(negated.Contains(u'x'));
    EXPECT_TRUE(negated.Contains(u'y'));
}

TEST(RegexCharClass, ComplementCoversTheGapsOfSortedRanges) {
    CharClass word;
    word.AddComplementOf(CharClass::EcmaWordRanges());
    word.Freeze();
    for (char16_t unit : {u'0', u'9', u'A', u'Z', u'_', u'a', u'z', char16_t(0x130)}) EXPECT_FALSE(word.Contains(unit));
    for (char16_t unit : {u' ', u'/', u':', u'@', u'[', u'`', u'{', char16_t(0x12F), char16_t(0x131), char16_t(0xFFFF)})
        EXPECT_TRUE(word.Contains(unit));
}

TEST(RegexCharacterFacts, ClassifyAndLowerSingleUnits) {
    using namespace DotNet::RegexUnicode;
    EXPECT_EQ(GetCategory(0x0000), 14);
    EXPECT_EQ(GetCategory(u' '), 11);
    EXPECT_EQ(GetCategory(u'A'), 0);
    EXPECT_EQ(GetCategory(u'a'), 1);
    EXPECT_EQ(GetCategory(u'0'), 8);
    EXPECT_EQ(GetCategory(0xD800), 16);
    EXPECT_EQ(GetCategory(0xE000), 17);
    EXPECT_EQ(GetCategory(0xFFFF), 29);
    EXPECT_EQ(GetCategory(0x200C), 15);
    EXPECT_EQ(ToLower(0x0130), u'i');
    EXPECT_EQ(ToLower(0x212A), u'k');
    EXPECT_EQ(ToLower(0x00C9), 0x00E9);
    EXPECT_EQ(ToLower(0x00DF), 0x00DF);
    EXPECT_EQ(ToLower(0xD800), 0xD800);
    EXPECT_TRUE(IsWordChar(0x200D));
    EXPECT_TRUE(IsWordChar(u'_'));
    EXPECT_FALSE(IsWordChar(u'-'));
}

}  // namespace CharClassTest

namespace {

TEST(RegexUnicodeFacts, TheLatin1ShortcutAgreesWithTheCharacterTables) {
    for (char32_t unit = 0; unit <= 0xFFFF; ++unit) {
        const char16_t u = char16_t(unit);
        ASSERT_EQ(DotNet::RegexUnicode::GetCategory(u), Char::GetUnicodeCategory(u)) << unsigned(unit);
        ASSERT_EQ(DotNet::RegexUnicode::ToLower(u), Char::ToLower(u)) << unsigned(unit);
    }
}

}  // namespace
