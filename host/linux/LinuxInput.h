#pragma once
// How the window layer names keys and reads typed text, apart from the SDL event
// loop so the tables can be checked on their own.
//
// Keys carry two identities: `keyName`, the physical key as a KeyboardEvent code
// value ("KeyA", "ShiftRight"), and `keyCode`, the Windows virtual-key code of what
// the key means, which the movies' key codes derive from. SDL reports USB usage
// (scan) codes; each is mapped to the PC scan code's name and virtual key.

#include <cstdint>
#include <string_view>
#include <vector>

namespace LinuxInput {

struct KeyIdentity {
    const char* name = "";  // empty for keys without a name
    uint32_t virtualKey = 0;  // 0 for keys without one
    // The PC scan code's extended bit: set for the navigation block, the right-hand
    // Control and Alt, the keypad's Enter and divide; the keypad's other keys clear it.
    bool extended = false;
};

// The identity of an SDL scan code. Letter keys take the layout's letter when the
// layout gives one (`layoutKey`, the SDL key code); every other key is positional.
// The keypad's digit and decimal keys mean navigation keys while Num Lock is off.
KeyIdentity IdentifyKey(int sdlScancode, int32_t layoutKey, bool numLockOn);

struct KeyPlacement {
    uint32_t keyCode = 0;
    uint8_t keyLocation = 0;
};

// Which of twin keys, and the code reported: the Windows keys are both reported as 15.
KeyPlacement PlaceKey(uint32_t virtualKey, bool extended, bool rightShift);

// ModifierFlags of an SDL modifier state.
uint32_t ModifierFlagsOf(uint32_t sdlKeymod);

// The Unicode scalar values of UTF-8 text, reading at most `length` bytes and stopping
// at a NUL. Malformed sequences (stray continuation bytes, overlong forms, surrogates,
// values above 0x10FFFF, sequences cut short) are skipped one byte at a time.
std::vector<uint32_t> DecodeTextCodePoints(std::string_view text);

}  // namespace LinuxInput
