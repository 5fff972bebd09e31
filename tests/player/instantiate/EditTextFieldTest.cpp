// DefineEditText characters placed by the runtime become text fields with the character's
// settings, initial text, embedded font and the movie's device fonts.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "display/fonts/SwfDeviceFontProvider.h"
#include "display/movieclip/MovieClip.h"
#include "display/text/TextFieldObject.h"
#include "player/runtime/SwfRuntime.h"
#include "swf/SwfMovie.h"
#include "swf/font/SwfFontCharacter.h"
#include "tests/player/runtime/RuntimeFixtures.h"
#include "tests/support/swfwriter/FontWriter.h"
#include "tests/support/swfwriter/TextWriter.h"

namespace {

using namespace RuntimeTest;

constexpr uint16_t kFieldFontId = 60;
constexpr uint16_t kFieldId = 61;

struct FieldMovie {
    bool html = false;
    bool as3 = false;
    bool fontBold = true;
    std::string fontName = "Pixel";
    bool cffFont = false;
    TestSwf::EditText field{};
};

// The font (DefineFont3, or DefineFont4 when asked) and the field, placed at depth 5 on
// the first frame.
std::shared_ptr<SwfMovie> BuildFieldMovie(const FieldMovie& spec)
{
    TestSwf::SwfBuilder builder;
    builder.Version(spec.as3 ? 10 : 8).FrameSizePixels(200, 100).FrameRate(24);
    TestSwf::TagStream& tags = builder.Tags();
    if (spec.as3) tags.FileAttributes(TestSwf::FileAttributeFlags::ActionScript3);
    if (spec.cffFont) {
        TestSwf::Font4 font;
        font.id = kFieldFontId;
        font.bold = spec.fontBold;
        font.name = spec.fontName;
        tags.Add(TestSwf::FontTagCode::DefineFont4, TestSwf::DefineFont4Body(font));
    } else {
        TestSwf::Font2 font;
        font.id = kFieldFontId;
        font.bold = spec.fontBold;
        font.name = spec.fontName;
        font.glyphs = {TestSwf::GlyphSquare(0, -800, 800)};
        font.codes = {'A'};
        tags.Add(TestSwf::FontTagCode::DefineFont3, TestSwf::DefineFont2Body(font));
    }
    TestSwf::EditText field = spec.field;
    field.id = kFieldId;
    field.html = spec.html;
    field.fontId = kFieldFontId;
    tags.Add(TestSwf::TextTagCode::DefineEditText, TestSwf::DefineEditTextBody(field));
    tags.PlaceObject2(TestSwf::Place{.depth = 5, .characterId = kFieldId, .name = "field"});
    tags.ShowFrame();
    tags.End();
    return Parse(builder);
}

struct LoadedField {
    GcRoot<Core::SwfRuntime> runtime = NewRuntime();
    TextFieldObject* field = nullptr;

