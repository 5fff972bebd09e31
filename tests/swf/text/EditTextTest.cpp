// DefineEditText.

#include <gtest/gtest.h>

#include "swf/text/SwfEditTextCharacter.h"
#include "tests/support/swfwriter/TextWriter.h"
#include "tests/swf/font/FontTestSupport.h"

namespace {

using namespace FontTest;
using TestSwf::EditText;
namespace Code = TestSwf::TextTagCode;

std::shared_ptr<SwfEditTextCharacter> ReadField(const EditText& written, uint8_t version = 10, bool as3 = false,
                                                std::vector<std::string>* issues = nullptr) {
    const Parsed p = ParseTags({{Code::DefineEditText, TestSwf::DefineEditTextBody(written)}}, version, as3);
    if (issues)
        *issues = p.diagnostics->IssueLines();
    else
        EXPECT_EQ(p.diagnostics->IssueLines(), std::vector<std::string>{});
    return p.Get<SwfEditTextCharacter>(written.id);
}

// The boolean members in the order of their flag bits.
std::vector<bool> Flags(const SwfEditTextCharacter& f) {
    return {f.wordWrap,  f.multiline, f.password,    f.readOnly, f.autoSize,     f.noSelect,     f.border,
            f.wasStatic, f.html,      f.useOutlines, f.hasFont,  f.hasTextColor, f.hasMaxLength, f.hasLayout};
}

TEST(EditText, EachBehaviourFlagAloneSetsOnlyItsMember) {
    using Member = bool EditText::*;
    const std::vector<Member> members = {
        &EditText::wordWrap, &EditText::multiline, &EditText::password,  &EditText::readOnly, &EditText::autoSize,
        &EditText::noSelect, &EditText::border,    &EditText::wasStatic, &EditText::html,     &EditText::useOutlines};
    for (size_t i = 0; i < members.size(); ++i) {
        SCOPED_TRACE(i);
        EditText written;
        written.*members[i] = true;
        const auto field = ReadField(written);
        ASSERT_TRUE(field);
        std::vector<bool> expected(14, false);
        expected[i] = true;
        EXPECT_EQ(Flags(*field), expected);
        EXPECT_EQ(field->fontHeight, 240);
        EXPECT_EQ(field->variableName, std::u16string());
    }
}

TEST(EditText, EveryFieldReadsBackWhenAllFlagsAreSet) {
    EditText written;
    written.id = 31;
    written.bounds = {-40, 4000, 20, 900};
    written.wordWrap = written.multiline = written.password = written.readOnly = written.autoSize = true;
    written.noSelect = written.border = written.wasStatic = written.html = written.useOutlines = true;
    written.fontId = 0xBEEF;
    written.fontClass = "FontClass";
    written.fontHeight = 360;
    written.textColor = TestSwf::Rgba{0x11, 0x22, 0x33, 0x44};
    written.maxLength = 65535;
    written.layout = TestSwf::EditTextLayout{2, 100, 65535, -1, -200};
    written.variableName = "_root.score";
    written.initialText = "<b>Hello</b>";
    const auto field = ReadField(written);
    ASSERT_TRUE(field);
    EXPECT_EQ(field->bounds, (SwfRect{-40, 4000, 20, 900}));
    EXPECT_EQ(Flags(*field), std::vector<bool>(14, true));
    EXPECT_EQ(field->fontId, 0xBEEF);
    EXPECT_EQ(field->fontClass, U16("FontClass"));
    EXPECT_EQ(field->fontHeight, 360);
    EXPECT_EQ(field->textColor, (std::array<uint8_t, 4>{0x11, 0x22, 0x33, 0x44}));
    EXPECT_EQ(field->maxLength, 65535);
    EXPECT_EQ(field->align, SwfEditTextCharacter::AlignCenter);
    EXPECT_EQ(field->leftMargin, 100);
    EXPECT_EQ(field->rightMargin, 65535);  // margins are unsigned
    EXPECT_EQ(field->indent, -1);          // indent and leading are signed
    EXPECT_EQ(field->leading, -200);
    EXPECT_EQ(field->variableName, U16("_root.score"));
    EXPECT_EQ(field->initialText, U16("<b>Hello</b>"));
    EXPECT_FALSE(field->useFlashType);
    EXPECT_EQ(field->gridFit, 1);
}

TEST(EditText, AllFlagsClearGiveDefaultsAndAPresentEmptyVariableName) {
    const auto field = ReadField(EditText{.id = 3});
    ASSERT_TRUE(field);
    EXPECT_EQ(Flags(*field), std::vector<bool>(14, false));
    EXPECT_EQ(field->fontId, 0);
    EXPECT_EQ(field->fontHeight, 240);
    EXPECT_FALSE(field->fontClass);
    EXPECT_EQ(field->textColor, (std::array<uint8_t, 4>{0, 0, 0, 255}));
    EXPECT_EQ(field->maxLength, 0);
    EXPECT_EQ(field->align, 0);
    ASSERT_TRUE(field->variableName);
    EXPECT_TRUE(field->variableName->empty());
    EXPECT_TRUE(field->initialText.empty());
}

TEST(EditText, FontClassWithoutFontReadsTheClassThenTheHeight) {
    EditText written;
    written.fontClass = "Caf\xE9";  // not valid UTF-8
    written.fontHeight = 480;
    written.variableName = "v";
    // ActionScript 3 movies read the class name as lenient UTF-8; others by version.
    const auto as3 = ReadField(written, 10, true);
    ASSERT_TRUE(as3);
    EXPECT_FALSE(as3->hasFont);
    EXPECT_EQ(as3->fontId, 0);
    EXPECT_EQ(as3->fontClass, u"Caf\u00E9");
    EXPECT_EQ(as3->fontHeight, 480);
    EXPECT_EQ(as3->variableName, U16("v"));
    const auto as2 = ReadField(written, 10, false);
    ASSERT_TRUE(as2);
    EXPECT_EQ(as2->fontClass, u"Caf\uFFFD");
    const auto v5 = ReadField(written, 5, false);
    ASSERT_TRUE(v5);
    EXPECT_EQ(v5->fontClass, u"Caf\u00E9");
}

TEST(EditText, TextColourHasAlphaInEveryVersion) {
    for (uint8_t version : {4, 5, 8, 10}) {
        SCOPED_TRACE(static_cast<int>(version));
        EditText written;
        written.textColor = TestSwf::Rgba{1, 2, 3, 4};
        written.variableName = "x";
        const auto field = ReadField(written, version);
        ASSERT_TRUE(field);
        EXPECT_TRUE(field->hasTextColor);
        EXPECT_EQ(field->textColor, (std::array<uint8_t, 4>{1, 2, 3, 4}));
        EXPECT_EQ(field->variableName, U16("x"));
    }
}

TEST(EditText, StringsWithoutTerminatorRunToTheTagEnd) {
    EditText written;
    written.variableName = "name";
    written.initialText = "text";
    std::vector<uint8_t> body = TestSwf::DefineEditTextBody(written);
    body.pop_back();  // the initial text's terminator
    const Parsed p = ParseTags({{Code::DefineEditText, body}});
    EXPECT_EQ(p.diagnostics->IssueLines(), std::vector<std::string>{});
    const auto field = p.Get<SwfEditTextCharacter>(1);
    ASSERT_TRUE(field);
    EXPECT_EQ(field->initialText, U16("text"));
}

TEST(EditText, ATagEndingInsideAFixedFieldRegistersNothing) {
    EditText written;
    written.id = 9;
    written.fontId = 2;
    written.textColor = TestSwf::Rgba{1, 2, 3, 4};
    written.maxLength = 10;
    written.layout = TestSwf::EditTextLayout{1, 2, 3, 4, 5};
    written.variableName = "v";
    const std::vector<uint8_t> full = TestSwf::DefineEditTextBody(written);
    // id 2, RECT of zeros 1, flags 2, font id 2, height 2, colour 4, max length 2,
    // layout 9, then the variable name.
    const int32_t at = BodyOffset({{Code::DefineEditText, {}}}, 0);
    struct Case {
        size_t size;
        std::string message;
    };
    const std::vector<Case> cases = {
        {1, ByteOverrun(2, at, at + 1)},
        {2, BitOverrun(at + 2)},
        {4, BitOverrun(at + 4)},
        {6, ByteOverrun(2, at + 5, at + 6)},
        {8, ByteOverrun(2, at + 7, at + 8)},
        {11, ByteOverrun(1, at + 11, at + 11)},
        {14, ByteOverrun(2, at + 13, at + 14)},
        {15, ByteOverrun(1, at + 15, at + 15)},
        {23, ByteOverrun(2, at + 22, at + 23)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const Parsed p = ParseTags({{Code::DefineEditText, Cut(full, c.size)}});
        EXPECT_FALSE(p.movie->GetCharacter(9));
        EXPECT_EQ(p.ParserIssues(), std::vector<std::string>{Malformed("DefineEditText", at, c.message)});
    }
    // Cut after the layout: the variable name is empty and nothing fails.
    const Parsed p = ParseTags({{Code::DefineEditText, Cut(full, 24)}});
    const auto field = p.Get<SwfEditTextCharacter>(9);
    ASSERT_TRUE(field);
    EXPECT_EQ(field->variableName, std::u16string());
    EXPECT_EQ(field->leading, 5);
}

}  // namespace
