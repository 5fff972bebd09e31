#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/linux/CommandLine.h"

namespace {

using namespace CommandLine;

TEST(ArgumentValue, IsTheArgumentAfterTheFirstExactMatch) {
    Arguments args = {"-swf", "a.swf", "-SWF", "b.swf", "-swf", "c.swf"};
    EXPECT_EQ(GetArgumentValue(args, "-swf"), "a.swf");
    EXPECT_EQ(GetArgumentValue(args, "-SWF"), "b.swf");
    EXPECT_EQ(GetArgumentValue(args, "-sw"), "");
    EXPECT_EQ(GetArgumentValue({"x", "--frames"}, "--frames"), "");  // last argument: no value
    EXPECT_EQ(GetArgumentValue({"--frames", "", "--frames", "9"}, "--frames"), "");  // first one counts
    EXPECT_EQ(GetArgumentValue({}, "-swf"), "");
}

TEST(GameLinks, AreTheNineByteSchemeInAnyAsciiCaseAndHandOverOnlyWithMoreAfterIt) {
    struct Case {
        const char* text;
        bool link, handOver;
    } cases[] = {
        {"vorbelin:", true, false},          {"vorbelin:game/1", true, true},
        {"VORBELIN:game", true, true},       {"VorBelin:x", true, true},
        {"vorbelin", false, false},          {"vorbelin/x", false, false},
        {"xvorbelin:x", false, false},       {"", false, false},
        {"vorbel\xC4\xB1n:x", false, false},  // a dotless i is not ASCII
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(IsGameLink(c.text), c.link);
        EXPECT_EQ(IsHandOverLink(c.text), c.handOver);
    }
}

TEST(FrameLimit, AcceptsOnlyAWholeBaseTenNumberFromOneTo3600) {
    struct Case {
        const char* text;
        int32_t expected;  // 0: refused
    } cases[] = {
        {"1", 1},    {"120", 120}, {"3600", 3600}, {"0007", 7}, {"0", 0},   {"3601", 0},
        {"-1", 0},   {"+5", 0},    {"12x", 0},     {"", 0},     {" 5", 0},  {"5 ", 0},
        {"0x10", 0}, {"99999999999999999999", 0},  {"1e3", 0},  {"00001", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        int32_t limit = -5;
        bool accepted = ParseFrameLimit(c.text, limit);
        EXPECT_EQ(accepted, c.expected != 0);
        EXPECT_EQ(limit, c.expected != 0 ? c.expected : -5);  // untouched when refused
    }
}

TEST(TestShots, SplitAtTheLastBarAndReadEachTimeAsItsLeadingNumber) {
    TestShots shots = ParseTestShots("/tmp/a|b/shot|0.5,2,x,1.5s,");
    EXPECT_TRUE(shots.enabled);
    EXPECT_EQ(shots.prefix, "/tmp/a|b/shot");
    EXPECT_EQ(shots.times, (std::vector<double>{0.5, 2, 0, 1.5, 0}));

    EXPECT_FALSE(ParseTestShots("/tmp/shot,1,2").enabled);  // no bar: no screenshots
    EXPECT_FALSE(ParseTestShots("").enabled);
    EXPECT_FALSE(ParseTestShots(nullptr).enabled);

    TestShots bare = ParseTestShots("p|");
    EXPECT_TRUE(bare.enabled);
    EXPECT_EQ(bare.times, std::vector<double>{0});
    EXPECT_EQ(TestShotPath("out/run", 12), "out/run-12.png");
}

// The application's own options: one case per row of its table.
TEST(ApplicationOptions, CrashTestsTakeTheKindAfterAnEqualsSignElseFault) {
    ApplicationOptions options = ReadApplicationOptions(
        {"-vorbelin-crash-test", "-vorbelin-crash-test=stack", "-vorbelin-crash-test=", "-vorbelin-crash-testX",
         "-vorbelin-crash-tes", "-Vorbelin-crash-test=heap", "-vorbelin-crash-test=a"},
        false);
    EXPECT_EQ(options.crashTests, (std::vector<std::string>{"fault", "stack", "fault", "fault", "a"}));
}

TEST(ApplicationOptions, OpenGameValueComesFirstThenEveryGameLinkInOrder) {
    ApplicationOptions options =
        ReadApplicationOptions({"vorbelin:one", "-vorbelin-open-game", "/games/a.swf", "VORBELIN:two",
                                "-vorbelin-open-game", "/games/b.swf", "vorbelin:"},
                               false);
    EXPECT_FALSE(options.directGame);
    EXPECT_EQ(options.openRequests,
              (std::vector<std::string>{"/games/a.swf", "vorbelin:one", "VORBELIN:two", "vorbelin:"}));

    PendingOpenRequests pending;
    for (const std::string& text : options.openRequests) pending.Request(text);
    EXPECT_EQ(pending.gamePath, "/games/a.swf");
    EXPECT_EQ(pending.gameLink, "vorbelin:");  // the last link wins

    EXPECT_TRUE(ReadApplicationOptions({"-vorbelin-open-game"}, false).openRequests.empty());
    EXPECT_TRUE(ReadApplicationOptions({"-vorbelin-open-game", ""}, false).openRequests.empty());
}

TEST(ApplicationOptions, AnOpenGameValueThatIsALinkIsReplacedByALaterLink) {
    PendingOpenRequests pending;
    for (const std::string& text :
         ReadApplicationOptions({"-vorbelin-open-game", "vorbelin:first", "vorbelin:second"}, false).openRequests)
        pending.Request(text);
    EXPECT_EQ(pending.gameLink, "vorbelin:second");
    EXPECT_EQ(pending.gamePath, "");
    pending.Request("");
    EXPECT_EQ(pending.gameLink, "vorbelin:second");
}

TEST(ApplicationOptions, DirectGameIsExactAndSilencesOpenRequests) {
    ApplicationOptions direct =
        ReadApplicationOptions({"vorbelin:x", "-vorbelin-direct-game", "-vorbelin-open-game", "a.swf"}, false);
    EXPECT_TRUE(direct.directGame);
    EXPECT_TRUE(direct.openRequests.empty());
    EXPECT_FALSE(direct.registerLinkHandler);

    ApplicationOptions capital = ReadApplicationOptions({"-Vorbelin-direct-game", "vorbelin:x"}, false);
    EXPECT_FALSE(capital.directGame);
    EXPECT_EQ(capital.openRequests, std::vector<std::string>{"vorbelin:x"});
}

TEST(ApplicationOptions, LinkHandlerIsRegisteredOnlyWithoutDirectGameSwfBenchAndTheVariable) {
    struct Case {
        Arguments args;
        bool variable, expected;
    } cases[] = {
        {{}, false, true},
        {{"vorbelin:x", "-vorbelin-open-game", "a"}, false, true},
        {{}, true, false},
        {{"-vorbelin-direct-game"}, false, false},
        {{"-swf"}, false, false},  // "-swf" counts even without a value
        {{"-swf", "m.swf"}, false, false},
        {{"-vorbelin-bench"}, false, false},
        {{"-SWF", "m.swf", "-vorbelin-benchmark"}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args) + (c.variable ? " with variable" : ""));
        EXPECT_EQ(ReadApplicationOptions(c.args, c.variable).registerLinkHandler, c.expected);
    }
}

}  // namespace
