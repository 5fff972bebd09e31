#include <gtest/gtest.h>

#include <stdexcept>

#include "display/object/Scale9Mapping.h"
#include "tests/display/geometry/GeometryTestObjects.h"

namespace {

// root (scaled 2) > middle (moved, scroll rect at 10, 20 px) > leaf (own matrix).
struct Chain {
    Box* root = GcNew<Box>();
    Box* middle = GcNew<Box>();
    RectLeaf* leaf = GcNew<RectLeaf>(DisplayRect{0, 2000, 0, 1000});
    Chain() {
        root->AddChild(middle);
        middle->AddChild(leaf);
        root->SetMatrix(Scale(2, 2));
        middle->SetMatrix(Translate(1000, 0));
        middle->SetScrollRect(PixelRect{10, 20, 300, 300});
    }
};

struct PointCase {
    const char* name;
    Matrix2D leafMatrix;
    DisplayPoint local;
    DisplayPoint stage;
};

TEST(GeometryPoints, LocalToGlobalAppliesOwnMatrixThenParentScrollOffsetThenAncestors) {
    // stage = 2 * ((leafMatrix * p) - (200, 400) + (1000, 0))
    const PointCase cases[] = {
        {"identity", {}, {0, 0}, {1600, -800}},
        {"translation", Translate(100, 50), {10, 20}, {1820, -660}},
        {"rotation by 90 degrees", {0, 1, -1, 0, 0, 0}, {100, 0}, {1600, -600}},
        {"skew", {1, 0, 1, 1, 0, 0}, {0, 100}, {1800, -600}},
    };
    for (const PointCase& c : cases) {
        Chain chain;
        chain.leaf->SetMatrix(c.leafMatrix);
        const DisplayPoint g = chain.leaf->LocalToGlobal(c.local);
        EXPECT_NEAR(g.x, c.stage.x, 1e-3) << c.name;
        EXPECT_NEAR(g.y, c.stage.y, 1e-3) << c.name;
        const DisplayPoint back = chain.leaf->GlobalToLocal(c.stage);
        EXPECT_NEAR(back.x, c.local.x, 1e-3) << c.name;
        EXPECT_NEAR(back.y, c.local.y, 1e-3) << c.name;
    }
}

TEST(GeometryPoints, OwnScrollOffsetSeparatesContentFromFrameSpace) {
    Chain chain;
    // The middle's content point (200, 400) is its frame origin.
    const DisplayPoint g = chain.middle->LocalToGlobal({200, 400});
    EXPECT_NEAR(g.x, 2000, 1e-3);
    EXPECT_NEAR(g.y, 0, 1e-3);
    const DisplayPoint raw = chain.middle->GlobalToLocalRaw({2000, 0});
    EXPECT_NEAR(raw.x, 0, 1e-3);
    const DisplayPoint content = chain.middle->GlobalToLocal({2000, 0});
    EXPECT_NEAR(content.x, 200, 1e-3);
    EXPECT_NEAR(content.y, 400, 1e-3);
}

TEST(GeometryPoints, StageToLocalFailsUnderASingularAncestor) {
    Chain chain;
    DisplayPoint local{5, 5};
    EXPECT_TRUE(chain.leaf->StageToLocalChecked({1600, -800}, local));
    chain.root->SetMatrix(Scale(0, 1));
    EXPECT_FALSE(chain.leaf->StageToLocalChecked({1600, -800}, local));
    EXPECT_EQ(local.x, 0);
    EXPECT_EQ(local.y, 0);
    EXPECT_FALSE(chain.leaf->HitTestPoint({0, 0}, true)) << "a point on an object whose parent has scale 0";
    // A near-singular matrix converts through the identity rather than dividing by ~0.
    chain.root->SetMatrix(Scale(1e-7f, 1e-7f));
    const DisplayPoint p = chain.root->GlobalToLocalRaw({30, 40});
    EXPECT_EQ(p.x, 30);
    EXPECT_EQ(p.y, 40);
}

struct HitCase {
    const char* name;
    Matrix2D matrix;
    DisplayPoint point;
    bool hit;
};

TEST(GeometryHitTests, BoundingBoxHitIncludesEdgesUnderEachTransform) {
    // Leaf bounds 0..2000 x 0..1000 twips.
    const HitCase cases[] = {
        {"inside", {}, {1000, 500}, true},
        {"on the right edge", {}, {2000, 500}, true},
        {"just past the right edge", {}, {2000.5, 500}, false},
        {"on the top-left corner", {}, {0, 0}, true},
        {"just above the top", {}, {10, -0.5}, false},
        {"translated, just inside", Translate(100, 100), {100.5, 100.5}, true},
        {"translated, just outside", Translate(100, 100), {99.5, 100.5}, false},
        {"rotated 90, inside", {0, 1, -1, 0, 0, 0}, {-999, 1999}, true},
        {"rotated 90, outside", {0, 1, -1, 0, 0, 0}, {-1001, 1999}, false},
        {"rotated 45, corner of the box but not the shape", Rotate(45), {1400, 100}, false},
        {"rotated 45, inside", Rotate(45), {700, 800}, true},
        {"skewed, inside the parallelogram", {1, 0, 1, 1, 0, 0}, {2900, 999}, true},
        {"skewed, outside the parallelogram", {1, 0, 1, 1, 0, 0}, {100, 999}, false},
    };
    for (const HitCase& c : cases) {
        auto* root = GcNew<Box>();
        auto* leaf = GcNew<RectLeaf>(DisplayRect{0, 2000, 0, 1000});
        root->AddChild(leaf);
        leaf->SetMatrix(c.matrix);
        EXPECT_EQ(leaf->HitTestPoint(c.point, true), c.hit) << c.name;
    }
}

TEST(GeometryHitTests, ScrollRectMaskAndVisibilityLimitHits) {
    auto* root = GcNew<Box>();
    auto* holder = GcNew<Box>();
    auto* leaf = GcNew<RectLeaf>(DisplayRect{0, 2000, 0, 2000});
    auto* mask = GcNew<RectLeaf>(DisplayRect{0, 500, 0, 500});
    root->AddChild(holder);
    holder->AddChild(leaf);
    root->AddChild(mask);
    EXPECT_TRUE(leaf->HitTestPoint({1500, 1500}, true));

    holder->SetScrollRect(PixelRect{0, 0, 50, 50});  // 1000 x 1000 twips
    EXPECT_TRUE(leaf->HitTestPoint({1000, 1000}, true)) << "the scroll rectangle's far edge counts";
    EXPECT_FALSE(holder->IsInsideScrollRect({1001, 500}));
    EXPECT_FALSE(holder->IsHittable({1500, 1500}));
    holder->SetScrollRect(std::nullopt);

    leaf->SetMask(mask);
    EXPECT_TRUE(leaf->HitTestPoint({400, 400}, true));
    EXPECT_FALSE(leaf->HitTestPoint({600, 400}, true)) << "outside the mask";
    EXPECT_FALSE(mask->HitTestPointerGuarded({100, 100}, true)) << "a mask is not a pointer target";
    leaf->SetMask(nullptr);

    leaf->SetVisible(false);
    EXPECT_FALSE(leaf->HitTestPoint({400, 400}, true));
    EXPECT_TRUE(leaf->HitTestPointerGuarded({400, 400}, true)) << "the pointer test ignores visibility";
}

TEST(GeometryHitTests, PassCacheAnswersRepeatedConversionsUntilThePassEnds) {
    auto* root = GcNew<Box>();
    auto* leaf = GcNew<RectLeaf>();
    root->AddChild(leaf);
    leaf->SetMatrix(Translate(100, 0));
    std::vector<double> seen;
    leaf->onPointer = [&](const DisplayPoint& p) {
        EXPECT_NE(DisplayObject::CurrentHitTestPass(), 0u);
        seen.push_back(leaf->GlobalToLocal(p).x);
        leaf->SetMatrix(Translate(300, 0));
        seen.push_back(leaf->GlobalToLocal(p).x);           // cached: the old answer
        seen.push_back(leaf->GlobalToLocal({p.x + 1, 0}).x);  // a new point is computed
        return true;
    };
    EXPECT_TRUE(leaf->HitTestPointerGuarded({500, 0}, true));
    EXPECT_EQ(DisplayObject::CurrentHitTestPass(), 0u);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0], 400);
    EXPECT_EQ(seen[1], 400);
    EXPECT_EQ(seen[2], 201);
    EXPECT_EQ(leaf->GlobalToLocal({500, 0}).x, 200) << "outside a pass nothing is cached";
    seen.clear();
    leaf->SetMatrix(Translate(100, 0));
    EXPECT_TRUE(leaf->HitTestPointerGuarded({500, 0}, true));
    EXPECT_EQ(seen[0], 400) << "the next pass recomputes";
}

