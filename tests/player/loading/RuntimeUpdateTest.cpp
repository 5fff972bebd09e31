// The runtime update against a stepped clock: pause, speed and the movie clock, fixed
// steps, the drains, and the slow-host catch-up with its time budget.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "display/movieclip/MovieClip.h"
#include "display/stage/Stage.h"
#include "tests/player/loading/LoadingFixtures.h"

namespace {

using namespace LoadingTest;
using Core::SwfRuntime;

constexpr int64_t UpdateMs = 1'000'000;

class RuntimeUpdate : public ::testing::Test {
protected:
    void Load(const MovieSpec& spec = {}) { LoadBytes(*runtime, MovieBytes(spec)); }
    double Timer() const { return runtime->movieClock.ElapsedMilliseconds(); }

    void TearDown() override { SwfRuntime::SetFrameStepObserver(nullptr); }

    TestClock clock;
    GcRoot<SwfRuntime> runtime = NewRuntime();
};

TEST_F(RuntimeUpdate, WhilePausedAnUpdateRunsNothingAndAnswersZero) {
    Load();
    runtime->SetPaused(true);
    int drained = 0;
    runtime->PostNetworkResult([&drained] { ++drained; });
    const int64_t frames = runtime->frameCounter;
    EXPECT_EQ(runtime->Update(1.0f), 0);
    EXPECT_EQ(runtime->frameCounter, frames);
    EXPECT_EQ(runtime->caretClock, 0.0);
    EXPECT_EQ(drained, 0);

    runtime->SetPaused(false);
    EXPECT_GE(runtime->Update(0.05f), 1);
    EXPECT_EQ(drained, 1);
    EXPECT_DOUBLE_EQ(runtime->caretClock, double(0.05f));
}

TEST_F(RuntimeUpdate, TheCaretClockSumsOnlyPositiveElapsedTime) {
    Load();
    for (float dt : {0.25f, 0.0f, -1.0f, 0.5f}) runtime->Update(dt);
    EXPECT_DOUBLE_EQ(runtime->caretClock, 0.75);
}

TEST_F(RuntimeUpdate, AnEmptyRuntimeStillDrainsItsQueuesAndAnswersZero) {
    int drained = 0;
    runtime->PostNetworkResult([&drained] { ++drained; });
    EXPECT_EQ(runtime->Update(0.0f), 0);
    EXPECT_EQ(drained, 1);
}

TEST_F(RuntimeUpdate, ThePlayersProbeGetsAtMostSixteenExtraDrainRounds) {
    Load();
    struct Case {
        int trueAnswers;
        int expectedProbes;
    };
    for (const Case c : {Case{0, 1}, Case{2, 3}, Case{100, 16}}) {
        int probes = 0;
        int drained = 0;
        runtime->pendingWorkProbe = [&] {
            ++probes;
            // Work posted now is only seen by the next round.
            runtime->PostNetworkResult([&drained] { ++drained; });
            return probes <= c.trueAnswers;
        };
        runtime->Update(0.0f);
        EXPECT_EQ(probes, c.expectedProbes) << c.trueAnswers;
        EXPECT_EQ(drained, std::min(c.trueAnswers, 16)) << c.trueAnswers;
        runtime->pendingWorkProbe = nullptr;
        runtime->Update(0.0f);  // drains what the last probe posted
    }
}

TEST_F(RuntimeUpdate, PausingLeavesThePausedTimeOutOfTheMovieClock) {
    Load();
    EXPECT_EQ(Timer(), 0.0);
    clock.Advance(100 * UpdateMs);
    EXPECT_DOUBLE_EQ(Timer(), 100.0);
    runtime->SetPaused(true);
    clock.AdvanceSeconds(10.0);
    EXPECT_DOUBLE_EQ(Timer(), 100.0);
    runtime->SetPaused(false);
    EXPECT_DOUBLE_EQ(Timer(), 100.0) << "it continues from the value it had when paused";
    clock.Advance(50 * UpdateMs);
    EXPECT_DOUBLE_EQ(Timer(), 150.0);
}

TEST_F(RuntimeUpdate, SpeedChangesKeepTheClockContinuousAndBadSpeedsMeanOne) {
    Load();
    clock.Advance(100 * UpdateMs);
    runtime->SetSpeed(2.0);
    EXPECT_DOUBLE_EQ(Timer(), 100.0);
    clock.Advance(100 * UpdateMs);
    EXPECT_DOUBLE_EQ(Timer(), 300.0);
    for (double bad : {0.0, -1.0, std::nan(""), double(INFINITY)}) {
        runtime->SetSpeed(4.0);
        runtime->SetSpeed(bad);
        EXPECT_EQ(runtime->requestedSpeed, 1.0) << bad;
        EXPECT_EQ(runtime->movieClock.rate, 1.0) << bad;
    }
}

TEST_F(RuntimeUpdate, TheRequestedSpeedCarriesIntoTheNextMovie) {
    runtime->SetSpeed(3.0);
    EXPECT_FALSE(runtime->movieClockEnabled) << "no movie: the clock is left alone";
    Load();
    EXPECT_EQ(runtime->movieClock.rate, 3.0);
    clock.Advance(10 * UpdateMs);
    EXPECT_DOUBLE_EQ(Timer(), 30.0);
}

TEST_F(RuntimeUpdate, AHeldClockIsNotStartedByLoadOrByResuming) {
    runtime->startPaused = true;
    Load();
    EXPECT_TRUE(runtime->movieClockEnabled);
    EXPECT_FALSE(runtime->movieClock.running);
    clock.Advance(100 * UpdateMs);
    runtime->SetPaused(true);
    runtime->SetPaused(false);
    clock.Advance(100 * UpdateMs);
    EXPECT_EQ(Timer(), 0.0);
}

TEST_F(RuntimeUpdate, FixedStepsRunOneFrameAndAdvanceTheClockByOnePeriodEach) {
    runtime->startPaused = true;
    Load({.frameRate = 25});
    runtime->fixedStep = true;
    // Single steps pass 1.02 periods; a long host frame still runs one frame.
    for (float dt : {0.0408f, 0.5f, 0.0408f}) {
        const int64_t before = runtime->movieClock.ElapsedNanoseconds();
        EXPECT_EQ(runtime->Update(dt), 1) << dt;
        EXPECT_EQ(runtime->movieClock.ElapsedNanoseconds() - before, 40 * UpdateMs) << dt;
    }
}

TEST_F(RuntimeUpdate, TheFrameRateFollowsTheStageClamped) {
    Load({.frameRate = 24});
    runtime->stage->frameRate = 5000.0f;
    runtime->Update(0.0f);
    EXPECT_FLOAT_EQ(runtime->frameRate, 1000.0f);
    runtime->stage->frameRate = 0.0f;
    runtime->Update(0.0f);
    EXPECT_FLOAT_EQ(runtime->frameRate, 0.01f);
}

TEST_F(RuntimeUpdate, AStoppedMovieRunsNoFrames) {
    Load();
    runtime->movieRunning = false;
    EXPECT_EQ(runtime->Update(1.0f), 0);
}

// The slow-host catch-up: the allowance seen inside each frame, the frames run, and the
// allowance after the update.
struct CatchUpRun {
    std::vector<int32_t> allowanceInFrames;
    int32_t frames = 0;
};

class CatchUp : public RuntimeUpdate {
protected:
    // Runs `updates` host frames of `dt` seconds; the last one is observed. `inFrame`
    // runs at the start of each observed frame.
    CatchUpRun Run(float frameRate, int32_t maxTicks, float dt, int updates, std::function<void()> inFrame = {}) {
        Load({.frameRate = 24});
        runtime->stage->frameRate = frameRate;
        runtime->frameScheduler.maxTicks = maxTicks;
        for (int i = 0; i + 1 < updates; ++i) {
            runtime->Update(dt);
            clock.AdvanceSeconds(dt);
        }
        CatchUpRun run;
        SwfRuntime::SetFrameStepObserver([&](const char* step) {
            if (std::string(step) != "traceReset") return;
            run.allowanceInFrames.push_back(runtime->frameScheduler.maxTicks);
            if (inFrame) inFrame();
        });
        run.frames = runtime->Update(dt);
        SwfRuntime::SetFrameStepObserver(nullptr);
        EXPECT_EQ(runtime->frameScheduler.maxTicks, maxTicks) << "the allowance is put back";
        return run;
    }
};

TEST_F(CatchUp, AHostTwiceTheFramePeriodRaisesAnAllowanceOfOneToTwo) {
    const CatchUpRun run = Run(50.0f, 1, 0.04f, 5);
    ASSERT_FALSE(run.allowanceInFrames.empty());
    for (int32_t allowance : run.allowanceInFrames) EXPECT_EQ(allowance, 2);
    EXPECT_LE(run.frames, 2);
}

TEST_F(CatchUp, TheExtraFrameRunsOnlyWithinHalfASmoothedHostFrame) {
    const CatchUpRun quick = Run(50.0f, 1, 0.04f, 5);
    const CatchUpRun slow = Run(50.0f, 1, 0.04f, 5, [this] { clock.Advance(21 * UpdateMs); });
    EXPECT_EQ(slow.frames, 1) << "20 ms of a 40 ms host frame were spent by the first frame";
    EXPECT_EQ(quick.frames, 2) << "without the clock moving, both granted ticks run";
}

TEST_F(CatchUp, AnAllowanceAboveTheHostRatioIsLeftAlone) {
    const CatchUpRun run = Run(50.0f, 4, 0.04f, 5);
    ASSERT_FALSE(run.allowanceInFrames.empty());
    for (int32_t allowance : run.allowanceInFrames) EXPECT_EQ(allowance, 4);
}

TEST_F(CatchUp, NeverRaisesTheAllowanceBeyond32) {
    const CatchUpRun run = Run(1000.0f, 1, 0.04f, 5);
    ASSERT_FALSE(run.allowanceInFrames.empty());
    for (int32_t allowance : run.allowanceInFrames) EXPECT_EQ(allowance, 32);
    EXPECT_LE(run.frames, 32);
}

TEST_F(CatchUp, AHostAsFastAsTheMovieGetsNoExtraTicks) {
    const CatchUpRun run = Run(25.0f, 1, 0.04f, 5);
    for (int32_t allowance : run.allowanceInFrames) EXPECT_EQ(allowance, 1);
    EXPECT_LE(run.frames, 1);
}

}  // namespace
