#pragma once
// The input devices: one keyboard, one mouse, one touchscreen and any number of
// gamepads, fed from the host's events and controller states once per application
// frame. The shell queues every host event as it arrives (QueueEvent) and runs one
// Update per frame; readers look at the controls at any time in between. The
// pressed/released-this-frame answers are relative to the update counter, so they
// last exactly from the update that applied the change until the next one.
//
// Only the live device set exists here: no replay set and no recorded frames.
// Main thread only; no locks.

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "base/core/MulticastEvent.h"
#include "host/Event.h"
#include "host/Host.h"

namespace InputSystem {

struct Vector2 {
    float x = 0;
    float y = 0;
    bool operator==(const Vector2&) const = default;
};

// Keyboard key numbering; 0 is none. 109 to 111 have no code name, so no event
// presses them.
enum class Key : int32_t {
    None = 0,
    Space = 1, Enter, Tab, Backquote, Quote, Semicolon, Comma, Period, Slash, Backslash,
    BracketLeft, BracketRight, Minus, Equal,
    KeyA = 15, KeyB, KeyC, KeyD, KeyE, KeyF, KeyG, KeyH, KeyI, KeyJ, KeyK, KeyL, KeyM,
    KeyN, KeyO, KeyP, KeyQ, KeyR, KeyS, KeyT, KeyU, KeyV, KeyW, KeyX, KeyY, KeyZ,
    Digit1 = 41, Digit2, Digit3, Digit4, Digit5, Digit6, Digit7, Digit8, Digit9, Digit0,
    ShiftLeft = 51, ShiftRight, AltLeft, AltRight, ControlLeft, ControlRight, MetaLeft,
    MetaRight, ContextMenu, Escape, ArrowLeft, ArrowRight, ArrowUp, ArrowDown, Backspace,
    PageDown, PageUp, Home, End, Insert, Delete, CapsLock, NumLock, PrintScreen,
    ScrollLock, Pause, NumpadEnter, NumpadDivide, NumpadMultiply, NumpadAdd,
    NumpadSubtract, NumpadDecimal, NumpadEqual,
    Numpad0 = 84, Numpad1, Numpad2, Numpad3, Numpad4, Numpad5, Numpad6, Numpad7, Numpad8,
    Numpad9,
    F1 = 94, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
    IntlBackslash = 106, IntlRo, IntlYen,
    F13 = 112, F14, F15, F16, F17, F18, F19, F20, F21, F22, F23, F24,
};
inline constexpr int32_t KeyCount = 124;  // key table size, index 0 included

// The code name of a key value ("KeyA", "F3"); empty for 0, 109 to 111 and out of range.
std::string KeyCodeName(int32_t value);
// The key value for a code name, also "OSLeft"/"OSRight"; Key::None when unknown.
Key KeyFromCodeName(const std::string& name);

// Anything that can be pressed. A control counts as pressed while value >= 0.5.
struct ButtonControl {
    static constexpr float PressPoint = 0.5f;
    float value = 0;
    uint32_t pressFrame = 0;  // update number of the last crossing up to the press point; 0 never
    uint32_t releaseFrame = 0;  // update number of the last crossing back below it; 0 never

    bool IsPressed() const noexcept { return value >= PressPoint; }
    static bool WasPressedThisFrame(const ButtonControl& control);
    static bool WasReleasedThisFrame(const ButtonControl& control);
    // Stores the value and stamps the crossing with the current update number.
    static void SetValue(ButtonControl& control, float value);
    // Member forms of the above.
    bool WasPressedThisFrame() const { return WasPressedThisFrame(*this); }
    bool WasReleasedThisFrame() const { return WasReleasedThisFrame(*this); }
};

struct KeyControl : ButtonControl {
    int32_t key = 0;  // its own index in the key table
    std::u16string displayName;
};

class InputDevice {
public:
    InputDevice(int32_t deviceId, std::string name) : deviceId(deviceId), name(std::move(name)) {}
    virtual ~InputDevice() = default;
    InputDevice(const InputDevice&) = delete;
    InputDevice& operator=(const InputDevice&) = delete;

