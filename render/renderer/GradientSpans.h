#pragma once
// Gradient colours of pixel spans on the processor: the fast path that fills a
// gradient rectangle drawn into a bitmap without a mesh.

#include <array>
#include <cstdint>

namespace Rendering {

class GradientSpanFiller {
public:
    // The gradient square's coordinates of pixel (x, y): u = uc + x ux + y uy,
    // v = vc + x vx + y vy, both 0 to 1 across the square.
    double uc = 0, ux = 0, uy = 0;
    double vc = 0, vx = 0, vy = 0;
    int32_t kind = 0;    // 0 linear, 1 radial, 2 focal radial
    double focal = 0;    // focal ratio, limited to -0.98..0.98
    int32_t spread = 0;  // 0 pad, 1 reflect, anything else repeat
    // Entry i: red in the low byte, then green and blue; the fourth byte is unused.
    std::array<uint32_t, 256> ramp{};

    // Writes x1 - x0 opaque RGBA pixels of row y into out (pixel x0 first).
    void GradientSpan(int32_t y, int32_t x0, int32_t x1, uint8_t* out) const;
};

}  // namespace Rendering
