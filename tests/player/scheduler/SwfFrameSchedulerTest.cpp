// The frame scheduler against a simulated clock: each "host update" is one advance
// transaction with the elapsed time the test chooses.

#include "player/services/SwfFrameScheduler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "base/core/Exception.h"

namespace {

// One host update that runs frames by time; the answer is the number of ticks granted.
int Update(SwfFrameScheduler& scheduler, float elapsed) {
    scheduler.BeginAdvance(elapsed);
    int ticks = 0;
    while (scheduler.TryConsumeTick()) ++ticks;
    scheduler.EndAdvance();
    return ticks;
}

SwfFrameScheduler At(float rate, int32_t maxTicks = 4) {
    SwfFrameScheduler scheduler;
    scheduler.frameRate = rate;
    scheduler.maxTicks = maxTicks;
    return scheduler;
}

std::string MessageOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const InvalidOperationException& e) {
        return e.what();
    }
    return "(nothing thrown)";
}

TEST(SwfFrameScheduler, MisusedTransactionsThrowAndLeaveTheStateAlone) {
    SwfFrameScheduler scheduler = At(8);
    EXPECT_EQ(MessageOf([&] { scheduler.TryConsumeTick(); }),
              "BeginAdvance must be called before consuming scheduler ticks.");
    EXPECT_EQ(MessageOf([&] { scheduler.ForceConsumeTick(); }),
              "BeginAdvance must be called before consuming scheduler ticks.");
    EXPECT_EQ(scheduler.totalTicks, 0);

    // Outside a transaction these do nothing.
    scheduler.accumulator = 0.5;
    scheduler.AddDelay(100.0);
    scheduler.EndAdvance();
    EXPECT_EQ(scheduler.accumulator, 0.5);

    scheduler.BeginAdvance(0.125f);
    const double accumulator = scheduler.accumulator;
    const double smoothed = scheduler.smoothedInterval;
    EXPECT_EQ(MessageOf([&] { scheduler.BeginAdvance(0.125f); }),
              "A frame-scheduler advance transaction is already open.");
    EXPECT_EQ(scheduler.accumulator, accumulator);
    EXPECT_EQ(scheduler.smoothedInterval, smoothed);
    EXPECT_TRUE(scheduler.advanceOpen);
    scheduler.EndAdvance();
    EXPECT_FALSE(scheduler.advanceOpen);
}

TEST(SwfFrameScheduler, TheCreditOfOneUpdateIsCappedAtTheLargerOfTwoAndMaxTicksPeriods) {
    // 8 frames per second: a period of exactly 0.125 s.
    struct Case {
        int32_t maxTicks;
        float elapsed;
        double credit;
        int ticks;
    };
    const Case cases[] = {
        {4, 10.0f, 0.5, 4},     // a 10 s stall: four periods, four ticks
        {4, 0.375f, 0.375, 3},  // a long host frame within the cap is caught up
        {6, 10.0f, 0.75, 6},
        {1, 10.0f, 0.25, 1},  // the cap stays two periods, the grants follow maxTicks
        {0, 10.0f, 0.25, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.maxTicks);
        SwfFrameScheduler scheduler = At(8, c.maxTicks);
        scheduler.BeginAdvance(c.elapsed);
        EXPECT_EQ(scheduler.accumulator, c.credit);
        int ticks = 0;
        while (scheduler.TryConsumeTick()) ++ticks;
        EXPECT_EQ(ticks, c.ticks);
        EXPECT_EQ(scheduler.totalTicks, c.ticks);
        scheduler.EndAdvance();
    }
}

TEST(SwfFrameScheduler, WholePeriodsLeftAtTheEndAreDroppedAndCounted) {
    SwfFramePacingCounters& counters = SwfFramePacingCounters::Instance();

    // Unlocked (the display is four times faster than the movie): the part period stays.
    SwfFrameScheduler unlocked = At(8);
    unlocked.BeginAdvance(0.03125f);
    EXPECT_FALSE(unlocked.cadenceLocked);
    unlocked.accumulator = 0.40625;  // 3.25 periods
    const int64_t droppedBefore = counters.droppedPeriods;
    unlocked.EndAdvance();
    EXPECT_EQ(unlocked.droppedPeriods, 3);
    EXPECT_EQ(counters.droppedPeriods, droppedBefore + 3);
    EXPECT_EQ(unlocked.accumulator, 0.03125);

    // Locked onto a slow display after a stall: one tick, the rest of the backlog goes.
    SwfFrameScheduler locked = At(8);
    locked.BeginAdvance(10.0f);
    EXPECT_TRUE(locked.cadenceLocked);
    EXPECT_TRUE(locked.TryConsumeTick());
    locked.EndAdvance();
    EXPECT_EQ(locked.droppedPeriods, 3);
    EXPECT_EQ(locked.accumulator, 0.0);
}

