// The shared renderer fixture itself: orientation of read-back pictures and a working
// stencil in its targets, which every read-back test of the renderer relies on.
#include <gtest/gtest.h>

#include "display/shape/ShapeObject.h"
#include "tests/support/render/RendererScene.h"

namespace {

using namespace RenderScene;
using Rendering::StencilMode;

class SceneFixture : public RendererScene {};

TEST_F(SceneFixture, PicturesPutTheMoviesTopLeftCornerAtRowZero)
{
    ShapeObject* shape = SolidRect(2, 1, 4, 2, Rgba(200, 0, 0));
    const Picture picture = DrawShapeDirect(Avm1(), shape, Matrix4x4::Identity(), 8, 6, Rgba(0, 0, 255));
    ASSERT_EQ(picture.pixels.size(), 48u);
    ExpectPixel(picture, 2, 1, Rgba(200, 0, 0));
    ExpectPixel(picture, 5, 2, Rgba(200, 0, 0));
    ExpectPixel(picture, 1, 1, Rgba(0, 0, 255));
    ExpectPixel(picture, 2, 3, Rgba(0, 0, 255));
    ExpectPixel(picture, 2, 5, Rgba(0, 0, 255));
}

TEST_F(SceneFixture, TargetsCarryAStencilThatMaskWritesLimitContentTo)
{
    const Picture picture = Draw(
        8, 4,
        [&](Gfx::CommandBuffer& commands, const Gfx::RenderTargetIdentifier&) {
            // Stencil raised to 1 over the left half, then content at depth 1 over everything.
            Avm1().DrawStencilQuad(commands, Matrix4x4::Scale(4, 4, 1), 0, StencilMode::MaskWrite);
            Avm1().DrawSolidRect(commands, Matrix4x4::Identity(), {0, 0, 8, 4}, Rgba(0, 160, 0), {}, 1,
                                 StencilMode::Content, 0);
        },
        Rgba(0, 0, 0));
    ExpectPixel(picture, 0, 0, Rgba(0, 160, 0));
    ExpectPixel(picture, 3, 3, Rgba(0, 160, 0));
    ExpectPixel(picture, 4, 0, Rgba(0, 0, 0));
    ExpectPixel(picture, 7, 3, Rgba(0, 0, 0));
}

}  // namespace
