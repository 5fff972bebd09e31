#pragma once
// Text-tag fixtures: DefineText / DefineText2, CSMTextSettings and DefineEditText bodies.
// Bit widths and the end byte can be forced, so malformed records are easy to make.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/swfwriter/BitWriter.h"
#include "tests/support/swfwriter/SwfBuilder.h"

namespace TestSwf {

namespace TextTagCode {
inline constexpr uint16_t DefineText = 11;
inline constexpr uint16_t DefineText2 = 33;
inline constexpr uint16_t DefineEditText = 37;
inline constexpr uint16_t CsmTextSettings = 74;
}  // namespace TextTagCode

struct TextGlyph {
    uint32_t index = 0;
    int32_t advance = 0;
};

// One TEXTRECORD; absent fields leave their flag clear.
struct TextRecord {
    std::optional<uint16_t> fontId{};  // HasFont: the font id and the height
    uint16_t height = 240;
    std::optional<Rgba> color{};  // alpha written in DefineText2 only
    std::optional<int16_t> xOffset{};
    std::optional<int16_t> yOffset{};
    std::vector<TextGlyph> glyphs{};
    // Written in place of the flags byte the fields call for (the type bit included).
    std::optional<uint8_t> flagsOverride{};
};

struct StaticText {
    uint16_t id = 1;
    bool text2 = false;  // colours with alpha
    Rect bounds{};
    Matrix matrix{};
    // Negative: the fewest bits that hold every glyph index / advance.
    int glyphBits = -1;
    int advanceBits = -1;
    std::vector<TextRecord> records{};
    bool endByte = true;
};
std::vector<uint8_t> DefineTextBody(const StaticText& text);
// The bit widths DefineTextBody writes for the text.
int TextGlyphBits(const StaticText& text);
int TextAdvanceBits(const StaticText& text);

// CSMTextSettings: the flags byte is written as given (UseFlashType 0x40, GridFit 0x18).
std::vector<uint8_t> CsmTextSettingsBody(uint16_t textId, uint8_t flags, float thickness, float sharpness);

struct EditTextLayout {
    uint8_t align = 0;
    uint16_t leftMargin = 0;
    uint16_t rightMargin = 0;
    int16_t indent = 0;
    int16_t leading = 0;
};

// DefineEditText; a field that is not engaged is left out with its flag clear.
struct EditText {
    uint16_t id = 1;
    Rect bounds{};
    bool wordWrap = false;
    bool multiline = false;
    bool password = false;
    bool readOnly = false;
    bool autoSize = false;
    bool noSelect = false;
    bool border = false;
    bool wasStatic = false;
    bool html = false;
    bool useOutlines = false;
    std::optional<uint16_t> fontId{};
    std::optional<std::string> fontClass{};
    uint16_t fontHeight = 240;  // written when fontId or fontClass is set
    std::optional<Rgba> textColor{};
    std::optional<uint16_t> maxLength{};
    std::optional<EditTextLayout> layout{};
    std::string variableName{};
    std::optional<std::string> initialText{};
};
std::vector<uint8_t> DefineEditTextBody(const EditText& field);

}  // namespace TestSwf
