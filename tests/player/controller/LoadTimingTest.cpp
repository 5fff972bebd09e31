#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "tests/player/controller/PlayerFixtures.h"
#include "tests/support/fixtures/ProcessSwitch.h"

namespace {

using PlayerTest::BytesOf;
using PlayerTest::MovieBytes;

// The switch is read once per process, so ctest switches it on for this suite.
class LoadTiming : public PlayerTest::PlayerFixture {
protected:
    void SetUp() override {
        PlayerTest::PlayerFixture::SetUp();
        if (!TestSwitch::Is("VORBELIN_LOAD_TIMING", "1")) GTEST_SKIP() << TestSwitch::Needs("VORBELIN_LOAD_TIMING", "1");
    }
    static std::vector<std::string> PhasesIn(const std::string& log) {
        std::vector<std::string> phases;
        const std::string prefix = "[Vorbelin load] ";
        size_t at = 0;
        while ((at = log.find(prefix, at)) != std::string::npos) {
            at += prefix.size();
            const size_t end = log.find('\n', at);
            std::string line = log.substr(at, end - at);
            // "<phase> <ms> ms": drop the last two words.
            line = line.substr(0, line.rfind(' '));
            line = line.substr(0, line.rfind(' '));
            phases.push_back(line);
        }
        return phases;
    }
};

TEST_F(LoadTiming, ASuccessfulLoadLogsEveryPhaseInOrder) {
    ASSERT_TRUE(SWFPlayer::IsLoadTimingEnabled());
    testing::internal::CaptureStderr();
    player.LoadBytes(MovieBytes(), "timed.swf");
    const std::vector<std::string> phases = PhasesIn(testing::internal::GetCapturedStderr());
    const std::vector<std::string> expected{"hide library + unload", "runtime created",   "runtime load",
                                            "orientation + window size", "movie identity hash", "renderer",
                                            "viewport"};
    // The runtime logs phases of its own in between; the player's come in this order.
    std::vector<std::string> players;
    for (const std::string& phase : phases)
        if (std::find(expected.begin(), expected.end(), phase) != expected.end()) players.push_back(phase);
    EXPECT_EQ(players, expected);
}

TEST_F(LoadTiming, EmptyBytesLogOnlyTheFirstPhase) {
    testing::internal::CaptureStderr();
    player.LoadBytes(BytesOf({}), "empty.swf");
    EXPECT_EQ(PhasesIn(testing::internal::GetCapturedStderr()), std::vector<std::string>{"hide library + unload"});
}

}  // namespace
