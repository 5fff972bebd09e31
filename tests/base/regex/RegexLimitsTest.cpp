#include <gtest/gtest.h>

#include <string>

#include "base/regex/Regex.h"

namespace RegexLimitsTest {

using DotNet::Regex;
using DotNet::RegexLimits;

RegexLimits Steps(int64_t steps) {
    RegexLimits limits;
    limits.steps = steps;
    return limits;
}

struct CatastrophicCase {
    const char16_t* pattern;
    char16_t fill;
    char16_t last;
};

// Nested or overlapping unbounded repeats that fail at the end take time exponential in
// the input's length; each must end by its step count instead.
const CatastrophicCase kCatastrophic[] = {
    {u"(a*)*b", u'a', u'c'},     {u"(a+)+b", u'a', u'c'},        {u"(a|aa)+b", u'a', u'c'},
    {u"(a|a)*b", u'a', u'c'},    {u"^(\\w+\\s?)*$", u'a', u'!'}, {u"(x+x+)+y", u'x', u'x'},
    {u"(?:a*?)*?b", u'a', u'c'}, {u"(a{1,}){1,}b", u'a', u'c'},
};

TEST(RegexLimits, StopCatastrophicBacktrackingAndReportIt) {
    for (const CatastrophicCase& c : kCatastrophic) {
        SCOPED_TRACE(std::string(c.pattern, c.pattern + std::u16string_view(c.pattern).size()));
        std::u16string input(40, c.fill);
        input += c.last;
        const Regex regex(c.pattern, 0);
        const auto match = regex.Match(input, 0, Steps(2'000'000));
        EXPECT_FALSE(match->Success());
        EXPECT_TRUE(match->Abandoned());
        EXPECT_EQ(match->GroupCount(), 0);
    }
}

TEST(RegexLimits, LeaveOrdinarySearchesAlone) {
    std::u16string input(100000, u'a');
    input += u'b';
    const auto match = Regex(u"(a)+b", 0).Match(input, 0);
    EXPECT_TRUE(match->Success());
    EXPECT_FALSE(match->Abandoned());
    EXPECT_EQ(match->Length(), 100001);
    EXPECT_EQ(match->GetGroup(1).index, 99999);
}

TEST(RegexLimits, CountEveryComparedUnit) {
    // One run of a long exact repeat is one instruction but compares every unit: the
    // count must see them, or a search of many long repeats would never stop.
    const std::u16string input(20000, u'a');
    const Regex regex(u"a{10000}b", 0);
    EXPECT_TRUE(regex.Match(input, 0, Steps(1'000'000))->Abandoned());
    EXPECT_FALSE(regex.Match(input.substr(0, 200), 0, Steps(1'000'000))->Abandoned());
}

TEST(RegexLimits, AreDeterministic) {
    // The same search stops the same way every time, so recorded input replays alike.
    std::u16string input(30, u'a');
    input += u'c';
    const Regex regex(u"(a|aa)+b", 0);
    const std::u16string shorter = input.substr(0, 12);
    // The smallest step count that lets the search finish, found by doubling and halving.
    int64_t high = 1;
    while (regex.Match(shorter, 0, Steps(high))->Abandoned()) high *= 2;
    int64_t low = high / 2;
    while (low + 1 < high) {
        const int64_t mid = (low + high) / 2;
        (regex.Match(shorter, 0, Steps(mid))->Abandoned() ? low : high) = mid;
    }
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(regex.Match(shorter, 0, Steps(high))->Abandoned());
        EXPECT_TRUE(regex.Match(shorter, 0, Steps(high - 1))->Abandoned());
    }
}

TEST(RegexLimits, CapTheMatcherStacks) {
    // Each iteration of a capturing loop keeps its entries until the match ends.
    const std::u16string input(200000, u'a');
    const Regex regex(u"(a)*$", 0);
    RegexLimits limits;
    limits.stackEntries = 100000;
    const auto capped = regex.Match(input, 0, limits);
    EXPECT_TRUE(capped->Abandoned());
    EXPECT_FALSE(capped->Success());
    const auto free = regex.Match(input, 0);
    EXPECT_TRUE(free->Success());
    EXPECT_EQ(free->Length(), 200000);
}

TEST(RegexNesting, DeepPatternsNeitherOverflowNorFail) {
    constexpr int kDepth = 100000;
    std::u16string groups(kDepth, u'(');
    groups += u"a";
    groups += std::u16string(kDepth, u')');
    const Regex nested(groups, 0);
    const auto match = nested.Match(u"xa", 0);
    ASSERT_TRUE(match->Success());
    EXPECT_EQ(match->Index(), 1);
    EXPECT_EQ(match->GroupCount(), kDepth + 1);
    EXPECT_EQ(match->GetGroup(kDepth).value, u"a");

    // Classes subtracting classes: each level takes away what the next one holds.
    std::u16string classes;
    constexpr int kLevels = 20001;  // odd: "a" survives, "z" is taken away
    for (int i = 0; i < kLevels; ++i) classes += u"[a-z-";
    classes += u"[z]";
    classes += std::u16string(kLevels, u']');
    const Regex subtracted(classes, 0);
    EXPECT_TRUE(subtracted.Match(u"a", 0)->Success());
    EXPECT_FALSE(subtracted.Match(u"z", 0)->Success());
}

}  // namespace RegexLimitsTest
