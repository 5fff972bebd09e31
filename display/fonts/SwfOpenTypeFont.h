#pragma once
// One face of an OpenType or TrueType font held in memory: a single font file, or one
// face of a collection. The table directory and global metrics are read once when the
// face is opened; glyph indexes, advances, kerning and outlines are answered on demand
// and cached for the face's lifetime. Everything is in font units (y up).
//
// The bytes are outside input and never copied: the face keeps shared ownership of the
// block and reads it in place. Nearly every read outside the block yields 0 (a "soft"
// read); the few that must not guess (the format-0 cmap, flag bytes of TrueType glyphs,
// the whole CFF table) raise IndexOutOfRangeException instead, which the outline code
// absorbs. Work per outline is bounded (composite nesting, CFF subroutine nesting and
// stack, a work budget and a segment cap), so a hostile face cannot hang or exhaust
// memory through one request.
//
// A face is not synchronised: its lookups fill caches, so one thread at a time uses it.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/core/Dictionary.h"
#include "base/core/Exception.h"

namespace Rendering {

// One line or quadratic segment of a glyph outline, in font units with y up.
struct GlyphOutlineSegment {
    float fromX = 0.0f;
    float fromY = 0.0f;
    float controlX = 0.0f;  // (0, 0) for a line
    float controlY = 0.0f;
    float toX = 0.0f;
    float toY = 0.0f;
    int32_t kind = 0;  // 0 line, 1 quadratic
    int32_t contour = 0;  // counted from 0 within the glyph

    static constexpr int32_t Line = 0;
    static constexpr int32_t Quadratic = 1;
};

// Raised inside the outline decoders when one glyph's work budget or segment cap is
// spent; GetGlyphOutline keeps what was drawn until then.
VORBELIN_DECLARE_EXCEPTION(GlyphOutlineLimitException, ::SystemException)

struct GlyphTransform;

// Collects one glyph's outline as closed contours of lines and quadratics. The TrueType
// decoder and the CFF interpreter drive it with absolute points.
struct GlyphOutlineBuilder {
    // Segments one glyph may hold. A simple TrueType glyph has at most 65535 points, so
    // about twice that in segments; composites and charstrings that would build far more
    // are hostile and stop here.
    static constexpr size_t MaxSegments = size_t(1) << 18;
    // Work one glyph may cost: decoded points and components, charstring bytes and
    // operands. Composite fan-out and subroutine calls multiply work without growing the
    // file; real glyphs cost a few thousand units.
    static constexpr int64_t WorkBudget = int64_t(1) << 22;

    std::vector<GlyphOutlineSegment> segments;
    float currentX = 0.0f;
    float currentY = 0.0f;
    float startX = 0.0f;
    float startY = 0.0f;
    bool open = false;
    int32_t contour = -1;
    int64_t workLeft = WorkBudget;

    // Closes the open contour and starts the next one at (x, y).
    void StartContour(float x, float y);
    void CloseContour();
    void LineTo(float x, float y);
    void QuadTo(float cx, float cy, float x, float y);
    // Replaced by 2 quadratics, or 4 when the cubic bends strongly.
    void CubicTo(float c1x, float c1y, float c2x, float c2y, float x, float y);

    // One TrueType contour, points first to last (inclusive) through the transform; bit 0
    // of a flag marks a point on the curve. Fewer than 2 points add nothing.
    // IndexOutOfRangeException for a point outside the arrays.
    void AddTrueTypeContour(const GlyphTransform& transform, const std::vector<int32_t>& xs,
                            const std::vector<int32_t>& ys, const std::vector<uint8_t>& flags, int32_t first,
                            int32_t last);

    // Takes units from the work budget; GlyphOutlineLimitException when it runs out.
    void Spend(int64_t units);

private:
    void Append(int32_t kind, float cx, float cy, float x, float y);
};

// (a, b, c, d, tx, ty) maps (x, y) to (a·x + c·y + tx, b·x + d·y + ty).
struct GlyphTransform {
    float a = 1.0f;
    float b = 0.0f;
    float c = 0.0f;
    float d = 1.0f;
    float tx = 0.0f;
    float ty = 0.0f;
};

class SwfOpenTypeFont {
public:
    class CffTable;

