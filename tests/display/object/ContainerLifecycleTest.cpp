#include <gtest/gtest.h>

#include "base/gc/GcRoot.h"
#include "base/gc/GcWeak.h"
#include "tests/display/object/DisplayTestObjects.h"

namespace {

using Log = std::vector<std::string>;

TEST(ContainerLifecycle, AdvanceFrameVisitsContainersInOrderAndSkipsLeaves) {
    Log log;
    TestClip* root = GcNew<TestClip>(&log, "root");
    TestClip* a = GcNew<TestClip>(&log, "a");
    TestClip* b = GcNew<TestClip>(&log, "b");
    TestClip* nested = GcNew<TestClip>(&log, "nested");
    root->PlaceChildAtDepth(b, 2);
    root->PlaceChildAtDepth(GcNew<TestLeaf>(), 1);
    root->PlaceChildAtDepth(a, 0);
    a->AddChild(nested);
    root->AdvanceFrame();
    EXPECT_EQ(log, (Log{"advance root", "advance a", "advance nested", "advance b"}));
}

TEST(ContainerLifecycle, ChildrenRemovedDuringAnAdvanceAreSkippedAndAddedOnesWaitAFrame) {
    Log log;
    TestClip* root = GcNew<TestClip>(&log, "root");
    TestClip* first = GcNew<TestClip>(&log, "first");
    TestClip* second = GcNew<TestClip>(&log, "second");
    TestClip* late = GcNew<TestClip>(&log, "late");
    root->AddChild(first);
    root->AddChild(second);
    first->onAdvance = [&](TestClip*) {
        root->RemoveChild(second);
        root->AddChild(late);
    };
    root->AdvanceFrame();
    EXPECT_EQ(log, (Log{"advance root", "advance first"}));
    log.clear();
    first->onAdvance = nullptr;
    root->AdvanceFrame();
    EXPECT_EQ(log, (Log{"advance root", "advance first", "advance late"}));
}

TEST(ContainerLifecycle, AThrowingAdvanceLeavesTheScratchStackBalanced) {
    TestClip* root = GcNew<TestClip>();
    TestClip* thrower = GcNew<TestClip>();
    root->AddChild(thrower);
    const size_t mark = DisplayObjectContainer::PushAdvanceSnapshot({});
    thrower->onAdvance = [](TestClip*) { throw std::runtime_error("script error"); };
    EXPECT_THROW(root->AdvanceFrame(), std::runtime_error);
    EXPECT_EQ(DisplayObjectContainer::PushAdvanceSnapshot({}), mark) << "nothing left on the stack";
    DisplayObjectContainer::PopAdvanceSnapshot(mark);
}

TEST(ContainerLifecycle, RemovingAContainerUnloadsItsChildrenBottomUpOnce) {
    Log log;
    TestClip* c = GcNew<TestClip>(&log, "c");
    TestClip* x = GcNew<TestClip>(&log, "x");
    TestClip* y = GcNew<TestClip>(&log, "y");
    TestClip* z = GcNew<TestClip>(&log, "z");
    TestClip* elsewhere = GcNew<TestClip>();
    TestClip* grandchild = GcNew<TestClip>(&log, "g");
    c->PlaceChildAtDepth(z, 3);
    c->PlaceChildAtDepth(x, 1);
    c->PlaceChildAtDepth(y, 2);
    x->AddChild(grandchild);
    // x's unload moves its sibling z away; the sweep must not visit z again.
    x->onRemoved = [&](TestClip*) { elsewhere->AddChild(z); };
    c->OnRemoved();
    EXPECT_EQ(log, (Log{"removed c", "removed x", "removed g", "removed y"}));
    EXPECT_TRUE(c->Children().empty());
    EXPECT_TRUE(c->AdvanceList().empty());
    EXPECT_TRUE(c->GetDepthIndex().IsEmpty());
    EXPECT_EQ(x->GetParent(), nullptr);
    EXPECT_EQ(y->GetParent(), nullptr);
    EXPECT_EQ(z->GetParent(), elsewhere);
    EXPECT_EQ(z->removedCount, 0);
    EXPECT_EQ(grandchild->GetParent(), nullptr);
}

TEST(ContainerLifecycle, AChildAddedBackDuringTheSweepIsUnloadedInTheNextRound) {
    TestClip* c = GcNew<TestClip>();
    TestLeaf* a = GcNew<TestLeaf>();
    TestLeaf* b = GcNew<TestLeaf>();
    c->PlaceChildAtDepth(a, 1);
    c->PlaceChildAtDepth(b, 2);
    // b's unload puts the already detached a back.
    b->onRemoved = [&](TestLeaf*) {
        if (a->GetParent() == nullptr && a->removedCount == 1) c->PlaceChildAtDepth(a, 5);
    };
    c->OnRemoved();
    EXPECT_TRUE(c->Children().empty());
    EXPECT_EQ(a->GetParent(), nullptr);
    EXPECT_EQ(a->removedCount, 2);
    EXPECT_EQ(b->removedCount, 1);
}

TEST(ContainerLifecycle, TheKeepSubtreeFlagUnloadsChildrenButKeepsThemAttached) {
    TestClip* c = GcNew<TestClip>();
    TestLeaf* leaf = GcNew<TestLeaf>();
    c->AddChild(leaf);
    DisplayObjectContainer::KeepSubtreeFlag() = 1;
    c->OnRemoved();
    DisplayObjectContainer::KeepSubtreeFlag() = 0;
    EXPECT_EQ(leaf->removedCount, 1);
    EXPECT_EQ(leaf->GetParent(), c);
    EXPECT_EQ(c->GetChildAtDepth(1), leaf);
}

TEST(ContainerLifecycle, RemovalClearsAFocusInsideTheSubtree) {
    StageHooksScope hooks;
    TestStage* stage = GcNew<TestStage>();
    TestClip* c = GcNew<TestClip>();
    TestClip* inner = GcNew<TestClip>();
    TestLeaf* leaf = GcNew<TestLeaf>();
    stage->AddChild(c);
    c->AddChild(inner);
    inner->AddChild(leaf);
    stage->focus = leaf;
    c->OnRemoved();
    EXPECT_EQ(stage->focus, nullptr);
}

TEST(ContainerLifecycle, AContainerKeepsItsChildrenAliveAndARemovedChildIsCollected) {
    GcHeap& heap = GcHeap::Instance();
    GcRoot<TestClip> root(GcNew<TestClip>());
    TestClip* inner = GcNew<TestClip>();
    TestLeaf* byDepth = GcNew<TestLeaf>();
    TestLeaf* byIndex = GcNew<TestLeaf>();
    TestLeaf* mask = GcNew<TestLeaf>();
    root->AddChild(inner);
    inner->AddChild(byDepth);
    root->AddChildAt(byIndex, 0);
    byIndex->SetMask(mask);  // not on the list: only the mask link holds it
    GcWeak<TestClip> weakInner(inner);
    GcWeak<TestLeaf> weakByDepth(byDepth), weakByIndex(byIndex), weakMask(mask);
    heap.Collect(false);
    EXPECT_EQ(weakInner.Get(), inner);
    EXPECT_EQ(weakByDepth.Get(), byDepth);
    EXPECT_EQ(weakByIndex.Get(), byIndex);
    EXPECT_EQ(weakMask.Get(), mask);

    root->RemoveChild(inner);
    byIndex->SetMask(nullptr);
    const int destroyedBefore = TestLeaf::destroyed;
    heap.Collect(false);
    EXPECT_EQ(weakInner.Get(), nullptr);
    EXPECT_EQ(weakByDepth.Get(), nullptr) << "the subtree goes with it";
    EXPECT_EQ(weakMask.Get(), nullptr);
    EXPECT_EQ(weakByIndex.Get(), byIndex);
    EXPECT_GE(TestLeaf::destroyed, destroyedBefore + 2);
    EXPECT_EQ(root->GetNumChildren(), 1u);
}

TEST(ContainerLifecycle, AChildRemovedDuringAnAdvanceSurvivesACollectionInTheSameFrame) {
    Log log;
    GcRoot<TestClip> root(GcNew<TestClip>(&log, "root"));
    TestClip* first = GcNew<TestClip>(&log, "first");
    TestClip* second = GcNew<TestClip>(&log, "second");
    root->AddChild(first);
    root->AddChild(second);
    first->onAdvance = [&](TestClip*) {
        root->RemoveChild(second);
        GcHeap::Instance().Collect(false);  // as a script's gc() would
    };
    GcWeak<TestClip> weakSecond(second);
    root->AdvanceFrame();
    EXPECT_EQ(log, (Log{"advance root", "advance first"}));
    EXPECT_NE(weakSecond.Get(), nullptr) << "the frame's snapshot still held it";
    first->onAdvance = nullptr;
    GcHeap::Instance().Collect(false);
    EXPECT_EQ(weakSecond.Get(), nullptr);
}

TEST(ContainerLifecycle, BoundsUniteTheChildrenUnderTheirMatrices) {
    TestClip* c = GcNew<TestClip>();
    EXPECT_TRUE(c->GetBounds().IsEmpty());
    TestLeaf* a = GcNew<TestLeaf>(DisplayRect{0, 100, 0, 50});
    TestLeaf* b = GcNew<TestLeaf>(DisplayRect{-10, 10, -10, 10});
    c->AddChild(a);
    c->AddChild(b);
    b->SetMatrix({2, 0, 0, 2, 1000, 0});
    EXPECT_EQ(c->GetBounds(), (DisplayRect{0, 1020, -20, 50}));
    EXPECT_EQ(c->GetRect(), (DisplayRect{0, 1020, -20, 50}));
    c->AddChild(GcNew<TestLeaf>(DisplayRect{}));  // empty bounds add nothing
    EXPECT_EQ(c->GetBounds(), (DisplayRect{0, 1020, -20, 50}));
}

TEST(ContainerLifecycle, HitTestsRespectVisibilityMasksAndClipLayers) {
    TestClip* c = GcNew<TestClip>();
    TestLeaf* target = GcNew<TestLeaf>(DisplayRect{0, 100, 0, 100});
    c->PlaceChildAtDepth(target, 2);
    const DisplayPoint inside{50, 50}, outside{500, 500};
    EXPECT_TRUE(c->HitTestShape(inside, false));
    EXPECT_FALSE(c->HitTestShape(outside, false));
    EXPECT_TRUE(c->HitTestPointer(inside, false));
    EXPECT_TRUE(c->HitTestAsMask(inside, false));

    target->SetVisible(false);
    EXPECT_FALSE(c->HitTestShape(inside, false));
    EXPECT_TRUE(c->HitTestPointer(inside, false)) << "the pointer test leaves visibility to its caller";
    EXPECT_TRUE(c->HitTestAsMask(inside, false));
    target->SetVisible(true);

    // A clip layer below covering depths 2..3 that does not contain the point clips the target out.
    TestLeaf* layer = GcNew<TestLeaf>(DisplayRect{0, 20, 0, 20});
    layer->clipDepth = 3;
    c->PlaceChildAtDepth(layer, 1);
    EXPECT_FALSE(c->HitTestShape(inside, false));
    EXPECT_FALSE(c->HitTestPointer(inside, false));
    EXPECT_TRUE(c->HitTestShape({10, 10}, false)) << "inside the clip layer the target shows";
    layer->clipDepth = 0;
    EXPECT_TRUE(c->HitTestShape(inside, false));
    EXPECT_TRUE(c->HitTestShape({10, 10}, false));

    // A mask that misses the point hides the target from both tests; the mask itself is never hit.
    TestLeaf* mask = GcNew<TestLeaf>(DisplayRect{0, 30, 0, 30});
    c->PlaceChildAtDepth(mask, 5);
    target->SetMask(mask);
    c->RemoveChild(layer);
    EXPECT_FALSE(c->HitTestShape(inside, false));
    EXPECT_FALSE(c->HitTestPointer(inside, false));
    EXPECT_TRUE(c->HitTestShape({10, 10}, false));
    target->SetMask(nullptr);
    EXPECT_TRUE(c->HitTestShape(inside, false));
}

TEST(ContainerLifecycle, HitTestsFollowTheStageTransform) {
    TestClip* c = GcNew<TestClip>();
    c->SetMatrix({2, 0, 0, 2, 1000, 0});
    TestLeaf* leaf = GcNew<TestLeaf>(DisplayRect{0, 100, 0, 100});
    c->AddChild(leaf);
    EXPECT_TRUE(c->HitTestShape({1100, 150}, false));
    EXPECT_FALSE(c->HitTestShape({50, 50}, false));
    leaf->SetScrollRect(PixelRect{0, 0, 1, 1});  // 20 by 20 twips of frame
    EXPECT_FALSE(c->HitTestPointer({1100, 150}, false));
    EXPECT_TRUE(c->HitTestPointer({1020, 20}, false));
}

}  // namespace
