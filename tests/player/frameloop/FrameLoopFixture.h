#pragma once
// A runtime without a loaded movie: a stage, a root clip whose frames carry one-byte
// DoAction blocks ('A' for frame 1, 'B' for frame 2, ...), an input manager, and
// recording stand-ins for everything a frame calls. Every recorder appends to `log`:
//   - the frame loop's own steps that have no service to watch (the step observer);
//   - the AVM1 interpreter's executed blocks as "run <clip>:<tag>";
//   - the AS3 machine's broadcasts by event name, its frame scripts, net streams,
//     parentless-object source, deferred work and end-of-frame callbacks;
//   - Stage3D texture events, Pixel Bender jobs, the display classes' frame step;
//   - the bitmap-surface upkeep ("surfaceUpkeep") and the end of the frame ("frameEnd").

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "avm1/context/Avm1Context.h"
#include "avm1/interpreter/Avm1Interpreter.h"
#include "avm2/Avm2ExecutionOptions.h"
#include "avm2/Avm2FrameServices.h"
#include "avm2/Avm2Runtime.h"
#include "base/gc/GcHeap.h"
#include "base/text/Utf.h"
#include "display/bitmap/BitmapSurfaces.h"
#include "display/movieclip/MovieClip.h"
#include "display/object/DisplayListHooks.h"
#include "display/stage/Stage.h"
#include "input/SwfInputManager.h"
#include "player/diagnostics/SwfDiagnostics.h"
#include "player/runtime/SwfRuntime.h"
#include "tests/support/fixtures/Avm1ClipScene.h"
#include "swf/SwfHeader.h"
#include "swf/SwfMovie.h"
#include "swf/SwfTimeline.h"

namespace FrameLoopTest {

using Budget = Core::SwfRuntime::FrameLoopBudget;

using Avm1ClipScene::AddHandler;
using Avm1ClipScene::Block;
using Avm1ClipScene::NameOf;

// `count` frames; frame i carries the DoAction block 'A' + i.
inline std::shared_ptr<SwfTimeline> TaggedFrames(int count) {
    auto timeline = std::make_shared<SwfTimeline>();
    for (int i = 0; i < count; ++i) {
        auto frame = std::make_shared<SwfFrame>();
        frame->actions.push_back(Block(char('A' + i)));
        timeline->frames.push_back(frame);
    }
    return timeline;
}

// The surfaces' clock: either fixed or one second further at every reading.
struct TestClock {
    static inline int64_t now = 0;
    static inline bool ticking = false;
    static int64_t Read() {
        if (ticking) now += 1000000000;
        return now;
    }
};

class FrameLoopFixture : public ::testing::Test {
protected:
    void SetUp() override {
        diagnostics = std::make_shared<SwfDiagnostics>();
        diagnostics->verbosity = 0;
        runtime = GcNew<Core::SwfRuntime>(diagnostics, std::make_shared<Avm2ExecutionOptions>());
        GcHeap::Instance().AddRoot(runtime);
        runtime->stage = Core::SwfRuntime::NewStage();
        runtime->input = GcNew<SwfInputManager>(runtime->stage);
        auto movie = std::make_shared<SwfMovie>();
        auto header = std::make_shared<SwfHeader>();
        header->version = 10;
        header->frameRate = 25.0f;
        movie->header = header;
        runtime->rootMovie = movie;

        savedFrameUpkeep = DisplayListHooks::Instance().frameUpkeep;
        DisplayListHooks::Instance().frameUpkeep = [this] { Note("frameEnd"); };
        Core::SwfRuntime::SetFrameStepObserver([this](const char* step) { Note(step); });
        TestClock::now = 1000000000000;
        TestClock::ticking = true;
        BitmapSurfaces::SetClockForTesting(&TestClock::Read);
        // Start from a fresh upkeep so the first frame's decision does not depend on
        // earlier tests.
        BitmapSurfaces::Upkeep();
        BitmapSurfaces::SetNoiseCacheClear([this] { Note("surfaceUpkeep"); });
    }

