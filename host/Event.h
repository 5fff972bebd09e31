#pragma once
// One window or input event from the host. Only the fields that current readers use
// exist so far; the window-message layer fills the rest in when it lands.

#include <cstdint>
#include <string>

namespace Platform {

struct Event {
    uint8_t kind = 0;  // 3 focus lost, 6 key down, 7 key up, 9 pointer move, 10 pointer down, 11/12 press end
    uint8_t flag0 = 0;
    uint8_t flag1 = 0;
    std::string key;   // key code name such as "Escape", "KeyO"
    uint8_t pointerKind = 0;  // 1 touch
    int32_t touchId = 0;
    float x = 0, y = 0;
    int32_t button = 0;
};

}  // namespace Platform
