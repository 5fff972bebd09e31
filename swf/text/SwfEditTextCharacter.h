#pragma once
// DefineEditText: a dynamic or input text field's box, behaviour flags, font, colour,
// length limit, paragraph layout, variable binding and initial text. CSMTextSettings may
// later set the anti-aliasing fields. Read-only once the movie is parsed.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "swf/SwfCharacter.h"
#include "swf/SwfGeometry.h"
#include "swf/text/SwfTextCharacter.h"

class SwfEditTextCharacter : public SwfCharacter {
public:
    // Paragraph alignment of the layout block.
    static constexpr uint8_t AlignLeft = 0, AlignRight = 1, AlignCenter = 2, AlignJustify = 3;
    static constexpr uint16_t DefaultFontHeight = 240;  // twips

    using SwfCharacter::SwfCharacter;

    SwfRect bounds;
    // CSMTextSettings.
    bool useFlashType = false;
    uint8_t gridFit = static_cast<uint8_t>(SwfGridFit::Pixel);
    float thickness = 0.0f;
    float sharpness = 0.0f;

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
    bool hasFont = false;
    uint16_t fontId = 0;
    uint16_t fontHeight = DefaultFontHeight;
    std::optional<std::u16string> fontClass;
    bool hasTextColor = false;
    std::array<uint8_t, 4> textColor{0, 0, 0, 255};  // R, G, B, A
    bool hasMaxLength = false;
    uint16_t maxLength = 0;
    bool hasLayout = false;
    uint8_t align = AlignLeft;
    uint16_t leftMargin = 0;
    uint16_t rightMargin = 0;
    int16_t indent = 0;
    int16_t leading = 0;
    // Always set by the reader, possibly empty.
    std::optional<std::u16string> variableName;
    std::u16string initialText;
};
