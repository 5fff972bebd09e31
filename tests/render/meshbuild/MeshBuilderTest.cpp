#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/core/PerfZone.h"
#include "base/threading/Threading.h"
#include "gfx/Mesh.h"
#include "gfx/Texture.h"
#include "render/shapes/SwfMeshBuilder.h"
#include "swf/SwfBitReader.h"
#include "swf/shape/SwfShapeData.h"
#include "swf/shape/SwfShapeParser.h"
#include "tests/render/meshbuild/MeshBuildSupport.h"
#include "tests/support/swfwriter/ShapeWriter.h"

using namespace MeshBuildTest;
using Render::BitmapProvider;
using Render::GradientRampProvider;
using Render::MeshTriangleBatch;
using Render::ShapeMesh;
using Render::ShapePaint;
using Render::ShapePaintKind;
using Render::SwfMeshBuilder;

namespace {

constexpr uint32_t Red = 0xff0000ffu;    // r=255, a=255
constexpr uint32_t Green = 0xff00ff00u;  // g=255
constexpr uint32_t Blue = 0xffff0000u;   // b=255

std::shared_ptr<ShapeMesh> BuildPlain(const SwfShapeData& shape, const BitmapProvider& bitmaps = {},
                                      const GradientRampProvider& gradients = {}) {
    return SwfMeshBuilder::Build(&shape, 1.0f, bitmaps, gradients, nullptr);
}

Color32 Unpacked(uint32_t rgba) { return {uint8_t(rgba), uint8_t(rgba >> 8), uint8_t(rgba >> 16), uint8_t(rgba >> 24)}; }

std::shared_ptr<Gfx::Texture> MakeTexture(int w, int h) {
    return std::make_shared<Gfx::Texture2D>(w, h, Gfx::TextureFormat::RGBA8, false, false);
}

}  // namespace

TEST(MeshBuilder, WriterMadeShapeBecomesFillThenStrokeSubMeshesInPixels) {
    using namespace TestSwf;
    ShapeWriter w(3);
    w.Header(1, Rect{0, 2000, 0, 2000});
    LineStyle line;
    line.width = 40;
    line.color = {0, 0, 255, 255};
    w.FillStyles({FillStyle::Solid({255, 0, 0, 255})}).LineStyles({line}).BeginRecords(1, 1);
    w.Change({.moveTo = std::pair<int32_t, int32_t>{100, 100}, .fill1 = 1, .line = 1});
    w.StraightEdge(1000, 0).StraightEdge(0, 1000).StraightEdge(-1000, 0).StraightEdge(0, -1000);
    w.End();
    const auto bytes = std::make_shared<const std::vector<uint8_t>>(w.Take());
    SwfBitReader reader(bytes);
    const auto shape = SwfShapeParser::ParseShape(reader, 3, 10, 0);
    ASSERT_TRUE(shape);

    const auto result = BuildPlain(*shape);
    ASSERT_TRUE(result && result->mesh);
    const Gfx::Mesh& mesh = *result->mesh;
    ASSERT_EQ(result->paints.size(), 2u);
    ASSERT_EQ(mesh.GetSubMeshCount(), 2);
    EXPECT_EQ(result->paints[0].kind, ShapePaintKind::Solid);
    EXPECT_FALSE(result->paints[0].stroke);
    EXPECT_EQ(result->paints[1].kind, ShapePaintKind::Solid);
    EXPECT_TRUE(result->paints[1].stroke);
    EXPECT_EQ(mesh.name, "VorbelinShape");

    // The fill covers 1000 x 1000 twips = 50 x 50 pixels, from pixel 5 to 55.
    EXPECT_NEAR(SubmeshArea(mesh, 0), 2500.0, 1e-3);
    const Extent fill = SubmeshExtent(mesh, 0);
    EXPECT_NEAR(fill.minX, 5.0, 1e-4);
    EXPECT_NEAR(fill.maxX, 55.0, 1e-4);
    EXPECT_NEAR(fill.minY, 5.0, 1e-4);
    EXPECT_NEAR(fill.maxY, 55.0, 1e-4);
    for (const int32_t i : mesh.GetSubmesh(0)->indices) EXPECT_EQ(mesh.GetColors()[size_t(i)], Unpacked(Red));
    // The stroke (2 px wide, centred on the outline) reaches 1 px beyond the fill.
    for (const int32_t i : mesh.GetSubmesh(1)->indices) EXPECT_EQ(mesh.GetColors()[size_t(i)], Unpacked(Blue));
    const Extent stroke = SubmeshExtent(mesh, 1);
    EXPECT_NEAR(stroke.minX, 4.0, 0.05);
    EXPECT_NEAR(stroke.maxY, 56.0, 0.05);
    // Bounds cover every vertex.
    EXPECT_NEAR(result->bounds.center.x, (stroke.minX + stroke.maxX) / 2, 1e-4);
    EXPECT_NEAR(result->bounds.extents.y, (stroke.maxY - stroke.minY) / 2, 1e-4);
    EXPECT_EQ(result->bounds, mesh.GetBounds());
    EXPECT_EQ(result->chargedBytes, 0u);
}

