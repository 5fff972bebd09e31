#pragma once
// Recognising loaded bytes on the AVM1 side.

#include <cstddef>
#include <cstdint>

// True for bytes that start like an image the player decodes: PNG (0x89 "PNG", at least 8
// bytes), JPEG (0xFF 0xD8), GIF87a or GIF89a (at least 10 bytes), JPEG XR ("II" 0xBC, more
// than 7 bytes).
bool IsImageData(const uint8_t* bytes, size_t length) noexcept;
