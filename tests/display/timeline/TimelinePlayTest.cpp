// Writer-made timelines played frame by frame: what each frame does to the children, the
// order of a frame's records, stepping, stopping and looping.

#include <gtest/gtest.h>

#include "tests/display/timeline/TimelineFixtures.h"
#include "tests/support/swfwriter/PlaceWriter.h"

namespace {

using namespace TimelineTest;
using TestSwf::Place;

constexpr uint16_t Square = 1;
constexpr uint16_t Disc = 2;
constexpr uint16_t Sprite = 10;

TestSwf::Matrix Translate(int32_t x, int32_t y) {
    TestSwf::Matrix m;
    m.translateX = x;
    m.translateY = y;
    return m;
}

const std::vector<uint8_t> kStop = {0x07, 0x00};

// Frame 0: Square at depth 1, Disc at depth 3, an action. Frame 1: depth 1 moves to 300,40.
// Frame 2: depth 3 removed, the two-frame sprite "inner" placed at depth 2.
// Frame 3: a Disc replaces the Square at depth 1.
TestSwf::SwfBuilder FourFrameMovie() {
    TestSwf::SwfBuilder builder;
    builder.Version(8);
    TestSwf::TagStream& tags = builder.Tags();
    tags.DefineShape(Square, {0, 200, 0, 200}, {255, 0, 0, 255});
    tags.DefineShape(Disc, {0, 100, 0, 100}, {0, 0, 255, 255});
    TestSwf::TagStream spriteBody;
    spriteBody.PlaceObject2(Place{.depth = 1, .characterId = Square, .name = "innerSquare"});
    spriteBody.ShowFrame().ShowFrame().End();
    tags.DefineSprite(Sprite, spriteBody);

    tags.PlaceObject2(Place{.depth = 1, .characterId = Square, .matrix = Translate(100, 200), .name = "a"});
    tags.PlaceObject2(Place{.depth = 3, .characterId = Disc, .name = "b"});
    tags.DoAction(kStop);
    tags.ShowFrame();
    tags.PlaceObject2(Place{.depth = 1, .move = true, .matrix = Translate(300, 40)});
    tags.ShowFrame();
    tags.RemoveObject2(3);
    tags.PlaceObject2(Place{.depth = 2, .characterId = Sprite, .name = "inner"});
    tags.ShowFrame();
    tags.RemoveObject2(1);
    tags.PlaceObject2(Place{.depth = 1, .characterId = Disc, .name = "c"});
    tags.ShowFrame();
    tags.End();
    return builder;
}

struct PlayedMovie {
    TimelineHost* host;
    MovieClip* root;
};

PlayedMovie LoadFourFrameMovie(bool avm1Rules = true) {
    auto movie = ParseMovie(FourFrameMovie());
    EXPECT_TRUE(movie && movie->mainTimeline);
    auto* host = GcNew<TimelineHost>(movie);
    host->avm1Rules = avm1Rules;
    MovieClip* root = NamedClip(host, "root", movie->mainTimeline);
    return {host, root};
}

TEST(TimelinePlay, PlacesMovesRemovesAndReplacesChildrenFrameByFrame) {
    auto [host, root] = LoadFourFrameMovie();
    ASSERT_EQ(root->GetTimeline()->frames.size(), 4u);
    EXPECT_FALSE(root->constructed);

    root->AdvanceFrame();  // constructs frame 0
    EXPECT_TRUE(root->constructed);
    EXPECT_EQ(root->currentFrame, 0);
    ASSERT_EQ(DepthsOf(*root), (std::vector<int32_t>{1, 3}));
    DisplayObject* square = root->GetChildAtDepth(1);
    EXPECT_EQ(square->characterId, Square);
    EXPECT_EQ(square->GetMatrix(), Translation(100, 200));

    root->AdvanceFrame();
    EXPECT_EQ(root->currentFrame, 1);
    EXPECT_EQ(root->GetChildAtDepth(1), square) << "a move keeps the object";
    EXPECT_EQ(square->GetMatrix(), Translation(300, 40));

    root->AdvanceFrame();
    EXPECT_EQ(root->currentFrame, 2);
    ASSERT_EQ(DepthsOf(*root), (std::vector<int32_t>{1, 2}));
    MovieClip* inner = root->GetChildAtDepth(2)->AsMovieClip();
    ASSERT_NE(inner, nullptr);
    EXPECT_FALSE(inner->constructed) << "the step's snapshot of children predates the placement";

    root->AdvanceFrame();
    EXPECT_EQ(root->currentFrame, 3);
    DisplayObject* replacement = root->GetChildAtDepth(1);
    ASSERT_NE(replacement, nullptr);
    EXPECT_NE(replacement, square);
    EXPECT_EQ(replacement->characterId, Disc);
    EXPECT_EQ(square->parent, nullptr);
    EXPECT_TRUE(inner->constructed) << "the child is built by the advance after its placement";
    EXPECT_EQ(inner->currentFrame, 0);
    EXPECT_EQ(DepthsOf(*inner), (std::vector<int32_t>{1}));
}

TEST(TimelinePlay, LoopsFromTheLastFrameBackToTheFirstFramesChildren) {
    auto [host, root] = LoadFourFrameMovie();
    for (int i = 0; i < 4; ++i) root->AdvanceFrame();
    ASSERT_EQ(root->currentFrame, 3);
    MovieClip* inner = root->GetChildAtDepth(2)->AsMovieClip();
    host->log.clear();

    root->AdvanceFrame();
    EXPECT_EQ(root->currentFrame, 0);
    EXPECT_TRUE(root->playing);
    EXPECT_EQ(DepthsOf(*root), (std::vector<int32_t>{1, 3}));
    EXPECT_EQ(root->GetChildAtDepth(1)->characterId, Square);
    EXPECT_EQ(root->GetChildAtDepth(1)->GetMatrix(), Translation(100, 200));
    EXPECT_EQ(inner->parent, nullptr);
    EXPECT_TRUE(inner->unloaded);
    EXPECT_EQ(host->Only("Actions"), (std::vector<std::string>{"Actions root x1"})) << "frame 0's actions run again";
    EXPECT_EQ(root->loopingGoto, 0);

    root->AdvanceFrame();
    EXPECT_EQ(root->currentFrame, 1);
}

TEST(TimelinePlay, ConstructionRunsTheFirstFrameWithoutEnterFrameThenEachStepRaisesIt) {
    auto [host, root] = LoadFourFrameMovie();
    root->AdvanceFrame();
    EXPECT_EQ(host->Only("EnterFrame"), std::vector<std::string>{});
    EXPECT_EQ(host->Only("AddToExecutionList"), (std::vector<std::string>{"AddToExecutionList root"}));
    root->AdvanceFrame();
    root->AdvanceFrame();
    EXPECT_EQ(host->Only("EnterFrame"), (std::vector<std::string>{"EnterFrame root", "EnterFrame root"}));
    // The clip placed on frame 2 is built by the next advance, then steps with its parent.
    host->log.clear();
    root->AdvanceFrame();
    EXPECT_EQ(host->Only("EnterFrame"), (std::vector<std::string>{"EnterFrame root"}));
    EXPECT_EQ(host->Only("AddToExecutionList"), (std::vector<std::string>{"AddToExecutionList inner"}));

}

TEST(TimelinePlay, AFrameFollowsTheFileOrderOfItsRecords) {
    TestSwf::SwfBuilder builder;
    builder.Version(8);
    TestSwf::TagStream& tags = builder.Tags();
    tags.DefineShape(Square, {0, 200, 0, 200}, {255, 0, 0, 255});
    tags.DoAction(kStop);
    tags.PlaceObject2(Place{.depth = 1, .characterId = Square});
    tags.DoAction(kStop);
    tags.ShowFrame().End();
    auto movie = ParseMovie(builder);
    ASSERT_TRUE(movie);
    auto* host = GcNew<TimelineHost>(movie);
    MovieClip* root = NamedClip(host, "root", movie->mainTimeline);
    root->ConstructFrame();
    std::vector<std::string> order;
    for (const std::string& entry : host->log)
        if (entry.rfind("Actions", 0) == 0 || entry.rfind("InstantiateFrom", 0) == 0) order.push_back(entry);
    EXPECT_EQ(order, (std::vector<std::string>{"Actions root x1", "InstantiateFrom 1", "Actions root x1"}));
}

TEST(TimelinePlay, AFrameWithoutOrderedRecordsPlacesBeforeSoundsAndActions) {
    auto timeline = EmptyFrames(1);
    auto frame = std::make_shared<SwfFrame>(*timeline->frames[0]);
    frame->actions.push_back(frame->actions[0]);
    frame->startSounds.push_back(nullptr);
    frame->soundStreamBlock = std::make_shared<const std::vector<uint8_t>>(std::vector<uint8_t>{1});
    frame->placeCommands.push_back(Placement(4, Disc));
    ASSERT_TRUE(frame->order.empty());
    timeline->frames[0] = frame;
    auto* host = GcNew<TimelineHost>();
    MovieClip* clip = NamedClip(host, "clip", timeline);
    clip->ConstructFrame();
    EXPECT_EQ(host->log, (std::vector<std::string>{"AddToExecutionList clip", "InstantiateFrom 2",
                                                   "BindTimelineChild Leaf", "OnTimelineChildAdded", "Sound",
                                                   "StreamBlock 0", "Actions clip x2"}));
}

TEST(TimelinePlay, EnteringAFrameSkipsRecordsWhoseIndexIsInvalid) {
    auto timeline = EmptyFrames(1);
    auto frame = std::make_shared<SwfFrame>(*timeline->frames[0]);
    frame->order = {{SwfFrameItem::Action, -1}, {SwfFrameItem::Action, 5}, {SwfFrameItem::PlaceCommand, 0},
                    {SwfFrameItem::SoundStream, 0}, {SwfFrameItem::InitAction, 0}, {SwfFrameItem::StartSound, 0},
                    {SwfFrameItem::Action, 0}};
    timeline->frames[0] = frame;
    auto* host = GcNew<TimelineHost>();
    MovieClip* clip = NamedClip(host, "clip", timeline);
    clip->EnterFrame(0, true, true);
    clip->EnterFrame(1, true, true);
    clip->EnterFrame(-1, true, true);
    EXPECT_EQ(host->log, (std::vector<std::string>{"Actions clip x1"}));
}

TEST(TimelinePlay, StopKeepsRaisingEnterFrameWithoutMovingAndStopsTheStreamSound) {
    auto* host = GcNew<TimelineHost>();
    MovieClip* clip = NamedClip(host, "clip", EmptyFrames(3));
    clip->AdvanceFrame();
    clip->AdvanceFrame();
    ASSERT_EQ(clip->currentFrame, 1);
    clip->Stop();
    EXPECT_FALSE(clip->playing);
    host->log.clear();
    clip->AdvanceFrame();
    clip->AdvanceFrame();
    EXPECT_EQ(clip->currentFrame, 1);
    EXPECT_EQ(host->log, (std::vector<std::string>{"EnterFrame clip", "EnterFrame clip"}));
    clip->playing = 1;
    clip->AdvanceFrame();
    EXPECT_EQ(clip->currentFrame, 2);
}

TEST(TimelinePlay, StopReportsToTheAudioHost) {
    auto* host = GcNew<TimelineHost>();
    MovieClip* clip = NamedClip(host, "clip", EmptyFrames(2));
    clip->Stop();
    EXPECT_EQ(host->log, (std::vector<std::string>{"StopStreamSound clip"}));
}

TEST(TimelinePlay, AOneFrameClipRaisesEnterFrameEveryStepAndNeverEntersItsFrameAgain) {
    auto* host = GcNew<TimelineHost>();
    auto timeline = std::make_shared<SwfTimeline>();
    auto frame = std::make_shared<SwfFrame>();
    frame->AddPlaceCommand(Placement(1, Square));
    frame->AddAction(std::make_shared<const std::vector<uint8_t>>(std::vector<uint8_t>{0x00}));
    timeline->frames.push_back(frame);
    MovieClip* clip = NamedClip(host, "clip", timeline);
    for (int i = 0; i < 4; ++i) clip->AdvanceFrame();
    EXPECT_EQ(clip->currentFrame, 0);
    EXPECT_EQ(host->Only("EnterFrame").size(), 3u);
    EXPECT_EQ(host->Only("Actions").size(), 1u);
    EXPECT_EQ(host->Only("InstantiateFrom").size(), 1u);
    EXPECT_EQ(clip->frameChangeCount, 0u);
}

TEST(TimelinePlay, AClipWithoutFramesOrOwnerStepsHarmlessly) {
    auto* clip = GcNew<MovieClip>(nullptr, nullptr);
    ASSERT_NE(clip->GetTimeline(), nullptr);
    EXPECT_EQ(clip->FrameCount(), 1);
    clip->AdvanceFrame();
    clip->AdvanceFrame();
    clip->RunOwnTimeline();
    clip->Stop();
    EXPECT_TRUE(clip->constructed);
    EXPECT_EQ(clip->currentFrame, 0);
}

TEST(TimelinePlay, RunOwnTimelineStepsOnlyThisClip) {
    auto [host, root] = LoadFourFrameMovie();
    for (int i = 0; i < 3; ++i) root->RunOwnTimeline();
    MovieClip* inner = root->GetChildAtDepth(2)->AsMovieClip();
    ASSERT_NE(inner, nullptr);
    root->RunOwnTimeline();
    EXPECT_EQ(root->currentFrame, 3);
    EXPECT_FALSE(inner->constructed) << "no recursion into children";
    inner->RunOwnTimeline();
    EXPECT_TRUE(inner->constructed);
    EXPECT_EQ(inner->currentFrame, 0);
    inner->RunOwnTimeline();
    EXPECT_EQ(inner->currentFrame, 1);
}

}  // namespace

namespace {

TEST(TimelinePlay, StreamBlocksReportTheFrameTheyBelongTo) {
    TestSwf::SwfBuilder builder;
    builder.Version(8);
    for (int frame = 0; frame < 3; ++frame) builder.Tags().Add(TestSwf::TagCode::SoundStreamBlock, std::vector<uint8_t>{1, 2}).ShowFrame();
    builder.Tags().End();
    auto movie = ParseMovie(builder);
    ASSERT_TRUE(movie);
    auto* host = GcNew<TimelineHost>(movie);
    MovieClip* root = NamedClip(host, "root", movie->mainTimeline);
    for (int i = 0; i < 3; ++i) root->AdvanceFrame();
    std::vector<std::string> blocks;
    for (const std::string& entry : host->log)
        if (entry.rfind("StreamBlock", 0) == 0) blocks.push_back(entry);
    EXPECT_EQ(blocks, (std::vector<std::string>{"StreamBlock 0", "StreamBlock 1", "StreamBlock 2"}));
}

}  // namespace
