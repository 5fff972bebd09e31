#pragma once
// Shapes made edge by edge for the preparation tests, and comparisons of built meshes and
// prepared shapes field by field.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gfx/Mesh.h"
#include "render/shapes/SwfMeshBuilder.h"
#include "swf/shape/SwfShapeData.h"

namespace PreparationTest {

using Render::SwfMeshBuilder;
using Render::Vector2;

inline SwfShapeEdge Segment(Vector2 a, Vector2 b, int32_t fill, int32_t line, int32_t path, int32_t layer) {
    SwfShapeEdge e;
    e.startX = a.x;
    e.startY = a.y;
    e.endX = b.x;
    e.endY = b.y;
    e.controlX = (a.x + b.x) / 2;
    e.controlY = (a.y + b.y) / 2;
    e.fillStyle1 = fill;
    e.lineStyle = line;
    e.subpath = path;
    e.styleGroup = layer;
    return e;
}

// Closed outline through the points in order.
inline void AddOutline(SwfShapeData& shape, const std::vector<Vector2>& points, int32_t fill, int32_t line = -1,
                       int32_t path = 0, int32_t layer = 0) {
    for (size_t i = 0; i < points.size(); ++i) {
        shape.edges.push_back(Segment(points[i], points[(i + 1) % points.size()], fill, line, path, layer));
    }
}

// n corners on a circle rounded to whole twips (kept at least a few twips apart), so the
// flattened contour has exactly n points.
inline std::vector<Vector2> Polygon(float cx, float cy, float radius, int n) {
    std::vector<Vector2> points;
    for (int i = 0; i < n; ++i) {
        const double a = 2.0 * M_PI * i / n;
        points.push_back(Vector2{float(std::round(cx + radius * std::cos(a))), float(std::round(cy + radius * std::sin(a)))});
    }
    return points;
}

inline std::vector<Vector2> Rect(float x, float y, float w, float h) {
    return {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
}

inline std::shared_ptr<SwfFillStyle> Solid(uint32_t rgba) {
    auto s = std::make_shared<SwfFillStyle>();
    s->color = rgba;
    return s;
}

inline std::shared_ptr<SwfLineStyle> Line(int32_t width, uint32_t rgba) {
    auto s = std::make_shared<SwfLineStyle>();
    s->width = width;
    s->color = rgba;
    return s;
}

inline std::shared_ptr<SwfShapeData> ShapeWithSolids(int fillCount, int lineCount = 0) {
    auto shape = std::make_shared<SwfShapeData>();
    for (int i = 0; i < fillCount; ++i) shape->fillStyles.push_back(Solid(0xff000000u | uint32_t(0x10203 * (i + 1))));
    for (int i = 0; i < lineCount; ++i) shape->lineStyles.push_back(Line(40 * (i + 1), 0xff0000ffu));
    return shape;
}

// A named shape of the comparison table.
struct ShapeCase {
    std::string name;
    std::shared_ptr<SwfShapeData> shape;
};

inline std::vector<ShapeCase> ComparisonShapes() {
    std::vector<ShapeCase> cases;
    {
        auto s = ShapeWithSolids(2);
        AddOutline(*s, Rect(0, 0, 1000, 1000), 0);
        AddOutline(*s, Rect(2000, 0, 600, 1400), 1, -1, 1);
        cases.push_back({"two rectangles", s});
    }
    {
        // Fills and strokes on two layers, strokes given out of style order.
        auto s = ShapeWithSolids(2, 2);
        AddOutline(*s, Rect(0, 0, 1000, 1000), 0, 1, 0, 0);
        AddOutline(*s, Polygon(1500, 1500, 700, 40), 1, 0, 1, 1);
        cases.push_back({"layers with strokes", s});
    }
    {
        auto s = ShapeWithSolids(1);
        const auto square = Rect(0, 0, 2000, 2000);
        for (size_t i = 0; i < 4; ++i) {
            SwfShapeEdge e = Segment(square[i], square[(i + 1) % 4], 0, -1, 0, 0);
            e.isCurve = true;
            e.controlX = (square[i].x + square[(i + 1) % 4].x) / 2 + (i % 2 == 0 ? 300.0f : -300.0f);
            e.controlY = (square[i].y + square[(i + 1) % 4].y) / 2 + (i < 2 ? 250.0f : -250.0f);
            s->edges.push_back(e);
        }
        cases.push_back({"curved outline", s});
    }
    {
        auto s = ShapeWithSolids(1);
        const auto corners = Polygon(1000, 1000, 900, 5);
        AddOutline(*s, {corners[0], corners[2], corners[4], corners[1], corners[3]}, 0);
        cases.push_back({"self-intersecting star", s});
    }
    {
        auto s = ShapeWithSolids(1);
        AddOutline(*s, Rect(0, 0, 3000, 3000), 0);
        AddOutline(*s, Rect(1000, 1000, 1000, 1000), 0, -1, 1);
        cases.push_back({"square with a hole", s});
    }
    {
        // Fills heavy enough that a build would spread them over worker threads.
        auto s = ShapeWithSolids(3, 1);
        AddOutline(*s, Polygon(4000, 4000, 3800, 600), 0, 0, 0);
        AddOutline(*s, Polygon(12000, 4000, 3800, 700), 1, -1, 1);
        AddOutline(*s, Polygon(4000, 12000, 3800, 1000), 2, -1, 2);
        cases.push_back({"large fills", s});
    }
    return cases;
}

inline void ExpectSameMesh(const std::shared_ptr<Render::ShapeMesh>& expected,
                           const std::shared_ptr<Render::ShapeMesh>& actual, const std::string& what) {
    SCOPED_TRACE(what);
    ASSERT_EQ(expected == nullptr, actual == nullptr);
    if (!expected) return;
    ASSERT_TRUE(expected->mesh && actual->mesh);
    ASSERT_EQ(expected->paints.size(), actual->paints.size());
    for (size_t i = 0; i < expected->paints.size(); ++i) {
        EXPECT_EQ(expected->paints[i].kind, actual->paints[i].kind);
        EXPECT_EQ(expected->paints[i].stroke, actual->paints[i].stroke);
    }
    const Gfx::Mesh& a = *expected->mesh;
    const Gfx::Mesh& b = *actual->mesh;
    EXPECT_EQ(a.GetVertices(), b.GetVertices());
    EXPECT_EQ(a.GetColors(), b.GetColors());
    EXPECT_EQ(a.GetUVs(0), b.GetUVs(0));
    ASSERT_EQ(a.GetSubMeshCount(), b.GetSubMeshCount());
    for (int32_t i = 0; i < a.GetSubMeshCount(); ++i) {
        EXPECT_EQ(a.GetSubmesh(i)->indices, b.GetSubmesh(i)->indices) << "sub-mesh " << i;
    }
}

inline void ExpectSamePrepared(const std::shared_ptr<SwfMeshBuilder::PreparedShape>& expected,
                               const std::shared_ptr<SwfMeshBuilder::PreparedShape>& actual, const std::string& what) {
    SCOPED_TRACE(what);
    ASSERT_EQ(expected == nullptr, actual == nullptr);
    if (!expected) return;
    EXPECT_EQ(expected->tolerance, actual->tolerance);
    EXPECT_EQ(expected->memoryBytes, actual->memoryBytes);
    ASSERT_TRUE(expected->geometry && actual->geometry);
    EXPECT_EQ(expected->geometry->fills.size(), actual->geometry->fills.size());
    EXPECT_EQ(expected->geometry->strokes.size(), actual->geometry->strokes.size());
    ASSERT_EQ(expected->fillTessellations.size(), actual->fillTessellations.size());
    for (size_t j = 0; j < expected->fillTessellations.size(); ++j) {
        const auto& x = expected->fillTessellations[j];
        const auto& y = actual->fillTessellations[j];
        ASSERT_EQ(x == nullptr, y == nullptr) << "slot " << j;
        if (!x) continue;
        EXPECT_EQ(x->ok, y->ok) << "slot " << j;
        EXPECT_EQ(x->positions, y->positions) << "slot " << j;
        EXPECT_EQ(x->indices, y->indices) << "slot " << j;
    }
}

}  // namespace PreparationTest