TEST(GeometryHitTests, PassClosesWhenTheTestThrowsAndNestedTestsShareIt) {
    auto* leaf = GcNew<RectLeaf>();
    auto* inner = GcNew<RectLeaf>();
    uint32_t outerPass = 0, innerPass = 0;
    inner->onPointer = [&](const DisplayPoint&) {
        innerPass = DisplayObject::CurrentHitTestPass();
        return true;
    };
    leaf->onPointer = [&](const DisplayPoint& p) {
        outerPass = DisplayObject::CurrentHitTestPass();
        inner->HitTestPointerGuarded(p, true);
        return true;
    };
    leaf->HitTestPointerGuarded({0, 0}, true);
    EXPECT_NE(outerPass, 0u);
    EXPECT_EQ(innerPass, outerPass);
    leaf->onPointer = [](const DisplayPoint&) -> bool { throw std::runtime_error("boom"); };
    EXPECT_THROW(leaf->HitTestPointerGuarded({0, 0}, true), std::runtime_error);
    EXPECT_EQ(DisplayObject::CurrentHitTestPass(), 0u);
}

TEST(GeometryPoints, PointerPositionSnapsToDevicePixels) {
    auto* root = GcNew<Box>();
    auto* leaf = GcNew<RectLeaf>();
    root->AddChild(leaf);
    leaf->SetMatrix({2, 0, 0, 2, 210, 0});
    // Device scale 1: pointer (431, 17) twips -> P = (22, 1) px; Tx = round(210 / 20) = 10 (ties to even: 10.5 -> 10).
    // det = 0.01; x = round(2 * 22 * 0.05 / 0.01) + round(-(2 * 10) * 0.05 / 0.01) = 220 - 100.
    const DisplayPoint p = leaf->GetLocalPointerPosition({431, 17});
    EXPECT_EQ(p.x, 120);
    EXPECT_EQ(p.y, 10);
    leaf->SetMatrix(Scale(0, 0));
    const DisplayPoint degenerate = leaf->GetLocalPointerPosition({431, 17});
    EXPECT_EQ(degenerate.x, 22) << "a singular matrix answers the device pixel";
}