TEST(SwfFrameScheduler, UpdatesThatRanNoFrameOrSeveralAreCountedProcessWide) {
    SwfFramePacingCounters& counters = SwfFramePacingCounters::Instance();
    const SwfFramePacingCounters before = counters;
    SwfFrameScheduler scheduler = At(8);
    scheduler.BeginAdvance(0.0625f);  // half a period: nothing runs
    scheduler.EndAdvance();
    scheduler.BeginAdvance(0.0625f);
    EXPECT_TRUE(scheduler.TryConsumeTick());
    scheduler.EndAdvance();
    scheduler.BeginAdvance(0.25f);
    EXPECT_TRUE(scheduler.TryConsumeTick());
    EXPECT_TRUE(scheduler.TryConsumeTick());
    scheduler.EndAdvance();
    EXPECT_EQ(counters.updatesWithoutFrame, before.updatesWithoutFrame + 1);
    EXPECT_EQ(counters.updatesWithSeveralFrames, before.updatesWithSeveralFrames + 1);
}

TEST(SwfFrameScheduler, ForcedTicksIgnoreTheAccumulatorButNeverDriveItNegative) {
    SwfFrameScheduler scheduler = At(8, 1);
    scheduler.BeginAdvance(0.0f);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(scheduler.ForceConsumeTick());
    EXPECT_EQ(scheduler.accumulator, 0.0);
    EXPECT_EQ(scheduler.ticksThisAdvance, 3);
    EXPECT_EQ(scheduler.totalTicks, 3);
    scheduler.EndAdvance();

    scheduler.BeginAdvance(0.1875f);  // 1.5 periods
    EXPECT_TRUE(scheduler.ForceConsumeTick());
    EXPECT_EQ(scheduler.accumulator, 0.0625);
    scheduler.EndAdvance();
}

TEST(SwfFrameScheduler, HeldClockTimeIsTakenOutOnlyWhenPositiveAndFinite) {
    SwfFramePacingCounters& counters = SwfFramePacingCounters::Instance();
    SwfFrameScheduler scheduler = At(8);
    scheduler.BeginAdvance(0.03125f);
    const double held = counters.clockHeldMilliseconds;
    for (double ignored : {0.0, -5.0, std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::quiet_NaN()})
        scheduler.AddDelay(ignored);
    EXPECT_EQ(scheduler.accumulator, 0.03125);
    EXPECT_EQ(counters.clockHeldMilliseconds, held);
    scheduler.AddDelay(62.5);
    EXPECT_EQ(scheduler.accumulator, 0.03125 - 0.0625);
    EXPECT_EQ(counters.clockHeldMilliseconds, held + 62.5);
    scheduler.EndAdvance();
}

TEST(SwfFrameScheduler, UpdatesWithoutElapsedTimeCreditNothingAndLeaveSmoothingAndLockAlone) {
    SwfFrameScheduler scheduler = At(8);
    Update(scheduler, 0.125f);  // enters the lock
    ASSERT_TRUE(scheduler.cadenceLocked);
    for (float paused : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()}) {
        SCOPED_TRACE(paused);
        const SwfFrameScheduler before = scheduler;
        scheduler.BeginAdvance(paused);
        EXPECT_FALSE(scheduler.hasElapsed);
        EXPECT_EQ(scheduler.accumulator, before.accumulator);
        EXPECT_FALSE(scheduler.TryConsumeTick()) << "a locked scheduler needs a full period without elapsed time";
        scheduler.EndAdvance();
        EXPECT_EQ(scheduler.smoothedInterval, before.smoothedInterval);
        EXPECT_EQ(scheduler.cadenceLocked, before.cadenceLocked);
        EXPECT_EQ(scheduler.lockFresh, before.lockFresh);
        EXPECT_EQ(scheduler.phaseTarget, before.phaseTarget);
    }
}

