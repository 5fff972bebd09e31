#pragma once
// The one object through which a running movie receives input. Each runtime owns one,
// made with the movie's stage; the player calls Update once per host frame. The update
// reads the InputSystem devices (input/system), keeps the movie's view of keys, pointer,
// text and focus, and raises the events that the runtime turns into clip, button and
// script events. Everything that changes the movie's input from outside the device poll
// (focus, blocking, configuration, injected keys, text and pointer) goes through the
// operations below.
//
// Files: this one (construction, update, focus, blocking, reset), SwfInputKeyboard.cpp
// (keys, characters, composition), SwfInputPointer.cpp (buttons, clicks, wheel, targets),
// SwfInputFocus.cpp (tab order, sticks).
//
// Threads: the thread that owns the movie's runtime only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/core/MulticastEvent.h"
#include "base/gc/GcObject.h"
#include "display/object/DisplayTypes.h"
#include "input/SwfInputConfiguration.h"
#include "input/system/InputSystem.h"

class DisplayObject;
class ButtonObject;
class Stage;

// Origin of a pointer button transition.
enum class SwfPointerSource : int32_t { Mouse = 1, Touch = 2, Injected = 3, Virtual = 4 };

// One key event as the movie sees it (also the pending key-down and key-up records).
struct SwfKeyEventData {
    int32_t keyCode = 0;
    int32_t charCode = 0;
    bool down = false;
    bool repeat = false;  // the key was already down
    int32_t key = 0;  // the physical InputSystem key; 0 for injected and virtual keys
    bool userInitiated = false;
};
using KeyEventRecord = SwfKeyEventData;

struct SwfMouseButtonEventData {
    int32_t button = 0;  // one bit: 1 primary, 2 secondary, 4 middle
    bool down = false;
    int32_t source = 0;  // a SwfPointerSource
    int32_t clickCount = 1;
};

class SwfInputManager : public GcObject {
public:
    using Vector2 = InputSystem::Vector2;

    // Clip-event bits this manager raises (the SWF clip-event flags).
    enum ClipEventBits : uint32_t {
        MouseMoveEvent = 8,
        MouseDownEvent = 16,
        MouseUpEvent = 32,
        KeyDownEvent = 64,
        KeyUpEvent = 128,
        PressEvent = 1024,
        ReleaseEvent = 2048,
        ReleaseOutsideEvent = 4096,
        RollOverEvent = 8192,
        RollOutEvent = 16384,
        DragOverEvent = 32768,
        DragOutEvent = 65536,
    };

    // Stick entries closer to the centre than this are dropped (the stick is at rest).
    static constexpr float StickDeadZone = 0.15f;
    static constexpr int32_t KeyShift = 16;
    static constexpr double MultiClickSeconds = 0.5;
    static constexpr float ClickRadiusSquared = 25.0f;  // 5 view pixels

    // Throws ArgumentNullException ("stage") for a null stage.
    explicit SwfInputManager(Stage* stage);
    ~SwfInputManager() override;

    void Trace(GcTracer& tracer) override;

    // ---- the class as a whole ----
    // One input update: reads the devices and raises this frame's events.
    void Update();
    // A null configuration installs a default one. Releases everything held first.
    void SetConfiguration(std::shared_ptr<SwfInputConfiguration> config);
    void SetHasFocus(bool focused);
    bool HasFocus() const noexcept { return hasFocus; }
    void Reset();
    void SetCursorReleased(bool released);
    // The movie shows or hides the cursor (Mouse.show and hide). A replayed record keeps
    // the state it recorded: the live call changes nothing then.
    void SetCursorVisible(bool visible);
    bool IsCursorVisible() const noexcept { return cursorVisible; }
    bool CursorSetByMovie() const noexcept { return cursorSetByMovie; }
    void SetInputBlocked(bool blocked);
    bool IsInputBlocked() const noexcept { return inputBlocked; }
    void SetPointerBlocked(bool blocked);
    void SetKeyboardBlocked(bool blocked);
    // Ends the manager's life as an input target; it stays valid for the heap.
    void Dispose();
    bool IsDisposed() const noexcept { return isDisposed; }
    // The runtime reports each update's count of movie frames run; updates that ran at
    // least one frame raise `frameCounter` by one.
    void AdvanceFrame(int32_t frames) noexcept {
        if (frames > 0) ++frameCounter;
    }
    // The manager's clock in seconds.
    double Now() const;

