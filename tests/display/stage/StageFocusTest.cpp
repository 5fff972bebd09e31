#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "display/object/DisplayListHooks.h"
#include "tests/display/stage/StageTestObjects.h"

namespace {

struct FocusFixture {
    Stage* stage = MakeStage();
    StageTestClip* clip = GcNew<StageTestClip>();
    StageTestLeaf* a = GcNew<StageTestLeaf>();
    StageTestLeaf* b = GcNew<StageTestLeaf>();
    std::vector<std::string> log;

    FocusFixture() {
        stage->AddChild(clip);
        clip->AddChild(a);
        clip->AddChild(b);
        stage->focusLeavingListeners.Add([this](DisplayObject* old) { log.push_back("leaving " + Name(old)); });
        stage->focusChangedListeners2.Add(
            [this](DisplayObject* old, DisplayObject* now) { log.push_back("changed2 " + Name(old) + ">" + Name(now)); });
        stage->focusChangedListeners.Add(
            [this](DisplayObject* old, DisplayObject* now) { log.push_back("changed " + Name(old) + ">" + Name(now)); });
    }
    std::string Name(DisplayObject* o) const {
        return o == a ? "a" : o == b ? "b" : o == clip ? "clip" : o ? "other" : "null";
    }
};

TEST(StageFocus, ChangingFocusFiresLeavingThenBothChangedGroupsInOrder) {
    FocusFixture f;
    EXPECT_TRUE(f.stage->SetFocus(f.a, false));
    EXPECT_TRUE(f.stage->SetFocus(f.b, false));
    EXPECT_TRUE(f.stage->SetFocus(nullptr, false));
    EXPECT_EQ(f.stage->GetFocus(), nullptr);
    const std::vector<std::string> expected = {"changed null>a",  "changed2 null>a", "leaving a",
                                               "changed a>b",     "changed2 a>b",    "leaving b",
                                               "changed b>null",  "changed2 b>null"};
    EXPECT_EQ(f.log, expected);
}

TEST(StageFocus, RefusesTheCurrentFocusAndObjectsOffThisStageUnlessForced) {
    FocusFixture f;
    ASSERT_TRUE(f.stage->SetFocus(f.a, false));
    f.log.clear();
    EXPECT_FALSE(f.stage->SetFocus(f.a, false));
    EXPECT_TRUE(f.log.empty());

    Stage* other = MakeStage();
    StageTestLeaf* elsewhere = GcNew<StageTestLeaf>();
    other->AddChild(elsewhere);
    StageTestLeaf* detached = GcNew<StageTestLeaf>();
    EXPECT_FALSE(f.stage->SetFocus(elsewhere, false));
    EXPECT_FALSE(f.stage->SetFocus(detached, false));
    EXPECT_EQ(f.stage->GetFocus(), f.a);
    EXPECT_TRUE(f.log.empty());
    EXPECT_TRUE(f.stage->SetFocus(detached, true));
    EXPECT_EQ(f.stage->GetFocus(), detached);
}

TEST(StageFocus, ALeavingListenerThatMovesTheFocusToTheRequestedObjectWins) {
    FocusFixture f;
    ASSERT_TRUE(f.stage->SetFocus(f.a, false));
    f.stage->focusLeavingListeners.Add([&](DisplayObject*) { f.stage->focus = f.b; });
    f.log.clear();
    EXPECT_FALSE(f.stage->SetFocus(f.b, false));
    EXPECT_EQ(f.stage->GetFocus(), f.b);
    EXPECT_EQ(f.log, std::vector<std::string>{"leaving a"});
}

TEST(StageFocus, FocusRectangleFollowsTheCallbackAtEveryChange) {
    FocusFixture f;
    int32_t answer = 1;
    f.stage->SetFocus(f.a, false);
    EXPECT_EQ(f.stage->focusRectShown, 0);  // no callback installed
    f.stage->focusRectCallback = [&] { return answer; };
    f.stage->SetFocus(f.b, false);
    EXPECT_EQ(f.stage->focusRectShown, 1);
    answer = 2;
    f.stage->SetFocus(f.a, false);
    EXPECT_EQ(f.stage->focusRectShown, 0);

    answer = 1;
    f.stage->SetFocusFromKeyboard(false);
    EXPECT_EQ(f.stage->focusFromKeyboard, 0);
    EXPECT_EQ(f.stage->focusRectShown, 0);
    f.stage->SetFocusFromKeyboard(true);
    EXPECT_EQ(f.stage->focusFromKeyboard, 1);
    EXPECT_EQ(f.stage->focusRectShown, 1);
}

TEST(StageFocus, TextFieldLayoutIsCommittedForTheNewAndTheOldFocus) {
    FocusFixture f;
    std::vector<DisplayObject*> committed;
    Stage::commitTextFieldLayout = [&](DisplayObject& object) { committed.push_back(&object); };
    f.stage->SetFocus(f.a, false);
    f.stage->SetFocus(f.b, false);
    Stage::commitTextFieldLayout = nullptr;
    EXPECT_EQ(committed, (std::vector<DisplayObject*>{f.a, f.b, f.a}));
}

TEST(StageFocus, ClearFocusWithinDropsTheFocusOrItsAncestorOnly) {
    FocusFixture f;
    f.stage->SetFocus(f.a, false);
    EXPECT_FALSE(f.stage->ClearFocusWithin(f.b));
    EXPECT_FALSE(f.stage->ClearFocusWithin(nullptr));
    EXPECT_EQ(f.stage->GetFocus(), f.a);
    EXPECT_TRUE(f.stage->ClearFocusWithin(f.clip));
    EXPECT_EQ(f.stage->GetFocus(), nullptr);
    f.stage->SetFocus(f.b, false);
    EXPECT_TRUE(f.stage->ClearFocusWithin(f.b));
    EXPECT_EQ(f.stage->GetFocus(), nullptr);
}

TEST(StageFocus, DisplayListChangesReachTheStageFocus) {
    FocusFixture f;
    // Detaching an ancestor of the focus clears it.
    f.stage->SetFocus(f.a, false);
    f.stage->RemoveChild(f.clip);
    EXPECT_EQ(f.stage->GetFocus(), nullptr);

    // Hiding the focus clears it; hiding its parent does not.
    FocusFixture g;
    g.stage->SetFocus(g.a, false);
    g.clip->SetVisible(false);
    EXPECT_EQ(g.stage->GetFocus(), g.a);
    g.a->SetVisible(false);
    EXPECT_EQ(g.stage->GetFocus(), nullptr);
}

TEST(StageFocus, RemovingTheStageClearsFocusAndReleasesListenersAndCallbacks) {
    FocusFixture f;
    f.stage->SetFocus(f.a, false);
    int calls = 0;
    f.stage->runtimeCallbacks[2] = [&] { ++calls; };
    f.stage->OnRemoved();
    EXPECT_EQ(f.stage->GetFocus(), nullptr);
    EXPECT_FALSE(f.stage->focusChangedListeners.HasSubscribers());
    EXPECT_FALSE(f.stage->focusLeavingListeners.HasSubscribers());
    for (const auto& callback : f.stage->runtimeCallbacks) EXPECT_FALSE(callback);
    EXPECT_EQ(f.stage->GetNumChildren(), 0u);
}

TEST(StageFocus, TheStageTracesItsFocusParkedObjectsAndDrag) {
    FocusFixture f;
    StageTestClip* parked = GcNew<StageTestClip>();
    f.stage->keptAlive.push_back(parked);
    f.stage->SetFocus(f.a, false);
    f.stage->StartDrag(f.b, true, false, DisplayRect{}, {0, 0});
    std::vector<GcObject*> seen;
    GcTracer visitor([&](GcObject* o) { seen.push_back(o); });
    f.stage->Trace(visitor);
    for (GcObject* expected : {static_cast<GcObject*>(f.a), static_cast<GcObject*>(parked),
                               static_cast<GcObject*>(f.stage->dragState)})
        EXPECT_NE(std::find(seen.begin(), seen.end(), expected), seen.end());
    seen.clear();
    f.stage->dragState->Trace(visitor);
    EXPECT_EQ(seen, std::vector<GcObject*>{f.b});
}

}  // namespace
