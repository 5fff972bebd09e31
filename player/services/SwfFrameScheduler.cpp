#include "player/services/SwfFrameScheduler.h"

#include <algorithm>
#include <cmath>

#include "base/core/Exception.h"

namespace {

// Value first, then the lower bound, then the upper one (a NaN value passes through).
double Clamp(double value, double low, double high) noexcept {
    if (value < low) value = low;
    if (value > high) value = high;
    return value;
}

}  // namespace

SwfFramePacingCounters& SwfFramePacingCounters::Instance() noexcept {
    static SwfFramePacingCounters counters;
    return counters;
}

void SwfFrameScheduler::Reset() noexcept {
    accumulator = 0.0;
    ticksThisAdvance = 0;
    advanceOpen = false;
    totalTicks = 0;
    droppedPeriods = 0;
    smoothedInterval = 0.0;
    cadenceLocked = false;
    lockFresh = false;
    phaseTarget = -1.0;
}

void SwfFrameScheduler::SetFrameRate(double framesPerSecond) noexcept {
    if (std::isnan(framesPerSecond)) return;
    frameRate = static_cast<float>(std::clamp(framesPerSecond, 0.01, 1000.0));
}

void SwfFrameScheduler::BeginAdvance(float elapsedSeconds) {
    if (advanceOpen) throw InvalidOperationException("A frame-scheduler advance transaction is already open.");
    advanceOpen = true;
    ticksThisAdvance = 0;
    hasElapsed = elapsedSeconds > 0.0f;
    if (!hasElapsed) return;

    const double period = FramePeriod();
    const double dt = elapsedSeconds;
    accumulator += std::min(std::max(maxTicks, 2) * period, dt);

    const double sample = Clamp(dt, 0.1 * period, 4.0 * period);
    smoothedInterval = smoothedInterval > 0.0 ? smoothedInterval + (sample - smoothedInterval) * 0.02 : sample;

    const double ratio = smoothedInterval / period;
    // Hysteresis: harder to enter the lock than to stay in it.
    const double threshold = cadenceLocked ? 0.97 : 0.985;
    const bool atLeast = ratio >= threshold;
    if (atLeast && (lockFresh || !cadenceLocked)) {
        // Entering the lock; a lock not yet snapped stays fresh.
        lockFresh = true;
        cadenceLocked = true;
        phaseTarget = -1.0;
        return;
    }
    lockFresh = false;
    cadenceLocked = atLeast;
    const double n = std::round(1.0 / ratio);
    if (atLeast || n < 2.0 || std::fabs(n * ratio - 1.0) > 0.03) phaseTarget = -1.0;
    else phaseTarget = smoothedInterval * 0.5;
}

bool SwfFrameScheduler::TryConsumeTick() {
    if (!advanceOpen)
        throw InvalidOperationException("BeginAdvance must be called before consuming scheduler ticks.");
    const double period = FramePeriod();
    const double need = cadenceLocked && hasElapsed && ticksThisAdvance == 0 ? 0.0 : period;
    if (ticksThisAdvance >= maxTicks) return false;
    if (need > accumulator) return false;
    accumulator -= period;
    ++ticksThisAdvance;
    ++totalTicks;
    return true;
}

bool SwfFrameScheduler::ForceConsumeTick() {
    if (!advanceOpen)
        throw InvalidOperationException("BeginAdvance must be called before consuming scheduler ticks.");
    accumulator = std::max(accumulator - FramePeriod(), 0.0);
    ++ticksThisAdvance;
    ++totalTicks;
    return true;
}

void SwfFrameScheduler::AddDelay(double milliseconds) noexcept {
    if (!advanceOpen || !(milliseconds > 0.0) || !std::isfinite(milliseconds)) return;
    accumulator -= milliseconds / 1000.0;
    SwfFramePacingCounters::Instance().clockHeldMilliseconds += milliseconds;
}

void SwfFrameScheduler::EndAdvance() noexcept {
    if (!advanceOpen) return;
    SwfFramePacingCounters& counters = SwfFramePacingCounters::Instance();
    if (ticksThisAdvance == 0) ++counters.updatesWithoutFrame;
    if (ticksThisAdvance > 1) ++counters.updatesWithSeveralFrames;

    const double period = FramePeriod();
    double a = accumulator;
    if (a >= period) {
        // Backlog of whole periods is never carried into the next update.
        const auto whole = static_cast<int64_t>(a / period);
        droppedPeriods += whole;
        counters.droppedPeriods += whole;
        a = cadenceLocked ? 0.0 : std::fmod(accumulator, period);
        accumulator = a;
    }
    if (cadenceLocked && ticksThisAdvance >= 1 && -period < a && a < period) {
        if (lockFresh) accumulator = 0.0;
        else accumulator = a + Clamp(-a * 0.05, -0.005 * period, 0.005 * period);
        lockFresh = false;
    } else if (phaseTarget > 0.0 && ticksThisAdvance == 1 && 0.0 <= a && a < period) {
        accumulator = a + Clamp((phaseTarget - a) * 0.05, -0.005 * period, 0.005 * period);
    }
    ticksThisAdvance = 0;
    advanceOpen = false;
}