    // ---- keyboard and text (SwfInputKeyboard.cpp) ----
    bool IsKeyDown(int32_t code) const;
    bool IsKeyToggled(int32_t code) const;
    bool AnyKeyHeld() const noexcept { return !heldCodes.empty(); }
    void SetKeyBindings(const std::vector<std::shared_ptr<SwfKeyBinding>>& list);
    void SetImeEnabled(bool on);
    // Raises Composition at once (the runtime's IME object shows or clears one).
    void SetComposition(const std::u16string& text, int32_t start, int32_t end);
    bool InjectCharacter(int32_t codePoint);
    // False (nothing delivered) for a text with an unpaired surrogate.
    bool InjectText(const std::u16string& text);
    // Only for 20, 144 and 145.
    bool SetLockKeyState(int32_t code, bool on);
    // Delivered at once, not at the next update.
    void InjectKey(int32_t code, int32_t charCode, bool down, int32_t key);
    void SetKeyBlocked(int32_t code, bool blocked);
    void ReleaseAllKeys(bool withEvents);

    // The Flash key code of a physical key (0 for none) and its character without a
    // layout, typed text or binding.
    static int32_t FlashKeyCodeForKey(int32_t key);
    static int32_t FlashCharForKey(int32_t key, bool shift);

    // ---- pointer (SwfInputPointer.cpp) ----
    // One button transition of one source; throws ArgumentOutOfRangeException for a
    // source outside 1 to 4.
    void SetPointerButtons(int32_t buttons, int32_t pressEdges, int32_t releaseEdges, SwfPointerSource source,
                           int32_t clickCount);
    // Picking, roll, drag, press and release events for this update's pointer changes.
    void UpdatePointerTargets();
    // Forces the hover target; no clip events. Returns the previous one.
    DisplayObject* SetHoverTarget(DisplayObject* object);
    // A target that leaves the display list is forgotten (a button goes back to up).
    void OnDisplayObjectRemoved(DisplayObject* object);
    static bool IsMenuButton(DisplayObject* object);
    // An embedding host's pointer, in view pixels.
    void SetInjectedPointer(float x, float y, int32_t buttons, int32_t clickCount, bool forceMove);
    void PressInjectedPointer(float x, float y, uint8_t buttons);
    bool RefreshPointerTarget();
    void ScrollWheel(float amount);
    void ReleaseAllInput(bool notify);
    void BeginInputBatch();
    void EndInputBatch();
    bool ReservesF12() const;
    // The pointer's stage position in twips.
    DisplayPoint GetPointerPosition() const noexcept { return DisplayPoint{stageX, stageY}; }
    // Places the pointer at a stage point (twips) without events, for callers that know
    // the stage position already.
    void SetPointerPosition(float x, float y);
    // Whether the movie sees the primary button down.
    bool IsButtonDown() const noexcept { return inTargetUpdate ? buttonDownSeen : (heldMask & 1) != 0; }
    void SetButtonVisual(DisplayObject* object, int32_t state, bool over);

    // ---- tab focus and sticks (SwfInputFocus.cpp) ----
    bool MoveFocusByArrow(int32_t keyCode);
    bool MoveFocusByTab(bool backwards);
    std::vector<DisplayObject*> CollectTabOrder() const;
    void SetStickPosition(int32_t source, int32_t stick, float x, float y);
    bool GetStickPosition(int32_t stick, float& x, float& y) const;

