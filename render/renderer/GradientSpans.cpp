#include "render/renderer/GradientSpans.h"

#include <algorithm>
#include <cmath>

namespace Rendering {

void GradientSpanFiller::GradientSpan(int32_t y, int32_t x0, int32_t x1, uint8_t* out) const
{
    const double f = std::clamp(focal, -0.98, 0.98);
    const double row = static_cast<double>(y);
    for (int32_t x = x0; x < x1; ++x) {
        const double px = static_cast<double>(x);
        double t = 0;
        double bias = 0;
        if (kind == 0) {
            // Sampled a 64th of a pixel to the left, so pixels on an entry boundary take the higher entry.
            t = uc + (px - 0.015625) * ux + row * uy;
            bias = 0.015625;
        } else {
            const double u = 2 * (uc + px * ux + row * uy) - 1;
            const double v = 2 * (vc + px * vx + row * vy) - 1;
            if (kind == 1) {
                t = std::sqrt(u * u + v * v);
            } else {
                const double shifted = u - f;
                const double e = std::max(std::sqrt(shifted * shifted + v * v), 1e-5);
                const double c = (shifted / e) * f;
                t = e / std::max(std::sqrt(std::max(c * c - (f * f - 1), 0.0)) - c, 1e-5);
            }
        }
        if (spread == 0) {
            t = std::clamp(t, 0.0, 1.0);
        } else if (spread == 1) {
            const double h = t / 2;
            t = 2 * (h - std::floor(h));
            if (t > 1) t = 2 - t;
        } else {
            t = t - std::floor(t);
        }
        const double scaled = std::floor(t * 256 + bias);
        // NaN coordinates land on entry 0.
        const int32_t index = scaled >= 255 ? 255 : scaled > 0 ? static_cast<int32_t>(scaled) : 0;
        const uint32_t entry = ramp[static_cast<size_t>(index)];
        out[0] = static_cast<uint8_t>(entry);
        out[1] = static_cast<uint8_t>(entry >> 8);
        out[2] = static_cast<uint8_t>(entry >> 16);
        out[3] = 255;
        out += 4;
    }
}

}  // namespace Rendering
