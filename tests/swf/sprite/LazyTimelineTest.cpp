// A pending sprite's timeline: parsed once, on the first GetTimeline, under the sprite's
// lock; the action blocks a scan collects before are the very blocks the parse hands out.

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <thread>

#include "SpriteTestSupport.h"
#include "tests/support/swfwriter/PlaceWriter.h"

namespace {

using namespace SpriteTest;
using TestSwf::ClipAction;
using TestSwf::ClipActions;
using TestSwf::Place;
using TestSwf::PlaceExtras;
using TestSwf::SwfBuilder;
using TestSwf::TagStream;
namespace Code = TestSwf::TagCode;
using Bytes = std::vector<uint8_t>;
namespace Flags = TestSwf::FileAttributeFlags;
using Ev = SwfClipEventFlags;

const std::vector<uint8_t> kStop{0x07, 0x00};
const std::vector<uint8_t> kPlay{0x06, 0x00};
const std::vector<uint8_t> kNext{0x04, 0x00};

// Three frames whose action blocks come in this body order: kStop, kPlay (clip action),
// {1, 2} (keyPress clip action), kNext, kPlay (PlaceObject3 clip action).
TagStream ScriptedBody() {
    const ClipActions two{.records = {ClipAction{.eventFlags = Ev::Load, .actions = kPlay},
                                      ClipAction{.eventFlags = Ev::KeyPress, .keyCode = 9, .actions = {1, 2}}}};
    const ClipActions one{.records = {ClipAction{.eventFlags = Ev::EnterFrame, .actions = kPlay}}};
    TagStream body;
    body.DoAction(kStop)
        .Add(Code::PlaceObject2, TestSwf::PlaceObject2Body(Place{.depth = 1, .characterId = 5, .name = "a"}, two))
        .ShowFrame()
        .DoAction(kNext)
        .Add(Code::PlaceObject3, TestSwf::PlaceObject3Body(Place{.depth = 2, .characterId = 5}, {}, one))
        .ShowFrame()
        .PlaceObject2(Place{.depth = 1, .move = true, .ratio = 3})
        .ShowFrame()
        .End();
    return body;
}

std::vector<std::vector<uint8_t>> Contents(const std::vector<SwfByteBlock>& blocks) {
    std::vector<std::vector<uint8_t>> out;
    for (const auto& block : blocks) out.push_back(*block);
    return out;
}

TEST(LazyTimeline, ParsesOnceOnFirstUseAndReportsThen) {
    SwfBuilder builder;
    TagStream body;
    body.Add(Code::PlaceObject2, Bytes{0x02}).ShowFrame().End();
    builder.Tags().DefineSprite(3, body).ShowFrame().End();
    Parsed p = ParseBuilder(builder);
    auto sprite = SpriteOf(*p.movie, 3);
    ASSERT_TRUE(sprite);
    EXPECT_TRUE(sprite->IsParsePending());
    EXPECT_EQ(p.diagnostics->DistinctIssueCount(), 0) << "nothing of the body is read by the movie's parse";

    const std::shared_ptr<SwfTimeline> first = sprite->GetTimeline();
    EXPECT_FALSE(sprite->IsParsePending());
    // Tag stream, DefineSprite header, id and frame count, PlaceObject2 header.
    const std::string warning =
        "PlaceObject2 at offset " + std::to_string(TagStreamOffset(builder) + 2 + 4 + 2) + " is malformed: ";
    const std::vector<std::string> issues = p.ParserIssues();
    ASSERT_EQ(issues.size(), 1u);
    EXPECT_EQ(issues[0].rfind(warning, 0), 0u) << issues[0];

    const std::shared_ptr<SwfTimeline> second = sprite->GetTimeline();
    EXPECT_EQ(first, second);
    EXPECT_EQ(second->frames.size(), 1u);
    EXPECT_EQ(p.diagnostics->IssueCount(SwfDiagnostics::Category::Parser, issues[0]), 1) << "parsed once";
}

TEST(LazyTimeline, ManyThreadsAskingAtOnceSeeOneFinishedParse) {
    TagStream body = ScriptedBody();
    for (int round = 0; round < 20; ++round) {
        Parsed p = ParseTags(TagStream().DefineSprite(1, body).ShowFrame().End());
        auto sprite = SpriteOf(*p.movie, 1);
        ASSERT_TRUE(sprite);
        ASSERT_TRUE(sprite->IsParsePending());

        constexpr int kThreads = 8;
        std::latch start(kThreads);
        std::vector<std::shared_ptr<SwfTimeline>> seen(kThreads);
        std::vector<size_t> frames(kThreads);
        std::vector<size_t> blocks(kThreads);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                start.arrive_and_wait();
                seen[t] = sprite->GetTimeline();
                frames[t] = seen[t]->frames.size();
                blocks[t] = ActionBlocksOf(*seen[t]).size();
            });
        }
        for (std::thread& thread : threads) thread.join();
        for (int t = 0; t < kThreads; ++t) {
            EXPECT_EQ(seen[t], seen[0]);
            // A second run would have added its frames to the same timeline.
            EXPECT_EQ(frames[t], 3u) << "thread " << t;
            EXPECT_EQ(blocks[t], 5u) << "thread " << t;
        }
    }
}