TEST(MeshBuilder, DrawOrderIsFillsThenStrokesByLineStyleLayerByLayer) {
    SwfShapeData shape;
    // Fill paths are per style: the layer-1 rectangle takes a style of its own.
    shape.fillStyles = {SolidStyle(Red), SolidStyle(Green), SolidStyle(Red)};
    shape.lineStyles = {LineStyleOf(20, Blue, 1), LineStyleOf(20, Green, 1)};
    std::vector<SwfShapeEdge> edges;
    AddRect(edges, 0, 0, 100, 100, 0, -1, 0, 0);
    AddRect(edges, 200, 0, 100, 100, 1, -1, 0, 0);
    edges.push_back(Edge(0, 500, 1000, 500, -1, -1, 1, 1, 0));  // line style 1 first in path order
    edges.push_back(Edge(0, 700, 1000, 700, -1, -1, 0, 2, 0));
    AddRect(edges, 400, 0, 100, 100, 2, -1, 3, 1);  // layer 1
    shape.edges = edges;

    const auto result = BuildPlain(shape);
    ASSERT_TRUE(result);
    const Gfx::Mesh& mesh = *result->mesh;
    ASSERT_EQ(result->paints.size(), 3u);
    EXPECT_FALSE(result->paints[0].stroke);
    EXPECT_TRUE(result->paints[1].stroke);
    EXPECT_FALSE(result->paints[2].stroke);

    // Sub-mesh 0 holds both layer-0 fills, red then green.
    const auto& first = mesh.GetSubmesh(0)->indices;
    EXPECT_NEAR(SubmeshArea(mesh, 0), 2 * 25.0, 1e-3);
    EXPECT_EQ(mesh.GetColors()[size_t(*std::min_element(first.begin(), first.end()))], Unpacked(Red));
    EXPECT_EQ(mesh.GetColors()[size_t(*std::max_element(first.begin(), first.end()))], Unpacked(Green));
    // Strokes: line style 0 (blue, y = 700 twips) before line style 1.
    const auto& strokes = mesh.GetSubmesh(1)->indices;
    const int32_t firstStroke = *std::min_element(strokes.begin(), strokes.end());
    EXPECT_EQ(mesh.GetColors()[size_t(firstStroke)], Unpacked(Blue));
    EXPECT_NEAR(mesh.GetVertices()[size_t(firstStroke)].y, 35.0, 0.6);
    // The layer-1 fill comes last and only it lies at x 20..25 px.
    const Extent last = SubmeshExtent(mesh, 2);
    EXPECT_NEAR(last.minX, 20.0, 1e-4);
    EXPECT_NEAR(last.maxX, 25.0, 1e-4);
}