    int32_t deviceId;
    std::string name;
};

// The current input-method composition text.
struct IMECompositionString {
    std::u16string text;
};

class Keyboard final : public InputDevice {
public:
    Keyboard();

    // Typed text, one UTF-16 code unit per call (a supplementary character comes as
    // its two surrogates).
    MulticastEvent<char16_t> OnCharacter;
    MulticastEvent<const IMECompositionString&> OnComposition;
    std::array<KeyControl, KeyCount> keys;
    std::vector<KeyControl*> allKeys;  // values 1 to 123 except 111, ascending

    // The keyboard of the current set; never null.
    static Keyboard* Current();
    // The control of a key value 1 to 123; null for any other value.
    static KeyControl* GetKey(Keyboard* keyboard, int32_t value);
    static KeyControl* GetKey(Keyboard* keyboard, Key key) { return GetKey(keyboard, static_cast<int32_t>(key)); }
    // Tells the host that text entry into a movie's field starts (true) or stops.
    static void SetImeEnabled(Keyboard* keyboard, bool on);
};

class Mouse final : public InputDevice {
public:
    Mouse() : InputDevice(2, "Mouse") {}

    Vector2 position;  // window pixels, origin at the bottom left
    Vector2 delta;  // movement since the start of the current update
    Vector2 scroll;  // wheel notches since the start of the current update
    ButtonControl leftButton, rightButton, middleButton;
    int32_t clickCount = 0;  // of the latest button press

    static Mouse* Current();  // never null
};

enum class TouchPhase : uint8_t { None = 0, Began = 1, Moved = 2, Ended = 3, Canceled = 4, Stationary = 5 };

struct TouchSlot {
    int32_t touchId = 0;  // host pointer id + 1; 0 marks a free slot
    ButtonControl press;
    TouchPhase phase = TouchPhase::None;
    Vector2 position;
    Vector2 delta;
    float pressure = 0;
    Vector2 radius;
    int32_t tapCount = 0;
    Vector2 startPosition;
    double startTime = 0;
    uint32_t endUpdate = 0;
};

class Touchscreen final : public InputDevice {
public:
    static constexpr int SlotCount = 10;
    Touchscreen();

    // Mirror of the primary touch.
    int32_t touchId = 0;
    ButtonControl press;
    TouchPhase phase = TouchPhase::None;
    Vector2 position;
    Vector2 delta;
    float pressure = 0;
    Vector2 radius;
    int32_t tapCount = 0;

    std::array<TouchSlot, SlotCount> slots;
    std::array<TouchSlot*, SlotCount> touches;
    int32_t primaryTouchId = 0;

    // Null until the machine is known to have a touchscreen (or a touch was seen).
    static Touchscreen* Current();
    // The current touchscreen's device id, -1 when there is none.
    static int32_t CurrentDeviceId();
};

class Gamepad final : public InputDevice {
public:
    static constexpr int ButtonCount = 16;
    explicit Gamepad(int32_t deviceId) : InputDevice(deviceId, "Gamepad") {}

    std::string productName = "Gamepad";
    Vector2 leftStick, rightStick;  // x right, y up, -1 to 1
    // South, East, West, North, LeftShoulder, RightShoulder, LeftTrigger, RightTrigger,
    // Select, Start, LeftStickPress, RightStickPress, DpadUp, DpadDown, DpadLeft, DpadRight.
    std::array<ButtonControl, ButtonCount> buttons;
    int32_t controllerIndex = -1;

