#pragma once
// The durations of the last nine measured frames.

#include <array>
#include <cstdint>

struct FrameCostSamples {
    static constexpr int32_t Capacity = 9;

    // The oldest sample is overwritten once the ring is full.
    void Add(double seconds) noexcept {
        samples[static_cast<size_t>(next)] = seconds;
        next = (next + 1) % Capacity;
        if (count < Capacity) ++count;
    }

    std::array<double, Capacity> samples{};
    int32_t count = 0;
    int32_t next = 0;
};
