#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "input/SwfInputManager.h"
#include "tests/player/controller/PlayerFixtures.h"

namespace {

using PlayerTest::As3MovieBytes;
using PlayerTest::MovieBytes;

class PlayerUpdate : public PlayerTest::PlayerFixture {};

TEST_F(PlayerUpdate, RunsItsStepsInTheFixedOrder) {
    player.LoadBytes(MovieBytes(), "order.swf");
    shell.calls.clear();

    player.Update(1.0f / 24);

    // The runtime's own state changes mark the presentation at any time; the step
    // order is read without them.
    ASSERT_GE(shell.calls.size(), 2u);
    EXPECT_EQ(shell.calls[shell.calls.size() - 2], "PresentationDirty");
    std::vector<std::string> steps;
    for (const std::string& call : shell.calls)
        if (call != "PresentationDirty") steps.push_back(call);
    const std::vector<std::string> expected{
        "HandleDroppedFile",   "BeginPerformanceFrame order.swf", "PurgeDrawTargets",
        "RunKeyboardShortcuts", "UpdateRenderResolution",          "TimelineBarStep",
        "UpdateTouchControls", "CaptureBeforeUpdate",             "CaptureAfterUpdate",
        "AddPerformanceUpdate 1", "Rumble frames",                "ReloadRootMovie",
    };
    EXPECT_EQ(steps, expected);
    EXPECT_EQ(player.GetFlashTicksTotal(), 1);
}

TEST_F(PlayerUpdate, AnUpdateWithoutAFrameGoesStraightToTheReload) {
    player.LoadBytes(MovieBytes(), "idle.swf");
    player.Update(1.0f / 24);
    shell.calls.clear();
    player.Update(0.0f);
    ASSERT_GE(shell.calls.size(), 2u);
    EXPECT_EQ(shell.calls[shell.calls.size() - 2], "Rumble idle");
    EXPECT_EQ(shell.calls.back(), "ReloadRootMovie");
}

TEST_F(PlayerUpdate, StopsEarlyWithoutAMovieWhileReplayingAndWhilePaused) {
    player.Update(0.1f);
    EXPECT_EQ(shell.calls, std::vector<std::string>{"HandleDroppedFile"});

    shell.calls.clear();
    shell.replaying = true;
    player.Update(0.1f);
    EXPECT_EQ(shell.calls, std::vector<std::string>{"RunReplayStep"});
    shell.replaying = false;

    player.LoadBytes(MovieBytes(), "paused.swf");
    player.SetPaused(true);
    shell.calls.clear();
    player.Update(0.1f);
    EXPECT_EQ(shell.calls.back(), "RunKeyboardShortcuts");
    EXPECT_EQ(player.GetFlashTicksTotal(), 0);
}

TEST_F(PlayerUpdate, SpeedScalesTheRuntimeStepAndSetsTheFrameBudget) {
    player.speed = 2.5;
    player.LoadBytes(MovieBytes(), "fast.swf");
    EXPECT_EQ(player.GetRuntime()->frameScheduler.maxTicks, 3);
    player.exactFrameBudget = false;
    player.ApplyFrameBudget();
    EXPECT_EQ(player.GetRuntime()->frameScheduler.maxTicks, 12);
    player.speed = 1.0;
    player.ApplyFrameBudget();
    EXPECT_EQ(player.GetRuntime()->frameScheduler.maxTicks, 4);
    player.exactFrameBudget = true;
    player.ApplyFrameBudget();
    EXPECT_EQ(player.GetRuntime()->frameScheduler.maxTicks, 1);
}

TEST_F(PlayerUpdate, ClosingTheDebugOverlayUnblocksInputOnlyWhenNoPanelIsOpen) {
    player.LoadBytes(MovieBytes(), "overlay.swf");
    SwfInputManager* input = player.GetInputManager();
    ASSERT_NE(input, nullptr);

    shell.debugOverlayOpen = true;
    player.Update(0.0f);
    EXPECT_TRUE(input->IsInputBlocked());

    shell.debugOverlayOpen = false;
    shell.settingsPanelOpen = true;
    player.Update(0.0f);
    EXPECT_TRUE(input->IsInputBlocked());

    shell.debugOverlayOpen = true;
    player.Update(0.0f);
    shell.debugOverlayOpen = false;
    shell.settingsPanelOpen = false;
    player.Update(0.0f);
    EXPECT_FALSE(input->IsInputBlocked());
}

TEST_F(PlayerUpdate, AHeldMovieWaitsForItsFirstDrawAndThenStepsByZero) {
    player.LoadBytes(MovieBytes(), "held.swf");
    player.avm2Hold = true;
    shell.stageDrawn = false;
    shell.calls.clear();
    player.Update(1.0f);
    EXPECT_EQ(shell.calls.back(), "UpdateRenderResolution");
    EXPECT_TRUE(player.avm2Hold);

    shell.stageDrawn = true;
    player.Update(1.0f);
    EXPECT_FALSE(player.avm2Hold);
    EXPECT_EQ(player.GetFlashTicksTotal(), 0);

    player.Update(1.0f / 24);
    EXPECT_EQ(player.GetFlashTicksTotal(), 1);
}

TEST_F(PlayerUpdate, AnAs3MovieWaitsUntilItsStageWasDrawnOnce) {
    shell.stageDrawn = false;
    player.LoadBytes(As3MovieBytes(), "as3.swf");
    ASSERT_TRUE(player.HasMovie());
    EXPECT_TRUE(player.IsAvm2Movie());
    EXPECT_TRUE(player.avm2Hold);
    player.Update(1.0f);
    EXPECT_TRUE(player.avm2Hold);
    shell.stageDrawn = true;
    player.Update(1.0f);
    EXPECT_FALSE(player.avm2Hold);
}

TEST_F(PlayerUpdate, TheMemoryProbeCollectsAfterGrowthWhileTheWindowIsInTheBackground) {
    PlayerTest::ClockHost clock;
    player.host = &clock;
    player.LoadBytes(MovieBytes(), "memory.swf");
    GcHeap& heap = GcHeap::Instance();
    shell.focus = false;
    shell.privateBytes = 100 << 20;
    player.Update(0.0f);
    EXPECT_EQ(player.memoryBaseline, 100 << 20);

    const uint64_t collections = heap.Collections();
    shell.privateBytes = (100 << 20) + 67108864;
    clock.now += 1.0;
    player.Update(0.0f);
    EXPECT_EQ(heap.Collections(), collections);  // looked at most every 2 seconds
    clock.now += 1.5;
    player.Update(0.0f);
    EXPECT_EQ(heap.Collections(), collections + 1);

    shell.focus = true;
    player.Update(0.0f);
    EXPECT_EQ(player.memoryBaseline, -1);
    player.UnloadMovie();
    player.host = nullptr;
}

}  // namespace
