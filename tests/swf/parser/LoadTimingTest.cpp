// Load timing is switched on by VORBELIN_LOAD_TIMING, read once per process; each case
// runs in a fresh child process (threadsafe death tests re-run the binary for one case).

#include <gtest/gtest.h>

#include <cstdlib>

#include "ParserTestSupport.h"

namespace {

using TestSwf::SwfBuilder;

class ParserLoadTiming : public testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

std::vector<uint8_t> TwoFrameMovie() {
    SwfBuilder builder;
    builder.Tags().SetBackgroundColor(0, 0, 0).ShowFrame().ShowFrame().End();
    return builder.Build({.compression = TestSwf::Compression::Zlib});
}

TEST_F(ParserLoadTiming, LogsEachPhaseThenTheTagTotals) {
    EXPECT_EXIT(
        {
            setenv("VORBELIN_LOAD_TIMING", "", 1);
            SwfParser parser;
            parser.Parse(TwoFrameMovie());
            std::exit(0);
        },
        testing::ExitedWithCode(0),
        "\\[Vorbelin load\\] decompress [0-9]+\\.[0-9] ms\n"
        ".*\\[Vorbelin load\\] parse tags [0-9]+\\.[0-9] ms\n"
        ".*\\[Vorbelin load\\] count shape edges [0-9]+\\.[0-9] ms\n"
        "(.*\\[Vorbelin load\\]   [A-Za-z]+ x[12] [0-9]+\\.[0-9] ms\n){2}");
}

TEST_F(ParserLoadTiming, TagTotalsStartAgainAfterEachReport) {
    EXPECT_EXIT(
        {
            setenv("VORBELIN_LOAD_TIMING", "1", 1);
            for (int i = 0; i < 3; ++i) {
                SwfParser parser;
                parser.Parse(TwoFrameMovie());
            }
            std::exit(0);
        },
        testing::ExitedWithCode(0),
        // Three reports of two ShowFrame tags each, never an accumulated x4 or x6.
        "(ShowFrame x2 [^\n]*\n(.|\n)*){3}");
}

TEST_F(ParserLoadTiming, NothingIsLoggedWhenTheVariableIsAbsent) {
    EXPECT_EXIT(
        {
            unsetenv("VORBELIN_LOAD_TIMING");
            SwfParser parser;
            parser.Parse(TwoFrameMovie());
            std::exit(0);
        },
        testing::ExitedWithCode(0), "^$");
}

}  // namespace
