#pragma once
// Embedded fonts: DefineFont, DefineFont2/3 and DefineFont4 create them; DefineFontInfo,
// DefineFontInfo2 and DefineFontName complete them afterwards. Read-only once the movie
// is parsed; the font layer and the text fields read them.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/core/Dictionary.h"
#include "swf/SwfByteBlock.h"
#include "swf/SwfCharacter.h"
#include "swf/SwfGeometry.h"
#include "swf/shape/SwfShapeData.h"

struct SwfGlyph {
    // Never null. Glyphs whose outline starts outside the tag get an empty shape; glyphs
    // of one font whose outlines start at the same byte share one shape.
    std::shared_ptr<SwfShapeData> shape;
    int16_t advance = 0;  // from the layout table, 0 without one
    // The outline's computed edge bounds, replaced by the layout table's when present.
    SwfRect bounds;
};

class SwfFontCharacter : public SwfCharacter {
public:
    // EM squares of the glyph coordinates.
    static constexpr float UnitsPerEmDefault = 1024.0f;
    static constexpr float UnitsPerEmFont3 = 20480.0f;

    using SwfCharacter::SwfCharacter;

    std::u16string fontName;  // trailing NULs removed; empty for DefineFont
    // Cut at the first NUL; present but empty for DefineFont.
    std::optional<std::u16string> lookupName;
    // DefineFontInfo names, without case-insensitive duplicates.
    std::vector<std::u16string> aliasNames;
    bool bold = false;           // as last read
    bool italic = false;         // as last read
    bool hasStyleFlags = false;  // DefineFont2/3: their flags decide the index key
    bool lookupBold = false;
    bool lookupItalic = false;
    bool smallText = false;
    uint8_t languageCode = 0;
    std::vector<std::shared_ptr<SwfGlyph>> glyphs;
    // Character code -> glyph index; a later entry for a code overwrites.
    Dictionary<int32_t, int32_t> codeToGlyph;
    bool hasLayout = false;
    int16_t ascent = 0;
    int16_t descent = 0;
    int16_t leading = 0;
    // KerningKey(first, second) -> adjustment; a later pair overwrites.
    Dictionary<uint64_t, int32_t> kerning;
    // 0 for a DefineFont2/3 without glyphs.
    float unitsPerEm = UnitsPerEmDefault;
    bool isCffFont = false;
    SwfByteBlock fontData;  // DefineFont4 CFF outlines, when present

    static constexpr uint64_t KerningKey(uint32_t firstCode, uint32_t secondCode) {
        return static_cast<uint64_t>(firstCode) << 32 | secondCode;
    }
};
