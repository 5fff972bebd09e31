// The advance order of nested clips, held and deferred clips, unloading, labels and
// loading new content into a clip.

#include <gtest/gtest.h>

#include "tests/display/timeline/TimelineFixtures.h"

namespace {

using namespace TimelineTest;

// root holds clips a (depth 1) and b (depth 2); a holds a1. All have three empty frames.
struct Tree {
    TimelineHost* host;
    MovieClip* root;
    MovieClip* a;
    MovieClip* b;
    MovieClip* a1;
};

Tree BuildTree() {
    auto* host = GcNew<TimelineHost>();
    Tree t{host, NamedClip(host, "root", EmptyFrames(3)), NamedClip(host, "a", EmptyFrames(3)),
           NamedClip(host, "b", EmptyFrames(3)), NamedClip(host, "a1", EmptyFrames(3))};
    t.root->PlaceChildAtDepth(t.a, 1);
    t.root->PlaceChildAtDepth(t.b, 2);
    t.a->PlaceChildAtDepth(t.a1, 1);
    return t;
}

TEST(TimelineAdvance, ConstructsTheWholeTreeOnTheFirstAdvance) {
    Tree t = BuildTree();
    t.root->AdvanceFrame();
    for (MovieClip* clip : {t.root, t.a, t.b, t.a1}) EXPECT_TRUE(clip->constructed) << NameOf(clip);
    EXPECT_EQ(t.host->Only("Actions"),
              (std::vector<std::string>{"Actions root x1", "Actions a x1", "Actions a1 x1", "Actions b x1"}));
}

TEST(TimelineAdvance, StepsParentsBeforeChildrenOrChildrenInReverseUnderAvm2Order) {
    struct Case {
        bool avm2Order;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {false, {"EnterFrame root", "EnterFrame a", "EnterFrame a1", "EnterFrame b"}},
        {true, {"EnterFrame b", "EnterFrame a1", "EnterFrame a", "EnterFrame root"}},
    };
    for (const Case& c : cases) {
        Tree t = BuildTree();
        t.host->avm2Order = c.avm2Order;
        t.root->AdvanceFrame();
        t.host->log.clear();
        t.root->AdvanceFrame();
        EXPECT_EQ(t.host->Only("EnterFrame"), c.expected) << "avm2Order=" << c.avm2Order;
    }
}

TEST(TimelineAdvance, HoldNextAdvanceSkipsExactlyOneAdvanceOfTheClipAndItsChildren) {
    Tree t = BuildTree();
    t.root->AdvanceFrame();
    t.a->holdNextAdvance = 1;
    t.a1->skipOwnStepOnce = 1;
    t.host->log.clear();
    t.root->AdvanceFrame();
    EXPECT_EQ(t.host->Only("EnterFrame"), (std::vector<std::string>{"EnterFrame root", "EnterFrame b"}));
    EXPECT_FALSE(t.a->holdNextAdvance);
    EXPECT_FALSE(t.a1->skipOwnStepOnce) << "descendants' skip flags are cleared too";
    EXPECT_EQ(t.a->currentFrame, 0);
    t.host->log.clear();
    t.root->AdvanceFrame();
    EXPECT_EQ(t.host->Only("EnterFrame"),
              (std::vector<std::string>{"EnterFrame root", "EnterFrame a", "EnterFrame a1", "EnterFrame b"}));
    EXPECT_EQ(t.a->currentFrame, 1);
}

TEST(TimelineAdvance, SkipOwnStepOnceSkipsTheClipsStepButNotItsChildren) {
    Tree t = BuildTree();
    t.root->AdvanceFrame();
    t.a->skipOwnStepOnce = 1;
    t.host->log.clear();
    t.root->AdvanceFrame();
    EXPECT_EQ(t.host->Only("EnterFrame"), (std::vector<std::string>{"EnterFrame root", "EnterFrame a1", "EnterFrame b"}));
    EXPECT_FALSE(t.a->skipOwnStepOnce);
}

TEST(TimelineAdvance, ADeferredClipWaitsUntilItPlays) {
    auto* host = GcNew<TimelineHost>();
    MovieClip* clip = NamedClip(host, "clip", EmptyFrames(2));
    clip->deferredConstruction = 1;
    clip->playing = 0;
    clip->AdvanceFrame();
    clip->RunOwnTimeline();
    EXPECT_FALSE(clip->constructed);
    EXPECT_TRUE(host->log.empty());
    clip->playing = 1;
    clip->AdvanceFrame();
    EXPECT_TRUE(clip->constructed);
    EXPECT_FALSE(clip->deferredConstruction);
}

TEST(TimelineAdvance, AMovieRootReportsEveryFrameItMovesTo) {
    auto* host = GcNew<TimelineHost>();
    MovieClip* clip = NamedClip(host, "clip", EmptyFrames(2));
    clip->movieRoot = 1;
    clip->AdvanceFrame();
    host->log.clear();
    clip->AdvanceFrame();
    EXPECT_EQ(host->log, (std::vector<std::string>{"EnterFrame clip", "NoteFrameTargeted 1", "NoteFrameEntered 1",
                                                   "Actions clip x1"}));
    EXPECT_EQ(clip->frameChangeCount, 1u);
}

TEST(TimelineUnload, UnloadReachesTheDeepestClipsFirstAndEachClipOnce) {
    Tree t = BuildTree();
    t.root->AdvanceFrame();
    t.host->log.clear();
    t.root->OnRemoved();
    EXPECT_EQ(t.host->Only("Unload"), (std::vector<std::string>{"Unload a1", "Unload a", "Unload b", "Unload root"}));
    EXPECT_TRUE(t.root->removed);
    t.host->log.clear();
    MovieClip::RaiseUnloadTree(t.root);
    EXPECT_TRUE(t.host->Only("Unload").empty());
}

TEST(TimelineUnload, AMarkedTreeRaisesNoUnload) {
    Tree t = BuildTree();
    t.root->MarkUnloadedTree();
    for (MovieClip* clip : {t.root, t.a, t.b, t.a1}) EXPECT_TRUE(clip->unloaded) << NameOf(clip);
    MovieClip::RaiseUnloadTree(t.root);
    EXPECT_TRUE(t.host->Only("Unload").empty());
}

TEST(TimelineLabels, FindsTheNearestLabelAtOrBeforeTheCurrentFrame) {
    auto timeline = EmptyFrames(4);
    auto labelled = std::make_shared<SwfFrame>(*timeline->frames[1]);
    labelled->label = u"intro";
    timeline->frames[1] = labelled;
    auto emptyLabel = std::make_shared<SwfFrame>(*timeline->frames[3]);
    emptyLabel->label = u"";
    timeline->frames[3] = emptyLabel;
    auto* clip = GcNew<MovieClip>(nullptr, timeline);

    EXPECT_FALSE(clip->GetCurrentLabel().has_value());
    EXPECT_EQ(clip->GetCurrentFrameLabel(), nullptr);
    clip->currentFrame = 1;
    EXPECT_EQ(clip->GetCurrentFrameLabel(), labelled.get());
    EXPECT_EQ(clip->GetCurrentLabel(), std::u16string(u"intro"));
    clip->currentFrame = 3;
    EXPECT_EQ(clip->GetCurrentFrameLabel(), emptyLabel.get()) << "the frame has a label, though empty";
    EXPECT_EQ(clip->GetCurrentLabel(), std::u16string(u"intro")) << "an empty label is skipped";
    clip->currentFrame = 40;
    EXPECT_EQ(clip->GetCurrentFrameLabel(), nullptr);
    EXPECT_EQ(clip->GetCurrentLabel(), std::u16string(u"intro"));
}

TEST(TimelineReplace, LoadingNewContentRemovesChildrenAndRestartsUnconstructed) {
    Tree t = BuildTree();
    t.root->AdvanceFrame();
    t.root->AdvanceFrame();
    t.root->Stop();
    const uint32_t changes = t.root->frameChangeCount;
    const uint64_t names = DisplayObjectContainer::GlobalNameVersion();
    auto* other = GcNew<TimelineHost>();
    auto next = EmptyFrames(5);
    t.host->log.clear();

    t.root->ReplaceTimeline(other, next, 7, true);
    EXPECT_EQ(t.host->Only("StopStreamSound"), (std::vector<std::string>{"StopStreamSound root"}));
    EXPECT_TRUE(t.root->Children().empty());
    EXPECT_EQ(t.a->parent, nullptr);
    EXPECT_EQ(t.root->GetOwner(), other);
    EXPECT_EQ(t.root->GetTimeline(), next);
    EXPECT_EQ(t.root->movieId, 7);
    EXPECT_TRUE(t.root->movieRoot);
    EXPECT_EQ(t.root->currentFrame, 0);
    EXPECT_TRUE(t.root->playing);
    EXPECT_FALSE(t.root->constructed);
    EXPECT_EQ(t.root->timelineGeneration, 1u);
    EXPECT_EQ(t.root->frameChangeCount, changes + 1);
    EXPECT_GT(DisplayObjectContainer::GlobalNameVersion(), names);
    EXPECT_EQ(other->log, (std::vector<std::string>{"NoteFrameTargeted 0", "NoteFrameEntered 0"}));

    t.root->ReplaceTimeline(other, nullptr, 7, false);
    ASSERT_NE(t.root->GetTimeline(), nullptr);
    EXPECT_TRUE(t.root->GetTimeline()->frames.empty());
}

TEST(TimelineReplace, TakeRemovedClipsEmptiesTheList) {
    Tree t = BuildTree();
    t.root->removedDuringGoto.push_back(t.a);
    std::vector<MovieClip*> taken;
    t.root->TakeRemovedClips(taken);
    EXPECT_EQ(taken, (std::vector<MovieClip*>{t.a}));
    EXPECT_TRUE(t.root->removedDuringGoto.empty());
}

}  // namespace
