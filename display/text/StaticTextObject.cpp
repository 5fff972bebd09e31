#include "display/text/StaticTextObject.h"

#include <cmath>

#include "display/text/GlyphOutline.h"
#include "swf/font/SwfFontCharacter.h"
#include "swf/text/SwfTextCharacter.h"

namespace Display {

namespace {

bool RectContains(const SwfRect& r, double x, double y) {
    return x >= r.xMin && x <= r.xMax && y >= r.yMin && y <= r.yMax;
}

bool IsEmpty(const SwfRect& r) {
    return r.xMax < r.xMin || r.yMax < r.yMin;
}

// The glyph at the index when it has an outline to test; null otherwise.
const SwfShapeData* TestableGlyph(const SwfFontCharacter& font, int32_t index) {
    if (index < 0 || static_cast<size_t>(index) >= font.glyphs.size()) return nullptr;
    const SwfGlyph* glyph = font.glyphs[static_cast<size_t>(index)].get();
    if (!glyph || !glyph->shape || glyph->shape->edges.empty()) return nullptr;
    return glyph->shape.get();
}

}  // namespace

StaticTextObject::StaticTextObject(std::shared_ptr<SwfTextCharacter> textCharacter, FontLookup lookup)
    : character(std::move(textCharacter)), fontLookup(std::move(lookup)) {
    if (character) {
        characterRef = character;
        characterId = character->id;
    }
}

StaticTextObject::~StaticTextObject() = default;

DisplayRect StaticTextObject::GetBounds() {
    if (!character) return {};
    const SwfRect& r = character->bounds;
    return {r.xMin, r.xMax, r.yMin, r.yMax};
}

std::shared_ptr<SwfFontCharacter> StaticTextObject::GetFont(uint16_t fontId) {
    if (const auto* cached = fontCache.FindValue(fontId)) return *cached;
    if (!fontLookup) return nullptr;
    std::shared_ptr<SwfFontCharacter> font = fontLookup(movieId, fontId);
    if (font) fontCache.Set(fontId, font);
    return font;
}

bool StaticTextObject::HitTestGlyphs(const DisplayPoint& stagePoint, bool shapeFlag) {
    if (!character) return false;
    const DisplayRect stageBounds = GetBoundsIn(nullptr);
    if (stageBounds.IsEmpty() || !(stagePoint.x >= stageBounds.xMin && stagePoint.x <= stageBounds.xMax &&
                                   stagePoint.y >= stageBounds.yMin && stagePoint.y <= stageBounds.yMax))
        return false;
    if (!shapeFlag || character->useFlashType) return true;

    DisplayPoint local;
    if (!StageToLocalChecked(stagePoint, local)) return false;
    const SwfMatrix& m = character->matrix;
    const double det = double(m.a) * m.d - double(m.b) * m.c;
    if (!(std::fabs(det) >= 1e-12)) return false;
    const double dx = local.x - m.tx, dy = local.y - m.ty;
    const double u = (double(m.d) * dx - double(m.c) * dy) / det;
    const double v = (double(m.a) * dy - double(m.b) * dx) / det;

    // Pens in double: advances of many records could run past the int32 range.
    std::shared_ptr<SwfFontCharacter> font;
    double scale = 0.0, penX = 0.0, penY = 0.0;
    for (const auto& recordPointer : character->records) {
        if (!recordPointer) continue;
        const SwfTextRecord& record = *recordPointer;
        if (record.hasFont) {
            font = GetFont(record.fontId);
            const double em = font ? double(font->unitsPerEm) : 0.0;
            scale = em > 0.0 ? double(record.textHeight) / em : 0.0;
        }
        if (record.hasXOffset) penX = record.xOffset;
        if (record.hasYOffset) penY = record.yOffset;
        if (!font || !(scale > 0.0)) continue;
        const double gy = (v - penY) / scale;
        for (const SwfGlyphEntry& entry : record.glyphs) {
            if (const SwfShapeData* shape = TestableGlyph(*font, entry.index)) {
                const double gx = (u - penX) / scale;
                const SwfRect bounds = IsEmpty(shape->edgeBounds) ? shape->ComputeEdgeBounds() : shape->edgeBounds;
                if (RectContains(bounds, gx, gy) && GlyphOutline::ContainsPoint(*shape, gx, gy)) return true;
            }
            penX += entry.advance;
        }
    }
    return false;
}

void StaticTextObject::NoteSelectionChanged() noexcept {
    changeCounter = static_cast<int32_t>(static_cast<uint32_t>(changeCounter) + 1u);
}

void StaticTextObject::SetGlyphSelected(int32_t glyphIndex, bool selected) {
    if (glyphIndex < 0) return;
    if (selected) {
        if (!selection) selection = std::make_unique<HashSet<int32_t>>();
        if (selection->Add(glyphIndex)) NoteSelectionChanged();
    } else if (selection && selection->Remove(glyphIndex)) {
        NoteSelectionChanged();
    }
}

bool StaticTextObject::IsGlyphSelected(int32_t glyphIndex) const {
    return selection && selection->Contains(glyphIndex);
}

void StaticTextObject::SetSelectionColor(uint32_t rgb) {
    const uint8_t r = static_cast<uint8_t>(rgb >> 16), g = static_cast<uint8_t>(rgb >> 8),
                  b = static_cast<uint8_t>(rgb);
    if (selectionColor[0] == r && selectionColor[1] == g && selectionColor[2] == b && selectionColor[3] == 255) return;
    selectionColor = {r, g, b, 255};
    NoteSelectionChanged();
}

}  // namespace Display
