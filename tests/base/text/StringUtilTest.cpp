#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/text/StringUtil.h"

TEST(StringUtilText, TrimsTheWhiteSpaceSetOfScriptStrings) {
    EXPECT_EQ(StringUtil::Trim(u" \t\r\n\v\f\u0085\u00A0\u1680\u2000\u200A\u2028\u2029\u202F\u205F\u3000x y\u3000 "),
              u"x y");
    EXPECT_EQ(StringUtil::Trim(u"\u200Bx"), u"\u200Bx");  // zero width space is not white space
    EXPECT_EQ(StringUtil::Trim(u"  \t "), u"");
    EXPECT_EQ(StringUtil::Trim(u""), u"");
    EXPECT_TRUE(StringUtil::IsWhiteSpace(u'\u2005'));
    EXPECT_FALSE(StringUtil::IsWhiteSpace(u'\u180E'));
    EXPECT_FALSE(StringUtil::IsWhiteSpace(u'\u200B'));
}

TEST(StringUtilText, ComparesIgnoringCaseByFoldingUp) {
    EXPECT_TRUE(StringUtil::EqualsIgnoreCase(u"Content-Type", u"content-TYPE"));
    EXPECT_TRUE(StringUtil::EqualsIgnoreCase(u"\u00E9t\u00E9", u"\u00C9T\u00C9"));
    EXPECT_FALSE(StringUtil::EqualsIgnoreCase(u"abc", u"abcd"));
    EXPECT_FALSE(StringUtil::EqualsIgnoreCase(u"[", u"{"));  // 0x5B and 0x7B are not letters
    EXPECT_TRUE(StringUtil::EqualsIgnoreCase(u"", u""));
}

TEST(StringUtilText, SplitsKeepingEmptyPieces) {
    using Pieces = std::vector<std::u16string>;
    EXPECT_EQ(StringUtil::Split(u"a,b", u','), (Pieces{u"a", u"b"}));
    EXPECT_EQ(StringUtil::Split(u",a,,", u','), (Pieces{u"", u"a", u"", u""}));
    EXPECT_EQ(StringUtil::Split(u"none", u','), (Pieces{u"none"}));
    EXPECT_EQ(StringUtil::Split(u"", u','), (Pieces{u""}));
}
