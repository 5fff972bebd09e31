#pragma once
// Decides, once per host update, how many movie frames the movie may run. The owner opens
// one advance transaction per update with the time that passed (BeginAdvance), asks for
// ticks one at a time and runs a frame per granted tick, reports after each frame how
// long the movie clock was held (AddDelay), and closes the transaction (EndAdvance).
//
// Time owed to the movie accumulates in seconds against one frame period (1 / frameRate,
// always computed in double from the stored float). The credit of one update is capped,
// whole periods of backlog left at the end of an update are dropped rather than replayed,
// and when the display refreshes no faster than the movie's rate the scheduler locks onto
// the display's cadence (one tick per update, phase pulled toward zero). When the display
// refreshes a whole number n >= 2 of times per movie frame, frame boundaries are steered
// to fall half a display interval after an update.
//
// A plain value owned by its runtime; used only on the thread that updates that runtime.

#include <cstdint>

// Process-wide pacing counts for the performance log. Plain increments, no lock: each
// runtime's scheduler runs on its own thread and the log only wants rough figures.
struct SwfFramePacingCounters {
    int64_t updatesWithoutFrame = 0;
    int64_t updatesWithSeveralFrames = 0;
    double clockHeldMilliseconds = 0.0;
    int64_t droppedPeriods = 0;

    static SwfFramePacingCounters& Instance() noexcept;
};

class SwfFrameScheduler {
public:
    // Accumulator, counts, smoothing and lock state back to their start values; maxTicks,
    // frameRate and hasElapsed keep theirs. The runtime calls it when it loads a movie,
    // right after storing the movie's frame rate.
    void Reset() noexcept;

    // Opens a transaction. Throws InvalidOperationException when one is already open
    // (nothing changes then). A non-positive (or NaN) time credits nothing and leaves the
    // smoothing and lock state as they were.
    void BeginAdvance(float elapsedSeconds);
    // Grants one tick when the accumulator holds a period (under the cadence lock, the
    // first tick of an update with elapsed time needs nothing) and fewer than maxTicks
    // were granted in this transaction. Throws InvalidOperationException outside a
    // transaction.
    bool TryConsumeTick();
    // Grants one tick whatever the accumulator holds (it does not go below 0); always
    // true. Throws InvalidOperationException outside a transaction.
    bool ForceConsumeTick();
    // Takes time during which the movie clock was held out of the accumulator. Ignored
    // outside a transaction and for values that are not positive and finite.
    void AddDelay(double milliseconds) noexcept;
    // Closes the transaction: counts the update, drops whole periods of backlog and nudges
    // the phase. Does nothing when no transaction is open.
    void EndAdvance() noexcept;

    // Stores a frame rate clamped into 0.01 .. 1000 (what the runtime does with a movie's
    // rate); NaN is ignored.
    void SetFrameRate(double framesPerSecond) noexcept;
    float FrameRate() const noexcept { return frameRate; }
    double FramePeriod() const noexcept { return 1.0 / static_cast<double>(frameRate); }
    // The runtime's deadline estimate treats the accumulator as meaningless while the
    // scheduler follows the display's cadence.
    bool InAlternateMode() const noexcept { return cadenceLocked; }

    // Most ticks TryConsumeTick grants in one transaction; set by the owner (4 at the
    // runtime's construction, raised temporarily while it catches up).
    int32_t maxTicks = 4;
    // Seconds owed to the movie; may go below 0 by less than a period after a grant.
    double accumulator = 0.0;
    // Frames per second, stored by the owner already clamped.
    float frameRate = 12.0f;
    int32_t ticksThisAdvance = 0;
    bool advanceOpen = false;
    // Since the last Reset.
    int64_t totalTicks = 0;
    int64_t droppedPeriods = 0;
    // Smoothed seconds between updates; 0 until the first sample.
    double smoothedInterval = 0.0;
    // The display interval is at least about one frame period: one tick per update.
    bool cadenceLocked = false;
    // The lock was just entered; the next update that runs a tick snaps the phase to 0.
    bool lockFresh = false;
    // Where the accumulator is pulled after an update that ran exactly one tick; -1 none.
    double phaseTarget = -1.0;
    // The open transaction was begun with a positive elapsed time.
    bool hasElapsed = false;
};
