#pragma once
// The display object of a SWF button and of an AVM2 SimpleButton. It has four states,
// up, over and down (one of them current and drawn) and hit (never drawn: it defines
// where the pointer counts as over the button). Each state's content lives in its own
// container, normally a ButtonStateContainer. The state containers name the button as
// their parent but are not entries of its child list.
//
// The input manager switches states as the pointer moves and presses (ApplyPointerEvent
// carries its rules); the button re-attaches a script-assigned state object and tells
// its owner through StateChangeCallback, which for AVM1 movies refills the new state
// (ButtonBuilder.h).
//
// Threads: main thread (or the owning worker's) only.

#include <cstdint>
#include <functional>
#include <memory>

#include "display/object/DisplayObjectContainer.h"

class ButtonStateContainer;
class SwfButtonCharacter;

// What the pointer did, as the input manager sees it for one button.
enum class ButtonPointerEvent : uint8_t {
    RollOver,  // moved onto the button with nothing pressed
    RollOut,   // left it with nothing pressed
    Press,     // pressed on it
    DragOut,   // left it while pressed
    DragOver,  // entered it while pressed
    Reset,     // focus loss and similar: back to up
};

class ButtonObject : public DisplayObjectContainer {
public:
    static constexpr int32_t StateUp = 0;
    static constexpr int32_t StateOver = 1;
    static constexpr int32_t StateDown = 2;
    // Index of the hit state among the state containers; never current.
    static constexpr int32_t StateHit = 3;
    static constexpr int32_t StateSlotCount = 4;

    // A null character makes a script button.
    explicit ButtonObject(std::shared_ptr<SwfButtonCharacter> character = nullptr);
    ~ButtonObject() override;

    // ---- overrides ----
    void Trace(GcTracer& tracer) override;
    const char* TypeName() const override { return "ButtonObject"; }
    bool AcceptsPointer() const override { return true; }
    DisplayObjectContainer* AsContainer() override { return this; }
    MovieClip* AsMovieClip() override { return nullptr; }
    ButtonObject* AsButton() override { return this; }
    // The button's own children and its current state; the other states do not count.
    DisplayRect GetBounds() override { return WithCurrentState(DisplayObjectContainer::GetBounds(), false); }
    DisplayRect GetRect() override { return WithCurrentState(DisplayObjectContainer::GetRect(), true); }
    // Measured on the hit area.
    DisplayRect GetStageBounds() override;
    bool HitTestShape(const DisplayPoint& point, bool flag) override;
    bool HitTestPointer(const DisplayPoint& point, bool flag) override;
    bool HitTestAsMask(const DisplayPoint& point, bool flag) override { return HitTestShape(point, flag); }
    // Own children, then up, over and down; the hit state never advances.
    void AdvanceFrame() override;
    DisplayObject* GetButtonStateContainer() override { return states[currentState]; }
    void OnRemoved() override;

    // ---- states ----
    // 0 up, 1 over, 2 down; any other index is ignored. Nothing happens for the current
    // state; otherwise the owner hears of the change once.
    void SetState(int32_t index);
    // Disabling leaves the down or over state for up (telling the owner) and clears the
    // pointer flags.
    void SetEnabled(bool flag);
    // Moves a script-assigned object back into the current state's container.
    void AttachStateContent();
    bool IsStateContainer(const DisplayObject* object) const noexcept;
    // Whether AVM2 display getters treat `object` as off the display list.
    bool IsInactiveState(const DisplayObject* object) const noexcept;
    // The input manager's state rules; none applies to a disabled button.
    // `isPressedObject`: this button is the object the pointer went down on.
    void ApplyPointerEvent(ButtonPointerEvent event, bool isPressedObject);

    // Slot 0..3 (up, over, down, hit); null for an empty state or any other index.
    DisplayObjectContainer* GetStateContainer(int32_t index) const noexcept;
    // Puts `container` (or nothing) in a slot and makes the button its parent. A container
    // that no slot uses any more loses its parent. Throws ArgumentException for the
    // button itself or one of its ancestors, ArgumentOutOfRangeException for a bad index.
    void SetStateContainer(int32_t index, DisplayObjectContainer* container);
    // How an AVM2 script assigns a state: a container becomes the state itself (taken
    // from its parent unless it already is one of this button's state containers); any
    // other object gets a new ButtonStateContainer that wraps it and takes it as child
    // unless it already sits in one of this button's state containers. Null empties the
    // state. The caller then calls AttachStateContent.
    void AssignScriptState(int32_t index, DisplayObject* object);

    // ---- construction under AVM1 rules ----
    // First-frame construction of the clips in the states: with a state-change callback
    // the current state and the hit state (the others are filled on switching), otherwise
    // up, over, down and hit.
    void ConstructStateChildren();
    // Constructs the clips below `container` that may be built now: a clip whose
    // deferred construction is clear (or that is already constructed), the states of a
    // button, the children of any other container.
    static void ConstructChildrenOf(DisplayObjectContainer* container);

    // Fields, in layout order. The runtime and both script machines read and write them.
    std::shared_ptr<SwfButtonCharacter> buttonCharacter;
    // up, over, down, hit.
    DisplayObjectContainer* states[StateSlotCount] = {nullptr, nullptr, nullptr, nullptr};
    // Cleared for buttons that an AVM2 timeline builds from a character.
    uint8_t hidesInactiveStates = 1;
    // Set by the runtime; invoked with the button after each state change.
    std::function<void(ButtonObject*)> StateChangeCallback;
    int32_t previousState = StateUp;
    // The pointer is over the button.
    uint8_t overFlag = 0;
    // The pointer is pressed on the button.
    uint8_t downFlag = 0;
    uint16_t trackAsMenu = 0;
    // 0 up, 1 over, 2 down; always one of these.
    int32_t currentState = StateUp;
    uint8_t enabled = 1;

private:
    // Step shared by SetState and SetEnabled.
    void SwitchTo(int32_t index);
    void ReattachWrapped(int32_t index);
    DisplayRect WithCurrentState(const DisplayRect& ownChildren, bool withoutStrokes);
    // The hit area: the container whose HitTestAsMask decides, or null.
    DisplayObjectContainer* HitArea() const noexcept;
};