TEST(LazyTimeline, SpritesParsedFromSeveralThreadsEachParseOnce) {
    constexpr uint16_t kSprites = 24;
    TagStream tags;
    for (uint16_t id = 1; id <= kSprites; ++id) {
        TagStream body;
        for (uint16_t f = 0; f < id % 4 + 1; ++f) body.PlaceObject2(Place{.depth = f, .characterId = id}).ShowFrame();
        tags.DefineSprite(id, body.End());
    }
    Parsed p = ParseTags(tags.ShowFrame().End());

    constexpr int kThreads = 4;
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            // Each thread walks the sprites from a different starting point.
            for (uint16_t i = 0; i < kSprites; ++i)
                SpriteOf(*p.movie, static_cast<uint16_t>((i + t * 7) % kSprites + 1))->GetTimeline();
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (uint16_t id = 1; id <= kSprites; ++id) {
        const std::shared_ptr<SwfTimeline> timeline = SpriteOf(*p.movie, id)->GetTimeline();
        ASSERT_EQ(timeline->frames.size(), static_cast<size_t>(id % 4 + 1)) << id;
        for (const auto& frame : timeline->frames) {
            ASSERT_EQ(frame->placeCommands.size(), 1u) << id;
            EXPECT_EQ(frame->placeCommands[0]->characterId, id);
        }
    }
    EXPECT_EQ(p.diagnostics->DistinctIssueCount(), 0);
}

TEST(LazyTimeline, CollectedActionBlocksAreTheObjectsTheTimelineLaterHolds) {
    Parsed p = ParseTags(TagStream().DefineSprite(6, ScriptedBody()).ShowFrame().End());
    auto sprite = SpriteOf(*p.movie, 6);
    ASSERT_TRUE(sprite);

    std::vector<SwfByteBlock> collected{std::make_shared<const std::vector<uint8_t>>()};
    ASSERT_TRUE(sprite->CollectActionBlocks(collected));
    ASSERT_EQ(Contents(collected), (std::vector<std::vector<uint8_t>>{kStop, kPlay, {1, 2}, kNext, kPlay}));
    EXPECT_EQ(p.diagnostics->DistinctIssueCount(), 0);
    EXPECT_TRUE(sprite->IsParsePending()) << "a scan is not the parse";

    std::vector<SwfByteBlock> again;
    ASSERT_TRUE(sprite->CollectActionBlocks(again));
    EXPECT_EQ(again, collected) << "only the first scan records";

    const std::shared_ptr<SwfTimeline> timeline = sprite->GetTimeline();
    EXPECT_EQ(ActionBlocksOf(*timeline), collected);
    ASSERT_EQ(timeline->frames.size(), 3u);
    EXPECT_EQ(timeline->frames[0]->actions.at(0), collected[0]);

    std::vector<SwfByteBlock> late{collected[0]};
    EXPECT_FALSE(sprite->CollectActionBlocks(late));
    EXPECT_TRUE(late.empty());

    // Without a scan first, the parse reads blocks of its own.
    Parsed fresh = ParseTags(TagStream().DefineSprite(6, ScriptedBody()).ShowFrame().End());
    const std::vector<SwfByteBlock> own = ActionBlocksOf(*SpriteOf(*fresh.movie, 6)->GetTimeline());
    ASSERT_EQ(own.size(), collected.size());
    for (size_t i = 0; i < own.size(); ++i) {
        EXPECT_NE(own[i], collected[i]);
        EXPECT_EQ(*own[i], *collected[i]);
    }
}

