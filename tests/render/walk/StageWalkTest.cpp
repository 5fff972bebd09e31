// The per-object walk as a bitmap draw sees it: placement through nested matrices,
// colour transforms, visibility and alpha culling, opaque backgrounds, scroll
// rectangles, blend inheritance and the root's own transform being left out.
#include <gtest/gtest.h>

#include "display/shape/ShapeObject.h"
#include "tests/render/walk/WalkFixture.h"

namespace {

using namespace WalkTest;
using RenderScene::RendererScene;

constexpr uint32_t kStageRed = Rgba(220, 30, 40);
constexpr uint32_t kStageGreen = Rgba(20, 200, 60);
constexpr uint32_t kStageBlue = Rgba(30, 60, 210);

class StageWalk : public RendererScene {
protected:
    Picture Render(DisplayObject* root, const Matrix4x4& matrix = Matrix4x4::Identity(),
                   const ColorTransform& transform = {}, int32_t width = 32, int32_t height = 24)
    {
        return RenderToTarget(Avm1(), root, matrix, transform, width, height);
    }
};

// Affine 2D placement worked out here: x' = a x + c y + tx (pixels).
struct Affine {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    static Affine From(const Matrix2D& m) { return {m.a, m.b, m.c, m.d, m.tx / 20.0, m.ty / 20.0}; }
    Affine Then(const Affine& outer) const
    {
        return {outer.a * a + outer.c * b, outer.b * a + outer.d * b, outer.a * c + outer.c * d,
                outer.b * c + outer.d * d, outer.a * tx + outer.c * ty + outer.tx, outer.b * tx + outer.d * ty + outer.ty};
    }
    // The box covered by the image of an axis-aligned rectangle (exact for these cases).
    PixelBox Box(double x, double y, double w, double h) const
    {
        double xs[4], ys[4];
        const double px[4] = {x, x + w, x, x + w}, py[4] = {y, y, y + h, y + h};
        for (int i = 0; i < 4; ++i) {
            xs[i] = a * px[i] + c * py[i] + tx;
            ys[i] = b * px[i] + d * py[i] + ty;
        }
        return {static_cast<int32_t>(std::lround(*std::min_element(xs, xs + 4))),
                static_cast<int32_t>(std::lround(*std::min_element(ys, ys + 4))),
                static_cast<int32_t>(std::lround(*std::max_element(xs, xs + 4))),
                static_cast<int32_t>(std::lround(*std::max_element(ys, ys + 4)))};
    }
};

TEST_F(StageWalk, NestedMatricesPlaceEachChildInItsParentsSpace)
{
    struct Case {
        const char* name;
        Matrix2D parent;
        Matrix2D child;
        Matrix4x4 target;
    } cases[] = {
        {"translate", Place(3, 2), Place(4, 5), Matrix4x4::Identity()},
        {"scaled parent", Place(10, 4, 2, 2), Place(2, 1), Matrix4x4::Identity()},
        {"scaled child and target offset", Place(1, 1), Place(2, 3, 3, 2), Matrix4x4::Translation(2, 4, 0)},
        // 90 degrees: (x, y) -> (-y, x), moved back into view.
        {"rotated parent", Matrix2D{0, 1, -1, 0, 20 * 20.0f, 2 * 20.0f}, Place(1, 2), Matrix4x4::Identity()},
    };
    for (const Case& c : cases) {
        Block* block = MakeBlock(0, 0, 4, 3, kStageRed);
        block->matrix = c.child;
        Group* parent = MakeGroup({block});
        parent->matrix = c.parent;
        Group* root = MakeGroup({parent});
        const Picture picture = Render(root, c.target);
        const Affine target{c.target[0], c.target[1], c.target[4], c.target[5], c.target[12], c.target[13]};
        const PixelBox box = Affine::From(c.child).Then(Affine::From(c.parent)).Then(target).Box(0, 0, 4, 3);
        ExpectPicture(picture, Boxes({{box, kStageRed}}), 0, c.name);
    }
}

TEST_F(StageWalk, TheRootsOwnMatrixColourTransformAndBlendModeAreLeftOut)
{
    Block* child = MakeBlock(0, 0, 3, 3, kStageGreen);
    child->matrix = Place(6, 2);
    Group* root = MakeGroup({MakeBlock(0, 0, 4, 4, kStageRed), child});
    root->matrix = Place(10, 10, 3, 3);
    root->colorTransform.alphaMultiplier = 0.0f;
    root->blendMode = static_cast<uint8_t>(SwfBlendMode::Erase);
    const Picture picture = Render(root, Matrix4x4::Translation(1, 1, 0));
    ExpectPicture(picture, Boxes({{{1, 1, 5, 5}, kStageRed}, {{7, 3, 10, 6}, kStageGreen}}), 0);
}

TEST_F(StageWalk, ColourTransformsConcatenateFromTheTargetDownToTheLeaf)
{
    ShapeObject* shape = SolidRect(0, 0, 8, 8, Rgba(200, 100, 60));
    shape->colorTransform = {0.5f, 1.0f, 1.5f, 1.0f, 0.1f, 0.2f, -0.1f, 0.0f};
    Group* parent = MakeGroup({shape});
    parent->colorTransform = {0.8f, 0.5f, 0.4f, 0.6f, 0.05f, 0.0f, 0.2f, 0.0f};
    Group* root = MakeGroup({parent});
    const ColorTransform outer{1.0f, 0.9f, 1.0f, 1.0f, 0.0f, 0.05f, 0.0f, 0.1f};

    // Applied one after the other, innermost first.
    const auto apply = [](std::array<double, 4> c, const ColorTransform& t) {
        return std::array<double, 4>{c[0] * t.redMultiplier + t.redOffset, c[1] * t.greenMultiplier + t.greenOffset,
                                     c[2] * t.blueMultiplier + t.blueOffset, c[3] * t.alphaMultiplier + t.alphaOffset};
    };
    std::array<double, 4> c{200 / 255.0, 100 / 255.0, 60 / 255.0, 1.0};
    c = apply(apply(apply(c, shape->colorTransform), parent->colorTransform), outer);
    const auto byte = [](double v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); };
    const double alpha = std::clamp(c[3], 0.0, 1.0);
    const Color32 want{byte(std::clamp(c[0], 0.0, 1.0) * alpha), byte(std::clamp(c[1], 0.0, 1.0) * alpha),
                       byte(std::clamp(c[2], 0.0, 1.0) * alpha), byte(alpha)};

