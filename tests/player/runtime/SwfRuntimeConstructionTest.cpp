// Construction of a runtime: required options, its own diagnostics, and the start values
// the rest of the player relies on.

#include <gtest/gtest.h>

#include "media/SwfCaptureHub.h"
#include "player/services/SwfInputConfiguration.h"
#include "tests/player/runtime/RuntimeFixtures.h"

namespace {

using namespace RuntimeTest;
using Core::SwfRuntime;

TEST(SwfRuntimeConstruction, WithoutOptionsThrowsNamingThemAndLeavesNothingWithTheHeap) {
    CollectAll();
    GcHeap& heap = GcHeap::Instance();
    const uint64_t live = heap.LiveObjects();
    const size_t weakTables = heap.WeakTableCount();
    const size_t weakSlots = heap.WeakSlotCount();
    try {
        GcNew<SwfRuntime>(std::make_shared<SwfDiagnostics>(), nullptr);
        FAIL() << "construction without options succeeded";
    } catch (const ArgumentNullException& error) {
        EXPECT_STREQ(error.what(), "Value cannot be null. (Parameter 'avm2ExecutionOptions')");
    }
    EXPECT_EQ(heap.LiveObjects(), live);
    EXPECT_EQ(heap.WeakTableCount(), weakTables);
    EXPECT_EQ(heap.WeakSlotCount(), weakSlots);
}

TEST(SwfRuntimeConstruction, KeepsTheGivenDiagnosticsOrMakesItsOwn) {
    auto shared = std::make_shared<SwfDiagnostics>();
    GcRoot<SwfRuntime> given = NewRuntime(shared);
    EXPECT_EQ(given->diagnostics, shared);

    GcRoot<SwfRuntime> own = NewRuntime(nullptr);
    ASSERT_NE(own->diagnostics, nullptr);
    EXPECT_NE(own->diagnostics, shared);
}

TEST(SwfRuntimeConstruction, StartsWithThePlayersDefaults) {
    auto options = Options();
    GcRoot<SwfRuntime> runtime(GcNew<SwfRuntime>(nullptr, options));
    const SwfRuntime& r = *runtime;

    EXPECT_EQ(r.avm2ExecutionOptions, options);
    EXPECT_EQ(r.quality, Core::SwfQuality::High);
    EXPECT_EQ(static_cast<int32_t>(r.quality), 2);
    EXPECT_EQ(r.qualityName, u"HIGH");
    EXPECT_DOUBLE_EQ(r.frameScheduler.frameRate, 12.0);
    EXPECT_EQ(r.frameScheduler.maxTicks, 4);
    EXPECT_DOUBLE_EQ(r.frameScheduler.accumulator, 0.0);
    EXPECT_EQ(r.playerVersion, 32);
    EXPECT_FLOAT_EQ(r.playerVolume, 1.0f);
    EXPECT_FLOAT_EQ(r.masterVolume, 1.0f);
    EXPECT_FLOAT_EQ(r.masterPan, 0.0f);
    EXPECT_EQ(r.nextAvm2SoundHandle, 65535);
    EXPECT_TRUE(r.soundActive);
    EXPECT_FALSE(r.soundEnabled);
    EXPECT_TRUE(r.movieRunning);
    EXPECT_TRUE(r.pointerInsideStage);
    EXPECT_DOUBLE_EQ(r.requestedSpeed, 1.0);
    EXPECT_FALSE(r.movieClockEnabled);
    EXPECT_EQ(r.requestGeneration, 0);
    EXPECT_EQ(r.avm1InstanceCounter, 0);
    EXPECT_TRUE(r.stageSettings.firstFlag);
    EXPECT_EQ(r.surroundingsState.fillDecision, -1.0f);
    EXPECT_EQ(r.surroundingsState.threshold, 0.5f);
    EXPECT_EQ(r.hoverState.lastTarget, -1);
    EXPECT_NE(r.inputConfiguration, nullptr);
    EXPECT_TRUE(r.actionQueue.empty() && r.initActionQueue.empty() && r.constructActionQueue.empty());
    EXPECT_TRUE(r.postActionCallbacks.empty() && r.pendingMenuActions.empty());
    EXPECT_EQ(r.stage, nullptr);
    EXPECT_EQ(r.rootClip, nullptr);
    EXPECT_EQ(r.avm2, nullptr);

    ASSERT_NE(r.captureHub, nullptr);
    EXPECT_EQ(r.captureHub->site, "localhost");
    ASSERT_NE(r.networkOwner, nullptr);
    EXPECT_EQ(r.networkOwner->runtime, runtime.Get());
}

TEST(SwfRuntimeConstruction, EventsHandOutSubscriptionIdsFromOne) {
    GcRoot<SwfRuntime> runtime = NewRuntime();
    EXPECT_EQ(runtime->StateChanged.Add([] {}), 1u);
    EXPECT_EQ(runtime->contextMenuOpened.Add([](const std::shared_ptr<SwfContextMenu>&) {}), 1u);
    EXPECT_EQ(runtime->enteredFullScreen.Add([](bool) {}), 1u);
}

TEST(SwfRuntimeConstruction, RegistersTheButtonWeakTableForItsLifetime) {
    CollectAll();
    GcHeap& heap = GcHeap::Instance();
    const size_t before = heap.WeakTableCount();
    GcRoot<SwfRuntime> runtime = NewRuntime();
    EXPECT_GT(heap.WeakTableCount(), before);
    runtime.Clear();
    CollectAll();
    EXPECT_EQ(heap.WeakTableCount(), before);
}

}  // namespace