TEST(MeshBuilder, GradientTextureCoordinatesFollowTheInverseFillMatrix) {
    struct Case {
        uint8_t type;
        uint8_t spread;
        float a, b, c, d, tx, ty;
        bool translationScaled;
        int32_t kind;
    };
    const Case cases[] = {
        {0x10, 0, 0, 0, 0, 0, 500, 500, false, 0},      // singular: as the identity, translation ignored
        {0x10, 0, 1e-7f, 0, 0, 1e-7f, 50, 50, false, 0},  // determinant 1e-14: identity
        {0x10, 1, 2, 0, 0, 0.5f, 300, -200, false, 0},
        {0x12, 1, 1, 0, 0, 1, 1000, 400, true, 1},
        {0x12, 2, 1, 0, 0, 1, 1000, 400, true, 1},
        {0x12, 0, 1, 0, 0, 1, 1000, 400, false, 1},
        {0x13, 1, 1, 0, 0, 1, 1000, 400, false, 2},
    };
    const auto ramp = MakeTexture(256, 1);
    int asked = 0;
    const GradientRampProvider gradients = [&](const std::shared_ptr<SwfGradient>&) {
        ++asked;
        return ramp;
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "type " << int(k.type) << " spread " << int(k.spread) << " a " << k.a);
        auto style = std::make_shared<SwfFillStyle>();
        style->type = k.type;
        style->matrix = {k.a, k.b, k.c, k.d, k.tx, k.ty};
        style->gradient = std::make_shared<SwfGradient>();
        style->gradient->spreadMode = k.spread;
        style->gradient->focalPoint = 0.25f;
        SwfShapeData shape;
        shape.fillStyles = {style};
        std::vector<SwfShapeEdge> edges;
        AddRect(edges, -400, 200, 1600, 800, 0);
        shape.edges = edges;
        const auto result = BuildPlain(shape, {}, gradients);
        ASSERT_TRUE(result);
        ASSERT_EQ(result->paints.size(), 1u);
        const ShapePaint& paint = result->paints[0];
        EXPECT_EQ(paint.kind, ShapePaintKind::Gradient);
        EXPECT_EQ(paint.texture, ramp);
        EXPECT_EQ(paint.gradientKind, k.kind);
        EXPECT_EQ(paint.spreadMode, k.spread);
        EXPECT_EQ(paint.focalPoint, 0.25f);
        const double det = double(k.a) * k.d - double(k.b) * k.c;
        const bool identity = std::fabs(det) < 1e-12;
        const double f = k.translationScaled ? 0.99609375 : 1.0;
        const auto& v = result->mesh->GetVertices();
        const auto& uv = result->mesh->GetUVs(0);
        ASSERT_EQ(uv.size(), v.size());
        for (size_t i = 0; i < v.size(); ++i) {
            const double x = double(v[i].x) * 20, y = double(v[i].y) * 20;
            // Only diagonal matrices here, so the inverse is per axis.
            const double mx = identity ? x : (x - k.tx * f) / k.a;
            const double my = identity ? y : (y - k.ty * f) / k.d;
            EXPECT_NEAR(uv[i].x, mx / 32768 + 0.5, 1e-5);
            EXPECT_NEAR(uv[i].y, my / 32768 + 0.5, 1e-5);
            EXPECT_EQ(result->mesh->GetColors()[i], (Color32{255, 255, 255, 255}));
        }
    }
    EXPECT_EQ(asked, int(std::size(cases)));
}

