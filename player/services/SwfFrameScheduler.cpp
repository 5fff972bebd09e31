#include "player/services/SwfFrameScheduler.h"

#include <algorithm>
#include <cmath>

void SwfFrameScheduler::SetFrameRate(double framesPerSecond) noexcept {
    if (!std::isfinite(framesPerSecond)) return;
    frameRate = std::clamp(framesPerSecond, 0.01, 1000.0);
}

void SwfFrameScheduler::BeginAdvance(double elapsedSeconds) noexcept {
    advancing = true;
    ticksThisAdvance = 0;
    if (std::isfinite(elapsedSeconds) && elapsedSeconds > 0) accumulator += elapsedSeconds;
}

bool SwfFrameScheduler::TryConsumeTick() noexcept {
    const double period = FramePeriod();
    // Periods taken out one by one leave rounding dust; without the slack, elapsed
    // times that add up to exactly one period would grant nothing.
    if (ticksThisAdvance >= ticksPerUpdate || accumulator + period * 1e-9 < period) return false;
    accumulator = std::max(0.0, accumulator - period);
    ++ticksThisAdvance;
    return true;
}

void SwfFrameScheduler::ForceConsumeTick() noexcept {
    accumulator = std::max(0.0, accumulator - FramePeriod());
    ++ticksThisAdvance;
}

void SwfFrameScheduler::AddDelay(uint32_t milliseconds) noexcept {
    accumulator = std::max(0.0, accumulator - milliseconds / 1000.0);
}

void SwfFrameScheduler::EndAdvance() noexcept {
    ++advances;
    if (ticksThisAdvance == 0) ++stalls;
    else if (ticksThisAdvance > 1) ++multiTickUpdates;
    const double period = FramePeriod();
    if (ticksThisAdvance >= ticksPerUpdate && accumulator > period) accumulator = period;
    advancing = false;
}
