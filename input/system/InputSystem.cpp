#include "input/system/InputSystem.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <unordered_map>

#include "base/core/Exception.h"
#include "base/text/Utf.h"
#include "host/Host.h"

namespace InputSystem {

MulticastEvent<const InputEventPtr&, InputDevice*> OnEvent;
MulticastEvent<> OnBeforeUpdate;

namespace {

// Host counts beyond this are taken as this many: every update polls each slot, so
// a runaway count must not turn the frame into billions of provider calls.
constexpr int32_t MaxGamepadCount = 64;
constexpr double MultiClickSeconds = 0.5;
constexpr float ClickRadiusSquared = 16.0f;  // 4 pixels
constexpr float TapRadiusSquared = 400.0f;  // 20 pixels

struct InputSystemState {
    Keyboard keyboard;
    Mouse mouse;
    Touchscreen touchscreen;
    bool touchscreenPresent = false;
    std::deque<QueuedEvent> queue;
    uint32_t updateCount = 0;
    std::function<void(bool)> imeSwitch;
    std::function<int32_t()> heightProvider;

    int32_t lastClickButton = -1;
    double lastClickTime = -1e9;
    Vector2 lastClickPosition;
    int32_t clickCount = 0;

    double lastTapTime = -1e9;
    Vector2 lastTapPosition;
    int32_t tapCount = 0;

    // Indexed by controller index; an object outlives its controller's disconnection
    // so a returning controller keeps its device id.
    std::vector<std::unique_ptr<Gamepad>> gamepadsByIndex;
    std::vector<Gamepad*> connected;
    Gamepad* currentGamepad = nullptr;
    GamepadCountProvider countProvider;
    GamepadStateProvider stateProvider;
    int32_t nextDeviceId = 4;

    // Replay sets only: fed from recorded frames instead of the host.
    bool isReplay = false;
    int32_t heightOverride = -1;  // -1: the window height
    int32_t replayGamepadCount = 0;
    std::vector<Platform::GamepadState> replayGamepadStates;

