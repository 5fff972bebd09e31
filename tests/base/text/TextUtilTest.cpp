// TextUtil: the one white-space set behind IsBlank, and ASCII-only lowering.

#include <gtest/gtest.h>

#include <string>

#include "base/text/TextUtil.h"

namespace {

TEST(TextUtilIsBlank, EveryUnitOfTheSetIsBlankAndNoOtherUnitIs)
{
    const std::u16string set = u"\t\n\v\f\r \u0085\u00A0\u1680\u2000\u2001\u2002\u2003\u2004\u2005\u2006\u2007\u2008"
                               u"\u2009\u200A\u2028\u2029\u202F\u205F\u3000";
    for (uint32_t u = 0; u < 0x10000; ++u) {
        const char16_t unit = char16_t(u);
        const bool inSet = set.find(unit) != std::u16string::npos;
        ASSERT_EQ(TextUtil::IsBlank(&unit, 1), inSet) << std::hex << "U+" << u;
    }
    EXPECT_TRUE(TextUtil::IsBlank(set));
}

TEST(TextUtilIsBlank, EdgeCases)
{
    EXPECT_TRUE(TextUtil::IsBlank(u""));
    EXPECT_TRUE(TextUtil::IsBlank(nullptr, 0));
    EXPECT_TRUE(TextUtil::IsBlank(u"\t"));
    EXPECT_TRUE(TextUtil::IsBlank(u"\u3000"));
    EXPECT_TRUE(TextUtil::IsBlank(u"\u00A0"));
    EXPECT_FALSE(TextUtil::IsBlank(u"\u200B"));  // zero width space
    EXPECT_FALSE(TextUtil::IsBlank(u"\uFEFF"));
    EXPECT_FALSE(TextUtil::IsBlank(u"  x  "));
    EXPECT_FALSE(TextUtil::IsBlank(u"\u3000\u00C9"));
    // Only the given length is looked at.
    const char16_t text[] = u"  a";
    EXPECT_TRUE(TextUtil::IsBlank(text, 2));
    EXPECT_FALSE(TextUtil::IsBlank(text, 3));
}

TEST(TextUtilToLowerAscii, OnlyCapitalAsciiLettersChange)
{
    EXPECT_EQ(TextUtil::ToLowerAscii("MIXED.Case"), "mixed.case");
    EXPECT_EQ(TextUtil::ToLowerAscii("@[`{AZaz09"), "@[`{azaz09");  // the neighbours of A-Z stay
    EXPECT_EQ(TextUtil::ToLowerAscii("\xC3\x89T\xC3\x89"), "\xC3\x89t\xC3\x89");  // "ÉTÉ": the UTF-8 É stays
    EXPECT_EQ(TextUtil::ToLowerAscii(""), "");
    std::string all;
    for (int b = 0; b < 256; ++b) all.push_back(char(b));
    const std::string lowered = TextUtil::ToLowerAscii(all);
    for (int b = 0; b < 256; ++b) {
        const int expected = (b >= 'A' && b <= 'Z') ? b + 32 : b;
        ASSERT_EQ(uint8_t(lowered[size_t(b)]), expected) << b;
    }
}

TEST(TextUtilToLowerAscii, TheArgumentsStorageBecomesTheResult)
{
    std::string text(100, 'Q');
    const char* storage = text.data();
    const std::string lowered = TextUtil::ToLowerAscii(std::move(text));
    EXPECT_EQ(lowered.data(), storage);
    EXPECT_EQ(lowered, std::string(100, 'q'));
}

}  // namespace