    void TearDown() override {
        BitmapSurfaces::SetNoiseCacheClear(nullptr);
        BitmapSurfaces::SetClockForTesting(nullptr);
        Core::SwfRuntime::SetFrameStepObserver(nullptr);
        DisplayListHooks::Instance().frameUpkeep = savedFrameUpkeep;
        for (int id : frameStepIds) Avm2DisplayBuiltins::RemoveFrameStep(id);
        // Leave no queued work to the next test on this thread.
        Avm2Stage3D::DispatchPendingTextureEvents();
        Avm2PixelBender::FinishPendingJobs();
        GcHeap::Instance().RemoveRoot(runtime);
        runtime = nullptr;
        GcHeap::Instance().Collect(false);
    }

    void Note(const std::string& entry) {
        if (recording) log.push_back(entry);
    }

    MovieClip* MakeRoot(int frames) {
        auto* root = GcNew<MovieClip>(runtime, TaggedFrames(frames));
        root->SetName(u"root");
        root->movieRoot = 1;
        runtime->stage->PlaceChildAtDepth(root, 0);
        runtime->rootClip = root;
        return root;
    }

    MovieClip* MakeClip(const std::string& name, DisplayObjectContainer* parent, int32_t depth, int frames = 3) {
        auto* clip = GcNew<MovieClip>(runtime, TaggedFrames(frames));
        clip->SetName(Utf8ToUtf16FromString(name));
        if (parent) parent->PlaceChildAtDepth(clip, depth);
        return clip;
    }

    // The AVM1 interpreter, logging every block it runs.
    void UseAvm1() {
        runtime->avm1 = GcNew<Avm1Interpreter>();
        runtime->usesExecutionList = true;
        runtime->avm1->executeHook = [this](const SwfByteBlock& actions, DisplayObject* target, GcObject*) {
            const std::string tag = actions && !actions->empty() ? std::string(1, char(actions->front())) : "-";
            Note("run " + NameOf(target) + ":" + tag);
        };
    }

    // The AS3 machine and the AS3 display services, each recording what it is asked
    // to do. Every frame's "exitFrame" queues fresh texture, shader and end-of-frame
    // work, which the same frame's render step then runs.
    void UseAvm2() {
        runtime->avm2 = std::make_unique<Avm2Runtime>();
        Avm2Runtime& machine = *runtime->avm2;
        machine.frameEventObserver = [this, &machine](const char* name) {
            Note(name);
            if (std::string(name) == "enterFrame") {
                machine.renderRequested = true;
                machine.QueueFrameScript(0, [this] { Note("frameScript"); });
            } else if (std::string(name) == "frameConstructed") {
                runtime->postActionCallbacks.push_back([this] { Note("queuedActions"); });
            } else if (std::string(name) == "exitFrame") {
                QueueDisplayServices();
            }
        };
        machine.netStreamStep = [this](double) {
            Note("avm2NetStreams");
            return false;
        };
        machine.parentlessObjectSource = [this, &machine](std::vector<DisplayObject*>& list) {
            Note("newParentlessObjects");
            // Odd calls find one new parentless clip; the next call finds none.
            if (++parentlessCalls % 2 == 1) {
                list.push_back(MakeClip("orphan", nullptr, 0, 1));
                machine.DeferUntilScopeCloses([this] { Note("deferredClips"); });
                machine.QueueFrameScript(0, [this] { Note("pendingFrameScript"); });
            }
        };
        frameStepIds.push_back(Avm2DisplayBuiltins::AddFrameStep([this] { Note("displayFrameStep"); }));
    }

    void QueueDisplayServices() {
        Avm2Stage3D::QueueTextureEvent([this] { Note("textureReady"); });
        Avm2PixelBender::QueueJob([this] { Note("shaderJobComplete"); });
        runtime->avm2->QueueEndOfFrameCallback([this] { Note("endOfFrameCallback"); });
    }

    // Opens the scheduler's advance (with no time) when none is open: forced ticks are
    // granted only inside one.
    Budget Forced(int32_t frames) {
        if (!runtime->frameScheduler.advanceOpen) runtime->frameScheduler.BeginAdvance(0.0f);
        Budget budget;
        budget.forcedFrames = frames;
        budget.frameIntervalMs = 40.0;
        return budget;
    }

    std::shared_ptr<SwfDiagnostics> diagnostics;
    Core::SwfRuntime* runtime = nullptr;
    std::vector<std::string> log;
    bool recording = true;
    int parentlessCalls = 0;
    std::vector<int> frameStepIds;
    std::function<void()> savedFrameUpkeep;
};

}  // namespace FrameLoopTest
