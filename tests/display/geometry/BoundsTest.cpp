#include <gtest/gtest.h>

#include "display/stage/Stage.h"
#include "tests/display/geometry/GeometryTestObjects.h"

namespace {

struct BoundsCase {
    const char* name;
    Matrix2D matrix;
    DisplayRect expected;
};

TEST(GeometryBounds, ComputeBoundsTakesTheRectangleThroughTranslationRotationSkewAndScale) {
    const BoundsCase cases[] = {
        {"identity", {}, {0, 2000, 0, 1000}},
        {"translation", Translate(100.4f, -50.5f), {100, 2100, -50, 950}},
        {"rotation by 90 degrees", {0, 1, -1, 0, 0, 0}, {-1000, 0, 0, 2000}},
        {"skew of x by y", {1, 0, 0.5f, 1, 0, 0}, {0, 2500, 0, 1000}},
        {"mirror and scale", {-2, 0, 0, 0.5f, 0, 0}, {-4000, 0, 0, 500}},
    };
    for (const BoundsCase& c : cases) {
        auto* leaf = GcNew<RectLeaf>(DisplayRect{0, 2000, 0, 1000});
        EXPECT_EQ(DisplayObject::ComputeBounds(leaf, c.matrix, false), c.expected) << c.name;
    }
}

TEST(GeometryBounds, EmptyAndOutOfRangeRectanglesTransformAsTheEmptyOrMinimumEdge) {
    EXPECT_TRUE(DisplayObject::TransformRect(DisplayRect{}, Translate(5, 5)).IsEmpty());
    EXPECT_TRUE(DisplayObject::TransformRect({10, 5, 0, 10}, {}).IsEmpty()) << "xMax < xMin is empty";
    const DisplayRect huge = DisplayObject::TransformRect({0, 2000000000, 0, 10}, Scale(4, 1));
    EXPECT_EQ(huge.xMax, -2147483647 - 1);
    EXPECT_TRUE(DisplayObject::ComputeBounds(nullptr, {}, false).IsEmpty());
}

TEST(GeometryBounds, ContainerUnitesChildrenIgnoringVisibilityAndSkippingEmptyOnes) {
    auto* box = GcNew<Box>();
    auto* visibleChild = GcNew<RectLeaf>(DisplayRect{0, 200, 0, 200});
    auto* hiddenChild = GcNew<RectLeaf>(DisplayRect{1000, 1200, 1000, 1200});
    auto* emptyChild = GcNew<RectLeaf>(DisplayRect{});
    emptyChild->SetMatrix(Translate(-5000, -5000));
    hiddenChild->SetVisible(false);
    box->AddChild(visibleChild);
    box->AddChild(hiddenChild);
    box->AddChild(emptyChild);
    EXPECT_EQ(DisplayObject::ComputeBounds(box, {}, false), (DisplayRect{0, 1200, 0, 1200}));
    // Nested: the child's matrix applies before the container's.
    visibleChild->SetMatrix(Translate(-100, 0));
    EXPECT_EQ(DisplayObject::ComputeBounds(box, Scale(2, 2), false), (DisplayRect{-200, 2400, 0, 2400}));
}

TEST(GeometryBounds, WithoutStrokesUsesTheRectOfLeaves) {
    auto* leaf = GcNew<RectLeaf>(DisplayRect{-20, 220, -20, 220});
    leaf->rect = {0, 200, 0, 200};
    EXPECT_EQ(DisplayObject::ComputeBounds(leaf, {}, true), (DisplayRect{0, 200, 0, 200}));
    EXPECT_EQ(DisplayObject::ComputeBounds(leaf, {}, false), (DisplayRect{-20, 220, -20, 220}));
}

TEST(GeometryBounds, ScrollRectReplacesTheContentAndNegativeSizesCountAsZero) {
    auto* box = GcNew<Box>();
    box->AddChild(GcNew<RectLeaf>(DisplayRect{0, 9000, 0, 9000}));
    box->SetScrollRect(PixelRect{30, 40, 50, 60});
    EXPECT_EQ(DisplayObject::ComputeBounds(box, Translate(10, 10), false), (DisplayRect{10, 1010, 10, 1210}));
    box->SetScrollRect(PixelRect{0, 0, -5, 10});
    const DisplayRect r = DisplayObject::ComputeBounds(box, {}, false);
    EXPECT_EQ(r.xMax - r.xMin, 0);
    EXPECT_EQ(r.yMax, 200);
}

TEST(GeometryBounds, ButtonCountsOnlyItsCurrentState) {
    auto* button = GcNew<StateButton>();
    auto* up = GcNew<Box>();
    up->AddChild(GcNew<RectLeaf>(DisplayRect{0, 100, 0, 100}));
    auto* other = GcNew<RectLeaf>(DisplayRect{0, 5000, 0, 5000});
    button->AddChild(up);
    button->AddChild(other);
    button->state = up;
    up->SetMatrix(Translate(40, 0));
    EXPECT_EQ(DisplayObject::ComputeBounds(button, {}, false), (DisplayRect{40, 140, 0, 100}));
    button->state = nullptr;
    EXPECT_TRUE(DisplayObject::ComputeBounds(button, {}, false).IsEmpty());
}

TEST(GeometryBounds, StageStartsFromItsVisibleArea) {
    auto* stage = GcNew<Stage>();
    stage->frameRect = {0, 10000, 0, 8000};
    stage->UpdateLayout();
    auto* far = GcNew<RectLeaf>(DisplayRect{0, 100, 0, 100});
    far->SetMatrix(Translate(20000, 0));
    stage->AddChild(far);
    const DisplayRect visible = stage->GetVisibleBounds();
    ASSERT_FALSE(visible.IsEmpty());
    const DisplayRect r = DisplayObject::ComputeBounds(stage, {}, false);
    EXPECT_EQ(r.xMin, std::min(visible.xMin, 20000));
    EXPECT_EQ(r.xMax, 20100);
    EXPECT_EQ(r.yMax, std::max(visible.yMax, 100));
}

TEST(GeometryBounds, BoundsInAnotherSpaceGoThroughTheStage) {
    auto* root = GcNew<Box>();
    auto* a = GcNew<RectLeaf>(DisplayRect{0, 200, 0, 100});
    auto* b = GcNew<Box>();
    root->AddChild(a);
    root->AddChild(b);
    root->SetMatrix(Scale(2, 2));
    a->SetMatrix(Translate(100, 0));
    b->SetMatrix({0, 1, -1, 0, 1000, 0});  // rotated 90 degrees
    EXPECT_EQ(a->GetStageBounds(), (DisplayRect{200, 600, 0, 200}));
    // Stage (200..600, 0..200) -> root (100..300, 0..100) -> b: x' = y, y' = 1000 - x.
    EXPECT_EQ(a->GetBoundsIn(b), (DisplayRect{0, 100, 700, 900}));
    a->SetScrollRect(PixelRect{5, 5, 2, 3});
    EXPECT_EQ(a->GetStageBounds(), (DisplayRect{200, 280, 0, 120}));
}

TEST(GeometryBounds, PixelBoundsNeedAStageOrAMatrix) {
    auto* leaf = GcNew<RectLeaf>(DisplayRect{10, 215, -30, 100});
    const PixelRect none = leaf->GetPixelBounds();
    EXPECT_EQ(none.width, 0);
    const Matrix2D shift = Translate(5, 0);
    const PixelRect p = leaf->GetPixelBounds(&shift);
    // x 15..220 -> trunc(0.75) = 0, ceil(11) = 11; y -30..100 -> trunc(-1.5) = -1, ceil(5) = 5
    EXPECT_EQ(p.x, 0);
    EXPECT_EQ(p.width, 11);
    EXPECT_EQ(p.y, -1);
    EXPECT_EQ(p.height, 6);
    auto* stage = GcNew<Stage>();
    stage->AddChild(leaf);
    leaf->SetMatrix(Translate(40, 40));
    const PixelRect s = leaf->GetPixelBounds();
    EXPECT_EQ(s.x, 2);
    EXPECT_EQ(s.y, 0);
    EXPECT_EQ(s.width, 11);
}

TEST(GeometryBounds, WidthAndHeightAreBoundsUnderTheOwnMatrix) {
    auto* leaf = GcNew<RectLeaf>(DisplayRect{0, 2000, 0, 1000});
    leaf->SetMatrix({0, 2, -1, 0, 0, 0});
    EXPECT_FLOAT_EQ(leaf->GetWidthPixels(), 50);
    EXPECT_FLOAT_EQ(leaf->GetHeightPixels(), 200);
    leaf->SetMatrix(Scale(100000, 1));
    EXPECT_DOUBLE_EQ(leaf->GetScriptWidth(), 100.0 * 32768);
    EXPECT_DOUBLE_EQ(leaf->GetScriptHeight(), 50.0);
    auto* empty = GcNew<RectLeaf>(DisplayRect{});
    EXPECT_EQ(empty->GetWidthPixels(), 0);
}

TEST(GeometrySize, SetWidthScalesAnUnrotatedObjectAlongXOnly) {
    auto* leaf = GcNew<RectLeaf>(DisplayRect{0, 2000, 0, 1000});
    leaf->SetScaleY(30);
    leaf->SetWidth(200);
    EXPECT_NEAR(leaf->GetScaleXPercent(), 200, 1e-6);
    EXPECT_NEAR(leaf->GetScaleYPercent(), 30, 1e-6);
    EXPECT_TRUE(leaf->scriptMoved);
    leaf->SetScaleY(-50);
    leaf->SetWidth(50);
    EXPECT_NEAR(leaf->GetScaleXPercent(), 50, 1e-6);
    EXPECT_NEAR(leaf->GetScaleYPercent(), 50, 1e-6) << "a mirrored y scale turns positive";
    leaf->SetHeight(100);
    EXPECT_NEAR(leaf->GetScaleYPercent(), 200, 1e-6);
    EXPECT_NEAR(leaf->GetScaleXPercent(), 50, 1e-6);
}

TEST(GeometrySize, SetWidthOfAnUnrotatedFlatObjectKeepsItsOtherScale) {
    auto* line = GcNew<RectLeaf>(DisplayRect{0, 2000, 500, 500});
    line->SetScaleY(70);
    line->SetWidth(200);
    EXPECT_NEAR(line->GetScaleXPercent(), 200, 1e-6);
    EXPECT_NEAR(line->GetScaleYPercent(), 70, 1e-6);
    auto* column = GcNew<RectLeaf>(DisplayRect{300, 300, 0, 2000});
    column->SetHeight(50);
    EXPECT_NEAR(column->GetScaleYPercent(), 50, 1e-6);
    EXPECT_NEAR(column->GetScaleXPercent(), 100, 1e-6);
}

TEST(GeometrySize, SetWidthOnAZeroWidthObjectSetsScaleZeroAndKeepsTheOther) {
    for (double rotation : {0.0, 30.0}) {
        auto* leaf = GcNew<RectLeaf>(DisplayRect{0, 0, 0, 1000});
        leaf->SetRotation(rotation);
        leaf->SetScaleY(40);
        leaf->SetWidth(300);
        EXPECT_EQ(leaf->GetScaleXPercent(), 0) << rotation;
        EXPECT_NEAR(leaf->GetScaleYPercent(), 40, 1e-6) << rotation;
        auto* flat = GcNew<RectLeaf>(DisplayRect{0, 1000, 0, 0});
        flat->SetRotation(rotation);
        flat->SetScaleX(40);
        flat->SetHeight(300);
        EXPECT_EQ(flat->GetScaleYPercent(), 0) << rotation;
        EXPECT_NEAR(flat->GetScaleXPercent(), 40, 1e-6) << rotation;
    }
}

TEST(GeometrySize, SetWidthOfARotatedObjectBlendsTheScalesByTheRotation) {
    auto* leaf = GcNew<RectLeaf>(DisplayRect{0, 2000, 0, 2000});
    leaf->SetRotation(30);
    leaf->SetWidth(300);
    // k = 1, q = sxNew = 3: newX = (0.5 * 3 + 0.8660254 * 3) / 1.3660254^2, newY = (0.5 + 0.8660254) / 1.3660254.
    EXPECT_NEAR(leaf->GetScaleXPercent(), 219.61524, 1e-3);
    EXPECT_NEAR(leaf->GetScaleYPercent(), 100, 1e-3);
    EXPECT_NEAR(leaf->GetRotation(), 30, 1e-3);
    auto* flat = GcNew<RectLeaf>(DisplayRect{0, 2000, 0, 0});
    flat->SetRotation(30);
    flat->SetWidth(300);
    // A zero height takes the limit: the line's own projection 100 · cos 30 becomes 300.
    EXPECT_NEAR(flat->GetScaleXPercent(), 300 / 0.8660254, 1e-3);
    EXPECT_NEAR(flat->GetScaleYPercent(), 100, 1e-3);
    EXPECT_NEAR(flat->GetWidthPixels(), 300, 0.1);
}

}  // namespace
