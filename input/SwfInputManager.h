#pragma once
// The movie's input state: where the pointer is (stage twips), which buttons and keys
// are down, which objects the pointer hovers and pressed, analog sticks, and the
// switch that blocks all movie input (an open context menu, for one).
//
// This is the part the runtime reads every frame and the operations its callers use;
// the dispatch of pointer and key events to clips and buttons lives with the runtime.
// The host feeds the state through the Set* operations.
//
// Threads: the thread that owns the movie's runtime only.

#include <bitset>
#include <cstdint>
#include <string>
#include <vector>

#include "base/core/MulticastEvent.h"
#include "base/gc/GcObject.h"
#include "display/object/DisplayTypes.h"

class DisplayObject;
class Stage;

class SwfInputManager : public GcObject {
public:
    // Stick entries closer to the centre than this are dropped (the stick is at rest).
    static constexpr float StickDeadZone = 0.15f;
    static constexpr int32_t KeyCodeCount = 256;
    static constexpr int32_t KeyShift = 16;

    explicit SwfInputManager(Stage* stage = nullptr);
    ~SwfInputManager() override;

    void Trace(GcTracer& tracer) override;

    // ---- pointer ----
    DisplayPoint GetPointerPosition() const noexcept { return DisplayPoint{pointerX, pointerY}; }
    // Also notes the movement since the previous pointer position.
    void SetPointerPosition(float x, float y);

    // ---- keys ----
    // Codes outside 0..255 are never down.
    bool IsKeyDown(int32_t keyCode) const noexcept;
    // Ignored for codes outside 0..255; a press also joins the mask of keys pressed so far.
    void SetKeyDown(int32_t keyCode, bool down);

    // ---- text input ----
    // Delivers the text's code points through CharacterInput unless input is blocked.
    // False (nothing delivered) for a text with an unpaired surrogate.
    bool CommitText(const std::u16string& text);
    // Keeps the composition text and its range for the focused target unless blocked.
    void SetComposition(const std::u16string& text, int32_t start, int32_t end);

    // ---- targets and focus ----
    // Clears the object as hover and press target (a button goes back to its up state),
    // raises Changed, and records it as the last released target.
    void ForgetButtonTarget(DisplayObject* object);
    // Key codes 37..40 (left, up, right, down): focus moves to the nearest tab-order
    // candidate in that direction. False when blocked, without a stage, when the focus
    // is the stage or a text field, or when nothing lies that way.
    bool MoveFocusByArrow(int32_t keyCode);
    // The next (or previous) object of the tab order, wrapping around; false when
    // blocked, without a stage or without candidates.
    bool MoveFocusByTab(bool backwards);

    // ---- analog sticks ----
    // One entry per (source, stick); a position inside the dead zone drops the entry.
    void SetStickPosition(int32_t source, int32_t stick, float x, float y);
    // Among the entries of that stick number, the one with the largest deflection.
    bool GetStickPosition(int32_t stick, float& x, float& y) const;

    // ---- blocking ----
    void SetInputBlocked(bool blocked);
    bool IsInputBlocked() const noexcept { return inputBlocked; }

    // ---- frames ----
    // The runtime reports each update's count of movie frames run; updates that ran at
    // least one frame raise `frameCounter` by one (virtual input measures presses in them).
    void AdvanceFrame(int32_t frames) noexcept {
        if (frames > 0) ++frameCounter;
    }

    // ---- application focus ----
    // Whether the window the movie plays in has the focus. Keys and the button held when
    // the focus goes are let go: their releases go to the other window, so the movie
    // would otherwise see them held until pressed again. Raises Changed on a change.
    void SetHasFocus(bool focused);
    bool HasFocus() const noexcept { return hasFocus; }

    // Tab-order candidates under the stage: the visible objects with tabEnabled set and
    // the buttons (unless tabEnabled was cleared), ordered by tabIndex when any has one,
    // else in display order.
    std::vector<DisplayObject*> CollectTabOrder() const;

    MulticastEvent<> Changed;
    MulticastEvent<int32_t> CharacterInput;

    // Fields the runtime and the dispatch read directly.
    Stage* stage = nullptr;
    float pointerX = 0.0f;
    float pointerY = 0.0f;
    uint8_t primaryButtonDown = 0;
    uint8_t buttonStateOverride = 0;
    int32_t buttonStateOverrideValue = 0;
    DisplayObject* pressTarget = nullptr;
    DisplayObject* hoverTarget = nullptr;
    DisplayObject* previousHover = nullptr;
    DisplayObject* lastReleasedTarget = nullptr;
    int32_t clickCount = 0;
    float movementX = 0.0f;
    float movementY = 0.0f;
    uint8_t pointerInside = 0;
    std::bitset<KeyCodeCount> keysPressedSoFar;
    std::bitset<KeyCodeCount> keysDown;
    int32_t lastKeyCode = 0;
    int32_t lastCharCode = 0;
    bool inputBlocked = false;
    uint64_t frameCounter = 0;
    bool hasFocus = true;
    std::u16string compositionText;
    int32_t compositionStart = 0;
    int32_t compositionEnd = 0;

    struct StickEntry {
        int32_t source = 0;
        int32_t stick = 0;
        float x = 0.0f;
        float y = 0.0f;
    };
    std::vector<StickEntry> sticks;
};