TEST(MeshBuilder, BitmapFillMapsBitmapCornersToTextureCorners) {
    struct Case {
        uint8_t type;
        bool smooth, repeat;
    };
    const Case cases[] = {{0x40, true, true}, {0x41, true, false}, {0x42, false, true}, {0x43, false, false}};
    const auto texture = MakeTexture(64, 32);
    for (const Case& k : cases) {
        SCOPED_TRACE(int(k.type));
        auto style = std::make_shared<SwfFillStyle>();
        style->type = k.type;
        style->bitmapId = 7;
        style->matrix = {20, 0, 0, 20, 100, 200};
        SwfShapeData shape;
        shape.fillStyles = {style};
        std::vector<SwfShapeEdge> edges;
        AddRect(edges, 100, 200, 64 * 20, 32 * 20, 0);
        shape.edges = edges;
        uint16_t askedId = 0;
        const BitmapProvider bitmaps = [&](uint16_t id) {
            askedId = id;
            return texture;
        };
        const auto result = BuildPlain(shape, bitmaps);
        ASSERT_TRUE(result);
        EXPECT_EQ(askedId, 7);
        const ShapePaint& paint = result->paints.at(0);
        EXPECT_EQ(paint.kind, ShapePaintKind::Bitmap);
        EXPECT_EQ(paint.texture, texture);
        EXPECT_EQ(paint.bitmapId, 7);
        EXPECT_EQ(paint.smooth, k.smooth);
        EXPECT_EQ(paint.repeat, k.repeat);
        const auto& v = result->mesh->GetVertices();
        const auto& uv = result->mesh->GetUVs(0);
        int corners = 0;
        for (size_t i = 0; i < v.size(); ++i) {
            const double px = (double(v[i].x) * 20 - 100) / 20, py = (double(v[i].y) * 20 - 200) / 20;
            EXPECT_NEAR(uv[i].x, px / 64, 1e-6);
            EXPECT_NEAR(uv[i].y, 1 - py / 32, 1e-6);
            if (px == 0 && py == 0) {
                ++corners;
                EXPECT_NEAR(uv[i].x, 0.0, 1e-7);
                EXPECT_NEAR(uv[i].y, 1.0, 1e-7);
            }
            if (px == 64 && py == 32) {
                ++corners;
                EXPECT_NEAR(uv[i].x, 1.0, 1e-7);
                EXPECT_NEAR(uv[i].y, 0.0, 1e-7);
            }
        }
        EXPECT_GE(corners, 2);
    }
}

TEST(MeshBuilder, BitmapFillWithoutTextureDrawsNothing) {
    auto style = std::make_shared<SwfFillStyle>();
    style->type = 0x41;
    style->bitmapId = 3;
    SwfShapeData shape;
    shape.fillStyles = {style, SolidStyle(Red)};
    std::vector<SwfShapeEdge> edges;
    AddRect(edges, 0, 0, 100, 100, 0);
    shape.edges = edges;
    EXPECT_EQ(BuildPlain(shape), nullptr);
    EXPECT_EQ(BuildPlain(shape, [](uint16_t) { return std::shared_ptr<Gfx::Texture>(); }), nullptr);
    // With a solid fill beside it, only the solid one is drawn.
    AddRect(edges, 200, 0, 100, 100, 1);
    shape.edges = edges;
    const auto result = BuildPlain(shape);
    ASSERT_TRUE(result);
    ASSERT_EQ(result->paints.size(), 1u);
    EXPECT_EQ(result->paints[0].kind, ShapePaintKind::Solid);
    EXPECT_NEAR(SubmeshExtent(*result->mesh, 0).minX, 10.0, 1e-5);
}

TEST(MeshBuilder, StrokeWidthFollowsScaleContext) {
    struct Case {
        int32_t width;
        float scaleX, scaleY;
        double expectedTwips;  // in shape space, across a horizontal line
    };
    const Case cases[] = {
        {0, 1, 1, 20},
        {0, 2, 2, 10},
        {40, 1, 1, 40},
        {10, 1, 1, 20},                         // thinner than a pixel: one pixel
        {40, 2, 1, 40 * std::sqrt(5.0 / 2.0)},  // anisotropic: device twips, scaleY = 1
        {40, 1, 2, 40 * std::sqrt(5.0 / 2.0) / 2},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.width << " at " << k.scaleX << "x" << k.scaleY);
        SwfShapeData shape;
        shape.lineStyles = {LineStyleOf(k.width, Blue, 1)};
        shape.edges = {Edge(0, 0, 2000, 0, -1, -1, 0)};
        const auto result = SwfMeshBuilder::BuildScaled(&shape, 1.0f, {}, {}, nullptr, false, {}, k.scaleX, k.scaleY,
                                                        0.0f, nullptr);
        ASSERT_TRUE(result);
        const Extent e = SubmeshExtent(*result->mesh, 0);
        EXPECT_NEAR((e.maxY - e.minY) * 20, k.expectedTwips, 0.01);
        EXPECT_NEAR((e.maxX - e.minX) * 20, 2000, 0.01);  // butt caps
    }
}

