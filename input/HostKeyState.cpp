#include "input/HostKeyState.h"

#include <algorithm>
#include <cmath>

namespace {

const HostKeyState::KeyState& NoKey() {
    static const HostKeyState::KeyState none;
    return none;
}

// Buttons first, then axes; values 0 to 5 are axes, 6 to 22 buttons.
bool LooksActive(const Platform::GamepadState& state) {
    for (int i = 6; i < Platform::GamepadState::ValueCount; ++i) {
        if (state.values[i] > 0.5f) return true;
    }
    for (int i = 0; i < 6; ++i) {
        if (std::fabs(state.values[i]) > 0.5f) return true;
    }
    return false;
}

bool ReadConnected(Platform::Host& host, int index, Platform::GamepadState& state) {
    state = Platform::GamepadState{};
    return host.GetGamepadState(index, state) && state.connected;
}

}  // namespace

HostKeyState::HostKeyState(int storeKind) {
    if (storeKind == 1) {
        touchUsed = true;
    } else if (storeKind == 0 || (storeKind >= 2 && storeKind <= 4)) {
        mouseUsed = true;
    }
}

void HostKeyState::AddEvent(const Platform::Event& event) { pendingEvents.push_back(event); }

const HostKeyState::KeyState& HostKeyState::Find(std::string_view name) const {
    // Heterogeneous lookup of unordered_map needs a transparent hash; names are short.
    const auto found = keys.find(std::string(name));
    return found == keys.end() ? NoKey() : found->second;
}

const HostKeyState::KeyState& HostKeyState::MouseButton(int index) const {
    if (index < 0 || index > 2) return NoKey();
    return mouseButtons[static_cast<size_t>(index)];
}

void HostKeyState::BeginFrame(Platform::Host& host) {
    for (auto& [name, key] : keys) key.pressed = key.released = false;
    for (KeyState& button : mouseButtons) button.pressed = button.released = false;
    for (size_t i = touches.size(); i-- > 0;) {
        if (touches[i].held) {
            touches[i].pressed = touches[i].released = false;
        } else {
            touches.erase(touches.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
    keyboardUsed = false;
    // The window's height as the application keeps it: at least 1, also while minimised.
    const float height = static_cast<float>(std::max(1, host.GetWindowHeight()));
    // Swapped out first: the list is empty again even if applying one event throws.
    std::vector<Platform::Event> events;
    events.swap(pendingEvents);
    for (const Platform::Event& event : events) Apply(event, height);
    ChooseGamepad(host);
}

void HostKeyState::Apply(const Platform::Event& event, float windowHeight) {
    namespace Kind = Platform::EventKind;
    switch (event.kind) {
    case Kind::FocusLost:
        for (auto& [name, key] : keys) {
            if (key.held) {
                key.held = false;
                key.released = true;
            }
        }
        for (KeyState& button : mouseButtons) {
            if (button.held) {
                button.held = false;
                button.released = true;
            }
        }
        return;
    case Kind::KeyDown: {
        if (event.keyName.empty()) return;
        KeyState& key = keys[event.keyName];
        if (!key.held) {
            key.held = true;
            key.pressed = true;
        }
        if (event.repeat == 0 && event.reservedKeyFlag == 0 && event.keyName != "Escape") keyboardUsed = true;
        return;
    }
    case Kind::KeyUp: {
        if (event.keyName.empty()) return;
        KeyState& key = keys[event.keyName];
        if (key.held) {
            key.held = false;
            key.released = true;
        }
        return;
    }
    case Kind::PointerMove:
    case Kind::PointerDown:
    case Kind::PointerUp:
    case Kind::PointerCancel:
        break;
    default:
        return;
    }

    const float x = event.x;
    const float y = windowHeight - event.y;
    const bool down = event.kind == Kind::PointerDown;
    const bool up = event.kind == Kind::PointerUp || event.kind == Kind::PointerCancel;
    if (event.pointerType == Platform::PointerType::Touch) {
        touchUsed = true;
        const int32_t id = static_cast<int32_t>(static_cast<uint32_t>(event.pointerId) + 1u);
        TouchRecord* record = nullptr;
        for (size_t i = touches.size(); i-- > 0;) {
            if (touches[i].id == id && touches[i].held) {
                record = &touches[i];
                break;
            }
        }
        if (down) {
            if (record == nullptr) {
                touches.push_back(TouchRecord{});
                record = &touches.back();
                record->id = id;
            }
            record->x = x;
            record->y = y;
            if (!record->held) {
                record->held = true;
                record->pressed = true;
            }
        } else if (record != nullptr) {
            record->x = x;
            record->y = y;
            if (up) {
                record->held = false;
                record->released = true;
            }
        }
        return;
    }
    // A pen is not a touch: it drives the pointer like the mouse.
    mouseUsed = true;
    pointerX = x;
    pointerY = y;
    if (event.button < 0 || event.button > 2) return;
    KeyState& button = mouseButtons[static_cast<size_t>(event.button)];
    if (down && !button.held) {
        button.held = true;
        button.pressed = true;
    } else if (up && button.held) {
        button.held = false;
        button.released = true;
    }
}

void HostKeyState::ChooseGamepad(Platform::Host& host) {
    // Host counts beyond this are taken as this many, so a runaway count cannot
    // stall the frame in the poll.
    constexpr int MaxGamepadCount = 64;
    const int count = std::min(host.GetGamepadCount(), MaxGamepadCount);
    Platform::GamepadState chosen;
    if (activeGamepad >= count || (activeGamepad >= 0 && !ReadConnected(host, activeGamepad, chosen))) {
        activeGamepad = -1;
    }
    Platform::GamepadState state;
    for (int i = 0; i < count; ++i) {
        if (!ReadConnected(host, i, state)) continue;
        // Later indexes compete with the newly chosen one: the last active-looking wins.
        if (activeGamepad < 0 || i == activeGamepad || LooksActive(state)) {
            activeGamepad = i;
            chosen = state;
        }
    }
    activeGamepadState = activeGamepad >= 0 ? chosen : Platform::GamepadState{};
}
