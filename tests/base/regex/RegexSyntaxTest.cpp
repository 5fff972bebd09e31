#include <gtest/gtest.h>

#include <string>

#include "base/core/Exception.h"
#include "base/regex/Regex.h"
#include "base/text/Utf.h"

namespace RegexSyntaxTest {

using DotNet::Regex;
namespace Opt = DotNet::RegexOptions;

// The message of the ArgumentException the constructor throws, or "" when it accepts.
std::string ParseError(std::u16string_view pattern, uint32_t options = 0) {
    try {
        Regex regex(pattern, options);
    } catch (const ArgumentOutOfRangeException& e) {
        return std::string("out of range: ") + e.what();
    } catch (const ArgumentException& e) {
        return e.what();
    }
    return "";
}

std::string Parsing(const std::string& pattern, const std::string& message) {
    return "parsing \"" + pattern + "\" - " + message;
}

struct ErrorCase {
    const char16_t* pattern;
    uint32_t options;
    const char* message;
};

const ErrorCase kErrors[] = {
    {u"(?#abc", 0, "Unterminated (?#...) comment."},
    {u"a (?#b", Opt::Extended, "Unterminated (?#...) comment."},
    {u"a{2147483648}", 0, "Capture group numbers must be less than or equal to Int32.MaxValue."},
    {u"(?<99999999999>a)", 0, "Capture group numbers must be less than or equal to Int32.MaxValue."},
    {u"\\x4", 0, "Insufficient hex digits."},
    {u"\\u12G4", 0, "Insufficient hex digits."},
    {u"[\\x]", 0, "Insufficient hex digits."},
    {u"\\c", 0, "Missing control character."},
    {u"\\c1", 0, "Unrecognized control character."},
    {u"\\q", 0, "Unrecognized escape sequence \\q."},
    {u"\\_", 0, "Unrecognized escape sequence \\_."},
    {u"[\\q]", 0, "Unrecognized escape sequence \\q."},
    {u"\\p{L", 0, "Incomplete \\p{X} character escape."},
    {u"\\p{Lu", 0, "Incomplete \\p{X} character escape."},
    {u"\\p", 0, "Incomplete \\p{X} character escape."},
    {u"\\pLu}", 0, "Malformed \\p{X} character escape."},
    {u"\\p{Foo}", 0, "Unknown property 'Foo'."},
    {u"[\\p{lu}]", 0, "Unknown property 'lu'."},
    {u"[a-z-[aeiou]x]", 0, "A subtraction must be the last element in a character class."},
    {u"[a-\\d]", 0, "Cannot include class \\d in character range."},
    {u"[a-\\s]", 0, "Cannot include class \\s in character range."},
    {u"[a-\\w]", 0, "Cannot include class \\w in character range."},
    {u"[a-\\p{L}]", 0, "Cannot include class \\p in character range."},
    {u"[a-\\P{L}]", 0, "Cannot include class \\P in character range."},
    {u"[z-a]", 0, "[x-y] range in reverse order."},
    {u"[abc", 0, "Unterminated [] set."},
    {u"[a-[b]", 0, "Unterminated [] set."},
    {u"(a)(?(1)a|b|c)", 0, "Too many | in (?()|)."},
    {u"(?(a)b|c|d)", 0, "Too many | in (?()|)."},
    {u"(?<*>a)", 0, "Invalid group name: Group names must begin with a word character."},
    {u"(?<a*>a)", 0, "Invalid group name: Group names must begin with a word character."},
    {u"(?<a-*>a)", 0, "Invalid group name: Group names must begin with a word character."},
    {u"(?<0>a)", 0, "Capture number cannot be zero."},
    {u"(?<-5>x)", 0, "Reference to undefined group number 5."},
    {u"(a)\\2", 0, "Reference to undefined group number 2."},
    {u"\\k<5>", 0, "Reference to undefined group number 5."},
    {u"(?<-foo>x)", 0, "Reference to undefined group name foo."},
    {u"\\k<foo>", 0, "Reference to undefined group name foo."},
    {u"\\k<f\u00E9e>", 0,
     "Reference to undefined group name f\xC3\xA9"
     "e."},
    {u"(?(3)a)", 0, "(?(3) ) reference to undefined group."},
    {u"(?(3a)b)", 0, "(?(3) ) malformed."},
    {u"(?(?#c)a)", 0, "Alternation conditions cannot be comments."},
    {u"(?(?'n'a)b)", 0, "Alternation conditions do not capture and cannot be named."},
    {u"(?(?<n>a)b)", 0, "Alternation conditions do not capture and cannot be named."},
    {u"(?", 0, "Unrecognized grouping construct."},
    {u"(?<", 0, "Unrecognized grouping construct."},
    {u"(?'=a)", 0, "Unrecognized grouping construct."},
    {u"(?z)", 0, "Unrecognized grouping construct."},
    {u"(?<1", 0, "Unrecognized grouping construct."},
    {u"a\\", 0, "Illegal \\ at end of pattern."},
    {u"\\k", 0, "Malformed \\k<...> named back reference."},
    {u"\\kx", 0, "Malformed \\k<...> named back reference."},
    {u"a)", 0, "Too many )'s."},
    {u"a**", 0, "Nested quantifier *."},
    {u"a*??", 0, "Nested quantifier ?."},
    {u"a{1}{2}", 0, "Nested quantifier {."},
    {u"*a", 0, "Quantifier {x,y} following nothing."},
    {u"(*)", 0, "Quantifier {x,y} following nothing."},
    {u"a|?", 0, "Quantifier {x,y} following nothing."},
    {u"a{2,1}", 0, "Illegal {x,y} with x > y."},
    {u"(a", 0, "Not enough )'s."},
    {u"((?i)a", 0, "Not enough )'s."},
};

TEST(RegexSyntaxErrors, NameTheFaultInTheFixedMessages) {
    for (const ErrorCase& c : kErrors) {
        const std::string pattern = Utf16ToUtf8(c.pattern);
        SCOPED_TRACE(pattern);
        EXPECT_EQ(ParseError(c.pattern, c.options), Parsing(pattern, c.message));
    }
}

TEST(RegexSyntaxErrors, AreArgumentExceptionsThatQuoteThePattern) {
    try {
        Regex(u"a)", 0);
        FAIL() << "no exception";
    } catch (const ArgumentException& e) {
        EXPECT_STREQ(e.TypeName(), "ArgumentException");
        EXPECT_STREQ(e.what(), "parsing \"a)\" - Too many )'s.");
    }
}

TEST(RegexSyntaxErrors, ComeFromThePreScanToo) {
    // The capture pre-scan reads classes and comments before anything is built, so an
    // error there is raised even when the tree scan would stop earlier at another.
    EXPECT_EQ(ParseError(u"\\k<x>[z-a](?<x>a)"), Parsing("\\k<x>[z-a](?<x>a)", "[x-y] range in reverse order."));
    EXPECT_EQ(ParseError(u"(?<1a>)[b-a]"), Parsing("(?<1a>)[b-a]", "[x-y] range in reverse order."));
}

TEST(RegexOptionsCheck, RefusesUnknownBitsAndEcmaScriptWithOthers) {
    EXPECT_EQ(ParseError(u"a", 1024), "out of range: options");
    EXPECT_EQ(ParseError(u"a", 0xFFFFFFFFu), "out of range: options");
    EXPECT_EQ(ParseError(u"a", Opt::EcmaScriptMode | Opt::DotAll), "out of range: options");
    EXPECT_EQ(ParseError(u"a", Opt::EcmaScriptMode | Opt::Extended), "out of range: options");
    EXPECT_EQ(ParseError(u"a", Opt::EcmaScriptMode | Opt::RightToLeft), "out of range: options");
    EXPECT_EQ(ParseError(u"a", Opt::EcmaScriptMode | Opt::NoAutoCapture), "out of range: options");
    EXPECT_EQ(ParseError(u"a", Opt::EcmaScriptMode | Opt::IgnoreCase | Opt::Multiline | Opt::CultureInvariant), "");
    EXPECT_EQ(ParseError(u"a", Opt::EcmaScriptMode | Opt::Compiled), "");
    EXPECT_EQ(ParseError(u"a", 1023 & ~Opt::EcmaScriptMode), "");
}

TEST(RegexSyntax, ReadsMalformedBracesAsText) {
    EXPECT_EQ(ParseError(u"a{"), "");
    EXPECT_EQ(ParseError(u"a{1"), "");
    EXPECT_EQ(ParseError(u"a{,2}"), "");
    EXPECT_EQ(ParseError(u"{"), "");
    EXPECT_EQ(ParseError(u"x{1,2"), "");
}

// The compiled program shows the parse: repeats split into an exact part and a loop,
// classes appended to the table at each use, concatenations reversed right to left.
TEST(RegexProgramText, FollowsTheCompileRules) {
    const struct {
        const char16_t* pattern;
        uint32_t options;
        const char* program;
    } cases[] = {
        {u"a{2,5}", 0,
         "0: BranchOnBacktrack 12\n2: PushMark\n3: LiteralRepeat 97 2\n6: LiteralLoop 97 3\n9: EndCapture 0 -1\n"
         "12: Stop\n"},
        {u"[ab]*?", 0, "0: BranchOnBacktrack 9\n2: PushMark\n3: SetLazy 0 2147483647\n6: EndCapture 0 -1\n9: Stop\n"},
        {u"[ab]+", 0,
         "0: BranchOnBacktrack 12\n2: PushMark\n3: SetRepeat 0 1\n6: SetLoop 1 2147483647\n9: EndCapture 0 -1\n"
         "12: Stop\n"},
        {u"(?:ab){2,}", 0,
         "0: BranchOnBacktrack 13\n2: PushMark\n3: PushCounter -1\n5: String 0\n7: LoopCount 5 2147483647\n"
         "10: EndCapture 0 -1\n13: Stop\n"},
        {u"(?:x)*", 0,
         "0: BranchOnBacktrack 13\n2: PushMark\n3: PushEmptyMark\n4: Jump 8\n6: Literal 120\n8: LoopMark 6\n"
         "10: EndCapture 0 -1\n13: Stop\n"},
        {u"ab", Opt::RightToLeft | Opt::IgnoreCase,
         "0: BranchOnBacktrack 8\n2: PushMark\n3: String-rtl-ci 0\n5: EndCapture 0 -1\n8: Stop\n"},
        {u"a(?i)b", Opt::RightToLeft,
         "0: BranchOnBacktrack 10\n2: PushMark\n3: Literal-rtl-ci 98\n5: Literal-rtl 97\n7: EndCapture 0 -1\n"
         "10: Stop\n"},
        {u"(?=a)", 0,
         "0: BranchOnBacktrack 12\n2: PushMark\n3: SaveState\n4: PushMark\n5: Literal 97\n7: ReturnToMark\n"
         "8: CommitState\n9: EndCapture 0 -1\n12: Stop\n"},
        {u"(?!a)", 0,
         "0: BranchOnBacktrack 13\n2: PushMark\n3: SaveState\n4: BranchOnBacktrack 9\n6: Literal 97\n"
         "8: RestoreStateAndFail\n9: CommitState\n10: EndCapture 0 -1\n13: Stop\n"},
        {u"a|b|c", 0,
         "0: BranchOnBacktrack 20\n2: PushMark\n3: BranchOnBacktrack 9\n5: Literal 97\n7: Jump 17\n"
         "9: BranchOnBacktrack 15\n11: Literal 98\n13: Jump 17\n15: Literal 99\n17: EndCapture 0 -1\n20: Stop\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Utf16ToUtf8(c.pattern));
        EXPECT_EQ(Regex(c.pattern, c.options).Disassemble(), c.program);
    }
}

}  // namespace RegexSyntaxTest
