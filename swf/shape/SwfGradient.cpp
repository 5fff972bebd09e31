#include "swf/shape/SwfGradient.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

SrgbTables BuildSrgbTables() {
    SrgbTables t{};
    for (int i = 0; i < 256; ++i) {
        const double x = i / 255.0;
        const double toLinear = x <= static_cast<double>(0.04045f) ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
        const double toSrgb = x <= static_cast<double>(0.0031308f) ? 12.92 * x : 1.055 * std::pow(x, 1.0 / 2.4) - 0.055;
        // The same small bias in both directions: without it 1.0 comes back as 254.99999...
        // and white would leave the linear-to-sRGB table as 254.
        t.srgbToLinear[i] = static_cast<uint8_t>(std::clamp(std::floor(255.0 * toLinear + 0.000001), 0.0, 255.0));
        t.linearToSrgb[i] = static_cast<uint8_t>(std::clamp(std::floor(255.0 * toSrgb + 0.000001), 0.0, 255.0));
    }
    return t;
}

using Channels = std::array<int, 4>;

Channels Unpack(uint32_t rgba) {
    return {static_cast<int>(rgba & 0xFF), static_cast<int>(rgba >> 8 & 0xFF), static_cast<int>(rgba >> 16 & 0xFF),
            static_cast<int>(rgba >> 24)};
}

void Put(uint8_t* output, int i, const Channels& c) {
    for (int k = 0; k < 4; ++k) output[4 * i + k] = static_cast<uint8_t>(c[k]);
}

}  // namespace

const SrgbTables& SrgbTables::Get() {
    static const SrgbTables tables = BuildSrgbTables();
    return tables;
}

void SwfGradient::BuildRamp(uint8_t* output, int count) const {
    if (output == nullptr || count <= 0) return;
    if (records.empty()) {
        for (int i = 0; i < count; ++i) Put(output, i, {0, 0, 0, 255});
        return;
    }

    const bool linear = interpolationMode == 1;
    const SrgbTables* tables = linear ? &SrgbTables::Get() : nullptr;
    std::vector<Channels> stops;
    stops.reserve(records.size());
    for (const SwfGradientRecord& r : records) {
        Channels c = Unpack(r.color);
        if (linear)
            for (int k = 0; k < 3; ++k) c[k] = tables->srgbToLinear[c[k]];
        stops.push_back(c);
    }

    // Invariant: i > ratio of stop k-1 whenever stop k is looked at, so the spans divided by
    // below are at least 1.
    int i = 0;
    for (; i < count && i <= records[0].ratio; ++i) Put(output, i, stops[0]);
    for (size_t k = 1; k < records.size() && i < count; ++k) {
        const int r0 = records[k - 1].ratio;
        const int r1 = records[k].ratio;
        if (r1 < i) {
            Put(output, i, stops[k - 1]);
            ++i;
            continue;
        }
        const int span = r1 - r0;
        for (; i < count && i <= r1; ++i) {
            Channels c;
            for (int ch = 0; ch < 4; ++ch) {
                c[ch] = (stops[k][ch] * (i - r0) + stops[k - 1][ch] * (span - (i - r0))) / span;
            }
            Put(output, i, c);
        }
    }
    for (; i < count; ++i) Put(output, i, stops.back());

    if (linear) {
        for (int e = 0; e < count; ++e)
            for (int k = 0; k < 3; ++k) output[4 * e + k] = tables->linearToSrgb[output[4 * e + k]];
    }
}