TEST(SwfFrameScheduler, ResetReturnsToClosedAndUnlockedButKeepsTheOwnersSettings) {
    SwfFrameScheduler scheduler = At(8, 7);
    Update(scheduler, 10.0f);
    scheduler.BeginAdvance(0.5f);
    scheduler.Reset();
    EXPECT_EQ(scheduler.accumulator, 0.0);
    EXPECT_EQ(scheduler.ticksThisAdvance, 0);
    EXPECT_FALSE(scheduler.advanceOpen);
    EXPECT_EQ(scheduler.totalTicks, 0);
    EXPECT_EQ(scheduler.droppedPeriods, 0);
    EXPECT_EQ(scheduler.smoothedInterval, 0.0);
    EXPECT_FALSE(scheduler.cadenceLocked);
    EXPECT_FALSE(scheduler.lockFresh);
    EXPECT_EQ(scheduler.phaseTarget, -1.0);
    EXPECT_EQ(scheduler.maxTicks, 7);
    EXPECT_EQ(scheduler.frameRate, 8.0f);
    EXPECT_TRUE(scheduler.hasElapsed);
}

TEST(SwfFrameScheduler, SetFrameRateClampsTheRate) {
    SwfFrameScheduler scheduler;
    EXPECT_EQ(scheduler.frameRate, 12.0f);
    scheduler.SetFrameRate(5000.0);
    EXPECT_EQ(scheduler.frameRate, 1000.0f);
    scheduler.SetFrameRate(0.0);
    EXPECT_EQ(scheduler.frameRate, 0.01f);
    scheduler.SetFrameRate(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(scheduler.frameRate, 0.01f);
    EXPECT_EQ(scheduler.FramePeriod(), 1.0 / double(0.01f));
}

TEST(SwfFrameScheduler, ADisplayTwiceAsFastAlternatesAndSteersFrameBoundariesToHalfAnInterval) {
    const float display = 1.0f / 60.0f;
    SwfFrameScheduler scheduler = At(30);
    const double period = 1.0 / 30.0;
    std::vector<int> ticks;
    for (int i = 0; i < 3000; ++i) {
        scheduler.BeginAdvance(display);
        int granted = 0;
        while (scheduler.TryConsumeTick()) ++granted;
        const double before = scheduler.accumulator;
        const double target = scheduler.phaseTarget;
        scheduler.EndAdvance();
        ticks.push_back(granted);
        if (granted == 1 && i > 0) {
            // Toward the target by 5 % of the error, at most half a percent of a period.
            const double step = scheduler.accumulator - before;
            EXPECT_LE(std::fabs(step), 0.005 * period + 1e-15) << i;
            EXPECT_GE(step * (target - before), 0.0) << i;
        }
    }
    EXPECT_FALSE(scheduler.cadenceLocked);
    EXPECT_DOUBLE_EQ(scheduler.smoothedInterval, double(display));
    EXPECT_DOUBLE_EQ(scheduler.phaseTarget, double(display) / 2);
    for (size_t i = 2000; i < ticks.size(); ++i) EXPECT_EQ(ticks[i] + ticks[i - 1], 1) << i;
    // Settled: after a one-tick update the accumulator sits at the target.
    const size_t last = ticks.back() == 1 ? ticks.size() - 1 : ticks.size() - 2;
    ASSERT_EQ(ticks[last], 1);
    if (ticks.back() == 1) EXPECT_NEAR(scheduler.accumulator, double(display) / 2, 1e-6);
    else EXPECT_NEAR(scheduler.accumulator, double(display) / 2 + double(display), 1e-6);
}

TEST(SwfFrameScheduler, AMatchingDisplayLocksAndSnapsThePhaseOnce) {
    SwfFrameScheduler scheduler = At(30);
    const float display = 1.0f / 30.0f;
    scheduler.BeginAdvance(display);
    EXPECT_TRUE(scheduler.cadenceLocked);
    EXPECT_TRUE(scheduler.lockFresh);
    EXPECT_TRUE(scheduler.TryConsumeTick());
    EXPECT_FALSE(scheduler.TryConsumeTick());
    scheduler.EndAdvance();
    EXPECT_EQ(scheduler.accumulator, 0.0) << "the first locked update snaps the phase";
    EXPECT_FALSE(scheduler.lockFresh);

    // Under the lock the first tick of an update with elapsed time needs no full period.
    scheduler.accumulator = -0.5 / 30.0;
    scheduler.BeginAdvance(display);
    EXPECT_LT(scheduler.accumulator, 1.0 / 30.0);
    EXPECT_TRUE(scheduler.TryConsumeTick());
    EXPECT_FALSE(scheduler.TryConsumeTick());
    scheduler.EndAdvance();
}

TEST(SwfFrameScheduler, UnderASettledLockHeldTimeDriftsBackByFivePercentAtMostHalfAPercentOfAPeriod) {
    SwfFrameScheduler scheduler = At(8);
    Update(scheduler, 0.125f);  // enters and snaps
    struct Case {
        double heldMs;
        double expected;
    };
    for (const Case& c : {Case{10.0, -0.01 + 0.0005}, Case{100.0, -0.1 + 0.000625}}) {
        SCOPED_TRACE(c.heldMs);
        scheduler.accumulator = 0.0;
        scheduler.BeginAdvance(0.125f);
        ASSERT_TRUE(scheduler.TryConsumeTick());
        scheduler.AddDelay(c.heldMs);
        scheduler.EndAdvance();
        EXPECT_NEAR(scheduler.accumulator, c.expected, 1e-15);
    }
}

TEST(SwfFrameScheduler, TheLockEngagesAt0985AndHoldsUntilTheRatioFallsBelow097) {
    const double period = 1.0 / 30.0;
    SwfFrameScheduler scheduler = At(30);
    double smoothed = 0.0;
    bool locked = false;
    int engaged = 0;
    int released = 0;
    const auto feed = [&](double ratio, int updates) {
        const float dt = float(ratio * period);
        for (int i = 0; i < updates; ++i) {
            smoothed = smoothed > 0.0 ? smoothed + (double(dt) - smoothed) * 0.02 : double(dt);
            const double r = smoothed / period;
            const bool expected = locked ? r >= 0.97 : r >= 0.985;
            engaged += !locked && expected;
            released += locked && !expected;
            locked = expected;
            Update(scheduler, dt);
            ASSERT_NEAR(scheduler.smoothedInterval, smoothed, 1e-12);
            ASSERT_EQ(scheduler.cadenceLocked, locked) << "ratio " << r;
        }
    };
    feed(0.98, 1);
    EXPECT_FALSE(scheduler.cadenceLocked);
    feed(0.99, 200);
    EXPECT_TRUE(scheduler.cadenceLocked);
    feed(0.975, 200);  // between the two thresholds: stays locked
    EXPECT_TRUE(scheduler.cadenceLocked);
    feed(0.96, 200);
    EXPECT_FALSE(scheduler.cadenceLocked);
    EXPECT_EQ(engaged, 1);
    EXPECT_EQ(released, 1);
}

TEST(SwfFrameScheduler, FramesDoNotDriftFromTheMovieRateOverAJitteryDisplay) {
    // 24 frames per second on a 60 Hz display whose intervals jitter by +-2 ms.
    SwfFrameScheduler scheduler = At(24);
    double elapsed = 0.0;
    int64_t ticks = 0;
    for (int i = 0; i < 6000; ++i) {
        const float dt = 1.0f / 60.0f + (i % 2 ? 0.002f : -0.002f);
        elapsed += dt;
        ticks += Update(scheduler, dt);
    }
    EXPECT_NEAR(double(ticks), elapsed * 24.0, 1.0);
    EXPECT_EQ(scheduler.totalTicks, ticks);
    EXPECT_EQ(scheduler.droppedPeriods, 0);
}

TEST(SwfFrameScheduler, AFrameRateChangeTakesEffectAtTheNextUpdate) {
    SwfFrameScheduler scheduler = At(8);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(Update(scheduler, 0.125f), 1);
    scheduler.frameRate = 16;  // two frames per update
    for (int i = 0; i < 4; ++i) EXPECT_EQ(Update(scheduler, 0.125f), 2);
    scheduler.frameRate = 4;  // a frame every other update
    std::vector<int> ticks;
    for (int i = 0; i < 8; ++i) ticks.push_back(Update(scheduler, 0.125f));
    for (size_t i = 1; i < ticks.size(); ++i) EXPECT_EQ(ticks[i] + ticks[i - 1], 1) << i;
}

}  // namespace