    struct TableEntry {
        int32_t offset = 0;  // absolute position in the block
        int32_t length = 0;
    };

    // ---- opening (SwfOpenTypeFont.cpp) ----

    // The face at the directory offset (low 32 bits, signed; 0 on a collection means its
    // first face) of the data, which `owner` keeps alive. Null for data shorter than 12 or
    // longer than 2147483647 bytes and for faces without head table or without both cmap
    // and glyphs. IndexOutOfRangeException from a CFF table that runs outside the bytes
    // passes to the caller.
    static std::shared_ptr<SwfOpenTypeFont> Load(const uint8_t* data, uint64_t length,
                                                 std::shared_ptr<const void> owner, int64_t directoryOffset);
    // The same over a byte vector; null when the reference is empty.
    static std::shared_ptr<SwfOpenTypeFont> LoadBuffer(std::shared_ptr<const std::vector<uint8_t>> bytes,
                                                       int64_t directoryOffset);
    // A font file (UTF-8 path), mapped when it can be, read whole otherwise. Never raises.
    static std::shared_ptr<SwfOpenTypeFont> LoadFile(const std::string& path, int64_t directoryOffset);
    // The whole file into `bytes`; false when it cannot be read.
    static bool ReadFileBytes(const std::string& path, std::vector<uint8_t>& bytes);

    SwfOpenTypeFont(std::shared_ptr<const void> bytesOwner, const uint8_t* bytes, uint64_t size);
    ~SwfOpenTypeFont();
    SwfOpenTypeFont(const SwfOpenTypeFont&) = delete;
    SwfOpenTypeFont& operator=(const SwfOpenTypeFont&) = delete;

    // ---- characters and metrics (SwfOpenTypeFont.cpp) ----

    // Cached; 0 for the missing glyph, and for indexes at or beyond numGlyphs.
    int32_t GetGlyphIndex(uint32_t codePoint);
    // Straight from the chosen cmap subtable, without cache or checks.
    int32_t MapCodePoint(uint32_t codePoint) const;
    int32_t GetAdvanceWidth(int32_t glyph) const;

    // ---- outlines (GlyphOutlines.cpp, CffOutlines.cpp) ----

    // The cached outline; the reference stays valid for the face's lifetime. Glyphs
    // without outline data give an empty list.
    const std::vector<GlyphOutlineSegment>& GetGlyphOutline(int32_t glyph);
    // Start and end of the glyph's glyf data; false when it has none.
    bool GetGlyphLocation(int32_t glyph, int64_t& start, int64_t& end) const;
    void DecodeTrueTypeGlyph(int32_t glyph, GlyphOutlineBuilder& builder, const GlyphTransform& transform,
                             int32_t depth) const;
    void DecodeCompositeGlyph(int64_t position, int64_t end, GlyphOutlineBuilder& builder,
                              const GlyphTransform& transform, int32_t depth) const;

    // ---- kerning (Kerning.cpp) ----

    // kern table value when the table has the pair, else the GPOS pair adjustment, else 0.
    int32_t GetKerning(int32_t left, int32_t right);
    // The kern table's value alone (0 without the table or the pair).
    int32_t GetKernTablePair(int32_t left, int32_t right) const;
    int32_t GetGposPairAdjustment(int32_t left, int32_t right) const;
    int32_t LookupCoverage(int64_t coverage, int32_t glyph) const;
    int32_t LookupClass(int64_t classDef, int32_t glyph) const;

    // ---- reads of the block ----