TEST(MeshBuilder, UnusableScaleAndShearBehaveAsIdentity) {
    SwfShapeData shape;
    shape.lineStyles = {LineStyleOf(40, Blue, 0)};
    shape.edges = {Edge(0, 0, 2000, 300, -1, -1, 0), Edge(2000, 300, 100, 900, -1, -1, 0)};
    const auto build = [&](float sx, float sy, float shear) {
        const auto r = SwfMeshBuilder::BuildScaled(&shape, 1.0f, {}, {}, nullptr, false, {}, sx, sy, shear, nullptr);
        return r ? r->mesh->GetVertices() : std::vector<Gfx::Vector3>{};
    };
    const auto reference = build(1, 1, 0);
    ASSERT_FALSE(reference.empty());
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const float odd[][3] = {{0, 1, 0}, {1, -2, 0}, {nan, 1, 0}, {inf, inf, 0}, {1, 1, 1}, {1, 1, -1}, {0, nan, 5}};
    for (const auto& k : odd) {
        SCOPED_TRACE(testing::Message() << k[0] << " " << k[1] << " " << k[2]);
        EXPECT_EQ(build(k[0], k[1], k[2]), reference);
    }
    EXPECT_NE(build(2, 1, 0), reference);
    EXPECT_NE(build(1, 1, 0.5f), reference);
    std::lock_guard<std::recursive_mutex> hold(SwfMeshBuilder::Lock());
    EXPECT_EQ(SwfMeshBuilder::Scratch().scaleX, 1.0f);
    EXPECT_EQ(SwfMeshBuilder::Scratch().scaleY, 1.0f);
    EXPECT_EQ(SwfMeshBuilder::Scratch().shear, 0.0f);
}

TEST(MeshBuilder, ShapesWithNothingDrawableGiveNull) {
    SwfShapeData filled;
    filled.fillStyles = {SolidStyle(Red)};
    std::vector<SwfShapeEdge> edges;
    AddRect(edges, 0, 0, 100, 100, 0);
    filled.edges = edges;
    ASSERT_TRUE(BuildPlain(filled));
    size_t before;
    {
        std::lock_guard<std::recursive_mutex> hold(SwfMeshBuilder::Lock());
        before = SwfMeshBuilder::Scratch().positions.size();
    }
    ASSERT_GT(before, 0u);

    EXPECT_EQ(SwfMeshBuilder::Build(nullptr, 1.0f, {}, {}, nullptr), nullptr);
    SwfShapeData empty;
    empty.fillStyles = {SolidStyle(Red)};
    EXPECT_EQ(BuildPlain(empty), nullptr);
    {
        std::lock_guard<std::recursive_mutex> hold(SwfMeshBuilder::Lock());
        EXPECT_EQ(SwfMeshBuilder::Scratch().positions.size(), before);  // not reset
    }
    // Fill style index outside the table, stroke style outside the table.
    SwfShapeData badStyles;
    badStyles.fillStyles = {SolidStyle(Red)};
    std::vector<SwfShapeEdge> bad;
    AddRect(bad, 0, 0, 100, 100, 5, 3);
    badStyles.edges = bad;
    EXPECT_EQ(BuildPlain(badStyles), nullptr);
    // A fill whose contour has no area draws nothing.
    SwfShapeData flat;
    flat.fillStyles = {SolidStyle(Red)};
    flat.edges = {Edge(0, 0, 100, 0, -1, 0, -1), Edge(100, 0, 200, 0, -1, 0, -1), Edge(200, 0, 0, 0, -1, 0, -1)};
    EXPECT_EQ(BuildPlain(flat), nullptr);
}

