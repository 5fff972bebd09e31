// How many frames one update runs (forced frames, the hard cap, the soft allowance and
// the time budget, the scheduler's ticks), and what is left behind when a frame throws.

#include <gtest/gtest.h>

#include <chrono>

#include "tests/player/frameloop/FrameLoopFixture.h"

namespace {

using namespace FrameLoopTest;

int64_t Now() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::shared_ptr<const SwfHeader> Header(int32_t version, float frameRate) {
    auto header = std::make_shared<SwfHeader>();
    header->version = version;
    header->frameRate = frameRate;
    return header;
}

class Admission : public FrameLoopFixture {
protected:
    void SetUp() override {
        FrameLoopFixture::SetUp();
        recording = false;
        MakeRoot(50);
        // A period of 0.03125 s: whole periods add up without rounding.
        runtime->frameScheduler.SetFrameRate(32.0);
    }

    // Opens the scheduler's advance with `periods` frame periods in the accumulator.
    void Advance(double periods) { runtime->frameScheduler.BeginAdvance(float(periods * 0.03125 + 0.001)); }
};

TEST_F(Admission, GrantsFramesByForcedCountCapAllowanceBudgetAndTicks) {
    struct Case {
        const char* name;
        int32_t forcedFrames;
        double periods;         // in the accumulator
        int32_t allowance;      // the scheduler's ticks per update
        int32_t maxFrames;
        int32_t softFrames;
        int64_t startOffsetNs;  // startTime = now - offset; -1 means startTime 0
        int64_t budgetNs;
        int32_t expected;
    };
    const Case cases[] = {
        {"forced 0 runs nothing even with ticks due", 0, 5, 4, 2147483647, 4, -1, 0, 0},
        {"forced 3 runs three with an empty accumulator", 3, 0, 4, 2147483647, 4, -1, 0, 3},
        {"forced frames ignore the cap and the allowance", 3, 0, 1, 1, 1, -1, 0, 3},
        {"without catch-up no more than the soft frames", -1, 10, 8, 2147483647, 2, -1, 50000000, 2},
        {"the hard cap wins over the allowance", -1, 10, 8, 1, 8, -1, 0, 1},
        {"no tick, no frame", -1, 0.5, 4, 2147483647, 4, -1, 0, 0},
        {"as many as the accumulator holds", -1, 2, 4, 2147483647, 4, -1, 0, 2},
        {"catch-up within the budget runs up to the raised allowance", -1, 10, 6, 2147483647, 2, 0,
         1000000000000, 6},
        {"catch-up with the budget spent stops at the soft frames", -1, 10, 6, 2147483647, 2, 1000000000, 1000, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        runtime->frameScheduler.Reset();
        runtime->frameScheduler.maxTicks = c.allowance;
        const int64_t countBefore = runtime->frameCounter;
        Advance(c.periods);
        Budget budget;
        budget.forcedFrames = c.forcedFrames;
        budget.maxFrames = c.maxFrames;
        budget.softFrames = c.softFrames;
        budget.startTime = c.startOffsetNs < 0 ? 0 : Now() - c.startOffsetNs;
        budget.budgetNs = c.budgetNs;
        budget.frameIntervalMs = 40.0;
        runtime->RunFramesGuarded(budget);
        EXPECT_EQ(budget.framesRun, c.expected);
        EXPECT_EQ(runtime->frameCounter - countBefore, c.expected);
        EXPECT_FALSE(runtime->frameScheduler.advanceOpen) << "the advance is closed";
        EXPECT_EQ(runtime->frameScheduler.maxTicks, c.softFrames) << "the allowance is put back";
    }
}

TEST_F(Admission, ForcedFramesTakeATickEachWithoutDrivingTheAccumulatorNegative) {
    Advance(1);
    Budget budget = Forced(3);
    const int64_t severalBefore = SwfFramePacingCounters::Instance().updatesWithSeveralFrames;
    runtime->RunFramesGuarded(budget);
    EXPECT_EQ(budget.framesRun, 3);
    EXPECT_EQ(SwfFramePacingCounters::Instance().updatesWithSeveralFrames, severalBefore + 1);
    EXPECT_DOUBLE_EQ(runtime->frameScheduler.accumulator, 0.0);
}

TEST_F(Admission, AFrameWithoutStageThrowsAndLeavesTheSchedulerAndFrameFlagClean) {
    runtime->frameScheduler.maxTicks = 9;  // raised for catch-up
    Stage* stage = runtime->stage;
    runtime->stage = nullptr;
    Advance(3);
    Budget budget;
    budget.softFrames = 4;
    budget.startTime = Now();
    budget.budgetNs = 1000000000000;
    try {
        runtime->RunFramesGuarded(budget);
        FAIL() << "expected NullReferenceException";
    } catch (const NullReferenceException& e) {
        EXPECT_STREQ(e.what(), "Object reference not set to an instance of an object.");
    }
    EXPECT_EQ(budget.framesRun, 1) << "the failing frame counts";
    EXPECT_FALSE(Core::SwfRuntime::IsInsideFrame());
    EXPECT_FALSE(runtime->frameScheduler.advanceOpen);
    EXPECT_EQ(runtime->frameScheduler.maxTicks, 4);

    runtime->stage = stage;
    runtime->frameScheduler.accumulator = 0.0;
    Advance(1);
    Budget next;
    next.softFrames = 4;
    runtime->RunFramesGuarded(next);
    EXPECT_EQ(next.framesRun, 1) << "the next update runs normally";
}

TEST_F(Admission, AFrameWithNeitherMachineNorRootClipThrows) {
    runtime->stage->RemoveChild(runtime->rootClip);
    runtime->rootClip = nullptr;
    Budget budget = Forced(1);
    EXPECT_THROW(runtime->RunFramesGuarded(budget), NullReferenceException);
    EXPECT_FALSE(Core::SwfRuntime::IsInsideFrame());
}

TEST_F(Admission, AThrowingActionLeavesNoBoundaryOpenAndNoRunInProgress) {
    UseAvm1();
    runtime->avm1->executeHook = [](const SwfByteBlock&, DisplayObject*, GcObject*) {
        throw InvalidDataException("script failed");
    };
    Budget budget = Forced(1);
    EXPECT_THROW(runtime->RunFramesGuarded(budget), InvalidDataException);
    EXPECT_EQ(runtime->avm1->UpdateDepth(), 0);
    EXPECT_FALSE(runtime->runningActions);
    EXPECT_FALSE(Core::SwfRuntime::IsInsideFrame());
}

TEST_F(Admission, AThrowingConstructionPassClosesTheDeferredDispatchScope) {
    UseAvm2();
    runtime->avm2->parentlessObjectSource = [](std::vector<DisplayObject*>&) {
        throw InvalidDataException("constructor failed");
    };
    Budget budget = Forced(1);
    EXPECT_THROW(runtime->RunFramesGuarded(budget), InvalidDataException);
    EXPECT_EQ(runtime->avm2->FrameScopeDepth(), 0);
}

TEST_F(Admission, UpdateRunsTheGrantedFramesAndPublishesTheMovieVersion) {
    UseAvm1();
    runtime->rootMovie->header = Header(7, 25.0f);
    runtime->stage->frameRate = 25.0f;
    EXPECT_EQ(runtime->Update(0.0401f), 1);
    EXPECT_EQ(Core::SwfRuntime::CurrentMovieVersion(), 7);
    EXPECT_EQ(runtime->avm1->UpdateDepth(), 0);
    EXPECT_EQ(runtime->Update(0.0f), 0) << "no period has passed";
}

TEST_F(Admission, UpdateOfARootMovieWithoutHeaderThrowsAndClosesTheAvm1Boundary) {
    UseAvm1();
    runtime->rootMovie->header = nullptr;
    try {
        runtime->Update(0.1f);
        FAIL() << "expected NullReferenceException";
    } catch (const NullReferenceException& e) {
        EXPECT_STREQ(e.what(), "Object reference not set to an instance of an object.");
    }
    EXPECT_EQ(runtime->avm1->UpdateDepth(), 0);
}

TEST_F(Admission, FixedStepRunsOneFramePerUpdateWhateverTheElapsedTime) {
    runtime->fixedStep = true;
    EXPECT_EQ(runtime->Update(0.5f), 1);
    EXPECT_EQ(runtime->Update(0.5f), 1);
}

TEST_F(Admission, SlowUpdatesRaiseTheAllowanceOnlyForTheUpdateThatCatchesUp) {
    // 0.1 s per update at 100 frames per second: ten periods per update, more than the
    // configured four ticks, so the update catches up within its time budget.
    runtime->rootMovie->header = Header(10, 100.0f);
    runtime->stage->frameRate = 100.0f;
    for (int i = 0; i < 3; ++i) {
        const int32_t frames = runtime->Update(0.1f);
        EXPECT_GE(frames, 4) << "the soft frames run whatever the clock says";
        EXPECT_LE(frames, 10);
        EXPECT_EQ(runtime->frameScheduler.maxTicks, 4) << "the configured allowance is back";
    }
}

}  // namespace
