// DefineSprite: which bodies wait for first use, what a parse of a body gives (the same
// lazily as at once), the nesting limit, the frame-count check and incomplete bodies.

#include <gtest/gtest.h>

#include "SpriteTestSupport.h"
#include "swf/SwfTags.h"
#include "tests/support/swfwriter/PlaceWriter.h"

namespace {

using namespace SpriteTest;
using TestSwf::ClipAction;
using TestSwf::ClipActions;
using TestSwf::Place;
using TestSwf::SwfBuilder;
using TestSwf::TagStream;
namespace Code = TestSwf::TagCode;
using Bytes = std::vector<uint8_t>;
using Ev = SwfClipEventFlags;

const std::vector<uint8_t> kAction{0x07, 0x00};

TagStream Body(std::initializer_list<std::pair<uint16_t, std::vector<uint8_t>>> tags) {
    TagStream body;
    for (const auto& [code, bytes] : tags) body.Add(code, bytes);
    return body;
}

std::vector<uint8_t> PlaceBody(uint16_t depth) {
    return TestSwf::PlaceObject2Body(Place{.depth = depth, .characterId = 1});
}

TEST(SpriteDefinition, OnlyABodyOfPlainTimelineTagsEndingInEndWaitsForFirstUse) {
    const std::vector<uint8_t> u16{1, 0};
    const struct {
        const char* what;
        TagStream body;
        bool lazy;
    } cases[] = {
        {"show, place, show, end", TagStream().ShowFrame().PlaceObject2(Place{.characterId = 1}).ShowFrame().End(),
         true},
        {"every plain tag",
         Body({{Code::ShowFrame, {}},
               {Code::PlaceObject, TestSwf::PlaceObjectBody(1, 1, {})},
               {Code::RemoveObject, TestSwf::RemoveObjectBody(1, 1)},
               {Code::DoAction, kAction},
               {Code::StartSound, u16},
               {Code::SoundStreamHead, {}},
               {Code::SoundStreamBlock, {}},
               {Code::PlaceObject2, PlaceBody(2)},
               {Code::RemoveObject2, u16},
               {Code::FrameLabel, {'a', 0}},
               {Code::SoundStreamHead2, {}},
               {Code::PlaceObject3, {0, 0, 1, 0}},
               {Code::End, {}}}),
         true},
        {"end only", TagStream().End(), true},
        {"plain tag in the long form", TagStream().Add(Code::ShowFrame, Bytes{}, {.forceLong = true}).End(), true},
        {"DefineButtonCxform", TagStream().Add(23, u16).ShowFrame().End(), false},
        {"DoInitAction", TagStream().ShowFrame().DoInitAction(1, kAction).End(), false},
        {"SetTabIndex", TagStream().Add(Code::SetTabIndex, Bytes{1, 0, 1, 0}).End(), false},
        {"PlaceObject4", TagStream().Add(Code::PlaceObject4, Bytes{0, 0, 1, 0}).End(), false},
        {"unknown code", TagStream().Add(200).End(), false},
        {"no End", TagStream().ShowFrame(), false},
        {"a plain tag longer than the body", TagStream().Add(Code::DoAction, kAction, {.declaredLength = 50}), false},
        {"a record header cut short", TagStream().ShowFrame().AddRaw(std::vector<uint8_t>{0x40}), false},
        {"empty", TagStream(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Parsed p = ParseTags(TagStream().DefineSprite(3, c.body).ShowFrame().End());
        auto sprite = SpriteOf(*p.movie, 3);
        ASSERT_TRUE(sprite);
        EXPECT_EQ(sprite->IsParsePending(), c.lazy);
        std::vector<SwfByteBlock> blocks;
        EXPECT_EQ(sprite->CollectActionBlocks(blocks), c.lazy) << "only a pending sprite can be scanned";
        const std::shared_ptr<SwfTimeline> timeline = sprite->GetTimeline();
        EXPECT_FALSE(sprite->IsParsePending());
        EXPECT_FALSE(timeline->frames.empty()) << "a sprite always has a frame";
        EXPECT_EQ(timeline->bodyLength, static_cast<int32_t>(c.body.Bytes().size()));
    }
}

// A pending sprite is parsed by a parser of its own, later; the same body parsed at once
// (through a reader over borrowed bytes, which a sprite cannot keep) must give the same
// timeline and the same reports.
TEST(SpriteDefinition, ALazyParseGivesTheTimelineAndReportsOfAnEagerOne) {
    const ClipActions handlers{.records = {ClipAction{.eventFlags = Ev::Load, .actions = kAction},
                                           ClipAction{.eventFlags = Ev::KeyPress, .keyCode = 32, .actions = {1, 2}}}};
    const struct {
        const char* what;
        TagStream body;
        std::optional<uint16_t> declaredFrames;
    } cases[] = {
        {"frames of commands, actions and labels",
         TagStream()
             .FrameLabel("Start", true)
             .Add(Code::PlaceObject2, TestSwf::PlaceObject2Body(Place{.characterId = 4, .name = "ball"}, handlers))
             .DoAction(kAction)
             .ShowFrame()
             .Add(Code::PlaceObject, TestSwf::PlaceObjectBody(2, 3, TestSwf::Matrix::Scale(2, 0.5, 10, 20)))
             .RemoveObject2(1)
             .FrameLabel("end")
             .ShowFrame()
             .ShowFrame()
             .End(),
         std::nullopt},
        {"records after the last frame", TagStream().ShowFrame().PlaceObject2(Place{.characterId = 1}).End(),
         std::nullopt},
        {"a frame count that disagrees", TagStream().ShowFrame().ShowFrame().End(), 5},
        {"a malformed placement and a bad clip action",
         TagStream()
             .Add(Code::PlaceObject2, Bytes{0x02})
             .Add(Code::PlaceObject2,
                  TestSwf::PlaceObject2Body(
                      Place{}, ClipActions{.records = {ClipAction{.eventFlags = Ev::KeyPress, .declaredSize = 0}}}))
             .ShowFrame()
             .End(),
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SwfBuilder builder;
        builder.Version(8);
        builder.Tags().DefineSprite(9, c.body, c.declaredFrames).ShowFrame().End();
        Parsed lazy = ParseBuilder(builder);
        auto lazySprite = SpriteOf(*lazy.movie, 9);
        ASSERT_TRUE(lazySprite);
        ASSERT_TRUE(lazySprite->IsParsePending());
        const std::string lazyTimeline = DescribeTimeline(*lazySprite->GetTimeline());

        // The same DefineSprite tag body (id, frame count, the sprite's tags) at the same
        // offsets, so that reports name the same positions.
        const std::vector<uint8_t>& body = *lazy.movie->body;
        const int64_t length = static_cast<int64_t>(c.body.Bytes().size()) + 4;
        const int64_t start = TagStreamOffset(builder) + (length >= 63 ? 6 : 2);
        auto diagnostics = QuietDiagnostics();
        SwfParser parser(diagnostics);
        parser.movie = std::make_shared<SwfMovie>();
        parser.version = 8;
        SwfBitReader borrowed = SwfBitReader(body.data(), static_cast<int64_t>(body.size())).Window(start, length);
        testing::internal::CaptureStderr();
        parser.DefineSprite(borrowed, 0);
        testing::internal::GetCapturedStderr();
        auto eagerSprite = SpriteOf(*parser.movie, 9);
        ASSERT_TRUE(eagerSprite);
        EXPECT_FALSE(eagerSprite->IsParsePending());

        EXPECT_EQ(lazyTimeline, DescribeTimeline(*eagerSprite->GetTimeline()));
        EXPECT_EQ(lazy.diagnostics->IssueLines(), diagnostics->IssueLines());
    }
}

// Sprite `first` holds sprite first + 1, and so on; every body ends with ShowFrame, End.
TagStream Nest(int levels, uint16_t first) {
    TagStream body;
    body.ShowFrame().End();
    for (int level = levels - 1; level >= 0; --level) {
        TagStream outer;
        outer.DefineSprite(static_cast<uint16_t>(first + level), body).ShowFrame().End();
        body = outer;
    }
    return body;
}

TEST(SpriteDefinition, SpritesNestedPastSixteenLevelsStopAtTheLimit) {
    const struct {
        int levels;
        bool limitReached;
    } cases[] = {{16, false}, {17, true}, {20, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.levels << " levels");
        SwfBuilder builder;
        builder.Tags().AddRaw(Nest(c.levels, 1).Bytes());
        Parsed p = ParseBuilder(builder);
        for (uint16_t id = 1; id <= 16; ++id) {
            auto sprite = SpriteOf(*p.movie, id);
            ASSERT_TRUE(sprite) << id;
            EXPECT_EQ(sprite->GetTimeline()->frames.size(), 1u) << id;
            EXPECT_FALSE(sprite->GetTimeline()->incomplete) << id;
        }
        auto innermost = SpriteOf(*p.movie, 17);
        EXPECT_EQ(innermost != nullptr, c.limitReached);
        if (innermost) {
            EXPECT_FALSE(innermost->IsParsePending());
            EXPECT_TRUE(innermost->GetTimeline()->frames.empty()) << "body skipped";
        }
        EXPECT_FALSE(p.movie->GetCharacter(18)) << "nothing below the limit is read";
        const std::vector<std::string> expected =
            c.limitReached ? std::vector<std::string>{"DefineSprite 17 exceeds the nesting limit of 16; body skipped."}
                           : std::vector<std::string>{};
        EXPECT_EQ(p.ParserIssues(), expected);
    }
}

TEST(SpriteDefinition, TheDeclaredFrameCountIsCheckedButNeverApplied) {
    const struct {
        const char* what;
        TagStream body;
        uint16_t declared;
        size_t frames;
        const char* report;
    } cases[] = {
        {"3 declared, 2 shown", TagStream().ShowFrame().ShowFrame().End(), 3, 2,
         "Sprite 7 declares 3 frames but contains 2."},
        {"2 declared, 2 shown", TagStream().ShowFrame().ShowFrame().End(), 2, 2, nullptr},
        {"0 declared", TagStream().ShowFrame().ShowFrame().End(), 0, 2, nullptr},
        {"nothing but End", TagStream().End(), 1, 1, nullptr},
        {"nothing but End, 2 declared", TagStream().End(), 2, 1, "Sprite 7 declares 2 frames but contains 1."},
        {"parsed at once", TagStream().Add(200).ShowFrame().End(), 4, 1, "Sprite 7 declares 4 frames but contains 1."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Parsed p = ParseTags(TagStream().DefineSprite(7, c.body, c.declared).ShowFrame().End());
        auto sprite = SpriteOf(*p.movie, 7);
        ASSERT_TRUE(sprite);
        const std::shared_ptr<SwfTimeline> timeline = sprite->GetTimeline();
        EXPECT_EQ(timeline->frames.size(), c.frames);
        EXPECT_EQ(timeline->declaredFrameCount, c.declared);
        const std::vector<std::string> reports = p.ParserIssues();
        if (c.report) {
            EXPECT_EQ(reports, std::vector<std::string>{c.report});
        } else {
            EXPECT_EQ(reports, std::vector<std::string>{});
        }
    }
}

TEST(SpriteDefinition, ABodyWithoutEndOrWithRecordsAfterItsLastFrameIsIncomplete) {
    const struct {
        const char* what;
        TagStream body;
        bool incomplete;
        size_t frames;
    } cases[] = {
        {"no End", TagStream().ShowFrame().PlaceObject2(Place{.characterId = 1}).ShowFrame(), true, 2},
        {"records after the last ShowFrame", TagStream().ShowFrame().PlaceObject2(Place{.characterId = 1}).End(), true,
         2},
        {"ends with ShowFrame", TagStream().PlaceObject2(Place{.characterId = 1}).ShowFrame().End(), false, 1},
        {"one frame of records, no ShowFrame", TagStream().PlaceObject2(Place{.characterId = 1}).End(), false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Parsed p = ParseTags(TagStream().DefineSprite(2, c.body).ShowFrame().End());
        auto sprite = SpriteOf(*p.movie, 2);
        ASSERT_TRUE(sprite);
        const std::shared_ptr<SwfTimeline> timeline = sprite->GetTimeline();
        EXPECT_EQ(timeline->incomplete, c.incomplete);
        EXPECT_EQ(timeline->frames.size(), c.frames);
        EXPECT_FALSE(p.Main().incomplete) << "the main timeline is not affected";
    }
}

TEST(SpriteDefinition, ASpriteIsRegisteredWithItsNamesAndAShortTagFails) {
    TagStream tags;
    tags.ExportAssets({{4, "Walker"}})
        .DefineSprite(4, TagStream().ShowFrame().End())
        .Add(Code::DefineSprite, Bytes{4, 0, 1});
    tags.ShowFrame().End();
    SwfBuilder builder;
    builder.Tags().AddRaw(tags.Bytes());
    Parsed p = ParseBuilder(builder);
    auto sprite = SpriteOf(*p.movie, 4);
    ASSERT_TRUE(sprite) << "the short second definition does not replace the first";
    EXPECT_EQ(sprite->exportName, u"Walker");
    const std::vector<std::string> issues = p.ParserIssues();
    ASSERT_EQ(issues.size(), 1u);
    EXPECT_EQ(issues[0].rfind("DefineSprite at offset ", 0), 0u) << issues[0];
    EXPECT_NE(issues[0].find(" is malformed: "), std::string::npos) << issues[0];
}

}  // namespace
