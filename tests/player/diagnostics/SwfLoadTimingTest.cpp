// The switch is read once per process, so every case that depends on it runs in a child
// process of its own: death tests in the "threadsafe" style re-run the test binary for
// just that case, so the child starts with nothing cached.

#include "player/diagnostics/SwfLoadTiming.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

class SwfLoadTimingTest : public testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(SwfLoadTimingTest, AnEmptyValueTurnsTimingOn) {
    EXPECT_EXIT(
        {
            setenv("VORBELIN_LOAD_TIMING", "", 1);
            std::exit(SwfLoadTiming::IsLoadTimingEnabled() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(SwfLoadTimingTest, AMissingVariableLeavesTimingOffAndNothingIsLogged) {
    EXPECT_EXIT(
        {
            unsetenv("VORBELIN_LOAD_TIMING");
            int64_t mark = 0;
            SwfLoadTiming::LogLoadPhase(mark, "decompress");
            std::exit(!SwfLoadTiming::IsLoadTimingEnabled() && mark == 0 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "^$");
}

TEST_F(SwfLoadTimingTest, TheVariableIsReadOnlyOncePerProcess) {
    EXPECT_EXIT(
        {
            unsetenv("VORBELIN_LOAD_TIMING");
            const bool before = SwfLoadTiming::IsLoadTimingEnabled();
            setenv("VORBELIN_LOAD_TIMING", "1", 1);
            std::exit(!before && !SwfLoadTiming::IsLoadTimingEnabled() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(SwfLoadTimingTest, APhaseLineNamesThePhaseAndMovesTheMark) {
    EXPECT_EXIT(
        {
            setenv("VORBELIN_LOAD_TIMING", "yes", 1);
            // A mark 2.5 ms in the past gives at least "2.5 ms".
            int64_t mark = SwfLoadTiming::NowNanoseconds() - 2'500'000;
            const int64_t before = SwfLoadTiming::NowNanoseconds();
            SwfLoadTiming::LogLoadPhase(mark, "parse tags");
            std::exit(mark >= before ? 0 : 1);
        },
        testing::ExitedWithCode(0), "\\[Vorbelin\\] \\[Vorbelin load\\] parse tags [0-9]+\\.[0-9] ms\n");
}

}  // namespace
