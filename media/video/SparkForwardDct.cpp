#include "media/video/SparkForwardDct.h"

#include <cmath>
#include <numbers>

namespace Media {

const std::array<double, 64>& SparkForwardDct() {
    static const std::array<double, 64> matrix = [] {
        std::array<double, 64> m{};
        for (int u = 0; u < 8; ++u) {
            const double scale = u == 0 ? 1.0 / (2.0 * std::numbers::sqrt2) : 0.5;
            for (int i = 0; i < 8; ++i)
                m[static_cast<size_t>(u * 8 + i)] = scale * std::cos((2 * i + 1) * u * std::numbers::pi / 16.0);
        }
        return m;
    }();
    return matrix;
}

}  // namespace Media
