// Single steps of the frame: bitmap-surface upkeep, dragging, the scheduler delay, frame
// cost samples, net streams, benchmark phase totals, and the AS3 construction passes.

#include <gtest/gtest.h>

#include <chrono>

#include "tests/player/frameloop/FrameLoopFixture.h"

namespace {

using namespace FrameLoopTest;

class FrameSteps : public FrameLoopFixture {
protected:
    void SetUp() override {
        FrameLoopFixture::SetUp();
        recording = false;
        MakeRoot(10);
    }

    void RunFrames(int32_t count, bool measure = false) {
        Budget budget = Forced(count);
        budget.measureFrameCost = measure;
        runtime->RunFramesGuarded(budget);
    }
};

// ---------------------------------------------------------------- surface upkeep

TEST_F(FrameSteps, SurfaceUpkeepRunsOnEvery32ndFrameAndBetweenOnlyWhenDue) {
    TestClock::ticking = false;
    BitmapSurfaces::Upkeep();  // not due for the next half second of the fixed clock
    std::vector<int64_t> upkeepFrames;
    BitmapSurfaces::SetNoiseCacheClear([&] { upkeepFrames.push_back(runtime->frameCounter); });
    // Half a second passes just before frame 40 starts.
    Core::SwfRuntime::SetFrameStepObserver([&](const char* step) {
        if (std::string(step) == "traceReset" && runtime->frameCounter == 40) TestClock::now += 500000000;
    });
    RunFrames(96);
    EXPECT_EQ(upkeepFrames, (std::vector<int64_t>{32, 40, 64, 96}));
    EXPECT_EQ(runtime->surfaceUpkeepCounter, 96);
}

TEST_F(FrameSteps, SurfaceUpkeepBeforeHalfASecondHasPassedWaitsForTheBeat) {
    TestClock::ticking = false;
    BitmapSurfaces::Upkeep();
    int upkeeps = 0;
    BitmapSurfaces::SetNoiseCacheClear([&] { ++upkeeps; });
    TestClock::now += 499999999;
    RunFrames(31);
    EXPECT_EQ(upkeeps, 0);
    RunFrames(1);
    EXPECT_EQ(upkeeps, 1) << "frame 32 runs it";
}

// ---------------------------------------------------------------- drag, delay, cost

TEST_F(FrameSteps, ADraggedObjectFollowsThePointerOfTheInputManagerOrTheOrigin) {
    MovieClip* dragged = MakeClip("dragged", runtime->rootClip, 1);
    runtime->stage->StartDrag(dragged, true, false, DisplayRect{}, DisplayPoint{0, 0});
    runtime->input->SetPointerPosition(400.0f, 600.0f);
    RunFrames(1);
    EXPECT_DOUBLE_EQ(dragged->GetMatrix().tx, 400.0);
    EXPECT_DOUBLE_EQ(dragged->GetMatrix().ty, 600.0);
    runtime->input = nullptr;
    RunFrames(1);
    EXPECT_DOUBLE_EQ(dragged->GetMatrix().tx, 0.0);
    EXPECT_DOUBLE_EQ(dragged->GetMatrix().ty, 0.0);
}

TEST_F(FrameSteps, TimeTheAvm1ContextWasHeldUpIsTakenOffTheScheduler) {
    UseAvm1();
    runtime->avm1->executeHook = [this](const SwfByteBlock&, DisplayObject*, GcObject*) {
        runtime->avm1->GetContext()->blockedMilliseconds = 80;
    };
    runtime->frameScheduler.SetFrameRate(25.0);
    // Updates far shorter than a period keep the scheduler off the display-cadence lock.
    runtime->frameScheduler.BeginAdvance(0.01f);
    runtime->frameScheduler.EndAdvance();
    runtime->frameScheduler.accumulator = 0.0;
    runtime->frameScheduler.BeginAdvance(0.15f);
    RunFrames(1);
    EXPECT_NEAR(runtime->frameScheduler.accumulator, double(0.15f) - 0.04 - 0.08, 1e-9);
}

TEST_F(FrameSteps, MeasuredFramesLeaveOneCostSampleEach) {
    RunFrames(2);
    EXPECT_EQ(runtime->frameCostSamples.count, 0);
    RunFrames(3, true);
    EXPECT_EQ(runtime->frameCostSamples.count, 3);
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_GE(runtime->frameCostSamples.samples[size_t(i)], 0.0);
        EXPECT_LT(runtime->frameCostSamples.samples[size_t(i)], 60.0) << "seconds, not nanoseconds";
    }
}

