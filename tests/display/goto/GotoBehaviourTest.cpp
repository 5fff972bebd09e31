// What a goto does besides rebuilding the children: the playing flag, frames past the
// end, actions and init actions of skipped and target frames, the order of the target
// frame's records, which children a rewind keeps, the loop back to frame 0, and the
// frame-step operations.

#include <gtest/gtest.h>

#include "tests/display/goto/GotoFixtures.h"

namespace {

using namespace GotoTest;

constexpr uint16_t Shape = 5;
constexpr uint16_t OtherShape = 6;
constexpr uint16_t Sprite = 20;

// `count` frames, each with one DoAction block; frame 0 places Shape at depth 1.
std::shared_ptr<SwfTimeline> ActionFrames(int count) {
    auto timeline = Frames(count);
    FrameOf(timeline, 0).AddPlaceCommand(PlaceAt(1, Shape, 10, 20));
    for (int i = 0; i < count; ++i) FrameOf(timeline, i).AddAction(std::make_shared<const std::vector<uint8_t>>(OneAction()));
    return timeline;
}

TEST(Goto, ToTheCurrentFrameOfAConstructedClipOnlyChangesThePlayingFlag) {
    auto* host = GcNew<GotoHost>();
    MovieClip* root = NamedClip(host, "root", ActionFrames(3));
    root->GotoFrame(1, false);
    DisplayObject* child = root->GetChildAtDepth(1);
    const uint32_t changes = root->frameChangeCount;
    host->log.clear();

    root->GotoFrame(1, true);
    EXPECT_FALSE(root->playing);
    EXPECT_EQ(host->log, std::vector<std::string>{"StopStreamSound root"});
    root->GotoFrame(1, false);
    EXPECT_TRUE(root->playing);
    EXPECT_EQ(host->log.size(), 1u) << "goto-and-play to the current frame calls nothing";
    EXPECT_EQ(root->frameChangeCount, changes);
    EXPECT_EQ(root->GetChildAtDepth(1), child);

    root->Stop();
    root->playLock = 1;
    root->GotoFrame(0, false);
    EXPECT_FALSE(root->playing) << "the play lock keeps a goto-and-play from starting the clip";
    EXPECT_EQ(root->currentFrame, 0);
}

TEST(Goto, AndStopPastTheLastFrameGoesToTheLastFrameWithoutItsActions) {
    auto timeline = ActionFrames(4);
    FrameOf(timeline, 3).AddPlaceCommand(PlaceAt(2, OtherShape));
    for (int start : {-1, 0, 3}) {  // -1: not constructed yet
        auto* host = GcNew<GotoHost>();
        MovieClip* root = NamedClip(host, "root", timeline);
        if (start >= 0) root->GotoFrame(start, true);
        host->log.clear();
        root->GotoFrame(99, true);
        EXPECT_EQ(root->currentFrame, 3) << start;
        EXPECT_TRUE(root->constructed);
        EXPECT_EQ(host->Only("Actions"), std::vector<std::string>{}) << start;
        EXPECT_EQ(DepthsOf(*root), (std::vector<int32_t>{1, 2})) << start;
    }
    auto* host = GcNew<GotoHost>();
    MovieClip* root = NamedClip(host, "root", timeline);
    root->GotoFrame(0, true);
    host->log.clear();
    root->GotoFrame(3, true);
    EXPECT_EQ(host->Only("Actions"), std::vector<std::string>{"Actions root x1"}) << "a goto inside the timeline";
}

TEST(Goto, TheFirstGotoToFrameZeroConstructsTheClipAndItsChildren) {
    auto* host = GcNew<GotoHost>();
    host->spriteTimelines[Sprite] = EmptyFrames(2);
    auto timeline = ActionFrames(2);
    FrameOf(timeline, 0).AddPlaceCommand(Named(PlaceAt(3, Sprite), "inner"));
    MovieClip* root = NamedClip(host, "root", timeline);
    root->GotoFrame(0, true);
    EXPECT_TRUE(root->constructed);
    MovieClip* inner = root->GetChildAtDepth(3)->AsMovieClip();
    ASSERT_NE(inner, nullptr);
    EXPECT_TRUE(inner->constructed);
    EXPECT_EQ(host->Only("Actions"), (std::vector<std::string>{"Actions root x1", "Actions inner x1"}));
    EXPECT_EQ(host->Only("AddToExecutionList"),
              (std::vector<std::string>{"AddToExecutionList root", "AddToExecutionList inner"}));
}

TEST(Goto, ForwardSkipsTheActionsOfFramesInBetweenButRunsTheirInitActions) {
    auto timeline = ActionFrames(5);
    auto block = std::make_shared<SwfInitActionBlock>();
    block->spriteId = 7;
    FrameOf(timeline, 2).AddInitAction(block);
    auto* host = GcNew<GotoHost>();
    MovieClip* root = NamedClip(host, "root", timeline);
    root->GotoFrame(0, true);
    host->log.clear();
    root->GotoFrame(4, true);
    EXPECT_EQ(host->Only("Actions"), std::vector<std::string>{"Actions root x1"});
    EXPECT_EQ(host->Only("InitActions"), std::vector<std::string>{"InitActions 7"});
}

TEST(Goto, EntersTheTargetFrameInTheOrderOfItsRules) {
    struct Case {
        bool avm1;
        bool ordered;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        // AVM1: the frame's removals first, then its other records in file order.
        {true, true, {"OnTimelineChildRemoved frame=0", "InstantiateFrom 6", "Actions root x1"}},
        // Other rules: actions and sounds, then the place commands in file order.
        {false, true, {"Actions root x1", "InstantiateFrom 6", "OnTimelineChildRemoved frame=0"}},
        // A frame without a record list: actions before its place commands.
        {true, false, {"Actions root x1", "InstantiateFrom 6", "OnTimelineChildRemoved frame=0"}},
        {false, false, {"Actions root x1", "InstantiateFrom 6", "OnTimelineChildRemoved frame=0"}},
    };
    for (const Case& c : cases) {
        auto timeline = Frames(2);
        FrameOf(timeline, 0).AddPlaceCommand(PlaceAt(1, Shape));
        SwfFrame& target = FrameOf(timeline, 1);
        auto action = std::make_shared<const std::vector<uint8_t>>(OneAction());
        if (c.ordered) {
            target.AddPlaceCommand(PlaceAt(2, OtherShape));
            target.AddAction(action);
            target.AddPlaceCommand(Remove(1));
        } else {
            target.placeCommands = {PlaceAt(2, OtherShape), Remove(1)};
            target.actions = {action};
        }
        auto* host = GcNew<GotoHost>();
        host->avm1Rules = c.avm1;
        MovieClip* root = NamedClip(host, "root", timeline);
        root->GotoFrame(0, true);
        host->log.clear();
        root->GotoFrame(1, true);
        std::vector<std::string> seen;
        for (const std::string& entry : host->log)
            if (entry.rfind("Actions", 0) == 0 || entry.rfind("InstantiateFrom", 0) == 0 ||
                entry.rfind("OnTimelineChildRemoved", 0) == 0)
                seen.push_back(entry);
        EXPECT_EQ(seen, c.expected) << "avm1=" << c.avm1 << " ordered=" << c.ordered;
        EXPECT_EQ(DepthsOf(*root), std::vector<int32_t>{2});
    }
}

TEST(Goto, ForwardCollectsTheChildClipsItRemovesAndBackwardDoesNot) {
    auto timeline = Frames(4);
    FrameOf(timeline, 0).AddPlaceCommand(Named(PlaceAt(1, Sprite), "early"));
    FrameOf(timeline, 2).AddPlaceCommand(Remove(1));
    FrameOf(timeline, 3).AddPlaceCommand(Named(PlaceAt(2, Sprite), "late"));
    auto* host = GcNew<GotoHost>();
    host->spriteTimelines[Sprite] = EmptyFrames(1);
    MovieClip* root = NamedClip(host, "root", timeline);
    root->GotoFrame(0, true);
    MovieClip* early = root->GetChildAtDepth(1)->AsMovieClip();

    root->GotoFrame(3, true);
    EXPECT_EQ(root->removedDuringGoto, std::vector<MovieClip*>{early});
    EXPECT_EQ(root->collectRemoved, 0);
    EXPECT_EQ(root->frameBeingLeft, -1);
    std::vector<MovieClip*> taken;
    root->TakeRemovedClips(taken);
    EXPECT_EQ(taken, std::vector<MovieClip*>{early});

    MovieClip* late = root->GetChildAtDepth(2)->AsMovieClip();
    root->GotoFrame(1, true);
    EXPECT_EQ(late->parent, nullptr);
    EXPECT_TRUE(root->removedDuringGoto.empty());
}

// Frame 0 places the object that frame 1 shows after `change`; a goto from frame 1 back
// to frame 0 must bring back frame 0's object.
struct RewindCase {
    const char* what;
    std::vector<std::shared_ptr<SwfPlaceCommand>> frame0;
    std::vector<std::shared_ptr<SwfPlaceCommand>> frame1;
    bool kept;
};

std::shared_ptr<SwfPlaceCommand> WithRatio(std::shared_ptr<SwfPlaceCommand> command, uint16_t ratio) {
    command->hasRatio = true;
    command->ratio = ratio;
    return command;
}

std::shared_ptr<SwfPlaceCommand> WithClipDepth(std::shared_ptr<SwfPlaceCommand> command, uint32_t clipDepth) {
    command->hasClipDepth = true;
    command->clipDepth = clipDepth;
    return command;
}

TEST(Goto, BackwardKeepsOnlyChildrenThatMatchThePlacementInEffectAtTheTarget) {
    const RewindCase cases[] = {
        {"moved only", {PlaceAt(1, Shape, 10, 20)}, {MoveTo(1, 30, 40)}, true},
        {"re-placed alike", {PlaceAt(1, Shape, 10, 20)}, {Remove(1), PlaceAt(1, Shape, 50, 60)}, true},
        {"character changed", {PlaceAt(1, Shape)}, {Remove(1), PlaceAt(1, OtherShape)}, false},
        {"ratio changed", {PlaceAt(1, Shape)}, {Remove(1), WithRatio(PlaceAt(1, Shape), 300)}, false},
        {"clip depth changed", {WithClipDepth(PlaceAt(1, Shape), 4)}, {Remove(1), PlaceAt(1, Shape)}, false},
        {"name changed", {Named(PlaceAt(1, Shape), "a")}, {Remove(1), Named(PlaceAt(1, Shape), "b")}, false},
        {"name added", {PlaceAt(1, Shape)}, {Remove(1), Named(PlaceAt(1, Shape), "b")}, false},
        {"shape became a clip", {PlaceAt(1, Shape)}, {Remove(1), PlaceAt(1, Sprite)}, false},
        {"clip became a shape", {PlaceAt(1, Sprite)}, {Remove(1), PlaceAt(1, Shape)}, false},
        {"clip kept", {Named(PlaceAt(1, Sprite), "c")}, {MoveTo(1, 5, 5)}, true},
    };
    for (bool avm1 : {true, false}) {
        for (const RewindCase& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (avm1 ? " (AVM1)" : " (other)"));
            auto timeline = Frames(2);
            for (const auto& command : c.frame0) FrameOf(timeline, 0).AddPlaceCommand(command);
            for (const auto& command : c.frame1) FrameOf(timeline, 1).AddPlaceCommand(command);
            auto* host = GcNew<GotoHost>();
            host->avm1Rules = avm1;
            host->spriteTimelines[Sprite] = EmptyFrames(1);
            MovieClip* reference = NamedClip(host, "reference", timeline);
            reference->GotoFrame(0, true);
            const std::vector<ChildRecord> expected = Record(reference);

            MovieClip* root = NamedClip(host, "root", timeline);
            root->GotoFrame(0, true);
            root->GotoFrame(1, true);
            DisplayObject* before = root->GetChildAtDepth(1);
            root->GotoFrame(0, true);
            EXPECT_EQ(root->GetChildAtDepth(1) == before, c.kept);
            EXPECT_EQ(Record(root), expected);
        }
    }
}

