// The text field object: text and HTML assignments, the lazily read HTML source, bounds
// and pointer acceptance.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "display/text/FlashTextModel.h"
#include "swf/text/SwfEditTextCharacter.h"
#include "tests/display/textfield/TextFieldFixtures.h"

namespace {

std::shared_ptr<SwfEditTextCharacter> EditText(bool html, std::u16string initial)
{
    auto character = std::make_shared<SwfEditTextCharacter>(uint16_t(3));
    character->bounds = SwfRect{-40, 1960, -40, 440};
    character->html = html;
    character->initialText = std::move(initial);
    return character;
}

TEST(TextFieldObjectText, HtmlFromACharacterWaitsInSpansUntilTheModelIsNeeded)
{
    auto* field = GcNew<TextFieldObject>();
    field->SetCharacter(EditText(true, u"<b>bold</b> plain"));
    field->html = 1;
    field->SetHtmlSource(field->GetCharacter()->initialText, true, true);
    EXPECT_EQ(field->GetText(), u"bold plain");
    EXPECT_TRUE(field->GetPendingHtmlSource().has_value());
    EXPECT_FALSE(field->GetTextModel()) << "showing the text builds no model";
    ASSERT_EQ(field->GetSpans().size(), 1u);
    EXPECT_FALSE(field->GetSpans()[0]->explicitStyle);

    const std::u16string html = field->GetHtmlText(10);
    EXPECT_NE(html.find(u"<B>bold</B>"), std::u16string::npos) << std::string(html.begin(), html.end());
    EXPECT_FALSE(field->GetPendingHtmlSource().has_value()) << "the model read the source";
    ASSERT_TRUE(field->GetTextModel());
    EXPECT_EQ(field->GetTextModel()->text, u"bold plain");
    ASSERT_EQ(field->GetSpans().size(), 2u) << "spans rebuilt from the model's runs";
    EXPECT_TRUE(field->GetSpans()[0]->explicitStyle);
    EXPECT_TRUE(field->GetSpans()[0]->bold);
    EXPECT_FALSE(field->GetSpans()[1]->bold);
}

TEST(TextFieldObjectText, AssigningTheHtmlTheFieldReportsChangesNothing)
{
    auto* field = GcNew<TextFieldObject>();
    field->SetHtml(true);
    ASSERT_TRUE(field->SetHtmlText(u"<b>x</b>y", 10));
    EXPECT_EQ(field->GetText(), u"xy");
    const std::u16string reported = field->GetHtmlText(10);
    const int64_t generation = field->GetTextGeneration();
    const auto runsBefore = field->GetTextModel()->GetRuns();
    EXPECT_FALSE(field->SetHtmlText(reported, 10));
    EXPECT_EQ(field->GetTextGeneration(), generation);
    const auto runsAfter = field->GetTextModel()->GetRuns();
    ASSERT_EQ(runsAfter.size(), runsBefore.size());
    for (size_t i = 0; i < runsAfter.size(); ++i) EXPECT_EQ(runsAfter[i].format, runsBefore[i].format);
    EXPECT_FALSE(field->SetHtmlText(reported, 10)) << "the remembered source answers at once";
    EXPECT_TRUE(field->SetHtmlText(u"<i>z</i>", 10));
    EXPECT_EQ(field->GetText(), u"z");
}

TEST(TextFieldObjectText, ScriptTextOnANonHtmlFieldFromAnHtmlCharacterReadsBackPlain)
{
    auto* field = GcNew<TextFieldObject>();
    field->SetCharacter(EditText(true, u""));
    EXPECT_TRUE(field->SetTextKeepingFormat(u"a<b>c", 10));
    EXPECT_EQ(field->GetText(), u"a<b>c");
    EXPECT_EQ(field->plainTextOverride, 1);
    EXPECT_EQ(field->GetHtmlText(10), u"a<b>c");
    EXPECT_FALSE(field->SetTextKeepingFormat(u"a<b>c", 10)) << "the same text again";
}

TEST(TextFieldObjectText, PlainTextDropsSpansAndThePendingSource)
{
    auto* field = GcNew<TextFieldObject>();
    field->SetHtmlSource(u"<u>x</u>", true, true);
    ASSERT_FALSE(field->GetSpans().empty());
    field->SetPlainText(u"<u>x</u>");
    EXPECT_EQ(field->GetText(), u"<u>x</u>");
    EXPECT_TRUE(field->GetSpans().empty());
    EXPECT_FALSE(field->GetPendingHtmlSource().has_value());

    field->html = 1;
    field->SetTextOrHtml(u"<u>y</u>", true);
    EXPECT_EQ(field->GetText(), u"y");
    EXPECT_TRUE(field->HasUnderline());
}

TEST(TextFieldObjectText, RunFormatsReachTheFieldsProperties)
{
    auto* field = GcNew<TextFieldObject>();
    field->SetHtml(true);
    field->SetHtmlText(u"<textformat leftmargin='3' indent='2' leading='4' tabstops='10,20'>"
                       u"<p align='center'><font face='Arial' size='20' color='#102030'>t</font></p></textformat>",
                       10);
    EXPECT_EQ(field->fontName, u"Arial");
    EXPECT_EQ(field->fontSize, 400);
    EXPECT_EQ(field->textColor, 0xFF302010u);
    EXPECT_EQ(field->align, 2);
    EXPECT_EQ(field->leftMargin, 60);
    EXPECT_EQ(field->indent, 40);
    EXPECT_EQ(field->leading, 80);
    EXPECT_EQ(field->tabStops, (std::vector<int32_t>{200, 400}));

    field->SetTextColorThroughModel(0x00FF00, 10);
    EXPECT_EQ(field->textColor, 0xFF00FF00u);
    EXPECT_EQ(field->GetTextModel()->FirstRunFormat()->color, 0x00FF00u);
}

TEST(TextFieldObjectText, ReplacingTextGoesThroughTheModel)
{
    auto* field = GcNew<TextFieldObject>();
    field->SetText(u"hello");
    field->ReplaceText(1, 4, u"ipp", 10);
    EXPECT_EQ(field->GetText(), u"hippo");
    EXPECT_EQ(field->GetTextModel()->text, u"hippo");
}

TEST(TextFieldObjectBounds, ZeroBoundsReportTheCharactersRectangle)
{
    auto* field = GcNew<TextFieldObject>();
    EXPECT_EQ(field->GetBounds(), (DisplayRect{0, 0, 0, 0}));
    field->SetCharacter(EditText(false, u""));
    EXPECT_EQ(field->GetBounds(), (DisplayRect{-40, 1960, -40, 440}));
    field->SetBounds({0, 100, 0, 100});
    EXPECT_EQ(field->GetBounds(), (DisplayRect{0, 100, 0, 100}));
}

TEST(TextFieldObjectBounds, BoundsApplyAPendingAutoSizeOutsideScriptQueries)
{
    TextFieldObject* field = TextFieldTest::MakeField({.text = u"abcd"});
    field->SetAutoSize(u"left");
    ++TextFieldObject::BoundsQueryDepth();
    EXPECT_EQ(field->GetBounds(), (DisplayRect{0, 2000, 0, 2000}));
    --TextFieldObject::BoundsQueryDepth();
    EXPECT_EQ(field->GetBounds(), (DisplayRect{0, 480, 0, 280}));

    field->mirrorX = 1;
    field->SetBounds({0, 10, 0, 10});
    EXPECT_EQ(field->mirrorX, 0) << "new bounds end the mirroring";
}

TEST(TextFieldObjectPointer, StaticFieldsTakeThePointerOnlyForLinks)
{
    auto character = EditText(false, u"");
    character->wasStatic = true;
    auto* field = GcNew<TextFieldObject>();
    field->SetCharacter(character);
    EXPECT_TRUE(field->AcceptsPointer()) << "selectable";
    field->selectable = 0;
    EXPECT_FALSE(field->AcceptsPointer());
    field->SetHtmlSource(u"<a href='x'>go</a>", true, true);
    EXPECT_TRUE(field->AcceptsPointer());

    auto* dynamicField = GcNew<TextFieldObject>();
    dynamicField->selectable = 0;
    EXPECT_TRUE(dynamicField->AcceptsPointer()) << "only fields that were static refuse";
}

TEST(TextFieldObjectFonts, DeviceAndEmbeddedFontReferences)
{
    TextFieldObject* field = TextFieldTest::MakeField({.text = u""});
    EXPECT_EQ(field->GetFont(), field->embeddedFont);
    field->SetEmbedFonts(false);
    EXPECT_EQ(field->GetFont(), TextFieldObject::NoEmbeddedFont());
    auto cff = TextFieldTest::MakeTestFont();
    cff->isCffFont = true;
    EXPECT_FALSE(TextFieldObject::IsLayoutFont(cff.get())) << "DefineFont4 carries no SWF glyphs";
    EXPECT_TRUE(TextFieldObject::IsUsableFont(cff.get())) << "but the renderer draws its outlines";
}

}  // namespace
