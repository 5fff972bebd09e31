#pragma once
// Shared helpers of the pixel operation tests: surfaces from stored words and the
// rounding rules restated from their definitions, apart from the product's tables.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "display/bitmap/SwfBitmapSurface.h"

namespace PixelOpsTest {

// The alphas where premultiplied rounding is most fragile.
inline constexpr uint32_t EdgeAlphas[] = {0, 1, 254, 255};

constexpr uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return a << 24 | r << 16 | g << 8 | b; }
constexpr uint32_t Stored(uint32_t r, uint32_t g, uint32_t b, uint32_t a) { return r | g << 8 | b << 16 | a << 24; }
constexpr uint32_t R(uint32_t s) { return s & 0xFF; }
constexpr uint32_t G(uint32_t s) { return s >> 8 & 0xFF; }
constexpr uint32_t B(uint32_t s) { return s >> 16 & 0xFF; }
constexpr uint32_t A(uint32_t s) { return s >> 24; }

constexpr uint32_t Premul(uint32_t c, uint32_t a) { return a == 255 ? c : (a * c + 127) / 255; }
// Smallest straight value whose premultiplied value reaches p.
constexpr uint32_t Straight(uint32_t p, uint32_t a) {
    if (a == 0 || p == 0) return 0;
    if (a >= 255) return p;
    return std::min<uint32_t>(255, (255 * p + a - 128) / a);
}

// A w x h surface whose script pixel (x, y) holds the stored word f(x, y).
template <typename F>
std::shared_ptr<SwfBitmapSurface> SurfaceOf(int32_t w, int32_t h, bool transparent, F f) {
    std::vector<uint32_t> words(size_t(w) * size_t(h));
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) words[size_t(x + (h - 1 - y) * w)] = f(x, y);
    }
    auto surface = std::make_shared<SwfBitmapSurface>(w, h, transparent, 0);
    surface->SetAllPixels(words);
    return surface;
}

inline uint32_t At(SwfBitmapSurface& s, int32_t x, int32_t y) {
    return s.EnsurePixels()[size_t(x + (s.Height() - 1 - y) * s.Width())];
}

// A spread of stored words over the edge alphas and varied colours.
inline uint32_t Sample(int32_t i) {
    const uint32_t a = EdgeAlphas[size_t(i) % 4];
    return Stored(uint32_t(i * 37 + 11) & 0xFF, uint32_t(i * 91 + 200) & 0xFF, uint32_t(i * 53) & 0xFF, a);
}

}  // namespace PixelOpsTest
