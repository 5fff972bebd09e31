// Which mesh DrawShape asks the caches for: scale buckets, scaled against definition
// meshes, the morph budget, script-drawn meshes, and what happens without assets.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "base/gc/GcHeap.h"
#include "display/movieclip/MovieClip.h"
#include "display/object/Projection3D.h"
#include "display/shape/ShapeObject.h"
#include "render/renderer/SwfRendererBase.h"
#include "swf/morph/SwfMorphShapeCharacter.h"
#include "tests/support/render/RendererScene.h"

namespace {

using namespace RenderScene;
using Rendering::ScaleBucket;
using Rendering::StencilMode;
using Rendering::SwfMeshCache;

constexpr uint32_t kChoiceBackground = Rgba(0, 0, 0);

TEST(ScaleBucket, IsTwiceTheBinaryLogarithmRoundedHalfToEvenAndClamped)
{
    struct Case {
        double scale;
        int32_t bucket;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<Case> cases = {
        {1, 0}, {2, 2}, {0.5, -2}, {std::sqrt(2.0), 1}, {1.6, 1}, {1.7, 2}, {1.2, 1},
        // 2 log2 exactly half way: 0.5 -> 0, 1.5 -> 2, 2.5 -> 2, -0.5 -> 0.
        {std::pow(2.0, 0.25), 0}, {std::pow(2.0, 0.75), 2}, {std::pow(2.0, 1.25), 2}, {std::pow(2.0, -0.25), 0},
        {300, 16}, {1e30, 16}, {1.0 / 300, -16}, {1e-300, -16},
        {0, 0}, {-2, 0}, {inf, 0}, {-inf, 0}, {std::nan(""), 0},
    };
    for (const Case& c : cases) EXPECT_EQ(ScaleBucket(c.scale), c.bucket) << "scale " << c.scale;
}

class ShapeMeshChoice : public RendererScene {
protected:
    static Matrix4x4 Affine(float a, float b, float c, float d)
    {
        Matrix4x4 m = Matrix4x4::Identity();
        m[0] = a;
        m[1] = b;
        m[4] = c;
        m[5] = d;
        return m;
    }

    void DrawInto(Rendering::SwfRendererBase& renderer, ShapeObject* shape, const Matrix4x4& matrix,
                  StencilMode mode = StencilMode::Content)
    {
        Gfx::CommandBuffer commands;
        renderer.DrawShape(&commands, shape, matrix, {}, 0, mode, 0);
    }
};

TEST_F(ShapeMeshChoice, BucketsRebuildFillsOnlyWhenEnlargedAndStrokesOnAnyChange)
{
    ShapeBuilder fills;
    fills.Rect(0, 0, 10, 10, fills.AddFill(SolidFill(Rgba(1, 2, 3))));
    const auto fillOnly = fills.Finish();
    ShapeBuilder lines;
    lines.Rect(0, 0, 10, 10, -1, lines.AddLine(LineStyle(1, Rgba(1, 2, 3))));
    const auto stroked = lines.Finish();

    // The skew bucket of a unit x axis and a y axis (c, d): eighths of the cosine between them.
    const auto skewOf = [](double c, double d) { return static_cast<int32_t>(std::lround(8 * c / std::hypot(c, d))); };
    struct Case {
        const char* name;
        bool strokes;
        Matrix4x4 matrix;
        bool rebuilt;
        int32_t x, y, skew;
    };
    const std::vector<Case> cases = {
        {"fills at 1.6", false, Affine(1.6f, 0, 0, 1.6f), false, 0, 0, 0},
        {"fills at 1.7", false, Affine(1.7f, 0, 0, 1.7f), true, 2, 2, 0},
        {"fills at 1.7 across only", false, Affine(1.7f, 0, 0, 1), true, 2, 0, 0},
        {"fills shrunk", false, Affine(0.25f, 0, 0, 0.25f), false, 0, 0, 0},
        {"fills skewed", false, Affine(1, 0, 0.5f, 1), false, 0, 0, 0},
        {"fills with a zero x axis", false, Affine(0, 0, 0, 2), true, 0, 2, 0},
        {"strokes unscaled", true, Matrix4x4::Identity(), false, 0, 0, 0},
        {"strokes at 1.2", true, Affine(1.2f, 0, 0, 1.2f), true, 1, 1, 0},
        {"strokes shrunk", true, Affine(0.5f, 0, 0, 0.5f), true, -2, -2, 0},
        {"strokes skewed", true, Affine(1, 0, 0.5f, 1), true, 0, 0, skewOf(0.5, 1)},
        {"strokes skewed the other way", true, Affine(1, 0, -2, 1), true, 0, 2, skewOf(-2, 1)},
        {"strokes rotated a quarter", true, Affine(0, 1, -1, 0), false, 0, 0, 0},
        {"strokes with a zero x axis", true, Affine(0, 0, 0, 1.2f), true, 0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (Rendering::SwfRendererBase* renderer : {static_cast<Rendering::SwfRendererBase*>(&Avm1()),
                                                     static_cast<Rendering::SwfRendererBase*>(&Avm2())}) {
            int32_t x = 99, y = 99, skew = 99;
            EXPECT_EQ(renderer->ComputeShapeScaleBuckets(c.strokes ? *stroked : *fillOnly, c.matrix, x, y, skew),
                      c.rebuilt);
            EXPECT_EQ(x, c.x);
            EXPECT_EQ(y, c.y);
            EXPECT_EQ(skew, c.skew);
        }
    }
}

TEST_F(ShapeMeshChoice, SurfaceScalesAreDividedOutAndMarkStrokesWithTheSurfaceBucket)
{
    ShapeBuilder lines;
    lines.Rect(0, 0, 10, 10, -1, lines.AddLine(LineStyle(1, Rgba(1, 2, 3))));
    const auto stroked = lines.Finish();
    Avm1().TargetState().surfaceScale = {2, 2};
    int32_t x = 99, y = 99, skew = 99;
    // Drawn at the surface's own scale: nothing to rebuild, the marker is dropped.
    EXPECT_FALSE(Avm1().ComputeShapeScaleBuckets(*stroked, Affine(2, 0, 0, 2), x, y, skew));
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(skew, 0);
    EXPECT_TRUE(Avm1().ComputeShapeScaleBuckets(*stroked, Matrix4x4::Identity(), x, y, skew));
    EXPECT_EQ(x, -2);
    EXPECT_EQ(y, -2);
    EXPECT_EQ(skew, SwfMeshCache::UnknownShearBucket);
}

TEST_F(ShapeMeshChoice, EnlargedFillsAndChangedStrokesAskForScaledMeshesOthersForTheDefinition)
{
    struct Case {
        const char* name;
        bool strokes;
        Matrix4x4 matrix;
        bool scaled;
        int32_t x, y, skew;
    };
    const std::vector<Case> cases = {
        {"fills at 1.6", false, Affine(1.6f, 0, 0, 1.6f), false, 0, 0, 0},
        {"fills at 1.7", false, Affine(1.7f, 0, 0, 1.7f), true, 2, 2, 0},
        {"strokes at 1.2", true, Affine(1.2f, 0, 0, 1.2f), true, 1, 1, 0},
        {"strokes skewed", true, Affine(1, 0, 1, 1), true, 0, 1, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShapeObject* shape = c.strokes ? StrokedRect(0, 0, 10, 10, 1, Rgba(1, 2, 3)) : SolidRect(0, 0, 10, 10, Rgba(1, 2, 3));
        DrawInto(Avm1(), shape, c.matrix);
        const int64_t scaledKey = SwfMeshCache::ScaledKey(shape->characterId, c.x, c.y, c.skew);
        EXPECT_EQ(Assets().HasMeshKey(scaledKey), c.scaled);
        EXPECT_EQ(Assets().ShapeTableRequests(shape->characterId), c.scaled ? 0 : 1);
        EXPECT_EQ(Assets().HasMeshKey(SwfMeshCache::ShapeKey(shape->characterId)), !c.scaled);
    }
}

TEST_F(ShapeMeshChoice, ScaledMeshesDrawTheSamePlaceAsTheDefinition)
{
    ShapeObject* shape = SolidRect(1, 1, 6, 3, Rgba(10, 220, 30));
    const Picture picture = DrawShapeDirect(Avm1(), shape, Matrix4x4::Scale(3, 3, 1), 24, 16, kChoiceBackground);
    EXPECT_TRUE(Assets().HasMeshKey(SwfMeshCache::ScaledKey(shape->characterId, 3, 3, 0)));
    ExpectPixel(picture, 3, 3, Rgba(10, 220, 30));
    ExpectPixel(picture, 20, 11, Rgba(10, 220, 30));
    ExpectPixel(picture, 2, 3, kChoiceBackground);
    ExpectPixel(picture, 21, 11, kChoiceBackground);
    ExpectPixel(picture, 20, 12, kChoiceBackground);
}

class MorphBudget : public ShapeMeshChoice {
protected:
    void TearDown() override
    {
        ShapeMotionSmoothing::interpolationFactor = -1.0f;
        ShapeMeshChoice::TearDown();
    }

    // A morph placed at ratio `placed` that motion smoothing shows half way from 0, drawn
    // at 0 in the last frame and at `placed` in this display tick.
    ShapeObject* SmoothedMorph(uint16_t placed)
    {
        auto morph = MakeMorph(0, 0, 4, 4, 0, 0, 8, 8, Rgba(200, 100, 0));
        ShapeObject* shape = MorphObject(morph, placed);
        shape->creationTick = DisplayObject::LastFrameTick() - 10;
        shape->ratioHistory = std::make_unique<ShapeObject::RatioHistory>();
        ShapeObject::RatioHistory& history = *shape->ratioHistory;
        history.morphCharacter = morph.get();
        history.recordTick = static_cast<uint64_t>(DisplayObject::CurrentDisplayTick());
        history.previousRecordTick = static_cast<uint64_t>(DisplayObject::LastFrameTick());
        history.recordedRatio = placed;
        history.previousRecordedRatio = 0;
        ShapeMotionSmoothing::interpolationFactor = 0.5f;
        return shape;
    }
};

TEST_F(MorphBudget, EightInBetweenRatiosAreBuiltPerFrameThenThePlacedRatioIsDrawn)
{
    DisplayObject::AdvanceDisplayTick(true);
    std::vector<ShapeObject*> shapes;
    for (int i = 0; i < 10; ++i) shapes.push_back(SmoothedMorph(static_cast<uint16_t>(1000 + 100 * i)));
    ShapeMotionSmoothing::interpolationFactor = 0.5f;
    for (ShapeObject* shape : shapes) ASSERT_NE(shape->GetRatio(), shape->GetCurrentRatio());

    for (ShapeObject* shape : shapes) DrawInto(Avm1(), shape, Matrix4x4::Identity());
    for (size_t i = 0; i < shapes.size(); ++i) {
        SCOPED_TRACE("morph " + std::to_string(i));
        const uint16_t id = shapes[i]->morphCharacter->id;
        const bool inBudget = i < 8;
        EXPECT_EQ(Assets().HasMeshKey(SwfMeshCache::MorphKey(id, shapes[i]->GetRatio())), inBudget);
        EXPECT_EQ(Assets().HasMeshKey(SwfMeshCache::MorphKey(id, shapes[i]->GetCurrentRatio())), !inBudget);
    }

    // A ratio already built costs nothing: the first shape still draws in between.
    DrawInto(Avm1(), shapes[0], Matrix4x4::Identity());
    EXPECT_FALSE(Assets().HasMeshKey(SwfMeshCache::MorphKey(shapes[0]->morphCharacter->id, shapes[0]->GetCurrentRatio())));
}

TEST_F(MorphBudget, AMorphIsDrawnAtItsRatio)
{
    auto morph = MakeMorph(0, 0, 4, 4, 0, 0, 12, 12, Rgba(200, 100, 0));
    ShapeObject* shape = MorphObject(morph, 32768);
    // Half way: 8 x 8.
    const Picture picture = DrawShapeDirect(Avm1(), shape, Matrix4x4::Identity(), 16, 16, kChoiceBackground);
    ExpectPixel(picture, 7, 7, Rgba(200, 100, 0));
    ExpectPixel(picture, 8, 7, kChoiceBackground);
    ExpectPixel(picture, 7, 8, kChoiceBackground);
}

TEST_F(ShapeMeshChoice, ScriptDrawnShapesGetTheirOwnMeshRebuiltWhenTheirGraphicsChange)
{
    ShapeBuilder builder;
    const int32_t fill = builder.AddFill(SolidFill(Rgba(220, 0, 0)));
    builder.Rect(2, 2, 4, 4, fill);
    ShapeObject* shape = MakeShape(builder.Finish());
    shape->characterId = 0;
    shape->revision = 1;
    const Picture first = DrawShapeDirect(Avm1(), shape, Matrix4x4::Identity(), 8, 8, kChoiceBackground);
    ExpectPixel(first, 3, 3, Rgba(220, 0, 0));
    // Neither the shape table nor the definition or scaled meshes were asked.
    EXPECT_TRUE(Assets().MeshKeys().empty());
    EXPECT_EQ(Assets().ShapeTableRequests(0), 0);

    // The script draws again: new revision, new colour.
    shape->shapeData->fillStyles[static_cast<size_t>(fill)]->color = Rgba(0, 0, 230);
    const Picture unchanged = DrawShapeDirect(Avm1(), shape, Matrix4x4::Identity(), 8, 8, kChoiceBackground);
    ExpectPixel(unchanged, 3, 3, Rgba(220, 0, 0));
    shape->revision = 2;
    const Picture redrawn = DrawShapeDirect(Avm1(), shape, Matrix4x4::Identity(), 8, 8, kChoiceBackground);
    ExpectPixel(redrawn, 3, 3, Rgba(0, 0, 230));
}

TEST_F(ShapeMeshChoice, DynamicMeshesAreKeptUntilRevisionBucketsOrMaskFlagChange)
{
    SwfMeshCache& cache = *Assets().GetMeshCache();
    ShapeObject* shape = SolidRect(0, 0, 4, 4, Rgba(1, 2, 3));
    shape->revision = 1;
    const auto mesh = cache.GetDynamicShapeMesh(*shape, 0, 0, 0, false);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(cache.GetDynamicShapeMesh(*shape, 0, 0, 0, false), mesh);
    EXPECT_NE(cache.GetDynamicShapeMesh(*shape, 2, 0, 0, false), mesh);
    const auto masked = cache.GetDynamicShapeMesh(*shape, 2, 0, 0, true);
    EXPECT_NE(masked, nullptr);
    EXPECT_EQ(cache.GetDynamicShapeMesh(*shape, 2, 0, 0, true), masked);
    shape->revision = 2;
    EXPECT_NE(cache.GetDynamicShapeMesh(*shape, 2, 0, 0, true), masked);
    // New graphics under the same revision are new graphics too.
    const auto before = cache.GetDynamicShapeMesh(*shape, 2, 0, 0, true);
    shape->shapeData = std::make_shared<SwfShapeData>(*shape->shapeData);
    EXPECT_NE(cache.GetDynamicShapeMesh(*shape, 2, 0, 0, true), before);

    shape->shapeData.reset();
    EXPECT_EQ(cache.GetDynamicShapeMesh(*shape, 0, 0, 0, false), nullptr);
}

TEST_F(ShapeMeshChoice, ShapesWithoutDataOrAssetsDrawNothingAndAnEmptyLookupThrows)
{
    ShapeObject* shape = SolidRect(0, 0, 8, 8, Rgba(255, 255, 255));
    Rendering::Avm1SwfRenderer orphan([](int32_t) -> IMovieAssets* { return nullptr; }, nullptr);
    Gfx::CommandBuffer commands;
    orphan.DrawShape(&commands, shape, Matrix4x4::Identity(), {}, 0, StencilMode::Content, 0);
    EXPECT_EQ(commands.GetCommandCount(), 0u);
    EXPECT_EQ(orphan.GetDrawCount(), 0);

    ShapeObject* empty = SolidRect(0, 0, 8, 8, Rgba(255, 255, 255));
    empty->shapeData.reset();
    Avm1().DrawShape(&commands, empty, Matrix4x4::Identity(), {}, 0, StencilMode::Content, 0);
    EXPECT_EQ(commands.GetCommandCount(), 0u);

    Rendering::Avm2SwfRenderer unset(Rendering::MovieAssetsLookup{}, nullptr);
    EXPECT_THROW(unset.DrawShape(&commands, shape, Matrix4x4::Identity(), {}, 0, StencilMode::Content, 0),
                 std::bad_function_call);

    Avm1().DrawShape(&commands, shape, Matrix4x4::Identity(), {}, 0, StencilMode::Content, 0);
    EXPECT_EQ(commands.GetCommandCount(), 1u);
}

TEST_F(ShapeMeshChoice, ViewportSwitchesClearTheRasterGrid)
{
    const Picture picture = Draw(
        16, 8,
        [&](Gfx::CommandBuffer& commands, const Gfx::RenderTargetIdentifier&) {
            commands.SetGlobalVector(Rendering::RasterGridPropertyId(), Gfx::Vector4{1, 1, 1, 1});
            // Left half only; the projection still spans the whole target, so the rectangle
            // drawn over all of it is squeezed into the viewport.
            Avm1().SetViewportClearingRasterGrid(commands, {0, 0, 8, 8});
            Avm1().DrawSolidRect(commands, Matrix4x4::Identity(), {0, 0, 16, 8}, Rgba(0, 120, 240), {}, 0,
                                 StencilMode::Content, 0);
        },
        kChoiceBackground);
    ExpectPixel(picture, 0, 0, Rgba(0, 120, 240));
    ExpectPixel(picture, 7, 7, Rgba(0, 120, 240));
    ExpectPixel(picture, 8, 0, kChoiceBackground);
    ExpectPixel(picture, 15, 7, kChoiceBackground);
    Gfx::CommandBuffer commands;
    Avm1().SetViewportClearingRasterGrid(commands, {1, 2, 3, 4});
    EXPECT_EQ(commands.GetCommandCount(), 2u);
}

}  // namespace

namespace {

using namespace RenderScene;
using Rendering::SwfMeshCache;

class ShapePrefetch : public RendererScene {};

TEST_F(ShapePrefetch, BuildsTheMeshesTheSubtreeWillDrawUnderTheMatrix)
{
    MovieClip* root = MakeClip();
    MovieClip* inner = MakeClip();
    inner->matrix = PlaceMatrix(0, 0, 2, 2);
    ShapeObject* plain = SolidRect(0, 0, 4, 4, Rgba(1, 2, 3));
    ShapeObject* enlarged = SolidRect(0, 0, 4, 4, Rgba(1, 2, 3));
    enlarged->matrix = PlaceMatrix(5, 5, 1.7f, 1.7f);
    ShapeObject* stroked = StrokedRect(0, 0, 4, 4, 1, Rgba(1, 2, 3));
    auto morph = MakeMorph(0, 0, 4, 4, 0, 0, 8, 8, Rgba(1, 2, 3));
    ShapeObject* morphing = MorphObject(morph, 1234);
    ShapeObject* scripted = SolidRect(0, 0, 4, 4, Rgba(1, 2, 3));
    scripted->revision = 1;
    root->AddChild(plain);
    root->AddChild(enlarged);
    root->AddChild(inner);
    inner->AddChild(stroked);
    inner->AddChild(morphing);
    inner->AddChild(scripted);

    const Matrix4x4 matrix = Matrix4x4::Identity();
    Rendering::PrefetchShapeMeshes(root, Lookup(), &matrix);
    EXPECT_TRUE(Assets().HasMeshKey(SwfMeshCache::ShapeKey(plain->characterId)));
    EXPECT_TRUE(Assets().HasMeshKey(SwfMeshCache::ScaledKey(enlarged->characterId, 2, 2, 0)));
    // Inside the clip scaled by two, the stroked shape is built for that scale.
    EXPECT_TRUE(Assets().HasMeshKey(SwfMeshCache::ScaledKey(stroked->characterId, 2, 2, 0)));
    EXPECT_TRUE(Assets().HasMeshKey(SwfMeshCache::MorphKey(morph->id, 1234)));
    // Script-drawn meshes wait for the drawing, which knows the mask flag.
    EXPECT_FALSE(Assets().HasMeshKey(SwfMeshCache::ShapeKey(scripted->characterId)));
    EXPECT_TRUE(Assets().GetMeshCache()->dynamicEntries.empty());
    EXPECT_EQ(Assets().MeshKeys().size(), 4u);
}

TEST_F(ShapePrefetch, WithoutAMatrixAsksForDefinitionMeshesAndNeedsNoAssets)
{
    MovieClip* root = MakeClip();
    ShapeObject* enlarged = SolidRect(0, 0, 4, 4, Rgba(1, 2, 3));
    enlarged->matrix = PlaceMatrix(0, 0, 3, 3);
    root->AddChild(enlarged);
    Rendering::PrefetchShapeMeshes(root, Lookup(), nullptr);
    EXPECT_EQ(Assets().MeshKeys(), std::vector<int64_t>{SwfMeshCache::ShapeKey(enlarged->characterId)});

    Rendering::PrefetchShapeMeshes(root, [](int32_t) -> IMovieAssets* { return nullptr; }, nullptr);
    Rendering::PrefetchShapeMeshes(nullptr, Lookup(), nullptr);
    Rendering::PrefetchShapeMeshes(root, Rendering::MovieAssetsLookup{}, nullptr);
}

TEST_F(ShapePrefetch, DynamicEntriesOfShapesWhoseGraphicsAreGoneAreDropped)
{
    SwfMeshCache& cache = *Assets().GetMeshCache();
    std::vector<ShapeObject*> shapes;
    for (int i = 0; i < 100; ++i) {
        ShapeBuilder builder;
        builder.Rect(0, 0, 2, 2, builder.AddFill(SolidFill(Rgba(1, 2, 3))));
        auto* shape = GcNew<ShapeObject>(builder.Finish());
        shape->revision = 1;
        ASSERT_NE(cache.GetDynamicShapeMesh(*shape, 0, 0, 0, false), nullptr);
        // Every other shape loses its graphics, as when the object dies.
        if (i % 2 == 0) shape->shapeData.reset();
        shapes.push_back(shape);
    }
    // Half of them live; the dead ones are dropped as the map grows.
    EXPECT_LE(cache.dynamicEntries.size(), 64u);
    EXPECT_GE(cache.dynamicEntries.size(), 50u);
    SwfMeshCache::DrainRetiredMeshes();
}

}  // namespace

namespace {

using namespace RenderScene;
using Rendering::SwfMeshCache;

class ShapesIn3D : public RendererScene {};

TEST_F(ShapesIn3D, Avm2ShapesInsideA3DParentKeepTheirUnscaledMeshes)
{
    // root > sprite with a 3D matrix > sprite scaled by 4 > a hairline across row 10.
    MovieClip* root = MakeClip();
    MovieClip* sprite3D = MakeClip();
    sprite3D->transform3D = std::make_shared<Transform3DState>();
    MovieClip* scaled = MakeClip();
    scaled->matrix = PlaceMatrix(0, 0, 4, 4);
    ShapeBuilder builder;
    builder.Polyline({{1, 10.5f / 4}, {7, 10.5f / 4}}, builder.AddLine(LineStyle(0, Rgba(250, 200, 0))));
    ShapeObject* line = MakeShape(builder.Finish());
    root->AddChild(sprite3D);
    sprite3D->AddChild(scaled);
    scaled->AddChild(line);

    const Picture projected = RenderToTarget(Avm2(), root, Matrix4x4::Identity(), {}, 32, 20);
    // Only the definition mesh: the hairline is drawn 4 pixels thick.
    EXPECT_EQ(Assets().MeshKeys(), std::vector<int64_t>{SwfMeshCache::ShapeKey(line->characterId)});
    ExpectPixel(projected, 16, 9, Rgba(250, 200, 0));
    ExpectPixel(projected, 16, 11, Rgba(250, 200, 0));

    // The AVM1 renderer knows no 3D matrices: a mesh for the scale, one pixel thick.
    const Picture flat = RenderToTarget(Avm1(), root, Matrix4x4::Identity(), {}, 32, 20);
    EXPECT_TRUE(Assets().HasMeshKey(SwfMeshCache::ScaledKey(line->characterId, 4, 4, 0)));
    ExpectPixel(flat, 16, 10, Rgba(250, 200, 0));
    ExpectPixel(flat, 16, 11, Rgba(0, 0, 0, 0));
}

}  // namespace