TEST(MeshBuilder, PreparedShapeIsUsedOnlyAtItsToleranceAndIsConsumed) {
    SwfShapeData shape;
    shape.fillStyles = {SolidStyle(Red)};
    std::vector<SwfShapeEdge> edges;
    AddRect(edges, 0, 0, 200, 100, 0);
    shape.edges = edges;

    // An empty prepared geometry: used at its own tolerance (nothing to draw), dropped otherwise.
    auto empty = std::make_shared<SwfMeshBuilder::PreparedShape>();
    empty->tolerance = 2.0f;
    empty->geometry = std::make_shared<Render::ShapeGeometry>();
    EXPECT_EQ(SwfMeshBuilder::Build(&shape, 2.0f, {}, {}, empty), nullptr);
    EXPECT_TRUE(SwfMeshBuilder::Build(&shape, 1.0f, {}, {}, empty));
    empty->tolerance = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(SwfMeshBuilder::Build(&shape, empty->tolerance, {}, {}, empty));

    auto prepared = std::make_shared<SwfMeshBuilder::PreparedShape>();
    prepared->tolerance = 1.0f;
    prepared->geometry = Render::ShapeGeometry::Build(&shape, 1.0f);
    ASSERT_EQ(prepared->geometry->fills.size(), 1u);
    prepared->fillTessellations = {SwfMeshBuilder::FillTessellation::Build(*prepared->geometry->fills[0])};
    ASSERT_TRUE(prepared->fillTessellations[0]->ok);
    const auto result = SwfMeshBuilder::Build(&shape, 1.0f, {}, {}, prepared);
    ASSERT_TRUE(result);
    EXPECT_EQ(prepared->fillTessellations[0], nullptr);
    EXPECT_NEAR(SubmeshArea(*result->mesh, 0), 10.0 * 5.0, 1e-4);

    // A failed prepared tessellation draws nothing.
    prepared->fillTessellations = {std::make_shared<SwfMeshBuilder::FillTessellation>()};
    EXPECT_EQ(SwfMeshBuilder::Build(&shape, 1.0f, {}, {}, prepared), nullptr);
}

TEST(MeshBuilder, ForceNonZeroFillsTheOverlapOfSameWayContours) {
    SwfShapeData shape;
    shape.fillStyles = {SolidStyle(Red)};
    std::vector<SwfShapeEdge> edges;
    AddRect(edges, 0, 0, 100, 100, 0, -1, 0);
    AddRect(edges, 50, 50, 100, 100, 0, -1, 1);
    shape.edges = edges;
    const auto evenOdd = BuildPlain(shape);
    ASSERT_TRUE(evenOdd);
    // 2 x 100^2 twips minus twice the 50 x 50 overlap, in square pixels (1/400).
    EXPECT_NEAR(SubmeshArea(*evenOdd->mesh, 0), (20000.0 - 5000.0) / 400, 1e-3);
    const auto nonZero = SwfMeshBuilder::BuildWithOptions(&shape, 1.0f, {}, {}, nullptr, false, {}, 1, 1, 0, true);
    ASSERT_TRUE(nonZero);
    EXPECT_NEAR(SubmeshArea(*nonZero->mesh, 0), (20000.0 - 2500.0) / 400, 1e-3);
    std::lock_guard<std::recursive_mutex> hold(SwfMeshBuilder::Lock());
    EXPECT_FALSE(SwfMeshBuilder::Scratch().forceNonZero);
}

TEST(MeshBuilder, TriangleBatchesAreCutAtTheFirstBadIndex) {
    struct Case {
        std::vector<int32_t> indices;
        size_t kept;
    };
    const Case cases[] = {
        {{0, 1, 2, 0, -1, 3}, 3},
        {{0, 1, 2, 0, 2, 9}, 3},
        {{0, 1, 2, 3}, 3},
        {{0, 1, 2, 0, 2, 3, 1}, 6},
        {{4, 1, 2, 0, 2, 3}, 0},
        {{0, 1}, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.kept);
        auto batch = std::make_shared<MeshTriangleBatch>();
        batch->fillStyle = 0;
        batch->vertices = {{0, 0}, {100, 0}, {100, 100}, {0, 100}};
        batch->indices = k.indices;
        SwfShapeData shape;
        shape.fillStyles = {SolidStyle(Green)};
        const auto result =
            SwfMeshBuilder::BuildWithBatches(&shape, 1.0f, {}, {}, {batch}, nullptr, false, {});
        if (k.kept == 0) {
            EXPECT_EQ(result, nullptr);
            continue;
        }
        ASSERT_TRUE(result);
        ASSERT_EQ(result->mesh->GetSubMeshCount(), 1);
        EXPECT_EQ(result->mesh->GetSubmesh(0)->indices.size(), k.kept);
        EXPECT_EQ(result->mesh->GetColors()[0], Unpacked(Green));
    }
}