    // ---- hooks (empty unless set) ----
    std::function<Vector2(Vector2)> ViewTransform;
    std::function<DisplayObject*(Vector2)> HitTest;
    std::function<DisplayObject*(DisplayObject*)> RedirectTarget;
    std::function<double()> Clock;
    // Whether the application window has the focus; asked at each update when set.
    std::function<bool()> WindowFocus;
    std::function<int32_t(const InputSystem::KeyControl&, InputSystem::Keyboard*, const SwfKeyBinding*)>
        CharacterProvider;
    std::function<std::optional<bool>(int32_t key)> LockStateResolver;

    // ---- events ----
    MulticastEvent<DisplayObject*, uint32_t> ClipEvent;
    MulticastEvent<uint32_t> BroadcastClipEvent;
    MulticastEvent<const SwfKeyEventData&> KeyEvent;
    MulticastEvent<const SwfMouseButtonEventData&> MouseButton;
    MulticastEvent<float> Wheel;
    MulticastEvent<int32_t> CharacterTyped;
    MulticastEvent<const std::u16string&, int32_t, int32_t> Composition;
    MulticastEvent<> UpdateBegins;
    MulticastEvent<> UpdateEnds;
    MulticastEvent<> ButtonVisualsChanged;
    MulticastEvent<const std::u16string&> TextCommitted;
    MulticastEvent<bool> FocusChanged;
    MulticastEvent<> InputReleased;
    // Focus or a blocking switch changed (the runtime re-reads its state).
    MulticastEvent<> Changed;

    bool injectedInputIsUser = false;
    bool reserveF12 = false;
    bool avm1Semantics = true;
    Stage* stage = nullptr;
    std::shared_ptr<SwfInputConfiguration> configuration;

    // ---- keyboard state ----
    std::vector<int32_t> heldCodes;  // in the order they went down
    std::vector<int32_t> toggledCodes;
    std::unordered_map<int32_t, int32_t> holdCounts;
    std::vector<int32_t> heldKeys;  // physical keys, in the order they went down
    std::unordered_map<int32_t, int32_t> codeOfKey;
    std::unordered_map<int32_t, double> nextRepeatTime;
    std::vector<int32_t> injectedHeldCodes;
    std::unordered_map<int32_t, std::shared_ptr<SwfKeyBinding>> keyBindingTable;
    std::vector<KeyEventRecord> pendingKeyDowns;
    std::vector<KeyEventRecord> pendingKeyUps;
    std::vector<int32_t> typedChars;
    int32_t typedReadIndex = 0;
    char16_t pendingHighSurrogate = 0;
    bool waitForKeyRelease = false;
    std::vector<int32_t> blockedCodes;
    std::vector<int32_t> suppressedKeys;
    InputSystem::Keyboard* subscribedKeyboard = nullptr;
    int32_t subscribedGeneration = 0;
    uint32_t characterSubscription = 0;
    uint32_t compositionSubscription = 0;
    int32_t lastKeyCode = 0;
    int32_t lastCharCode = 0;
    bool lastUserInitiated = false;
    bool lastRepeat = false;
    bool lastFromDevice = false;
    bool deliveringUserCharacter = false;
    bool injecting = false;
    bool imeEnabled = false;
    std::optional<std::u16string> composition;
    bool compositionChanged = false;
    bool compositionWasNonEmpty = false;

