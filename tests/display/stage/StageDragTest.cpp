#include <gtest/gtest.h>

#include "tests/display/stage/StageTestObjects.h"

namespace {

// A stage with a parent clip translated to (1000, 2000) twips and scaled by 2,
// holding the dragged leaf at (100, 100) in the clip's space.
struct DragFixture {
    Stage* stage = MakeStage();
    StageTestClip* parent = GcNew<StageTestClip>();
    StageTestLeaf* target = GcNew<StageTestLeaf>();

    DragFixture() {
        Matrix2D m = Translation(1000, 2000);
        m.a = m.d = 2;
        parent->SetMatrix(m);
        target->SetMatrix(Translation(100, 100));
        stage->AddChild(parent);
        parent->AddChild(target);
    }
};

TEST(StageDrag, LockCentrePutsTheRegistrationPointOnThePointer) {
    DragFixture f;
    f.stage->StartDrag(f.target, true, false, DisplayRect{}, {5000, 7000});
    f.stage->UpdateDrag({3000, 4000});
    const Matrix2D& onStage = f.target->GetContentMatrix();
    EXPECT_FLOAT_EQ(onStage.tx, 3000);
    EXPECT_FLOAT_EQ(onStage.ty, 4000);
    EXPECT_FLOAT_EQ(f.target->GetMatrix().tx, 1000);  // (3000 - 1000) / 2
    EXPECT_EQ(f.target->scriptMoved, 1);
    EXPECT_EQ(f.target->creationTick, DisplayObject::CurrentDisplayTick());
}

TEST(StageDrag, WithoutLockCentreTheGrabOffsetStays) {
    DragFixture f;
    // Grab 20 twips right of and 40 below the registration point (in parent space).
    f.stage->StartDrag(f.target, false, false, DisplayRect{}, {1000 + 2 * 120, 2000 + 2 * 140});
    EXPECT_FLOAT_EQ(f.stage->dragState->offsetX, -20);
    EXPECT_FLOAT_EQ(f.stage->dragState->offsetY, -40);
    f.stage->UpdateDrag({1000 + 2 * 520, 2000 + 2 * 640});
    EXPECT_FLOAT_EQ(f.target->GetMatrix().tx, 500);
    EXPECT_FLOAT_EQ(f.target->GetMatrix().ty, 600);
}

TEST(StageDrag, BoundsKeepTheTargetInsideUnlessInverted) {
    DragFixture f;
    f.stage->StartDrag(f.target, true, true, DisplayRect{0, 100, 0, 100}, {0, 0});
    const DisplayPoint pointers[] = {{-50000, -50000}, {50000, 50000}, {1000 + 2 * 60, 2000 - 2 * 300}};
    for (const DisplayPoint& p : pointers) {
        f.stage->UpdateDrag(p);
        EXPECT_GE(f.target->GetMatrix().tx, 0);
        EXPECT_LE(f.target->GetMatrix().tx, 100);
        EXPECT_GE(f.target->GetMatrix().ty, 0);
        EXPECT_LE(f.target->GetMatrix().ty, 100);
    }
    EXPECT_FLOAT_EQ(f.target->GetMatrix().tx, 60);
    EXPECT_FLOAT_EQ(f.target->GetMatrix().ty, 0);

    f.stage->StartDrag(f.target, true, true, DisplayRect{100, 0, 0, 100}, {0, 0});
    f.stage->UpdateDrag({1000 + 2 * 5000, 2000 + 2 * 5000});
    EXPECT_FLOAT_EQ(f.target->GetMatrix().tx, 5000);
    EXPECT_FLOAT_EQ(f.target->GetMatrix().ty, 5000);
}

TEST(StageDrag, NewDragReplacesTheRunningOneAndNullTargetsAreIgnored) {
    DragFixture f;
    StageTestLeaf* other = GcNew<StageTestLeaf>();
    f.stage->AddChild(other);
    f.stage->StartDrag(f.target, true, false, DisplayRect{}, {0, 0});
    f.stage->StartDrag(nullptr, true, false, DisplayRect{}, {0, 0});
    ASSERT_NE(f.stage->dragState, nullptr);
    EXPECT_EQ(f.stage->dragState->target, f.target);
    f.stage->StartDrag(other, true, false, DisplayRect{}, {0, 0});
    f.stage->UpdateDrag({700, 900});
    EXPECT_FLOAT_EQ(other->GetMatrix().tx, 700);
    EXPECT_FLOAT_EQ(f.target->GetMatrix().tx, 100);
}

TEST(StageDrag, ADetachedTargetEndsTheDragButTheStageItselfCanBeDragged) {
    DragFixture f;
    f.stage->StartDrag(f.target, true, false, DisplayRect{}, {0, 0});
    f.parent->RemoveChild(f.target);
    f.stage->UpdateDrag({3000, 4000});
    EXPECT_EQ(f.stage->dragState, nullptr);
    EXPECT_FLOAT_EQ(f.target->GetMatrix().tx, 100);
    f.stage->UpdateDrag({3000, 4000});  // nothing running: nothing happens

    f.stage->StartDrag(f.stage, true, false, DisplayRect{}, {0, 0});
    f.stage->UpdateDrag({300, 400});
    ASSERT_NE(f.stage->dragState, nullptr);
    EXPECT_FLOAT_EQ(f.stage->GetMatrix().tx, 300);
}

TEST(StageDrag, ANonInvertibleParentMapsThePointerToItsOrigin) {
    DragFixture f;
    Matrix2D flat;
    flat.a = flat.d = 0;
    f.parent->SetMatrix(flat);
    f.stage->StartDrag(f.target, false, false, DisplayRect{}, {3000, 4000});
    f.stage->UpdateDrag({9000, 9000});
    EXPECT_FLOAT_EQ(f.target->GetMatrix().tx, 100);
    EXPECT_FLOAT_EQ(f.target->GetMatrix().ty, 100);
}

// Drop targets: two clips side by side, each holding a leaf; the dragged clip
// is dropped over one of them.
struct DropFixture {
    Stage* stage = MakeStage({0, 20000, 0, 20000});
    StageTestClip* left = GcNew<StageTestClip>();
    StageTestClip* right = GcNew<StageTestClip>();
    StageTestClip* group = GcNew<StageTestClip>(false);  // a container that is not a clip
    StageTestLeaf* leftLeaf = GcNew<StageTestLeaf>(DisplayRect{0, 1000, 0, 1000});
    StageTestLeaf* rightLeaf = GcNew<StageTestLeaf>(DisplayRect{0, 1000, 0, 1000});
    StageTestClip* dragged = GcNew<StageTestClip>();
    StageTestLeaf* draggedLeaf = GcNew<StageTestLeaf>(DisplayRect{0, 1000, 0, 1000});

