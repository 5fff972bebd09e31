// The text format model: formats of ranges, replacing and following text, setting formats
// over ranges, filling from runs, and a field's own format as the model's base.

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/gc/GcHeap.h"
#include "display/text/FlashTextModel.h"
#include "display/text/TextFieldObject.h"

namespace {

using Display::FlashRunFormat;
using Display::FlashTextFormat;
using Display::FlashTextModel;
using Display::FlashTextRun;
using Display::RunFormatPtr;

RunFormatPtr SizedRun(double size, bool bold = false)
{
    auto f = std::make_shared<FlashRunFormat>();
    f->size = size;
    f->bold = bold;
    return f;
}

// A model whose character i has a format of its own, size 10 + i; base size 99.
FlashTextModel Sized(std::u16string_view text)
{
    FlashTextModel model;
    auto base = std::make_shared<FlashTextFormat>();
    base->size = 99;
    model.base = base;
    std::vector<FlashTextRun> runs;
    for (size_t i = 0; i < text.size(); ++i) runs.push_back({1, SizedRun(10 + double(i))});
    model.SetRuns(text, runs);
    model.htmlSource = u"<kept>";
    return model;
}

std::vector<double> Sizes(FlashTextModel& model)
{
    model.SyncFormats();
    std::vector<double> sizes;
    for (const RunFormatPtr& f : model.formats) sizes.push_back(f->size);
    return sizes;
}

TEST(FlashTextModelRanges, GetTextFormatKeepsWhatTheRangeShares)
{
    FlashTextModel model;
    model.SetRuns(u"abcd", {{1, SizedRun(12, true)}, {2, SizedRun(12)}, {1, SizedRun(14)}});

    for (const auto& [b, e] : std::vector<std::pair<int32_t, int32_t>>{{0, 0}, {4, 9}, {3, 2}, {-5, 0}}) {
        const auto f = model.GetTextFormat(b, e);
        EXPECT_EQ(f->display, u"block") << b << ".." << e;
        EXPECT_FALSE(f->size.has_value() || f->font.has_value() || f->bold.has_value() || f->tabStops);
    }
    const auto mixed = model.GetTextFormat(0, 2);
    EXPECT_FALSE(mixed->bold.has_value()) << "bold differs across the range";
    EXPECT_EQ(mixed->size, 12.0);

    const auto shared = model.GetTextFormat(1, 3);
    EXPECT_EQ(shared->bold, false);
    EXPECT_EQ(shared->size, 12.0);
    EXPECT_EQ(shared->font, u"");
    EXPECT_EQ(shared->align, u"left");
    EXPECT_TRUE(shared->tabStops != nullptr && shared->url.has_value() && shared->leading.has_value())
        << "every field is set over characters of one format";

    const auto clamped = model.GetTextFormat(-3, 100);
    EXPECT_FALSE(clamped->size.has_value());
    EXPECT_FALSE(clamped->bold.has_value());
    EXPECT_EQ(clamped->italic, false);
}

TEST(FlashTextModelEdit, ReplaceTextTakesTheFormatAfterTheRange)
{
    const struct {
        int32_t begin, end;
        const char16_t* with;
        std::u16string text;
        std::vector<double> sizes;
    } cases[] = {
        {2, 4, u"XY", u"abXYef", {10, 11, 14, 14, 14, 15}},
        {6, 6, u"Z", u"abcdefZ", {10, 11, 12, 13, 14, 15, 99}},  // at the end: the base's format
        {0, 0, u"Z", u"Zabcdef", {10, 10, 11, 12, 13, 14, 15}},
        {4, 100, u"Z", u"abcdZ", {10, 11, 12, 13, 99}},
        {-4, 1, u"", u"bcdef", {11, 12, 13, 14, 15}},
        {5, 2, u"Z", u"abcdef", {10, 11, 12, 13, 14, 15}},  // end below begin: nothing
    };
    for (const auto& c : cases) {
        FlashTextModel model = Sized(u"abcdef");
        model.ReplaceText(c.begin, c.end, c.with);
        SCOPED_TRACE(::testing::Message() << c.begin << ".." << c.end);
        EXPECT_EQ(model.text, c.text);
        EXPECT_EQ(Sizes(model), c.sizes);
        EXPECT_FALSE(model.htmlSource.has_value()) << "every replace unsets the kept HTML";
    }
}

TEST(FlashTextModelEdit, UpdateTextKeepsTheCommonStartAndEnd)
{
    const struct {
        const char16_t* from;
        const char16_t* to;
        std::vector<double> sizes;
    } cases[] = {
        {u"abc", u"abXc", {10, 11, 11, 12}},
        {u"abc", u"Xabc", {10, 10, 11, 12}},
        {u"", u"abc", {99, 99, 99}},
        {u"abc", u"ac", {10, 12}},
        {u"aaa", u"aaaa", {10, 11, 12, 12}},  // prefix and suffix never overlap
        {u"abc", u"xyz", {99, 99, 99}},       // nothing in common: the base's format
        {u"abc", u"", {}},
    };
    for (const auto& c : cases) {
        FlashTextModel model = Sized(c.from);
        model.UpdateText(c.to);
        SCOPED_TRACE(::testing::Message() << std::u16string(c.from).size() << " to " << std::u16string(c.to).size());
        EXPECT_EQ(model.text, c.to);
        EXPECT_EQ(Sizes(model), c.sizes);
        EXPECT_FALSE(model.htmlSource.has_value());
    }

    FlashTextModel same = Sized(u"abc");
    same.UpdateText(u"abc");
    EXPECT_EQ(same.htmlSource, u"<kept>") << "an unchanged text changes nothing";
}

TEST(FlashTextModelFormats, SetTextFormatMakesOneRecordPerOldRecord)
{
    FlashTextModel model;
    const RunFormatPtr a = SizedRun(10);
    const RunFormatPtr b = SizedRun(20);
    model.SetRuns(u"aabbb", {{2, a}, {3, b}});
    model.htmlSource = u"<kept>";

    model.SetTextFormat(0, 5, nullptr);
    EXPECT_EQ(model.htmlSource, u"<kept>") << "a null format changes nothing";
    EXPECT_EQ(model.formats[0], a);

    FlashTextFormat italic;
    italic.italic = true;
    italic.color = 0xFF123456u;
    model.SetTextFormat(1, 4, &italic);
    EXPECT_FALSE(model.htmlSource.has_value());
    EXPECT_EQ(model.formats[0], a);
    EXPECT_EQ(model.formats[4], b);
    std::set<const FlashRunFormat*> made;
    for (int i = 1; i < 4; ++i) made.insert(model.formats[size_t(i)].get());
    EXPECT_EQ(made.size(), 2u) << "two old records give exactly two new ones";
    EXPECT_EQ(model.formats[2], model.formats[3]) << "characters that shared a format still share one";
    EXPECT_TRUE(model.formats[1]->italic);
    EXPECT_EQ(model.formats[1]->size, 10);
    EXPECT_EQ(model.formats[2]->size, 20);
    EXPECT_EQ(model.formats[2]->color, 0x123456u);
    EXPECT_FALSE(a->italic) << "the old records are not changed";

    model.SetTextFormat(-10, 100, &italic);
    for (const RunFormatPtr& f : model.formats) EXPECT_TRUE(f->italic);
}

TEST(FlashTextModelFormats, SetRunsRepairsCountsAndSetTextUsesTheBase)
{
    FlashTextModel model;
    auto base = std::make_shared<FlashTextFormat>();
    base->size = 30;
    model.base = base;
    model.newFormatSet = true;

    model.SetRuns(u"abcde", {{2, SizedRun(10)}, {0, SizedRun(11)}, {-3, SizedRun(12)}, {1, SizedRun(13)}});
    EXPECT_EQ(Sizes(model), (std::vector<double>{10, 10, 13, 13, 13})) << "the last run fills what is short";
    EXPECT_FALSE(model.newFormatSet);

    model.SetRuns(u"ab", {});
    EXPECT_EQ(Sizes(model), (std::vector<double>{30, 30}));

    model.SetRuns(u"ab", {{2147483647, SizedRun(10)}, {5, SizedRun(11)}});
    EXPECT_EQ(Sizes(model), (std::vector<double>{10, 10})) << "counts beyond the text are cut";

    model.newFormatSet = true;
    model.htmlSource = u"x";
    model.SetText(u"xyz");
    EXPECT_EQ(Sizes(model), (std::vector<double>{30, 30, 30}));
    EXPECT_EQ(model.formats[0], model.formats[2]) << "one record for the whole text";
    EXPECT_FALSE(model.newFormatSet);
    EXPECT_FALSE(model.htmlSource.has_value());

    const auto runs = model.GetRuns();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].count, 3);

    model.SetText(u"");
    const auto none = model.GetRuns();
    ASSERT_EQ(none.size(), 1u);
    EXPECT_EQ(none[0].count, 0);
    EXPECT_EQ(none[0].format->size, 30);
    EXPECT_EQ(model.FirstRunFormat()->size, 30);
}

