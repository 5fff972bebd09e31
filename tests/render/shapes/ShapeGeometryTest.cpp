#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "render/shapes/ShapeGeometry.h"
#include "swf/SwfBitReader.h"
#include "swf/shape/SwfShapeData.h"
#include "swf/shape/SwfShapeParser.h"
#include "tests/support/swfwriter/ShapeWriter.h"

using Render::FillContour;
using Render::FillPath;
using Render::ShapeGeometry;
using Render::StrokePath;
using Render::Vector2;

using namespace Render;  // the Vector2 operators

namespace {

struct EdgeDesc {
    float x0, y0, x1, y1;
    int32_t fill0 = -1, fill1 = -1, line = -1;
    int32_t path = 0, layer = 0;
};

SwfShapeEdge Line(const EdgeDesc& s) {
    SwfShapeEdge e;
    e.startX = s.x0;
    e.startY = s.y0;
    e.endX = s.x1;
    e.endY = s.y1;
    e.controlX = (s.x0 + s.x1) / 2;
    e.controlY = (s.y0 + s.y1) / 2;
    e.fillStyle0 = s.fill0;
    e.fillStyle1 = s.fill1;
    e.lineStyle = s.line;
    e.subpath = s.path;
    e.styleGroup = s.layer;
    return e;
}

SwfShapeEdge Curve(const EdgeDesc& s, float cx, float cy) {
    SwfShapeEdge e = Line(s);
    e.isCurve = true;
    e.controlX = cx;
    e.controlY = cy;
    return e;
}

SwfShapeData Shape(int fills, int lines, std::vector<SwfShapeEdge> edges) {
    SwfShapeData shape;
    for (int i = 0; i < fills; ++i) shape.fillStyles.push_back(std::make_shared<SwfFillStyle>());
    for (int i = 0; i < lines; ++i) shape.lineStyles.push_back(std::make_shared<SwfLineStyle>());
    shape.edges = std::move(edges);
    return shape;
}

// The square (x, y)-(x + size, y + size) walked clockwise on screen (y down).
std::vector<SwfShapeEdge> Square(float x, float y, float size, int32_t fill0, int32_t fill1, int32_t line = -1,
                                 int32_t path = 0) {
    return {Line({x, y, x + size, y, fill0, fill1, line, path}),
            Line({x + size, y, x + size, y + size, fill0, fill1, line, path}),
            Line({x + size, y + size, x, y + size, fill0, fill1, line, path}),
            Line({x, y + size, x, y, fill0, fill1, line, path})};
}

double ShoelaceDouble(const std::vector<Vector2>& p) {
    double sum = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        const Vector2 a = p[i], b = p[(i + 1) % p.size()];
        sum += double(a.x) * b.y - double(a.y) * b.x;
    }
    return sum;
}

}  // namespace

TEST(ShapeGeometry, NullOrEdgelessShapeGivesAnEmptyGeometry) {
    const auto none = ShapeGeometry::Build(nullptr, 1.0f);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->fills.empty());
    EXPECT_TRUE(none->strokes.empty());
    const SwfShapeData empty = Shape(2, 2, {});
    const auto geometry = ShapeGeometry::Build(&empty, 1.0f);
    EXPECT_TRUE(geometry->fills.empty());
    EXPECT_TRUE(geometry->strokes.empty());
}

