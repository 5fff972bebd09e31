// The parser entry and the tag loop: how frames close, how a stream ends, how faults of
// one tag are contained and reported, and the skipped-tag summary.

#include <gtest/gtest.h>

#include "ParserTestSupport.h"
#include "swf/SwfTags.h"

namespace {

using namespace ParserTest;
using TestSwf::SwfBuilder;
using TestSwf::TagStream;
namespace Code = TestSwf::TagCode;

const std::vector<uint8_t> kLoopAction{0x07, 0x00};  // Stop, End

TEST(TagLoop, ShowFrameThenEndGivesOneEmptyFrame) {
    Parsed p = ParseTags(TagStream().ShowFrame().End());
    ASSERT_EQ(p.Main().frames.size(), 1u);
    EXPECT_TRUE(p.Main().frames[0]->IsEmpty());
    EXPECT_FALSE(p.Main().incomplete);
    EXPECT_EQ(p.diagnostics->DistinctIssueCount(), 0);
}

TEST(TagLoop, RecordsWithoutShowFrameStillMakeOneCompleteFrame) {
    Parsed p = ParseTags(TagStream().DoAction(kLoopAction).End(), 8);
    ASSERT_EQ(p.Main().frames.size(), 1u);
    EXPECT_EQ(p.Main().frames[0]->actions.size(), 1u);
    EXPECT_FALSE(p.Main().incomplete);
}

TEST(TagLoop, RecordsAfterTheLastShowFrameMakeTheTimelineIncomplete) {
    Parsed p = ParseTags(TagStream().ShowFrame().DoAction(kLoopAction).End(), 8);
    ASSERT_EQ(p.Main().frames.size(), 2u);
    EXPECT_TRUE(p.Main().frames[0]->IsEmpty());
    EXPECT_EQ(p.Main().frames[1]->actions.size(), 1u);
    EXPECT_TRUE(p.Main().incomplete);
}

TEST(TagLoop, NShowFramesGiveNFramesAndTheDeclaredCount) {
    SwfBuilder builder;
    builder.FrameCount(7);
    builder.Tags().ShowFrame().DoAction(kLoopAction).ShowFrame().ShowFrame().End();
    Parsed p = ParseBuilder(builder);
    EXPECT_EQ(p.Main().frames.size(), 3u);
    EXPECT_EQ(p.Main().declaredFrameCount, 7);
    EXPECT_FALSE(p.Main().incomplete);
}

TEST(TagLoop, ABodyEndingRightAfterTheMovieHeaderGivesAnEmptyTimelineAndNoReport) {
    Parsed p = ParseTags(TagStream());
    EXPECT_TRUE(p.Main().frames.empty());
    EXPECT_FALSE(p.Main().incomplete);
    EXPECT_EQ(p.diagnostics->DistinctIssueCount(), 0);
}

TEST(TagLoop, BytesAfterEndAreIgnored) {
    TagStream tags;
    tags.ShowFrame().End().Add(200).FrameLabel("late").ShowFrame();
    Parsed p = ParseTags(tags);
    EXPECT_EQ(p.Main().frames.size(), 1u);
    EXPECT_EQ(p.Main().FindLabelFrame(u"late"), -1);
    EXPECT_TRUE(p.movie->skippedTagCounts.IsEmpty());
}

TEST(TagLoop, ARecordHeaderCutByTheEndStopsQuietly) {
    const struct {
        const char* what;
        std::vector<uint8_t> tail;
    } cases[] = {
        {"one byte left", {0x40}},
        {"long length missing", {0x7F, 0x00, 0x05, 0x00}},  // code 1, long form, 2 of 4 length bytes
    };
    for (const auto& c : cases) {
        TagStream tags;
        tags.FrameLabel("start").AddRaw(c.tail);
        Parsed p = ParseTags(tags);
        EXPECT_EQ(p.Main().FindLabelFrame(u"start"), 0) << c.what;
        EXPECT_EQ(p.diagnostics->DistinctIssueCount(), 0) << c.what;
        EXPECT_EQ(p.Main().frames.size(), 1u) << c.what;
    }
}

TEST(TagLoop, ATagClaimingMoreThanRemainsIsClampedAndReadFromWhatIsLeft) {
    const struct {
        uint32_t declared;
        const char* expected;
    } cases[] = {
        {0xFFFFFFFFu, "JpegTables declares 4294967295 bytes but only 5 remain; clamping."},
        {100, "JpegTables declares 100 bytes but only 5 remain; clamping."},
        {6, "JpegTables declares 6 bytes but only 5 remain; clamping."},
    };
    for (const auto& c : cases) {
        TagStream tags;
        tags.Add(Code::JpegTables, std::vector<uint8_t>{1, 2, 3, 4, 5}, {.declaredLength = c.declared});
        Parsed p = ParseTags(tags);
        EXPECT_EQ(p.ParserIssues(), std::vector<std::string>{c.expected});
        ASSERT_TRUE(p.movie->jpegTables);
        EXPECT_EQ(*p.movie->jpegTables, (std::vector<uint8_t>{1, 2, 3, 4, 5}));
    }
}

TEST(TagLoop, AClampedTagSwallowsTheTagsBehindIt) {
    TagStream tags;
    tags.Add(Code::JpegTables, std::vector<uint8_t>{9}, {.declaredLength = 40}).FrameLabel("hidden").End();
    Parsed p = ParseTags(tags);
    EXPECT_EQ(p.Main().FindLabelFrame(u"hidden"), -1);
    ASSERT_TRUE(p.movie->jpegTables);
    EXPECT_GT(p.movie->jpegTables->size(), 1u);
    EXPECT_EQ(p.ParserIssues().size(), 1u);
}

TEST(TagLoop, AMalformedTagIsReportedWithItsOffsetAndTheParseGoesOn) {
    SwfBuilder builder;
    builder.Tags()
        .FrameLabel("before")
        .Add(Code::SetBackgroundColor, std::vector<uint8_t>{0x10, 0x20})  // one byte short
        .SetBackgroundColor(1, 2, 3)
        .ShowFrame()
        .FrameLabel("after")
        .ShowFrame()
        .End();
    Parsed p = ParseBuilder(builder);
    // FrameLabel "before": 2-byte header + 7 bytes; then this tag's 2-byte header.
    const int32_t offset = TagStreamOffset(builder) + 2 + 7 + 2;
    const std::vector<std::string> issues = p.ParserIssues();
    ASSERT_EQ(issues.size(), 1u);
    const std::string expectedStart = "SetBackgroundColor at offset " + std::to_string(offset) + " is malformed: ";
    EXPECT_EQ(issues[0].substr(0, expectedStart.size()), expectedStart) << issues[0];
    EXPECT_GT(issues[0].size(), expectedStart.size()) << "the reader's message follows";
    EXPECT_EQ(p.movie->backgroundColor, (std::array<uint8_t, 4>{1, 2, 3, 255}));
    EXPECT_EQ(p.Main().FindLabelFrame(u"after"), 1);
    EXPECT_EQ(p.Main().frames.size(), 2u);
}

TEST(TagLoop, UnhandledTagsAreSummarisedInOrderOfFirstAppearance) {
    TagStream tags;
    for (int i = 0; i < 10; ++i) tags.Add(200, std::vector<uint8_t>{1, 2});
    tags.Add(99).Add(200).Add(99).Add(1000).Add(3, std::vector<uint8_t>(70, 0));
    tags.Add(Code::End);
    Parsed p = ParseTags(tags);
    EXPECT_EQ(p.Issues(SwfDiagnostics::Category::UnsupportedTag),
              (std::vector<std::string>{
                  "Unknown(200) appeared 11 time(s) and was skipped.",
                  "Unknown(99) appeared 2 time(s) and was skipped.",
                  "Unknown(1000) appeared 1 time(s) and was skipped.",
                  "Unknown(3) appeared 1 time(s) and was skipped.",
              }));
    EXPECT_TRUE(p.ParserIssues().empty());
    std::vector<int32_t> codes;
    for (const auto& [code, count] : p.movie->skippedTagCounts) codes.push_back(code);
    EXPECT_EQ(codes, (std::vector<int32_t>{200, 99, 1000, 3}));
}

TEST(TagLoop, TenTagsOf200ThenTwoOf99GiveTwoSummaries) {
    TagStream tags;
    for (int i = 0; i < 10; ++i) tags.Add(200);
    tags.Add(99).Add(99).End();
    Parsed p = ParseTags(tags);
    EXPECT_EQ(p.Issues(SwfDiagnostics::Category::UnsupportedTag),
              (std::vector<std::string>{"Unknown(200) appeared 10 time(s) and was skipped.",
                                        "Unknown(99) appeared 2 time(s) and was skipped."}));
}

TEST(TagLoop, ProductInfoAndFontAlignZonesLeaveNoTrace) {
    TagStream tags;
    tags.Add(SwfTags::ProductInfo, std::vector<uint8_t>(26, 1))
        .Add(SwfTags::DefineFontAlignZones, std::vector<uint8_t>{1, 0, 0x40})
        .End();
    Parsed p = ParseTags(tags);
    EXPECT_TRUE(p.movie->skippedTagCounts.IsEmpty());
    EXPECT_TRUE(p.Main().frames.empty());
    EXPECT_EQ(p.diagnostics->DistinctIssueCount(), 0);
}

TEST(TagLoop, ANestedStreamWithoutEndIsIncomplete) {
    const struct {
        TagStream tags;
        int32_t depth;
        bool incomplete;
    } cases[] = {
        {TagStream().ShowFrame(), 1, true},
        {TagStream().ShowFrame().End(), 1, false},
        {TagStream().ShowFrame(), 0, false},  // the main timeline is judged after the parse
        {TagStream(), 2, true},
    };
    for (const auto& c : cases) {
        SwfParser parser(QuietDiagnostics());
        parser.movie = std::make_shared<SwfMovie>();
        parser.version = 10;
        SwfTimeline timeline;
        SwfBitReader reader(std::make_shared<const std::vector<uint8_t>>(c.tags.Bytes()));
        parser.ReadTimeline(reader, timeline, c.depth);
        EXPECT_EQ(timeline.incomplete, c.incomplete) << "depth " << c.depth;
    }
}

TEST(TagLoop, ARecordingScanReportsNothingAndRecordsTheActionBlocks) {
    TagStream tags;
    tags.DoAction(kLoopAction)
        .Add(Code::SetBackgroundColor, std::vector<uint8_t>{1})  // malformed
        .Add(250)
        .ShowFrame()
        .DoAction(std::vector<uint8_t>{0x06, 0x00})
        .Add(Code::JpegTables, std::vector<uint8_t>{1}, {.declaredLength = 50});
    auto buffer = std::make_shared<const std::vector<uint8_t>>(tags.Bytes());

    auto diagnostics = QuietDiagnostics();
    SwfParser parser(diagnostics);
    parser.movie = std::make_shared<SwfMovie>();
    parser.version = 8;
    SwfByteBlockCache cache(buffer.get(), true);
    {
        SwfByteBlockCache::Scope scope(&cache);
        SwfTimeline scratch;
        SwfBitReader reader(buffer);
        bool endSeen = false;
        parser.ReadTags(reader, scratch, 1, endSeen);
        EXPECT_TRUE(scratch.frames.empty()) << "a scan dispatches nothing";
    }
    EXPECT_EQ(diagnostics->DistinctIssueCount(), 0);
    EXPECT_TRUE(parser.movie->skippedTagCounts.IsEmpty());
    std::vector<SwfByteBlock> recorded;
    cache.AppendBlocksInOrder(recorded);
    ASSERT_EQ(recorded.size(), 2u);

    // The real parse over the same bytes hands out the recorded blocks.
    cache.SetRecording(false);
    SwfByteBlockCache::Scope scope(&cache);
    SwfTimeline timeline;
    SwfBitReader reader(buffer);
    testing::internal::CaptureStderr();
    parser.ReadTimeline(reader, timeline, 1);
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(timeline.frames.size(), 2u);
    EXPECT_EQ(timeline.frames[0]->actions.at(0), recorded[0]);
    EXPECT_EQ(timeline.frames[1]->actions.at(0), recorded[1]);
    EXPECT_EQ(diagnostics->DistinctIssueCount(), 2) << "the real parse reports the malformed and the clamped tag";
}

}  // namespace
