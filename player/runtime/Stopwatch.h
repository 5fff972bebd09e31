#pragma once
// The movie clock: scaled wall time gathered over running stretches. getTimer and the
// timers of both script machines read it; the player pauses it and changes its rate.
//
// Time comes from the monotonic clock of the calling thread (`Stopwatch::Now`), which a
// test may replace for its own thread, so that the clock and the frame driving of a
// runtime can be stepped without waiting.

#include <cstdint>
#include <functional>

class Stopwatch {
public:
    // Monotonic nanoseconds: the thread's replacement clock when one is set, else the
    // steady clock.
    static int64_t Now();
    // Replaces the clock of the calling thread; an empty function restores the steady one.
    static void SetThreadClock(std::function<int64_t()> clock);

    // Back to a stopped clock at 0 with rate 1.
    void Reset() noexcept;
    // Opens a running stretch unless one is open.
    void Start();
    // Closes the running stretch: its scaled time joins `accumulated` (never below 0).
    void Stop();
    // Nothing for a rate that is not above 0 or equals the current one. Time already gone
    // by keeps the old rate; only time from now on runs at the new one.
    void SetRate(double newRate);
    // `accumulated` plus, while running, the scaled time since `startStamp`.
    double ElapsedMilliseconds() const;
    int64_t ElapsedNanoseconds() const;

    int64_t startStamp = 0;
    int64_t accumulated = 0;
    double rate = 1.0;
    bool running = false;

private:
    // The open stretch's wall time since `startStamp`, scaled and truncated.
    int64_t OpenStretch(int64_t now) const noexcept;
};
