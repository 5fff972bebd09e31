#pragma once
// The display object of a DefineEditText character or of a script-made TextField: a
// rectangle with an optional background and border around laid-out lines of text.
// Layout and the text-field content are built with the text-field subsystem; the frame
// fields here are what the renderer needs to draw the field's frame.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "display/object/DisplayObject.h"
#include "display/text/FlashTextFormat.h"
#include "display/text/HtmlStyle.h"

class SwfFontCharacter;

// The selection and caret a field shows, as the stage's text-selection provider answers
// them. Rectangles are x, y, width, height in pixels of the field's own space.
struct TextSelectionOverlay {
    std::vector<std::array<float, 4>> selectionRects;
    uint32_t selectionColor = 0xFF000000;  // red in the low byte
    // Selected characters [first, end); -1, -1 for none.
    int32_t selectedFirst = -1;
    int32_t selectedEnd = -1;
    bool caretVisible = false;
    std::array<float, 4> caretRect{0, 0, 0, 0};
    uint32_t caretColor = 0xFF000000;
};

class TextFieldObject : public DisplayObject {
public:
    // Leaves the relayout queue.
    ~TextFieldObject() override;

    const char* TypeName() const override { return "TextFieldObject"; }
    DisplayRect GetBounds() override { return rect; }

    // Lays the text out when it changed.
    virtual void CommitLayout() {}
    virtual void InvalidateLayout() {}
    // Applies a pending auto-size rectangle.
    virtual void ApplyPendingBounds() {}
    // Whether any run of the text is underlined.
    virtual bool HasUnderlines() const { return false; }
    // One rectangle (x, y, width in pixels of the field's space; the fourth value is
    // unused) and one packed colour per underlined run of the visible lines. Both
    // vectors are cleared first.
    virtual void GetUnderlineSegments(std::vector<std::array<float, 4>>& rects, std::vector<uint32_t>& colors)
    {
        rects.clear();
        colors.clear();
    }

    // Relayouts asked for by other threads (a font the field waits for became available,
    // for one). Any thread may ask; a field asked for twice before the next apply is laid
    // out once. The apply runs on the runtime's thread at the start of each update and lays
    // out at most as many fields as were queued when it began, so a layout that asks again
    // waits for the next update.
    static void RequestRelayout(TextFieldObject* field);
    static void ApplyPendingRelayouts();

    // An input field shows a caret while it has the focus.
    bool ShowsCaret() const noexcept { return input != 0; }

    // The shared empty reference of fields drawn with device fonts.
    static const std::shared_ptr<SwfFontCharacter>& NoEmbeddedFont() noexcept;
    // A font draws outlines only when it exists, has outlines and a positive em size.
    static bool IsUsableFont(const SwfFontCharacter* font) noexcept;
    // The embedded font when the field uses embedded fonts, else NoEmbeddedFont().
    const std::shared_ptr<SwfFontCharacter>& GetFontReference() const noexcept
    {
        return useEmbeddedFonts != 0 ? embeddedFont : NoEmbeddedFont();
    }
    bool HasUnusableEmbeddedFont() const noexcept { return useEmbeddedFonts != 0 && !IsUsableFont(embeddedFont.get()); }

    // HTML text into plain text (breaks are CR) and runs over it, every format derived from
    // base. Reads the tag set of Flash text fields and never fails: it stops at the first
    // construct it cannot read. Callers without a movie pass version 10.
    static void ParseHtmlText(std::u16string_view html, const Display::TextFormatPtr& base,
                              const Display::HtmlStyleLookup& styleLookup, bool multiline, bool condenseWhite,
                              int32_t swfVersion, std::u16string& outText, std::vector<Display::FlashTextRun>& outRuns);
    // Plain text and its runs as HTML with upper-case tags, every paragraph whole.
    static std::u16string WriteHtmlText(std::u16string_view text, const std::vector<Display::FlashTextRun>& runs);
    // The field's own format properties as a format with every field set: the base format
    // of its text model.
    static std::shared_ptr<Display::FlashTextFormat> GetFieldTextFormat(const TextFieldObject& field);

    // Twips.
    DisplayRect rect{0, 0, 0, 0};
    uint8_t mirrorX = 0;
    uint8_t mirrorY = 0;
    uint8_t useEmbeddedFonts = 0;
    std::shared_ptr<SwfFontCharacter> embeddedFont;
    // Takes typed text (not a read-only dynamic field).
    uint8_t input = 0;
    uint8_t border = 0;
    uint32_t borderColor = 0xFF000000;  // red in the low byte
    uint8_t background = 0;
    uint32_t backgroundColor = 0xFFFFFFFF;

    // The field's own format. Lengths are twips.
    std::u16string fontName = u"Times New Roman";
    int32_t fontSize = 240;
    uint32_t textColor = 0xFF000000;  // red in the low byte
    int32_t align = 0;                // the codes of FlashRunFormat::AlignCode
    uint8_t bold = 0;
    uint8_t italic = 0;
    uint8_t underline = 0;
    int32_t leading = 0;
    int32_t leftMargin = 0;
    int32_t rightMargin = 0;
    int32_t indent = 0;
    int32_t blockIndent = 0;
    float letterSpacing = 0;  // pixels
    uint8_t kerning = 0;
    uint8_t bullet = 0;
    std::u16string display = u"block";
    std::optional<std::u16string> url;
    std::optional<std::u16string> target;
    std::optional<std::vector<int32_t>> tabStops;

    // AVM2: the layout is invalidated once before the first draw.
    uint8_t drawnOnce = 0;
    // Written by the renderer each draw: the field is set to embedded fonts but its font
    // cannot draw, so its content shows no text while its frame is still drawn.
    uint8_t embeddedFontUnusable = 0;
    // The field's text (UTF-16) and caret position; script selections move the caret.
    std::u16string text;
    int32_t caretIndex = 0;
    int32_t GetTextLength() const noexcept { return static_cast<int32_t>(text.size()); }

private:
    // In the relayout queue; guarded by the queue's lock.
    bool relayoutQueued = false;
};