TEST(Goto, BackwardResetsAKeptChildToItsPlacement) {
    auto timeline = Frames(2);
    FrameOf(timeline, 0).AddPlaceCommand(PlaceAt(1, Shape, 10, 20));
    auto move = MoveTo(1, 30, 40);
    SwfColorTransform tint;
    tint.redMultiplier = 0.5f;
    move->hasColorTransform = true;
    move->SetColorTransform(tint);
    move->hasFilterList = true;
    move->SetFilters({std::make_shared<SwfFilter>()});
    move->hasBlendMode = true;
    move->blendMode = 3;
    move->hasCacheAsBitmap = true;
    move->cacheAsBitmap = true;
    move->hasVisible = true;
    move->visible = false;
    move->hasBackgroundColor = true;
    move->EnsureExtension().opaqueBackground = {1, 2, 3, 255};
    FrameOf(timeline, 1).AddPlaceCommand(move);

    for (bool avm1 : {true, false}) {
        auto* host = GcNew<GotoHost>();
        host->avm1Rules = avm1;
        MovieClip* root = NamedClip(host, "root", timeline);
        root->GotoFrame(1, true);
        DisplayObject* child = root->GetChildAtDepth(1);
        ASSERT_EQ(child->filters.size(), 1u);
        ASSERT_TRUE(child->hasOpaqueBackground);

        root->GotoFrame(0, true);
        ASSERT_EQ(root->GetChildAtDepth(1), child) << "kept";
        EXPECT_EQ(child->GetMatrix(), Translation(10, 20));
        EXPECT_EQ(child->GetColorTransform(), SwfColorTransform{});
        EXPECT_TRUE(child->filters.empty());
        EXPECT_EQ(child->blendMode, 0);
        EXPECT_EQ(child->cacheAsBitmap, 0);
        EXPECT_TRUE(child->IsVisible());
        EXPECT_FALSE(child->hasOpaqueBackground);
    }
}