TEST(ShapeGeometry, ClosedSquareOfOneStyleIsOneContourWithTwiceItsArea) {
    for (const int side : {0, 1}) {
        SCOPED_TRACE(side == 0 ? "fillStyle0" : "fillStyle1");
        const SwfShapeData shape = Shape(1, 0, Square(0, 0, 100, side == 0 ? 0 : -1, side == 1 ? 0 : -1));
        const auto g = ShapeGeometry::Build(&shape, 1.0f);
        ASSERT_EQ(g->fills.size(), 1u);
        const FillPath& fill = *g->fills[0];
        EXPECT_EQ(fill.fillStyle, 0);
        ASSERT_EQ(fill.contours.size(), 1u);
        const FillContour& c = *fill.contours[0];
        ASSERT_EQ(c.points.size(), 4u) << "the repeated start point is removed";
        EXPECT_FLOAT_EQ(std::fabs(c.doubledArea), 2.0f * 100 * 100);
        EXPECT_FLOAT_EQ(c.doubledArea, float(ShoelaceDouble(c.points)));
        // fillStyle1 runs keep the edge direction; fillStyle0 runs are reversed.
        const std::vector<Vector2> forward{{0, 0}, {100, 0}, {100, 100}, {0, 100}};
        const std::vector<Vector2> backward{{0, 0}, {0, 100}, {100, 100}, {100, 0}};
        EXPECT_EQ(c.points, side == 1 ? forward : backward);
    }
}

TEST(ShapeGeometry, EdgesWithTheSameStyleOnBothSidesGiveNoFill) {
    const SwfShapeData shape = Shape(2, 0, Square(0, 0, 100, 1, 1));
    EXPECT_TRUE(ShapeGeometry::Build(&shape, 1.0f)->fills.empty());
}

TEST(ShapeGeometry, SharedCurvedEdgeGivesBothFillsTheSamePoints) {
    // Two cells side by side, each walked clockwise with its fill as fillStyle1: fill 0
    // left, fill 1 right. The middle edge is a curve walked down the left cell's way, so
    // it has fill 1 as fillStyle0.
    std::vector<SwfShapeEdge> edges{
        Line({0, 0, 500, 0, -1, 0}),
        Curve({500, 0, 500, 800, 1, 0}, 900, 400),
        Line({500, 800, 0, 800, -1, 0}),
        Line({0, 800, 0, 0, -1, 0}),
        Line({500, 0, 1200, 0, -1, 1, -1, 1}),
        Line({1200, 0, 1200, 800, -1, 1, -1, 1}),
        Line({1200, 800, 500, 800, -1, 1, -1, 1}),
    };
    const SwfShapeData shape = Shape(2, 0, edges);
    const auto g = ShapeGeometry::Build(&shape, 2.0f);
    ASSERT_EQ(g->fills.size(), 2u);
    ASSERT_EQ(g->fills[0]->contours.size(), 1u);
    ASSERT_EQ(g->fills[1]->contours.size(), 1u);
    const auto& left = g->fills[0]->contours[0]->points;
    const auto& right = g->fills[1]->contours[0]->points;
    // The curve's intermediate points (x strictly between the chord and the control).
    auto onCurve = [](const std::vector<Vector2>& pts) {
        std::vector<Vector2> out;
        for (const Vector2 p : pts) {
            if (p.x > 500 && p.x < 900) out.push_back(p);
        }
        std::sort(out.begin(), out.end(), [](Vector2 a, Vector2 b) { return a.y < b.y; });
        return out;
    };
    const auto a = onCurve(left), b = onCurve(right);
    ASSERT_GE(a.size(), 3u);
    EXPECT_EQ(a, b);
    // Both cells together cover the whole rectangle exactly once.
    EXPECT_NEAR(std::fabs(g->fills[0]->contours[0]->doubledArea) + std::fabs(g->fills[1]->contours[0]->doubledArea),
                2.0 * 1200 * 800, 2.0 * 1200 * 800 * 1e-6);
}

TEST(ShapeGeometry, OpenChainIsDroppedWhileOtherChainsOfTheStyleStay) {
    auto edges = Square(0, 0, 100, -1, 0, -1, 0);
    // An open run of the same style elsewhere.
    edges.push_back(Line({500, 500, 600, 500, -1, 0, -1, 1}));
    edges.push_back(Line({600, 500, 600, 600, -1, 0, -1, 1}));
    const SwfShapeData shape = Shape(1, 0, edges);
    const auto g = ShapeGeometry::Build(&shape, 1.0f);
    ASSERT_EQ(g->fills.size(), 1u);
    ASSERT_EQ(g->fills[0]->contours.size(), 1u);
    EXPECT_EQ(g->fills[0]->contours[0]->points[0], (Vector2{0, 0}));

    const SwfShapeData openOnly = Shape(1, 0, {edges[4], edges[5]});
    EXPECT_TRUE(ShapeGeometry::Build(&openOnly, 1.0f)->fills.empty()) << "a FillPath without contours is left out";
}

