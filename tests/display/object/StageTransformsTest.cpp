#include <gtest/gtest.h>

#include "tests/display/object/DisplayTestObjects.h"

namespace {

Matrix2D Translate(float x, float y) { return {1, 0, 0, 1, x, y}; }
Matrix2D Scale(float s) { return {s, 0, 0, s, 0, 0}; }

struct Chain {
    TestClip* root = GcNew<TestClip>();
    TestClip* middle = GcNew<TestClip>();
    TestLeaf* leaf = GcNew<TestLeaf>();
    Chain() {
        root->AddChild(middle);
        middle->AddChild(leaf);
    }
};

TEST(StageTransforms, ConcatenatedMatrixAppliesTheOwnMatrixFirstThenTheAncestors) {
    Chain c;
    c.root->SetMatrix(Scale(2));
    c.middle->SetMatrix(Translate(100, 0));
    c.leaf->SetMatrix({0, 1, -1, 0, 10, 0});  // rotated 90 degrees, moved 10
    const Matrix2D& m = c.leaf->GetConcatenatedMatrix();
    // (x, y) -> rotate -> (-y, x) + (10, 0) -> + (100, 0) -> * 2
    EXPECT_EQ(m, (Matrix2D{0, 2, -2, 0, 220, 0}));
    EXPECT_EQ(c.leaf->transformsDirty, 0);
    EXPECT_EQ(c.middle->transformsDirty, 0) << "the ancestors were brought up to date on the way";
}

TEST(StageTransforms, ConcatenatedColorMultipliesAndOffsetsThroughTheParent) {
    Chain c;
    ColorTransform parentCt;
    parentCt.redMultiplier = 0.5f;
    parentCt.redOffset = 0.25f;
    c.middle->SetColorTransform(parentCt);
    ColorTransform own;
    own.redMultiplier = 0.5f;
    own.redOffset = 0.5f;
    own.alphaMultiplier = 0.75f;
    c.leaf->SetColorTransform(own);
    const ColorTransform& ct = c.leaf->GetConcatenatedColorTransform();
    EXPECT_FLOAT_EQ(ct.redMultiplier, 0.25f);
    EXPECT_FLOAT_EQ(ct.redOffset, 0.5f * 0.5f + 0.25f);
    EXPECT_FLOAT_EQ(ct.alphaMultiplier, 0.75f);
    EXPECT_FLOAT_EQ(ct.greenMultiplier, 1.0f);
}

TEST(StageTransforms, ScrollRectShiftsTheContentMatrixThroughTheLinearPart) {
    TestClip* clip = GcNew<TestClip>();
    clip->SetMatrix({2, 0, 0, 3, 1000, 2000});
    clip->SetScrollRect(PixelRect{5, 7, 100, 100});
    EXPECT_EQ(clip->GetConcatenatedMatrix(), (Matrix2D{2, 0, 0, 3, 1000, 2000}));
    EXPECT_EQ(clip->GetContentMatrix(), (Matrix2D{2, 0, 0, 3, 1000 - 2 * 100, 2000 - 3 * 140}));
    TestLeaf* child = GcNew<TestLeaf>();
    clip->AddChild(child);
    EXPECT_EQ(child->GetConcatenatedMatrix(), clip->GetContentMatrix());
}

TEST(StageTransforms, AnAncestorChangeReachesDescendantsEvenAfterTheAncestorWasRead) {
    Chain c;
    EXPECT_EQ(c.leaf->GetConcatenatedMatrix().tx, 0.0f);
    c.root->SetX(10);
    // Reading the root first clears its dirty flag; the leaf must still see the move.
    EXPECT_EQ(c.root->GetConcatenatedMatrix().tx, 200.0f);
    EXPECT_EQ(c.leaf->GetConcatenatedMatrix().tx, 200.0f);
    EXPECT_EQ(c.middle->GetConcatenatedMatrix().tx, 200.0f);
    c.middle->SetY(1);
    EXPECT_EQ(c.leaf->GetConcatenatedMatrix().ty, 20.0f);
    EXPECT_EQ(c.leaf->GetConcatenatedMatrix().tx, 200.0f);
}

TEST(StageTransforms, LeavingOrChangingParentDropsTheInheritedTransform) {
    Chain c;
    c.middle->SetMatrix(Scale(4));
    EXPECT_EQ(c.leaf->GetConcatenatedMatrix().a, 4.0f);
    c.middle->RemoveChild(c.leaf);
    EXPECT_EQ(c.leaf->GetConcatenatedMatrix().a, 1.0f) << "a removed object is its own root";
    TestClip* other = GcNew<TestClip>();
    other->SetMatrix(Scale(3));
    other->AddChildAt(c.leaf, 0);
    EXPECT_EQ(c.leaf->GetConcatenatedMatrix().a, 3.0f);
}

TEST(StageTransforms, DeepChainsAreUpdatedInOnePass) {
    TestClip* root = GcNew<TestClip>();
    DisplayObjectContainer* parent = root;
    for (int i = 0; i < 100; ++i) {
        TestClip* next = GcNew<TestClip>();
        next->SetMatrix(Translate(1, 0));
        parent->AddChild(next);
        parent = next;
    }
    TestLeaf* leaf = GcNew<TestLeaf>();
    parent->AddChild(leaf);
    EXPECT_EQ(leaf->GetConcatenatedMatrix().tx, 100.0f);
    root->SetMatrix(Translate(0, 5));
    EXPECT_EQ(leaf->GetConcatenatedMatrix().ty, 5.0f);
    EXPECT_EQ(leaf->GetConcatenatedMatrix().tx, 100.0f);
}

}  // namespace