TEST(MeshBuilder, PerspectiveBatchTurnsOnThreeComponentCoordinatesForEarlierVertices) {
    SwfShapeData shape;
    auto bitmap = std::make_shared<SwfFillStyle>();
    bitmap->type = 0x41;
    bitmap->bitmapId = 9;
    shape.fillStyles = {SolidStyle(Red), bitmap, std::make_shared<SwfFillStyle>()};
    std::vector<SwfShapeEdge> edges;
    AddRect(edges, 0, 0, 100, 100, 0);
    shape.edges = edges;
    auto flat = std::make_shared<MeshTriangleBatch>();  // before: two-component
    flat->layer = 0;
    flat->fillStyle = 99;  // invalid: white
    flat->vertices = {{0, 0}, {10, 0}, {0, 10}};
    flat->indices = {0, 1, 2};
    auto persp = std::make_shared<MeshTriangleBatch>();
    persp->layer = 1;
    persp->fillStyle = 1;
    persp->vertices = {{0, 0}, {10, 0}, {0, 10}};
    persp->indices = {0, 1, 2};
    persp->uvs = {{0.25f, 0.5f}, {1, 0}, {0, 1}};
    persp->ts = {2, 3, 4};
    persp->hasT = true;
    const auto texture = MakeTexture(4, 4);
    const auto result = SwfMeshBuilder::BuildWithBatches(
        &shape, 1.0f, [&](uint16_t) { return texture; }, {}, {persp, flat}, nullptr, false, {});
    ASSERT_TRUE(result);
    const Gfx::Mesh& mesh = *result->mesh;
    ASSERT_EQ(result->paints.size(), 3u);
    EXPECT_EQ(result->paints[1].kind, ShapePaintKind::Solid);  // the white batch of layer 0
    EXPECT_EQ(result->paints[2].kind, ShapePaintKind::Bitmap);
    EXPECT_TRUE(result->paints[2].perspective);
    EXPECT_EQ(mesh.GetUVDimension(0), 3);
    const auto& uv = mesh.GetUVs(0);
    const size_t n = mesh.GetVertices().size();
    ASSERT_EQ(uv.size(), n);
    for (size_t i = 0; i + 3 < n; ++i) EXPECT_EQ(uv[i].z, 1.0f);
    EXPECT_EQ(mesh.GetColors()[n - 4], (Color32{255, 255, 255, 255}));
    EXPECT_EQ(uv[n - 3].x, 0.25f);
    EXPECT_EQ(uv[n - 3].y, 0.5f);
    EXPECT_EQ(uv[n - 3].z, 2.0f);
    EXPECT_EQ(uv[n - 1].y, 0.0f);
    EXPECT_EQ(uv[n - 1].z, 4.0f);
}

TEST(MeshBuilder, PaintsMatchOnlyWhenTheyMayShareASubMesh) {
    const auto t1 = MakeTexture(2, 2), t2 = MakeTexture(2, 2);
    ShapePaint solid;
    ShapePaint solidOther = solid;
    solidOther.focalPoint = 3;  // ignored for solid
    EXPECT_TRUE(solid.Matches(solidOther));
    ShapePaint stroke = solid;
    stroke.stroke = true;
    EXPECT_FALSE(solid.Matches(stroke));
    ShapePaint g;
    g.kind = ShapePaintKind::Gradient;
    g.texture = t1;
    g.focalPoint = std::numeric_limits<float>::quiet_NaN();
    ShapePaint g2 = g;
    EXPECT_TRUE(g.Matches(g2));
    g2.texture = t2;
    EXPECT_FALSE(g.Matches(g2));
    g2 = g;
    g2.spreadMode = 1;
    EXPECT_FALSE(g.Matches(g2));
    g2 = g;
    g2.focalPoint = 0;
    EXPECT_FALSE(g.Matches(g2));
    ShapePaint b;
    b.kind = ShapePaintKind::Bitmap;
    b.texture = t1;
    ShapePaint b2 = b;
    b2.gradientKind = 2;  // ignored for bitmaps
    EXPECT_TRUE(b.Matches(b2));
    b2.smooth = true;
    EXPECT_FALSE(b.Matches(b2));
    b2 = b;
    b2.perspective = true;
    EXPECT_FALSE(b.Matches(b2));
    EXPECT_FALSE(b.Matches(solid));
}

