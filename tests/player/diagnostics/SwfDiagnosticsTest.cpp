#include "player/diagnostics/SwfDiagnostics.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Category = SwfDiagnostics::Category;

// Counts the lines of captured standard error that contain text.
int CountLinesContaining(const std::string& output, const std::string& text) {
    int count = 0;
    for (size_t at = output.find(text); at != std::string::npos; at = output.find(text, at + text.size())) ++count;
    return count;
}

TEST(SwfDiagnostics, StartsWithVerbosityOneTheVorbelinTagAndNoIssues) {
    SwfDiagnostics diagnostics;
    EXPECT_EQ(diagnostics.verbosity, 1);
    EXPECT_EQ(diagnostics.tag, "Vorbelin");
    EXPECT_EQ(diagnostics.DistinctIssueCount(), 0);
    EXPECT_EQ(diagnostics.BuildSummary(), "[Vorbelin] No compatibility issues recorded.");
}

TEST(SwfDiagnostics, NamesEveryCategoryAndCallsTheRestUnknown) {
    const struct {
        int32_t number;
        const char* name;
    } cases[] = {{0, "Parser"},    {1, "UnsupportedTag"}, {2, "Avm1"},     {3, "Avm2"},
                 {4, "MissingClass"}, {5, "Rendering"},   {6, "Audio"},    {7, "Input"},
                 {8, "Network"},   {9, "Stage3D"},        {10, "Agal"},    {11, "Unknown"},
                 {-1, "Unknown"}};
    for (const auto& c : cases) {
        EXPECT_STREQ(SwfDiagnostics::CategoryName(static_cast<Category>(c.number)), c.name) << c.number;
    }
}

TEST(SwfDiagnostics, LogsEachReportLevelOnceWithTagAndCategory) {
    SwfDiagnostics diagnostics;
    diagnostics.verbosity = 2;
    testing::internal::CaptureStderr();
    for (int i = 0; i < 3; ++i) {
        diagnostics.ReportWarning(Category::Parser, "bad tag");
        diagnostics.ReportError(Category::Avm2, "broken");
        diagnostics.ReportInfo(Category::Rendering, "scaled");
    }
    const std::string output = testing::internal::GetCapturedStderr();
    EXPECT_EQ(CountLinesContaining(output, "[Vorbelin] warning: [Vorbelin/Parser] bad tag\n"), 1) << output;
    EXPECT_EQ(CountLinesContaining(output, "[Vorbelin] error: [Vorbelin/Avm2] broken\n"), 1) << output;
    EXPECT_EQ(CountLinesContaining(output, "[Vorbelin] [Vorbelin/Rendering] scaled\n"), 1) << output;
    EXPECT_EQ(diagnostics.IssueCount(Category::Parser, "bad tag"), 3);
    EXPECT_EQ(diagnostics.IssueCount(Category::Avm2, "broken"), 3);
    EXPECT_EQ(diagnostics.IssueCount(Category::Rendering, "scaled"), 3);
}

TEST(SwfDiagnostics, RepeatedIssueIsLoggedOnceAndCountedInTheSummary) {
    SwfDiagnostics diagnostics;
    testing::internal::CaptureStderr();
    for (int i = 0; i < 1000; ++i) diagnostics.ReportWarning(Category::UnsupportedTag, "DefineFoo skipped");
    const std::string output = testing::internal::GetCapturedStderr();
    EXPECT_EQ(CountLinesContaining(output, "DefineFoo skipped"), 1);
    EXPECT_EQ(diagnostics.BuildSummary(),
              "[Vorbelin] 1 distinct compatibility issue(s):\n  UnsupportedTag: DefineFoo skipped (x1000)\n");
}

TEST(SwfDiagnostics, SameMessageUnderTwoCategoriesIsTwoIssues) {
    SwfDiagnostics diagnostics;
    testing::internal::CaptureStderr();
    diagnostics.ReportWarning(Category::Parser, "same");
    diagnostics.ReportWarning(Category::Network, "same");
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(diagnostics.DistinctIssueCount(), 2);
    ASSERT_EQ(diagnostics.IssueLines().size(), 2u);
    EXPECT_EQ(diagnostics.IssueLines()[0], "Parser: same");
    EXPECT_EQ(diagnostics.IssueLines()[1], "Network: same");
    EXPECT_EQ(diagnostics.BuildSummary(),
              "[Vorbelin] 2 distinct compatibility issue(s):\n  Parser: same\n  Network: same\n");
}