// ---------------------------------------------------------------- scale-9

RectLeaf* GridShape(Box* root, Matrix2D m) {
    auto* leaf = GcNew<RectLeaf>(DisplayRect{0, 2000, 0, 2000});  // 100 x 100 px
    root->AddChild(leaf);
    leaf->SetScale9Grid(PixelRect{25, 25, 50, 50});
    leaf->SetMatrix(m);
    return leaf;
}

TEST(GeometryScale9, BordersKeepTheirSizeUntilTheObjectIsSmallerThanThem) {
    auto* root = GcNew<Box>();
    Scale9Mapping m;
    ASSERT_TRUE(DisplayObject::GetScale9Mapping(GridShape(root, Scale(4, 1.5f)), m));
    EXPECT_EQ(m.x.destination, (std::array<float, 4>{0, 25, 375, 400}));
    EXPECT_EQ(m.y.destination, (std::array<float, 4>{0, 25, 125, 150}));
    EXPECT_EQ(m.x.source, (std::array<float, 4>{0, 25, 75, 100}));
    EXPECT_EQ(m.a, 1);
    ASSERT_TRUE(DisplayObject::GetScale9Mapping(GridShape(root, Scale(0.25f, 1)), m));
    EXPECT_EQ(m.x.destination, (std::array<float, 4>{0, 12.5f, 12.5f, 25}));
    EXPECT_EQ(m.y.destination, (std::array<float, 4>{0, 25, 75, 100}));
}

TEST(GeometryScale9, GridIsIgnoredWhereItCannotApply) {
    auto* root = GcNew<Box>();
    Scale9Mapping m;
    EXPECT_FALSE(DisplayObject::GetScale9Mapping(GridShape(root, Rotate(1, 0, 0) ), m)) << "rotated";
    EXPECT_FALSE(DisplayObject::GetScale9Mapping(GridShape(root, {}), m)) << "unscaled";
    EXPECT_FALSE(DisplayObject::GetScale9Mapping(GridShape(root, Scale(0, 2)), m)) << "zero scale";
    RectLeaf* outside = GridShape(root, Scale(2, 2));
    outside->SetScale9Grid(PixelRect{50, 25, 60, 50});
    EXPECT_FALSE(DisplayObject::GetScale9Mapping(outside, m)) << "grid past the bounds";
    outside->SetScale9Grid(PixelRect{0, 0, 100, 100});
    EXPECT_TRUE(DisplayObject::GetScale9Mapping(outside, m)) << "edges may touch";
    outside->SetScale9Grid(PixelRect{25, 25, INFINITY, 50});
    EXPECT_FALSE(DisplayObject::GetScale9Mapping(outside, m)) << "infinite grid";
    outside->SetScale9Grid(PixelRect{25, 25, 0, 50});
    EXPECT_FALSE(DisplayObject::GetScale9Mapping(outside, m)) << "empty grid";
    outside->bounds = {};
    EXPECT_FALSE(DisplayObject::GetScale9Mapping(outside, m)) << "empty bounds";
    EXPECT_FALSE(DisplayObject::GetScale9Mapping(nullptr, m));
}

