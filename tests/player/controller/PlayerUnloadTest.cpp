#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "display/movieclip/MovieClip.h"
#include "display/stage/Stage.h"
#include "tests/player/controller/PlayerFixtures.h"

namespace {

using PlayerTest::MovieBytes;

class PlayerUnload : public PlayerTest::PlayerFixture {};

TEST_F(PlayerUnload, EndsTheMovieInTheFixedOrder) {
    shell.windowedSize = std::make_pair(1024, 768);
    player.LoadBytes(MovieBytes(), "order.swf");
    shell.calls.clear();

    player.UnloadMovie();

    const std::vector<std::string> expected{
        "FinishSessionRecord", "CrashGameText ",        "ResetTools",       "DestroyTouchControls",
        "CameraOff",           "ReleasePresentationTargets", "DetachSettings", "SetWindowAspect 0x0 0",
        "ResizeWindow 1024x768 0", "GameClosed",        "WaitForPendingWrites",
    };
    EXPECT_EQ(shell.calls, expected);
    EXPECT_EQ(player.GetRuntime(), nullptr);
    EXPECT_EQ(player.navigationSubscription, 0);
    EXPECT_EQ(player.stateChangedSubscription, 0);
    EXPECT_TRUE(std::isnan(player.renderScale));
    EXPECT_EQ(player.recordedWidth, -1);
    EXPECT_TRUE(GcHeap::Instance().IsCollectionRequested());
}

TEST_F(PlayerUnload, WithoutAMovieResetsBookkeepingButLeavesWindowAndCountAlone) {
    player.drawCount = 3;
    player.drawCallTotal = 9;
    player.SetPaused(true);
    player.savedWindowValid = true;

    player.UnloadMovie();
    player.UnloadMovie();

    EXPECT_EQ(player.drawCount, 0);
    EXPECT_EQ(player.drawCallTotal, 0u);
    EXPECT_FALSE(player.paused);
    EXPECT_FALSE(shell.Heard("SetWindowAspect 0x0 0"));
    EXPECT_EQ(shell.IndexOf("ResizeWindow 0x0 0"), -1);
    EXPECT_TRUE(player.savedWindowValid);
    EXPECT_TRUE(shell.Heard("WaitForPendingWrites"));
    EXPECT_EQ(SWFPlayer::LoadedMovieCount(), 0);
}

TEST_F(PlayerUnload, ALoadOverARunningMovieKeepsTheWindowAndClosingRestoresTheFirstSize) {
    shell.windowedSize = std::make_pair(1024, 768);
    player.LoadBytes(MovieBytes(), "first.swf");
    shell.windowedSize = std::make_pair(550, 400);
    player.LoadBytes(MovieBytes(300, 200), "second.swf");
    // The second load's unload left the window alone, and kept the first saved size.
    EXPECT_FALSE(shell.Heard("ResizeWindow 1024x768 0"));
    EXPECT_EQ(player.savedWindowWidth, 1024);
    EXPECT_TRUE(shell.Heard("ResizeWindow 300x200 0"));
    EXPECT_EQ(SWFPlayer::LoadedMovieCount(), 1);

    shell.calls.clear();
    player.UnloadMovie();
    EXPECT_TRUE(shell.Heard("ResizeWindow 1024x768 0"));
}

TEST_F(PlayerUnload, TeardownLeavesNoRuntimeAndKeepsTheWindow) {
    shell.windowedSize = std::make_pair(1024, 768);
    player.LoadBytes(MovieBytes(), "shutdown.swf");
    player.Deactivate();
    shell.calls.clear();
    player.Teardown();
    EXPECT_EQ(player.GetRuntime(), nullptr);
    EXPECT_TRUE(player.keepWindowSize);
    EXPECT_FALSE(shell.Heard("ResizeWindow 1024x768 0"));
    EXPECT_TRUE(shell.Heard("SetWindowAspect 0x0 0"));
    EXPECT_FALSE(player.active);
}

TEST_F(PlayerUnload, MovieControlsDriveTheRuntimeAndDoNothingWithoutOne) {
    player.PlayMovie();
    player.PauseMovie();
    player.StopMovie();
    player.StopAllSounds();
    player.SetScaleMode(2);
    EXPECT_EQ(player.scaleMode, 2);

    player.scaleMode = 0;
    player.LoadBytes(MovieBytes(), "controls.swf");
    Core::SwfRuntime* runtime = player.GetRuntime();
    ASSERT_NE(runtime, nullptr);
    EXPECT_TRUE(runtime->movieRunning);

    player.PauseMovie();
    EXPECT_FALSE(runtime->movieRunning);
    EXPECT_EQ(player.GetRootClip()->playing, 1);

    player.StopMovie();
    EXPECT_FALSE(runtime->movieRunning);
    EXPECT_EQ(player.GetRootClip()->playing, 0);

    player.PlayMovie();
    EXPECT_TRUE(runtime->movieRunning);
    EXPECT_EQ(player.GetRootClip()->playing, 1);

    player.GotoFrame(2);
    EXPECT_EQ(player.GetRootClip()->playing, 0);
    EXPECT_EQ(player.GetRootClip()->currentFrame, 1);
    player.StopAllSounds();
}

TEST_F(PlayerUnload, ScaleModeGoesToTheForcedModeOnlyWhileForcing) {
    player.LoadBytes(MovieBytes(), "scale.swf");
    Stage* stage = player.GetStage();
    ASSERT_NE(stage, nullptr);

    player.SetScaleMode(Stage::ScaleExactFit);
    EXPECT_EQ(stage->overrideActive, 1);
    EXPECT_EQ(stage->overrideScaleMode, Stage::ScaleExactFit);
    EXPECT_EQ(stage->scaleMode, Stage::ScaleShowAll);

    player.forceScale = false;
    player.SetScaleMode(Stage::ScaleNoBorder);
    EXPECT_EQ(stage->scaleMode, Stage::ScaleNoBorder);
    EXPECT_EQ(player.scaleMode, Stage::ScaleNoBorder);
}

TEST_F(PlayerUnload, VolumeIsClampedAndHandedToTheRuntime) {
    player.LoadBytes(MovieBytes(), "volume.swf");
    const struct {
        float in;
        float out;
    } cases[] = {{1.5f, 1.0f}, {-0.5f, 0.0f}, {0.25f, 0.25f}, {NAN, 0.0f}};
    for (const auto& c : cases) {
        player.SetVolume(c.in);
        EXPECT_EQ(player.volume, c.out);
        EXPECT_EQ(player.GetRuntime()->playerVolume, c.out);
    }
}

TEST_F(PlayerUnload, FocusAndActivationReachTheCamera) {
    player.Activate();
    EXPECT_TRUE(player.active);
    EXPECT_TRUE(shell.Heard("CameraOff"));
    player.LoadBytes(MovieBytes(), "active.swf");
    shell.calls.clear();
    player.Activate();
    EXPECT_TRUE(shell.Heard("CameraOn"));
    player.Deactivate();
    EXPECT_FALSE(player.active);
    EXPECT_TRUE(shell.Heard("CameraOff"));
}

TEST_F(PlayerUnload, TheStageColourFollowsScriptMovieOrPlayerInThatOrder) {
    player.ApplyBackgroundColor();
    EXPECT_TRUE(shell.Heard("ClearColor 0,0,0,255"));

    player.surroundingsColour = SWFPlayer::Colour{0, 1, 0, 1};
    player.LoadBytes(MovieBytes(), "colour.swf");
    Stage* stage = player.GetStage();
    ASSERT_NE(stage, nullptr);
    EXPECT_EQ(stage->color, (StageColor{10, 20, 30, 255}));
    EXPECT_EQ(stage->borderColor, (StageColor{0, 255, 0, 255}));
    EXPECT_TRUE(shell.Heard("ClearColor 10,20,30,255"));

    player.useMovieBackground = false;
    player.backgroundColour = SWFPlayer::Colour{1, 0, 0, 1};
    player.ApplyBackgroundColor();
    EXPECT_EQ(stage->color, (StageColor{255, 0, 0, 255}));

    stage->colorSetByScript = 1;
    stage->scriptColor = StageColor{1, 2, 3, 255};
    player.ApplyBackgroundColor();
    EXPECT_EQ(stage->color, (StageColor{1, 2, 3, 255}));
    EXPECT_TRUE(shell.Heard("ClearColor 1,2,3,255"));
}

}  // namespace
