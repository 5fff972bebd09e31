// cacheAsBitmap drawn by the display renderer: the cached pixels are rendered again
// only when something that changes them has changed.
#include <gtest/gtest.h>

#include "display/movieclip/MovieClip.h"
#include "display/shape/ShapeObject.h"
#include "tests/support/render/RendererScene.h"

namespace {

using namespace RenderScene;

class CacheAsBitmapReadback : public RendererScene {
protected:
    Picture RenderRoot(DisplayObject* root)
    {
        return RenderToTarget(Avm1(), root, Matrix4x4::Identity(), ColorTransform{}, 30, 20, Rgba(255, 255, 255));
    }
};

TEST_F(CacheAsBitmapReadback, TheCacheIsRedrawnOnlyWhenItsContentOrPlaceChanges)
{
    MovieClip* root = MakeClip();
    MovieClip* cached = MakeClip();
    ShapeObject* left = SolidRect(0, 0, 10, 10, Rgba(255, 0, 0));
    cached->PlaceChildAtDepth(left, 1);
    cached->PlaceChildAtDepth(SolidRect(10, 0, 10, 10, Rgba(0, 0, 255)), 2);
    cached->cacheAsBitmap = 1;
    cached->SetMatrix(PlaceMatrix(5, 5));
    root->PlaceChildAtDepth(cached, 1);

    const Picture first = RenderRoot(root);
    ASSERT_FALSE(first.pixels.empty());
    const int32_t drawnFirst = Avm1().GetDrawCount();
    EXPECT_EQ(Avm1().GetBitmapCacheSize(), 1u);
    ExpectPixel(first, 8, 8, Rgba(255, 0, 0));
    ExpectPixel(first, 18, 8, Rgba(0, 0, 255));
    ExpectPixel(first, 2, 2, Rgba(255, 255, 255));

    // Unchanged: only the cached texture is drawn.
    const Picture again = RenderRoot(root);
    EXPECT_EQ(Avm1().GetDrawCount(), 1);
    EXPECT_LT(Avm1().GetDrawCount(), drawnFirst);
    ExpectPixel(again, 8, 8, Rgba(255, 0, 0));
    ExpectPixel(again, 18, 8, Rgba(0, 0, 255));

    // A child's colour changes the content.
    left->colorTransform.redMultiplier = 0.0f;
    left->colorTransform.greenOffset = 1.0f;
    const Picture recoloured = RenderRoot(root);
    EXPECT_EQ(Avm1().GetDrawCount(), drawnFirst);
    ExpectPixel(recoloured, 8, 8, Rgba(0, 255, 0));

    // Moving the cached object renders it again at its new place.
    cached->SetMatrix(PlaceMatrix(7, 5));
    const Picture moved = RenderRoot(root);
    EXPECT_EQ(Avm1().GetDrawCount(), drawnFirst);
    ExpectPixel(moved, 8, 8, Rgba(0, 255, 0));
    ExpectPixel(moved, 6, 8, Rgba(255, 255, 255));
}

}  // namespace