TEST(GeometryScale9, PointsMapPiecewiseBothWaysAndHitTheStretchedShape) {
    auto* root = GcNew<Box>();
    RectLeaf* leaf = GridShape(root, {4, 0, 0, 1, 100, 0});
    struct Case {
        double localPx, stagePx;
    } cases[] = {{10, 10}, {25, 25}, {50, 200}, {90, 390}, {100, 400}, {-10, -10}, {110, 410}};
    for (const Case& c : cases) {
        const DisplayPoint g = leaf->LocalToGlobal({c.localPx * 20, 0});
        EXPECT_NEAR(g.x, c.stagePx * 20 + 100, 1e-2) << c.localPx;
        EXPECT_NEAR(leaf->GlobalToLocal(g).x, c.localPx * 20, 1e-2) << c.localPx;
    }
    EXPECT_TRUE(leaf->HitTestPoint({100 + 400 * 20, 100}, true));
    EXPECT_FALSE(leaf->HitTestPoint({100 + 401 * 20, 100}, true));
}

TEST(GeometryScale9, CellsMapSourceOntoDestination) {
    auto* root = GcNew<Box>();
    Scale9Mapping m;
    ASSERT_TRUE(DisplayObject::GetScale9Mapping(GridShape(root, Scale(4, 2)), m));
    const Matrix4x4 centre = m.CellTransform(1, 1);
    // x 25..75 -> 25..375 (gain 7); y 25..75 -> 25..175 (gain 3).
    EXPECT_FLOAT_EQ(centre[0], 7);
    EXPECT_FLOAT_EQ(centre[12], 25 - 25 * 7);
    EXPECT_FLOAT_EQ(centre[5], 3);
    EXPECT_FLOAT_EQ(centre[13], 25 - 25 * 3);
    const Matrix4x4 corner = m.CellTransform(2, 0);
    EXPECT_FLOAT_EQ(corner[0], 1);
    EXPECT_FLOAT_EQ(corner[12], 300);
    const Matrix4x4 rect = m.CellRect(1, 2);
    EXPECT_FLOAT_EQ(rect[0], 350);
    EXPECT_FLOAT_EQ(rect[12], 25);
    EXPECT_FLOAT_EQ(rect[5], 25);
    EXPECT_FLOAT_EQ(rect[13], 175);
    const Matrix4x4 past = m.CellRect(3, 0);
    EXPECT_EQ(past[0], 0) << "column 3 is zero-sized";
    EXPECT_EQ(m.CellTransform(3, 3)[0], 0);
}

TEST(GeometryScale9, DegeneratePieceMapsToTheMiddleOfItsTarget) {
    const std::array<float, 4> from{0, 10, 10, 20}, to{0, 5, 15, 20};
    EXPECT_DOUBLE_EQ(Scale9Mapping::MapAxis(5, from, to), 2.5);
    EXPECT_DOUBLE_EQ(Scale9Mapping::MapAxis(15, from, to), 17.5);
    const std::array<float, 4> flatFrom{0, 0, 10, 10}, target{0, 4, 6, 10};
    EXPECT_DOUBLE_EQ(Scale9Mapping::MapAxis(-3, flatFrom, target), 2);
}

}  // namespace

namespace {

TEST(GeometryPoints, DeepNestingConvertsWithoutExhaustingTheStack) {
    constexpr int Depth = 20000;
    auto* top = GcNew<Box>();
    Box* node = top;
    for (int i = 0; i < Depth; ++i) {
        auto* next = GcNew<Box>();
        next->SetMatrix(Translate(1, 0));
        node->AddChild(next);
        node = next;
    }
    auto* leaf = GcNew<RectLeaf>(DisplayRect{0, 100, 0, 100});
    node->AddChild(leaf);
    EXPECT_NEAR(leaf->GlobalToLocal({Depth + 50.0, 0}).x, 50, 1e-6);
    EXPECT_NEAR(leaf->LocalToGlobal({0, 0}).x, Depth, 1e-6);
    EXPECT_EQ(DisplayObject::ComputeBounds(top, {}, false), (DisplayRect{Depth, Depth + 100, 0, 100}));
    EXPECT_TRUE(leaf->HitTestPointerGuarded({Depth + 100.0, 100}, true));
}

}  // namespace