    // Soft reads: 0 unless every byte lies inside the block.
    uint16_t ReadU16(int64_t position) const noexcept {
        if (position < 0 || position + 1 >= static_cast<int64_t>(length)) return 0;
        return static_cast<uint16_t>(data[position] << 8 | data[position + 1]);
    }
    int16_t ReadS16(int64_t position) const noexcept { return static_cast<int16_t>(ReadU16(position)); }
    uint32_t ReadU32(int64_t position) const noexcept {
        if (position < 0 || position + 3 >= static_cast<int64_t>(length)) return 0;
        return uint32_t(data[position]) << 24 | uint32_t(data[position + 1]) << 16 | uint32_t(data[position + 2]) << 8 |
               uint32_t(data[position + 3]);
    }
    // Checked: IndexOutOfRangeException outside the block.
    uint8_t ReadByte(int64_t position) const {
        if (position < 0 || position >= static_cast<int64_t>(length)) ThrowIndexOutOfRange();
        return data[position];
    }
    [[noreturn]] static void ThrowIndexOutOfRange();

    // The directory entry of a table (tag as its four bytes read big-endian).
    const TableEntry* FindTable(uint32_t tag) const { return tables.FindValue(tag); }
    static constexpr uint32_t Tag(const char (&name)[5]) {
        return uint32_t(uint8_t(name[0])) << 24 | uint32_t(uint8_t(name[1])) << 16 | uint32_t(uint8_t(name[2])) << 8 |
               uint32_t(uint8_t(name[3]));
    }

    // The pair key of kernPairs and kerningCache: left in the high half.
    static uint64_t PairKey(int32_t left, int32_t right) noexcept {
        return uint64_t(uint32_t(left)) << 32 | uint32_t(right);
    }

    // ---- the face (read-only once loaded, except the caches) ----

    std::shared_ptr<const void> owner;
    const uint8_t* data = nullptr;
    uint64_t length = 0;
    Dictionary<uint32_t, TableEntry> tables;
    int32_t unitsPerEm = 1000;
    int32_t numGlyphs = 0;
    int32_t ascender = 0;
    int32_t descender = 0;
    int32_t lineGap = 0;
    bool hasTypoMetrics = false;
    int32_t typoAscender = 0;
    int32_t typoDescender = 0;
    int32_t typoLineGap = 0;
    uint32_t winAscent = 0;
    uint32_t winDescent = 0;
    int32_t strikeoutSize = 0;
    int32_t strikeoutPosition = 0;
    int32_t subscriptYSize = 0;
    int32_t subscriptYOffset = 0;
    int32_t superscriptYSize = 0;
    int32_t superscriptYOffset = 0;
    int32_t underlinePosition = 0;
    int32_t underlineThickness = 0;
    std::optional<std::u16string> familyName;
    uint32_t fsSelection = 0;
    int32_t numberOfHMetrics = 0;
    int32_t hmtxOffset = -1;
    int32_t cmapSubtable = -1;
    uint32_t cmapFormat = 0;
    bool cmapIsSymbol = false;
    int32_t locaOffset = -1;
    bool longLoca = false;
    int32_t glyfOffset = -1;
    std::unique_ptr<CffTable> cff;
    std::optional<Dictionary<uint64_t, int16_t>> kernPairs;
    std::optional<std::vector<int32_t>> gposPairSubtables;
    Dictionary<uint32_t, int32_t> glyphIndexCache;
    // Held by pointer so that references handed out survive the table growing.
    Dictionary<int32_t, std::unique_ptr<const std::vector<GlyphOutlineSegment>>> outlineCache;
    Dictionary<uint64_t, int32_t> kerningCache;

private:
    bool ReadTables(int32_t directory);
    void SelectCmap();
    void ReadFamilyName();
    void ReadKernTable();
    void ReadGposKerning();
};

// Name-table text: bytes below 0x80 as they are, others as "?".
std::u16string FontNameFromAscii(const uint8_t* bytes, size_t count);
// Big-endian UTF-16; unpaired surrogates and an odd last byte become U+FFFD.
std::u16string FontNameFromUtf16Be(const uint8_t* bytes, size_t count);

}  // namespace Rendering
