// The per-object step's decisions before the leaf: script masks (the mask itself is
// not content; bitmap-cached pairs fall back to the stencil while no layers can be
// made), device text that cannot be drawn turned, and the renderer's state after a
// draw that throws.
#include <gtest/gtest.h>

#include <stdexcept>

#include "display/object/Projection3D.h"
#include "display/shape/ShapeObject.h"
#include "display/text/TextFieldObject.h"
#include "tests/render/walk/WalkFixture.h"

namespace {

using namespace WalkTest;
using RenderScene::RendererScene;

constexpr uint32_t kPathRed = Rgba(220, 30, 40);
constexpr uint32_t kPathGreen = Rgba(20, 200, 60);
constexpr uint32_t kPathBlue = Rgba(30, 60, 210);

class WalkPaths : public RendererScene {};

TEST_F(WalkPaths, AScriptMaskShowsOnlyThroughWhatItMasks)
{
    const struct {
        const char* name;
        bool bothCached;
        bool maskVisible;
    } cases[] = {
        {"plain", false, true},
        {"invisible mask", false, false},
        {"both cached as bitmaps", true, true},
    };
    for (const auto& c : cases) {
        Block* masked = MakeBlock(0, 0, 16, 8, kPathRed);
        ShapeObject* mask = SolidRect(4, 2, 4, 4, kPathGreen);
        mask->visible = c.maskVisible ? 1 : 0;
        masked->SetMask(mask);
        masked->cacheAsBitmap = c.bothCached ? 1 : 0;
        mask->cacheAsBitmap = c.bothCached ? 1 : 0;
        Block* after = MakeBlock(12, 6, 4, 2, kPathBlue);
        const Picture picture =
            RenderToTarget(Avm1(), MakeGroup({masked, mask, after}), Matrix4x4::Identity(), {}, 16, 8);
        ExpectPicture(picture, Boxes({{{4, 2, 8, 6}, kPathRed}, {{12, 6, 16, 8}, kPathBlue}}), 0, c.name);
        masked->SetMask(nullptr);
    }
}

// Throws from the leaf dispatch (the opaque background asks for the bounds).
class ThrowingBlock : public Block {
public:
    ThrowingBlock() : Block(0, 0, 4, 4, kPathRed) {}
    const char* TypeName() const override { return "ThrowingBlock"; }
    DisplayRect GetHitBounds() override { throw std::runtime_error("bounds"); }
};

TEST_F(WalkPaths, ADrawThatThrowsLeavesNoStateBehind)
{
    // Thrown inside a multiplying, 3D-transformed group.
    Group* failing = MakeGroup({GcNew<ThrowingBlock>()});
    failing->blendMode = static_cast<uint8_t>(SwfBlendMode::Multiply);
    failing->transform3D = std::make_shared<Transform3DState>();
    for (Rendering::SwfRendererBase* renderer : {static_cast<Rendering::SwfRendererBase*>(&Avm1()),
                                                 static_cast<Rendering::SwfRendererBase*>(&Avm2())}) {
        Gfx::CommandBuffer commands;
        EXPECT_THROW(renderer->RenderToTarget(&commands, MakeGroup({failing}), Matrix4x4::Identity(), {},
                                              Gfx::RenderTargetIdentifier(), 8, 8),
                     std::runtime_error);
        EXPECT_FALSE(renderer->IsDrawingToTarget());
        EXPECT_FALSE(renderer->GetTargetState().effectsAvailable);
        EXPECT_EQ(renderer->GetTargetState().layerLevel, 0);
    }

    // Normal blending again; and a 3D object is projected again (its depth shift moves it).
    const uint32_t below = Rgba(200, 100, 50);
    const uint32_t above = Rgba(128, 255, 64);
    auto* shifted = MakeGroup({MakeBlock(0, 0, 4, 4, above)});
    auto state = std::make_shared<Transform3DState>();
    state->matrix[14] = 250;  // w = 2 around the centre (8, 0): x' = (x + 8) / 2
    shifted->transform3D = state;
    Group* root = MakeGroup({MakeBlock(0, 0, 16, 8, below), shifted});
    root->perspective = std::make_shared<SwfPerspectiveProjection>(SwfPerspectiveProjection{90.0, 8.0, 0.0});
    const Picture picture = RenderToTarget(Avm2(), root, Matrix4x4::Identity(), {}, 16, 8);
    ExpectPicture(picture, Boxes({{{4, 0, 6, 2}, above}, {{0, 0, 16, 8}, below}}), 0);
}

TEST_F(WalkPaths, DeviceTextIsDrawnOnlyUpright)
{
    const double radians = M_PI / 180.0;
    const struct {
        const char* name;
        bool embedded;
        Matrix2D matrix;
        bool drawn;
    } cases[] = {
        {"upright", false, Place(2, 2), true},
        {"scaled", false, Place(2, 2, 2, 0.5f), true},
        {"rotated one degree", false,
         Matrix2D{float(std::cos(radians)), float(std::sin(radians)), float(-std::sin(radians)), float(std::cos(radians)),
                  40, 40},
         false},
        {"mirrored", false, Matrix2D{-1, 0, 0, 1, 200, 40}, false},
        {"skewed", false, Matrix2D{1, 0, 0.01f, 1, 40, 40}, false},
        {"rotated with embedded fonts", true,
         Matrix2D{float(std::cos(radians)), float(std::sin(radians)), float(-std::sin(radians)), float(std::cos(radians)),
                  40, 40},
         true},
    };
    for (const auto& c : cases) {
        auto* field = GcNew<TextFieldObject>();
        field->rect = {0, 6 * 20, 0, 4 * 20};
        field->background = 1;
        field->backgroundColor = kPathBlue;
        field->useEmbeddedFonts = c.embedded ? 1 : 0;
        field->matrix = c.matrix;
        const Picture picture = RenderToTarget(Avm1(), MakeGroup({field}), Matrix4x4::Identity(), {}, 16, 12);
        if (c.drawn) {
            EXPECT_GT(Avm1().GetDrawCount(), 0) << c.name;
            // The middle of the field shows its background.
            const double cx = 3 * c.matrix.a + 2 * c.matrix.c + c.matrix.tx / 20;
            const double cy = 3 * c.matrix.b + 2 * c.matrix.d + c.matrix.ty / 20;
            RendererScene::ExpectPixel(picture, static_cast<int32_t>(cx), static_cast<int32_t>(cy), kPathBlue, 0);
        } else {
            EXPECT_EQ(Avm1().GetDrawCount(), 0) << c.name;
            ExpectPicture(picture, Boxes({}), 0, c.name);
        }
    }
}

}  // namespace
