#pragma once
// Shared by the text-field tests: a small embedded font with known advances and metrics,
// and fields that use it.
//
// The font has an em of 1024 units, ascent 640 and descent 160. At the fields' size of
// 256 twips one unit is a quarter twip, so a letter (400 units) is 100 twips (5 px), a
// space (200 units) 50 twips, "W" (4000 units) 1000 twips, the CJK characters (1024 units)
// 256 twips, and each half of a surrogate pair 50 twips; a line is 160 + 40 = 200 twips
// (10 px) high before leading. The pair "AV" kerns by -400 units.

#include <memory>
#include <string>
#include <string_view>

#include "base/gc/GcHeap.h"
#include "display/text/TextFieldObject.h"
#include "swf/font/SwfFontCharacter.h"

namespace TextFieldTest {

inline constexpr int32_t kFontSize = 256;

inline void AddGlyph(SwfFontCharacter& font, char16_t code, int16_t advance)
{
    auto glyph = std::make_shared<SwfGlyph>();
    glyph->shape = std::make_shared<SwfShapeData>();
    glyph->advance = advance;
    glyph->bounds = SwfRect{0, advance, -640, 160};
    font.codeToGlyph.Set(int32_t(code), int32_t(font.glyphs.size()));
    font.glyphs.push_back(std::move(glyph));
}

inline std::shared_ptr<SwfFontCharacter> MakeTestFont()
{
    auto font = std::make_shared<SwfFontCharacter>(uint16_t(7));
    font->fontName = u"TestFont";
    font->unitsPerEm = 1024;
    font->hasLayout = true;
    font->ascent = 640;
    font->descent = 160;
    for (char16_t c = u'a'; c <= u'z'; ++c) AddGlyph(*font, c, 400);
    for (char16_t c = u'A'; c <= u'Z'; ++c) AddGlyph(*font, c, c == u'W' ? 4000 : 400);
    for (char16_t c = u'0'; c <= u'9'; ++c) AddGlyph(*font, c, 400);
    for (char16_t c : std::u16string_view(u"-().,*!?")) AddGlyph(*font, c, 400);
    AddGlyph(*font, u' ', 200);
    for (char16_t c : std::u16string_view(u"\u4E2D\u6587\u65E5\u672C\u3002\u3001\u300C\u300D\uFF08\uFF09"))
        AddGlyph(*font, c, 1024);
    AddGlyph(*font, char16_t(0xD83D), 200);
    AddGlyph(*font, char16_t(0xDE00), 200);
    font->kerning.Set(SwfFontCharacter::KerningKey(u'A', u'V'), -400);
    return font;
}

struct FieldSpec {
    int32_t widthTwips = 2000;
    int32_t heightTwips = 2000;
    std::u16string_view text;
    bool wordWrap = false;
    bool input = false;
    int32_t align = 0;
};

// A dynamic field with the test font embedded, at the origin.
inline TextFieldObject* MakeField(const FieldSpec& spec)
{
    auto* field = GcNew<TextFieldObject>();
    field->embeddedFont = MakeTestFont();
    field->useEmbeddedFonts = 1;
    field->fontName = u"TestFont";
    field->fontSize = kFontSize;
    field->input = spec.input;
    field->align = spec.align;
    field->SetWordWrap(spec.wordWrap);
    field->SetBounds(DisplayRect{0, spec.widthTwips, 0, spec.heightTwips});
    field->SetText(spec.text);
    return field;
}

}  // namespace TextFieldTest
