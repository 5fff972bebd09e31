#include <gtest/gtest.h>

#include <string>

#include "base/core/Exception.h"
#include "base/regex/Regex.h"
#include "base/text/Utf.h"

namespace RegexMatchTest {

using DotNet::Regex;
using DotNet::RegexMatch;
namespace Opt = DotNet::RegexOptions;

constexpr uint32_t I = Opt::IgnoreCase;
constexpr uint32_t M = Opt::Multiline;
constexpr uint32_t N = Opt::NoAutoCapture;
constexpr uint32_t S = Opt::DotAll;
constexpr uint32_t X = Opt::Extended;
constexpr uint32_t R = Opt::RightToLeft;
constexpr uint32_t E = Opt::EcmaScriptMode;

// A match as text: "none", or "index,length" followed by ";n=value@index" for each group
// number 1 and up of the groups list ("n=-" for an unsuccessful one).
std::string Describe(const RegexMatch& match) {
    if (!match.Success()) return "none";
    std::string text = std::to_string(match.Index()) + "," + std::to_string(match.Length());
    for (int32_t number = 1; number < match.GroupListSize(); ++number) {
        const DotNet::RegexGroup& group = match.GetGroup(number);
        text += ";" + std::to_string(number) + "=";
        text += group.success ? Utf16ToUtf8(group.value) + "@" + std::to_string(group.index) : "-";
    }
    return text;
}

std::string MatchText(std::u16string_view pattern, uint32_t options, std::u16string_view input, int32_t start = -1) {
    const Regex regex(pattern, options);
    if (start < 0) start = (options & R) ? int32_t(input.size()) : 0;
    return Describe(*regex.Match(input, start));
}

struct MatchCase {
    const char16_t* pattern;
    uint32_t options;
    const char16_t* input;
    const char* expected;
};

// Patterns, inputs and results as the engine's rules give them.
const MatchCase kCases[] = {
    // literals, classes, dot
    {u"b", 0, u"abc", "1,1"},
    {u"a.c", 0, u"a\nc abc", "4,3"},
    {u"a.c", S, u"a\nc abc", "0,3"},
    {u"[]a]+", 0, u"x]a]", "1,3"},
    {u"[^]a]", 0, u"]ab", "2,1"},
    {u"[a-]+", 0, u"x-a-", "1,3"},
    {u"[a-z-[aeiou]]+", 0, u"aebcdi", "2,3"},
    {u"[[:alpha:]]", 0, u"a:[", "2,1"},
    {u"[[:alpha:]]", 0, u"a:", "none"},
    {u"[\\d-z]+", 0, u"a-5z", "1,3"},
    {u"\\d+", 0, u"x\u0661\u0662", "1,2"},   // Arabic-Indic digits are Nd
    {u"\\d+", E, u"x\u0661\u06623", "3,1"},  // the ECMAScript digits are 0-9 only
    {u"\\w+", 0, u"-a\u00E9_1-", "1,4"},
    {u"\\w", 0, u"\u200C", "none"},
    {u"\\s+", 0, u"a\u00A0\u2003b", "1,2"},
    {u"\\s", E, u"\u00A0", "none"},
    {u"\\S+", E, u" \u00A0b ", "1,2"},
    {u"\\p{Lu}+", 0, u"abCDe", "2,2"},
    {u"\\P{L}+", 0, u"ab12c", "2,2"},
    {u"\\p{IsGreek}+", 0, u"a\u03B1\u03B2", "1,2"},
    {u"\\p{IsGreekandCoptic}+", 0, u"a\u03B1\u03B2", "1,2"},
    {u"[^\\p{IsBasicLatin}]", 0, u"ab\u00E9", "2,1"},
    {u"\\x41\\u0042\\101\\cC", 0, u"ABA\u0003", "0,4"},
    {u"(a)\\12", 0, u"a\n", "0,2;1=a@0"},  // not a group: the octal escape of U+000A
    {u"\\.", 0, u"a.", "1,1"},
    {u"\\q", E, u"aq", "1,1"},
    // anchors and boundaries
    {u"^b", 0, u"a\nb", "none"},
    {u"^b", M, u"a\nb", "2,1"},
    {u"a$", 0, u"a\n", "0,1"},
    {u"a$", 0, u"a\nb", "none"},
    {u"a$", M, u"a\nb", "0,1"},
    {u"a\\z", 0, u"a\n", "none"},
    {u"a\\Z", 0, u"a\n", "0,1"},
    {u"\\Ab", 0, u"ab", "none"},
    {u"\\bfoo\\b", 0, u"a foo b", "2,3"},
    {u"\\bfoo\\b", 0, u"afoo", "none"},
    {u"a\\b", 0, u"a\u200C", "none"},  // U+200C counts as a word character here
    {u"a\\b", E, u"a\u200C", "0,1"},   // but not in the ECMAScript set
    {u"\\Ba", 0, u"ba", "1,1"},
    // quantifiers
    {u"a{", 0, u"a{", "0,2"},
    {u"a{1", 0, u"xa{1", "1,3"},
    {u"a{,2}", 0, u"a{,2}", "0,5"},
    {u"a{2,}", 0, u"aaaa", "0,4"},
    {u"a{2,}", 0, u"a", "none"},
    {u"a{2,3}", 0, u"aaaa", "0,3"},
    {u"a{2,3}?", 0, u"aaaa", "0,2"},
    {u"a*?", 0, u"aa", "0,0"},
    {u"a*?b", 0, u"aaab", "0,4"},
    {u"x*", 0, u"abc", "0,0"},
    {u"(ab){2}", 0, u"ababab", "0,4;1=ab@2"},
    {u"(ab){2,}?", 0, u"ababab", "0,4;1=ab@2"},
    {u"(a|ab)(c|bcd)(d*)", 0, u"abcd", "0,4;1=a@0;2=bcd@1;3=@4"},
    {u"(a*)+b", 0, u"aab", "0,3;1=@2"},
    {u"(a*)*?b", 0, u"aab", "0,3;1=aa@0"},
    {u"(?:a|)*b", 0, u"aab", "0,3"},
    {u"(a+|b)*c", 0, u"abac", "0,4;1=a@2"},
    {u"(a)+", 0, u"aaa", "0,3;1=a@2"},
    {u"a{0}b", 0, u"ab", "1,1"},
    // greedy loops giving back units before what follows them
    {u"(\\w+)@(\\w+)\\.com", 0, u"a b@c x_y@mail.com.", "6,12;1=x_y@6;2=mail@10"},
    {u"\\w+\\s", 0, u"ab-cd ef", "3,3"},
    {u"(a+)(?:b)c", 0, u"aabaabc", "3,4;1=aa@3"},
    {u"x*(y)z", 0, u"xxyxyz", "3,3;1=y@4"},
    {u"[a-z]*ing", 0, u"singing along", "0,7"},
    {u"a*(?:b|c)", 0, u"aaad aac", "5,3"},
    {u".*\\d", 0, u"ab1cd2ef", "0,6"},
    {u"[^,]*,x", 0, u"ab,cd,x", "3,4"},
    {u"a*\\w", I, u"AAA", "0,3"},
    // captures and groups
    {u"(a)|(b)", 0, u"b", "0,1;1=-;2=b@0"},
    {u"(?<2>x)", 0, u"x", "0,1;1=-;2=x@0"},
    {u"(a)(?<n>b)(d)", 0, u"abd", "0,3;1=a@0;2=d@2;3=b@1"},
    {u"(?<2>a)(b)", 0, u"ab", "0,2;1=b@1;2=a@0"},
    {u"(a)(?:b)(c)", 0, u"abc", "0,3;1=a@0;2=c@2"},
    {u"(a)(b)", N, u"ab", "0,2"},
    {u"(?<x>a)(b)", N, u"ab", "0,2;1=a@0"},
    {u"(?n:(a))(b)", 0, u"ab", "0,2;1=b@1"},
    // back references
    {u"(a)\\1", 0, u"aa", "0,2;1=a@0"},
    {u"(a)?b\\1", 0, u"b", "none"},
    {u"(a)?b\\1", E, u"b", "0,1;1=-"},
    {u"(?<q>['\"]).*?\\k<q>", 0, u"x'a\"b'", "1,5;1='@1"},
    {u"(?<q>x)\\k'q'", 0, u"xx", "0,2;1=x@0"},
    {u"(a)\\<1>", 0, u"aa", "0,2;1=a@0"},
    {u"\\1(a)", E, u"\u0001a", "0,2;1=a@1"},  // the group opens after the reference
    {u"(a)\\10", E, u"aa0", "0,3;1=a@0"},     // \1 then the literal 0
    {u"(a)\\1", I, u"aA", "0,2;1=a@0"},
    // lookaround and atomic groups
    {u"a(?=b)", 0, u"acab", "2,1"},
    {u"a(?!b)", 0, u"abac", "2,1"},
    {u"(?<=a)b", 0, u"cbab", "3,1"},
    {u"(?<!a)b", 0, u"abcb", "3,1"},
    {u"(?<=(a))b", 0, u"ab", "1,1;1=a@0"},
    {u"(?<=a+)b", 0, u"xaab", "3,1"},
    {u"(?<=\\b\\w{2})c", 0, u"a abc", "4,1"},
    {u"(?=(a+))a*b\\1", 0, u"baaabac", "3,3;1=a@3"},
    {u"(?>a*)a", 0, u"aaa", "none"},
    {u"a*a", 0, u"aaa", "0,3"},
    {u"(?>a|ab)c", 0, u"abc", "none"},
    {u"(?>(a))b", 0, u"ab", "0,2;1=a@0"},
    // conditionals and balancing groups
    {u"(?<o>\\()?x(?(o)\\))", 0, u"(x)", "0,3;1=(@0"},
    {u"(?<o>\\()?x(?(o)\\))", 0, u"x", "0,1;1=-"},
    {u"(?<o>\\()?x(?(o)\\))", 0, u"(x", "1,1;1=-"},
    {u"(?(a)ab|cd)", 0, u"xcdab", "1,2"},
    {u"(?(?=a)ab|cd)", 0, u"xcdab", "1,2"},
    {u"(a)?(?(1)b|c)", 0, u"c", "0,1;1=-"},
    {u"(?<open>a)+(?<close-open>b)+", 0, u"aabb", "0,4;1=-;2=ab@1"},
    {u"^(?:(?<o>\\()|(?<-o>\\))|[^()])*(?(o)(?!))$", 0, u"(a(b))", "0,6;1=-"},
    {u"^(?:(?<o>\\()|(?<-o>\\))|[^()])*(?(o)(?!))$", 0, u"(a(b)", "none"},
    // case-insensitive matching
    {u"[A-C]", I, u"xb", "1,1"},
    {u"[A-C]", I, u"xB", "1,1"},
    {u"stra\u00DFe", I, u"STRASSE", "none"},
    {u"\u212A", I, u"k", "0,1"},
    {u"\u212A", I, u"K", "0,1"},
    {u"\\p{Lu}", I, u"a", "0,1"},
    {u"(?i)A", 0, u"a", "0,1"},
    {u"(?i:A)", 0, u"a", "0,1"},
    {u"(?i)a(?-i)b", 0, u"AB", "none"},
    {u"(?i)a(?-i)b", 0, u"Ab", "0,2"},
    {u"(?:(?i)a)b", 0, u"AB", "none"},
    {u"(?:(?i)a)b", 0, u"Ab", "0,2"},
    {u"abc", I, u"xABC", "1,3"},
    // extended syntax
    {u"a b # comment", X, u"ab", "0,2"},
    {u"a[ ]b", X, u"a b", "0,3"},
    {u"a (?#x) b", X, u"ab", "0,2"},
    {u"a(?#note)b", 0, u"ab", "0,2"},
    {u"(?x) a b", 0, u"ab", "0,2"},
    // right to left
    {u"a+", R, u"baaa", "1,3"},
    {u"(?<=a)b", R, u"ab", "1,1"},
    {u"(a)(b)", R, u"abab", "2,2;1=a@2;2=b@3"},
    {u"ab", R, u"abab", "2,2"},
    {u"\\d+?", R, u"123", "2,1"},
};

TEST(RegexMatchTable, GivesTheMatchesAndCapturesOfTheRules) {
    for (const MatchCase& c : kCases) {
        SCOPED_TRACE(Utf16ToUtf8(c.pattern) + " on " + Utf16ToUtf8(c.input) + " options " + std::to_string(c.options));
        EXPECT_EQ(MatchText(c.pattern, c.options, c.input), c.expected);
    }
}

TEST(RegexMatchTable, GivesTheSameResultsWithoutShortcuts) {
    for (const MatchCase& c : kCases) {
        SCOPED_TRACE(Utf16ToUtf8(c.pattern) + " on " + Utf16ToUtf8(c.input));
        Regex plain(c.pattern, c.options);
        plain.SetShortcutsEnabled(false);
        const int32_t start = (c.options & R) ? int32_t(std::u16string_view(c.input).size()) : 0;
        EXPECT_EQ(Describe(*plain.Match(c.input, start)), c.expected);
    }
}

TEST(RegexSearch, StartsAtTheGivenPositionAndRefusesOneOutsideTheInput) {
    const Regex b(u"b", 0);
    EXPECT_EQ(Describe(*b.Match(u"abc", 0)), "1,1");
    EXPECT_EQ(Describe(*b.Match(u"abc", 2)), "none");
    EXPECT_EQ(Describe(*b.Match(u"abc", 3)), "none");
    EXPECT_THROW(b.Match(u"abc", 4), ArgumentOutOfRangeException);
    EXPECT_THROW(b.Match(u"abc", -1), ArgumentOutOfRangeException);
    try {
        b.Match(u"abc", 4);
    } catch (const ArgumentOutOfRangeException& e) {
        EXPECT_STREQ(e.what(), "startat");
    }
    EXPECT_EQ(Describe(*Regex(u"x*", 0).Match(u"abc", 3)), "3,0");
    // \G holds only at the search start, \A only at the text start.
    EXPECT_EQ(Describe(*Regex(u"\\Gb", 0).Match(u"abcb", 1)), "1,1");
    EXPECT_EQ(Describe(*Regex(u"\\Gc", 0).Match(u"abcb", 1)), "none");
    EXPECT_EQ(Describe(*Regex(u"^a", 0).Match(u"aa", 1)), "none");
    EXPECT_EQ(Describe(*Regex(u"a+", R).Match(u"baaa", 3)), "1,2");
    // The script machine's multiline caret: not after a line break that ends the text.
    const Regex caret(u"(?:^(?!\\z)|\\A)", M | E);
    EXPECT_EQ(Describe(*caret.Match(u"a\n", 0)), "0,0");
    EXPECT_EQ(Describe(*caret.Match(u"a\n", 1)), "none");
    EXPECT_EQ(Describe(*caret.Match(u"a\nb", 1)), "2,0");
    EXPECT_EQ(Describe(*caret.Match(u"", 0)), "0,0");
}

TEST(RegexSearch, FindsAFirstUnitAtEveryOffset) {
    // The search skips ahead to the only unit a match can start with, several units at
    // a time; every offset and every search start must still find the first match.
    Regex literal(u"xy", 0);
    for (int32_t at = 0; at < 40; ++at) {
        std::u16string text(41, u'a');
        text[size_t(at)] = u'x';
        text[size_t(at) + 1] = u'y';
        for (int32_t start = 0; start <= at; ++start) {
            SCOPED_TRACE(std::to_string(at) + " from " + std::to_string(start));
            literal.SetShortcutsEnabled(true);
            EXPECT_EQ(Describe(*literal.Match(text, start)), std::to_string(at) + ",2");
            literal.SetShortcutsEnabled(false);
            EXPECT_EQ(Describe(*literal.Match(text, start)), std::to_string(at) + ",2");
        }
        literal.SetShortcutsEnabled(true);
        EXPECT_EQ(Describe(*literal.Match(text, at + 1)), "none");
    }
}

TEST(RegexSearch, TakesNulUnitsAsOrdinaryText) {
    const std::u16string input(u"a\0b", 3);
    EXPECT_EQ(Describe(*Regex(u"\\0b", 0).Match(input, 0)), "1,2");
    EXPECT_EQ(Describe(*Regex(u"a.b", 0).Match(input, 0)), "0,3");
}

TEST(RegexSearch, ReportsGroupCountAndTheGroupsList) {
    const auto match = Regex(u"(a)|(b)", 0).Match(u"b", 0);
    EXPECT_TRUE(match->Success());
    EXPECT_EQ(match->GroupCount(), 3);
    EXPECT_EQ(match->Value(), u"b");

    const auto sparse = Regex(u"(?<2>x)", 0).Match(u"x", 0);
    EXPECT_EQ(sparse->GroupCount(), 2);
    EXPECT_EQ(sparse->GroupListSize(), 3);
    EXPECT_FALSE(sparse->GetGroup(1).success);
    EXPECT_TRUE(sparse->GetGroup(2).success);
    EXPECT_FALSE(sparse->GetGroup(5).success);
    EXPECT_FALSE(sparse->GetGroup(-1).success);
    EXPECT_EQ(sparse->GetGroup(5).value, u"");

    // A group numbered near the top needs no list of that size.
    const auto far = Regex(u"(?<2147483646>y)", 0).Match(u"y", 0);
    EXPECT_EQ(far->GroupListSize(), 2147483647);
    EXPECT_TRUE(far->GetGroup(2147483646).success);
    EXPECT_FALSE(far->GetGroup(1000).success);

    const auto none = Regex(u"(z)", 0).Match(u"abc", 0);
    EXPECT_FALSE(none->Success());
    EXPECT_EQ(none->GroupCount(), 0);
    EXPECT_EQ(none->GroupListSize(), 0);
    EXPECT_EQ(none->Index(), 0);
    EXPECT_FALSE(none->GetGroup(0).success);
}

TEST(RegexSearch, OneExpressionServesManySearches) {
    const Regex words(u"(\\w+)", 0);
    const std::u16string text = u"one two three";
    std::string found;
    for (int32_t at = 0;;) {
        const auto match = words.Match(text, at);
        if (!match->Success()) break;
        found += Utf16ToUtf8(match->GetGroup(1).value) + "|";
        at = match->Index() + std::max(match->Length(), 1);
        if (at > int32_t(text.size())) break;
    }
    EXPECT_EQ(found, "one|two|three|");
}

}  // namespace RegexMatchTest
