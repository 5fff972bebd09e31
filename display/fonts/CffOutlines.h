#pragma once
// PostScript outlines of a face's "CFF " table (Compact Font Format 1): the table is
// parsed once into the boundaries of its INDEXes, and a glyph's Type 2 charstring runs
// into the outline builder when the glyph's outline is first asked for.
//
// Only what outlines need is read: CharStrings, global and local subroutines, and for
// CID-keyed fonts the font dicts and FDSelect. Hints are skipped, the width a charstring
// may carry is dropped (advances come from hmtx), and FontMatrix, charset and encoding
// are not read: coordinates are font units of head's unitsPerEm and cmap glyph indexes
// index the CharStrings directly.
//
// Every byte is fetched with the face's checked read, so a structure that runs outside
// the bytes raises IndexOutOfRangeException. Interpretation is bounded by the
// subroutine nesting limit, the operand stack limit, the end of each byte range and the
// builder's work budget.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "display/fonts/SwfOpenTypeFont.h"

namespace Rendering {

// Truncates toward zero; NaN and values outside the signed 32-bit range give INT32_MIN.
int32_t CffOperandToInt(double value);

struct CharstringState {
    static constexpr int32_t StackLimit = 513;
    static constexpr int32_t TransientCount = 32;

    GlyphOutlineBuilder* builder = nullptr;
    const std::vector<int32_t>* subrs = nullptr;
    std::array<double, StackLimit> stack{};
    int32_t top = 0;
    int32_t stemCount = 0;
    bool widthSeen = false;
    bool pathOpen = false;
    float penX = 0.0f;
    float penY = 0.0f;
    bool ended = false;
    std::array<double, TransientCount> transient{};

    void Push(double value) {
        if (top < StackLimit) stack[static_cast<size_t>(top++)] = value;
    }
    void Clear() { top = 0; }
    double At(int32_t index) const { return stack[static_cast<size_t>(index)]; }

    void MoveBy(double dx, double dy);
    void LineBy(double dx, double dy);
    void CurveBy(double a, double b, double c, double d, double e, double f);
};

class SwfOpenTypeFont::CffTable {
public:
    using Boundaries = std::vector<int32_t>;
    // A parsed DICT: operator (12 x as 1200 + x) to its operands.
    using Dict = std::map<int32_t, std::vector<double>>;

    static constexpr int32_t MaxSubroutineDepth = 10;

    const SwfOpenTypeFont* face = nullptr;
    Boundaries charStrings;
    Boundaries globalSubrs;
    std::optional<Boundaries> localSubrs;
    bool isCid = false;
    // Font dicts that share a Private DICT share one list.
    std::vector<std::shared_ptr<const Boundaries>> fontDictSubrs;
    int32_t fdSelect = -1;
    int32_t glyphCount = 0;

    explicit CffTable(const SwfOpenTypeFont& font);

    // The table at `position`, or null when it has no Top DICT or no CharStrings.
    static std::unique_ptr<CffTable> ParseCff(const SwfOpenTypeFont& font, int64_t position);

    // Fills the item boundaries and gives the position just after the INDEX.
    int64_t ReadIndex(int64_t position, Boundaries& boundaries);
    Dict ParseDict(int64_t start, int64_t end);
    // The local Subrs of the Private DICT at table + offset, or none.
    std::optional<Boundaries> ReadPrivateSubrs(int64_t table, int32_t privateOffset, int32_t privateSize);

    void BuildGlyph(int32_t glyph, GlyphOutlineBuilder& builder) const;
    void RunCharstring(int64_t start, int64_t end, CharstringState& state, int32_t depth) const;
    // Runs one 12 x operator; gives the position after it.
    int64_t RunEscapeOperator(int64_t position, CharstringState& state) const;

private:
    // Parsing work left (INDEX entries and DICT bytes): font dicts may point at one
    // another's data, which must not multiply the work of opening a face.
    int64_t parseWorkLeft_ = 0;
    void SpendParseWork(int64_t units);
    int32_t FontDictOf(int32_t glyph) const;
};

}  // namespace Rendering
