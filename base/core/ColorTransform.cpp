#include "base/core/ColorTransform.h"

#include <cmath>
#include <cstdint>

namespace {

// Float to integer as the display list converts: out-of-range values saturate and NaN
// gives 0, so no input is undefined.
int64_t ToInteger(double value) noexcept
{
    if (std::isnan(value)) return 0;
    if (value >= 2147483647.0) return 2147483647;
    if (value <= -2147483648.0) return -2147483648LL;
    return int64_t(value);
}

int16_t Low16(int64_t value) noexcept { return int16_t(uint16_t(uint64_t(value))); }

struct Channel {
    int16_t multiplier = 256;  // 8.8
    int16_t offset = 0;        // whole channel units

    void Apply(float factor, float add) noexcept
    {
        const int64_t m = ToInteger(std::trunc(factor * 256.0f));       // single-precision product
        const int64_t o = ToInteger(std::nearbyint(add * 255.0f));      // ties to even
        const double scaled = std::floor(double(offset) * double(m) / 256.0);
        offset = Low16(o + int64_t(scaled));
        // The product is taken in 32 bits (wrapping), then shifted arithmetically.
        const int32_t product = int32_t(uint32_t(int64_t(multiplier) * m));
        multiplier = Low16(product >> 8);
    }
};

}  // namespace

ColorTransform ColorTransform::ConcatenateChain(std::span<const ColorTransform> chain) noexcept
{
    Channel red, green, blue, alpha;
    for (const ColorTransform& t : chain) {
        red.Apply(t.redMultiplier, t.redOffset);
        green.Apply(t.greenMultiplier, t.greenOffset);
        blue.Apply(t.blueMultiplier, t.blueOffset);
        alpha.Apply(t.alphaMultiplier, t.alphaOffset);
    }
    ColorTransform result;
    result.redMultiplier = float(red.multiplier) / 256.0f;
    result.greenMultiplier = float(green.multiplier) / 256.0f;
    result.blueMultiplier = float(blue.multiplier) / 256.0f;
    result.alphaMultiplier = float(alpha.multiplier) / 256.0f;
    result.redOffset = float(red.offset) / 255.0f;
    result.greenOffset = float(green.offset) / 255.0f;
    result.blueOffset = float(blue.offset) / 255.0f;
    result.alphaOffset = float(alpha.offset) / 255.0f;
    return result;
}