TEST(ShapeGeometry, RunsJoinWhenTheirMeetingPointsRoundToTheSameTwip) {
    struct Case {
        float end, start;
        bool joined;
    };
    const Case cases[] = {{10.4f, 9.6f, true}, {10.4f, 10.6f, false}, {10.0f, 10.0f, true}, {10.5f, 9.5f, true},
                          {11.5f, 12.4f, true}, {10.5f, 11.4f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.end << " meets " << c.start);
        // Triangle split into two runs (different pathIds) that meet at y = end / start.
        const SwfShapeData shape = Shape(1, 0,
                                         {Line({0, 0, 100, 0, -1, 0, -1, 0}), Line({100, 0, 100, c.end, -1, 0, -1, 0}),
                                          Line({100, c.start, 0, 0, -1, 0, -1, 1})});
        const auto g = ShapeGeometry::Build(&shape, 1.0f);
        EXPECT_EQ(!g->fills.empty(), c.joined);
    }
}

TEST(ShapeGeometry, EarliestChainIsTakenFirstWhenSeveralMeet) {
    // Two triangles touching at P, given as four runs; the run P->A could join either
    // chain ending at P, and only taking the first one created closes both triangles.
    const Vector2 P{0, 0}, A{100, 0}, B{100, 100}, C{-100, 0}, D{-100, -100};
    std::vector<SwfShapeEdge> edges{
        Line({A.x, A.y, B.x, B.y, -1, 0, -1, 0}), Line({B.x, B.y, P.x, P.y, -1, 0, -1, 0}),
        Line({C.x, C.y, D.x, D.y, -1, 0, -1, 1}), Line({D.x, D.y, P.x, P.y, -1, 0, -1, 1}),
        Line({P.x, P.y, A.x, A.y, -1, 0, -1, 2}), Line({P.x, P.y, C.x, C.y, -1, 0, -1, 3}),
    };
    const SwfShapeData shape = Shape(1, 0, edges);
    const auto g = ShapeGeometry::Build(&shape, 1.0f);
    ASSERT_EQ(g->fills.size(), 1u);
    ASSERT_EQ(g->fills[0]->contours.size(), 2u);
    EXPECT_EQ(g->fills[0]->contours[0]->points, (std::vector<Vector2>{A, B, P}));
    EXPECT_EQ(g->fills[0]->contours[1]->points, (std::vector<Vector2>{C, D, P}));
}

TEST(ShapeGeometry, ContourThatFlattensToTwoPointsIsDropped) {
    // There and back along one line: closes, but only two points remain.
    const SwfShapeData shape = Shape(1, 0, {Line({0, 0, 100, 0, -1, 0}), Line({100, 0, 0, 0, -1, 0})});
    EXPECT_TRUE(ShapeGeometry::Build(&shape, 1.0f)->fills.empty());
}

