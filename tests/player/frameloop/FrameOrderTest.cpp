// The fixed order of steps of one movie frame, recorded over several frames for each
// combination of script machines and compared with the order written out here.

#include <gtest/gtest.h>

#include "tests/player/frameloop/FrameLoopFixture.h"

namespace {

using namespace FrameLoopTest;
using Steps = std::vector<std::string>;

Steps Join(std::initializer_list<Steps> parts) {
    Steps all;
    for (const Steps& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Steps 1-6 (frame start, trace reset, AVM1 reset when there is an interpreter, drag,
// pending removals).
Steps FrameStart(bool avm1) {
    return avm1 ? Steps{"traceReset", "avm1Reset", "drag", "removals"} : Steps{"traceReset", "drag", "removals"};
}

// Step 8 with the AS3 machine: enterFrame, the three construction steps (the frame
// script queued by enterFrame runs in the third), frameConstructed.
const Steps Avm2EnterAndConstruct = {"enterFrame",          "constructFrameChildren", "runFrameConstruction",
                                     "runAvm2FrameScripts", "frameScript",            "frameConstructed"};

// Step 13 with the AS3 machine: the end-of-frame construction pass inside its scope
// (detached clips, stage children, the parentless-object rounds, frame scripts), the
// deferred work once the scope closed, exitFrame and Loader events, net streams, then
// Stage3D, Pixel Bender, end-of-frame callbacks, render and the display classes' step.
const Steps Avm2EndOfFrame = {
    "constructDetachedClips", "constructStageChildren", "newParentlessObjects", "collectFrameScripts",
    "newParentlessObjects",   "pendingFrameScript",     "deferredClips",        "exitFrame",
    "dispatchLoaderEvents",   "avm2NetStreams",         "textureReady",         "shaderJobComplete",
    "endOfFrameCallback",     "render",                 "displayFrameStep",
};

// Steps 10 and 11 (stream sounds, surface upkeep).
const Steps SoundsAndUpkeep = {"updateStreamSounds", "surfaceUpkeep"};

// Steps 14-18 (bindings, start-up watch, scheduler delay, frame end).
const Steps FrameEnd = {"retryPendingBindings", "startupWatch", "schedulerDelay", "frameEnd"};

class FrameOrder : public FrameLoopFixture {
protected:
    void RunThreeFrames() {
        runtime->startupWrapperWatch = std::make_unique<Avm1StartupWrapperWatch>();
        Budget budget = Forced(3);
        runtime->RunFramesGuarded(budget);
        EXPECT_EQ(budget.framesRun, 3);
        EXPECT_EQ(runtime->frameCounter, 3);
        EXPECT_FALSE(Core::SwfRuntime::IsInsideFrame());
    }
};

TEST_F(FrameOrder, AnAs3MovieRunsEveryStepInTheFixedOrderEachFrame) {
    MakeRoot(3);
    UseAvm2();
    RunThreeFrames();
    const Steps frame = Join({FrameStart(false), {"advanceAvm2Timelines"}, Avm2EnterAndConstruct,
                              {"queuedActions"}, SoundsAndUpkeep, Avm2EndOfFrame, FrameEnd});
    EXPECT_EQ(log, Join({frame, frame, frame}));
}

TEST_F(FrameOrder, AnAvm1MovieAdvancesTheExecutionListAndRunsItsActionsBeforeTheUpkeep) {
    MovieClip* root = MakeRoot(3);
    AddHandler(root, Display::MovieClipEvent::Load, 'L');
    AddHandler(root, Display::MovieClipEvent::EnterFrame, 'E');
    UseAvm1();
    RunThreeFrames();
    // Frame 1 builds the root's first frame, then its Load event follows; later frames
    // raise enterFrame before the new frame's actions.
    const Steps expected = Join({
        FrameStart(true), {"executionList", "run root:A", "run root:L"}, SoundsAndUpkeep, FrameEnd,
        FrameStart(true), {"executionList", "run root:E", "run root:B"}, SoundsAndUpkeep, FrameEnd,
        FrameStart(true), {"executionList", "run root:E", "run root:C"}, SoundsAndUpkeep, FrameEnd,
    });
    EXPECT_EQ(log, expected);
}

TEST_F(FrameOrder, Avm1ContentInsideAnAs3MovieAdvancesThroughTheAs3PathAndKeepsTheAvm1Steps) {
    MakeRoot(3);
    UseAvm1();
    UseAvm2();
    RunThreeFrames();
    // The root's frame actions are queued by the advance and run with the queued
    // actions of step 9, before the post-action callback.
    const Steps expected = Join({
        FrameStart(true), {"advanceAvm2Timelines"}, Avm2EnterAndConstruct, {"run root:A", "queuedActions"},
        SoundsAndUpkeep, Avm2EndOfFrame, FrameEnd,
        FrameStart(true), {"advanceAvm2Timelines"}, Avm2EnterAndConstruct, {"run root:B", "queuedActions"},
        SoundsAndUpkeep, Avm2EndOfFrame, FrameEnd,
        FrameStart(true), {"advanceAvm2Timelines"}, Avm2EnterAndConstruct, {"run root:C", "queuedActions"},
        SoundsAndUpkeep, Avm2EndOfFrame, FrameEnd,
    });
    EXPECT_EQ(log, expected);
}

TEST_F(FrameOrder, AMovieWithoutScriptMachinesAdvancesOnlyTheRootClip) {
    MovieClip* root = MakeRoot(3);
    MovieClip* child = MakeClip("child", root, 1);
    RunThreeFrames();
    const Steps frame = Join({FrameStart(false), {"advanceRoot"}, SoundsAndUpkeep, FrameEnd});
    EXPECT_EQ(log, Join({frame, frame, frame}));
    EXPECT_EQ(root->currentFrame, 2);
    EXPECT_EQ(child->currentFrame, 2) << "the root's advance carries its children";
    EXPECT_EQ(runtime->avm1ExecutionListHead, nullptr) << "only an AVM1 machine keeps an execution list";
    EXPECT_TRUE(runtime->actionQueue.empty()) << "the queue run drains frame actions without an interpreter";
}

TEST_F(FrameOrder, EachFrameEndsOutsideTheFrameAndAdvancesTheDisplayTickOnce) {
    MakeRoot(2);
    const int64_t tickBefore = DisplayObject::CurrentDisplayTick();
    std::vector<bool> insideAtUpkeep;
    BitmapSurfaces::SetNoiseCacheClear([&] { insideAtUpkeep.push_back(Core::SwfRuntime::IsInsideFrame()); });
    Budget budget = Forced(2);
    runtime->RunFramesGuarded(budget);
    EXPECT_EQ(insideAtUpkeep, (std::vector<bool>{true, true}));
    EXPECT_FALSE(Core::SwfRuntime::IsInsideFrame());
    EXPECT_EQ(DisplayObject::CurrentDisplayTick() - tickBefore, 2);
    EXPECT_EQ(DisplayObject::LastFrameTick(), DisplayObject::CurrentDisplayTick() - 1);
}

}  // namespace