TEST(Goto, AKeptUnnamedPlacementStillUsesUpItsGeneratedInstanceNumber) {
    auto timeline = Frames(3);
    FrameOf(timeline, 1).AddPlaceCommand(PlaceAt(1, Shape));
    auto* host = GcNew<GotoHost>();
    host->namedCharacters = {Shape};
    MovieClip* root = NamedClip(host, "root", timeline);
    root->GotoFrame(2, true);
    const int before = host->skippedInstanceNumbers;
    root->GotoFrame(1, true);  // the target frame's placement meets the kept object
    EXPECT_EQ(host->skippedInstanceNumbers, before + 1);
}

TEST(Goto, TheLoopBackToFrameZeroKeepsMatchingChildrenUnlessTheTimelineDoesNotLoop) {
    auto timeline = Frames(3);
    FrameOf(timeline, 0).AddPlaceCommand(PlaceAt(1, Shape));
    FrameOf(timeline, 1).AddPlaceCommand(PlaceAt(2, Sprite));
    auto* host = GcNew<GotoHost>();
    host->spriteTimelines[Sprite] = EmptyFrames(1);
    host->deferRemoval = true;
    MovieClip* root = NamedClip(host, "root", timeline);
    for (int i = 0; i < 3; ++i) root->RunOwnTimeline();
    ASSERT_EQ(root->currentFrame, 2);
    DisplayObject* shape = root->GetChildAtDepth(1);
    MovieClip* sprite = root->GetChildAtDepth(2)->AsMovieClip();

    root->RunOwnTimeline();
    EXPECT_EQ(root->currentFrame, 0);
    EXPECT_TRUE(root->playing);
    EXPECT_EQ(root->GetChildAtDepth(1), shape);
    EXPECT_EQ(sprite->unloadDeferredWhileLooping, 1) << "its AVM1 removal was deferred during the loop";
    EXPECT_EQ(root->loopingGoto, 0);

    timeline->noLoop = true;
    root->GotoFrame(2, false);
    root->RunOwnTimeline();
    EXPECT_EQ(root->currentFrame, 2);
    EXPECT_TRUE(root->playing);
}

