#include <gtest/gtest.h>

#include <cmath>

#include "display/stage/Stage.h"
#include "tests/display/geometry/GeometryTestObjects.h"

namespace {

// tan((pi - 55 degrees) / 2) * 500 / 2
constexpr double DefaultFocalLength = 480.24;

std::array<double, 16> TranslationZ(double z) { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, z, 1}; }

TEST(GeometryProjection, WithoutA3DMatrixTheProjectedMatrixIsTheProductOf2DMatrices) {
    auto* root = GcNew<Box>();
    root->movieRoot = true;
    auto* middle = GcNew<Box>();
    auto* leaf = GcNew<RectLeaf>();
    root->AddChild(middle);
    middle->AddChild(leaf);
    root->SetMatrix({2, 0, 0, 2, 200, 0});
    middle->SetMatrix({0, 1, -1, 0, 0, 400});
    middle->SetScrollRect(PixelRect{5, 0, 10, 10});
    EXPECT_FALSE(DisplayObject::HasMatrix3DInChain(leaf));
    const Matrix4x4 m = DisplayObject::GetProjectedMatrix(leaf, true);
    // Leaf pixel (x, y) -> middle content -> minus scroll (5, 0) -> rotate + (0, 20) -> *2 + (10, 0).
    EXPECT_FLOAT_EQ(m[0], 0);
    EXPECT_FLOAT_EQ(m[1], 2);
    EXPECT_FLOAT_EQ(m[4], -2);
    EXPECT_FLOAT_EQ(m[12], 10);
    EXPECT_FLOAT_EQ(m[13], 2 * (20 - 5));
    EXPECT_FLOAT_EQ(m[11], 0) << "no perspective";
    const Matrix4x4 twoD = DisplayObject::GetMatrix3DFloats(root);
    EXPECT_FLOAT_EQ(twoD[12], 10);
    EXPECT_FLOAT_EQ(twoD[10], 1);
    EXPECT_FLOAT_EQ(twoD[15], 1);
}

TEST(GeometryProjection, DepthOnTheRootClipMovesHalfwayToTheCentreAtTheFocalLength) {
    auto* root = GcNew<Box>();
    root->movieRoot = true;
    PerspectiveSettings s;
    ASSERT_TRUE(DisplayObject::FindPerspectiveProjection(root, s));
    EXPECT_NEAR(s.focalLength, DefaultFocalLength, 0.01);
    EXPECT_EQ(s.centerX, 250);

    auto* leaf = GcNew<RectLeaf>();
    root->AddChild(leaf);
    leaf->SetTransform3D(Make3D(TranslationZ(s.focalLength)));
    EXPECT_TRUE(DisplayObject::HasMatrix3DInChain(leaf));
    const DisplayPoint p = DisplayObject::Local3DToGlobal(leaf, 100, 0, 0);
    EXPECT_NEAR(p.x, (100 + 250) / 2.0, 1e-3);
    EXPECT_NEAR(p.y, 250 / 2.0, 1e-3);
    // The twips conversions route through the projection, and back.
    const DisplayPoint g = leaf->LocalToGlobal({2000, 0});
    EXPECT_NEAR(g.x, 175 * 20, 0.05);
    const DisplayPoint back = leaf->GlobalToLocal(g);
    EXPECT_NEAR(back.x, 2000, 0.05);
    EXPECT_NEAR(back.y, 0, 0.05);
    // Hits follow the projected (halved) shape: local 0..100 px lands on 125..175 px.
    EXPECT_TRUE(leaf->HitTestPoint({174 * 20, 126 * 20}, true));
    EXPECT_FALSE(leaf->HitTestPoint({176 * 20, 126 * 20}, true));
}

TEST(GeometryProjection, OwnPerspectiveSettingsOverrideTheRootsForDescendants) {
    auto* root = GcNew<Box>();
    root->movieRoot = true;
    auto* holder = GcNew<Box>();
    holder->perspective = std::make_shared<SwfPerspectiveProjection>(SwfPerspectiveProjection{90, 0, 0});
    auto* leaf = GcNew<RectLeaf>();
    root->AddChild(holder);
    holder->AddChild(leaf);
    PerspectiveSettings s;
    ASSERT_TRUE(DisplayObject::FindPerspectiveProjection(holder, s));
    EXPECT_NEAR(s.focalLength, 250, 1e-9) << "no stage: view width 500";
    leaf->SetTransform3D(Make3D(TranslationZ(250)));
    const DisplayPoint p = DisplayObject::Local3DToGlobal(leaf, 100, 40, 0);
    EXPECT_NEAR(p.x, 50, 1e-3);
    EXPECT_NEAR(p.y, 20, 1e-3);
    // A plain container supplies nothing.
    auto* plain = GcNew<Box>();
    EXPECT_FALSE(DisplayObject::FindPerspectiveProjection(plain, s));
    EXPECT_EQ(s.focalLength, 0);
}

