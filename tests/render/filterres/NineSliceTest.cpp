// Scale-9 grids drawn by the display renderer: corners keep their size while the
// middle stretches.
#include <gtest/gtest.h>

#include "display/movieclip/MovieClip.h"
#include "display/shape/ShapeObject.h"
#include "tests/support/render/RendererScene.h"

namespace {

using namespace RenderScene;

class NineSliceReadback : public RendererScene {};

TEST_F(NineSliceReadback, CornersStayUnscaledWhileTheCentreStretches)
{
    MovieClip* root = MakeClip();
    MovieClip* framed = MakeClip();
    framed->PlaceChildAtDepth(SolidRect(0, 0, 20, 20, Rgba(0, 0, 255)), 1);
    framed->PlaceChildAtDepth(SolidRect(0, 0, 4, 4, Rgba(255, 0, 0)), 2);
    framed->PlaceChildAtDepth(SolidRect(16, 16, 4, 4, Rgba(0, 255, 0)), 3);
    framed->SetScale9Grid(PixelRect{4, 4, 12, 12});
    framed->SetMatrix(PlaceMatrix(0, 0, 2.0f, 1.5f));
    root->PlaceChildAtDepth(framed, 1);
    const Picture picture = RenderToTarget(Avm1(), root, Matrix4x4::Identity(), ColorTransform{}, 40, 30,
                                           Rgba(255, 255, 255));
    ASSERT_FALSE(picture.pixels.empty());
    // Scaled plainly the red corner would reach x = 8 and y = 6.
    ExpectPixel(picture, 2, 2, Rgba(255, 0, 0));
    ExpectPixel(picture, 6, 2, Rgba(0, 0, 255));
    ExpectPixel(picture, 2, 5, Rgba(0, 0, 255));
    // The green corner keeps its 4 pixels at the far corner.
    ExpectPixel(picture, 38, 28, Rgba(0, 255, 0));
    ExpectPixel(picture, 34, 28, Rgba(0, 0, 255));
    ExpectPixel(picture, 38, 25, Rgba(0, 0, 255));
    ExpectPixel(picture, 20, 15, Rgba(0, 0, 255));
}

}  // namespace
