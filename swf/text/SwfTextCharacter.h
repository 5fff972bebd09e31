#pragma once
// Static text (DefineText, DefineText2): runs of glyph indices into embedded fonts, each
// run with its font, colour, position and height. CSMTextSettings may later set the
// anti-aliasing fields. Read-only once the movie is parsed.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "swf/SwfCharacter.h"
#include "swf/SwfGeometry.h"

struct SwfGlyphEntry {
    int32_t index = 0;    // glyph index into the run's font; not checked against it
    int32_t advance = 0;  // twips

    bool operator==(const SwfGlyphEntry&) const = default;
};

// One TEXTRECORD. A field whose flag is clear holds its default; a record without a font
// does not inherit the previous record's here, consumers carry it forward.
struct SwfTextRecord {
    static constexpr int32_t DefaultTextHeight = 240;  // twips

    bool hasFont = false;
    uint16_t fontId = 0;
    bool hasColor = false;
    std::array<uint8_t, 4> color{0, 0, 0, 255};  // R, G, B, A
    bool hasXOffset = false;
    int16_t xOffset = 0;
    bool hasYOffset = false;
    int16_t yOffset = 0;
    int32_t textHeight = DefaultTextHeight;
    std::vector<SwfGlyphEntry> glyphs;
};

// Anti-aliasing grid fit of CSMTextSettings.
enum class SwfGridFit : uint8_t { None = 0, Pixel = 1, SubPixel = 2 };

class SwfTextCharacter : public SwfCharacter {
public:
    using SwfCharacter::SwfCharacter;

    SwfRect bounds;
    SwfMatrix matrix;  // identity until read
    std::vector<std::shared_ptr<SwfTextRecord>> records;
    // CSMTextSettings.
    bool useFlashType = false;
    uint8_t gridFit = static_cast<uint8_t>(SwfGridFit::Pixel);
    float thickness = 0.0f;
    float sharpness = 0.0f;
    bool isText2 = false;  // colours carry alpha
};
