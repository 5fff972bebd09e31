#include "base/core/FrameCostAverage.h"

#include <cmath>

void FrameCostAverage::AddSample(double seconds) noexcept {
    if (!std::isfinite(seconds) || seconds < 0) return;
    samples[static_cast<size_t>(next)] = seconds;
    next = (next + 1) % Capacity;
    if (count < Capacity) ++count;
}

int32_t FrameCostAverage::FramesPerInterval(double intervalSeconds, int32_t cap) const noexcept {
    if (cap < 1) cap = 1;
    if (count == 0) return cap;
    double sum = 0;
    for (int32_t i = 0; i < count; ++i) sum += samples[static_cast<size_t>(i)];
    const double average = sum / count;
    if (average <= 0) return cap;
    const double ratio = intervalSeconds / average;
    if (std::isnan(ratio) || ratio < 1) return 1;
    if (ratio >= cap) return cap;
    return static_cast<int32_t>(ratio);
}
