// Timeline and script masks drawn through the renderer into a target with a stencil,
// read back and compared with where the masks' rectangles lie.
#include <gtest/gtest.h>

#include "display/movieclip/MovieClip.h"
#include "player/diagnostics/SwfDiagnostics.h"
#include "display/shape/ShapeObject.h"
#include "tests/support/render/RendererScene.h"

namespace {

using namespace RenderScene;

constexpr int32_t kWidth = 40;
constexpr int32_t kHeight = 20;
constexpr uint32_t kWhite = Rgba(255, 255, 255);
constexpr uint32_t kRed = Rgba(255, 0, 0);
constexpr uint32_t kGreen = Rgba(0, 255, 0);
constexpr uint32_t kBlue = Rgba(0, 0, 255);
// Mask shapes are drawn in this colour, which must never appear.
constexpr uint32_t kMaskColor = Rgba(255, 0, 255);

class MaskReadback : public RendererScene {
protected:
    // Samples are taken at pixel centres well inside the rectangles, away from edges.
    struct Sample {
        int32_t x, y;
        uint32_t rgba;
    };

    Picture Render(DisplayObject* root, Rendering::SwfRendererBase* renderer = nullptr)
    {
        return RenderToTarget(renderer != nullptr ? *renderer : Avm1(), root, Matrix4x4::Identity(), ColorTransform{},
                              kWidth, kHeight, kWhite);
    }

    static void ExpectSamples(const Picture& picture, const std::vector<Sample>& samples)
    {
        for (const Sample& s : samples) ExpectPixel(picture, s.x, s.y, s.rgba);
    }

    static void ExpectNoMaskColor(const Picture& picture)
    {
        const Color32 mask = ToColor32(kMaskColor);
        for (int32_t y = 0; y < picture.height; ++y)
            for (int32_t x = 0; x < picture.width; ++x) {
                const Color32 c = picture.Pixel(x, y);
                ASSERT_FALSE(c.r == mask.r && c.g == mask.g && c.b == mask.b) << "mask shown at " << x << "," << y;
            }
    }

