// Line breaking, measuring and the field's own layout, with the fixed test font: every
// expected value is worked out from the font's advances (see TextFieldFixtures.h).

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "display/stage/Stage.h"
#include "tests/display/textfield/TextFieldFixtures.h"

namespace {

using TextFieldTest::FieldSpec;
using TextFieldTest::MakeField;

struct LineExpect {
    int32_t start, end, nextStart;
    float width, fullWidth;
};

void ExpectLines(const std::vector<TextLineBox>& lines, const std::vector<LineExpect>& expected, const char* name)
{
    ASSERT_EQ(lines.size(), expected.size()) << name;
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].start, expected[i].start) << name << " line " << i;
        EXPECT_EQ(lines[i].end, expected[i].end) << name << " line " << i;
        EXPECT_EQ(lines[i].nextStart, expected[i].nextStart) << name << " line " << i;
        EXPECT_FLOAT_EQ(lines[i].width, expected[i].width) << name << " line " << i;
        EXPECT_FLOAT_EQ(lines[i].fullWidth, expected[i].fullWidth) << name << " line " << i;
    }
}

TEST(TextLineBreaking, BreakRuleTable)
{
    struct Case {
        std::u16string_view text;
        int32_t index;
        bool allowed;
    } cases[] = {
        {u"abc def", 4, true},             // after a space
        {u"abc def", 3, false},            // never before a space
        {u"ab-cd", 3, true},               // after a hyphen
        {u"ab-cd", 2, false},              // Latin letters hold together
        {u"abc", 0, true},                 // the text's ends
        {u"abc", 3, true},
        {u"\u4E2D\u6587", 1, true},        // CJK breaks between characters
        {u"\u4E2D\u3002", 1, false},       // never before the full stop
        {u"\u4E2D\u3001", 1, false},       // nor the comma
        {u"\u300C\u4E2D", 1, false},       // never after an opening bracket
        {u"\u4E2D\uFF09", 1, false},       // nor before a closing parenthesis
        {u"\uFF08\u4E2D", 1, false},       // nor after an opening one
        {u"\u4E2Da", 1, true},             // one side CJK is enough
        {u"a\xD83D\xDE00", 2, false},      // a surrogate pair stays whole
        {u"a(b", 2, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TextFieldObject::IsBreakAllowed(c.text, c.index), c.allowed)
            << "index " << c.index << " of a text of " << c.text.size();
}

TEST(TextLineBreaking, WrappedLinesFollowBreaksAndCutLongWords)
{
    // Available width = field width - 80 twips of gutters.
    struct Case {
        const char* name;
        std::u16string_view text;
        int32_t available;
        std::vector<LineExpect> lines;
    } cases[] = {
        // Two words of 300 twips and a 50-twip space in 500: the space stays on line 1.
        {"two words", u"abc def", 500, {{0, 4, 4, 300, 350}, {4, 7, 7, 300, 300}}},
        {"hyphen", u"ab-cd", 350, {{0, 3, 3, 300, 300}, {3, 5, 5, 200, 200}}},
        {"long word", u"abcdefgh", 350, {{0, 3, 3, 300, 300}, {3, 6, 6, 300, 300}, {6, 8, 8, 200, 200}}},
        // A character wider than the line still gets a line of its own.
        {"wide char", u"aWa", 350, {{0, 1, 1, 100, 100}, {1, 2, 2, 1000, 1000}, {2, 3, 3, 100, 100}}},
        // 100 + 50 + 50 + 100 twips in 120: the pair is never split.
        {"surrogates", u"a\xD83D\xDE00z", 120, {{0, 1, 1, 100, 100}, {1, 3, 3, 100, 100}, {3, 4, 4, 100, 100}}},
        // CJK at 256 twips each in 600: two per line, but the full stop never starts one.
        {"kinsoku", u"\u4E2D\u6587\u65E5\u3002\u672C", 600,
         {{0, 2, 2, 512, 512}, {2, 4, 4, 512, 512}, {4, 5, 5, 256, 256}}},
        // A paragraph break ends a line and the next starts after it; the text's final
        // break leaves an empty last line.
        {"paragraphs", u"ab\rcd\r", 1000, {{0, 2, 3, 200, 200}, {3, 5, 6, 200, 200}, {6, 6, 6, 0, 0}}},
        {"empty", u"", 1000, {{0, 0, 0, 0, 0}}},
    };
    for (const Case& c : cases) {
        TextFieldObject* field = MakeField({.widthTwips = c.available + 80, .text = c.text, .wordWrap = true});
        ExpectLines(field->BreakLines(field->GetText(), float(c.available)), c.lines, c.name);
    }
}

TEST(TextLineBreaking, KinsokuCanPushTwoCharactersDown)
{
    // "中文。" in 600: the full stop cannot start a line, so it takes the character before
    // it along: a line of one, then a line of two.
    TextFieldObject* field = MakeField({.widthTwips = 680, .text = u"\u4E2D\u6587\u3002", .wordWrap = true});
    ExpectLines(field->BreakLines(field->GetText(), 600), {{0, 1, 1, 256, 256}, {1, 3, 3, 512, 512}}, "kinsoku");
}

TEST(TextLineBreaking, JustifiedLinesSpreadTheRestOverTheirSpacesButNotTheLast)
{
    // "ab cd " fits 500 with a visible 450: one space takes the 50 left over.
    TextFieldObject* field = MakeField({.widthTwips = 580, .text = u"ab cd ef\rab", .wordWrap = true, .align = 3});
    const std::vector<TextLineBox> lines = field->BreakLines(field->GetText(), 500);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_FLOAT_EQ(lines[0].justifyExtra, 50);
    EXPECT_FLOAT_EQ(lines[1].justifyExtra, 0) << "last line of a paragraph";
    EXPECT_FLOAT_EQ(lines[2].justifyExtra, 0) << "last line of the text";
}

TEST(TextLineBreaking, IndentsAndBlockIndentsOffsetLines)
{
    TextFieldObject* field = MakeField({.widthTwips = 880, .text = u"abc def ghi", .wordWrap = true});
    field->indent = 200;
    field->blockIndent = 100;
    // First line: offset 300, space 500 -> "abc "; later lines: offset 100, space 700.
    const std::vector<TextLineBox> lines = field->BreakLines(field->GetText(), 800);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_FLOAT_EQ(lines[0].xOffset, 300);
    EXPECT_EQ(lines[0].end, 4);
    EXPECT_FLOAT_EQ(lines[0].width, 400) << "visible width plus the block offset";
    EXPECT_FLOAT_EQ(lines[1].xOffset, 100);
    EXPECT_EQ(lines[1].start, 4);
    EXPECT_EQ(lines[1].end, 11);
}

TEST(TextMeasuring, AdvancesKerningSmallTextAndLetterSpacing)
{
    TextFieldObject* field = MakeField({.text = u""});
    EXPECT_FLOAT_EQ(field->MeasureAdvance(u'a', -1), 100);
    EXPECT_FLOAT_EQ(field->MeasureAdvance(u' ', -1), 50);
    EXPECT_FLOAT_EQ(field->MeasureAdvance(u'A', u'V'), 100) << "kerning is off";
    field->kerning = 1;
    EXPECT_FLOAT_EQ(field->MeasureAdvance(u'A', u'V'), 0);
    EXPECT_FLOAT_EQ(field->MeasureAdvance(u'A', u'\r'), 100) << "no kerning against a line end";
    EXPECT_FLOAT_EQ(field->MeasureAdvance(u'#', -1), 0) << "a character the font lacks";
    field->letterSpacing = 1.5f;
    EXPECT_FLOAT_EQ(field->MeasureAdvance(u'a', -1), 130);

    // SmallText fonts measure whole pixels: 400 units at 250 twips is 97 twips, rounded
    // up to 100; 200 units is 48, rounded up to 60.
    auto font = TextFieldTest::MakeTestFont();
    font->smallText = true;
    field->letterSpacing = 0;
    EXPECT_FLOAT_EQ(field->MeasureEmbeddedAdvance(*font, u'a', -1, 250), 100);
    EXPECT_FLOAT_EQ(field->MeasureEmbeddedAdvance(*font, u' ', -1, 250), 60);
    font->smallText = false;
    EXPECT_FLOAT_EQ(field->MeasureEmbeddedAdvance(*font, u'a', -1, 250), 97);
}

TEST(TextMeasuring, TabStops)
{
    auto* device = GcNew<TextFieldObject>();  // device text at 240 twips, no provider
    EXPECT_FLOAT_EQ(device->DistanceToNextTab(0, nullptr), 648);
    EXPECT_FLOAT_EQ(device->DistanceToNextTab(100, nullptr), 548);
    EXPECT_FLOAT_EQ(device->DistanceToNextTab(648, nullptr), 648);
    const std::vector<int32_t> stops{100, 300};
    EXPECT_FLOAT_EQ(device->DistanceToNextTab(150, &stops), 150);
    EXPECT_FLOAT_EQ(device->DistanceToNextTab(300, &stops), 0);
    EXPECT_FLOAT_EQ(device->DistanceToNextTab(0, &stops), 100);

    // With the embedded font: rint(200 twips of line x 1.979) = 396.
    TextFieldObject* field = MakeField({.text = u"a\tb"});
    EXPECT_FLOAT_EQ(field->DistanceToNextTab(0, nullptr), 396);
    // The tab after "a" (100) runs to 396; "b" follows.
    field->SetWordWrap(true);
    const std::vector<TextLineBox> lines = field->BreakLines(field->GetText(), 2000);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_FLOAT_EQ(lines[0].fullWidth, 496);
}

TEST(TextFieldLayout, MeasurementsOfPlainAndWrappedFields)
{
    struct Case {
        const char* name;
        FieldSpec spec;
        int32_t leading;
        int32_t lines;
        float textWidth;
        float textHeight;
    } cases[] = {
        // Dynamic fields: a final line break counts as a line, not as height.
        {"empty dynamic", {.text = u""}, 0, 1, 0, 0},
        {"empty input", {.text = u"", .input = true}, 0, 1, 0, 10},
        {"one line", {.text = u"abcd"}, 0, 1, 20, 10},
        {"final break", {.text = u"ab\r"}, 0, 2, 10, 10},
        {"final break input", {.text = u"ab\r", .input = true}, 0, 2, 10, 20},
        // Leading counts between lines only: 3 x 240 - 40 twips.
        {"leading", {.text = u"a\rb\rc"}, 40, 3, 5, 34},
        // Left-aligned wrapped lines measure their trailing spaces.
        {"wrapped", {.widthTwips = 580, .text = u"abc def", .wordWrap = true}, 0, 2, 17.5f, 20},
        // Aligned lines measure without them.
        {"wrapped right", {.widthTwips = 580, .text = u"abc def", .wordWrap = true, .align = 1}, 0, 2, 15, 20},
        {"wrapped final break", {.text = u"abc\r", .wordWrap = true}, 0, 2, 15, 10},
        {"multiline right", {.text = u"a\rabcd", .align = 1}, 0, 2, 20, 20},
    };
    for (const Case& c : cases) {
        TextFieldObject* field = MakeField(c.spec);
        field->leading = c.leading;
        EXPECT_EQ(field->GetLineCount(), c.lines) << c.name;
        EXPECT_FLOAT_EQ(field->GetTextWidth(), c.textWidth) << c.name;
        EXPECT_FLOAT_EQ(field->GetTextHeight(), c.textHeight) << c.name;
        EXPECT_FLOAT_EQ(field->GetLineHeight(), (200.0f + float(c.leading)) / 20) << c.name;
    }
}

TEST(TextFieldLayout, TextExtentFollowsAlignmentAndOffsets)
{
    // "abc def" in 500 with an indent of 200: line 1 covers 200..550 (trailing space
    // included), line 2 0..300.
    TextFieldObject* field = MakeField({.widthTwips = 580, .text = u"abc def", .wordWrap = true});
    field->indent = 200;
    EXPECT_FLOAT_EQ(field->GetTextWidth(), 27.5f);

    // Lines of 500 at offsets 0 and 300 in 1000: left 0..800; centred (shifts 250 and 100)
    // 250..900; right-aligned both end at 1000.
    field->align = 0;
    EXPECT_FLOAT_EQ(field->MeasureTextExtent(1000, {500, 500}, {0, 300}), 800);
    field->align = 2;
    EXPECT_FLOAT_EQ(field->MeasureTextExtent(1000, {500, 500}, {0, 300}), 650);
    // Centring shifts by whole halves: trunc(599) / 2.
    EXPECT_FLOAT_EQ(field->MeasureTextExtent(1000, {900, 401}, {0, 0}), 900);
    EXPECT_FLOAT_EQ(field->MeasureTextExtent(1000, {401, 100}, {0, 0}), 401);
    field->align = 1;
    EXPECT_FLOAT_EQ(field->MeasureTextExtent(1000, {500, 500}, {0, 300}), 500);
    field->bullet = 1;
    EXPECT_FLOAT_EQ(field->MeasureTextExtent(1000, {500, 500}, {0, 300}), 800) << "bullets are never shifted";
    EXPECT_FLOAT_EQ(field->MeasureTextExtent(1000, {}, {}), 0);
}

TEST(TextFieldLayout, AlignedLinesDropTrailingSpacesFromSwf8On)
{
    for (int32_t version : {7, 9}) {
        auto* stage = GcNew<Stage>();
        stage->objectVersionQuery = [version](DisplayObject&) { return version; };
        TextFieldObject* field = MakeField({.text = u"ab  \rab", .align = 1});
        stage->AddChild(field);
        // Widths 300 and 200 at SWF 7, both 200 later, right-aligned in 1920.
        EXPECT_FLOAT_EQ(field->GetTextWidth(), version > 7 ? 10.0f : 15.0f) << "SWF " << version;
    }
}

TEST(TextFieldLayout, PerCharacterSizesSetLineMetricsAndTables)
{
    // "ab" at 25.6 px (512 twips: letters 200, ascent 320, descent 80), "cd" at 12.8 px.
    TextFieldObject* field = MakeField({.text = u""});
    field->html = 1;
    field->SetHtmlSource(u"<font size=\"25.6\">ab</font>cd\rcd", true, true);
    ASSERT_EQ(field->GetText(), u"abcd\rcd");
    EXPECT_EQ(field->GetLineCount(), 2);
    EXPECT_FLOAT_EQ(field->GetTextWidth(), 30);
    // 400 twips for line 1 and 200 for line 2.
    EXPECT_FLOAT_EQ(field->GetTextHeight(), 30);
    EXPECT_EQ(field->GetLineTops(), (std::vector<float>{0, 20, 30}));
    EXPECT_EQ(field->GetLineBottoms(), (std::vector<float>{20, 30}));
}

TEST(TextFieldLayout, PasswordFieldsMeasureStars)
{
    TextFieldObject* field = MakeField({.text = u"W W"});
    EXPECT_FLOAT_EQ(field->GetTextWidth(), 102.5f);
    field->SetPassword(true);
    EXPECT_EQ(field->GetDisplayedText(), u"***");
    EXPECT_FLOAT_EQ(field->GetTextWidth(), 15);
}

TEST(TextFieldLayout, AnUnusableEmbeddedFontLeavesOneEmptyLine)
{
    TextFieldObject* field = MakeField({.text = u"abc\rdef"});
    field->embeddedFont.reset();
    field->leading = 60;
    field->InvalidateLayout();
    EXPECT_EQ(field->GetLineCount(), 1);
    EXPECT_FLOAT_EQ(field->GetTextWidth(), 0);
    EXPECT_FLOAT_EQ(field->GetLineHeight(), 15.8f);
    EXPECT_FLOAT_EQ(field->GetTextHeight(), 0);
}

}  // namespace

