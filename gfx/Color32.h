#pragma once
// Pixel value shared by the image codecs and the textures they fill.

#include <cstdint>

// One pixel: bytes R, G, B, A in that order in memory, straight (not premultiplied)
// alpha. Pixel vectors run bottom-up: element (H - 1 - y) * W + x is pixel (x, y)
// counted from the top-left, the layout of Texture2D::GetPixels32. As a
// little-endian 32-bit word it reads r | g << 8 | b << 16 | a << 24.
struct Color32 {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    uint8_t a = 0;

    friend bool operator==(const Color32&, const Color32&) = default;
};

static_assert(sizeof(Color32) == 4, "Color32 is four packed bytes; pixel rows are copied as bytes");
