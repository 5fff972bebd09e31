// The output forms of the tessellator: polygons of a given size, neighbour lists,
// boundary contours, crossing vertices and the orientation options.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <set>

#include "tests/render/tess/TessTestSupport.h"

namespace {

using namespace TessTest;
using LibTessDotNet::ContourOrientation;
using LibTessDotNet::ElementKind;
using LibTessDotNet::Tess;
using LibTessDotNet::WindingRule;

// Polygon i of a Faces result: its vertex numbers without the -1 fill.
std::vector<int32_t> Polygon(const Result& r, int32_t polySize, int32_t i, int32_t groupSize) {
    std::vector<int32_t> out;
    for (int32_t k = 0; k < polySize; ++k) {
        const int32_t v = r.elements.at(static_cast<size_t>(i * groupSize + k));
        if (v != -1) out.push_back(v);
    }
    return out;
}

TEST(TessOutput, PolygonSizeDecidesHowFacesAreGrouped) {
    struct Case {
        const char* name;
        Contour contour;
        int32_t polySize;
        int32_t polygons;
        std::vector<int32_t> sizes;  // vertices per polygon, sorted
    };
    const std::vector<Case> cases = {
        {"convex quad in triangles", Rect(0, 0, 4, 2), 3, 2, {3, 3}},
        {"convex quad in one polygon", Rect(0, 0, 4, 2), 4, 1, {4}},
        {"sizes below three count as three", Rect(0, 0, 4, 2), 1, 2, {3, 3}},
        {"triangle padded to five", {{0, 0}, {4, 0}, {0, 3}}, 5, 1, {3}},
        {"convex hexagon in one polygon", {{0, 0}, {2, -1}, {4, 0}, {4, 2}, {2, 3}, {0, 2}}, 6, 1, {6}},
        // The reflex corner stops a merge across the diagonal that would make it concave.
        {"dart stays two triangles", {{0, 0}, {4, 2}, {0, 4}, {1, 2}}, 4, 2, {3, 3}},
        {"L shape into convex parts", {{0, 0}, {6, 0}, {6, 2}, {2, 2}, {2, 6}, {0, 6}}, 8, 2, {4, 4}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const Result r = RunTess({k.contour}, WindingRule::NonZero, ElementKind::Faces, k.polySize);
        const int32_t group = std::max(k.polySize, 3);
        ASSERT_EQ(r.elementCount, k.polygons);
        ASSERT_EQ(r.elements.size(), static_cast<size_t>(group * k.polygons));
        std::vector<int32_t> sizes;
        for (int32_t i = 0; i < k.polygons; ++i) {
            const std::vector<int32_t> poly = Polygon(r, group, i, group);
            sizes.push_back(static_cast<int32_t>(poly.size()));
            // Filled places come last.
            for (size_t j = poly.size(); j < static_cast<size_t>(group); ++j)
                EXPECT_EQ(r.elements[static_cast<size_t>(i * group) + j], -1);
            // Counter-clockwise and convex.
            for (size_t j = 0; j < poly.size(); ++j) {
                const ContourPoint& a = r.vertices.at(static_cast<size_t>(poly[j]));
                const ContourPoint& b = r.vertices.at(static_cast<size_t>(poly[(j + 1) % poly.size()]));
                const ContourPoint& c = r.vertices.at(static_cast<size_t>(poly[(j + 2) % poly.size()]));
                EXPECT_GE((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y), 0.0f);
            }
        }
        std::sort(sizes.begin(), sizes.end());
        EXPECT_EQ(sizes, k.sizes);
    }
}

TEST(TessOutput, MergedPolygonsNeverExceedThePolygonSize) {
    // A convex hexagon of area 12: four triangles that could merge into one polygon.
    const Contour hexagon{{0, 0}, {2, -1}, {4, 0}, {4, 2}, {2, 3}, {0, 2}};
    for (int32_t polySize : {4, 5}) {
        SCOPED_TRACE(polySize);
        const Result r = RunTess({hexagon}, WindingRule::NonZero, ElementKind::Faces, polySize);
        EXPECT_EQ(r.elementCount, 2);
        double area = 0;
        for (int32_t i = 0; i < r.elementCount; ++i) {
            const std::vector<int32_t> poly = Polygon(r, polySize, i, polySize);
            EXPECT_LE(static_cast<int32_t>(poly.size()), polySize);
            Contour c;
            for (int32_t v : poly) c.push_back({r.vertices.at(static_cast<size_t>(v)).x, r.vertices.at(static_cast<size_t>(v)).y});
            area += SignedArea(c);
        }
        EXPECT_NEAR(area, 12.0, 1e-5);
    }
}

TEST(TessOutput, NeighboursNameThePolygonAcrossEachEdgeOrMinusOne) {
    const Result r = RunTess({Rect(0, 0, 4, 4)}, WindingRule::NonZero, ElementKind::FacesWithNeighbours, 3);
    ASSERT_EQ(r.elementCount, 2);
    ASSERT_EQ(r.elements.size(), 12u);
    for (int32_t f = 0; f < 2; ++f) {
        const int32_t* verts = &r.elements[static_cast<size_t>(f * 6)];
        const int32_t* nbrs = verts + 3;
        const int32_t* otherVerts = &r.elements[static_cast<size_t>((1 - f) * 6)];
        const std::set<int32_t> other(otherVerts, otherVerts + 3);
        int shared = 0;
        for (int k = 0; k < 3; ++k) {
            // The edge from vertex k to vertex k + 1 is shared exactly when both ends are in the other triangle.
            const bool onShared = other.count(verts[k]) && other.count(verts[(k + 1) % 3]);
            EXPECT_EQ(nbrs[k], onShared ? 1 - f : -1) << "face " << f << " place " << k;
            shared += onShared;
        }
        EXPECT_EQ(shared, 1);
    }
}

TEST(TessOutput, OutlinesOfASquareWithAHoleAreTwoContoursWithTheInsideOnTheLeft) {
    const Result r = RunTess({Rect(0, 0, 10, 10), Reversed(Rect(3, 3, 7, 7))}, WindingRule::NonZero,
                             ElementKind::Outlines);
    ASSERT_EQ(r.elementCount, 2);
    ASSERT_EQ(r.elements.size(), 4u);
    EXPECT_EQ(r.vertexCount, 8);
    std::multiset<double> areas;
    int32_t next = 0;
    for (int32_t i = 0; i < 2; ++i) {
        const int32_t first = r.elements[static_cast<size_t>(2 * i)];
        const int32_t count = r.elements[static_cast<size_t>(2 * i + 1)];
        EXPECT_EQ(first, next) << "contours follow each other";
        next = first + count;
        Contour c;
        for (int32_t k = 0; k < count; ++k) {
            const ContourPoint& v = r.vertices.at(static_cast<size_t>(first + k));
            c.push_back({v.x, v.y});
        }
        areas.insert(SignedArea(c));
    }
    EXPECT_EQ(areas, (std::multiset<double>{-16.0, 100.0}));
}

TEST(TessOutput, OutlinesMergeOverlappingContoursIntoTheirUnion) {
    const Result r =
        RunTess({Rect(0, 0, 4, 4), Rect(2, 2, 6, 6)}, WindingRule::NonZero, ElementKind::Outlines);
    ASSERT_EQ(r.elementCount, 1);
    ASSERT_EQ(r.elements.size(), 2u);
    EXPECT_EQ(r.elements[0], 0);
    EXPECT_EQ(r.elements[1], 8);
    Contour c;
    for (const ContourPoint& v : r.vertices) c.push_back({v.x, v.y});
    EXPECT_NEAR(SignedArea(c), 28.0, 1e-4);
}

TEST(TessOutput, AllFacesOutsideGiveEmptyPresentLists) {
    for (ElementKind kind : {ElementKind::Faces, ElementKind::FacesWithNeighbours, ElementKind::Outlines}) {
        SCOPED_TRACE(static_cast<int>(kind));
        const Result r = RunTess({Rect(0, 0, 4, 4), Rect(0, 0, 4, 4)}, WindingRule::Odd, kind);
        EXPECT_TRUE(r.present);
        EXPECT_EQ(r.elementCount, 0);
        EXPECT_EQ(r.vertexCount, 0);
        EXPECT_TRUE(r.vertices.empty());
        EXPECT_TRUE(r.elements.empty());
    }
}

TEST(TessOutput, TessellateWithoutContoursLeavesTheOutputsAbsent) {
    Tess tess;
    tess.Tessellate(WindingRule::NonZero);
    EXPECT_EQ(tess.Vertices(), nullptr);
    EXPECT_EQ(tess.Elements(), nullptr);

    // A second run after a real one consumes nothing and clears the old results.
    tess.AddContour(ToPoints(Rect(0, 0, 1, 1)));
    tess.Tessellate(WindingRule::NonZero);
    ASSERT_NE(tess.Elements(), nullptr);
    tess.Tessellate(WindingRule::NonZero);
    EXPECT_EQ(tess.Elements(), nullptr);
    EXPECT_EQ(tess.ElementCount(), 0);
}

TEST(TessOutput, InputDataIsCarriedToTheOutputVertices) {
    const Contour c = Rect(0, 0, 4, 4);
    Tess tess;
    tess.AddContour(ToPoints(c, 100));
    tess.Tessellate(WindingRule::NonZero);
    ASSERT_NE(tess.Vertices(), nullptr);
    ASSERT_EQ(tess.VertexCount(), 4);
    for (const ContourPoint& v : *tess.Vertices()) {
        bool found = false;
        for (size_t i = 0; i < c.size(); ++i)
            if (v.x == c[i].x && v.y == c[i].y) {
                EXPECT_EQ(v.data, 100 + i);
                found = true;
            }
        EXPECT_TRUE(found);
    }
}

TEST(TessOutput, ABowTieGetsACrossingVertexAtTheMeanOfTheEndPoints) {
    // Data 10..13 on the points; the edges (0,0)-(4,4) and (4,0)-(0,4) cross at (2,2).
    const Contour bowTie{{0, 0}, {4, 4}, {4, 0}, {0, 4}};
    for (bool withCallback : {false, true}) {
        SCOPED_TRACE(withCallback ? "with callback" : "without callback");
        std::array<uint64_t, 4> seenData{};
        std::array<float, 4> seenWeights{};
        int calls = 0;
        LibTessDotNet::CombineCallback combine;
        if (withCallback) {
            combine = [&](const std::array<float, 3>& pos, const std::array<uint64_t, 4>& data,
                          const std::array<float, 4>& weights) -> uint64_t {
                ++calls;
                seenData = data;
                seenWeights = weights;
                EXPECT_FLOAT_EQ(pos[0], 2.0f);
                EXPECT_FLOAT_EQ(pos[1], 2.0f);
                return 777;
            };
        }
        Tess tess;
        tess.AddContour(ToPoints(bowTie, 10));
        tess.Tessellate(WindingRule::NonZero, ElementKind::Faces, 3, combine);
        ASSERT_NE(tess.Vertices(), nullptr);
        ASSERT_EQ(tess.VertexCount(), 5);
        EXPECT_EQ(tess.ElementCount(), 2);
        int crossings = 0;
        for (const ContourPoint& v : *tess.Vertices()) {
            if (v.data >= 10 && v.data <= 13) continue;
            ++crossings;
            EXPECT_FLOAT_EQ(v.x, 2.0f);
            EXPECT_FLOAT_EQ(v.y, 2.0f);
            EXPECT_FLOAT_EQ(v.z, 0.0f);
            EXPECT_EQ(v.data, withCallback ? 777u : 0u);
        }
        EXPECT_EQ(crossings, 1);
        if (withCallback) {
            EXPECT_EQ(calls, 1);
            EXPECT_EQ(std::multiset<uint64_t>(seenData.begin(), seenData.end()),
                      (std::multiset<uint64_t>{10, 11, 12, 13}));
            for (float w : seenWeights) EXPECT_FLOAT_EQ(w, 0.25f);
        }
    }
}

TEST(TessOutput, ZeroAreaFacesAreLeftOutOnlyWhenAsked) {
    // A right triangle with two more points on its long side: the monotone triangulation
    // cuts zero-area slivers off the run of collinear points.
    const std::vector<Contour> contours = {{{3, 0}, {2, 1}, {1, 2}, {0, 3}, {0, 0}}};
    const Result kept = RunTess(contours, WindingRule::NonZero, ElementKind::Faces, 3, false);
    const Result skipped = RunTess(contours, WindingRule::NonZero, ElementKind::Faces, 3, true);
    EXPECT_NEAR(TotalArea(kept.triangles), TotalArea(skipped.triangles), 1e-6);
    for (const Triangle& t : skipped.triangles) EXPECT_NE(TriangleArea(t), 0.0);
    int zeroKept = 0;
    for (const Triangle& t : kept.triangles) zeroKept += TriangleArea(t) == 0.0;
    EXPECT_GT(zeroKept, 0);
    EXPECT_EQ(skipped.elementCount, kept.elementCount - zeroKept);
    EXPECT_EQ(kept.vertexCount, 5);
    EXPECT_EQ(skipped.vertexCount, 3);
    // Every vertex that is output is used by some polygon.
    std::set<int32_t> used(skipped.elements.begin(), skipped.elements.end());
    EXPECT_EQ(static_cast<int32_t>(used.size()), skipped.vertexCount);
}

TEST(TessOutput, OrientationOptionsTurnContoursBeforeTheRuleIsApplied) {
    // A counter-clockwise 4x4 square and a clockwise 2x2 square apart from it.
    const Contour big = Rect(0, 0, 4, 4);
    const Contour small = Reversed(Rect(10, 0, 12, 2));
    struct Case {
        ContourOrientation orientation;
        WindingRule rule;
        double area;
    };
    const std::vector<Case> cases = {
        {ContourOrientation::Keep, WindingRule::Positive, 16},
        {ContourOrientation::Keep, WindingRule::Negative, 4},
        {ContourOrientation::MakeAreaNonNegative, WindingRule::Positive, 20},
        {ContourOrientation::MakeAreaNonNegative, WindingRule::Negative, 0},
        {ContourOrientation::MakeAreaNonPositive, WindingRule::Positive, 20},
        {ContourOrientation::MakeAreaNonPositive, WindingRule::Negative, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(static_cast<int>(k.orientation) * 10 + static_cast<int>(k.rule));
        Tess tess;
        tess.AddContour(ToPoints(big), k.orientation);
        tess.AddContour(ToPoints(small), k.orientation);
        tess.Tessellate(k.rule);
        ASSERT_NE(tess.Vertices(), nullptr);
        double area = 0;
        for (int32_t i = 0; i < tess.ElementCount(); ++i) {
            const ContourPoint& a = (*tess.Vertices())[static_cast<size_t>((*tess.Elements())[3 * i])];
            const ContourPoint& b = (*tess.Vertices())[static_cast<size_t>((*tess.Elements())[3 * i + 1])];
            const ContourPoint& c = (*tess.Vertices())[static_cast<size_t>((*tess.Elements())[3 * i + 2])];
            area += std::fabs(0.5 * ((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)));
        }
        EXPECT_NEAR(area, k.area, 1e-5);
    }
}

}  // namespace
