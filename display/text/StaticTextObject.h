#pragma once
// The display object of a DefineText / DefineText2 character: glyphs, positions and fonts
// fixed by the movie. It never lays out; it answers its bounds and the exact point hit
// test from the character's text records and its fonts' glyph outlines, caches the fonts
// it has looked up, and carries the glyph selection and selection colour that TextSnapshot
// sets for the renderers.
//
// Static text is never the pointer's target (AcceptsPointer stays false); masks and
// hitTest with the shape flag reach it through HitTestShape.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "base/core/Dictionary.h"
#include "base/core/HashSet.h"
#include "display/object/DisplayObject.h"

class SwfTextCharacter;
class SwfFontCharacter;

namespace Display {

class StaticTextObject : public DisplayObject {
public:
    // (movie id, font id) -> the movie's font character of that id, or null.
    using FontLookup = std::function<std::shared_ptr<SwfFontCharacter>(int32_t movieId, uint16_t fontId)>;

    StaticTextObject() = default;
    // Also makes the character the object's characterRef and takes its id.
    StaticTextObject(std::shared_ptr<SwfTextCharacter> textCharacter, FontLookup lookup);
    ~StaticTextObject() override;

    const char* TypeName() const override { return "StaticTextObject"; }
    // The character's text bounds; the empty rectangle without a character.
    DisplayRect GetBounds() override;
    bool HitTestShape(const DisplayPoint& point, bool flag) override { return HitTestGlyphs(point, flag); }

    // Stage point in twips. Without the shape flag, or for text drawn with advanced
    // anti-aliasing, the stage bounds decide alone.
    bool HitTestGlyphs(const DisplayPoint& stagePoint, bool shapeFlag);
    // Null when the font cannot be found; only found fonts are cached.
    std::shared_ptr<SwfFontCharacter> GetFont(uint16_t fontId);

    // Negative indices are ignored. Each call that changes the set bumps the change counter.
    void SetGlyphSelected(int32_t glyphIndex, bool selected);
    bool IsGlyphSelected(int32_t glyphIndex) const;
    // 0xRRGGBB; alpha becomes 255.
    void SetSelectionColor(uint32_t rgb);

    // Fields in the shared layout order; the setters above carry the rules.
    std::shared_ptr<SwfTextCharacter> character;
    FontLookup fontLookup;
    std::unique_ptr<HashSet<int32_t>> selection;  // created on first selection
    Dictionary<uint16_t, std::shared_ptr<SwfFontCharacter>> fontCache;
    std::array<uint8_t, 4> selectionColor{255, 255, 0, 255};  // R, G, B, A
    // Renderers redraw the selection when it moves on; wraps rather than overflows.
    int32_t changeCounter = 0;

private:
    void NoteSelectionChanged() noexcept;
};

}  // namespace Display