    ShapeObject* Place(DisplayObjectContainer* parent, ShapeObject* shape, int32_t depth, int32_t clipDepth = 0)
    {
        shape->clipDepth = clipDepth;
        parent->PlaceChildAtDepth(shape, depth);
        return shape;
    }
};

TEST_F(MaskReadback, AClipLayerHidesItsSiblingsOutsideItAndStopsAtItsClipDepth)
{
    MovieClip* root = MakeClip();
    Place(root, SolidRect(0, 0, 20, 20, kMaskColor), 1, 3);
    Place(root, SolidRect(0, 0, 40, 14, kRed), 2);
    Place(root, SolidRect(0, 14, 40, 6, kBlue), 4);
    for (Rendering::SwfRendererBase* renderer : {static_cast<Rendering::SwfRendererBase*>(&Avm1()),
                                                 static_cast<Rendering::SwfRendererBase*>(&Avm2())}) {
        const Picture picture = Render(root, renderer);
        ASSERT_FALSE(picture.pixels.empty());
        ExpectSamples(picture, {{5, 5, kRed}, {15, 10, kRed}, {25, 5, kWhite}, {35, 10, kWhite},
                                {5, 17, kBlue}, {35, 17, kBlue}});
        ExpectNoMaskColor(picture);
    }
}

TEST_F(MaskReadback, TwoNestedTimelineMasksClipToTheirIntersectionAndCloseBeforeALaterSibling)
{
    MovieClip* root = MakeClip();
    Place(root, SolidRect(0, 0, 30, 20, kMaskColor), 1, 5);   // outer: x 0..30
    Place(root, SolidRect(10, 0, 30, 20, kMaskColor), 2, 3);  // inner: x 10..40
    Place(root, SolidRect(0, 0, 40, 7, kRed), 3);             // both masks
    Place(root, SolidRect(0, 7, 40, 7, kGreen), 4);           // outer only
    Place(root, SolidRect(0, 14, 40, 6, kBlue), 6);           // neither
    const Picture picture = Render(root);
    ASSERT_FALSE(picture.pixels.empty());
    ExpectSamples(picture, {{5, 3, kWhite}, {15, 3, kRed}, {25, 3, kRed}, {35, 3, kWhite},
                            {5, 10, kGreen}, {25, 10, kGreen}, {35, 10, kWhite},
                            {5, 17, kBlue}, {35, 17, kBlue}});
    ExpectNoMaskColor(picture);
}

TEST_F(MaskReadback, AMaskMasksWhateverItsColourTransformAndVisibility)
{
    MovieClip* root = MakeClip();
    ShapeObject* transparent = Place(root, SolidRect(0, 0, 10, 20, kMaskColor), 1, 2);
    transparent->colorTransform.alphaMultiplier = 0.0f;
    Place(root, SolidRect(0, 0, 40, 10, kRed), 2);
    ShapeObject* hidden = Place(root, SolidRect(20, 0, 10, 20, kMaskColor), 3, 4);
    hidden->SetVisible(false);
    Place(root, SolidRect(0, 10, 40, 10, kBlue), 4);
    const Picture picture = Render(root);
    ASSERT_FALSE(picture.pixels.empty());
    ExpectSamples(picture, {{5, 5, kRed}, {15, 5, kWhite}, {25, 5, kWhite},
                            {5, 15, kWhite}, {25, 15, kBlue}, {35, 15, kWhite}});
    ExpectNoMaskColor(picture);
}

TEST_F(MaskReadback, AMovedMaskClipsAtItsNewPlaceInTheNextRender)
{
    MovieClip* root = MakeClip();
    ShapeObject* mask = Place(root, SolidRect(0, 0, 10, 20, kMaskColor), 1, 2);
    Place(root, SolidRect(0, 0, 40, 20, kRed), 2);
    const Picture before = Render(root);
    ASSERT_FALSE(before.pixels.empty());
    ExpectSamples(before, {{5, 10, kRed}, {25, 10, kWhite}});

    mask->SetMatrix(PlaceMatrix(20, 0));
    const Picture after = Render(root);
    ExpectSamples(after, {{5, 10, kWhite}, {25, 10, kRed}, {35, 10, kWhite}});
}

TEST_F(MaskReadback, AScriptMaskClipsItsObjectWhereverItStandsAndIsNotShownItself)
{
    MovieClip* root = MakeClip();
    MovieClip* objectClip = MakeClip();
    MovieClip* maskClip = MakeClip();
    root->PlaceChildAtDepth(objectClip, 1);
    root->PlaceChildAtDepth(maskClip, 2);
    maskClip->SetMatrix(PlaceMatrix(20, 0));
    ShapeObject* object = Place(objectClip, SolidRect(0, 0, 40, 20, kRed), 1);
    // x 5..15 in its clip: 25..35 on the stage.
    ShapeObject* mask = Place(maskClip, SolidRect(5, 0, 10, 20, kMaskColor), 1);
    object->SetMask(mask);

    Picture picture = Render(root);
    ASSERT_FALSE(picture.pixels.empty());
    ExpectSamples(picture, {{10, 10, kWhite}, {22, 10, kWhite}, {30, 10, kRed}, {37, 10, kWhite}});
    ExpectNoMaskColor(picture);

    // An invisible mask still masks.
    mask->SetVisible(false);
    picture = Render(root);
    ExpectSamples(picture, {{10, 10, kWhite}, {30, 10, kRed}, {37, 10, kWhite}});

    // Taken off, the object shows whole and the former mask is drawn as itself again.
    mask->SetVisible(true);
    object->SetMask(nullptr);
    picture = Render(root);
    ExpectSamples(picture, {{10, 10, kRed}, {30, 10, kMaskColor}});
}

TEST_F(MaskReadback, AScriptMaskInsideATimelineMaskClipsToBoth)
{
    MovieClip* root = MakeClip();
    Place(root, SolidRect(0, 0, 20, 20, kMaskColor), 1, 2);  // timeline: x 0..20
    MovieClip* inner = MakeClip();
    root->PlaceChildAtDepth(inner, 2);
    ShapeObject* object = Place(inner, SolidRect(0, 0, 40, 20, kRed), 1);
    ShapeObject* mask = Place(inner, SolidRect(10, 0, 20, 20, kMaskColor), 2);  // script: x 10..30
    object->SetMask(mask);
    Place(root, SolidRect(0, 16, 40, 4, kBlue), 3);
    const Picture picture = Render(root);
    ASSERT_FALSE(picture.pixels.empty());
    ExpectSamples(picture, {{5, 8, kWhite}, {15, 8, kRed}, {25, 8, kWhite}, {35, 8, kWhite},
                            {5, 18, kBlue}, {35, 18, kBlue}});
    ExpectNoMaskColor(picture);
}

TEST_F(MaskReadback, AMaskWithStrokesClipsOnlyByItsFills)
{
    MovieClip* root = MakeClip();
    // Fill x 10..30, y 5..15; a 6 pixel outline reaches 3 pixels past each edge.
    Place(root, StrokedRect(10, 5, 20, 10, 6, kMaskColor, kMaskColor), 1, 2);
    Place(root, SolidRect(0, 0, 40, 20, kRed), 2);
    const Picture picture = Render(root);
    ASSERT_FALSE(picture.pixels.empty());
    ExpectSamples(picture, {{20, 10, kRed}, {12, 7, kRed}, {8, 10, kWhite}, {32, 10, kWhite},
                            {20, 3, kWhite}, {20, 16, kWhite}});
    ExpectNoMaskColor(picture);
}

TEST_F(MaskReadback, ADrawnObjectKeepsItsScriptMaskInPlaceRelativeToIt)
{
    // Drawing an object into a bitmap ignores its own matrix; its mask stays where it
    // is relative to the object.
    MovieClip* root = MakeClip();
    MovieClip* objectClip = MakeClip();
    root->PlaceChildAtDepth(objectClip, 1);
    objectClip->SetMatrix(PlaceMatrix(10, 0));
    Place(objectClip, SolidRect(0, 0, 40, 20, kRed), 1);
    // Stage x 15..25: x 5..15 in the clip's space.
    ShapeObject* mask = Place(root, SolidRect(15, 0, 10, 20, kMaskColor), 2);
    objectClip->SetMask(mask);
    const Picture picture =
        RenderToTarget(Avm1(), objectClip, Matrix4x4::Identity(), ColorTransform{}, kWidth, kHeight, kWhite);
    ASSERT_FALSE(picture.pixels.empty());
    ExpectSamples(picture, {{2, 10, kWhite}, {10, 10, kRed}, {20, 10, kWhite}});
    ExpectNoMaskColor(picture);
}

TEST_F(MaskReadback, MasksNestedToTheStencilLimitDropOnlyTheInnermost)
{
    // 200 clips inside each other, each opening one timeline mask over x 0..20 before
    // the next clip: those masks are written at stencil levels 0..199. The innermost
    // mask would be written at 200; it is left out and the content it would clip shows
    // wherever the written masks cover.
    MovieClip* root = MakeClip();
    MovieClip* at = root;
    for (int level = 0; level < 200; ++level) {
        Place(at, SolidRect(0, 0, 20, 20, kMaskColor), 1, 3);
        MovieClip* next = MakeClip();
        at->PlaceChildAtDepth(next, 2);
        at = next;
    }
    // The innermost mask would have clipped to x 0..10.
    Place(at, SolidRect(0, 0, 10, 20, kMaskColor), 1, 3);
    Place(at, SolidRect(0, 0, 40, 20, kRed), 2);
    SwfDiagnostics diagnostics;
    Rendering::Avm1SwfRenderer renderer(Lookup(), &diagnostics);
    const Picture picture = Render(root, &renderer);
    ASSERT_FALSE(picture.pixels.empty());
    ExpectSamples(picture, {{5, 10, kRed}, {15, 10, kRed}, {30, 10, kWhite}});
    ExpectNoMaskColor(picture);
    EXPECT_EQ(diagnostics.IssueCount(SwfDiagnostics::Category::Rendering,
                                     "Mask nesting exceeded the stencil buffer's depth; the innermost mask was "
                                     "ignored."),
              1);
}

TEST_F(MaskReadback, ScriptMasksNestedToTheStencilLimitDropOnlyTheInnermostAndReportOnce)
{
    // Clips inside each other, each masked by a script mask over x 0..20 beside it: the
    // clip at level k is drawn through its mask at stencil level k. The clip at level
    // 200 is drawn without its mask (x 0..10), with one warning.
    MovieClip* root = MakeClip();
    MovieClip* at = root;
    for (int level = 0; level <= 200; ++level) {
        MovieClip* next = MakeClip();
        at->PlaceChildAtDepth(next, 1);
        ShapeObject* mask = Place(at, SolidRect(0, 0, level == 200 ? 10 : 20, 20, kMaskColor), 2);
        next->SetMask(mask);
        at = next;
    }
    Place(at, SolidRect(0, 0, 40, 20, kRed), 1);
    SwfDiagnostics diagnostics;
    Rendering::Avm1SwfRenderer renderer(Lookup(), &diagnostics);
    const Picture picture = Render(root, &renderer);
    ASSERT_FALSE(picture.pixels.empty());
    ExpectSamples(picture, {{5, 10, kRed}, {15, 10, kRed}, {30, 10, kWhite}});
    ExpectNoMaskColor(picture);
    EXPECT_EQ(diagnostics.IssueCount(SwfDiagnostics::Category::Rendering,
                                     "ActionScript mask nesting exceeded the stencil buffer's depth; the innermost "
                                     "mask was ignored."),
              1);
}

}  // namespace
