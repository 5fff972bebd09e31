// The lexical layer of HTML text: tags and their attributes in every quoting, constructs
// that are skipped, character references and numbers in attribute values.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "display/text/HtmlTag.h"

namespace {

using Display::HtmlTag;
namespace HtmlTagReader = Display::HtmlTagReader;
namespace HtmlText = Display::HtmlText;

struct TagRead {
    bool ok = false;
    size_t next = 0;
    std::optional<HtmlTag> tag;
};

TagRead ReadAt(std::u16string_view html, size_t position = 0)
{
    TagRead r;
    r.ok = HtmlTagReader::ReadTag(html, position, r.next, r.tag);
    return r;
}

TEST(HtmlTagRead, NamesFlagsAndAttributes)
{
    const TagRead font = ReadAt(u"<FONT Face=\"Ar'ial\" size='1\"2' COLOR = \"#FF0000\">x");
    ASSERT_TRUE(font.ok);
    ASSERT_TRUE(font.tag.has_value());
    EXPECT_EQ(font.next, 49u);
    EXPECT_EQ(font.tag->name, u"font");
    EXPECT_FALSE(font.tag->closing);
    EXPECT_FALSE(font.tag->selfClosing);
    ASSERT_EQ(font.tag->attributes.size(), 3u);
    EXPECT_EQ(font.tag->attributes[0].first, u"Face") << "attribute names keep their case";
    EXPECT_EQ(font.tag->GetAttribute(u"face"), u"Ar'ial");
    EXPECT_EQ(font.tag->GetAttribute(u"SIZE"), u"1\"2");
    EXPECT_EQ(font.tag->GetAttribute(u"color"), u"#FF0000");
    EXPECT_EQ(font.tag->GetAttribute(u"href"), std::nullopt);

    const TagRead quotedBracket = ReadAt(u"<a href=\"x>y\" target='<_b>'>z");
    ASSERT_TRUE(quotedBracket.ok);
    EXPECT_EQ(quotedBracket.tag->GetAttribute(u"href"), u"x>y") << "a bracket in quotes does not end the tag";
    EXPECT_EQ(quotedBracket.tag->GetAttribute(u"target"), u"<_b>");

    const TagRead bare = ReadAt(u"<li  checked  value=\"1\" checked=\"2\" =\"\" >");
    ASSERT_TRUE(bare.ok);
    EXPECT_EQ(bare.tag->name, u"li");
    EXPECT_EQ(bare.tag->GetAttribute(u"CHECKED"), u"") << "a bare name has an empty value and the first wins";
    EXPECT_EQ(bare.tag->GetAttribute(u"value"), u"1");

    const TagRead selfClosing = ReadAt(u"<BR/>");
    ASSERT_TRUE(selfClosing.ok);
    EXPECT_EQ(selfClosing.tag->name, u"br");
    EXPECT_TRUE(selfClosing.tag->selfClosing);

    const TagRead closing = ReadAt(u"</B  \t>");
    ASSERT_TRUE(closing.ok);
    EXPECT_TRUE(closing.tag->closing);
    EXPECT_EQ(closing.tag->name, u"b") << "trailing white space is trimmed";

    const TagRead closingWithAttributes = ReadAt(u"</FONT size=\"2\">");
    ASSERT_TRUE(closingWithAttributes.ok);
    EXPECT_EQ(closingWithAttributes.tag->name, u"font size=\"2\"") << "attributes become part of a closing name";

    const TagRead unterminatedQuote = ReadAt(u"<font face=\"abc>");
    EXPECT_FALSE(unterminatedQuote.ok) << "the bracket is inside the open quote";

    const TagRead quoteRunsToEnd = ReadAt(u"<font face=\"a\" x='b>'");
    EXPECT_FALSE(quoteRunsToEnd.ok);

    const TagRead emptyValue = ReadAt(u"<font face= >");
    ASSERT_TRUE(emptyValue.ok);
    EXPECT_EQ(emptyValue.tag->GetAttribute(u"face"), u"");
}

TEST(HtmlTagRead, UnquotedValuesRejectTheTag)
{
    const std::u16string html = u"<font size=12>x</font>";
    const TagRead r = ReadAt(html);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.next, html.size()) << "the rest of the HTML is given up";
    EXPECT_TRUE(ReadAt(u"<font size='12'>").ok);
    EXPECT_TRUE(ReadAt(u"<font size=\"12\">").ok);
}

