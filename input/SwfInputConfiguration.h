#pragma once
// The input switches and tunings of one movie, and key bindings. Shared by pointer: the
// runtime, its input manager and a record's metadata may hold the same instance.
// The serialized form is what a record stores: version byte 1, then the fields in
// declaration order (bytes for switches, 4-byte little-endian floats, zig-zag varints).

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

// Remaps one InputSystem key to a Flash key code and characters (-1: no character).
struct SwfKeyBinding {
    int32_t key = 0;  // 0: no binding
    int32_t keyCode = 0;
    int32_t charCode = -1;
    int32_t shiftedCharCode = -1;

    // The binding list alone: a varint count, then per entry a presence byte and the
    // four fields as zig-zag varints. A missing entry stays an empty one.
    static void WriteList(const std::vector<std::shared_ptr<SwfKeyBinding>>& list, std::vector<uint8_t>& out);
    // False when the bytes end early.
    static bool ReadList(const uint8_t*& at, const uint8_t* end, std::vector<std::shared_ptr<SwfKeyBinding>>& list);
};

struct SwfInputConfiguration {
    bool keyboardEnabled = true;
    bool mouseEnabled = true;
    bool touchEnabled = true;
    bool longPressRightClick = true;
    float longPressSeconds = 0.5f;
    float tapSlop = 12.0f;
    bool pinchZoomEnabled = true;
    bool releaseOnFocusLoss = true;
    bool keyRepeat = true;
    float repeatDelay = 0.5f;
    float repeatInterval = 1.0f / 30.0f;
    int32_t maxRepeatsPerFrame = 8;
    bool pointerLockAllowed = true;
    bool restoreCursorOnReset = true;
    float lockedSensitivityX = 1.0f;
    float lockedSensitivityY = 1.0f;
    float wheelScale = 1.0f;
    float wheelStep = 0.0f;
    int32_t keyCodeMode = 0;  // 1: key codes from the key table only
    std::vector<std::shared_ptr<SwfKeyBinding>> keyBindings;

    static std::shared_ptr<SwfInputConfiguration> CreateDefault();

    // The repeat values as they are used: a delay that is not finite is 0.5, a negative
    // one 0; an interval that is not finite is 1/30, one below 0.001 is 0.001.
    double SanitizedRepeatDelay() const;
    double SanitizedRepeatInterval() const;

    std::vector<uint8_t> Serialize() const;
    // None for an empty string, another version or bytes that end early.
    static std::shared_ptr<SwfInputConfiguration> Deserialize(const std::vector<uint8_t>& bytes);
};