    static const std::vector<Gamepad*>& All();  // connected, in connection order
    static Gamepad* Current();  // most recently used connected gamepad, or null
};

// Where a touch event says its touch is.
struct TouchState {
    int32_t touchId = 0;
    TouchPhase phase = TouchPhase::None;
    Vector2 position;
    Vector2 delta;
    float pressure = 0;
    Vector2 radius;
};

// What listeners of OnEvent see of an event before the device changes.
struct InputEventPtr {
    InputDevice* device = nullptr;
    std::vector<std::pair<const ButtonControl*, float>> floatChanges;
    std::vector<std::pair<const Vector2*, Vector2>> vector2Changes;
    std::vector<std::pair<const int32_t*, int32_t>> intChanges;
    bool stateFlag = false;  // key, mouse-pointer and touch events; false for scroll
    bool hasTouchState = false;
    TouchState touchState;

    bool TryGetFloat(const ButtonControl& control, float& value) const;
    bool TryGetVector2(const Vector2& member, Vector2& value) const;
    bool TryGetInt(const int32_t& member, int32_t& value) const;
    // Throws InvalidOperationException for an event without a touch state.
    const TouchState& GetTouchState() const;
};

struct QueuedEvent {
    Platform::Event event;
    double time = 0;
};

// The input one update of the live set consumed; playing it into the replay set
// reproduces the device states.
struct RecordedGamepadState {
    int32_t index = 0;
    Platform::GamepadState state;
};
struct RecordedFrame {
    double time = 0;
    int32_t screenHeight = 0;
    bool hasTouchscreen = false;
    int32_t gamepadCount = 0;
    std::vector<QueuedEvent> events;
    std::vector<RecordedGamepadState> gamepads;  // only controllers that changed
};

using GamepadCountProvider = std::function<int32_t()>;
using GamepadStateProvider = std::function<bool(int32_t, Platform::GamepadState&)>;

// ---- host side (the application shell) ----
void SetHasTouchscreen(bool present);
inline void SetTouchscreenPresent(bool present) { SetHasTouchscreen(present); }
// Both must be set for the controllers to be polled.
void SetGamepadProviders(GamepadCountProvider countProvider, GamepadStateProvider stateProvider);
// Called by Keyboard::SetImeEnabled when text entry starts or stops.
void SetTextEntryCallback(std::function<void(bool)> callback);
inline void SetImeHook(std::function<void(bool)> hook) { SetTextEntryCallback(std::move(hook)); }
// Pointer y is flipped with this height (the window's drawable height in pixels),
// asked at each pointer event; without a provider the height is 0.
void SetWindowHeightProvider(std::function<int32_t()> provider);
// The height pointer y is flipped with in the current set (a replay's recorded height).
int32_t WindowHeight();
// Queues a copy of the event with its time stamp (seconds, same clock as Update).
void QueueEvent(const Platform::Event& event, double time);
// Applies the queued events in order and polls the controllers.
void Update(double time);

// ---- readers ----
uint32_t UpdateCount();
size_t QueuedEventCount();
extern MulticastEvent<const InputEventPtr&, InputDevice*> OnEvent;
extern MulticastEvent<> OnBeforeUpdate;

// ---- recording and replay ----
// Bumped by every ResetReplay: devices of an older replay set are gone.
extern int32_t Generation;
// An empty callback stops recording. The next recorded frame lists every controller.
void SetRecordCallback(std::function<void(const RecordedFrame&)> callback);
// A fresh replay set in place of the old one (whose devices die).
void ResetReplay();
// Bracket work that must see the replay devices; brackets nest.
void EnterReplay(bool& wasCurrent);
void LeaveReplay(bool wasCurrent);
bool IsReplayLive();
void PlayRecordedFrame(const RecordedFrame& frame);

// The cursor as the movie asked for it; the hooks tell the host.
namespace CursorState {
extern std::function<void(bool locked)> LockChangedHook;
extern std::function<void(bool visible)> VisibilityChangedHook;
void SetLockMode(int32_t mode);
int32_t GetLockMode();
void SetVisible(bool visible);
bool IsVisible();
}  // namespace CursorState

// Destroys the live set and its devices (pointers to them die); the next use
// creates a fresh one. Callbacks and providers go with it. For tests and a
// restarted application.
void ResetLiveSet();

}  // namespace InputSystem
