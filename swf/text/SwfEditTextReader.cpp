// Reader of DefineEditText.

#include "swf/SwfParser.h"
#include "swf/text/SwfEditTextCharacter.h"

namespace {

// The sixteen flag bits after the bounds, most significant first.
constexpr uint16_t kHasText = 0x8000;
constexpr uint16_t kWordWrap = 0x4000;
constexpr uint16_t kMultiline = 0x2000;
constexpr uint16_t kPassword = 0x1000;
constexpr uint16_t kReadOnly = 0x0800;
constexpr uint16_t kHasTextColor = 0x0400;
constexpr uint16_t kHasMaxLength = 0x0200;
constexpr uint16_t kHasFont = 0x0100;
constexpr uint16_t kHasFontClass = 0x0080;
constexpr uint16_t kAutoSize = 0x0040;
constexpr uint16_t kHasLayout = 0x0020;
constexpr uint16_t kNoSelect = 0x0010;
constexpr uint16_t kBorder = 0x0008;
constexpr uint16_t kWasStatic = 0x0004;
constexpr uint16_t kHtml = 0x0002;
constexpr uint16_t kUseOutlines = 0x0001;

}  // namespace

void SwfParser::DefineEditText(SwfBitReader& reader) {
    auto field = std::make_shared<SwfEditTextCharacter>(reader.ReadU16());
    field->bounds = reader.ReadRect();
    const auto flags = static_cast<uint16_t>(reader.ReadUB(16));
    reader.Align();
    field->wordWrap = (flags & kWordWrap) != 0;
    field->multiline = (flags & kMultiline) != 0;
    field->password = (flags & kPassword) != 0;
    field->readOnly = (flags & kReadOnly) != 0;
    field->hasTextColor = (flags & kHasTextColor) != 0;
    field->hasMaxLength = (flags & kHasMaxLength) != 0;
    field->hasFont = (flags & kHasFont) != 0;
    field->autoSize = (flags & kAutoSize) != 0;
    field->hasLayout = (flags & kHasLayout) != 0;
    field->noSelect = (flags & kNoSelect) != 0;
    field->border = (flags & kBorder) != 0;
    field->wasStatic = (flags & kWasStatic) != 0;
    field->html = (flags & kHtml) != 0;
    field->useOutlines = (flags & kUseOutlines) != 0;
    const bool hasFontClass = (flags & kHasFontClass) != 0;

    if (field->hasFont) field->fontId = reader.ReadU16();
    if (hasFontClass) field->fontClass = ReadName(reader);
    if (field->hasFont || hasFontClass) field->fontHeight = reader.ReadU16();
    if (field->hasTextColor) {
        for (uint8_t& channel : field->textColor) channel = reader.ReadU8();
    }
    if (field->hasMaxLength) field->maxLength = reader.ReadU16();
    if (field->hasLayout) {
        field->align = reader.ReadU8();
        field->leftMargin = reader.ReadU16();
        field->rightMargin = reader.ReadU16();
        field->indent = static_cast<int16_t>(reader.ReadU16());
        field->leading = static_cast<int16_t>(reader.ReadU16());
    }
    field->variableName = reader.ReadString(version);
    if ((flags & kHasText) != 0) field->initialText = reader.ReadString(version);
    movie->AddCharacter(field);
}
