#include <gtest/gtest.h>

#include "base/core/Exception.h"
#include "tests/display/object/DisplayTestObjects.h"

namespace {

TestLeaf* Leaf(const char16_t* name = nullptr) {
    TestLeaf* leaf = GcNew<TestLeaf>();
    if (name) leaf->AssignName(std::u16string(name));
    return leaf;
}

std::vector<DisplayObject*> List(std::initializer_list<DisplayObject*> items) { return items; }

// Checks the container's invariants: parents, the advance list as the ordered
// subset of containers, and depth entries that point into the child list.
void ExpectConsistent(const DisplayObjectContainer& c) {
    std::vector<DisplayObject*> expectedAdvance;
    for (DisplayObject* child : c.Children()) {
        EXPECT_EQ(child->GetParent(), &c);
        if (child->AsContainer() || child->IsTimelineClip()) expectedAdvance.push_back(child);
    }
    EXPECT_EQ(c.AdvanceList(), expectedAdvance);
    for (const auto& [key, value] : c.GetDepthIndex()) {
        EXPECT_EQ(value->depth, key);
        EXPECT_NE(std::find(c.Children().begin(), c.Children().end(), value), c.Children().end());
    }
}

TEST(ContainerChildren, AddChildTakesTheDepthAboveTheHighestOrFails) {
    TestClip* empty = GcNew<TestClip>();
    TestLeaf* first = Leaf();
    empty->AddChild(first);
    EXPECT_EQ(first->depth, 1);

    TestClip* withShape = GcNew<TestClip>();
    withShape->PlaceChildAtDepth(Leaf(), 3);
    withShape->PlaceChildAtDepth(GcNew<TestShape>(), DisplayObject::DrawingShapeDepth);
    TestLeaf* added = Leaf();
    withShape->AddChild(added);
    EXPECT_EQ(added->depth, 4);

    TestClip* onlyShape = GcNew<TestClip>();
    onlyShape->PlaceChildAtDepth(GcNew<TestShape>(), DisplayObject::DrawingShapeDepth);
    TestLeaf* afterShape = Leaf();
    onlyShape->AddChild(afterShape);
    EXPECT_EQ(afterShape->depth, 1);

    TestClip* negative = GcNew<TestClip>();
    negative->PlaceChildAtDepth(Leaf(), -5);
    TestLeaf* aboveNegative = Leaf();
    negative->AddChild(aboveNegative);
    EXPECT_EQ(aboveNegative->depth, -4);

    TestClip* full = GcNew<TestClip>();
    full->PlaceChildAtDepth(Leaf(), 2147483647);
    TestLeaf* refused = Leaf();
    try {
        full->AddChild(refused);
        ADD_FAILURE() << "expected InvalidOperationException";
    } catch (const InvalidOperationException& e) {
        EXPECT_STREQ(e.what(), "No free display-list depth is available.");
    }
    EXPECT_EQ(refused->GetParent(), nullptr);
    EXPECT_EQ(full->GetNumChildren(), 1u);
    full->AddChild(nullptr);
    EXPECT_EQ(full->GetNumChildren(), 1u);
}

TEST(ContainerChildren, DepthPlacementKeepsDrawingOrderByDepthAndArrivalForTies) {
    TestClip* c = GcNew<TestClip>();
    TestLeaf *d5 = Leaf(), *d1 = Leaf(), *d3 = Leaf(), *d9 = Leaf(), *tie = Leaf();
    c->PlaceChildAtDepth(d5, 5);
    c->PlaceChildAtDepth(d1, 1);
    c->PlaceChildAtDepth(d9, 9);
    c->PlaceChildAtDepth(d3, 3);
    c->PlaceChildBelowAtDepth(tie, 5);  // no depth entry, stands before the first child at depth 5
    EXPECT_EQ(ChildrenOf(*c), List({d1, d3, tie, d5, d9}));
    EXPECT_EQ(c->GetChildAtDepth(5), d5);
    EXPECT_EQ(tie->depth, 5);
    ExpectConsistent(*c);
}

TEST(ContainerChildren, PlacingOntoAnOccupiedDepthUnloadsTheOldOccupantFirst) {
    TestClip* c = GcNew<TestClip>();
    TestLeaf* old = Leaf();
    TestLeaf* replacement = Leaf();
    c->PlaceChildAtDepth(old, 2);
    bool stillChildDuringOnRemoved = false;
    old->onRemoved = [&](TestLeaf* self) { stillChildDuringOnRemoved = self->GetParent() == c; };
    c->PlaceChildAtDepth(replacement, 2);
    EXPECT_EQ(old->removedCount, 1);
    EXPECT_TRUE(stillChildDuringOnRemoved);
    EXPECT_EQ(old->GetParent(), nullptr);
    EXPECT_EQ(ChildrenOf(*c), List({replacement}));

    // The same object at its own depth is only re-inserted.
    c->PlaceChildAtDepth(replacement, 2);
    EXPECT_EQ(replacement->removedCount, 0);
    EXPECT_EQ(ChildrenOf(*c), List({replacement}));
    EXPECT_EQ(c->GetChildAtDepth(2), replacement);
}

TEST(ContainerChildren, MovingAChildBetweenContainersDetachesItFromTheOld) {
    TestClip* from = GcNew<TestClip>();
    TestClip* to = GcNew<TestClip>();
    TestClip* moving = GcNew<TestClip>();
    from->PlaceChildAtDepth(moving, 4);
    to->PlaceChildAtDepth(moving, 7);
    EXPECT_TRUE(from->Children().empty());
    EXPECT_TRUE(from->AdvanceList().empty());
    EXPECT_EQ(from->GetChildAtDepth(4), nullptr);
    EXPECT_EQ(moving->GetParent(), to);
    EXPECT_EQ(moving->removedCount, 0) << "moving is not unloading";
    ExpectConsistent(*to);
}

TEST(ContainerChildren, TheDrawingShapeIsHiddenFromIndexOperations) {
    TestClip* c = GcNew<TestClip>();
    TestShape* shape = GcNew<TestShape>();
    TestLeaf *a = Leaf(), *b = Leaf();
    c->PlaceChildAtDepth(shape, DisplayObject::DrawingShapeDepth);
    c->PlaceChildAtDepth(a, 1);
    c->PlaceChildAtDepth(b, 2);
    ASSERT_TRUE(c->HasDrawingShape());
    EXPECT_EQ(ChildrenOf(*c), List({shape, a, b}));
    EXPECT_EQ(c->GetNumChildren(), 2u);
    EXPECT_EQ(c->GetChildAt(0), a);
    EXPECT_EQ(c->GetChildAt(1), b);
    EXPECT_EQ(c->GetChildAt(2), nullptr);
    EXPECT_EQ(c->GetChildAt(-1), nullptr);
    EXPECT_EQ(c->GetChildIndex(shape), -1);
    EXPECT_EQ(c->GetChildIndex(b), 1);
    EXPECT_EQ(c->GetChildIndex(nullptr), -1);
    EXPECT_EQ(c->GetChildIndex(Leaf()), -1);
    EXPECT_EQ(c->RawIndexOfChildAt(0), 1);
    EXPECT_EQ(c->RawIndexOfChildAt(2), 3);

    // By index it goes to raw positions, not counted among the children.
    c->AddChildAt(shape, 3);
    EXPECT_EQ(ChildrenOf(*c), List({a, b, shape}));
    c->SetChildIndex(shape, 0);
    EXPECT_EQ(ChildrenOf(*c), List({shape, a, b}));
    EXPECT_THROW(c->SetChildIndex(shape, 3), ArgumentOutOfRangeException);
}

TEST(ContainerChildren, AddChildAtMovesWithinAndTurnsDepthInsertionToTheDepthIndex) {
    TestClip* c = GcNew<TestClip>();
    TestLeaf *d1 = Leaf(), *d4 = Leaf(), *d8 = Leaf();
    c->PlaceChildAtDepth(d1, 1);
    c->PlaceChildAtDepth(d4, 4);
    c->PlaceChildAtDepth(d8, 8);
    c->AddChildAt(d8, 0);
    EXPECT_EQ(ChildrenOf(*c), List({d8, d1, d4}));
    EXPECT_TRUE(c->IsChildOrderSetByScript());
    TestLeaf* d5 = Leaf();
    c->PlaceChildAtDepth(d5, 5);
    EXPECT_EQ(ChildrenOf(*c), List({d5, d8, d1, d4})) << "before the object with the next higher depth";
    TestLeaf* d20 = Leaf();
    c->PlaceChildAtDepth(d20, 20);
    EXPECT_EQ(c->Children().back(), d20) << "nothing higher: appended";
    ExpectConsistent(*c);

    TestLeaf* fresh = Leaf();
    c->AddChildAt(fresh, 5);
    EXPECT_EQ(c->Children().back(), fresh);
    EXPECT_EQ(c->GetChildAtDepth(0), nullptr) << "added by index: no depth entry";
}

TEST(ContainerChildren, AddChildAtRefusesTheContainerItselfAndItsAncestors) {
    TestClip* top = GcNew<TestClip>();
    TestClip* middle = GcNew<TestClip>();
    TestClip* bottom = GcNew<TestClip>();
    top->AddChild(middle);
    middle->AddChild(bottom);
    for (DisplayObject* bad : {static_cast<DisplayObject*>(bottom), static_cast<DisplayObject*>(middle),
                               static_cast<DisplayObject*>(top)}) {
        try {
            bottom->AddChildAt(bad, 0);
            ADD_FAILURE() << "expected ArgumentException";
        } catch (const ArgumentException& e) {
            EXPECT_STREQ(e.what(), "A display object cannot contain itself or an ancestor.");
        }
    }
    EXPECT_THROW(bottom->AddChild(top), ArgumentException);
    EXPECT_THROW(bottom->PlaceChildAtDepth(middle, 3), ArgumentException);
    EXPECT_EQ(middle->GetParent(), top);
    EXPECT_EQ(ChildrenOf(*middle), List({bottom}));
    EXPECT_TRUE(bottom->Children().empty());
    EXPECT_FALSE(bottom->IsChildOrderSetByScript());
}

TEST(ContainerChildren, IndexErrorsLeaveEverythingUnchanged) {
    TestClip* c = GcNew<TestClip>();
    TestLeaf *a = Leaf(), *b = Leaf();
    c->AddChild(a);
    c->AddChild(b);
    TestLeaf* outsider = Leaf();
    const std::function<void()> calls[] = {
        [&] { c->AddChildAt(outsider, 3); },
        [&] { c->AddChildAt(outsider, -1); },
        [&] { c->AddChildAt(a, 3); },
        [&] { c->SetChildIndex(a, 2); },
        [&] { c->SetChildIndex(a, -1); },
        [&] { c->InsertChildAt(outsider, 3); },
        [&] { c->InsertChildAt(outsider, -1); },
    };
    for (const auto& call : calls) {
        try {
            call();
            ADD_FAILURE() << "expected ArgumentOutOfRangeException";
        } catch (const ArgumentOutOfRangeException& e) {
            EXPECT_NE(std::string(e.what()).find("'index'"), std::string::npos) << e.what();
        }
        EXPECT_EQ(ChildrenOf(*c), List({a, b}));
        EXPECT_EQ(outsider->GetParent(), nullptr);
        EXPECT_FALSE(c->IsChildOrderSetByScript());
    }
    c->SetChildIndex(outsider, 99);  // not a child: nothing, not even an error
    c->SetChildIndex(nullptr, 0);
    c->AddChildAt(nullptr, 0);
    EXPECT_EQ(ChildrenOf(*c), List({a, b}));
}

TEST(ContainerChildren, SetChildIndexMovesOnlyWhenTheIndexDiffers) {
    TestClip* c = GcNew<TestClip>();
    TestLeaf *a = Leaf(), *b = Leaf(), *d = Leaf();
    c->AddChild(a);
    c->AddChild(b);
    c->AddChild(d);
    c->SetChildIndex(b, 1);
    EXPECT_FALSE(c->IsChildOrderSetByScript());
    c->SetChildIndex(a, 2);
    EXPECT_EQ(ChildrenOf(*c), List({b, d, a}));
    EXPECT_TRUE(c->IsChildOrderSetByScript());
}

TEST(ContainerChildren, SwapChildrenAtExchangesPlacesAndKeepsTheAdvanceOrder) {
    TestClip* empty = GcNew<TestClip>();
    empty->SwapChildrenAt(7, 7);
    EXPECT_FALSE(empty->IsChildOrderSetByScript());

    TestClip* c = GcNew<TestClip>();
    TestClip *x = GcNew<TestClip>(), *y = GcNew<TestClip>();
    TestLeaf* leaf = Leaf();
    c->AddChild(x);
    c->AddChild(leaf);
    c->AddChild(y);
    try {
        c->SwapChildrenAt(0, 7);
        ADD_FAILURE() << "expected ArgumentOutOfRangeException";
    } catch (const ArgumentOutOfRangeException& e) {
        EXPECT_STREQ(e.what(), "Specified argument was out of the range of valid values.");
    }
    EXPECT_THROW(c->SwapChildrenAt(-1, 0), ArgumentOutOfRangeException);
    EXPECT_EQ(ChildrenOf(*c), List({x, leaf, y}));
    c->SwapChildrenAt(2, 0);
    EXPECT_EQ(ChildrenOf(*c), List({y, leaf, x}));
    EXPECT_EQ(c->AdvanceList(), List({y, x}));
    EXPECT_TRUE(c->IsChildOrderSetByScript());
    c->SwapChildrenAt(1, 2);
    EXPECT_EQ(ChildrenOf(*c), List({y, x, leaf}));
    ExpectConsistent(*c);
}

TEST(ContainerChildren, MoveChildToDepthSwapsWithTheOccupant) {
    TestClip* c = GcNew<TestClip>();
    TestLeaf *a = Leaf(), *b = Leaf(), *d = Leaf();
    c->PlaceChildAtDepth(a, 1);
    c->PlaceChildAtDepth(b, 2);
    c->PlaceChildAtDepth(d, 3);
    a->clipDepth = 5;
    d->clipDepth = 9;
    c->MoveChildToDepth(a, 3);
    EXPECT_EQ(ChildrenOf(*c), List({d, b, a}));
    EXPECT_EQ(a->depth, 3);
    EXPECT_EQ(d->depth, 1);
    EXPECT_EQ(a->clipDepth, 0);
    EXPECT_EQ(d->clipDepth, 0);
    EXPECT_EQ(a->scriptMoved, 1);
    EXPECT_EQ(d->scriptMoved, 1);
    EXPECT_EQ(c->GetChildAtDepth(3), a);
    EXPECT_EQ(c->GetChildAtDepth(1), d);

    c->MoveChildToDepth(b, 16384 + 10);  // a free script depth
    EXPECT_EQ(ChildrenOf(*c), List({d, a, b}));
    EXPECT_EQ(c->GetChildAtDepth(2), nullptr);
    EXPECT_EQ(c->GetChildAtDepth(16394), b);
    b->scriptMoved = 0;
    c->MoveChildToDepth(b, 16394);
    EXPECT_EQ(b->scriptMoved, 0) << "already at that depth";
    c->MoveChildToDepth(Leaf(), 1);
    EXPECT_EQ(c->GetChildAtDepth(1), d);
    ExpectConsistent(*c);
}

TEST(ContainerChildren, RemoveChildDetachesWithoutUnloading) {
    StageHooksScope hooks;
    TestStage* stage = GcNew<TestStage>();
    TestClip* c = GcNew<TestClip>();
    stage->AddChild(c);
    TestClip* inner = GcNew<TestClip>();
    TestLeaf* focused = Leaf();
    c->AddChild(inner);
    inner->AddChild(focused);
    stage->focus = focused;
    const int64_t tick = DisplayObject::CurrentDisplayTick() + 1;
    DisplayObject::AdvanceDisplayTick(false);
    EXPECT_FALSE(c->RemoveChild(focused)) << "not a direct child";
    EXPECT_FALSE(c->RemoveChild(nullptr));
    EXPECT_TRUE(c->RemoveChild(inner));
    EXPECT_EQ(stage->focus, nullptr) << "the focus lay inside the removed object";
    EXPECT_EQ(inner->removedCount, 0);
    EXPECT_EQ(inner->GetParent(), nullptr);
    EXPECT_EQ(inner->creationTick, tick);
    EXPECT_TRUE(c->Children().empty());
    EXPECT_TRUE(c->AdvanceList().empty());
    EXPECT_EQ(c->GetChildAtDepth(1), nullptr);
}

TEST(ContainerChildren, ForgetChildDepthDropsOnlyItsOwnEntry) {
    TestClip* c = GcNew<TestClip>();
    TestLeaf *a = Leaf(), *b = Leaf();
    c->PlaceChildAtDepth(a, 1);
    c->PlaceChildBelowAtDepth(b, 1);
    c->ForgetChildDepth(b);
    EXPECT_EQ(c->GetChildAtDepth(1), a);
    c->ForgetChildDepth(a);
    EXPECT_EQ(c->GetChildAtDepth(1), nullptr);
    EXPECT_EQ(ChildrenOf(*c), List({b, a}));
}

}  // namespace