    // ---- pointer state ----
    float viewX = 0, viewY = 0;
    bool viewValid = false;
    float stageX = 0, stageY = 0;
    float reportedStageX = 0, reportedStageY = 0;
    float viewDeltaX = 0, viewDeltaY = 0;
    float stageDeltaX = 0, stageDeltaY = 0;
    bool moved = false;
    float wheelAmount = 0;
    int32_t sourceMasks[4] = {0, 0, 0, 0};  // Mouse, Touch, Injected, Virtual
    int32_t heldMask = 0;
    int32_t pressedThisUpdate = 0;
    int32_t releasedThisUpdate = 0;
    double lastClickTime = -1.0 / 0.0;
    float lastClickX = 0, lastClickY = 0;
    int32_t runningClickCount = 0;
    int32_t lastPressClickCount = 0;
    bool pointerActive = false;
    int32_t pointerDriver = 0;
    bool touchDrivesPointer = false;
    bool mouseUsed = false;
    Vector2 lastMouseDevicePosition;
    const InputSystem::Mouse* accumulatorMouse = nullptr;
    int32_t accumulatorButtons = 0;
    int32_t accumulatorPressEdges = 0;
    int32_t accumulatorReleaseEdges = 0;
    bool forceMove = false;
    bool swallowUntilRelease = false;
    bool pointerBlocked = false;
    int32_t pendingPointerFlags = 0;  // 2: the secondary press went to the context menu
    bool buttonDownSeen = false;
    bool inTargetUpdate = false;
    DisplayObject* hoverTarget = nullptr;
    bool hoverForced = false;
    DisplayObject* relatedObject = nullptr;  // while a rollOver or rollOut is raised
    DisplayObject* pressTarget = nullptr;
    DisplayObject* menuDragTarget = nullptr;
    DisplayObject* lastPicked = nullptr;
    DisplayObject* lastPressed = nullptr;
    DisplayObject* lastReleased = nullptr;
    bool releasedOver = false;
    DisplayObject* removedObject = nullptr;
    uint64_t pressCount = 0;
    uint64_t releaseCount = 0;

    // ---- the rest ----
    bool hasFocus = true;
    bool isDisposed = false;
    int32_t updateDepth = 0;
    bool inputBlocked = false;
    bool keyboardBlocked = false;
    bool cursorReleased = false;
    bool cursorVisible = true;
    bool cursorSetByMovie = false;
    uint64_t frameCounter = 0;
    uint32_t deviceEventSubscription = 0;
    bool deviceEventSubscribed = false;

    struct StickEntry {
        int32_t source = 0;
        int32_t stick = 0;
        float x = 0.0f;
        float y = 0.0f;
    };
    std::vector<StickEntry> sticks;

private:
    // Keyboard (SwfInputKeyboard.cpp).
    void UpdateKeyboardSubscription();
    void UnsubscribeKeyboard();
    void PollKeyboard();
    void FlushKeyEvents();
    void DeliverText();
    void RestartKeyRepeat();
    void RepeatHeldKeys();
    void OnPhysicalKeyDown(const InputSystem::KeyControl& control);
    void OnPhysicalKeyUp(const InputSystem::KeyControl& control);
    bool KeyCodeFor(const InputSystem::KeyControl& control, int32_t& code, const SwfKeyBinding*& binding) const;
    int32_t CharCodeFor(const InputSystem::KeyControl* control, const SwfKeyBinding* binding, bool consume);
    bool ResolveLockKey(int32_t key, int32_t code);
    bool IsKeySuppressed(const InputSystem::KeyControl& control);
    void OnTypedUnit(char16_t unit);
    void OnCompositionChange(const InputSystem::IMECompositionString& text);
    void ClearTypedCharacters();
    void RebuildBindingTable(const std::vector<std::shared_ptr<SwfKeyBinding>>& list);
    const SwfKeyBinding* BindingOf(int32_t key) const;
    void RaiseCharacter(int32_t codePoint, bool user);

public:
    // Hold counts shared with the pointer buttons (codes 1, 2 and 4).
    void PressCode(int32_t code);
    void ReleaseCode(int32_t code);
    void ToggleCode(int32_t code);
    void SetCodeToggled(int32_t code, bool on);

private:
    // Pointer (SwfInputPointer.cpp).
    void ClearFrameState();
    void UpdateMousePointer(bool mayMove);
    void ReleaseMousePointer();
    void OnDeviceEvent(const InputSystem::InputEventPtr& event, InputSystem::InputDevice* device);
    void MovePointer(Vector2 view, Vector2 delta, bool deltaGiven);
    Vector2 MapPointerDelta(Vector2 position, Vector2 delta) const;
    Vector2 ToView(Vector2 device) const;
    DisplayObject* Pick();
    bool PointerCanHit() const;
    void ReleasePointerForFocusLoss();
    void ForgetTargets();
    void SetButtonUp(DisplayObject* object);
    void SetButtonOver(DisplayObject* object);
    void RaiseClip(DisplayObject* object, uint32_t flags);
};
