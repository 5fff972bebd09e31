#pragma once
// One window or input event from the host, passed by constant reference to the
// application's HandleEvent. Every producer (the window layer, the gamepad poll,
// input scripts) starts from the default record and fills only its kind's fields.

#include <cstdint>
#include <string>

namespace Platform {

// Values of Event::kind.
namespace EventKind {
enum : uint8_t {
    Quit = 0,  // only input scripts ask; the application then calls Host::RequestQuit
    Resize = 1,
    FocusGained = 2,
    FocusLost = 3,  // receivers release every held key and button
    Minimized = 4,
    Restored = 5,
    KeyDown = 6,
    KeyUp = 7,
    Character = 8,
    PointerMove = 9,
    PointerDown = 10,
    PointerUp = 11,
    PointerCancel = 12,  // a lost contact; receivers treat it as an up
    Wheel = 13,
    PointerLeave = 14,
    GamepadConnected = 15,
    GamepadDisconnected = 16,
    Back = 17,
    FileDrop = 18,  // one event per dropped file
    TextInput = 19,
    OpenRequest = 20,
};
}  // namespace EventKind

// Values of Event::keyLocation: which of twin keys.
namespace KeyLocation {
enum : uint8_t { Standard = 0, Left = 1, Right = 2, Numpad = 3 };
}

// Values of Event::pointerType.
namespace PointerType {
enum : uint8_t { Mouse = 0, Touch = 1, Pen = 2 };
}

// Bits of Event::modifiers; the two lock bits mean "toggled on".
namespace ModifierFlags {
enum : uint32_t { Shift = 1, Control = 2, Alt = 4, Meta = 8, CapsLock = 16, NumLock = 32 };
}

struct Event {
    uint8_t kind = 0;
    uint32_t keyCode = 0;  // key events: the Windows virtual-key code (the key's meaning)
    uint8_t keyLocation = 0;
    uint8_t repeat = 0;  // key-down events made by auto-repeat
    // No producer sets it; like `repeat`, it stops a key-down counting as a new press.
    uint8_t reservedKeyFlag = 0;
    std::string keyName;  // physical key ("KeyA", "ArrowLeft"); empty for keys without one
    std::string keyText;  // the key's printed text; this host leaves it empty
    std::string text;  // TextInput: the committed text
    uint32_t codePoint = 0;  // Character: one Unicode scalar value
    uint32_t modifiers = 0;  // ModifierFlags when the event was made
    uint8_t pointerType = 0;
    int32_t pointerId = 0;  // the touch contact; 0 for the mouse
    // Pointer and wheel events: client position in physical pixels from the top-left
    // corner; relative motion under pointer lock.
    float x = 0, y = 0;
    int32_t button = 0;  // pointer down and up: 0 left, 1 right, 2 middle
    float wheelX = 0, wheelY = 0;  // Wheel: notches, one notch = 1.0; +y away from the user, +x right
    float pressure = 1.0f;
    int32_t gamepadIndex = -1;  // gamepad events: slot 0 to 3
    std::string path;  // FileDrop: the dropped file; OpenRequest: the handed-over text
    int32_t width = 0, height = 0;  // Resize: new client size in physical pixels
};

}  // namespace Platform
