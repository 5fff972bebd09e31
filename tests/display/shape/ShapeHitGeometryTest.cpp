// Exact geometry hit tests: crossings, fills under both rules, holes, strokes and
// triangle batches, and the band index agreeing with the full scan.

#include <gtest/gtest.h>

#include <cmath>

#include "avm1/SwfTriangleBatch.h"
#include "display/SwfShapeHitIndex.h"
#include "tests/display/shape/ShapeFixtures.h"

namespace {

SwfShapeEdge Curve(float x0, float y0, float cx, float cy, float x1, float y1) {
    SwfShapeEdge e;
    e.startX = x0, e.startY = y0, e.controlX = cx, e.controlY = cy, e.endX = x1, e.endY = y1;
    e.isCurve = true;
    return e;
}

struct PointCase {
    float x, y;
    bool hit;
};

void ExpectHits(SwfShapeData& data, const std::vector<PointCase>& cases, float tolerance = 1.0f) {
    for (const PointCase& c : cases)
        EXPECT_EQ(HitTestShapeGeometry(data, {c.x, c.y}, tolerance), c.hit) << "point (" << c.x << ", " << c.y << ")";
}

}  // namespace

TEST(ShapeCrossings, LineCrossingCountsEdgesLeftOfThePointWithEndpointsAtTheLevelAsBelow) {
    struct Case {
        float px, py, x0, y0, x1, y1;
        int expected;
    } cases[] = {
        {10, 5, 0, 0, 0, 10, 1},     // rising edge to the left
        {10, 5, 0, 10, 0, 0, -1},    // falling edge to the left
        {-1, 5, 0, 0, 0, 10, 0},     // edge to the right
        {0, 5, 0, 0, 0, 10, 0},      // point on the edge is not past it
        {10, 0, 0, 0, 0, 10, 1},     // start at the level counts on the low side: crossed
        {10, 10, 0, 0, 0, 10, 0},    // end at the level: both ends on the low side
        {10, 5, 0, 5, 5, 5, 0},      // horizontal edge at the level
        {10, 20, 0, 0, 0, 10, 0},    // above the edge's span
        {6, 5, 0, 0, 10, 10, 1},     // diagonal: crossing at x = 5
        {4, 5, 0, 0, 10, 10, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LineCrossing({c.px, c.py}, c.x0, c.y0, c.x1, c.y1), c.expected)
            << c.px << "," << c.py << " edge " << c.x0 << "," << c.y0 << "->" << c.x1 << "," << c.y1;
}

TEST(ShapeCrossings, AVertexPassingFromBelowToAboveCountsOneCrossing) {
    // Two edges meeting at (0, 10), the ray's level: the outline passes through it upward.
    const int total = LineCrossing({5, 10}, 0, 0, 0, 10) + LineCrossing({5, 10}, 0, 10, 0, 20);
    EXPECT_EQ(total, 1);
    // A vertex that touches the level and turns back counts zero or two, never one.
    const int touch = LineCrossing({5, 10}, -5, 0, 0, 10) + LineCrossing({5, 10}, 0, 10, -5, 0);
    EXPECT_EQ(std::abs(touch) % 2, 0);
}

TEST(ShapeCrossings, QuadraticCrossingFollowsTheExactCurve) {
    // Apex of this arch: B(0.5) = (1000, 1000); x(t) where y = 500 is 1000 ± 1000·sqrt(0.5).
    const SwfShapeEdge arch = Curve(0, 0, 1000, 2000, 2000, 0);
    const float side = 1000.0f * std::sqrt(0.5f);
    struct Case {
        float px, py;
        int expected;
    } cases[] = {
        {1000, 999, 0 + 1},            // left leg passes below-left: 1 net crossing from the rising part
        {1000, 1001, 0},               // above the apex
        {2100, 500, 0},                // both legs left of the point: rising then falling cancel
        {1000 - side + 2, 500, 1},     // just right of the left leg
        {1000 - side - 2, 500, 0},     // just left of it
        {-10, 500, 0},                 // whole curve right of the point
    };
    for (const Case& c : cases) EXPECT_EQ(QuadraticCrossing({c.px, c.py}, arch), c.expected) << c.px << "," << c.py;
    // A monotone curve crossed once.
    EXPECT_EQ(QuadraticCrossing({500, 50}, Curve(0, 0, 0, 50, 0, 100)), 1);
    EXPECT_EQ(MonotoneQuadraticCrossing({500, 50}, Curve(0, 100, 0, 50, 0, 0), 0.0, 1.0), -1);
}

TEST(ShapeFills, StraightAndCurvedEdgesHitExactlyInsideAndMissJustOutside) {
    ShapeBuilder b;
    b.Fill().Styles(-1, 0, -1);
    // A square whose bottom is an arch: bottom edge bulges down to y = 2000 + 500 at x = 1000.
    b.Move(0, 0).LineTo(2000, 0).LineTo(2000, 2000).CurveTo(1000, 3000, 0, 2000).LineTo(0, 0);
    auto data = b.Build();
    ExpectHits(*data, {
                          {1, 1, true},
                          {1999, 1999, true},
                          {-1, 1000, false},
                          {2001, 1000, false},
                          {1000, -1, false},
                          {1000, 2499, true},   // apex of the arch is 2500
                          {1000, 2501, false},
                          {500, 2374, true},    // B(0.75) = (500, 2375)
                          {500, 2376, false},
                      });
}

TEST(ShapeFills, AReversedInnerPathCutsAHoleUnderBothRules) {
    for (bool nonZero : {false, true}) {
        ShapeBuilder b;
        b.Fill().Styles(-1, 0, -1).Rect(0, 0, 3000, 3000).RectReversed(1000, 1000, 2000, 2000);
        b.data->usesNonZeroWinding = nonZero;
        auto data = b.Build();
        ExpectHits(*data, {{500, 500, true}, {1500, 1500, false}, {999, 1500, true}, {1001, 1500, false}});
    }
}

TEST(ShapeFills, OverlapOfOneStyleIsEmptyUnderEvenOddAndFilledUnderNonZero) {
    struct Case {
        bool shapeNonZero, fillHasRule, fillNonZero, overlapHit;
    } cases[] = {
        {false, false, false, false},
        {true, false, false, true},
        {false, true, true, true},   // the fill's own rule wins over the shape's
        {true, true, false, false},
    };
    for (const Case& c : cases) {
        ShapeBuilder b;
        b.Fill(0xFF, c.fillHasRule, c.fillNonZero).Styles(-1, 0, -1).Rect(0, 0, 2000, 2000).Rect(1000, 1000, 3000, 3000);
        b.data->usesNonZeroWinding = c.shapeNonZero;
        auto data = b.Build();
        EXPECT_EQ(HitTestShapeGeometry(*data, {1500, 1500}, 1), c.overlapHit)
            << c.shapeNonZero << c.fillHasRule << c.fillNonZero;
        EXPECT_TRUE(HitTestShapeGeometry(*data, {500, 500}, 1));
        EXPECT_TRUE(HitTestShapeGeometry(*data, {2500, 2500}, 1));
    }
}

TEST(ShapeFills, StyleGroupsKeepTheirWindingSeparate) {
    // The same fill index in two style groups does not cancel.
    ShapeBuilder b;
    b.Fill().Styles(-1, 0, -1).Rect(0, 0, 2000, 2000);
    b.group = 1;
    b.RectReversed(0, 0, 2000, 2000);
    auto data = b.Build();
    EXPECT_TRUE(HitTestShapeGeometry(*data, {1000, 1000}, 1));
}

TEST(ShapeStrokes, AStrokeHitsWithinHalfItsWidthOrHalfTheTolerance) {
    struct Case {
        int32_t width;
        float tolerance, distance;
        bool hit;
    } cases[] = {
        {100, 1, 49, true}, {100, 1, 51, false}, {100, 200, 99, true}, {100, 200, 101, false},
        {0, 20, 9.5f, true}, {0, 20, 10.5f, false},  // hairline: half a stage pixel
    };
    for (const Case& c : cases) {
        // Straight and curved centre lines: a horizontal segment and a flat "curve" on it.
        ShapeBuilder straight(0), curved(0);
        straight.Line(c.width).Styles(-1, -1, 0).Move(0, 1000).LineTo(2000, 1000);
        curved.Line(c.width).Styles(-1, -1, 0).Move(0, 1000).CurveTo(1000, 1000, 2000, 1000);
        for (auto* b : {&straight, &curved}) {
            auto data = b->Build();
            EXPECT_EQ(HitTestShapeGeometry(*data, {700, 1000 + c.distance}, c.tolerance), c.hit)
                << c.width << " " << c.tolerance << " " << c.distance;
            EXPECT_EQ(HitTestShapeGeometry(*data, {700, 1000 - c.distance}, c.tolerance), c.hit);
        }
        // Caps play no part: past the end by the same distance along the line still hits.
        auto data = straight.Build();
        EXPECT_EQ(HitTestShapeGeometry(*data, {2000 + c.distance, 1000}, c.tolerance), c.hit);
    }
}

TEST(ShapeStrokes, InvalidLineStyleIndicesNeverHit) {
    ShapeBuilder b(0);
    b.Line(100).Styles(-1, -1, 5).Move(0, 0).LineTo(1000, 0);
    auto data = b.Build();
    EXPECT_FALSE(HitTestShapeGeometry(*data, {500, 0}, 20));
    EXPECT_FALSE(HitTestShapeGeometry(*data, {NAN, 0}, 20));
}

TEST(ShapeTriangles, TriangleBatchesHitOnlyWithoutFillEdges) {
    auto batch = std::make_shared<SwfTriangleBatch>();
    batch->vertices = {{0, 0}, {1000, 0}, {0, 1000}};
    ShapeBuilder b(0);
    auto data = b.Build();
    data->triangleBatches.push_back(batch);
    EXPECT_TRUE(HitTestShapeGeometry(*data, {100, 100}, 1));
    EXPECT_FALSE(HitTestShapeGeometry(*data, {600, 600}, 1));

    ShapeBuilder withFill(0);
    withFill.Fill().Styles(-1, 0, -1).Rect(5000, 5000, 6000, 6000);
    auto filled = withFill.Build();
    filled->triangleBatches.push_back(batch);
    EXPECT_FALSE(HitTestShapeGeometry(*filled, {100, 100}, 1));
}

TEST(ShapeTriangles, ContainsPointSkipsTrianglesNamingMissingVertices) {
    const std::vector<ShapePoint> v = {{0, 0}, {1000, 0}, {0, 1000}};
    EXPECT_TRUE(TriangleBatchContainsPoint(v, {0, 1, 2}, {100, 100}));
    EXPECT_TRUE(TriangleBatchContainsPoint(v, {2, 1, 0}, {100, 100}));  // either orientation
    EXPECT_TRUE(TriangleBatchContainsPoint(v, {0, 1, 2}, {500, 500}));  // on the hypotenuse
    EXPECT_FALSE(TriangleBatchContainsPoint(v, {0, 1, 2}, {501, 501}));
    EXPECT_FALSE(TriangleBatchContainsPoint(v, {0, 1, 7}, {100, 100}));
    EXPECT_FALSE(TriangleBatchContainsPoint(v, {0, 1}, {100, 100}));  // incomplete triple
}

TEST(ShapeSegments, SegmentDistanceClampsToTheEndsAndHandlesZeroLength) {
    EXPECT_FLOAT_EQ(SegmentDistanceSquared({5, 3}, {0, 0}, {10, 0}), 9.0f);
    EXPECT_FLOAT_EQ(SegmentDistanceSquared({13, 4}, {0, 0}, {10, 0}), 25.0f);
    EXPECT_FLOAT_EQ(SegmentDistanceSquared({3, 4}, {0, 0}, {0, 0}), 25.0f);
}

namespace {

// A star-like polygon of many edges with a stroke, a hole and a curved part: enough edges
// for the index.
std::shared_ptr<SwfShapeData> ManyEdgeShape(uint16_t characterId) {
    ShapeBuilder b(characterId);
    b.Fill().Line(60).Styles(-1, 0, 0);
    const int points = 60;
    for (int i = 0; i <= points; ++i) {
        const double a = 2 * M_PI * i / points;
        const double r = (i % 2 ? 3000 : 2000);
        const float x = float(4000 + r * std::cos(a)), y = float(4000 + r * std::sin(a));
        if (i == 0)
            b.Move(x, y);
        else if (i % 5 == 0)
            b.CurveTo(float(4000 + 3500 * std::cos(a - 0.05)), float(4000 + 3500 * std::sin(a - 0.05)), x, y);
        else
            b.LineTo(x, y);
    }
    b.Styles(-1, 0, -1).RectReversed(3500, 3500, 4500, 4500);
    return b.Build();
}

}  // namespace

TEST(ShapeHitIndex, IndexedTestAgreesWithTheFullScan) {
    auto indexed = ManyEdgeShape(7);
    auto scanned = ManyEdgeShape(0);
    ASSERT_GE(indexed->edges.size(), size_t(SwfShapeHitIndex::MinEdges));
    const auto index = SwfShapeHitIndex::GetOrBuild(*indexed);
    ASSERT_TRUE(index);
    EXPECT_FALSE(SwfShapeHitIndex::GetOrBuild(*scanned));
    EXPECT_EQ(index->bandCount, int32_t(indexed->edges.size() / 8));
    int hits = 0, misses = 0;
    for (float y = 500; y <= 7500; y += 37)
        for (float x = 500; x <= 7500; x += 41) {
            const bool a = HitTestShapeGeometry(*indexed, {x, y}, 20);
            const bool b = HitTestShapeGeometry(*scanned, {x, y}, 20);
            ASSERT_EQ(a, b) << x << "," << y;
            (a ? hits : misses)++;
        }
    EXPECT_GT(hits, 1000);
    EXPECT_GT(misses, 1000);
    EXPECT_FALSE(HitTestShapeGeometry(*indexed, {4000, 4000}, 1));  // the hole
}

TEST(ShapeHitIndex, ChangingTheEdgeCountRebuildsTheIndex) {
    auto data = ManyEdgeShape(7);
    const auto first = SwfShapeHitIndex::GetOrBuild(*data);
    ASSERT_TRUE(first);
    EXPECT_EQ(SwfShapeHitIndex::GetOrBuild(*data), first);
    EXPECT_EQ(data->hitIndex, first);
    // A new filled square far away; a stale index would not see it.
    ShapeBuilder extra(7);
    extra.Fill().Styles(-1, 0, -1).Rect(20000, 20000, 21000, 21000);
    for (const auto& e : extra.data->edges) data->edges.push_back(e);
    EXPECT_TRUE(HitTestShapeGeometry(*data, {20500, 20500}, 1));
    EXPECT_NE(data->hitIndex, first);
    EXPECT_EQ(data->hitIndex->edgeCount, int32_t(data->edges.size()));
}

TEST(ShapeHitIndex, SmallShapesAndShapesWithoutCharacterIdHaveNoIndex) {
    ShapeBuilder small(3);
    small.Fill().Styles(-1, 0, -1).Rect(0, 0, 100, 100);
    EXPECT_FALSE(SwfShapeHitIndex::GetOrBuild(*small.Build()));
    EXPECT_FALSE(SwfShapeHitIndex::GetOrBuild(*ManyEdgeShape(0)));
}
