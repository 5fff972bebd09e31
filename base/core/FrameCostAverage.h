#pragma once
// The wall-clock cost of the last nine frame passes, and how many frames fit into one
// frame interval at that cost. A movie that falls behind runs no more frames per update
// than that, so a slow movie slows down instead of spiralling into ever longer updates.
// A plain value owned by the runtime; main thread only.

#include <array>
#include <cstdint>

struct FrameCostAverage {
    static constexpr int32_t Capacity = 9;

    // Seconds; negative, NaN and infinite values are ignored. Once the ring is full the
    // oldest sample is overwritten.
    void AddSample(double seconds) noexcept;
    // The cap (raised to at least 1) without samples or with a non-positive mean; else
    // interval / mean truncated, between 1 and the cap.
    int32_t FramesPerInterval(double intervalSeconds, int32_t cap) const noexcept;
    void Reset() noexcept { *this = FrameCostAverage{}; }

    std::array<double, Capacity> samples{};
    int32_t count = 0;
    int32_t next = 0;
};
