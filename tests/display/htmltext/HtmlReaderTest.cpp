// The HTML text reader: text and breaks, the tag set with its attributes, white space by
// version and condenseWhite, style-sheet lookups, where reading stops, and the bounds on
// nesting.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "display/text/HtmlTextReader.h"
#include "tests/display/htmltext/HtmlTextFixtures.h"

namespace {

using namespace HtmlTextTest;

TEST(HtmlTextReader, ParagraphBreaksFollowMultilineAndVersion)
{
    const struct {
        const char16_t* html;
        bool multiline;
        int32_t version;
        std::u16string text;
    } cases[] = {
        {u"<p>Hello</p>", true, 10, u"Hello\r"},
        {u"<p>Hello</p>", false, 7, u"Hello"},
        {u"<p>Hello</p>", false, 6, u"Hello\r"},
        {u"a<br>b", false, 8, u"ab"},
        {u"a<sbr>b", false, 8, u"a\rb"},
        {u"a<br/>b", true, 8, u"a\rb"},
        {u"<p>a</p>\n<p>b</p>", true, 8, u"a\r\rb\r"},
        {u"<p>a</p>\n<p>b</p>", true, 7, u"a\rb\r"},  // blank segments vanish below 8
        {u"x\r\ny", true, 10, u"x\r\ry"},
        {u"</p>text</p>", true, 10, u"text"},   // unmatched closing tags do nothing
        {u"<p/>a", true, 10, u"\ra"},           // a self-closing P closes at once
        {u"<P>a</P >", true, 10, u"a\r"},
        {u"", true, 10, u""},
    };
    for (const auto& c : cases) {
        ReadSettings settings;
        settings.multiline = c.multiline;
        settings.swfVersion = c.version;
        const ReadResult r = Read(c.html, settings);
        EXPECT_EQ(r.text, c.text) << std::u16string(c.html).size() << " v" << c.version;
        EXPECT_EQ(r.RunTotal(), r.text.size());
    }
}

TEST(HtmlTextReader, ListItemsBreakAndCarryBullets)
{
    const ReadResult r = Read(u"<li>one</li><li>two</li>");
    EXPECT_EQ(r.text, u"one\rtwo\r");
    for (size_t i = 0; i < r.text.size(); ++i) EXPECT_TRUE(r.At(i).bullet) << i;

    const ReadResult after = Read(u"<b>x</b><li>y</li>");
    ASSERT_EQ(after.text, u"x\ry\r");
    EXPECT_FALSE(after.At(1).bullet) << "the break before an item is in the parent's format";
    EXPECT_FALSE(after.At(1).bold);
    EXPECT_TRUE(after.At(2).bullet);
}

TEST(HtmlTextReader, ParagraphBreakTakesTheLastClosedFont)
{
    ReadSettings settings;
    settings.base = ArialBase();
    const ReadResult r = Read(u"<p><b><a href=\"u\"><font face=\"Verdana\" size=\"20\">x</font></a></b></p>", settings);
    ASSERT_EQ(r.text, u"x\r");
    const FlashRunFormat& brk = r.At(1);
    EXPECT_EQ(brk.font, u"Verdana");
    EXPECT_EQ(brk.size, 20);
    EXPECT_FALSE(brk.bold);
    EXPECT_EQ(brk.url, u"");

    const ReadResult noFont = Read(u"<font face=\"Verdana\"><p>x</p></font>", settings);
    ASSERT_EQ(noFont.text, u"x\r");
    EXPECT_EQ(noFont.At(1).font, u"Arial") << "without a closed FONT, the base's font group";
}

TEST(HtmlTextReader, FontAttributes)
{
    const struct {
        const char16_t* html;
        int32_t version;
        std::optional<double> baseSize;
        double size;
        uint32_t color;
        bool kerning;
        double letterSpacing;
    } cases[] = {
        {u"<font size=\"+4\">x", 10, 12, 16, 0, false, 0},
        {u"<font size=\"+4\">x", 10, std::nullopt, 12, 0, false, 0},  // no size to add to: unchanged
        {u"<font size=\"-20\">x", 10, 12, 1, 0, false, 0},
        {u"<font size=\"300\">x", 12, 12, 127, 0, false, 0},
        {u"<font size=\"300\">x", 13, 12, 300, 0, false, 0},
        {u"<font size=\"12.5\">x", 10, 20, 12, 0, false, 0},
        {u"<font size=\"pt\">x", 10, 20, 20, 0, false, 0},
        {u"<font color=\"#FFF\">x", 10, 12, 12, 0xFFF, false, 0},
        {u"<font color=\"# 12ab34\">x", 10, 12, 12, 0x12AB34, false, 0},
        {u"<font color=\"#1234567890\">x", 10, 12, 12, 0x567890, false, 0},
        {u"<font color=\"red\">x", 10, 12, 12, 0, false, 0},
        {u"<font kerning=\"1\">x", 8, 12, 12, 0, true, 0},
        {u"<font kerning=\"1\">x", 7, 12, 12, 0, false, 0},
        {u"<font kerning=\"1\"><font kerning=\"0\">x", 8, 12, 12, 0, false, 0},
        {u"<font letterspacing=\"2.5\">x", 10, 12, 12, 0, false, 2.5},
    };
    for (const auto& c : cases) {
        ReadSettings settings;
        settings.swfVersion = c.version;
        auto base = std::make_shared<FlashTextFormat>();
        base->size = c.baseSize;
        settings.base = base;
        const ReadResult r = Read(c.html, settings);
        SCOPED_TRACE(::testing::Message() << std::u16string(c.html).size() << " v" << c.version);
        ASSERT_EQ(r.text, u"x");
        EXPECT_EQ(r.At(0).size, c.size);
        EXPECT_EQ(r.At(0).color, c.color);
        EXPECT_EQ(r.At(0).kerning, c.kerning);
        EXPECT_EQ(r.At(0).letterSpacing, c.letterSpacing);
    }

    auto spaced = std::make_shared<FlashTextFormat>();
    spaced->letterSpacing = 3;
    ReadSettings settings;
    settings.base = spaced;
    EXPECT_EQ(Read(u"<font letterspacing=\"wide\">x", settings).At(0).letterSpacing, 0)
        << "a value that is no number unsets the inherited spacing";
}

TEST(HtmlTextReader, TextFormatAttributes)
{
    auto base = std::make_shared<FlashTextFormat>();
    base->tabStops = std::make_shared<const Display::TabStopList>(Display::TabStopList{5});
    ReadSettings settings;
    settings.base = base;
    const ReadResult r = Read(
        u"<textformat LeftMargin=\"10\" rightmargin=\"2.5\" indent=\"-3\" blockindent=\"x\" leading=\"4\" "
        u"tabstops=\" 10, 20,oops,30 \">a</textformat><textformat tabstops=\"none\">b</textformat>c",
        settings);
    ASSERT_EQ(r.text, u"abc");
    const FlashRunFormat& a = r.At(0);
    EXPECT_EQ(a.leftMargin, 10);
    EXPECT_EQ(a.rightMargin, 2.5);
    EXPECT_EQ(a.indent, -3);
    EXPECT_EQ(a.blockIndent, 0) << "not a number: unset, so the default";
    EXPECT_EQ(a.leading, 4);
    ASSERT_NE(a.tabStops, nullptr);
    EXPECT_EQ(*a.tabStops, (Display::TabStopList{10, 20, 30}));
    ASSERT_NE(r.At(1).tabStops, nullptr);
    EXPECT_TRUE(r.At(1).tabStops->empty()) << "a list without numbers still replaces the inherited one";
    EXPECT_EQ(*r.At(2).tabStops, (Display::TabStopList{5}));
}

TEST(HtmlTextReader, LinksAndAlignment)
{
    const ReadResult link = Read(u"<a HREF=\"page?a=1&amp;b=2\" target=\"_blank\">go</a>");
    ASSERT_EQ(link.text, u"go");
    EXPECT_EQ(link.At(0).url, u"page?a=1&amp;b=2") << "references in attributes stay as written";
    EXPECT_EQ(link.At(0).target, u"_blank");

    const struct {
        const char16_t* html;
        const char16_t* align;
    } aligns[] = {
        {u"<p align=\"CENTER\">x</p>", u"center"},
        {u"<p align=\"middle\">x</p>", u"left"},
        {u"<p align=\"justify\">x</p>", u"justify"},
        {u"<p align=\"right\"><p>x</p></p>", u"right"},
    };
    for (const auto& c : aligns) EXPECT_EQ(Read(c.html).At(0).align, c.align) << std::u16string(c.html).size();
}

TEST(HtmlTextReader, MisnestedTagsAreIgnoredUntilTheyMatch)
{
    const ReadResult r = Read(u"<b>x<i>y</b>z</i>w");
    ASSERT_EQ(r.text, u"xyzw");
    EXPECT_TRUE(r.At(0).bold && !r.At(0).italic);
    EXPECT_TRUE(r.At(1).bold && r.At(1).italic);
    EXPECT_TRUE(r.At(2).bold && r.At(2).italic) << "the closing B did not match and was ignored";
    EXPECT_TRUE(r.At(3).bold && !r.At(3).italic);
}

TEST(HtmlTextReader, ReadingStopsAtWhatCannotBeRead)
{
    const struct {
        const char16_t* html;
        std::u16string text;
    } cases[] = {
        {u"<font size=12>x</font>", u""},
        {u"ab<font size=12>x</font>", u"ab"},
        {u"<font size='12'>x</font>", u"x"},
        {u"<!-- note -->word", u"word"},
        {u"<![CDATA[<b>gone</b>]]>word", u"word"},
        {u"<?pi x?>word", u"word"},
        {u"before<!-- never closed <b>after", u"before"},
        {u"a<", u"a"},
        {u"a<b", u"a"},
        {u"x&lt;y&#65;&bogus;", u"x<yA&bogus;"},
    };
    for (const auto& c : cases) {
        const ReadResult r = Read(c.html);
        EXPECT_EQ(r.text, c.text) << std::u16string(c.html).size();
        if (r.text.empty()) {
            ASSERT_EQ(r.runs.size(), 1u);
            EXPECT_EQ(r.runs[0].count, 0);
        }
    }
}

TEST(HtmlTextReader, WhiteSpaceByVersionAndCondenseWhite)
{
    ReadSettings condense;
    condense.condenseWhite = true;
    condense.swfVersion = 10;
    EXPECT_EQ(Read(u"<p>  a   b  </p><p> c</p>", condense).text, u"a b \rc\r");
    EXPECT_EQ(Read(u"x\r\ny", condense).text, u"x y");
    EXPECT_EQ(Read(u"  lead <b> in </b>  bold", condense).text, u"lead in bold");

    condense.swfVersion = 7;
    EXPECT_EQ(Read(u"<p>  a  </p>", condense).text, u" a \r") << "no trimming up to version 7";

    ReadSettings v7;
    v7.swfVersion = 7;
    EXPECT_EQ(Read(u"<b>a</b> <i>b</i>", v7).text, u"ab");
    ReadSettings v8;
    v8.swfVersion = 8;
    EXPECT_EQ(Read(u"<b>a</b> <i>b</i>", v8).text, u"a b");
    EXPECT_EQ(Read(u"a\nb", v8).text, u"a\rb");
}

TEST(HtmlTextReader, TrimCondensedSpacesKeepsFormatsInStep)
{
    std::u16string text = u"  a  \r  b ";
    std::vector<RunFormatPtr> formats;
    for (size_t i = 0; i < text.size(); ++i) {
        auto f = std::make_shared<FlashRunFormat>();
        f->size = double(i);
        formats.push_back(f);
    }
    Display::HtmlText::TrimCondensedSpaces(text, formats);
    EXPECT_EQ(text, u"a \rb ");
    std::vector<double> sizes;
    for (const RunFormatPtr& f : formats) sizes.push_back(f->size);
    EXPECT_EQ(sizes, (std::vector<double>{2, 3, 5, 8, 9})) << "each kept character keeps its own format";
}

TEST(HtmlTextReader, StylesApplyInTheirOrder)
{
    auto pCenter = std::make_shared<FlashTextFormat>();
    pCenter->align = u"center";
    pCenter->color = 0x111111;
    auto warn = std::make_shared<FlashTextFormat>();
    warn->color = 0xFF0000;
    warn->font = u"";
    auto link = std::make_shared<FlashTextFormat>();
    link->url = u"styled";
    auto item = std::make_shared<FlashTextFormat>();
    item->bold = true;
    std::vector<std::u16string> asked;
    ReadSettings settings;
    settings.base = ArialBase();
    settings.lookup = Sheet({{u"p", pCenter}, {u".warn", warn}, {u"a", link}, {u"li", item}}, &asked);

    const ReadResult p = Read(u"<p>x</p><p align=\"right\">y</p><p class=\"WARN\">z</p>", settings);
    ASSERT_EQ(p.text, u"x\ry\rz\r");
    EXPECT_EQ(p.At(0).align, u"center");
    EXPECT_EQ(p.At(0).color, 0x111111u);
    EXPECT_EQ(p.At(2).align, u"right") << "the align attribute wins over the style";
    EXPECT_EQ(p.At(4).color, 0xFF0000u) << "the class style wins over the tag style, its value lower-cased";
    EXPECT_EQ(p.At(4).font, u"Arial") << "an empty style font leaves the inherited one";

    const ReadResult a = Read(u"<a href=\"attr\">l</a>", settings);
    EXPECT_EQ(a.At(0).url, u"styled") << "a style's url wins over href";
    EXPECT_TRUE(Read(u"<li>i</li>", settings).At(0).bold);

    asked.clear();
    const ReadResult ignored = Read(u"<font class=\"warn\"><b class=\"warn\"><span>s</span></b></font>", settings);
    EXPECT_EQ(ignored.At(0).color, 0u);
    EXPECT_TRUE(asked.empty()) << "FONT, B and a SPAN without class ask nothing";
    EXPECT_EQ(Read(u"<span class=\"missing\">s</span>", settings).At(0).color, 0u);
    EXPECT_EQ(Read(u"<span class=\"warn\">s</span>", settings).At(0).color, 0xFF0000u);

    ReadSettings plain;
    plain.base = ArialBase();
    ReadSettings emptyLookup = plain;
    emptyLookup.lookup = Display::HtmlStyleLookup();
    const std::u16string html = u"<p class=\"warn\">x<span class=\"a\">y</span></p>";
    const ReadResult withEmpty = Read(html, emptyLookup);
    const ReadResult without = Read(html, plain);
    ASSERT_EQ(withEmpty.runs.size(), without.runs.size());
    for (size_t i = 0; i < without.runs.size(); ++i)
        EXPECT_TRUE(FlashRunFormat::Equals(*without.runs[i].format, withEmpty.runs[i].format.get()));
}

TEST(HtmlTextReader, UnknownTagsUseTheirOwnStyleAndDisplay)
{
    auto block = std::make_shared<FlashTextFormat>();
    block->display = u"block";
    block->italic = true;
    auto none = std::make_shared<FlashTextFormat>();
    none->display = u"none";
    auto inlineStyle = std::make_shared<FlashTextFormat>();
    inlineStyle->display = u"inline";
    ReadSettings settings;
    settings.multiline = false;
    settings.lookup = Sheet({{u"title", block}, {u"secret", none}, {u"em", inlineStyle}});

    const ReadResult title = Read(u"<title>T</title>x", settings);
    EXPECT_EQ(title.text, u"T\rx");
    EXPECT_TRUE(title.At(0).italic);
    EXPECT_EQ(title.At(0).display, u"block");

    EXPECT_EQ(Read(u"a<secret>hidden<b>too</b><br><sbr></secret>b", settings).text, u"a\r\rb")
        << "hidden text is dropped; its SBR and its end still break, and the B inside takes the pending break";
    EXPECT_EQ(Read(u"a<secret>hidden</secret>b", settings).text, u"a\rb");
    EXPECT_EQ(Read(u"a<secret>h<title>shown</title>h</secret>b", settings).text, u"ashown\rb")
        << "a tag outside the set resets display before its own style";
    EXPECT_EQ(Read(u"<em>e</em>m", settings).text, u"em");
    EXPECT_EQ(Read(u"<unstyled>u</unstyled>", settings).text, u"u");
}

TEST(HtmlTextReader, RunsShareRecordsAndMergeEqualNeighbours)
{
    const ReadResult r = Read(u"ab<b></b>cd<i>e</i>");
    ASSERT_EQ(r.text, u"abcde");
    ASSERT_EQ(r.runs.size(), 2u);
    EXPECT_EQ(r.runs[0].count, 4);
    EXPECT_EQ(r.runs[1].count, 1);
    EXPECT_TRUE(r.runs[1].format->italic);
}

TEST(HtmlTextReader, DeepNestingIsBounded)
{
    const size_t depth = Display::HtmlText::MaxFormattedDepth;
    std::u16string html;
    for (size_t i = 0; i < depth; ++i) html += u"<span>";
    html += u"<b>x</b>";  // one level too deep to format
    for (size_t i = 0; i < depth; ++i) html += u"</span>";
    html += u"<b>y</b>";
    const ReadResult r = Read(html);
    ASSERT_EQ(r.text, u"xy");
    EXPECT_FALSE(r.At(0).bold) << "beyond the limit an element takes its parent's format";
    EXPECT_TRUE(r.At(1).bold) << "the deep elements still paired with their closing tags";

    std::u16string deep;
    for (int i = 0; i < 100000; ++i) deep += u"<font size=\"+1\"><li>";
    deep += u"end";
    ReadSettings v13;
    v13.swfVersion = 13;
    v13.base = ArialBase();
    const ReadResult many = Read(deep, v13);
    EXPECT_EQ(many.text.substr(many.text.size() - 3), u"end");
    EXPECT_EQ(many.At(many.text.size() - 1).size, 12 + double(depth / 2)) << "sizes grew only while formatted";
}

}  // namespace