TEST(Goto, MovieRootNotesTheTargetBeforeTheMove) {
    auto* host = GcNew<GotoHost>();
    MovieClip* root = NamedClip(host, "root", ActionFrames(4));
    root->movieRoot = 1;
    root->GotoFrame(0, true);
    host->log.clear();
    root->GotoFrame(2, true);
    EXPECT_EQ(host->Only("Note"),
              (std::vector<std::string>{"NoteFrameTargeted 2", "NoteFrameTargeted 2", "NoteFrameEntered 2"}));
}

TEST(Goto, NextPrevAndLabelStepWithinTheTimelineAndStop) {
    auto timeline = ActionFrames(3);
    timeline->AddLabel(u"middle", 1);
    FrameOf(timeline, 1).label = u"middle";
    auto* host = GcNew<GotoHost>();
    MovieClip* root = NamedClip(host, "root", timeline);
    root->GotoFrame(0, false);

    root->NextFrame();
    EXPECT_EQ(root->currentFrame, 1);
    EXPECT_FALSE(root->playing);
    root->NextFrame();
    root->NextFrame();
    EXPECT_EQ(root->currentFrame, 2) << "stays on the last frame";
    root->PrevFrame();
    root->PrevFrame();
    root->PrevFrame();
    EXPECT_EQ(root->currentFrame, 0) << "stays on the first frame";

    EXPECT_TRUE(root->GotoLabel(u"MIDDLE", false));
    EXPECT_EQ(root->currentFrame, 1);
    EXPECT_TRUE(root->playing);
    EXPECT_FALSE(root->GotoLabel(u"nowhere", true));
    EXPECT_EQ(root->currentFrame, 1);
    EXPECT_TRUE(root->playing) << "a missing label changes nothing";
}

