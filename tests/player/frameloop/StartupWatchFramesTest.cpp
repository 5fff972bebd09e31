// The frame loop's check of the startup-wrapper watch: a root stopped on frame 1 by a
// dead wrapper plays again after three frames, but only with the player's hooked AVM1
// transport.

#include "player/services/Avm1StartupWrapperWatch.h"
#include "tests/player/frameloop/FrameLoopFixture.h"

namespace {

using namespace FrameLoopTest;

class StartupWatchFrames : public FrameLoopFixture {
protected:
    // A root of three frames held on frame 1, and a watch that saw a wrapper there.
    MovieClip* StoppedRootWithWrapper() {
        MovieClip* root = MakeRoot(3);
        UseAvm1();
        root->playing = 0;
        diagnostics->verbosity = 2;
        auto watch = std::make_unique<Avm1StartupWrapperWatch>();
        watch->diagnostics = diagnostics;
        watch->longMovie = true;
        watch->loadsMovie = true;
        watch->readsSandboxType = true;
        runtime->startupWrapperWatch = std::move(watch);
        return root;
    }

    void RunFrames(int32_t frames) {
        for (int32_t i = 0; i < frames; ++i) {
            Budget budget = Forced(1);
            runtime->RunFramesGuarded(budget);
        }
    }
};

TEST_F(StartupWatchFrames, AStuckRootPlaysAgainAfterThreeFrames) {
    MovieClip* root = StoppedRootWithWrapper();
    runtime->ConfigureAvm1DataTransport(true);
    RunFrames(2);
    EXPECT_EQ(root->currentFrame, 0);
    EXPECT_FALSE(root->playing);
    RunFrames(1);
    EXPECT_TRUE(root->playing);
    EXPECT_EQ(diagnostics->IssueCount(SwfDiagnostics::Category::Avm1, StartupWatchText::Resumed), 1);
    RunFrames(1);
    EXPECT_EQ(root->currentFrame, 1) << "the resumed root moves on";
}

TEST_F(StartupWatchFrames, WithoutTheHookedTransportTheRootStaysStopped) {
    MovieClip* root = StoppedRootWithWrapper();
    RunFrames(6);
    EXPECT_EQ(root->currentFrame, 0);
    EXPECT_FALSE(root->playing);
    EXPECT_FALSE(runtime->startupWrapperWatch->done);
}

}  // namespace
