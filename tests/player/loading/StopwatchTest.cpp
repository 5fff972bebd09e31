// The movie clock: running stretches, pauses and rate changes against a stepped clock.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "player/runtime/Stopwatch.h"
#include "tests/player/loading/LoadingFixtures.h"

namespace {

using LoadingTest::TestClock;

constexpr int64_t Ms = 1'000'000;

TEST(Stopwatch, CountsOnlyRunningStretches) {
    TestClock clock;
    Stopwatch watch;
    EXPECT_EQ(watch.ElapsedMilliseconds(), 0.0);
    clock.Advance(5 * Ms);
    watch.Start();
    clock.Advance(30 * Ms);
    EXPECT_DOUBLE_EQ(watch.ElapsedMilliseconds(), 30.0);
    watch.Stop();
    clock.Advance(1000 * Ms);
    EXPECT_DOUBLE_EQ(watch.ElapsedMilliseconds(), 30.0);
    watch.Start();
    watch.Start();  // an open stretch is not restarted
    clock.Advance(12 * Ms);
    EXPECT_EQ(watch.ElapsedNanoseconds(), 42 * Ms);
    watch.Reset();
    EXPECT_EQ(watch.ElapsedNanoseconds(), 0);
    EXPECT_FALSE(watch.running);
    EXPECT_EQ(watch.rate, 1.0);
}

TEST(Stopwatch, ARateChangeKeepsTheTimeGoneByAndScalesOnlyWhatFollows) {
    TestClock clock;
    Stopwatch watch;
    watch.Start();
    clock.Advance(100 * Ms);
    watch.SetRate(2.0);
    EXPECT_DOUBLE_EQ(watch.ElapsedMilliseconds(), 100.0);
    clock.Advance(100 * Ms);
    EXPECT_DOUBLE_EQ(watch.ElapsedMilliseconds(), 300.0);
    watch.SetRate(0.5);
    clock.Advance(100 * Ms);
    EXPECT_DOUBLE_EQ(watch.ElapsedMilliseconds(), 350.0);
    watch.Stop();
    EXPECT_EQ(watch.accumulated, 350 * Ms);
}

TEST(Stopwatch, IgnoresRatesThatAreNotAboveZeroOrUnchanged) {
    TestClock clock;
    Stopwatch watch;
    watch.Start();
    clock.Advance(10 * Ms);
    const int64_t stampBefore = watch.startStamp;
    for (double rate : {0.0, -1.0, std::nan(""), 1.0}) {
        watch.SetRate(rate);
        EXPECT_EQ(watch.rate, 1.0) << rate;
        EXPECT_EQ(watch.startStamp, stampBefore) << "no stretch was closed for " << rate;
    }
}

TEST(Stopwatch, SaturatesInsteadOfWrappingAtTheEndsOfTheRange) {
    TestClock clock;
    Stopwatch watch;
    watch.accumulated = std::numeric_limits<int64_t>::max() - 5;
    watch.Start();
    clock.Advance(1000 * Ms);
    EXPECT_EQ(watch.ElapsedNanoseconds(), std::numeric_limits<int64_t>::max());
    watch.Stop();
    EXPECT_EQ(watch.accumulated, std::numeric_limits<int64_t>::max());
}

}  // namespace