// ---------------------------------------------------------------- net streams

TEST_F(FrameSteps, AnAdvancedNetStreamBumpsTheStateVersionInsideTheFrame) {
    UseAvm2();
    std::vector<bool> insideAtChange;
    runtime->StateChanged.Add([&] { insideAtChange.push_back(Core::SwfRuntime::IsInsideFrame()); });
    bool advance = true;
    runtime->avm2->netStreamStep = [&](double milliseconds) {
        EXPECT_DOUBLE_EQ(milliseconds, 40.0) << "one frame interval";
        return advance;
    };
    const int64_t version = runtime->stateVersion;
    const int64_t tick = DisplayObject::CurrentDisplayTick();
    RunFrames(2);
    EXPECT_EQ(runtime->stateVersion, version + 2);
    EXPECT_EQ(insideAtChange, (std::vector<bool>{true, true}));
    EXPECT_EQ(DisplayObject::CurrentDisplayTick(), tick + 2) << "only the frame ends advance the tick";
    advance = false;
    RunFrames(1);
    EXPECT_EQ(runtime->stateVersion, version + 2);
}

// ---------------------------------------------------------------- phase timing

TEST_F(FrameSteps, PhaseTotalsAccountForEveryNanosecondBetweenTheFirstAndLastStamp) {
    using Phase = Core::SwfRuntime::FramePhase;
    UseAvm1();
    UseAvm2();
    Core::SwfRuntime::ResetPhaseTotals();
    Core::SwfRuntime::SetPhaseTiming(true);
    runtime->phaseStamp = std::chrono::steady_clock::now();
    const auto first = runtime->phaseStamp;
    RunFrames(3);
    Core::SwfRuntime::SetPhaseTiming(false);
    int64_t sum = 0;
    for (int32_t i = 0; i < Core::SwfRuntime::FramePhaseCount; ++i)
        sum += Core::SwfRuntime::PhaseTotalNanoseconds(static_cast<Phase>(i));
    EXPECT_EQ(sum, std::chrono::duration_cast<std::chrono::nanoseconds>(runtime->phaseStamp - first).count());

    const int64_t before = Core::SwfRuntime::PhaseTotalNanoseconds(Phase::PreFrame);
    RunFrames(1);
    EXPECT_EQ(Core::SwfRuntime::PhaseTotalNanoseconds(Phase::PreFrame), before) << "switched off, nothing grows";
    Core::SwfRuntime::ResetPhaseTotals();
}

TEST_F(FrameSteps, PhasesAreNamedInTheirTotalOrder) {
    using Phase = Core::SwfRuntime::FramePhase;
    const std::vector<std::string> expected = {"pre-frame", "advanceFrame", "enterFrame",     "frameConstructed",
                                               "actions",   "frameScripts", "exitFrame",      "render+stage3d",
                                               "post-frame", ""};
    std::vector<std::string> names;
    for (int32_t i = 0; i < Core::SwfRuntime::FramePhaseCount; ++i)
        names.push_back(Core::SwfRuntime::FramePhaseName(static_cast<Phase>(i)));
    EXPECT_EQ(names, expected);
    EXPECT_STREQ(Core::SwfRuntime::FramePhaseName(static_cast<Phase>(99)), "");
}

// ---------------------------------------------------------------- construction passes

class ConstructionPass : public FrameSteps {
protected:
    void SetUp() override {
        FrameSteps::SetUp();
        UseAvm2();
        recording = true;
    }
};

