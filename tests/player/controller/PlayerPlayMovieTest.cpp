// Play from the player's controls leaves a root that the runtime holds on its frame.

#include <gtest/gtest.h>

#include "display/movieclip/MovieClip.h"
#include "tests/player/controller/PlayerFixtures.h"

namespace {

class PlayerPlayMovie : public PlayerTest::PlayerFixture {};

TEST_F(PlayerPlayMovie, StartsTheRootUnlessItIsHeldOnItsFrame) {
    struct Case {
        uint8_t playLock;
        uint8_t removed;
        uint8_t playing;
    };
    const Case cases[] = {
        {0, 0, 1},
        {1, 0, 0},
        {1, 1, 0},
        {0, 1, 1},  // the removed mark is not what holds a root
    };
    player.LoadBytes(PlayerTest::MovieBytes(), "held.swf");
    MovieClip* root = player.GetRootClip();
    ASSERT_NE(root, nullptr);
    for (const Case& c : cases) {
        player.StopMovie();
        root->playLock = c.playLock;
        root->removed = c.removed;
        player.PlayMovie();
        EXPECT_TRUE(player.GetRuntime()->movieRunning);
        EXPECT_EQ(root->playing, c.playing) << "playLock " << int(c.playLock) << " removed " << int(c.removed);
    }
    root->playLock = 0;
    root->removed = 0;
}

}  // namespace