    // Live set while recording: what the last frames said of each controller, and the
    // frame of the update in progress (null outside a recorded update).
    std::vector<Platform::GamepadState> lastRecordedGamepadStates;
    RecordedFrame* recording = nullptr;
};

std::unique_ptr<InputSystemState>& LiveSlot() {
    static std::unique_ptr<InputSystemState> live;
    return live;
}

InputSystemState& Live() {
    std::unique_ptr<InputSystemState>& live = LiveSlot();
    if (!live) live = std::make_unique<InputSystemState>();
    return *live;
}

std::unique_ptr<InputSystemState>& ReplaySlot() {
    static std::unique_ptr<InputSystemState> replay;
    return replay;
}

// Null means the live set.
InputSystemState*& CurrentPointer() {
    static InputSystemState* current = nullptr;
    return current;
}

InputSystemState& CurrentSet() {
    InputSystemState* current = CurrentPointer();
    return current ? *current : Live();
}

std::function<void(const RecordedFrame&)>& RecordCallbackSlot() {
    static std::function<void(const RecordedFrame&)> callback;
    return callback;
}

constexpr int32_t MaxReplayGamepadIndex = 64;

std::string MakeCodeName(int32_t value) {
    static const char* const fixed[] = {
        "",          "Space",        "Enter",       "Tab",          "Backquote",    "Quote",
        "Semicolon", "Comma",        "Period",      "Slash",        "Backslash",    "BracketLeft",
        "BracketRight", "Minus",     "Equal"};
    static const char* const named[] = {
        "ShiftLeft",   "ShiftRight",    "AltLeft",       "AltRight",     "ControlLeft",
        "ControlRight", "MetaLeft",     "MetaRight",     "ContextMenu",  "Escape",
        "ArrowLeft",   "ArrowRight",    "ArrowUp",       "ArrowDown",    "Backspace",
        "PageDown",    "PageUp",        "Home",          "End",          "Insert",
        "Delete",      "CapsLock",      "NumLock",       "PrintScreen",  "ScrollLock",
        "Pause",       "NumpadEnter",   "NumpadDivide",  "NumpadMultiply", "NumpadAdd",
        "NumpadSubtract", "NumpadDecimal", "NumpadEqual"};
    static_assert(sizeof fixed / sizeof fixed[0] == 15);
    static_assert(sizeof named / sizeof named[0] == 83 - 51 + 1);
    if (value >= 0 && value <= 14) return fixed[value];
    if (value >= 15 && value <= 40) return std::string("Key") + static_cast<char>('A' + value - 15);
    if (value >= 41 && value <= 49) return "Digit" + std::to_string(value - 40);
    if (value == 50) return "Digit0";
    if (value >= 51 && value <= 83) return named[value - 51];
    if (value >= 84 && value <= 93) return "Numpad" + std::to_string(value - 84);
    if (value >= 94 && value <= 105) return "F" + std::to_string(value - 93);
    if (value == 106) return "IntlBackslash";
    if (value == 107) return "IntlRo";
    if (value == 108) return "IntlYen";
    if (value >= 112 && value <= 123) return "F" + std::to_string(value - 99);
    return {};
}

const std::unordered_map<std::string, int32_t>& CodeNameTable() {
    static const std::unordered_map<std::string, int32_t> table = [] {
        std::unordered_map<std::string, int32_t> map;
        for (int32_t value = 1; value < KeyCount; ++value) {
            std::string name = MakeCodeName(value);
            if (!name.empty()) map.emplace(std::move(name), value);
        }
        map.emplace("OSLeft", static_cast<int32_t>(Key::MetaLeft));
        map.emplace("OSRight", static_cast<int32_t>(Key::MetaRight));
        return map;
    }();
    return table;
}

Vector2 Minus(Vector2 a, Vector2 b) { return {a.x - b.x, a.y - b.y}; }
Vector2 Plus(Vector2 a, Vector2 b) { return {a.x + b.x, a.y + b.y}; }
float DistanceSquared(Vector2 a, Vector2 b) {
    const Vector2 d = Minus(a, b);
    return d.x * d.x + d.y * d.y;
}

void RefreshPrimaryMirror(InputSystemState& set) {
    Touchscreen& screen = set.touchscreen;
    const TouchSlot* primary = nullptr;
    if (screen.primaryTouchId != 0) {
        for (const TouchSlot& slot : screen.slots) {
            if (slot.touchId == screen.primaryTouchId && slot.phase != TouchPhase::None) {
                primary = &slot;
                break;
            }
        }
    }
    if (primary != nullptr) {
        screen.touchId = primary->touchId;
        screen.phase = primary->phase;
        screen.position = primary->position;
        screen.delta = primary->delta;
        screen.pressure = primary->pressure;
        screen.radius = primary->radius;
        screen.tapCount = primary->tapCount;
        if (screen.press.value != primary->press.value) ButtonControl::SetValue(screen.press, primary->press.value);
        return;
    }
    if (screen.press.IsPressed()) {
        screen.press.value = 0;
        screen.press.releaseFrame = set.updateCount;
    }
    // An ended primary touch keeps showing its end until another touch becomes primary.
    if (screen.phase != TouchPhase::Ended && screen.phase != TouchPhase::Canceled) screen.phase = TouchPhase::None;
}

void ApplyKey(InputSystemState& set, const Platform::Event& event) {
    const auto& table = CodeNameTable();
    const auto found = table.find(event.keyName);
    if (found == table.end()) return;
    KeyControl& key = set.keyboard.keys[static_cast<size_t>(found->second)];
    if (!event.keyText.empty()) key.displayName = Utf8ToUtf16FromString(event.keyText);
    const float value = event.kind == Platform::EventKind::KeyDown ? 1.0f : 0.0f;
    InputEventPtr change;
    change.device = &set.keyboard;
    change.floatChanges.emplace_back(&key, value);
    change.stateFlag = true;
    OnEvent.Invoke(change, &set.keyboard);
    ButtonControl::SetValue(key, value);
}

void ApplyCharacter(InputSystemState& set, uint32_t c) {
    if (c <= 0xFFFF) {
        set.keyboard.OnCharacter.Invoke(static_cast<char16_t>(c));
    } else if (c <= 0x10FFFF) {
        set.keyboard.OnCharacter.Invoke(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
        set.keyboard.OnCharacter.Invoke(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    }
}

void ApplyWheel(InputSystemState& set, const Platform::Event& event) {
    const Vector2 amount{event.wheelX, event.wheelY};
    InputEventPtr change;
    change.device = &set.mouse;
    change.vector2Changes.emplace_back(&set.mouse.scroll, amount);
    change.stateFlag = false;
    OnEvent.Invoke(change, &set.mouse);
    set.mouse.scroll = Plus(set.mouse.scroll, amount);
}

// A lost focus swallows the key and button ups that follow it, so everything held
// is let go here; listeners see it as ordinary releases.
void ApplyFocusLost(InputSystemState& set) {
    InputEventPtr keys;
    keys.device = &set.keyboard;
    keys.stateFlag = true;
    for (KeyControl& key : set.keyboard.keys) {
        if (key.IsPressed()) keys.floatChanges.emplace_back(&key, 0.0f);
    }
    if (!keys.floatChanges.empty()) {
        OnEvent.Invoke(keys, &set.keyboard);
        for (KeyControl& key : set.keyboard.keys) {
            if (key.IsPressed()) ButtonControl::SetValue(key, 0.0f);
        }
    }
    Mouse& mouse = set.mouse;
    if (mouse.leftButton.IsPressed() || mouse.rightButton.IsPressed() || mouse.middleButton.IsPressed()) {
        InputEventPtr buttons;
        buttons.device = &mouse;
        buttons.stateFlag = true;
        for (ButtonControl* button : {&mouse.leftButton, &mouse.rightButton, &mouse.middleButton}) {
            buttons.floatChanges.emplace_back(button, 0.0f);
        }
        OnEvent.Invoke(buttons, &mouse);
        for (ButtonControl* button : {&mouse.leftButton, &mouse.rightButton, &mouse.middleButton}) {
            if (button->IsPressed()) ButtonControl::SetValue(*button, 0.0f);
        }
    }
}

void ApplyMouse(InputSystemState& set, const Platform::Event& event, Vector2 p, double time) {
    Mouse& mouse = set.mouse;
    const uint8_t kind = event.kind;
    ButtonControl* selected = nullptr;
    float newValue = 0;
    if (kind == Platform::EventKind::PointerDown || kind == Platform::EventKind::PointerUp) {
        selected = event.button == 1 ? &mouse.rightButton : event.button == 2 ? &mouse.middleButton : &mouse.leftButton;
        newValue = kind == Platform::EventKind::PointerDown ? 1.0f : 0.0f;
    }
    if (kind == Platform::EventKind::PointerDown) {
        const bool again = event.button == set.lastClickButton && time - set.lastClickTime <= MultiClickSeconds &&
                           DistanceSquared(p, set.lastClickPosition) <= ClickRadiusSquared;
        set.clickCount = again ? set.clickCount + 1 : 1;
        set.lastClickButton = event.button;
        set.lastClickTime = time;
        set.lastClickPosition = p;
    }
    const Vector2 step = Minus(p, mouse.position);
    InputEventPtr change;
    change.device = &mouse;
    change.vector2Changes.emplace_back(&mouse.position, p);
    change.vector2Changes.emplace_back(&mouse.delta, Plus(mouse.delta, step));
    for (ButtonControl* button : {&mouse.leftButton, &mouse.rightButton, &mouse.middleButton}) {
        change.floatChanges.emplace_back(button, button == selected ? newValue : button->value);
    }
    change.intChanges.emplace_back(&mouse.clickCount, set.clickCount);
    change.stateFlag = true;
    OnEvent.Invoke(change, &mouse);
    mouse.delta = Plus(mouse.delta, step);
    mouse.position = p;
    mouse.clickCount = set.clickCount;
    if (selected != nullptr) ButtonControl::SetValue(*selected, newValue);
}

void ApplyTouch(InputSystemState& set, const Platform::Event& event, Vector2 p, double time) {
    Touchscreen& screen = set.touchscreen;
    const uint8_t kind = event.kind;
    // Host ids are any int32; the wrap keeps the arithmetic defined, and only -1
    // (which becomes the free marker 0) cannot be told apart.
    const int32_t id = static_cast<int32_t>(static_cast<uint32_t>(event.pointerId) + 1u);
    if (id == 0) return;
    TouchSlot* slot = nullptr;
    for (TouchSlot& candidate : screen.slots) {
        if (candidate.touchId == id && candidate.phase != TouchPhase::None) {
            slot = &candidate;
            break;
        }
    }
    TouchPhase phase;
    Vector2 delta;
    int32_t tapCount;
    if (kind == Platform::EventKind::PointerDown) {
        phase = TouchPhase::Began;
        const bool again = time - set.lastTapTime <= MultiClickSeconds &&
                           DistanceSquared(p, set.lastTapPosition) <= TapRadiusSquared;
        set.tapCount = again ? set.tapCount + 1 : 1;
        set.lastTapTime = time;
        set.lastTapPosition = p;
        tapCount = set.tapCount;
    } else {
        if (slot == nullptr) return;
        phase = kind == Platform::EventKind::PointerMove ? TouchPhase::Moved
                : kind == Platform::EventKind::PointerUp ? TouchPhase::Ended
                                                         : TouchPhase::Canceled;
        delta = Minus(p, slot->position);
        tapCount = slot->tapCount;
    }

    InputEventPtr change;
    change.device = &screen;
    const bool down = phase == TouchPhase::Began || phase == TouchPhase::Moved;
    change.floatChanges.emplace_back(&screen.press, down ? 1.0f : 0.0f);
    change.intChanges.emplace_back(&screen.touchId, id);
    change.vector2Changes.emplace_back(&screen.position, p);
    change.stateFlag = true;
    change.hasTouchState = true;
    change.touchState = TouchState{id, phase, p, delta, event.pressure, Vector2{}};
    OnEvent.Invoke(change, &screen);

    if (phase != TouchPhase::Began) {
        slot->delta = Plus(slot->delta, Minus(p, slot->position));
        slot->position = p;
        slot->pressure = event.pressure;
        if (phase == TouchPhase::Moved) {
            if (slot->phase != TouchPhase::Began) slot->phase = TouchPhase::Moved;
            RefreshPrimaryMirror(set);
        } else {
            slot->phase = phase;
            slot->endUpdate = set.updateCount;
            ButtonControl::SetValue(slot->press, 0.0f);
            RefreshPrimaryMirror(set);
            if (screen.primaryTouchId == id) screen.primaryTouchId = 0;
        }
        return;
    }

    if (slot == nullptr) {
        for (TouchSlot& candidate : screen.slots) {
            if (candidate.phase == TouchPhase::None) {
                slot = &candidate;
                break;
            }
        }
    }
    if (slot == nullptr) {
        for (TouchSlot& candidate : screen.slots) {
            if (candidate.phase == TouchPhase::Ended || candidate.phase == TouchPhase::Canceled) {
                slot = &candidate;
                break;
            }
        }
    }
    if (slot == nullptr) slot = &screen.slots[0];
    slot->touchId = id;
    slot->phase = TouchPhase::Began;
    slot->position = p;
    slot->delta = Vector2{};
    slot->pressure = event.pressure;
    slot->radius = Vector2{};
    slot->tapCount = tapCount;
    slot->startPosition = p;
    slot->startTime = time;
    ButtonControl::SetValue(slot->press, 1.0f);
    bool otherPressed = false;
    for (const TouchSlot& other : screen.slots) {
        if (&other != slot && other.press.IsPressed()) otherPressed = true;
    }
    if (!otherPressed || screen.primaryTouchId == 0) screen.primaryTouchId = id;
    RefreshPrimaryMirror(set);
}

void ApplyPointer(InputSystemState& set, const Platform::Event& event, double time) {
    const int32_t height = set.heightOverride >= 0 ? set.heightOverride : set.heightProvider ? set.heightProvider() : 0;
    const Vector2 p{event.x, static_cast<float>(height) - event.y};
    if (event.pointerType == Platform::PointerType::Mouse) {
        ApplyMouse(set, event, p, time);
    } else if (event.kind != Platform::EventKind::PointerLeave) {
        ApplyTouch(set, event, p, time);
    }
}

void ApplyEvent(InputSystemState& set, const QueuedEvent& queued) {
    const Platform::Event& event = queued.event;
    switch (event.kind) {
    case Platform::EventKind::KeyDown:
    case Platform::EventKind::KeyUp:
        ApplyKey(set, event);
        break;
    case Platform::EventKind::Character:
        ApplyCharacter(set, event.codePoint);
        break;
    case Platform::EventKind::TextInput:
        set.keyboard.OnComposition.Invoke(IMECompositionString{Utf8ToUtf16FromString(event.text)});
        break;
    case Platform::EventKind::Wheel:
        ApplyWheel(set, event);
        break;
    case Platform::EventKind::FocusLost:
        ApplyFocusLost(set);
        break;
    case Platform::EventKind::PointerMove:
    case Platform::EventKind::PointerDown:
    case Platform::EventKind::PointerUp:
    case Platform::EventKind::PointerCancel:
    case Platform::EventKind::PointerLeave:
        ApplyPointer(set, event, queued.time);
        break;
    default:
        break;
    }
}

bool SameValue(float a, float b) { return a == b; }  // a NaN always differs

void Disconnect(InputSystemState& set, Gamepad* pad) {
    auto at = std::find(set.connected.begin(), set.connected.end(), pad);
    if (at == set.connected.end()) return;
    set.connected.erase(at);
    if (set.currentGamepad == pad) set.currentGamepad = set.connected.empty() ? nullptr : set.connected.back();
}

void ApplyGamepadState(InputSystemState& set, int32_t index, const Platform::GamepadState& state) {
    if (static_cast<size_t>(index) >= set.gamepadsByIndex.size()) set.gamepadsByIndex.resize(static_cast<size_t>(index) + 1);
    std::unique_ptr<Gamepad>& object = set.gamepadsByIndex[static_cast<size_t>(index)];
    if (!object) {
        object = std::make_unique<Gamepad>(set.nextDeviceId++);
        object->controllerIndex = index;
    }
    Gamepad* pad = object.get();
    if (std::find(set.connected.begin(), set.connected.end(), pad) == set.connected.end()) {
        set.connected.push_back(pad);
        set.currentGamepad = pad;
    }
    pad->productName = state.name.empty() ? std::string("Gamepad") : state.name;
    const float* v = state.values;
    const Vector2 left{v[0], -v[1]};
    const Vector2 right{v[2], -v[3]};
    std::array<float, Gamepad::ButtonCount> buttons{};
    for (int i = 0; i < 12; ++i) buttons[static_cast<size_t>(i)] = v[6 + i];
    buttons[6] = std::max(v[12], v[4]);
    buttons[7] = std::max(v[13], v[5]);
    for (int i = 0; i < 4; ++i) buttons[static_cast<size_t>(12 + i)] = v[18 + i];
    bool changed = !SameValue(pad->leftStick.x, left.x) || !SameValue(pad->leftStick.y, left.y) ||
                   !SameValue(pad->rightStick.x, right.x) || !SameValue(pad->rightStick.y, right.y);
    for (size_t i = 0; i < buttons.size(); ++i) {
        if (!SameValue(pad->buttons[i].value, buttons[i])) changed = true;
    }
    pad->leftStick = left;
    pad->rightStick = right;
    for (size_t i = 0; i < buttons.size(); ++i) ButtonControl::SetValue(pad->buttons[i], buttons[i]);
    if (changed) set.currentGamepad = pad;
}

bool SameGamepadState(const Platform::GamepadState& a, const Platform::GamepadState& b) {
    return a.connected == b.connected && a.name == b.name && a.vendorId == b.vendorId && a.productId == b.productId &&
           std::memcmp(a.values, b.values, sizeof a.values) == 0;
}

void RecordGamepad(InputSystemState& set, int32_t index, const Platform::GamepadState& filled, bool connected) {
    Platform::GamepadState state = connected ? filled : Platform::GamepadState{};
    state.connected = connected;
    const size_t at = static_cast<size_t>(index);
    if (at < set.lastRecordedGamepadStates.size() && SameGamepadState(set.lastRecordedGamepadStates[at], state)) return;
    if (at >= set.lastRecordedGamepadStates.size()) {
        if (SameGamepadState(Platform::GamepadState{}, state)) return;
        set.lastRecordedGamepadStates.resize(at + 1);
    }
    set.lastRecordedGamepadStates[at] = state;
    set.recording->gamepads.push_back(RecordedGamepadState{index, state});
}

void PollGamepads(InputSystemState& set) {
    if (!set.countProvider || !set.stateProvider) return;
    const int32_t count = set.countProvider();
    const int32_t n = std::clamp(count, 0, MaxGamepadCount);
    if (set.recording) set.recording->gamepadCount = n;
    for (int32_t i = 0; i < n; ++i) {
        Platform::GamepadState state;
        const bool connected = set.stateProvider(i, state) && state.connected;
        if (set.recording) RecordGamepad(set, i, state, connected);
        if (connected) {
            ApplyGamepadState(set, i, state);
        } else if (static_cast<size_t>(i) < set.gamepadsByIndex.size() && set.gamepadsByIndex[static_cast<size_t>(i)]) {
            Disconnect(set, set.gamepadsByIndex[static_cast<size_t>(i)].get());
        }
    }
    for (size_t i = static_cast<size_t>(n); i < set.gamepadsByIndex.size(); ++i) {
        if (set.gamepadsByIndex[i]) Disconnect(set, set.gamepadsByIndex[i].get());
    }
}

void Step(InputSystemState& set) {
    ++set.updateCount;
    set.mouse.delta = Vector2{};
    set.mouse.scroll = Vector2{};
    for (TouchSlot& slot : set.touchscreen.slots) {
        slot.delta = Vector2{};
        if ((slot.phase == TouchPhase::Ended || slot.phase == TouchPhase::Canceled) && slot.endUpdate != set.updateCount) {
            slot.phase = TouchPhase::None;
            slot.touchId = 0;
        } else if (slot.phase == TouchPhase::Began || slot.phase == TouchPhase::Moved) {
            slot.phase = TouchPhase::Stationary;
        }
    }
    RefreshPrimaryMirror(set);
    if (!set.isReplay) OnBeforeUpdate.Invoke();
    while (!set.queue.empty()) {
        // Taken off first: an event whose listener throws is lost, not applied twice.
        const QueuedEvent queued = std::move(set.queue.front());
        set.queue.pop_front();
        ApplyEvent(set, queued);
    }
    PollGamepads(set);
}

// Runs the step of a set, for the live set wrapped in the recording of its frame.
void UpdateSet(InputSystemState& set, double time, int32_t screenHeight) {
    const std::function<void(const RecordedFrame&)>& callback = RecordCallbackSlot();
    if (set.isReplay || !callback) {
        Step(set);
        return;
    }
    RecordedFrame frame;
    frame.time = time;
    frame.screenHeight = screenHeight;
    frame.hasTouchscreen = set.touchscreenPresent;
    frame.events.assign(set.queue.begin(), set.queue.end());
    struct Mark {
        InputSystemState& set;
        ~Mark() { set.recording = nullptr; }
    } mark{set};
    set.recording = &frame;
    Step(set);
    set.recording = nullptr;
    // A copy: the callback may replace itself.
    const std::function<void(const RecordedFrame&)> deliver = callback;
    deliver(frame);
}

}  // namespace

int32_t Generation = 0;

std::string KeyCodeName(int32_t value) {
    if (value <= 0 || value >= KeyCount) return {};
    return MakeCodeName(value);
}

Key KeyFromCodeName(const std::string& name) {
    const auto& table = CodeNameTable();
    const auto found = table.find(name);
    return found == table.end() ? Key::None : static_cast<Key>(found->second);
}

bool ButtonControl::WasPressedThisFrame(const ButtonControl& control) {
    return control.pressFrame != 0 && control.pressFrame == CurrentSet().updateCount;
}

bool ButtonControl::WasReleasedThisFrame(const ButtonControl& control) {
    return control.releaseFrame != 0 && control.releaseFrame == CurrentSet().updateCount;
}

void ButtonControl::SetValue(ButtonControl& control, float value) {
    const bool was = control.value >= PressPoint;
    const bool is = value >= PressPoint;
    control.value = value;
    if (!was && is) control.pressFrame = CurrentSet().updateCount;
    if (was && !is) control.releaseFrame = CurrentSet().updateCount;
}

Keyboard::Keyboard() : InputDevice(1, "Keyboard") {
    allKeys.reserve(KeyCount - 2);
    for (int32_t value = 0; value < KeyCount; ++value) {
        KeyControl& key = keys[static_cast<size_t>(value)];
        key.key = value;
        if (value == 1) key.displayName = u"Space";
        if (value == 2) key.displayName = u"Enter";
        if (value == 3) key.displayName = u"Tab";
        if (value >= 4 && value <= 14) {
            static const char16_t marks[] = u"`';,./\\[]-=";
            key.displayName = std::u16string(1, marks[value - 4]);
        } else if (value >= 15 && value <= 40) {
            key.displayName = std::u16string(1, static_cast<char16_t>(u'A' + value - 15));
        } else if (value >= 41 && value <= 49) {
            key.displayName = std::u16string(1, static_cast<char16_t>(u'0' + value - 40));
        } else if (value == 50) {
            key.displayName = u"0";
        }
        if (value >= 1 && value != 111) allKeys.push_back(&key);
    }
}

Keyboard* Keyboard::Current() { return &CurrentSet().keyboard; }

KeyControl* Keyboard::GetKey(Keyboard* keyboard, int32_t value) {
    if (keyboard == nullptr || value < 1 || value > 123) return nullptr;
    return &keyboard->keys[static_cast<size_t>(value)];
}

void Keyboard::SetImeEnabled(Keyboard*, bool on) {
    InputSystemState& set = CurrentSet();
    if (set.imeSwitch) set.imeSwitch(on);
}

Mouse* Mouse::Current() { return &CurrentSet().mouse; }

Touchscreen::Touchscreen() : InputDevice(3, "Touchscreen") {
    for (size_t i = 0; i < slots.size(); ++i) touches[i] = &slots[i];
}

Touchscreen* Touchscreen::Current() {
    InputSystemState& set = CurrentSet();
    return set.touchscreenPresent ? &set.touchscreen : nullptr;
}

int32_t Touchscreen::CurrentDeviceId() {
    const Touchscreen* screen = Current();
    return screen != nullptr ? screen->deviceId : -1;
}

const std::vector<Gamepad*>& Gamepad::All() { return CurrentSet().connected; }

Gamepad* Gamepad::Current() { return CurrentSet().currentGamepad; }

bool InputEventPtr::TryGetFloat(const ButtonControl& control, float& value) const {
    for (const auto& [member, newValue] : floatChanges) {
        if (member == &control) {
            value = newValue;
            return true;
        }
    }
    return false;
}

bool InputEventPtr::TryGetVector2(const Vector2& member, Vector2& value) const {
    for (const auto& [changed, newValue] : vector2Changes) {
        if (changed == &member) {
            value = newValue;
            return true;
        }
    }
    return false;
}

bool InputEventPtr::TryGetInt(const int32_t& member, int32_t& value) const {
    for (const auto& [changed, newValue] : intChanges) {
        if (changed == &member) {
            value = newValue;
            return true;
        }
    }
    return false;
}

const TouchState& InputEventPtr::GetTouchState() const {
    if (!hasTouchState) throw InvalidOperationException("Event is not a TouchState event.");
    return touchState;
}

void SetHasTouchscreen(bool present) { Live().touchscreenPresent = present; }

void SetGamepadProviders(GamepadCountProvider countProvider, GamepadStateProvider stateProvider) {
    InputSystemState& set = Live();
    set.countProvider = std::move(countProvider);
    set.stateProvider = std::move(stateProvider);
}

void SetTextEntryCallback(std::function<void(bool)> callback) { Live().imeSwitch = std::move(callback); }

void SetWindowHeightProvider(std::function<int32_t()> provider) { Live().heightProvider = std::move(provider); }

void QueueEvent(const Platform::Event& event, double time) {
    InputSystemState& set = Live();
    if ((event.kind == Platform::EventKind::PointerMove || event.kind == Platform::EventKind::PointerDown) &&
        event.pointerType != Platform::PointerType::Mouse) {
        set.touchscreenPresent = true;
    }
    set.queue.push_back(QueuedEvent{event, time});
}

void Update(double time) {
    InputSystemState& live = Live();
    UpdateSet(live, time, live.heightProvider ? live.heightProvider() : 0);
}

void SetRecordCallback(std::function<void(const RecordedFrame&)> callback) {
    RecordCallbackSlot() = std::move(callback);
    Live().lastRecordedGamepadStates.clear();
}

void ResetReplay() {
    ++Generation;
    std::unique_ptr<InputSystemState>& replay = ReplaySlot();
    if (CurrentPointer() == replay.get()) CurrentPointer() = nullptr;
    replay = std::make_unique<InputSystemState>();
    InputSystemState* set = replay.get();
    set->isReplay = true;
    set->countProvider = [set]() { return set->replayGamepadCount; };
    set->stateProvider = [set](int32_t index, Platform::GamepadState& state) {
        if (index < 0 || static_cast<size_t>(index) >= set->replayGamepadStates.size()) return false;
        state = set->replayGamepadStates[static_cast<size_t>(index)];
        return true;
    };
}

void EnterReplay(bool& wasCurrent) {
    if (!ReplaySlot()) ResetReplay();
    wasCurrent = CurrentPointer() == ReplaySlot().get();
    CurrentPointer() = ReplaySlot().get();
}

void LeaveReplay(bool wasCurrent) {
    if (!wasCurrent) CurrentPointer() = nullptr;
}

bool IsReplayLive() { return ReplaySlot() && CurrentPointer() == ReplaySlot().get(); }

void PlayRecordedFrame(const RecordedFrame& frame) {
    if (!ReplaySlot()) ResetReplay();
    InputSystemState& set = *ReplaySlot();
    set.heightOverride = frame.screenHeight;
    set.touchscreenPresent = frame.hasTouchscreen;
    set.replayGamepadCount = frame.gamepadCount;
    for (const RecordedGamepadState& entry : frame.gamepads) {
        if (entry.index < 0 || entry.index > MaxReplayGamepadIndex) continue;
        const size_t at = static_cast<size_t>(entry.index);
        if (at >= set.replayGamepadStates.size()) set.replayGamepadStates.resize(at + 1);
        set.replayGamepadStates[at] = entry.state;
    }
    for (const QueuedEvent& queued : frame.events) set.queue.push_back(queued);
    bool wasCurrent = false;
    EnterReplay(wasCurrent);
    struct Leave {
        bool wasCurrent;
        ~Leave() { LeaveReplay(wasCurrent); }
    } leave{wasCurrent};
    UpdateSet(set, frame.time, frame.screenHeight);
}

namespace CursorState {
namespace {
struct CursorData {
    int32_t lockMode = 0;
    bool visible = true;
};
CursorData& Data() {
    static CursorData data;
    return data;
}
}  // namespace

std::function<void(bool)> LockChangedHook;
std::function<void(bool)> VisibilityChangedHook;

void SetLockMode(int32_t mode) {
    if (Data().lockMode == mode) return;
    Data().lockMode = mode;
    if (LockChangedHook) LockChangedHook(mode == 1);
}
int32_t GetLockMode() { return Data().lockMode; }
void SetVisible(bool visible) {
    if (Data().visible == visible) return;
    Data().visible = visible;
    if (VisibilityChangedHook) VisibilityChangedHook(visible);
}
bool IsVisible() { return Data().visible; }
}  // namespace CursorState

int32_t WindowHeight() {
    InputSystemState& set = CurrentSet();
    if (set.heightOverride >= 0) return set.heightOverride;
    return set.heightProvider ? set.heightProvider() : 0;
}

uint32_t UpdateCount() { return CurrentSet().updateCount; }

size_t QueuedEventCount() { return Live().queue.size(); }

void ResetLiveSet() {
    if (CurrentPointer() == LiveSlot().get()) CurrentPointer() = nullptr;
    LiveSlot().reset();
}

}  // namespace InputSystem