TEST(SwfDiagnostics, WarningsStopAt512AndErrorsMayUse64MoreWithOneCapNotice) {
    SwfDiagnostics diagnostics;
    testing::internal::CaptureStderr();
    for (int i = 0; i < 600; ++i) diagnostics.ReportWarning(Category::Parser, "warning " + std::to_string(i));
    EXPECT_EQ(diagnostics.DistinctIssueCount(), 512);
    EXPECT_TRUE(diagnostics.CapNoticeGiven());
    for (int i = 0; i < 100; ++i) diagnostics.ReportError(Category::Parser, "error " + std::to_string(i));
    const std::string output = testing::internal::GetCapturedStderr();
    EXPECT_EQ(diagnostics.DistinctIssueCount(), 576);
    EXPECT_EQ(diagnostics.IssueCount(Category::Parser, "error 63"), 1);
    EXPECT_EQ(diagnostics.IssueCount(Category::Parser, "error 64"), 0);
    EXPECT_EQ(CountLinesContaining(output, "Diagnostic message cap"), 1);
    EXPECT_EQ(CountLinesContaining(
                  output, "[Vorbelin] Diagnostic message cap (512) reached; further distinct issues are suppressed.\n"),
              1);
    // A held issue still counts its repeats past the cap.
    diagnostics.ReportWarning(Category::Parser, "warning 0");
    EXPECT_EQ(diagnostics.IssueCount(Category::Parser, "warning 0"), 2);
}

TEST(SwfDiagnostics, AtVerbosityZeroWarningsAreHeldButNeverLogged) {
    SwfDiagnostics diagnostics;
    diagnostics.verbosity = 0;
    testing::internal::CaptureStderr();
    for (int i = 0; i < 600; ++i) diagnostics.ReportWarning(Category::Parser, "quiet " + std::to_string(i));
    const std::string output = testing::internal::GetCapturedStderr();
    EXPECT_EQ(output, "");
    EXPECT_EQ(diagnostics.DistinctIssueCount(), 512);
    EXPECT_FALSE(diagnostics.CapNoticeGiven());
}

TEST(SwfDiagnostics, InformationIsDroppedUnlessVerbosityIsAboveOne) {
    SwfDiagnostics diagnostics;
    testing::internal::CaptureStderr();
    diagnostics.ReportInfo(Category::Avm1, "hidden");
    const std::string output = testing::internal::GetCapturedStderr();
    EXPECT_EQ(output, "");
    EXPECT_EQ(diagnostics.DistinctIssueCount(), 0);
}

TEST(SwfDiagnostics, ErrorsAreLoggedEvenAtVerbosityZero) {
    SwfDiagnostics diagnostics;
    diagnostics.verbosity = 0;
    diagnostics.tag = "Vorbelin:game";
    testing::internal::CaptureStderr();
    diagnostics.ReportError(Category::Stage3D, "lost context");
    const std::string output = testing::internal::GetCapturedStderr();
    EXPECT_EQ(output, "[Vorbelin] error: [Vorbelin:game/Stage3D] lost context\n");
}

}  // namespace