    const Picture picture = Render(root, Matrix4x4::Identity(), outer, 12, 12);
    ExpectPicture(picture, [&](int32_t x, int32_t y) { return x < 8 && y < 8 ? want : Color32{0, 0, 0, 0}; });
}

TEST_F(StageWalk, OpaqueBackgroundsIgnoreTheColourTransform)
{
    Block* block = MakeBlock(2, 2, 5, 4, kStageBlue);
    block->colorTransform = {0.0f, 0.0f, 0.0f, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f};
    const Picture picture = Render(MakeGroup({block}), Matrix4x4::Identity(), {0.0f, 1.0f, 1.0f, 1.0f, 0, 0, 0, 0});
    ExpectPicture(picture, Boxes({{{2, 2, 7, 6}, kStageBlue}}), 0);
}

TEST_F(StageWalk, NearlyTransparentObjectsAreCulledButCountedAndOffsetsKeepThemVisible)
{
    Block* faint = MakeBlock(0, 0, 4, 4, kStageRed);
    faint->colorTransform.alphaMultiplier = 0.0005f;
    Block* lifted = MakeBlock(6, 0, 4, 4, kStageGreen);
    lifted->colorTransform.alphaMultiplier = 0.0f;
    lifted->colorTransform.alphaOffset = 0.002f;
    Block* justAbove = MakeBlock(12, 0, 4, 4, kStageBlue);
    justAbove->colorTransform.alphaMultiplier = 0.0011f;
    // A culled container hides its whole subtree.
    Group* faintGroup = MakeGroup({MakeBlock(0, 8, 4, 4, kStageBlue)});
    faintGroup->colorTransform.alphaMultiplier = 0.0f;
    Group* root = MakeGroup({faint, lifted, justAbove, faintGroup});

    const Picture picture = Render(root);
    ExpectPicture(picture, Boxes({{{6, 0, 10, 4}, kStageGreen}, {{12, 0, 16, 4}, kStageBlue}}), 0);
    // Root and its four children reach the count; the culled group's child does not.
    EXPECT_EQ(Avm1().GetObjectCount(), 5);
    EXPECT_EQ(Avm1().GetDrawCount(), 2);
}

