#pragma once
// Grants the frames of one host update: the movie's frame period accumulates
// the elapsed time, and each granted frame takes one period out of it, at most
// `ticksPerUpdate` per update unless forced.

#include <cstdint>

class SwfFrameScheduler {
public:
    // Frame rates outside 0.01..1000 are clamped; non-finite rates are ignored.
    void SetFrameRate(double framesPerSecond) noexcept;
    double FrameRate() const noexcept { return frameRate; }
    double FramePeriod() const noexcept { return 1.0 / frameRate; }

    // Opens one advance: adds the elapsed seconds (negative or non-finite add nothing).
    void BeginAdvance(double elapsedSeconds) noexcept;
    // Grants one frame when the accumulator holds a period and the allowance is not spent.
    bool TryConsumeTick() noexcept;
    // Grants one frame whatever the accumulator holds; it does not go below 0.
    void ForceConsumeTick() noexcept;
    // Takes an outside delay off the accumulator (not below 0).
    void AddDelay(uint32_t milliseconds) noexcept;
    // Closes the advance: counts stalls and multi-frame updates; an accumulator still
    // above one period after a spent allowance is cut back to one period, so a long
    // stall does not turn into a burst of catch-up frames.
    void EndAdvance() noexcept;

    int32_t ticksPerUpdate = 4;
    double accumulator = 0.0;
    double frameRate = 12.0;
    // Statistics.
    int64_t advances = 0;
    int64_t stalls = 0;
    int64_t multiTickUpdates = 0;
    int32_t ticksThisAdvance = 0;
    bool advancing = false;
};
