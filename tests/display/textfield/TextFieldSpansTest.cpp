// HTML spans and the per-character attributes they give.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/text/FlashTextModel.h"
#include "tests/display/textfield/TextFieldFixtures.h"

namespace {

using Span = TextFieldObject::HtmlSpan;
using SpanList = std::vector<TextFieldObject::SpanPtr>;

SpanList ReadSpans(std::u16string_view html, std::u16string* text = nullptr)
{
    SpanList spans;
    std::u16string plain = TextFieldObject::ParseHtmlIntoSpans(html, true, &spans);
    if (text) *text = plain;
    return spans;
}

TEST(TextFieldSpanParser, PlainTextOfTheHtml)
{
    struct Case {
        std::u16string_view html;
        bool multiline;
        std::u16string_view text;
    } cases[] = {
        {u"<p>a</p><p>b</p>", true, u"a\nb\n"},
        {u"<p>a</p><p>b</p>", false, u"ab"},
        {u"a</p>b", true, u"ab"},  // a closing P without an opening one adds nothing
        {u"a<br>b<sbr/>c", true, u"a\nb\nc"},
        {u"<li>a</li><li>b</li>", true, u"a\nb\n"},
        {u"x<li>a</li>", true, u"x\na\n"},
        {u"&amp;&lt;&#65;", true, u"&<A"},
        {u"&bogus; &", true, u"&bogus; &"},
        {u"&aaaaaaaaaaaaaa;", true, u"&aaaaaaaaaaaaaa;"},  // longer than 13 characters
        {u"a<b", true, u"a<b"},                              // no ">" after the "<"
        {u"<B >bold</ B>\r\nend", true, u"bold\r\nend"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TextFieldObject::ParseHtmlIntoSpans(c.html, c.multiline, nullptr), c.text)
            << std::string(c.html.begin(), c.html.end());
}

TEST(TextFieldSpanParser, LinksFontsAndNesting)
{
    std::u16string text;
    SpanList spans = ReadSpans(u"<a href='x.html' target=\"_blank\">go</a>", &text);
    ASSERT_EQ(spans.size(), 1u);
    EXPECT_EQ(text, u"go");
    EXPECT_EQ(spans[0]->color, 0x0000FF) << "a link without a colour is blue";
    EXPECT_TRUE(spans[0]->underline);
    EXPECT_EQ(spans[0]->href, u"x.html");
    EXPECT_EQ(spans[0]->target, u"_blank");

    spans = ReadSpans(u"<font color='#FF0000'><a href='y'>go</a></font>");
    ASSERT_EQ(spans.size(), 2u);
    EXPECT_EQ(spans[1]->color, 0xFF0000) << "a link in a coloured FONT keeps the colour";

    spans = ReadSpans(u"<font size='12'>a<font size='+2'>b</font></font>");
    ASSERT_EQ(spans.size(), 2u);
    EXPECT_FLOAT_EQ(spans[1]->size, 14);
    EXPECT_EQ(spans[1]->start, 1);
    EXPECT_EQ(spans[1]->end, 2);
    EXPECT_EQ(spans[0]->end, 2);

    spans = ReadSpans(u"<font size='+2'>b</font>");
    EXPECT_FLOAT_EQ(spans[0]->size, -1);
    EXPECT_FLOAT_EQ(spans[0]->sizeDelta, 2);

    spans = ReadSpans(u"<b>ab<i>cd</b>ef");
    ASSERT_EQ(spans.size(), 2u);
    EXPECT_EQ(spans[0]->end, 4) << "closing B closes the I inside it too";
    EXPECT_EQ(spans[1]->end, 4);
    EXPECT_TRUE(spans[1]->bold && spans[1]->italic);

    spans = ReadSpans(u"<u>ab");
    ASSERT_EQ(spans.size(), 1u);
    EXPECT_EQ(spans[0]->end, 2) << "an unclosed element runs to the end";

    EXPECT_TRUE(ReadSpans(u"</i>ab<p>c</p>").empty()) << "a stray closing tag and P make no spans";
}

TEST(TextFieldSpanParser, ColoursAndAttributes)
{
    struct Case {
        std::u16string_view text;
        bool ok;
        int32_t color;
    } cases[] = {
        {u"#FF0000", true, 0xFF0000}, {u" 0x00ff00 ", true, 0x00FF00}, {u"#0x0000Ff", true, 0xFF},
        {u"#1FFFFFF", true, 0xFFFFFF}, {u"0000000123456", true, 0x123456}, {u"123456789", false, 0},
        {u"", false, 0}, {u"#", false, 0}, {u"#GG", false, 0}, {u"# 12 3", false, 0},
    };
    for (const Case& c : cases) {
        int32_t color = -7;
        EXPECT_EQ(TextFieldObject::ParseHtmlColor(c.text, color), c.ok) << std::string(c.text.begin(), c.text.end());
        if (c.ok) EXPECT_EQ(color, c.color);
    }

    const auto pairs = TextFieldObject::ParseTagAttributes(u"face=\"Arial\" size=12 COLOR='#fff' FACE=x a=&amp; lone");
    ASSERT_EQ(pairs.size(), 5u);
    EXPECT_EQ(TextFieldObject::FindAttribute(pairs, u"face"), u"x") << "a repeated name replaces the value";
    EXPECT_EQ(TextFieldObject::FindAttribute(pairs, u"size"), u"12");
    EXPECT_EQ(TextFieldObject::FindAttribute(pairs, u"color"), u"#fff");
    EXPECT_EQ(TextFieldObject::FindAttribute(pairs, u"A"), u"&");
    EXPECT_EQ(TextFieldObject::FindAttribute(pairs, u"lone"), u"");
    EXPECT_FALSE(TextFieldObject::FindAttribute(pairs, u"href").has_value());
}

TEST(TextFieldSpans, PerCharacterColoursSizesAndUnderlines)
{
    auto* field = GcNew<TextFieldObject>();
    field->html = 1;
    field->SetHtmlSource(u"ab<font color='#FF0000' size='600'>cd</font><u><font size='0'>e</font></u>f", true, true);
    ASSERT_EQ(field->GetText(), u"abcdef");
    ASSERT_TRUE(field->SpansCurrent());
    EXPECT_TRUE(field->GetPendingHtmlSource().has_value());

    const auto colors = field->GetCharacterColors();
    ASSERT_TRUE(colors);
    const uint32_t black = 0xFF000000, red = 0xFF0000FF;  // red in the low byte
    EXPECT_EQ(*colors, (std::vector<uint32_t>{black, black, red, red, black, black}));
    EXPECT_EQ(field->GetCharacterColors(), colors) << "cached";

    const auto sizes = field->GetCharacterSizes();
    ASSERT_TRUE(sizes);
    EXPECT_EQ(*sizes, (std::vector<float>{240, 240, 10240, 10240, 20, 240})) << "clamped to 1..512 px";

    const auto mask = field->GetUnderlineMask();
    ASSERT_TRUE(mask);
    EXPECT_EQ(*mask, (std::vector<bool>{false, false, false, false, true, false}));
    EXPECT_TRUE(field->HasUnderline());
    EXPECT_FALSE(field->HasLinks());

    field->SetText(u"abcdef");
    EXPECT_TRUE(field->SpansCurrent()) << "the same text again";
    field->SetText(u"abcdeg");
    EXPECT_FALSE(field->SpansCurrent());
    EXPECT_FALSE(field->GetCharacterColors());
    EXPECT_FALSE(field->GetCharacterSizes());
    EXPECT_FALSE(field->HasUnderline());
}

TEST(TextFieldSpans, RelativeSizesAddToTheFieldsSize)
{
    auto* field = GcNew<TextFieldObject>();
    field->SetHtmlSource(u"<font size='+2'>a</font>b", true, true);
    const auto sizes = field->GetCharacterSizes();
    ASSERT_TRUE(sizes);
    EXPECT_EQ(*sizes, (std::vector<float>{280, 240}));
}

TEST(TextFieldSpans, LinksByIndex)
{
    auto* field = GcNew<TextFieldObject>();
    field->SetHtmlSource(u"a<a href='one' target='t'>bc</a>d", true, true);
    std::optional<std::u16string> target;
    EXPECT_EQ(field->GetLinkAt(1, target), u"one");
    EXPECT_EQ(target, u"t");
    EXPECT_FALSE(field->GetLinkAt(0, target).has_value());
    EXPECT_FALSE(field->GetLinkAt(4, target).has_value());
    EXPECT_TRUE(field->HasLinks());
    field->url = u"field";
    EXPECT_EQ(field->GetLinkAt(3, target), u"field");
}

TEST(TextFieldSpans, ModelRunsMakeSpansOnlyWhenTheyDiffer)
{
    using Display::FlashRunFormat;
    auto* field = GcNew<TextFieldObject>();
    field->SetText(u"abcd");
    auto plain = std::make_shared<FlashRunFormat>();
    auto spaced = FlashRunFormat::Copy(*plain);
    spaced->letterSpacing = 2;
    auto alike = FlashRunFormat::Copy(*plain);

    std::vector<Display::FlashTextRun> runs{{2, plain}, {2, alike}};
    field->SetSpansFromRuns(&runs);
    EXPECT_TRUE(field->GetSpans().empty()) << "runs alike in every compared property";

    runs = {{2, plain}, {2, spaced}};
    const int32_t generation = field->GetFormatGeneration();
    field->SetSpansFromRuns(&runs);
    ASSERT_EQ(field->GetSpans().size(), 2u) << "letter spacing belongs to the font group";
    EXPECT_EQ(field->GetFormatGeneration(), generation + 1);
    const Span& second = *field->GetSpans()[1];
    EXPECT_EQ(second.start, 2);
    EXPECT_EQ(second.end, 4);
    EXPECT_TRUE(second.explicitStyle);
    EXPECT_TRUE(second.hasAlign);
    EXPECT_FLOAT_EQ(second.leading, 0);

    runs = {{2, plain}, {2, alike}};
    field->SetSpansFromRuns(&runs);
    EXPECT_TRUE(field->GetSpans().empty()) << "alike runs clear earlier spans";
}

TEST(TextFieldSpans, FacesResolveToOtherEmbeddedFonts)
{
    TextFieldObject* field = TextFieldTest::MakeField({.text = u""});
    auto other = TextFieldTest::MakeTestFont();
    int32_t asked = 0;
    field->fontResolver = [&](TextFieldObject&, const std::u16string& name, bool b, bool) {
        ++asked;
        return name == u"Other" && b ? std::make_pair(other, 42) : std::make_pair(TextFieldObject::FontPtr(), -1);
    };
    field->SetHtmlSource(u"a<font face='Other'><b>b</b>c</font><font face='testfont'>d</font>", true, true);
    const auto fonts = field->GetCharacterFonts();
    ASSERT_TRUE(fonts);
    ASSERT_EQ(fonts->size(), 4u);
    EXPECT_EQ((*fonts)[0], field->embeddedFont);
    EXPECT_EQ((*fonts)[1], other);
    EXPECT_EQ((*fonts)[2], field->embeddedFont) << "the resolver has no plain Other";
    EXPECT_EQ((*fonts)[3], field->embeddedFont) << "the field's own face needs no resolver";
    EXPECT_EQ(field->GetFontId(other.get()), 42);
    EXPECT_EQ(field->GetFontId(field->embeddedFont.get()), -1);
    const int32_t calls = asked;
    field->GetCharacterFonts();
    EXPECT_EQ(asked, calls) << "cached";
}

}  // namespace