TEST_F(StageWalk, ACulledTargetTransformDrawsNothing)
{
    const Picture picture = Render(MakeGroup({MakeBlock(0, 0, 4, 4, kStageRed)}), Matrix4x4::Identity(),
                                   {1.0f, 1.0f, 1.0f, 0.0005f, 0, 0, 0, 0});
    ExpectPicture(picture, Boxes({}), 0);
    EXPECT_EQ(Avm1().GetDrawCount(), 0);
}

TEST_F(StageWalk, AnInvisibleRootIsDrawnButItsInvisibleChildrenAreNot)
{
    Block* hidden = MakeBlock(6, 0, 4, 4, kStageGreen);
    hidden->visible = 0;
    Block* shown = MakeBlock(12, 0, 4, 4, kStageBlue);
    Group* hiddenGroup = MakeGroup({MakeBlock(0, 8, 4, 4, kStageGreen)});
    hiddenGroup->visible = 0;
    Group* root = MakeGroup({MakeBlock(0, 0, 4, 4, kStageRed), hidden, shown, hiddenGroup});
    root->visible = 0;
    ExpectPicture(Render(root), Boxes({{{0, 0, 4, 4}, kStageRed}, {{12, 0, 16, 4}, kStageBlue}}), 0);

    // Drawn on its own, an invisible leaf still shows.
    Block* alone = MakeBlock(1, 1, 2, 2, kStageRed);
    alone->visible = 0;
    ExpectPicture(Render(alone), Boxes({{{1, 1, 3, 3}, kStageRed}}), 0);
}

TEST_F(StageWalk, ScrollRectanglesClipAndMoveTheirContent)
{
    // The group sits at (10, 10) and shows its content's (2, 1)-(7, 5) there.
    Group* group = MakeGroup({MakeBlock(0, 0, 4, 4, kStageRed), MakeBlock(5, 3, 10, 10, kStageGreen)});
    group->matrix = Place(10, 10);
    group->SetScrollRect(PixelRect{2, 1, 5, 4});
    Block* outside = MakeBlock(0, 0, 3, 3, kStageBlue);
    const Picture picture = Render(MakeGroup({group, outside}));
    // Red covers content (0..4, 0..4) -> (8..12, 9..13); green (5.., 3..) -> (13.., 12..);
    // both cut to (10..15, 10..14).
    ExpectPicture(picture,
                  Boxes({{{10, 10, 12, 13}, kStageRed}, {{13, 12, 15, 14}, kStageGreen}, {{0, 0, 3, 3}, kStageBlue}}), 0);
    // Two stencil quads around the clipped content; the stencil is left clean, so
    // the sibling drawn after at depth 0 is unaffected.
    EXPECT_EQ(Avm1().GetDrawCount(), 5);
}

TEST_F(StageWalk, AScrollRectangleWithoutAreaShowsNothingNotEvenTheBackground)
{
    for (const PixelRect rect : {PixelRect{0, 0, 0, 5}, PixelRect{0, 0, 5, 0}, PixelRect{0, 0, -3, 5}}) {
        Block* block = MakeBlock(0, 0, 8, 8, kStageRed);
        block->scrollRect = rect;
        block->hasScrollRect = 1;
        const Picture picture = Render(MakeGroup({block}));
        ExpectPicture(picture, Boxes({}), 0);
        EXPECT_EQ(Avm1().GetDrawCount(), 0);
    }
}

