#pragma once
// Host events as the window layer delivers them, for the input tests.

#include <cstdint>
#include <string>

#include "host/Event.h"

namespace HostEvents {

inline Platform::Event KeyEvent(uint8_t kind, const std::string& name, const std::string& text = {}, uint8_t repeat = 0) {
    Platform::Event event;
    event.kind = kind;
    event.keyName = name;
    event.keyText = text;
    event.repeat = repeat;
    return event;
}

inline Platform::Event PointerEvent(uint8_t kind, uint8_t type, float x, float y, int32_t button = 0, int32_t id = 0) {
    Platform::Event event;
    event.kind = kind;
    event.pointerType = type;
    event.x = x;
    event.y = y;
    event.button = button;
    event.pointerId = id;
    return event;
}

}  // namespace HostEvents