TEST(GeometryProjection, PerspectiveOfADistantSupplierAppliesInTheSuppliersSpace) {
    auto* root = GcNew<Box>();
    root->movieRoot = true;
    auto* shifted = GcNew<Box>();
    auto* leaf = GcNew<RectLeaf>();
    root->AddChild(shifted);
    shifted->AddChild(leaf);
    shifted->SetMatrix(Translate(2000, 0));  // 100 px
    leaf->SetTransform3D(Make3D(TranslationZ(DefaultFocalLength)));
    // In the root's space the point is at 100 px and moves halfway toward 250.
    const DisplayPoint p = DisplayObject::Local3DToGlobal(leaf, 0, 250, 0);
    EXPECT_NEAR(p.x, 175, 0.05);
    EXPECT_NEAR(p.y, 250, 0.05);
}

TEST(GeometryProjection, StageSuppliesTheDefaultsAndRootClipsFollowTheStageSize) {
    auto* stage = GcNew<Stage>();
    stage->frameRect = {0, 16000, 0, 6000};  // 800 x 300 px
    stage->UpdateLayout();
    PerspectiveSettings s;
    ASSERT_TRUE(DisplayObject::FindPerspectiveProjection(stage, s));
    EXPECT_NEAR(s.focalLength, DefaultFocalLength, 0.01);
    EXPECT_EQ(s.centerY, 250);
    auto* root = GcNew<Box>();
    root->movieRoot = true;
    stage->AddChild(root);
    ASSERT_TRUE(DisplayObject::FindPerspectiveProjection(root, s));
    EXPECT_EQ(s.centerX, 400);
    EXPECT_EQ(s.centerY, 150);
    EXPECT_NEAR(s.focalLength, DefaultFocalLength * 800 / 500, 0.02);
}

TEST(GeometryProjection, UnprojectingTheVanishingHorizonGivesNaN) {
    auto* root = GcNew<Box>();
    root->movieRoot = true;
    auto* holder = GcNew<Box>();
    holder->perspective = std::make_shared<SwfPerspectiveProjection>(SwfPerspectiveProjection{90, 100, 0});
    auto* leaf = GcNew<RectLeaf>();
    root->AddChild(holder);
    holder->AddChild(leaf);
    // Rotated 90 degrees about x: the plane is seen edge on and lies on the horizon y = 0.
    leaf->SetTransform3D(Make3D({1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1}));
    const DisplayPoint p = DisplayObject::UnprojectStagePoint(leaf, {400, 0});
    EXPECT_TRUE(std::isnan(p.x));
    EXPECT_TRUE(std::isnan(p.y));
    EXPECT_FALSE(leaf->HitTestPoint({400, 0}, true));
    // A point behind the eye (w = 0) projects to NaN too.
    leaf->SetTransform3D(Make3D(TranslationZ(-250)));
    const DisplayPoint behind = DisplayObject::Local3DToGlobal(leaf, 10, 10, 0);
    EXPECT_TRUE(std::isnan(behind.x));
}

TEST(GeometryProjection, MatrixInverseUndoesAProduct) {
    Matrix4x4 a = Matrix4x4::Multiply(Matrix4x4::Translation(3, -2, 5), Matrix4x4::Scale(2, 4, 0.5f));
    a[11] = 0.01f;
    const Matrix4x4 product = Matrix4x4::Multiply(Matrix4x4::Inverse(a), a);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(product[i], Matrix4x4::Identity()[i], 1e-5) << i;
    Matrix4x4 singular = Matrix4x4::Scale(1, 0, 1);
    EXPECT_EQ(Matrix4x4::Inverse(singular)[0], 0);
}

}  // namespace

namespace {

TEST(GeometryProjection, OwnScrollRectCountsFor3DPointsButNotForFramePoints) {
    auto* root = GcNew<Box>();
    root->movieRoot = true;
    auto* leaf = GcNew<RectLeaf>();
    root->AddChild(leaf);
    leaf->SetTransform3D(Make3D(TranslationZ(0)));
    leaf->SetScrollRect(PixelRect{10, 20, 50, 50});
    const DisplayPoint content = DisplayObject::Local3DToGlobal(leaf, 30, 40, 0);
    EXPECT_NEAR(content.x, 20, 1e-4);
    EXPECT_NEAR(content.y, 20, 1e-4);
    const DisplayPoint frame = DisplayObject::ProjectLocalPoint(leaf, {600, 800});
    EXPECT_NEAR(frame.x, 600, 1e-3);
    EXPECT_NEAR(frame.y, 800, 1e-3);
    // Content point (30, 40) px is frame point (20, 20) px.
    const DisplayPoint g = leaf->LocalToGlobal({600, 800});
    EXPECT_NEAR(g.x, 400, 1e-3);
    EXPECT_NEAR(leaf->GlobalToLocal(g).y, 800, 1e-3);
}

}  // namespace