TEST_F(StageWalk, NestedScrollRectanglesIntersect)
{
    Group* inner = MakeGroup({MakeBlock(0, 0, 20, 20, kStageGreen)});
    inner->matrix = Place(4, 0);
    inner->SetScrollRect(PixelRect{0, 0, 10, 6});
    Group* outer = MakeGroup({inner});
    outer->SetScrollRect(PixelRect{0, 0, 8, 20});
    ExpectPicture(Render(MakeGroup({outer})), Boxes({{{4, 0, 8, 6}, kStageGreen}}), 0);
}

// Blend results of an opaque source s over an opaque destination d.
uint8_t Multiply(uint8_t s, uint8_t d) { return static_cast<uint8_t>(std::lround(s * d / 255.0)); }
uint8_t Screen(uint8_t s, uint8_t d) { return static_cast<uint8_t>(std::lround(s + d * (255 - s) / 255.0)); }

TEST_F(StageWalk, NormalChildrenInheritTheNearestAncestorsBlendModeExceptThroughLayer)
{
    const uint32_t below = Rgba(200, 100, 50);
    const uint32_t above = Rgba(128, 255, 64);
    const Color32 multiplied{Multiply(128, 200), Multiply(255, 100), Multiply(64, 50), 255};
    const Color32 screened{Screen(128, 200), Screen(255, 100), Screen(64, 50), 255};
    const Color32 normal = ToColor32(above);
    using B = SwfBlendMode;
    struct Case {
        const char* name;
        B grandparent;
        B parent;
        Color32 expected;
    } cases[] = {
        {"normal", B::Normal, B::Normal, normal},
        {"multiply parent", B::Normal, B::Multiply, multiplied},
        {"multiply through a normal parent", B::Multiply, B::Normal, multiplied},
        {"multiply through the second normal code", B::Multiply, B::NormalAlso, multiplied},
        // A single drawable under Screen is drawn directly, so its mode is inherited;
        // Multiply into a target goes through a layer, which it then multiplies whole.
        {"layer parent resets", B::Screen, B::Layer, normal},
        {"screen parent", B::Normal, B::Screen, screened},
        {"nearest mode wins", B::Screen, B::Multiply, multiplied},
    };
    for (const Case& c : cases) {
        Group* parent = MakeGroup({MakeBlock(0, 0, 6, 6, above)});
        parent->blendMode = static_cast<uint8_t>(c.parent);
        Group* grandparent = MakeGroup({parent});
        grandparent->blendMode = static_cast<uint8_t>(c.grandparent);
        Group* root = MakeGroup({MakeBlock(0, 0, 10, 10, below), grandparent});
        const Picture picture = Render(root, Matrix4x4::Identity(), {}, 12, 12);
        ExpectPicture(
            picture,
            [&](int32_t x, int32_t y) {
                if (x < 6 && y < 6) return c.expected;
                return x < 10 && y < 10 ? ToColor32(below) : Color32{0, 0, 0, 0};
            },
            1, c.name);
    }
}

TEST_F(StageWalk, TheInheritedBlendModeEndsWithTheContainer)
{
    const uint32_t below = Rgba(200, 100, 50);
    const uint32_t above = Rgba(128, 255, 64);
    Group* multiply = MakeGroup({MakeBlock(0, 0, 4, 4, above)});
    multiply->blendMode = static_cast<uint8_t>(SwfBlendMode::Multiply);
    // A sibling after the multiplying group draws normally again.
    Group* root = MakeGroup({MakeBlock(0, 0, 10, 4, below), multiply, MakeBlock(6, 0, 4, 4, above)});
    const Picture picture = Render(root, Matrix4x4::Identity(), {}, 12, 6);
    RendererScene::ExpectPixel(picture, 1, 1, Color32{Multiply(128, 200), Multiply(255, 100), Multiply(64, 50), 255}, 1);
    RendererScene::ExpectPixel(picture, 5, 1, below, 0);
    RendererScene::ExpectPixel(picture, 8, 1, above, 0);
}

}  // namespace
