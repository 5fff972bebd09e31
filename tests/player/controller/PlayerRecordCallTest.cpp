#include <vector>

#include <gtest/gtest.h>

#include "input/SwfRecordSession.h"
#include "player/controller/SwfRecordCallScope.h"
#include "tests/player/controller/PlayerFixtures.h"

namespace {

using PlayerTest::MovieBytes;

class PlayerRecordCall : public PlayerTest::PlayerFixture {
protected:
    ~PlayerRecordCall() override {
        SwfRecordSession::Stop();
        SwfRecordCallScope::TakeCallStream();
    }
};

TEST_F(PlayerRecordCall, WritesPlayerCallsWithZigZagArgumentsWhileRecording) {
    player.LoadBytes(MovieBytes(), "rec.swf");
    SwfRecordCallScope::TakeCallStream();
    SwfRecordSession::StartRecording();

    player.SetQuality(-2);
    player.PlayMovie();
    player.SetScaleMode(70);

    const std::vector<uint8_t> expected{8, 5, 3, 8, 1, 8, 9, 140, 1};
    EXPECT_EQ(SwfRecordCallScope::TakeCallStream(), expected);
}

TEST_F(PlayerRecordCall, NestedCallsAndGuardedCallsAreNotWrittenTwice) {
    SwfRecordSession::StartRecording();
    {
        SwfRecordCallScope outer(8, 1);
        SwfRecordCallScope inner(8, 2);
        EXPECT_TRUE(outer.IsWriting());
        EXPECT_FALSE(inner.IsWriting());
    }
    {
        SwfRecordReentrancyGuard guard;
        SwfRecordCallScope guarded(8, 3);
        EXPECT_FALSE(guarded.IsWriting());
    }
    EXPECT_EQ(SwfRecordCallScope::TakeCallStream(), (std::vector<uint8_t>{8, 1}));
}

TEST_F(PlayerRecordCall, WhileReplayingOnlyTheReplayedCallTakesEffect) {
    player.LoadBytes(MovieBytes(), "replay.swf");
    const int32_t before = player.quality;
    SwfRecordSession::StartReplay(SwfRecord{});

    player.SetQuality(1);
    EXPECT_EQ(player.quality, before);
    player.PauseMovie();
    EXPECT_TRUE(player.GetRuntime()->movieRunning);

    SwfRecordCallScope::PerformReplayed([this] { player.SetQuality(1); });
    EXPECT_EQ(player.quality, 1);
    EXPECT_TRUE(SwfRecordCallScope::TakeCallStream().empty());
}

}  // namespace