TEST(HtmlTagRead, SkippedConstructs)
{
    const struct {
        const char16_t* html;
        bool ok;
        size_t next;
    } cases[] = {
        {u"<!-- <b> -->rest", true, 12},
        {u"<![CDATA[<b>x</b>]]>rest", true, 20},
        {u"<?xml version='1.0'?>rest", true, 21},
        {u"<!DOCTYPE html>rest", true, 15},
        {u"<!-- never closed", false, 17},
        {u"<![CDATA[never", false, 14},
        {u"<?never", false, 7},
        {u"<!never", false, 7},
        {u"<!-->", false, 5},  // the end marker is searched from behind the opening one
        {u"<", false, 1},
        {u"<b", false, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::u16string(c.html).size());
        const TagRead r = ReadAt(c.html);
        EXPECT_EQ(r.ok, c.ok);
        EXPECT_FALSE(r.tag.has_value());
        EXPECT_EQ(r.next, c.next);
    }
    const TagRead inMiddle = ReadAt(u"ab<!--x-->", 2);
    EXPECT_TRUE(inMiddle.ok);
    EXPECT_EQ(inMiddle.next, 10u);
}

TEST(HtmlTagEntities, DecodesTheTableAndNumbers)
{
    const struct {
        const char16_t* in;
        std::u16string out;
    } cases[] = {
        {u"plain", u"plain"},
        {u"&AMP;&lt;&Gt;&quot;&apos;&nbsp;", u"&<>\"'\u00A0"},
        {u"&#65;&#x41;", u"AA"},
        {u"&#X41;", u"&#X41;"},
        {u"&unknown;", u"&unknown;"},
        {u"&#55357;x", u"x"},  // a surrogate disappears
        {u"& b", u"& b"},
        {u"&#65601;", u"A"},  // 65601 wraps to 65 in 16 bits
        {u"&#-65471;", u"A"},  // -65471 is 65 modulo 65536
        {u"&# 66 ;", u"B"},
        {u"&#+67;", u"C"},
        {u"&#68xyz;", u"D"},
        {u"&#;&#x;&#xg;", u"&#;&#x;&#xg;"},
        {u"&#0;", std::u16string(1, u'\0')},
        {u"&amp&lt;", u"&amp<"},
        {u"a&&lt;b", u"a&<b"},
        {u"tail&amp", u"tail&amp"},
        {u"&;", u"&;"},
    };
    for (const auto& c : cases) EXPECT_EQ(HtmlText::DecodeEntities(c.in), c.out) << std::u16string(c.in).size();
}

TEST(HtmlTagNumbers, ParseNumberReadsNumbersAndNamedValues)
{
    constexpr double Inf = std::numeric_limits<double>::infinity();
    const struct {
        const char16_t* in;
        std::optional<double> out;
    } cases[] = {
        {u"12", 12},         {u"-3.5", -3.5},  {u"1e3", 1000},     {u".5", 0.5},
        {u"-inf", -Inf},     {u"-Infinity", -Inf}, {u"+INF", Inf}, {u"infinity", Inf},
        {u"12px", std::nullopt}, {u" 12", std::nullopt}, {u"12 ", std::nullopt}, {u"", std::nullopt},
        {u"--1", std::nullopt}, {u"+-inf", std::nullopt}, {u"abc", std::nullopt}, {u" inf ", Inf},
        {u" -inf", -Inf},
    };
    for (const auto& c : cases) EXPECT_EQ(HtmlText::ParseNumber(c.in), c.out) << std::u16string(c.in).size();
    const auto nan = HtmlText::ParseNumber(u"nan");
    ASSERT_TRUE(nan.has_value());
    EXPECT_TRUE(std::isnan(*nan));
    const auto nanUpper = HtmlText::ParseNumber(u"-NaN");
    ASSERT_TRUE(nanUpper.has_value());
    EXPECT_TRUE(std::isnan(*nanUpper));
}

}  // namespace
