#include "host/linux/LinuxInput.h"

#include <SDL.h>

#include "host/Event.h"

namespace LinuxInput {

namespace {

struct KeyRow {
    SDL_Scancode scancode;
    const char* name;
    uint32_t virtualKey;
    bool extended;
    uint32_t numLockOffKey;  // keypad keys: the navigation key meant while Num Lock is off
};

// Names are the PC scan-code names; keys the PC keyboard lacks have a key code only.
constexpr KeyRow kKeys[] = {
    {SDL_SCANCODE_ESCAPE, "Escape", 0x1B, false, 0},
    {SDL_SCANCODE_1, "Digit1", '1', false, 0},
    {SDL_SCANCODE_2, "Digit2", '2', false, 0},
    {SDL_SCANCODE_3, "Digit3", '3', false, 0},
    {SDL_SCANCODE_4, "Digit4", '4', false, 0},
    {SDL_SCANCODE_5, "Digit5", '5', false, 0},
    {SDL_SCANCODE_6, "Digit6", '6', false, 0},
    {SDL_SCANCODE_7, "Digit7", '7', false, 0},
    {SDL_SCANCODE_8, "Digit8", '8', false, 0},
    {SDL_SCANCODE_9, "Digit9", '9', false, 0},
    {SDL_SCANCODE_0, "Digit0", '0', false, 0},
    {SDL_SCANCODE_MINUS, "Minus", 0xBD, false, 0},
    {SDL_SCANCODE_EQUALS, "Equal", 0xBB, false, 0},
    {SDL_SCANCODE_BACKSPACE, "Backspace", 0x08, false, 0},
    {SDL_SCANCODE_TAB, "Tab", 0x09, false, 0},
    {SDL_SCANCODE_Q, "KeyQ", 'Q', false, 0},
    {SDL_SCANCODE_W, "KeyW", 'W', false, 0},
    {SDL_SCANCODE_E, "KeyE", 'E', false, 0},
    {SDL_SCANCODE_R, "KeyR", 'R', false, 0},
    {SDL_SCANCODE_T, "KeyT", 'T', false, 0},
    {SDL_SCANCODE_Y, "KeyY", 'Y', false, 0},
    {SDL_SCANCODE_U, "KeyU", 'U', false, 0},
    {SDL_SCANCODE_I, "KeyI", 'I', false, 0},
    {SDL_SCANCODE_O, "KeyO", 'O', false, 0},
    {SDL_SCANCODE_P, "KeyP", 'P', false, 0},
    {SDL_SCANCODE_LEFTBRACKET, "BracketLeft", 0xDB, false, 0},
    {SDL_SCANCODE_RIGHTBRACKET, "BracketRight", 0xDD, false, 0},
    {SDL_SCANCODE_RETURN, "Enter", 0x0D, false, 0},
    {SDL_SCANCODE_LCTRL, "ControlLeft", 0x11, false, 0},
    {SDL_SCANCODE_A, "KeyA", 'A', false, 0},
    {SDL_SCANCODE_S, "KeyS", 'S', false, 0},
    {SDL_SCANCODE_D, "KeyD", 'D', false, 0},
    {SDL_SCANCODE_F, "KeyF", 'F', false, 0},
    {SDL_SCANCODE_G, "KeyG", 'G', false, 0},
    {SDL_SCANCODE_H, "KeyH", 'H', false, 0},
    {SDL_SCANCODE_J, "KeyJ", 'J', false, 0},
    {SDL_SCANCODE_K, "KeyK", 'K', false, 0},
    {SDL_SCANCODE_L, "KeyL", 'L', false, 0},
    {SDL_SCANCODE_SEMICOLON, "Semicolon", 0xBA, false, 0},
    {SDL_SCANCODE_APOSTROPHE, "Quote", 0xDE, false, 0},
    {SDL_SCANCODE_GRAVE, "Backquote", 0xC0, false, 0},
    {SDL_SCANCODE_LSHIFT, "ShiftLeft", 0x10, false, 0},
    {SDL_SCANCODE_BACKSLASH, "Backslash", 0xDC, false, 0},
    // The ISO key beside Enter shares the PC scan code of the backslash key.
    {SDL_SCANCODE_NONUSHASH, "Backslash", 0xDC, false, 0},
    {SDL_SCANCODE_Z, "KeyZ", 'Z', false, 0},
    {SDL_SCANCODE_X, "KeyX", 'X', false, 0},
    {SDL_SCANCODE_C, "KeyC", 'C', false, 0},
    {SDL_SCANCODE_V, "KeyV", 'V', false, 0},
    {SDL_SCANCODE_B, "KeyB", 'B', false, 0},
    {SDL_SCANCODE_N, "KeyN", 'N', false, 0},
    {SDL_SCANCODE_M, "KeyM", 'M', false, 0},
    {SDL_SCANCODE_COMMA, "Comma", 0xBC, false, 0},
    {SDL_SCANCODE_PERIOD, "Period", 0xBE, false, 0},
    {SDL_SCANCODE_SLASH, "Slash", 0xBF, false, 0},
    {SDL_SCANCODE_RSHIFT, "ShiftRight", 0x10, false, 0},
    {SDL_SCANCODE_KP_MULTIPLY, "NumpadMultiply", 0x6A, false, 0},
    {SDL_SCANCODE_LALT, "AltLeft", 0x12, false, 0},
    {SDL_SCANCODE_SPACE, "Space", 0x20, false, 0},
    {SDL_SCANCODE_CAPSLOCK, "CapsLock", 0x14, false, 0},
    {SDL_SCANCODE_F1, "F1", 0x70, false, 0},
    {SDL_SCANCODE_F2, "F2", 0x71, false, 0},
    {SDL_SCANCODE_F3, "F3", 0x72, false, 0},
    {SDL_SCANCODE_F4, "F4", 0x73, false, 0},
    {SDL_SCANCODE_F5, "F5", 0x74, false, 0},
    {SDL_SCANCODE_F6, "F6", 0x75, false, 0},
    {SDL_SCANCODE_F7, "F7", 0x76, false, 0},
    {SDL_SCANCODE_F8, "F8", 0x77, false, 0},
    {SDL_SCANCODE_F9, "F9", 0x78, false, 0},
    {SDL_SCANCODE_F10, "F10", 0x79, false, 0},
    {SDL_SCANCODE_PAUSE, "Pause", 0x13, false, 0},
    {SDL_SCANCODE_SCROLLLOCK, "ScrollLock", 0x91, false, 0},
    {SDL_SCANCODE_KP_7, "Numpad7", 0x67, false, 0x24},
    {SDL_SCANCODE_KP_8, "Numpad8", 0x68, false, 0x26},
    {SDL_SCANCODE_KP_9, "Numpad9", 0x69, false, 0x21},
    {SDL_SCANCODE_KP_MINUS, "NumpadSubtract", 0x6D, false, 0},
    {SDL_SCANCODE_KP_4, "Numpad4", 0x64, false, 0x25},
    {SDL_SCANCODE_KP_5, "Numpad5", 0x65, false, 0x0C},
    {SDL_SCANCODE_KP_6, "Numpad6", 0x66, false, 0x27},
    {SDL_SCANCODE_KP_PLUS, "NumpadAdd", 0x6B, false, 0},
    {SDL_SCANCODE_KP_1, "Numpad1", 0x61, false, 0x23},
    {SDL_SCANCODE_KP_2, "Numpad2", 0x62, false, 0x28},
    {SDL_SCANCODE_KP_3, "Numpad3", 0x63, false, 0x22},
    {SDL_SCANCODE_KP_0, "Numpad0", 0x60, false, 0x2D},
    {SDL_SCANCODE_KP_PERIOD, "NumpadDecimal", 0x6E, false, 0x2E},
    {SDL_SCANCODE_NONUSBACKSLASH, "IntlBackslash", 0xE2, false, 0},
    {SDL_SCANCODE_F11, "F11", 0x7A, false, 0},
    {SDL_SCANCODE_F12, "F12", 0x7B, false, 0},
    {SDL_SCANCODE_KP_ENTER, "NumpadEnter", 0x0D, true, 0},
    {SDL_SCANCODE_RCTRL, "ControlRight", 0x11, true, 0},
    {SDL_SCANCODE_KP_DIVIDE, "NumpadDivide", 0x6F, true, 0},
    {SDL_SCANCODE_PRINTSCREEN, "PrintScreen", 0x2C, true, 0},
    {SDL_SCANCODE_RALT, "AltRight", 0x12, true, 0},
    {SDL_SCANCODE_NUMLOCKCLEAR, "NumLock", 0x90, true, 0},
    {SDL_SCANCODE_HOME, "Home", 0x24, true, 0},
    {SDL_SCANCODE_UP, "ArrowUp", 0x26, true, 0},
    {SDL_SCANCODE_PAGEUP, "PageUp", 0x21, true, 0},
    {SDL_SCANCODE_LEFT, "ArrowLeft", 0x25, true, 0},
    {SDL_SCANCODE_RIGHT, "ArrowRight", 0x27, true, 0},
    {SDL_SCANCODE_END, "End", 0x23, true, 0},
    {SDL_SCANCODE_DOWN, "ArrowDown", 0x28, true, 0},
    {SDL_SCANCODE_PAGEDOWN, "PageDown", 0x22, true, 0},
    {SDL_SCANCODE_INSERT, "Insert", 0x2D, true, 0},
    {SDL_SCANCODE_DELETE, "Delete", 0x2E, true, 0},
    {SDL_SCANCODE_LGUI, "MetaLeft", 0x5B, true, 0},
    {SDL_SCANCODE_RGUI, "MetaRight", 0x5C, true, 0},
    {SDL_SCANCODE_APPLICATION, "ContextMenu", 0x5D, true, 0},
    {SDL_SCANCODE_F13, "", 0x7C, false, 0},
    {SDL_SCANCODE_F14, "", 0x7D, false, 0},
    {SDL_SCANCODE_F15, "", 0x7E, false, 0},
    {SDL_SCANCODE_F16, "", 0x7F, false, 0},
    {SDL_SCANCODE_F17, "", 0x80, false, 0},
    {SDL_SCANCODE_F18, "", 0x81, false, 0},
    {SDL_SCANCODE_F19, "", 0x82, false, 0},
    {SDL_SCANCODE_F20, "", 0x83, false, 0},
    {SDL_SCANCODE_F21, "", 0x84, false, 0},
    {SDL_SCANCODE_F22, "", 0x85, false, 0},
    {SDL_SCANCODE_F23, "", 0x86, false, 0},
    {SDL_SCANCODE_F24, "", 0x87, false, 0},
    {SDL_SCANCODE_MUTE, "", 0xAD, true, 0},
    {SDL_SCANCODE_AUDIOMUTE, "", 0xAD, true, 0},
    {SDL_SCANCODE_VOLUMEDOWN, "", 0xAE, true, 0},
    {SDL_SCANCODE_VOLUMEUP, "", 0xAF, true, 0},
    {SDL_SCANCODE_AUDIONEXT, "", 0xB0, true, 0},
    {SDL_SCANCODE_AUDIOPREV, "", 0xB1, true, 0},
    {SDL_SCANCODE_AUDIOSTOP, "", 0xB2, true, 0},
    {SDL_SCANCODE_AUDIOPLAY, "", 0xB3, true, 0},
};

}  // namespace

KeyIdentity IdentifyKey(int sdlScancode, int32_t layoutKey, bool numLockOn) {
    for (const KeyRow& row : kKeys) {
        if (row.scancode != sdlScancode) continue;
        KeyIdentity key{row.name, row.virtualKey, row.extended};
        bool letterKey = row.virtualKey >= 'A' && row.virtualKey <= 'Z' && row.name[0] == 'K';
        if (letterKey && layoutKey >= 'a' && layoutKey <= 'z') key.virtualKey = static_cast<uint32_t>(layoutKey - 'a' + 'A');
        if (row.numLockOffKey != 0 && !numLockOn) key.virtualKey = row.numLockOffKey;
        return key;
    }
    return {};
}

KeyPlacement PlaceKey(uint32_t virtualKey, bool extended, bool rightShift) {
    using namespace Platform;
    KeyPlacement placement{virtualKey, KeyLocation::Standard};
    switch (virtualKey) {
    case 0x0D:  // Enter
        placement.keyLocation = extended ? KeyLocation::Numpad : KeyLocation::Standard;
        break;
    case 0x10:  // Shift
        placement.keyLocation = rightShift ? KeyLocation::Right : KeyLocation::Left;
        break;
    case 0x11:  // Control
    case 0x12:  // Alt
        placement.keyLocation = extended ? KeyLocation::Right : KeyLocation::Left;
        break;
    case 0x5B:  // left Windows key
        placement = {15, KeyLocation::Left};
        break;
    case 0x5C:  // right Windows key
        placement = {15, KeyLocation::Right};
        break;
    case 0x0C:  // the keypad's 5 with Num Lock off
        placement.keyLocation = KeyLocation::Numpad;
        break;
    default:
        if (virtualKey >= 0x60 && virtualKey <= 0x6F) {
            placement.keyLocation = KeyLocation::Numpad;
        } else if ((virtualKey >= 0x21 && virtualKey <= 0x28) || virtualKey == 0x2D || virtualKey == 0x2E) {
            // The keypad's own navigation keys (Num Lock off) are the ones without the
            // extended bit.
            placement.keyLocation = extended ? KeyLocation::Standard : KeyLocation::Numpad;
        }
        break;
    }
    return placement;
}

uint32_t ModifierFlagsOf(uint32_t sdlKeymod) {
    using namespace Platform;
    uint32_t flags = 0;
    if (sdlKeymod & KMOD_SHIFT) flags |= ModifierFlags::Shift;
    if (sdlKeymod & KMOD_CTRL) flags |= ModifierFlags::Control;
    if (sdlKeymod & KMOD_ALT) flags |= ModifierFlags::Alt;
    if (sdlKeymod & KMOD_GUI) flags |= ModifierFlags::Meta;
    if (sdlKeymod & KMOD_CAPS) flags |= ModifierFlags::CapsLock;
    if (sdlKeymod & KMOD_NUM) flags |= ModifierFlags::NumLock;
    return flags;
}

std::vector<uint32_t> DecodeTextCodePoints(std::string_view text) {
    std::vector<uint32_t> codePoints;
    size_t end = text.find('\0');
    if (end == std::string_view::npos) end = text.size();
    size_t i = 0;
    while (i < end) {
        uint8_t lead = static_cast<uint8_t>(text[i]);
        if (lead < 0x80) {
            codePoints.push_back(lead);
            ++i;
            continue;
        }
        size_t count = 0;
        uint32_t value = 0, minimum = 0;
        if (lead >= 0xC2 && lead <= 0xDF) {
            count = 1, value = lead & 0x1Fu, minimum = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            count = 2, value = lead & 0x0Fu, minimum = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            count = 3, value = lead & 0x07u, minimum = 0x10000;
        }
        bool valid = count != 0 && end - i > count;
        for (size_t k = 1; valid && k <= count; ++k) {
            uint8_t next = static_cast<uint8_t>(text[i + k]);
            if ((next & 0xC0) != 0x80) valid = false;
            value = (value << 6) | (next & 0x3Fu);
        }
        if (valid && value >= minimum && value <= 0x10FFFF && !(value >= 0xD800 && value <= 0xDFFF)) {
            codePoints.push_back(value);
            i += count + 1;
        } else {
            ++i;
        }
    }
    return codePoints;
}

}  // namespace LinuxInput