TEST_F(ConstructionPass, CollectsParentlessTimelineClipsThenDrainsNewParentlessObjectsRoundByRound) {
    MovieClip* parentless = MakeClip("parentless", nullptr, 0);
    MovieClip* placed = MakeClip("placed", runtime->rootClip, 1);
    runtime->timelineClipsToFinish = {parentless, placed};
    int rounds = 0;
    runtime->avm2->parentlessObjectSource = [&](std::vector<DisplayObject*>& list) {
        Note("newParentlessObjects");
        // Two rounds of two new objects each (one of them placed, so not collected).
        if (++rounds <= 2) list = {MakeClip("new", nullptr, 0), MakeClip("newPlaced", runtime->rootClip, 5 + rounds)};
    };
    runtime->avm2->QueueFrameScript(0, [&] { Note("frameScripts"); });
    runtime->RunPendingConstruction();
    EXPECT_EQ(log, (std::vector<std::string>{"constructDetachedClips", "constructStageChildren", "collectFrameScripts",
                                             "newParentlessObjects", "collectFrameScripts", "newParentlessObjects",
                                             "collectFrameScripts", "newParentlessObjects", "frameScripts"}));
    EXPECT_TRUE(runtime->timelineClipsToFinish.empty());
    EXPECT_TRUE(runtime->newParentlessObjects.empty());
}

TEST_F(ConstructionPass, AFailingConstructionStillEmptiesTheParentlessList) {
    runtime->avm2->parentlessObjectSource = [&](std::vector<DisplayObject*>& list) {
        list = {MakeClip("a", nullptr, 0), MakeClip("b", nullptr, 0)};
    };
    Core::SwfRuntime::SetFrameStepObserver([](const char* step) {
        if (std::string(step) == "collectFrameScripts") throw InvalidDataException("constructor threw");
    });
    EXPECT_THROW(runtime->RunPendingConstruction(), InvalidDataException);
    EXPECT_TRUE(runtime->newParentlessObjects.empty());
}

TEST_F(ConstructionPass, ImmediateConstructionRunsTheStepsInsideItsOwnScope) {
    MovieClip* clip = MakeClip("clip", nullptr, 0);
    MakeClip("child", clip, 1);
    int32_t depthDuringScripts = -1;
    runtime->avm2->QueueFrameScript(0, [&] {
        Note("frameScripts");
        depthDuringScripts = runtime->avm2->FrameScopeDepth();
    });
    runtime->ConstructFrameImmediately(clip, false);
    EXPECT_EQ(log, (std::vector<std::string>{"constructStageChildren", "constructDetachedClips", "collectFrameScripts",
                                             "collectFrameScripts", "frameScripts"}));
    EXPECT_EQ(depthDuringScripts, 1);
    EXPECT_EQ(runtime->avm2->FrameScopeDepth(), 0);

    log.clear();
    runtime->ConstructFrameImmediately(clip, true);
    EXPECT_EQ(log, (std::vector<std::string>{"constructStageChildren", "constructDetachedClips", "collectFrameScripts"}))
        << "a clip in the stage tree is not collected itself, its child still is";
}

TEST_F(ConstructionPass, ImmediateConstructionClosesItsScopeWhenAStepThrowsAndNestsAtMost16Deep) {
    MovieClip* clip = MakeClip("clip", nullptr, 0);
    Core::SwfRuntime::SetFrameStepObserver([](const char* step) {
        if (std::string(step) == "constructDetachedClips") throw InvalidDataException("failed");
    });
    EXPECT_THROW(runtime->ConstructFrameImmediately(clip, true), InvalidDataException);
    EXPECT_EQ(runtime->avm2->FrameScopeDepth(), 0);
    EXPECT_EQ(runtime->immediateConstruction.depth, 0);

    int32_t deepest = 0;
    Core::SwfRuntime::SetFrameStepObserver([&](const char* step) {
        if (std::string(step) != "constructStageChildren") return;
        deepest = std::max(deepest, runtime->avm2->FrameScopeDepth());
        runtime->ConstructFrameImmediately(clip, true);  // a script moving the playhead again
    });
    runtime->ConstructFrameImmediately(clip, true);
    EXPECT_EQ(deepest, Core::SwfRuntime::MaxImmediateConstructionDepth);
    EXPECT_EQ(runtime->avm2->FrameScopeDepth(), 0);
}

}  // namespace