TEST(MeshBuilder, LargeFillsArePreparedInParallelOnlyWhenHelperCoresAreAllowed) {
    // Two polygons of 1100 points (eligible), one small square (left to the build).
    SwfShapeData shape;
    shape.fillStyles = {SolidStyle(Red), SolidStyle(Green), SolidStyle(Blue)};
    std::vector<SwfShapeEdge> edges;
    for (int k = 0; k < 2; ++k) {
        const int n = 1100;
        const float cx = 5000.0f + 20000.0f * float(k);
        for (int i = 0; i < n; ++i) {
            const double a0 = 2 * M_PI * i / n, a1 = 2 * M_PI * (i + 1) / n;
            edges.push_back(Edge(cx + float(std::round(4000 * std::cos(a0))), float(std::round(4000 * std::sin(a0))),
                                 cx + float(std::round(4000 * std::cos(a1))), float(std::round(4000 * std::sin(a1))),
                                 -1, k, -1, k));
        }
    }
    AddRect(edges, 0, 9000, 100, 100, 2, -1, 5);
    shape.edges = edges;
    const auto geometry = Render::ShapeGeometry::Build(&shape, 1.0f);
    ASSERT_EQ(geometry->fills.size(), 3u);
    ASSERT_GE(geometry->fills[0]->contours.at(0)->points.size(), 512u);

    const auto slots = SwfMeshBuilder::PrepareParallelFills(geometry.get(), 3);
    if (Threading::LimitHelperCores()) {
        EXPECT_TRUE(slots.empty());
    } else {
        ASSERT_EQ(slots.size(), 3u);
        EXPECT_TRUE(slots[0] && slots[0]->ok);
        EXPECT_TRUE(slots[1] && slots[1]->ok);
        EXPECT_EQ(slots[2], nullptr);
    }
    // Style count excluding the second polygon leaves one eligible path: never worth it.
    EXPECT_TRUE(SwfMeshBuilder::PrepareParallelFills(geometry.get(), 1).empty());
    EXPECT_TRUE(SwfMeshBuilder::PrepareParallelFills(nullptr, 3).empty());

    // Built either way, the three fills cover their areas.
    const auto result = BuildPlain(shape);
    ASSERT_TRUE(result);
    const double polygon = 0.5 * 1100 * 4000.0 * 4000.0 * std::sin(2 * M_PI / 1100) / 400;
    EXPECT_NEAR(SubmeshArea(*result->mesh, 0), 2 * polygon + 25.0, polygon * 1e-3);
}

namespace {
std::vector<std::pair<std::string, bool>>* gMeshZones = nullptr;
void RecordMeshZone(const char* name, bool begin) {
    if (gMeshZones != nullptr) gMeshZones->emplace_back(name, begin);
}
}  // namespace

TEST(MeshBuilder, EachBuildRunsInsideTheMeshBuildZone) {
    SwfShapeData filled;
    filled.fillStyles = {SolidStyle(Red)};
    std::vector<SwfShapeEdge> edges;
    AddRect(edges, 0, 0, 100, 100, 0);
    filled.edges = edges;
    std::vector<std::pair<std::string, bool>> zones;
    gMeshZones = &zones;
    PerfZone::SetHook(&RecordMeshZone);
    const auto mesh = BuildPlain(filled);
    PerfZone::SetHook(nullptr);
    gMeshZones = nullptr;
    ASSERT_NE(mesh, nullptr);
    const std::vector<std::pair<std::string, bool>> expected{{"Vorbelin.MeshBuild", true}, {"Vorbelin.MeshBuild", false}};
    EXPECT_EQ(zones, expected);
}