TEST(LazyTimeline, DoActionIsKeptOrDroppedAsTheMovieStoodAtTheDefinition) {
    const struct {
        const char* what;
        bool as3BeforeSprite;
        bool as3AfterSprite;
        size_t actions;
    } cases[] = {
        {"ActionScript 2", false, false, 1},
        {"ActionScript 3", true, true, 0},
        {"declared ActionScript 3 only after the sprite", false, true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TagStream tags;
        if (c.as3BeforeSprite) tags.FileAttributes(Flags::ActionScript3);
        tags.DefineSprite(2, TagStream().DoAction(kStop).ShowFrame().End());
        if (c.as3AfterSprite && !c.as3BeforeSprite) tags.FileAttributes(Flags::ActionScript3);
        Parsed p = ParseTags(tags.ShowFrame().End(), 9);
        EXPECT_EQ(p.movie->isActionScript3, c.as3AfterSprite);
        auto sprite = SpriteOf(*p.movie, 2);
        ASSERT_TRUE(sprite);
        std::vector<SwfByteBlock> collected;
        ASSERT_TRUE(sprite->CollectActionBlocks(collected));
        EXPECT_EQ(collected.size(), c.actions);
        const std::shared_ptr<SwfTimeline> timeline = sprite->GetTimeline();
        ASSERT_EQ(timeline->frames.size(), 1u);
        EXPECT_EQ(timeline->frames[0]->actions.size(), c.actions);
        EXPECT_EQ(ActionBlocksOf(*timeline), collected);
    }
}

TEST(LazyTimeline, APendingSpriteStillParsesAfterItsMovieIsGone) {
    const ClipActions handler{.records = {ClipAction{.eventFlags = Ev::Load, .actions = kStop}}};
    TagStream body;
    body.Add(Code::PlaceObject2, TestSwf::PlaceObject2Body(Place{.characterId = 4, .name = "hero"}, handler))
        .ShowFrame()
        .End();
    Parsed p = ParseTags(TagStream().DefineSprite(8, body).ShowFrame().End());
    auto sprite = SpriteOf(*p.movie, 8);
    ASSERT_TRUE(sprite);
    std::weak_ptr<SwfMovie> movie = p.movie;
    p.movie.reset();
    ASSERT_TRUE(movie.expired());

    const std::shared_ptr<SwfTimeline> timeline = sprite->GetTimeline();
    ASSERT_EQ(timeline->frames.size(), 1u);
    ASSERT_EQ(timeline->frames[0]->placeCommands.size(), 1u);
    const SwfPlaceCommand& command = *timeline->frames[0]->placeCommands[0];
    EXPECT_EQ(command.characterId, 4);
    ASSERT_TRUE(command.extension);
    EXPECT_EQ(command.extension->placeName, u"hero");
    ASSERT_EQ(command.extension->clipActions.size(), 1u);
    EXPECT_EQ(*command.extension->clipActions[0]->actions, kStop);
    EXPECT_EQ(p.diagnostics->DistinctIssueCount(), 0);
}

TEST(LazyTimeline, AParseThatThrowsIsNotRetriedAndAFailedScanKeepsItsBlocks) {
    auto buffer = std::make_shared<const std::vector<uint8_t>>(std::vector<uint8_t>{1, 2, 3, 4});
    int runs = 0;
    // Reads one block, adds a frame, then fails.
    auto failing = [&, buffer](SwfTimeline& timeline) {
        ++runs;
        SwfBitReader reader(buffer);
        timeline.CurrentFrame().AddAction(reader.ReadBlock(2));
        throw SwfReadException("broken body");
    };

    SwfSpriteCharacter sprite(1);
    sprite.SetLazyParser(failing, buffer.get());
    std::vector<SwfByteBlock> collected;
    EXPECT_TRUE(sprite.CollectActionBlocks(collected)) << "the exception of a scan is swallowed";
    ASSERT_EQ(collected.size(), 1u);
    EXPECT_EQ(*collected[0], (std::vector<uint8_t>{1, 2}));

    EXPECT_THROW(sprite.GetTimeline(), SwfReadException);
    EXPECT_FALSE(sprite.IsParsePending());
    const std::shared_ptr<SwfTimeline> timeline = sprite.GetTimeline();
    EXPECT_EQ(runs, 2) << "one scan and one parse";
    ASSERT_EQ(timeline->frames.size(), 1u) << "what was read before the failure stays";
    EXPECT_EQ(timeline->frames[0]->actions.at(0), collected[0]);
    EXPECT_EQ(SwfByteBlockCache::Current(), nullptr) << "the thread's cache is restored";

    SwfSpriteCharacter unscannable(2);
    unscannable.SetLazyParser([](SwfTimeline& timeline) { timeline.ShowFrame(); }, nullptr);
    EXPECT_FALSE(unscannable.CollectActionBlocks(collected));
    EXPECT_TRUE(collected.empty());
    EXPECT_EQ(unscannable.GetTimeline()->frames.size(), 2u) << "its own parser ran";
}

}  // namespace
