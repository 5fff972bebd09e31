// The AVM1 execution list: which clips advance, removed clips leaving the list, clips in
// hidden button states, and the root's Load event; then pending removals.

#include <gtest/gtest.h>

#include <algorithm>

#include "display/button/ButtonObject.h"
#include "display/button/ButtonStateContainer.h"
#include "tests/player/frameloop/FrameLoopFixture.h"

namespace {

using namespace FrameLoopTest;

class ExecutionList : public FrameLoopFixture {
protected:
    void SetUp() override {
        FrameLoopFixture::SetUp();
        recording = false;
        root = MakeRoot(10);
        UseAvm1();
    }

    void RunFrames(int32_t count) {
        Budget budget = Forced(count);
        runtime->RunFramesGuarded(budget);
    }

    std::vector<MovieClip*> ListedClips() const {
        std::vector<MovieClip*> clips;
        for (MovieClip* clip = runtime->avm1ExecutionListHead; clip; clip = clip->nextInExecutionList)
            clips.push_back(clip);
        return clips;
    }

    size_t CountRuns(const std::string& entry) const { return size_t(std::count(log.begin(), log.end(), entry)); }

    MovieClip* root = nullptr;
};

TEST_F(ExecutionList, TheRootJoinsTheListAndConstructedChildrenGoInFrontOfIt) {
    MovieClip* child = MakeClip("child", root, 1, 4);
    RunFrames(1);
    EXPECT_EQ(ListedClips(), (std::vector<MovieClip*>{child, root})) << "newest first";
    RunFrames(2);
    EXPECT_EQ(root->currentFrame, 2);
    EXPECT_EQ(child->currentFrame, 2) << "the child advances from the list, once per frame";
}

TEST_F(ExecutionList, ARemovedClipIsUnlinkedAndNoLongerAdvances) {
    MovieClip* a = MakeClip("a", root, 1);
    MovieClip* b = MakeClip("b", root, 2);
    RunFrames(1);
    ASSERT_EQ(ListedClips(), (std::vector<MovieClip*>{b, a, root}));
    a->removed = 1;
    const int32_t frameOfA = a->currentFrame;
    RunFrames(1);
    EXPECT_EQ(ListedClips(), (std::vector<MovieClip*>{b, root}));
    EXPECT_EQ(a->nextInExecutionList, nullptr);
    EXPECT_FALSE(a->onExecutionList);
    EXPECT_EQ(a->currentFrame, frameOfA);
    EXPECT_EQ(b->currentFrame, 1) << "the clip after the removed one still advances";
}

TEST_F(ExecutionList, AClipInAHiddenButtonStateWaitsUntilThatStateShows) {
    auto* button = GcNew<ButtonObject>();
    root->PlaceChildAtDepth(button, 1);
    auto* up = GcNew<ButtonStateContainer>();
    auto* over = GcNew<ButtonStateContainer>();
    auto* hit = GcNew<ButtonStateContainer>();
    button->SetStateContainer(ButtonObject::StateUp, up);
    button->SetStateContainer(ButtonObject::StateOver, over);
    button->SetStateContainer(ButtonObject::StateHit, hit);
    MovieClip* inOver = MakeClip("inOver", over, 1, 10);
    MovieClip* inHit = MakeClip("inHit", hit, 1, 10);
    for (MovieClip* clip : {inOver, inHit}) clip->ConstructFrame();
    ASSERT_TRUE(inOver->onExecutionList);

    RunFrames(2);
    EXPECT_EQ(inOver->currentFrame, 0) << "the up state shows";
    EXPECT_EQ(inHit->currentFrame, 2) << "the hit state always plays";
    button->SetState(ButtonObject::StateOver);
    RunFrames(2);
    EXPECT_EQ(inOver->currentFrame, 2);
    button->SetState(ButtonObject::StateUp);
    RunFrames(1);
    EXPECT_EQ(inOver->currentFrame, 2);
}

TEST_F(ExecutionList, TheRootGetsItsLoadEventOnceAndAReplacedRootGetsItsOwn) {
    recording = true;
    AddHandler(root, Display::MovieClipEvent::Load, 'L');
    RunFrames(3);
    EXPECT_EQ(CountRuns("run root:L"), 1u);
    EXPECT_EQ(runtime->lastRootLoadClip, root);

    auto* next = GcNew<MovieClip>(runtime, TaggedFrames(2));
    next->SetName(u"next");
    AddHandler(next, Display::MovieClipEvent::Load, 'M');
    runtime->stage->PlaceChildAtDepth(next, 0);
    runtime->rootClip = next;
    RunFrames(3);
    EXPECT_EQ(CountRuns("run next:M"), 1u);
    EXPECT_EQ(CountRuns("run root:L"), 1u);
    EXPECT_EQ(runtime->lastRootLoadClip, next);
}

TEST_F(ExecutionList, ARootThatIsNotBuiltYetGetsNoLoadEvent) {
    recording = true;
    AddHandler(root, Display::MovieClipEvent::Load, 'L');
    root->deferredConstruction = 1;
    root->playing = 0;
    RunFrames(2);
    EXPECT_EQ(CountRuns("run root:L"), 0u);
    EXPECT_EQ(runtime->lastRootLoadClip, nullptr);
    root->playing = 1;
    RunFrames(1);
    EXPECT_EQ(CountRuns("run root:L"), 1u) << "the first frame after it is built";
}

// ---------------------------------------------------------------- pending removals

class PendingRemovals : public ExecutionList {};

TEST_F(PendingRemovals, AnObjectWithUnloadWorkStaysListedWhileItHasAParent) {
    MovieClip* holder = MakeClip("holder", root, 1);
    MovieClip* inner = MakeClip("inner", holder, 1);
    runtime->ClipMarks(inner).pendingUnloadCount = 1;
    runtime->pendingRemovals.push_back(holder);
    RunFrames(3);
    EXPECT_EQ(runtime->pendingRemovals, (std::vector<DisplayObject*>{holder}));
    EXPECT_EQ(holder->GetParent(), root);
    EXPECT_FALSE(holder->removed);

    runtime->ClipMarks(inner).pendingUnloadCount = 0;
    RunFrames(1);
    EXPECT_TRUE(runtime->pendingRemovals.empty());
    EXPECT_EQ(holder->GetParent(), nullptr) << "taken off its parent";
    EXPECT_TRUE(holder->removed);
    EXPECT_TRUE(inner->removed) << "the whole subtree is marked";
}

TEST_F(PendingRemovals, AParentlessObjectLeavesTheListEvenWithUnloadWork) {
    MovieClip* kept = MakeClip("kept", root, 1);
    MovieClip* loose = MakeClip("loose", nullptr, 0);
    MovieClip* done = MakeClip("done", root, 2);
    runtime->ClipMarks(kept).pendingUnloadCount = 1;
    runtime->ClipMarks(loose).pendingUnloadCount = 1;
    runtime->pendingRemovals = {loose, kept, done};
    RunFrames(1);
    EXPECT_EQ(runtime->pendingRemovals, (std::vector<DisplayObject*>{kept})) << "no object is skipped";
    EXPECT_TRUE(loose->removed);
    EXPECT_TRUE(done->removed);
    EXPECT_EQ(done->GetParent(), nullptr);
    EXPECT_EQ(kept->GetParent(), root);
}

}  // namespace
