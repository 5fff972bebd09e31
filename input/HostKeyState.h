#pragma once
// The application's own per-frame view of the host's input events, apart from
// what movies see: keys by host key name ("Escape", "KeyO", "ArrowLeft"), the three
// mouse buttons, touches, the pointer position, which pointer kind is in use and
// which gamepad is the active one. The application hands it every host event
// (AddEvent) and calls BeginFrame once per frame before the player update; the
// pressed and released flags then hold until the next BeginFrame.
// Main thread only.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "host/Event.h"
#include "host/Host.h"

struct HostKeyState {
    struct KeyState {
        bool held = false;
        bool pressed = false;  // this frame
        bool released = false;  // this frame
    };

    struct TouchRecord {
        int32_t id = 0;  // host pointer id + 1
        bool held = false;
        bool pressed = false;
        bool released = false;
        float x = 0;
        float y = 0;  // upwards from the bottom edge
    };

    // storeKind: the host's store kind; 1 starts with touch in use, 0 and 2 to 4
    // with the mouse, other values with neither.
    explicit HostKeyState(int storeKind);

    void AddEvent(const Platform::Event& event);
    // Clears last frame's pressed/released flags, applies the events added since the
    // last call, then chooses the active gamepad from the host's controllers.
    void BeginFrame(Platform::Host& host);
    // The key's state; a shared all-false state for a name never seen (not added).
    const KeyState& Find(std::string_view name) const;

    bool KeyboardUsed() const noexcept { return keyboardUsed; }
    bool MouseUsed() const noexcept { return mouseUsed; }
    bool TouchUsed() const noexcept { return touchUsed; }
    // Buttons 0 left, 1 right, 2 middle; any other index reads all-false.
    const KeyState& MouseButton(int index) const;
    float PointerX() const noexcept { return pointerX; }
    float PointerY() const noexcept { return pointerY; }
    const std::vector<TouchRecord>& Touches() const noexcept { return touches; }
    int32_t ActiveGamepad() const noexcept { return activeGamepad; }
    const Platform::GamepadState& ActiveGamepadState() const noexcept { return activeGamepadState; }
    size_t PendingEventCount() const noexcept { return pendingEvents.size(); }
    size_t KnownKeyCount() const noexcept { return keys.size(); }

private:
    void Apply(const Platform::Event& event, float windowHeight);
    void ChooseGamepad(Platform::Host& host);

    bool keyboardUsed = false;
    bool mouseUsed = false;
    bool touchUsed = false;
    std::unordered_map<std::string, KeyState> keys;
    std::array<KeyState, 3> mouseButtons{};
    float pointerX = 0;
    float pointerY = 0;
    std::vector<TouchRecord> touches;
    int32_t activeGamepad = -1;
    Platform::GamepadState activeGamepadState;
    std::vector<Platform::Event> pendingEvents;
};