    DropFixture() {
        Stage::setClipDropTarget = [](DisplayObject& clip, DisplayObject* dropTarget) {
            static_cast<StageTestClip&>(clip).dropTarget = dropTarget;
        };
        right->SetMatrix(Translation(5000, 0));
        stage->AddChild(left);
        stage->AddChild(right);
        left->AddChild(leftLeaf);
        right->AddChild(group);
        group->AddChild(rightLeaf);
        dragged->AddChild(draggedLeaf);
        stage->AddChild(dragged);  // on top: its own shape must not be found
    }
    ~DropFixture() { Stage::setClipDropTarget = nullptr; }
};

TEST(StageDrag, StopDragGivesTheClipUnderTheRegistrationPointAsDropTarget) {
    DropFixture f;
    f.stage->StartDrag(f.dragged, true, false, DisplayRect{}, {0, 0});
    f.stage->UpdateDrag({5500, 500});
    EXPECT_EQ(f.stage->FindDropTarget(), f.right);  // through the non-clip container
    f.stage->UpdateDrag({500, 500});
    f.stage->StopDrag();
    EXPECT_EQ(f.dragged->dropTarget, f.left);
    EXPECT_EQ(f.stage->dragState, nullptr);
    EXPECT_EQ(f.stage->FindDropTarget(), nullptr);
}

TEST(StageDrag, StopDragOverNothingOrHiddenObjectsGivesNoDropTarget) {
    DropFixture f;
    f.dragged->dropTarget = f.left;
    f.stage->StartDrag(f.dragged, true, false, DisplayRect{}, {0, 0});
    f.stage->UpdateDrag({15000, 15000});
    f.stage->StopDrag();
    EXPECT_EQ(f.dragged->dropTarget, nullptr);

    f.left->SetVisible(false);
    f.stage->StartDrag(f.dragged, true, false, DisplayRect{}, {0, 0});
    f.stage->UpdateDrag({500, 500});
    EXPECT_EQ(f.stage->FindDropTarget(), nullptr);
    f.stage->StopDrag();
    EXPECT_EQ(f.dragged->dropTarget, nullptr);
}

TEST(StageDrag, FindObjectUnderTakesTheTopmostHitAndSurvivesDeepNesting) {
    DropFixture f;
    StageTestLeaf* above = GcNew<StageTestLeaf>(DisplayRect{0, 1000, 0, 1000});
    f.left->AddChild(above);
    EXPECT_EQ(Stage::FindObjectUnder(f.stage, {500, 500}, f.dragged), above);
    EXPECT_EQ(Stage::FindObjectUnder(f.stage, {500, 500}, nullptr), f.draggedLeaf);
    EXPECT_EQ(Stage::FindObjectUnder(nullptr, {500, 500}, nullptr), nullptr);

    // Built from the bottom up, so each insertion stays cheap.
    StageTestLeaf* deepest = GcNew<StageTestLeaf>(DisplayRect{0, 1000, 0, 1000});
    DisplayObject* chain = deepest;
    DisplayObjectContainer* top = nullptr;
    for (int i = 0; i < 100000; ++i) {
        top = GcNew<StageTestClip>(false);
        top->AddChild(chain);
        chain = top;
    }
    EXPECT_EQ(Stage::FindObjectUnder(top, {500, 500}, nullptr), deepest);
}

}  // namespace