namespace {

TEST(TextFieldLayout, ParagraphLeadingsComeFromTheModelsRuns)
{
    // The first paragraph has 4 px of leading (which the field takes from its first run),
    // the second none: line 1 is 200 + 80 twips, line 2 200.
    TextFieldObject* field = MakeField({.text = u""});
    field->SetHtml(true);
    field->SetMultiline(true);
    field->SetHtmlText(u"<textformat leading='4'><p>ab</p></textformat><p>cd</p>", 10);
    ASSERT_EQ(field->GetText(), u"ab\rcd\r");
    EXPECT_EQ(field->leading, 80);
    const auto leadings = field->GetCharacterLeadings();
    ASSERT_TRUE(leadings);
    EXPECT_EQ(*leadings, (std::vector<float>{80, 80, 80, 0, 0, 0}));
    // The final break adds an empty line with the last character's metrics.
    EXPECT_EQ(field->GetLineCount(), 3);
    EXPECT_EQ(field->GetLineTops(), (std::vector<float>{0, 14, 24, 34}));
    EXPECT_EQ(field->GetLineBottoms(), (std::vector<float>{10, 24, 34}));
    EXPECT_FLOAT_EQ(field->GetTextHeight(), 24) << "neither the empty line nor the last leading counts";
}

}  // namespace
