#include "player/runtime/Stopwatch.h"

#include <chrono>
#include <cmath>
#include <limits>
#include <utility>

namespace {

thread_local std::function<int64_t()> threadClock;

// Scaled durations are held in 64 bits; a product past that range saturates instead of
// wrapping into a negative time.
int64_t SaturatingNanoseconds(double value) noexcept {
    if (!(value == value)) return 0;
    if (value >= static_cast<double>(std::numeric_limits<int64_t>::max())) return std::numeric_limits<int64_t>::max();
    if (value <= static_cast<double>(std::numeric_limits<int64_t>::min())) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(value);
}

int64_t SaturatingAdd(int64_t a, int64_t b) noexcept {
    int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    return sum;
}

}  // namespace

int64_t Stopwatch::Now() {
    if (threadClock) return threadClock();
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void Stopwatch::SetThreadClock(std::function<int64_t()> clock) { threadClock = std::move(clock); }

void Stopwatch::Reset() noexcept {
    startStamp = 0;
    accumulated = 0;
    rate = 1.0;
    running = false;
}

void Stopwatch::Start() {
    if (running) return;
    startStamp = Now();
    running = true;
}

int64_t Stopwatch::OpenStretch(int64_t now) const noexcept {
    int64_t wall = 0;
    if (__builtin_sub_overflow(now, startStamp, &wall)) wall = std::numeric_limits<int64_t>::max();
    if (rate == 1.0) return wall;
    return SaturatingNanoseconds(static_cast<double>(wall) * rate);
}

void Stopwatch::Stop() {
    if (!running) return;
    accumulated = SaturatingAdd(accumulated, OpenStretch(Now()));
    running = false;
    if (accumulated < 0) accumulated = 0;
}

void Stopwatch::SetRate(double newRate) {
    if (!(newRate > 0.0) || newRate == rate) return;
    if (running) {
        const int64_t now = Now();
        accumulated = SaturatingAdd(accumulated, OpenStretch(now));
        startStamp = now;
    }
    rate = newRate;
}

int64_t Stopwatch::ElapsedNanoseconds() const {
    if (!running) return accumulated;
    return SaturatingAdd(accumulated, OpenStretch(Now()));
}

double Stopwatch::ElapsedMilliseconds() const { return static_cast<double>(ElapsedNanoseconds()) / 1e6; }