namespace {

// A collector whose trace lines land in `lines`.
struct TraceCapture {
    SwfDiagnostics diagnostics;
    std::vector<std::u16string> lines;
    TraceCapture() {
        diagnostics.traceSink = [this](const std::u16string& line) { lines.push_back(line); };
    }
};

TEST(SwfDiagnosticsTrace, WritesToTheLogWithThePrefixWhenNoSinkIsSet) {
    SwfDiagnostics diagnostics;
    testing::internal::CaptureStderr();
    diagnostics.WriteTrace(u"score: 10 \u00e9");
    const std::string output = testing::internal::GetCapturedStderr();
    EXPECT_EQ(output, "[Vorbelin] [SWF trace] score: 10 \xc3\xa9\n");
}

TEST(SwfDiagnosticsTrace, CarriageReturnsBecomeLineFeedsAndLoneSurrogatesBecomeReplacementCharacters) {
    const struct {
        std::u16string in;
        std::u16string out;
    } cases[] = {
        {u"one\rtwo", u"one\ntwo"},
        {u"a\r\nb", u"a\n\nb"},
        {u"pair \xD83D\xDE00 kept", u"pair \xD83D\xDE00 kept"},
        {std::u16string(u"high \xD83D end"), std::u16string(u"high \xFFFD end")},
        {std::u16string(u"low \xDE00 end"), std::u16string(u"low \xFFFD end")},
        {std::u16string(u"\xDE00\xD83D"), std::u16string(u"\xFFFD\xFFFD")},
        {std::u16string(u"ends high \xD83D"), std::u16string(u"ends high \xFFFD")},
    };
    for (const auto& c : cases) {
        TraceCapture capture;
        capture.diagnostics.WriteTrace(c.in);
        ASSERT_EQ(capture.lines.size(), 1u);
        EXPECT_EQ(capture.lines[0], c.out);
    }
}

TEST(SwfDiagnosticsTrace, ThePerFrameLimitDropsTheRestOfTheFrameAfterOneNotice) {
    TraceCapture capture;
    testing::internal::CaptureStderr();
    for (int i = 0; i < 40; ++i) capture.diagnostics.WriteTrace(u"line");
    std::string output = testing::internal::GetCapturedStderr();
    EXPECT_EQ(capture.lines.size(), 32u);
    EXPECT_EQ(output,
              "[Vorbelin] warning: [Vorbelin] More than 32 trace() calls in one frame; the rest of this frame's "
              "output is suppressed.\n");

    capture.diagnostics.ResetFrameTraceState();
    testing::internal::CaptureStderr();
    for (int i = 0; i < 33; ++i) capture.diagnostics.WriteTrace(u"next");
    output = testing::internal::GetCapturedStderr();
    EXPECT_EQ(capture.lines.size(), 64u) << "the next frame writes again";
    EXPECT_EQ(CountLinesContaining(output, "More than 32 trace() calls"), 1) << "one notice per frame";
    EXPECT_EQ(capture.diagnostics.TraceCountSession(), 64);
}

TEST(SwfDiagnosticsTrace, TheSessionLimitDropsEverythingAfterOneNoticeAndNoFrameNoticeFollows) {
    TraceCapture capture;
    capture.diagnostics.traceLimitPerSession = 10000;
    testing::internal::CaptureStderr();
    for (int frame = 0; frame < 313; ++frame) {
        capture.diagnostics.ResetFrameTraceState();
        for (int i = 0; i < 32; ++i) capture.diagnostics.WriteTrace(u"t");
    }
    std::string output = testing::internal::GetCapturedStderr();
    EXPECT_EQ(capture.lines.size(), 10000u);
    EXPECT_EQ(output,
              "[Vorbelin] warning: [Vorbelin] trace() output limit (10000) reached; further traces are suppressed "
              "for this session.\n");

    testing::internal::CaptureStderr();
    capture.diagnostics.ResetFrameTraceState();
    for (int i = 0; i < 40; ++i) capture.diagnostics.WriteTrace(u"t");
    output = testing::internal::GetCapturedStderr();
    EXPECT_EQ(output, "");
    EXPECT_EQ(capture.lines.size(), 10000u);
}

TEST(SwfDiagnosticsTrace, PlayerWarningsStopAtTheLimitWithOneLimitMessage) {
    TraceCapture capture;
    for (int frame = 0; frame < 5; ++frame) {
        capture.diagnostics.ResetFrameTraceState();
        for (int i = 0; i < 30; ++i)
            capture.diagnostics.ReportPlayerWarning(u"warning " + std::u16string(1, char16_t(u'a' + frame)));
    }
    ASSERT_EQ(capture.lines.size(), 101u);
    EXPECT_EQ(capture.lines[99], u"warning d");
    EXPECT_EQ(capture.lines[100], u"Warning: Reached warning limit of 100");
    EXPECT_EQ(capture.diagnostics.PlayerWarningCount(), 101);
}

TEST(SwfDiagnosticsTrace, APlayerWarningDroppedByTheFrameLimitStillCountsTowardItsOwnLimit) {
    TraceCapture capture;
    testing::internal::CaptureStderr();
    for (int i = 0; i < 150; ++i) capture.diagnostics.ReportPlayerWarning(u"w");
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(capture.lines.size(), 32u);
    EXPECT_EQ(capture.diagnostics.PlayerWarningCount(), 101);
}

}  // namespace