    explicit LoadedField(const FieldMovie& spec)
    {
        runtime->Load(BuildFieldMovie(spec));
        field = dynamic_cast<TextFieldObject*>(runtime->InstantiateFrom(nullptr, kFieldId, nullptr, nullptr));
    }
};

TEST(EditTextField, CopiesTheCharacterSettingsOntoTheField)
{
    FieldMovie spec;
    spec.field.bounds = {-40, 2000, 10, 600};
    spec.field.wordWrap = true;
    spec.field.multiline = true;
    spec.field.readOnly = true;
    spec.field.noSelect = true;
    spec.field.border = true;
    spec.field.useOutlines = true;
    spec.field.fontHeight = 320;
    spec.field.textColor = TestSwf::Rgba{10, 20, 30, 200};
    spec.field.maxLength = 12;
    spec.field.layout = TestSwf::EditTextLayout{.align = 2, .leftMargin = 40, .rightMargin = 60, .indent = 80, .leading = 20};
    spec.field.variableName = "score";
    spec.field.initialText = "AAA";
    LoadedField loaded(spec);
    TextFieldObject* field = loaded.field;
    ASSERT_NE(field, nullptr);

    EXPECT_EQ(field->rect, (DisplayRect{-40, 2000, 10, 600}));
    EXPECT_EQ(field->GetText(), u"AAA");
    EXPECT_EQ(field->wordWrap, 1);
    EXPECT_EQ(field->multiline, 1);
    EXPECT_EQ(field->input, 0);
    EXPECT_EQ(field->selectable, 0);
    EXPECT_EQ(field->border, 1);
    EXPECT_EQ(field->background, 1);
    EXPECT_EQ(field->useEmbeddedFonts, 1);
    EXPECT_EQ(field->fontSize, 320);
    EXPECT_EQ(field->textColor, 10u | 20u << 8 | 30u << 16 | 200u << 24);
    EXPECT_EQ(field->maxChars, 12);
    EXPECT_EQ(field->align, 2);
    EXPECT_EQ(field->leftMargin, 40);
    EXPECT_EQ(field->rightMargin, 60);
    EXPECT_EQ(field->indent, 80);
    EXPECT_EQ(field->leading, 20);
    ASSERT_TRUE(field->variable.has_value());
    EXPECT_EQ(*field->variable, u"score");
    ASSERT_NE(field->embeddedFont, nullptr);
    EXPECT_EQ(field->embeddedFont->id, kFieldFontId);
    EXPECT_EQ(field->embeddedFontMovieId, 0);
    EXPECT_EQ(field->fontName, u"Pixel");
    EXPECT_TRUE(TextFieldObject::IsUsableFont(field->GetFontReference().get()));
    // Every field of the movie measures through the movie's one provider.
    ASSERT_NE(SwfDeviceFontProvider::FromField(*field), nullptr);
    EXPECT_EQ(SwfDeviceFontProvider::FromField(*field), loaded.runtime->deviceFonts.get());
}

TEST(EditTextField, AnEditableSelectableFieldWithoutBorderHasNoBackground)
{
    FieldMovie spec;
    spec.field.bounds = {0, 1000, 0, 400};
    LoadedField loaded(spec);
    ASSERT_NE(loaded.field, nullptr);
    EXPECT_EQ(loaded.field->input, 1);
    EXPECT_EQ(loaded.field->selectable, 1);
    EXPECT_EQ(loaded.field->border, 0);
    EXPECT_EQ(loaded.field->background, 0);
    EXPECT_FALSE(loaded.field->variable.has_value());
}

TEST(EditTextField, StyleOfTheFontAppliesToPlainFieldsOnlyAndANamelessFontIsSans)
{
    struct Case {
        bool html;
        std::string name;
        uint8_t bold;
        std::u16string fontName;
    };
    const Case cases[] = {
        {false, "Pixel", 1, u"Pixel"},
        {true, "Pixel", 0, u"Pixel"},
        {false, "", 1, u"_sans"},
    };
    for (const Case& c : cases) {
        FieldMovie spec;
        spec.html = c.html;
        spec.fontName = c.name;
        spec.field.bounds = {0, 1000, 0, 400};
        spec.field.initialText = c.html ? "<p>A</p>" : "A";
        LoadedField loaded(spec);
        ASSERT_NE(loaded.field, nullptr);
        EXPECT_EQ(loaded.field->bold, c.bold) << c.html << " " << c.name;
        EXPECT_EQ(loaded.field->fontName, c.fontName) << c.html << " " << c.name;
        EXPECT_EQ(loaded.field->GetText(), u"A");
    }
}

TEST(EditTextField, ACffFontIsNeverTheEmbeddedFont)
{
    FieldMovie spec;
    spec.cffFont = true;
    spec.field.bounds = {0, 1000, 0, 400};
    spec.field.useOutlines = true;
    LoadedField loaded(spec);
    ASSERT_NE(loaded.field, nullptr);
    EXPECT_EQ(loaded.field->embeddedFont, nullptr);
    EXPECT_EQ(loaded.field->embeddedFontMovieId, -1);
}

TEST(EditTextField, TheCaretStartsAfterTheTextInActionScript3MoviesOnly)
{
    for (bool as3 : {false, true}) {
        FieldMovie spec;
        spec.as3 = as3;
        spec.field.bounds = {0, 1000, 0, 400};
        spec.field.initialText = "AAAA";
        LoadedField loaded(spec);
        ASSERT_NE(loaded.field, nullptr);
        EXPECT_EQ(loaded.field->caretIndex, as3 ? 4 : 0) << as3;
    }
}

TEST(EditTextField, TheTimelinePlacesTheFieldAtItsDepth)
{
    FieldMovie spec;
    spec.field.bounds = {0, 1000, 0, 400};
    spec.field.initialText = "A";
    GcRoot<Core::SwfRuntime> runtime = NewRuntime();
    runtime->Load(BuildFieldMovie(spec));
    runtime->rootClip->AdvanceFrame();
    auto* field = dynamic_cast<TextFieldObject*>(runtime->rootClip->GetChildAtDepth(5));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->characterId, kFieldId);
    EXPECT_EQ(field->GetText(), u"A");
}

}  // namespace
