#pragma once
// Font-tag fixtures: DefineFont, DefineFont2/3, DefineFont4, DefineFontInfo/2 and
// DefineFontName bodies, and glyph outlines (SHAPE records) to put in them. Offsets and
// counts are computed from what is given unless an override asks for other values, so
// malformed fonts are as easy to make as good ones.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/swfwriter/BitWriter.h"

namespace TestSwf {

// Codes of the font and text tags that TagCode does not name.
namespace FontTagCode {
inline constexpr uint16_t DefineFont = 10;
inline constexpr uint16_t DefineFontInfo = 13;
inline constexpr uint16_t DefineFont2 = 48;
inline constexpr uint16_t DefineFontInfo2 = 62;
inline constexpr uint16_t DefineFontAlignZones = 73;
inline constexpr uint16_t DefineFont3 = 75;
inline constexpr uint16_t DefineFontName = 88;
inline constexpr uint16_t DefineFont4 = 91;
}  // namespace FontTagCode

// A glyph SHAPE (NumFillBits 1, NumLineBits 0): a move to the first point selecting fill 1
// as FillStyle1, straight edges through the other points and back to the first, the end
// record. Points are absolute twips.
std::vector<uint8_t> GlyphPolygon(const std::vector<std::pair<int32_t, int32_t>>& points);
// A square glyph from (x, y) with the given side.
std::vector<uint8_t> GlyphSquare(int32_t x, int32_t y, int32_t side);
// A glyph made of one curved edge from (0, 0) through control (cx, cy) to (ex, ey) and a
// straight edge back.
std::vector<uint8_t> GlyphCurve(int32_t cx, int32_t cy, int32_t ex, int32_t ey);
// The end record alone: a glyph without edges.
std::vector<uint8_t> GlyphEmpty();

// DefineFont: id, the offset table (uint16 offsets from its start), the outlines.
struct Font1 {
    uint16_t id = 1;
    std::vector<std::vector<uint8_t>> glyphs{};
    // Written instead of the computed offsets (the first one also sets the glyph count).
    std::optional<std::vector<uint16_t>> offsets{};
};
std::vector<uint8_t> DefineFontBody(const Font1& font);

struct KerningPair {
    uint16_t first = 0;
    uint16_t second = 0;
    int16_t adjustment = 0;
};

struct FontLayout {
    int16_t ascent = 0;
    int16_t descent = 0;
    int16_t leading = 0;
    std::vector<int16_t> advances{};  // written as given: normally one per glyph
    std::vector<Rect> bounds{};       // likewise
    std::vector<KerningPair> kerning{};
    // Written in the KerningCount field instead of the number of pairs.
    std::optional<uint16_t> declaredKerningCount{};
    // Leave out the kerning count (and every pair).
    bool omitKerning = false;
};

// DefineFont2 / DefineFont3 (the body is the same; the tag code tells them apart).
struct Font2 {
    uint16_t id = 1;
    bool shiftJis = false;
    bool smallText = false;
    bool ansi = false;
    bool wideOffsets = false;
    bool wideCodes = false;
    bool italic = false;
    bool bold = false;
    uint8_t languageCode = 0;
    std::string name{};  // raw bytes, NULs included
    std::vector<std::vector<uint8_t>> glyphs{};
    std::vector<uint16_t> codes{};  // written as given: normally one per glyph
    // Sets HasLayout; the layout follows the code table.
    std::optional<FontLayout> layout{};
    // HasLayout written without any layout bytes (or with layoutFlag false, layout bytes
    // written without the flag).
    std::optional<bool> layoutFlag{};
    // Overrides: glyph offsets, the code-table offset, and the glyph count field.
    std::optional<std::vector<uint32_t>> offsets{};
    std::optional<uint32_t> codeTableOffset{};
    std::optional<uint16_t> declaredGlyphCount{};
};
std::vector<uint8_t> DefineFont2Body(const Font2& font);

struct Font4 {
    uint16_t id = 1;
    bool italic = false;
    bool bold = false;
    std::string name{};
    std::optional<std::vector<uint8_t>> fontData{};  // sets HasFontData
};
std::vector<uint8_t> DefineFont4Body(const Font4& font);

struct FontInfo {
    uint16_t fontId = 1;
    std::string name{};  // raw bytes
    bool smallText = false;
    bool shiftJis = false;
    bool ansi = false;
    bool italic = false;
    bool bold = false;
    bool wideCodes = false;
    // DefineFontInfo2 only: the language byte after the flags.
    std::optional<uint8_t> languageCode{};
    std::vector<uint16_t> codes{};
};
// Writes the language byte when languageCode is set (the DefineFontInfo2 form).
std::vector<uint8_t> DefineFontInfoBody(const FontInfo& info);

std::vector<uint8_t> DefineFontNameBody(uint16_t fontId, std::string_view name, std::string_view copyright);

}  // namespace TestSwf
