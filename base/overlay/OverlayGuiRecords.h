#pragma once
// The value records of the player overlays' interface: the style of a kind of control
// (OverlayGuiStyle with its per-state looks) and the layout entry that the debug
// overlay's immediate-mode layout pass records and later passes replay. Only their
// defaults and the meaning of their fields live here; the overlays (devtools/) lay
// out, hit-test and draw with them.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Gfx {
class Texture2D;
}

struct OverlayColor {
    float r = 1, g = 1, b = 1, a = 1;
    bool operator==(const OverlayColor&) const = default;
};

struct OverlayRect {
    float x = 0, y = 0, width = 0, height = 0;  // window pixels, y down from the top
    bool operator==(const OverlayRect&) const = default;
};

struct OverlayOffsets {
    int32_t left = 0, right = 0, top = 0, bottom = 0;
    bool operator==(const OverlayOffsets&) const = default;
};

// How a control looks in one state.
struct OverlayGuiStyleState {
    // Drawn behind the control, stretched with the style's border slices kept unscaled.
    std::shared_ptr<Gfx::Texture2D> background;
    // Multiplied by the context's tint when drawn.
    OverlayColor textColor{0, 0, 0, 1};
};

// The look and the layout defaults of one kind of control.
struct OverlayGuiStyle {
    static constexpr int32_t DefaultFontSize = 13;

    int32_t fontSize = 0;   // pixels; 0 or less means DefaultFontSize
    int32_t alignment = 0;  // handed unchanged to the label's text alignment and to measuring
    // Wrap at the control's width less its left and right padding (at least 1 pixel).
    // Unwrapped text stays on one line and its minimum width is the whole text's.
    bool wordWrap = false;
    int32_t clipping = 0;   // 0 text may overflow; otherwise clipped; 2 also ends in an ellipsis
    int32_t fontStyle = 0;  // handed unchanged to the label's font style
    OverlayOffsets padding;  // added to the measured text size
    OverlayOffsets margin;   // between two neighbours the larger facing margin applies
    OverlayOffsets border;   // unstretched slices of the background, when the state has one
    OverlayGuiStyleState normal;
    OverlayGuiStyleState hover;
    OverlayGuiStyleState active;
    OverlayGuiStyleState fourthState;  // filled by some style builders, never chosen for drawing
    std::string name;                  // "box", "button", "textarea", "scrollview", ...
    float fixedWidth = 0;   // when not 0: the width in automatic layout, with no stretching
    float fixedHeight = 0;  // likewise; also the text's height, which is then not measured
    bool stretchWidth = true;
    bool stretchHeight = false;

    int32_t EffectiveFontSize() const noexcept { return fontSize > 0 ? fontSize : DefaultFontSize; }
    bool StretchesWidth() const noexcept { return fixedWidth == 0 && stretchWidth; }
    bool StretchesHeight() const noexcept { return fixedHeight == 0 && stretchHeight; }

    // The state a control is drawn in: hover while the pointer is over it and no other
    // control is pressed; active instead of hover while it is itself pressed (and can
    // be); each only when that state has a background, else the one before it.
    const OverlayGuiStyleState& DrawnState(bool pointerOver, bool otherPressed, bool selfPressed) const noexcept;
};

// Event codes of a pass (OverlayGuiContext::eventType) and of gathered input events.
namespace OverlayEventType {
inline constexpr int32_t PointerDown = 0;
inline constexpr int32_t PointerUp = 1;
inline constexpr int32_t PointerDrag = 2;  // delta: movement since the last position
inline constexpr int32_t Scroll = 3;       // mouse only; delta: x and y amounts times 3, y negated
inline constexpr int32_t Draw = 4;
inline constexpr int32_t Layout = 5;
inline constexpr int32_t Used = 6;  // a control took the event; later controls ignore it
}  // namespace OverlayEventType

// One entry that the layout pass records; the context keeps them in one list and refers
// to them by index.
struct OverlayLayoutEntry {
    static constexpr uint8_t KindRect = 0;
    static constexpr uint8_t KindWrappedText = 1;  // height measured from the width once known
    static constexpr uint8_t KindGroup = 2;
    static constexpr uint8_t KindScrollView = 3;

    uint8_t kind = KindRect;
    float minWidth = 0, maxWidth = 0, minHeight = 0, maxHeight = 0;
    OverlayRect rect;  // where layout placed it; what later passes hand back to the control
    int32_t stretchWidth = 0, stretchHeight = 0;  // shares of spare space
    bool usesMargins = true;
    bool isSpace = false;  // no margin spacing, does not widen its group across the stacking
    OverlayOffsets margin;   // from the style
    OverlayOffsets padding;  // from the style
    float fixedWidth = 0, fixedHeight = 0;  // from the style
    bool styleStretchWidth = true;
    bool styleStretchHeight = false;
    // Recorded without a style: a styleless group without a width (height) option passes
    // its children's outer margins up instead of applying padding.
    bool styleless = true;
    const OverlayGuiStyle* style = nullptr;  // wrapped text: measures it; not owned
    std::string text;                               // wrapped text
    float textMinHeight = 0, textMaxHeight = 0;     // from layout options; 0 means measured
    bool vertical = true;      // a group stacks top to bottom
    bool localOrigin = false;  // a group places its children from 0, 0 (areas, scroll views)
    bool widthByOption = false, heightByOption = false;
    std::vector<int32_t> children;  // entry indices, in call order
    uint64_t childCursor = 0;       // next child to hand out on replay; 0 on every re-entry
    float childrenMinWidth = 0, childrenMaxWidth = 0, childrenMinHeight = 0, childrenMaxHeight = 0;
    int32_t childrenStretchWidth = 0, childrenStretchHeight = 0;
    // Scroll view: its content's natural size, before the view's own minimum is capped at 32.
    float contentMinWidth = 0, contentMaxWidth = 0, contentMinHeight = 0, contentMaxHeight = 0;
    float contentWidth = 0, contentHeight = 0;  // the size its content was laid out at
    bool horizontalBar = false, verticalBar = false;
    // Taken off the view's width (height) while that bar shows.
    float verticalBarWidth = 0, verticalBarMargin = 0;
    float horizontalBarHeight = 0, horizontalBarMargin = 0;

    // Back to the defaults for reuse in a later frame, keeping only the storage of the
    // text and the child list.
    void Reset() noexcept;
};