TEST(Goto, AClipWithoutOwnerMovesWithoutPlacingAnything) {
    auto timeline = ActionFrames(3);
    auto* clip = GcNew<MovieClip>(nullptr, timeline);
    clip->GotoFrame(2, true);
    EXPECT_EQ(clip->currentFrame, 2);
    clip->GotoFrame(0, false);
    EXPECT_EQ(clip->currentFrame, 0);
    EXPECT_TRUE(clip->Children().empty());

    auto* empty = GcNew<MovieClip>(nullptr, nullptr);
    empty->GotoFrame(5, true);
    EXPECT_EQ(empty->currentFrame, 0);
    empty->GotoFrame(-3, true);
    EXPECT_EQ(empty->currentFrame, 0);
}

}  // namespace

namespace {

using namespace GotoTest;

// Commands a file may hold that no authoring tool writes: moves of empty depths,
// placements onto occupied ones, removals of nothing, class-name placements, negative and
// script-range depths, frames with and without record lists. `withSprites` false keeps
// Sprite out (a sprite that places itself nests without end; bounding that nesting is the
// host's part).
std::shared_ptr<SwfTimeline> OddTimeline(Lcg& random, bool withSprites) {
    auto timeline = Frames(1 + int(random.Below(20)));
    const int32_t depths[] = {-3, 0, 1, 2, 3, 4, 16383, 16384, 20000};
    for (auto& frame : timeline->frames) {
        const bool ordered = random.Chance(70);
        const int count = int(random.Below(6));
        for (int i = 0; i < count; ++i) {
            const int32_t depth = depths[random.Below(9)];
            std::shared_ptr<SwfPlaceCommand> command;
            switch (random.Below(6)) {
            case 0: command = Remove(depth); break;
            case 1: command = MoveTo(depth, float(random.Below(100)), 0); break;
            case 2:
                command = Move(depth);
                command->hasCharacter = true;
                command->characterId = uint16_t(1 + random.Below(3));
                break;
            case 3:
                command = std::make_shared<SwfPlaceCommand>();
                command->depth = depth;
                command->hasClassName = true;
                command->EnsureExtension().placeClassName = u"Exported";
                break;
            default: {
                const uint16_t characters[] = {Shape, OtherShape, Sprite};
                command = PlaceAt(depth, characters[random.Below(withSprites ? 3 : 2)]);
                if (random.Chance(30)) command = WithRatio(command, uint16_t(random.Below(2)));
                if (random.Chance(30)) command = Named(command, "x");
                break;
            }
            }
            if (ordered) frame->AddPlaceCommand(command);
            else frame->placeCommands.push_back(command);
        }
        if (random.Chance(30)) {
            auto action = std::make_shared<const std::vector<uint8_t>>(OneAction());
            if (ordered) frame->AddAction(action);
            else frame->actions.push_back(action);
        }
    }
    return timeline;
}

TEST(Goto, OddTimelinesAndAnyOrderOfGotosAndStepsNeverBreakTheClip) {
    for (uint32_t seed = 1; seed <= 150; ++seed) {
        Lcg random{seed};
        auto* host = GcNew<GotoHost>();
        host->avm1Rules = random.Chance(50);
        host->deferRemoval = random.Chance(20);
        host->stacked = random.Chance(30);
        host->unloadCharacters = {Sprite, Shape};
        host->namedCharacters = {Sprite};
        host->spriteTimelines[Sprite] = OddTimeline(random, false);
        auto timeline = OddTimeline(random, true);
        MovieClip* root = NamedClip(host, "root", timeline);
        const int32_t last = std::max(int32_t(timeline->frames.size()) - 1, 0);
        for (int step = 0; step < 60; ++step) {
            switch (random.Below(6)) {
            case 0: root->AdvanceFrame(); break;
            case 1: root->NextFrame(); break;
            case 2: root->PrevFrame(); break;
            default: root->GotoFrame(int32_t(random.Below(30)) - 5, random.Chance(50)); break;
            }
            ASSERT_GE(root->currentFrame, 0) << "seed " << seed;
            ASSERT_LE(root->currentFrame, last) << "seed " << seed;
        }
        EXPECT_LE(MovieClip::PooledKeepSetCount(), MovieClip::MaxPooledKeepSets);
        host->log.clear();
    }
}

}  // namespace