TEST(FlashTextModelFormats, SyncFormatsAndDefaultFormat)
{
    FlashTextModel model;
    EXPECT_EQ(model.base->display, u"block");
    EXPECT_FALSE(model.base->size.has_value());
    model.SetRuns(u"ab", {{2, SizedRun(10)}});
    model.text = u"abcd";  // changed behind the model's back
    EXPECT_EQ(Sizes(model), (std::vector<double>{10, 10, 10, 10}));
    model.text = u"a";
    EXPECT_EQ(Sizes(model), (std::vector<double>{10}));
    EXPECT_EQ(model.FirstRunFormat()->size, 10);

    model.htmlSource = u"<kept>";
    FlashTextFormat bigger;
    bigger.size = 40;
    model.ApplyDefaultFormat(&bigger);
    model.ApplyDefaultFormat(nullptr);
    EXPECT_EQ(model.base->size, 40.0);
    EXPECT_EQ(model.base->display, u"block");
    EXPECT_EQ(model.htmlSource, u"<kept>");
    EXPECT_EQ(model.formats[0]->size, 10) << "characters keep their formats";
    model.ReplaceText(1, 1, u"b");
    EXPECT_EQ(model.formats[1]->size, 40) << "new text at the end takes the new base";
}

TEST(FlashTextModelFieldFormat, TheFieldsOwnPropertiesAsABase)
{
    auto* field = GcNew<TextFieldObject>();
    const auto defaults = TextFieldObject::GetFieldTextFormat(*field);
    EXPECT_EQ(defaults->font, u"Times New Roman");
    EXPECT_EQ(defaults->size, 12.0);
    EXPECT_EQ(defaults->color, 0u);
    EXPECT_EQ(defaults->align, u"left");
    EXPECT_EQ(defaults->url, u"");
    EXPECT_EQ(defaults->target, u"");
    EXPECT_EQ(defaults->tabStops, FlashRunFormat::EmptyTabStops());
    EXPECT_EQ(defaults->display, u"block");
    EXPECT_EQ(defaults->kerning, false);

    field->fontName = u"";
    field->indent = 250;
    field->leftMargin = 250;
    field->textColor = 0xFF332211;  // red 0x11, green 0x22, blue 0x33
    field->align = 2;
    field->kerning = 1;
    field->letterSpacing = std::numeric_limits<float>::quiet_NaN();
    field->tabStops = std::vector<int32_t>{20, 30};
    field->url = u"u";
    field->fontSize = 201;
    const auto f = TextFieldObject::GetFieldTextFormat(*field);
    EXPECT_EQ(f->font, u"Times New Roman");
    EXPECT_EQ(f->indent, 12.0) << "12.5 rounds to even";
    EXPECT_EQ(f->leftMargin, 12.5);
    EXPECT_EQ(f->color, 0x112233u);
    EXPECT_EQ(f->align, u"center");
    EXPECT_EQ(f->kerning, false);
    EXPECT_EQ(f->letterSpacing, 0.0);
    ASSERT_NE(f->tabStops, nullptr);
    EXPECT_EQ(*f->tabStops, (Display::TabStopList{1, 1.5}));
    EXPECT_EQ(f->url, u"u");
    EXPECT_EQ(f->size, double(201.0f * 0.05f)) << "single precision, then widened";
}

}  // namespace
