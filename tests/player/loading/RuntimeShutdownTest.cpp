// Shutting a runtime down: nothing of the movie stays reachable, the subscriptions made at
// load are gone, and the runtime can be shut down again and loaded again.

#include <gtest/gtest.h>

#include "avm1/interpreter/Avm1Interpreter.h"
#include "display/movieclip/MovieClip.h"
#include "display/stage/Stage.h"
#include "input/SwfInputManager.h"
#include "player/services/SwfMovieContext.h"
#include "swf/SwfMovie.h"
#include "swf/display/SwfPlaceCommand.h"
#include "tests/player/loading/LoadingFixtures.h"

namespace {

using namespace LoadingTest;
using Core::SwfRuntime;

// Loads, runs a few updates and reloads; the heap must hold as many objects after each
// reload as after the first load.
TEST(RuntimeShutdown, ReloadingLeavesNoObjectOfThePreviousMovieBehind) {
    for (const bool as3 : {false, true}) {
        SCOPED_TRACE(as3 ? "AS3" : "AVM1");
        TestClock clock;
        GcRoot<SwfRuntime> runtime = NewRuntime();
        const std::vector<uint8_t> bytes = MovieBytes({.as3 = as3, .version = uint8_t(as3 ? 10 : 8)});
        uint64_t liveAfterFirst = 0;
        for (int round = 0; round < 3; ++round) {
            LoadBytes(*runtime, bytes, true, true);
            for (int i = 0; i < 3; ++i) {
                clock.Advance(50'000'000);
                runtime->Update(0.05f);
            }
            ASSERT_GE(runtime->frameCounter, 1);
            CollectAll();
            const uint64_t live = GcHeap::Instance().LiveObjects();
            if (round == 0)
                liveAfterFirst = live;
            else
                EXPECT_EQ(live, liveAfterFirst) << "round " << round;
        }
    }
}

TEST(RuntimeShutdown, LetsGoOfTheMovieAndEverythingBuiltFromIt) {
    TestClock clock;
    GcRoot<SwfRuntime> runtime = NewRuntime();
    LoadBytes(*runtime, MovieBytes({.version = 8}), true, true);
    runtime->Update(0.1f);
    GcWeak<Stage> stage(runtime->stage);
    GcWeak<MovieClip> root(runtime->rootClip);
    GcWeak<SwfMovieContext> context(runtime->movies[0]);
    GcWeak<SwfInputManager> input(runtime->input);
    std::weak_ptr<SwfMovie> movie = runtime->rootMovie;

    runtime->Shutdown();
    EXPECT_EQ(runtime->rootMovie, nullptr);
    EXPECT_EQ(runtime->stage, nullptr);
    EXPECT_EQ(runtime->rootClip, nullptr);
    EXPECT_EQ(runtime->avm1, nullptr);
    EXPECT_EQ(runtime->input, nullptr);
    EXPECT_EQ(runtime->audio, nullptr);
    EXPECT_TRUE(runtime->movies.empty());
    EXPECT_EQ(runtime->movieContextsByUrl.Count(), 0);
    EXPECT_FALSE(runtime->movieClockEnabled);
    EXPECT_FALSE(runtime->soundEnabled);
    EXPECT_TRUE(runtime->soundActive);
    EXPECT_EQ(runtime->frameCostSamples.count, 0);
    EXPECT_EQ(runtime->soundStreamSubscription, 0u);
    EXPECT_FALSE(runtime->SoundStreamBlock.HasSubscribers());
    EXPECT_EQ(runtime->startupWrapperWatch, nullptr);
    CollectAll();
    EXPECT_FALSE(stage);
    EXPECT_FALSE(root);
    EXPECT_FALSE(context);
    EXPECT_FALSE(input);
    EXPECT_EQ(movie.use_count(), 1) << "only the process-wide movie identity holds it";
    LoadBytes(*runtime, MovieBytes());
    EXPECT_TRUE(movie.expired());
}

TEST(RuntimeShutdown, AnInputManagerKeptElsewhereNoLongerReachesTheRuntime) {
    GcRoot<SwfRuntime> runtime = NewRuntime();
    LoadBytes(*runtime, MovieBytes(), false, true);
    GcRoot<SwfInputManager> input(runtime->input);
    EXPECT_EQ(input->Changed.SubscriberCount(), 1u);
    runtime->Shutdown();
    EXPECT_FALSE(input->Changed.HasSubscribers());
    const int64_t before = runtime->stateVersion;
    input->Changed.Invoke();
    EXPECT_EQ(runtime->stateVersion, before);
}

TEST(RuntimeShutdown, QueuedWorkIsDroppedUnrunAndASecondShutdownFindsNothingToDo) {
    GcRoot<SwfRuntime> runtime = NewRuntime();
    LoadBytes(*runtime, MovieBytes());
    bool ran = false;
    runtime->PostNetworkResult([&ran] { ran = true; });
    runtime->pendingMenuActions.push_back([&ran] { ran = true; });
    runtime->deferredCompletions.push_back({0, [&ran] { ran = true; }});
    runtime->Shutdown();
    runtime->Shutdown();
    EXPECT_EQ(runtime->Update(0.5f), 0);
    EXPECT_FALSE(ran);
    EXPECT_TRUE(runtime->actionQueue.empty());
    EXPECT_TRUE(runtime->pendingMenuActions.empty());
}

TEST(RuntimeShutdown, KeepsThePlayersSettings) {
    GcRoot<SwfRuntime> runtime = NewRuntime();
    runtime->SetSpeed(2.0);
    runtime->movieUrl = u"http://example.com/a.swf";
    LoadBytes(*runtime, MovieBytes());
    runtime->SetQualityByName(u"low");
    runtime->Shutdown();
    EXPECT_EQ(runtime->requestedSpeed, 2.0);
    EXPECT_EQ(runtime->qualityName, u"LOW");
    EXPECT_EQ(runtime->movieUrl, u"http://example.com/a.swf");
    EXPECT_NE(runtime->captureHub, nullptr);
    EXPECT_NE(runtime->diagnostics, nullptr);
}

}  // namespace

namespace {

using namespace LoadingTest;
using Core::SwfRuntime;

TEST(RuntimeShutdown, UnloadHandlersRunOnceAndWhatTheyQueueIsDropped) {
    TestClock clock;
    GcRoot<SwfRuntime> runtime = NewRuntime();
    LoadBytes(*runtime, MovieBytes({.version = 8}));
    runtime->Update(0.1f);
    auto* sprite = dynamic_cast<MovieClip*>(runtime->rootClip->GetChildAtDepth(2));
    ASSERT_NE(sprite, nullptr);
    auto record = std::make_shared<SwfClipActionRecord>();
    record->eventFlags = record->activeFlags = SwfClipEventFlags::Unload;
    record->actions = std::make_shared<const std::vector<uint8_t>>(std::vector<uint8_t>{'u', 0});
    sprite->clipActions.push_back(record);
    sprite->clipEventMask |= SwfClipEventFlags::Unload;

    int unloads = 0;
    bool followUpRan = false;
    runtime->avm1->executeHook = [&](const SwfByteBlock& actions, DisplayObject*, GcObject*) {
        if (!actions || actions->empty() || actions->front() != 'u') return;
        ++unloads;
        runtime->PostNetworkResult([&followUpRan] { followUpRan = true; });
    };
    runtime->Shutdown();
    EXPECT_EQ(unloads, 1);
    runtime->Update(0.1f);
    EXPECT_FALSE(followUpRan) << "the network answer the handler asked for is dropped";
}

}  // namespace