TEST(ShapeGeometry, FillPathsComeInStyleOrderWithLayerAndWindingRule) {
    SwfShapeData shape = Shape(3, 0, {});
    shape.usesNonZeroWinding = true;
    shape.fillStyles[0]->hasWindingRule = true;  // own rule: even-odd
    shape.fillStyles[0]->nonZeroWinding = false;
    shape.fillStyles[2] = nullptr;  // missing entry: the shape's flag
    auto add = [&](std::vector<SwfShapeEdge> edges, int32_t layer) {
        for (auto& e : edges) {
            e.styleGroup = layer;
            shape.edges.push_back(e);
        }
    };
    add(Square(0, 0, 10, -1, 2, -1, 0), 4);
    add(Square(50, 0, 10, -1, 1, -1, 1), 5);
    add(Square(100, 0, 10, 1, 0, -1, 2), 6);  // style 1 seen again: its layer stays 5
    const auto g = ShapeGeometry::Build(&shape, 1.0f);
    ASSERT_EQ(g->fills.size(), 3u);
    const int32_t layers[] = {6, 5, 4};
    const bool rules[] = {false, true, true};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(g->fills[size_t(i)]->fillStyle, i);
        EXPECT_EQ(g->fills[size_t(i)]->layer, layers[i]);
        EXPECT_EQ(g->fills[size_t(i)]->nonZero, rules[i]);
    }
    shape.usesNonZeroWinding = false;
    EXPECT_FALSE(ShapeGeometry::Build(&shape, 1.0f)->fills[2]->nonZero);
}

TEST(ShapeGeometry, StrokeRunsSplitAtOutOfRangeLineStylesAndBreaks) {
    std::vector<SwfShapeEdge> edges{
        Line({0, 0, 100, 0, -1, -1, 0, 0, 3}),
        Line({100, 0, 200, 0, -1, -1, 0, 0, 3}),
        Line({200, 0, 300, 0, -1, -1, -1}),  // no line: ends the path
        Line({300, 0, 400, 0, -1, -1, 0}),
        Line({400, 0, 500, 0, -1, -1, 7}),  // beyond the table
        Line({500, 0, 600, 0, -1, -1, 0}),
        Line({610, 0, 700, 0, -1, -1, 0}),  // does not start where the last ended
        Line({700, 0, 800, 0, -1, -1, 1}),  // other style
        Line({800, 0, 900, 0, -1, -1, 1, 9}),  // other pathId
    };
    const SwfShapeData shape = Shape(0, 2, edges);
    const auto g = ShapeGeometry::Build(&shape, 1.0f);
    struct Expect {
        float startX;
        size_t points;
        int32_t line;
    };
    const Expect expected[] = {{0, 3, 0}, {300, 2, 0}, {500, 2, 0}, {610, 2, 0}, {700, 2, 1}, {800, 2, 1}};
    ASSERT_EQ(g->strokes.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const StrokePath& s = *g->strokes[i];
        EXPECT_EQ(s.start.x, expected[i].startX) << i;
        EXPECT_EQ(s.points.size(), expected[i].points) << i;
        EXPECT_EQ(s.segments.size(), expected[i].points - 1) << i;
        EXPECT_EQ(s.lineStyle, expected[i].line) << i;
        EXPECT_FALSE(s.closed);
    }
    EXPECT_EQ(g->strokes[0]->layer, 3);
}

TEST(ShapeGeometry, StrokeThatReturnsToItsStartIsClosedWithoutTheRepeatedPoint) {
    auto edges = Square(0, 0, 100, -1, -1, 0);
    edges[1] = Curve({100, 0, 100, 100, -1, -1, 0}, 160, 50);
    edges[3].endY = 0.4f;  // rounds onto the start
    const SwfShapeData shape = Shape(0, 1, edges);
    const auto g = ShapeGeometry::Build(&shape, 1.0f);
    ASSERT_EQ(g->strokes.size(), 1u);
    const StrokePath& s = *g->strokes[0];
    EXPECT_TRUE(s.closed);
    EXPECT_EQ(s.start, (Vector2{0, 0}));
    EXPECT_EQ(s.points.front(), (Vector2{0, 0}));
    EXPECT_NE(s.points.back(), (Vector2{0, 0.4f}));
    ASSERT_EQ(s.segments.size(), 4u) << "segments keep every edge";
    EXPECT_TRUE(s.segments[1].isCurve);
    EXPECT_EQ(s.segments[1].control, (Vector2{160, 50}));
    EXPECT_EQ(s.segments[3].end, (Vector2{0, 0.4f}));
    EXPECT_GT(s.points.size(), 5u) << "the curve was flattened into the points";
}

