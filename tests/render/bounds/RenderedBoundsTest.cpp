#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "display/stage/Stage.h"
#include "gfx/Graphics.h"
#include "gfx/Shader.h"
#include "gfx/Texture.h"
#include "render/renderer/SwfRendererBase.h"
#include "tests/display/geometry/GeometryTestObjects.h"

namespace {

using namespace Rendering;

class TestRenderer : public SwfRendererBase {
public:
    TestRenderer() : SwfRendererBase(nullptr) {}
    // Logical size equals the pixel size: raster scale 1 unless given.
    void Target(float logicalWidth, float logicalHeight, int32_t pixelWidth, int32_t pixelHeight)
    {
        SetTarget({}, {logicalWidth, logicalHeight}, pixelWidth, pixelHeight);
    }
};

Matrix4x4 Translation(float x, float y) { return Matrix4x4::Translation(x, y, 0); }

void ExpectRect(const RenderRect& r, float x, float y, float width, float height, const char* what = "")
{
    EXPECT_NEAR(r.x, x, 1e-3) << what;
    EXPECT_NEAR(r.y, y, 1e-3) << what;
    EXPECT_NEAR(r.width, width, 1e-3) << what;
    EXPECT_NEAR(r.height, height, 1e-3) << what;
}

std::shared_ptr<DisplayFilter> GlowFilter(float blur)
{
    auto swf = std::make_shared<SwfFilter>();
    swf->filterId = SwfFilter::Glow;
    swf->blurX = swf->blurY = blur;
    swf->passes = 1;
    auto filter = std::make_shared<DisplayFilter>();
    filter->filter = swf;
    return filter;
}

TEST(RenderedBounds, LeavesTransformTheirHitBoundsFromTwipsAndFiltersWidenThem)
{
    TestRenderer renderer;
    auto* leaf = GcNew<RectLeaf>(DisplayRect{200, 2200, -400, 600});  // (10, -20) 100 x 50 pixels
    RenderRect out;
    ASSERT_TRUE(renderer.ComputeObjectBounds(leaf, Translation(5, 5), out));
    ExpectRect(out, 15, -15, 100, 50);

    Matrix4x4 scaled = Matrix4x4::Scale(2, 3, 1);
    ASSERT_TRUE(renderer.ComputeObjectBounds(leaf, scaled, out));
    ExpectRect(out, 20, -60, 200, 150);

    leaf->filters.push_back(GlowFilter(5));  // extent (5 - 1) * scale + 1 on each side
    ASSERT_TRUE(renderer.ComputeObjectBounds(leaf, Translation(5, 5), out));
    ExpectRect(out, 10, -20, 110, 60, "glow of 5 at scale 1");
    ASSERT_TRUE(renderer.ComputeRenderedBounds(leaf, Translation(5, 5), out, false, false));
    ExpectRect(out, 15, -15, 100, 50, "filters left out");

    auto* empty = GcNew<RectLeaf>(DisplayRect{100, 50, 0, 10});  // xMax < xMin
    EXPECT_FALSE(renderer.ComputeObjectBounds(empty, {}, out));
    auto* flat = GcNew<RectLeaf>(DisplayRect{0, 100, 0, 0});
    EXPECT_FALSE(renderer.ComputeObjectBounds(flat, {}, out));
    EXPECT_FALSE(renderer.ComputeObjectBounds(leaf, Matrix4x4::Scale(0, 1, 1), out)) << "collapsed by the matrix";
}

TEST(RenderedBounds, ContainersUniteVisibleChildrenAndTheQueriedObjectIsExemptFromVisibility)
{
    TestRenderer renderer;
    auto* box = GcNew<Box>();
    auto* a = GcNew<RectLeaf>(DisplayRect{0, 200, 0, 200});
    auto* b = GcNew<RectLeaf>(DisplayRect{0, 200, 0, 200});
    b->SetMatrix(Translate(400, 1000));  // 20, 50 pixels
    auto* hidden = GcNew<RectLeaf>(DisplayRect{0, 20000, 0, 20000});
    hidden->SetVisible(false);
    box->AddChild(a);
    box->AddChild(b);
    box->AddChild(hidden);

    RenderRect out;
    ASSERT_TRUE(renderer.ComputeObjectBounds(box, {}, out));
    ExpectRect(out, 0, 0, 30, 60);

    box->SetVisible(false);
    EXPECT_FALSE(renderer.ComputeObjectBounds(box, {}, out));
    ASSERT_TRUE(renderer.QueryBounds(box, {}, out));
    ExpectRect(out, 0, 0, 30, 60);

    a->SetVisible(false);
    b->SetVisible(false);
    EXPECT_FALSE(renderer.QueryBounds(box, {}, out)) << "no visible child: no bounds";
    EXPECT_FALSE(renderer.QueryBounds(GcNew<Box>(), {}, out));
}

TEST(RenderedBounds, QueriesRefuseTheStageScrollRectanglesAnd3DSubtrees)
{
    TestRenderer renderer;
    RenderRect out;
    auto* stage = GcNew<Stage>();
    stage->AddChild(GcNew<RectLeaf>());
    EXPECT_FALSE(renderer.QueryBounds(stage, {}, out));
    EXPECT_FALSE(renderer.QueryBounds(nullptr, {}, out));

    auto* scrolled = GcNew<Box>();
    scrolled->AddChild(GcNew<RectLeaf>(DisplayRect{0, 100000, 0, 100000}));
    scrolled->hasScrollRect = 1;
    scrolled->scrollRect = {5, 5, 40, 30};
    EXPECT_FALSE(renderer.QueryBounds(scrolled, {}, out));
    ASSERT_TRUE(renderer.ComputeObjectBounds(scrolled, Translation(1, 2), out));
    ExpectRect(out, 1, 2, 40, 30, "the scroll rectangle, not its content");
    scrolled->scrollRect.width = 0;
    EXPECT_FALSE(renderer.ComputeObjectBounds(scrolled, {}, out));

    auto* box = GcNew<Box>();
    auto* child = GcNew<RectLeaf>();
    box->AddChild(child);
    ASSERT_TRUE(renderer.QueryBounds(box, {}, out));
    child->SetTransform3D(Make3D({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));
    EXPECT_FALSE(renderer.QueryBounds(box, {}, out));
}

TEST(RenderedBounds, ButtonsMeasureTheirCurrentStateAndCyclesEnd)
{
    TestRenderer renderer;
    auto* button = GcNew<StateButton>();
    button->AddChild(GcNew<RectLeaf>(DisplayRect{0, 100000, 0, 100000}));  // not the state
    RenderRect out;
    EXPECT_FALSE(renderer.ComputeObjectBounds(button, {}, out));

    auto* state = GcNew<Box>();
    state->AddChild(GcNew<RectLeaf>(DisplayRect{0, 400, 0, 200}));
    state->SetMatrix(Scale(2, 2));
    button->state = state;
    ASSERT_TRUE(renderer.ComputeObjectBounds(button, {}, out));
    ExpectRect(out, 0, 0, 40, 20);

    // A state that leads back to the button: the walk stops instead of recursing forever.
    auto* loop = GcNew<Box>();
    auto* inner = GcNew<StateButton>();
    inner->state = loop;
    loop->AddChild(inner);
    loop->AddChild(GcNew<RectLeaf>(DisplayRect{0, 200, 0, 200}));
    ASSERT_TRUE(renderer.ComputeObjectBounds(loop, {}, out));
    ExpectRect(out, 0, 0, 10, 10);
}

TEST(PixelSnap, BoundsStartOnAWholePixelRoundingTiesAwayFromZero)
{
    TestRenderer renderer;
    renderer.Target(800, 600, 800, 600);
    auto* leaf = GcNew<RectLeaf>(DisplayRect{0, 200, 0, 200});
    struct Case {
        float x;
        float offset;
    } cases[] = {{10.3f, -0.3f}, {10.5f, 0.5f}, {10.44f, -0.45f}, {-2.5f, -0.5f},
                 // Positions are first rounded to a twentieth of a pixel: 10.49 counts as 10.5.
                 {10.49f, 0.5f}};
    for (const Case& c : cases) {
        const Matrix4x4 snapped = renderer.SnapToPixelGrid(leaf, Translation(c.x, 7));
        EXPECT_NEAR(snapped[12], c.x + c.offset, 1e-4) << c.x;
        EXPECT_NEAR(snapped[13], 7, 1e-6);
    }
    const Matrix4x4 whole = Translation(4, 9);
    EXPECT_EQ(renderer.SnapToPixelGrid(leaf, whole), whole);

    renderer.Target(400, 300, 800, 600);  // two pixels per unit
    EXPECT_NEAR(renderer.SnapToPixelGrid(leaf, Translation(10.3f, 0))[12], 10.5f, 1e-4);
}

TEST(LayerRegion, LayersClipToTheVisibleAreaAndFitTheTextureLimit)
{
    TestRenderer renderer;
    ASSERT_EQ(Gfx::GraphicsDeviceInfo::GetMaxTextureSize(), 4096) << "no device: the default limit";
    renderer.Target(6000, 100, 6000, 100);
    LayerRegion region;
    ASSERT_TRUE(renderer.PlanLayerRegion({0, 0, 5000, 10}, region, true));
    EXPECT_EQ(region.pixelSize[0], 4096);
    EXPECT_EQ(region.pixelSize[1], 10);
    EXPECT_NEAR(region.layerScale[0], 4096.0f / 5000.0f, 1e-6);
    EXPECT_NEAR(region.layerRect.width, 5000, 0.01);
    EXPECT_FALSE(renderer.PlanLayerRegion({0, 0, 5000, 10}, region, false)) << "unclipped layers must fit whole";

    ASSERT_TRUE(renderer.PlanLayerRegion({-50, 20, 100, 10}, region, true));
    ExpectRect(region.layerRect, 0, 20, 50, 10, "clipped at the left edge");
    EXPECT_FALSE(renderer.PlanLayerRegion({7000, 0, 10, 10}, region, true)) << "outside the visible area";
    EXPECT_FALSE(renderer.PlanLayerRegion({0, 0, 0, 10}, region, false));
}

TEST(LayerRegion, EdgesSnapWithinASixtyFourthAndThePixelBudgetScalesBothAxes)
{
    TestRenderer renderer;
    renderer.Target(800, 600, 800, 600);
    LayerRegion region;
    ASSERT_TRUE(renderer.PlanLayerRegion({9.99f, 0, 20, 10}, region, false));
    EXPECT_FLOAT_EQ(region.layerRect.x, 10);
    ASSERT_TRUE(renderer.PlanLayerRegion({9.98f, 0, 20, 10}, region, false));
    EXPECT_FLOAT_EQ(region.layerRect.x, 9);
    EXPECT_EQ(region.pixelSize[0], 21);

    renderer.TargetState().pixelBudget = 10000;
    ASSERT_TRUE(renderer.PlanLayerRegion({0, 0, 200, 200}, region, false));
    EXPECT_FLOAT_EQ(region.layerScale[0], 0.5f);
    EXPECT_FLOAT_EQ(region.layerScale[1], 0.5f);
    EXPECT_EQ(region.pixelSize[0], 100);
    EXPECT_EQ(region.pixelSize[1], 100);
    ExpectRect(region.layerRect, 0, 0, 200, 200);
    ExpectRect(region.viewport, 0, 0, 100, 100);
    EXPECT_FLOAT_EQ(region.layerRasterScale[0], 100.0f / 800.0f);

    // The matrices: the unit square onto the layer, and target units into the layer's logical space.
    const RenderRect unit = TransformRect({0, 0, 1, 1}, region.layerToTarget);
    ExpectRect(unit, 0, 0, 200, 200, "layer to target");
    const RenderRect inLayer = TransformRect({0, 0, 200, 200}, region.layerFromTarget);
    ExpectRect(inLayer, 0, 0, 800, 600, "the layer spans the whole logical target");
    ExpectRect(TransformRect({0, 0, 1, 1}, region.fullLayer), 0, 0, 800, 600);
}

TEST(TextFitting, OriginsMoveToWholeOrThirdPixelsOnlyWithAdvancedText)
{
    TestRenderer renderer;
    renderer.Target(800, 600, 800, 600);
    const Matrix4x4 m = Translation(10.2f, 5.4f);
    EXPECT_NEAR(renderer.GridFitTextOrigin(m, true, 2)[12], 10.0f + 1.0f / 3.0f, 1e-4);
    EXPECT_NEAR(renderer.GridFitTextOrigin(m, true, 2)[13], 5, 1e-4);
    EXPECT_NEAR(renderer.GridFitTextOrigin(m, true, 1)[12], 10, 1e-4);
    EXPECT_EQ(renderer.GridFitTextOrigin(m, false, 1), m);
    EXPECT_EQ(renderer.GridFitTextOrigin(m, true, 0), m);
    renderer.SetAdvancedText(false);
    EXPECT_EQ(renderer.GridFitTextOrigin(m, true, 1), m);
}

TEST(SharedOperations, TintSamplingVectorAndSupersampleScale)
{
    ColorTransform transform;
    transform.redOffset = 0.25f;
    const ColorTransform tinted = TintColorTransform(transform, SwfPackRgba(255, 51, 0, 102));
    EXPECT_FLOAT_EQ(tinted.redMultiplier, 1.0f);
    EXPECT_FLOAT_EQ(tinted.greenMultiplier, 0.2f);
    EXPECT_FLOAT_EQ(tinted.blueMultiplier, 0.0f);
    EXPECT_FLOAT_EQ(tinted.alphaMultiplier, 0.4f);
    EXPECT_FLOAT_EQ(tinted.redOffset, 0.25f);

    const Gfx::Texture2D linear(4, 4, Gfx::TextureFormat::RGBA8, false, true);
    EXPECT_EQ(BitmapSamplingVector(true, true, &linear, false, true), (Gfx::Vector4{1, 2, 0, 0}));
    EXPECT_EQ(BitmapSamplingVector(false, true, nullptr, true, false), (Gfx::Vector4{0, 1, 0, 1}));
    EXPECT_EQ(BitmapSamplingVector(true, false, nullptr, false, true), (Gfx::Vector4{1, 0, 0, 0}));
    EXPECT_EQ(BitmapSamplingPropertyId(), Gfx::Shader::PropertyToID("_BitmapSampling"));

    TestRenderer renderer;
    EXPECT_FLOAT_EQ(renderer.SetSupersampleScale(0.5f), 1.0f);
    EXPECT_FLOAT_EQ(renderer.SetSupersampleScale(3.0f), 3.0f);
    renderer.Target(100, 100, 200, 200);
    EXPECT_FLOAT_EQ(renderer.GetTargetState().supersampleScale, 3.0f) << "a new target keeps the stored scale";
    EXPECT_TRUE(renderer.GetTargetState().effectsAvailable) << "the filter material exists";
    EXPECT_FLOAT_EQ(renderer.GetTargetState().rasterScale[0], 2.0f);
}

}  // namespace