TEST(ShapeGeometry, SingleEdgeStrokeOfOneTwipIsDropped) {
    const SwfShapeData shape = Shape(0, 1, {Line({5, 5, 5.3f, 5.2f, -1, -1, 0})});
    EXPECT_TRUE(ShapeGeometry::Build(&shape, 1.0f)->strokes.empty());
}

TEST(ShapeGeometry, MalformedEdgesNeverBreakTheBuild) {
    const float nan = std::nanf(""), inf = std::numeric_limits<float>::infinity();
    std::vector<SwfShapeEdge> edges{
        Line({nan, 0, 100, 0, 0, 1, 0}),
        Line({100, 0, inf, -inf, 0, 1, 0}),
        Line({3e38f, 3e38f, -3e38f, 3e38f, 0, 1, 0}),
        Curve({0, 0, 1e30f, 0, 0, 1, 0}, nan, 1e30f),
        Curve({-3e38f, 0, 3e38f, 0, 5, -7, 2}, 0, 3e38f),
        Line({0, 0, 1, 1, 99, -99, 99}),
        Line({0, 0, 1, 1, std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min(), -5}),
    };
    edges.insert(edges.end(), 3, edges[0]);
    for (const auto& e : Square(0, 0, 100, 0, -1, 0)) edges.push_back(e);
    const SwfShapeData shape = Shape(2, 1, edges);
    const auto g = ShapeGeometry::Build(&shape, 1.0f);
    for (const auto& fill : g->fills) {
        EXPECT_TRUE(fill->fillStyle >= 0 && fill->fillStyle < 2);
        for (const auto& c : fill->contours) EXPECT_GE(c->points.size(), 3u);
    }
    for (const auto& stroke : g->strokes) EXPECT_GE(stroke->points.size(), 2u);
    // The well-formed square still makes its contour.
    bool found = false;
    for (const auto& fill : g->fills) {
        for (const auto& c : fill->contours) found |= std::fabs(c->doubledArea) == 20000.0f;
    }
    EXPECT_TRUE(found);
    for (const float tol : {0.0f, -1.0f, nan, inf}) {
        ShapeGeometry::Build(&shape, tol);  // must not hang or crash
    }
}

TEST(ShapeGeometry, WriterMadeShapeGivesItsFillAndOutline) {
    using namespace TestSwf;
    ShapeWriter w(1);
    w.Header(1, Rect{0, 2000, 0, 2000});
    w.FillStyles({FillStyle::Solid({255, 0, 0, 255})}).LineStyles({LineStyle{}}).BeginRecords(1, 1);
    w.Change({.moveTo = std::pair<int32_t, int32_t>{100, 100}, .fill1 = 1, .line = 1});
    w.StraightEdge(1000, 0).StraightEdge(0, 1000).CurvedEdge(-500, 500, -500, -500).StraightEdge(0, -1000);
    w.End();
    const auto bytes = std::make_shared<const std::vector<uint8_t>>(w.Take());
    SwfBitReader reader(bytes);
    const auto shape = SwfShapeParser::ParseShape(reader, 1, 10, 0);
    ASSERT_TRUE(shape);
    const auto g = ShapeGeometry::Build(shape.get(), 1.0f);
    ASSERT_EQ(g->fills.size(), 1u);
    ASSERT_EQ(g->fills[0]->contours.size(), 1u);
    // Square of 1000 plus the curve's bulge: a parabola segment adds 2/3 of its triangle.
    const double triangle = 0.5 * 1000 * 500;
    EXPECT_NEAR(std::fabs(g->fills[0]->contours[0]->doubledArea), 2 * (1000.0 * 1000 + triangle * 2 / 3),
                2 * 1500 * 1.0);
    ASSERT_EQ(g->strokes.size(), 1u);
    EXPECT_TRUE(g->strokes[0]->closed);
    EXPECT_EQ(g->strokes[0]->segments.size(), 4u);
}
