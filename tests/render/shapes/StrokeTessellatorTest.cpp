#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "render/shapes/StrokeTessellator.h"
#include "tests/render/shapes/MeshMeasure.h"

using Render::LineCap;
using Render::LineJoin;
using Render::StrokeTessellator;
using Render::Vector2;
using RenderTest::Outline;

using namespace Render;  // the Vector2 operators

namespace {

constexpr double Pi = std::numbers::pi;

struct Style {
    float width = 20.0f;
    float tolerance = 0.1f;
    LineJoin join = LineJoin::Miter;
    float miterLimit = 4.0f;
    LineCap startCap = LineCap::Butt;
    LineCap endCap = LineCap::Butt;
};

Outline Polyline(const std::vector<Vector2>& points, bool closed, const Style& s) {
    Outline out;
    StrokeTessellator t;
    t.Reset(&out.vertices, &out.indices, s.width, s.tolerance, s.join, s.miterLimit, s.startCap, s.endCap);
    t.BeginPath(points[0]);
    for (size_t i = 1; i < points.size(); ++i) t.LineTo(points[i]);
    t.EndPath(closed);
    EXPECT_TRUE(out.IndicesValid());
    return out;
}

Outline Quadratic(Vector2 s, Vector2 c, Vector2 e, const Style& style) {
    Outline out;
    StrokeTessellator t;
    t.Reset(&out.vertices, &out.indices, style.width, style.tolerance, style.join, style.miterLimit, style.startCap,
            style.endCap);
    t.BeginPath(s);
    t.QuadraticTo(c, e);
    t.EndPath(false);
    EXPECT_TRUE(out.IndicesValid());
    return out;
}

Vector2 Direction(double degrees) { return {float(std::cos(degrees * Pi / 180)), float(std::sin(degrees * Pi / 180))}; }

double MaxProjection(const Outline& o, Vector2 origin, Vector2 u) {
    double best = -1e300;
    for (const Vector2 v : o.vertices) best = std::max(best, double(Dot(v - origin, u)));
    return best;
}

}  // namespace

TEST(StrokeTessellator, PathWithoutSegmentsProducesNothing) {
    const Outline o = Polyline({{5, 5}}, false, Style{});
    EXPECT_TRUE(o.vertices.empty());
    EXPECT_TRUE(o.indices.empty());
}

TEST(StrokeTessellator, ZeroLengthLineBecomesADotShapedByTheStartCap) {
    const float h = 10.0f, tol = 0.1f;
    for (const LineCap cap : {LineCap::Butt, LineCap::Square, LineCap::Round}) {
        SCOPED_TRACE(int(cap));
        Style s;
        s.startCap = cap;
        s.endCap = LineCap::Butt;  // only the start cap shapes a dot
        const Outline o = Polyline({{50, 50}, {50.01f, 50}}, false, s);
        const double area = o.UnionArea(0.01);
        switch (cap) {
            case LineCap::Butt:
                EXPECT_EQ(o.TriangleCount(), 0u);
                break;
            case LineCap::Square:
                EXPECT_EQ(o.vertices.size(), 4u);
                EXPECT_EQ(o.TriangleCount(), 2u);
                EXPECT_NEAR(o.TriangleAreaSum(), 4.0 * h * h, 1e-3);
                break;
            case LineCap::Round:
                EXPECT_LE(area, Pi * h * h);
                EXPECT_GE(area, Pi * (h - 2 * tol) * (h - 2 * tol));
                EXPECT_TRUE(o.Covers({50, 50 + h * 0.97f}));
                EXPECT_TRUE(o.Covers({50, 50 - h * 0.97f}));
                break;
        }
    }
}

TEST(StrokeTessellator, StraightLineCoversLengthTimesWidthPlusItsCaps) {
    const float L = 100.0f, W = 20.0f, h = W / 2, tol = 0.1f;
    for (const double angle : {0.0, 30.0, 90.0, 200.0, 315.0}) {
        const Vector2 d = Direction(angle);
        const Vector2 a{7, -3};
        const Vector2 b = a + d * L;
        for (const LineCap cap : {LineCap::Butt, LineCap::Square, LineCap::Round}) {
            SCOPED_TRACE(testing::Message() << "angle " << angle << " cap " << int(cap));
            Style s;
            s.startCap = s.endCap = cap;
            const Outline o = Polyline({a, b}, false, s);
            const double area = o.UnionArea(0.01);
            if (cap == LineCap::Butt) {
                EXPECT_EQ(o.vertices.size(), 4u);
                EXPECT_EQ(o.TriangleCount(), 2u);
                EXPECT_NEAR(o.TriangleAreaSum(), L * W, L * W * 1e-5);
                EXPECT_NEAR(area, L * W, L * W * 2e-3);
                EXPECT_NEAR(MaxProjection(o, a, d), L, 1e-3);
            } else if (cap == LineCap::Square) {
                EXPECT_EQ(o.TriangleCount(), 2u);
                EXPECT_NEAR(o.TriangleAreaSum(), (L + W) * W, (L + W) * W * 1e-5);
                EXPECT_NEAR(MaxProjection(o, a, d), L + h, 1e-3) << "the end reaches h beyond the point";
                EXPECT_NEAR(MaxProjection(o, b, -d), L + h, 1e-3);
            } else {
                EXPECT_LE(area, L * W + Pi * h * h + 0.5);
                EXPECT_GE(area, L * W + Pi * (h - 2 * tol) * (h - 2 * tol));
                EXPECT_NEAR(MaxProjection(o, a, d), L + h, 1e-3);
            }
            EXPECT_TRUE(o.Covers(a + d * (L / 2) + Perp(d) * (h * 0.95f)));
            EXPECT_FALSE(o.Covers(a + d * (L / 2) + Perp(d) * (h * 1.05f)));
        }
    }
}

TEST(StrokeTessellator, RightAngleJoinsCoverTheirExpectedCorner) {
    const double L = 100, W = 20, h = W / 2;
    struct Case {
        const char* name;
        LineJoin join;
        float limit;
        double area;
        bool coversMiterTip;
    };
    const Case cases[] = {
        {"miter within limit 1", LineJoin::Miter, 1.0f, 2 * L * W, true},
        {"clipped miter within limit 1", LineJoin::MiterClip, 1.0f, 2 * L * W, true},
        {"bevel", LineJoin::Bevel, 4.0f, 2 * L * W - h * h / 2, false},
        {"round", LineJoin::Round, 4.0f, 2 * L * W - h * h + Pi * h * h / 4, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Style s;
        s.join = c.join;
        s.miterLimit = c.limit;
        const Outline o = Polyline({{0, 0}, {100, 0}, {100, 100}}, false, s);
        EXPECT_NEAR(o.UnionArea(0.01), c.area, c.join == LineJoin::Round ? 1.5 : 0.3);
        EXPECT_EQ(o.Covers({100 + 9.5f, -9.5f}), c.coversMiterTip);
        if (c.join == LineJoin::Round) {
            EXPECT_TRUE(o.Covers({100 + 6.9f, -6.9f}));  // 0.976 h out on the diagonal
        }
    }
}

TEST(StrokeTessellator, MiterLimitCutsSharpCorners) {
    // A 150 degree turn: |m|^2 is about 14.9, beyond 4 · 1^2 but within 4 · 5^2.
    const float h = 10.0f;
    const Vector2 L{100, 0};
    const Vector2 in{1, 0};
    const Vector2 out = Direction(150);
    const Vector2 p = L + out * 100.0f;
    const Vector2 u = (in - out) / std::sqrt(LengthSquared(in - out));  // outer bisector
    const double half = 75 * Pi / 180;                                   // half the turn
    struct Case {
        const char* name;
        LineJoin join;
        float limit;
        double reach;  // farthest outline point along the outer bisector
    };
    const Case cases[] = {
        {"miter beyond its limit bevels", LineJoin::Miter, 1.0f, h * std::cos(half)},
        {"clipped miter stops at half the limit", LineJoin::MiterClip, 1.0f, 0.5 * 1.0 * h},
        {"clipped miter with limit 1.5", LineJoin::MiterClip, 1.5f, 0.5 * 1.5 * h},
        {"miter within limit 5 is plain", LineJoin::Miter, 5.0f, h / std::cos(half)},
        {"bevel", LineJoin::Bevel, 5.0f, h * std::cos(half)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Style s;
        s.join = c.join;
        s.miterLimit = c.limit;
        const Outline o = Polyline({{0, 0}, L, p}, false, s);
        EXPECT_NEAR(MaxProjection(o, L, u), c.reach, 1e-3);
    }
}

TEST(StrokeTessellator, ClosedPathGetsAJoinAtItsStartAndNoCaps) {
    const std::vector<Vector2> square{{0, 0}, {100, 0}, {100, 100}, {0, 100}};
    Style s;  // miter within its limit: every corner is sharp
    for (const LineCap cap : {LineCap::Butt, LineCap::Round, LineCap::Square}) {
        SCOPED_TRACE(int(cap));
        s.startCap = s.endCap = cap;
        const Outline closed = Polyline(square, true, s);
        EXPECT_NEAR(closed.UnionArea(0.01), 120.0 * 120 - 80.0 * 80, 0.5);
        EXPECT_TRUE(closed.Covers({-9.5f, -9.5f})) << "start corner is mitred";
        auto repeated = square;
        repeated.push_back(square[0]);  // given back at the start explicitly
        EXPECT_NEAR(Polyline(repeated, true, s).UnionArea(0.01), 120.0 * 120 - 80.0 * 80, 0.5);
    }
    s.startCap = s.endCap = LineCap::Butt;
    const Outline open = Polyline(square, false, s);
    EXPECT_FALSE(open.Covers({-9.5f, -9.5f})) << "an open path has no corner at its start";
}

TEST(StrokeTessellator, ClosedPathOfTwoPointsIsFinishedWithCaps) {
    Style s;
    s.startCap = s.endCap = LineCap::Square;
    const Outline closed = Polyline({{0, 0}, {100, 0}}, true, s);
    const Outline open = Polyline({{0, 0}, {100, 0}}, false, s);
    EXPECT_EQ(closed.vertices, open.vertices);
    EXPECT_EQ(closed.indices, open.indices);
    EXPECT_NEAR(closed.TriangleAreaSum(), 120.0 * 20, 1e-3);
}

TEST(StrokeTessellator, CurveOutlineStaysHalfAWidthFromTheCurve) {
    const Vector2 S{0, 0}, C{200, 300}, E{400, 0};
    Style s;
    s.width = 8.0f;
    s.tolerance = 0.05f;
    const float h = s.width / 2;
    const Outline o = Quadratic(S, C, E, s);
    ASSERT_GT(o.vertices.size(), 20u);
    double length = 0, px = 0, py = 0;
    for (int i = 1; i <= 20000; ++i) {
        double x, y;
        RenderTest::CurvePoint(S, C, E, i / 20000.0, x, y);
        length += std::hypot(x - px, y - py);
        px = x;
        py = y;
    }
    for (const Vector2 v : o.vertices) {
        double best = 1e300;
        for (int i = 0; i <= 4000; ++i) {
            double x, y;
            RenderTest::CurvePoint(S, C, E, i / 4000.0, x, y);
            best = std::min(best, std::hypot(v.x - x, v.y - y));
        }
        EXPECT_GT(best, h - 0.15);
        EXPECT_LT(best, h * 1.01 + 0.15);
    }
    EXPECT_NEAR(o.UnionArea(0.01), length * s.width, length * s.width * 0.01);

    // Steps along a curve continue forward as miters: no round fans between them.
    Style round = s;
    round.join = LineJoin::Round;
    const Outline rounded = Quadratic(S, C, E, round);
    EXPECT_EQ(rounded.vertices.size(), o.vertices.size());
}

TEST(StrokeTessellator, CurveThatTurnsBackIsSplitAtItsTurningPoint) {
    struct Case {
        const char* name;
        Vector2 s, c, e;
        Vector2 tip;  // the turning point, computed from the curve's derivative
        Vector2 outward;
    };
    // Control beyond the end near the chord: x'(t) = 0 at t = 0.6.
    // Control far out (|C - S|^2 >= 30·|E - S|^2): y'(t) = 0 at t = 0.5.
    const Case cases[] = {
        {"control beyond the end", {0, 0}, {300, 5}, {100, 0}, {180, 2.4f}, {1, 0}},
        {"control far out", {0, 0}, {0, 1000}, {10, 0}, {2.5f, 500}, {0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Style s;
        s.width = 10.0f;
        s.join = LineJoin::Round;
        const Outline o = Quadratic(c.s, c.c, c.e, s);
        EXPECT_NEAR(MaxProjection(o, c.tip, c.outward), 5.0, 0.1) << "a round corner of radius h at the tip";
        EXPECT_TRUE(o.Covers(c.tip + c.outward * 4.5f));
    }
}

TEST(StrokeTessellator, HairpinOfAShortSegmentFoldsWithoutCornerTriangles) {
    Style s;
    s.join = LineJoin::Bevel;
    const Outline hairpin = Polyline({{0, 0}, {100, 0}, {98, 0.05f}}, false, s);
    EXPECT_EQ(hairpin.TriangleCount(), 4u) << "two per segment, none at the corner";
    EXPECT_TRUE(hairpin.Covers({50, 9}));
    EXPECT_TRUE(hairpin.Covers({50, -9}));
    EXPECT_TRUE(hairpin.Covers({99.5f, 5}));
    const Outline corner = Polyline({{0, 0}, {100, 0}, {100, 50}}, false, s);
    EXPECT_EQ(corner.TriangleCount(), 5u) << "two per segment and the bevel";

    // An exact reversal has no miter point: a miter join folds there too instead of
    // pinching both sides onto the corner point.
    s.join = LineJoin::MiterClip;
    const Outline reversal = Polyline({{0, 0}, {100, 0}, {90, 0}}, false, s);
    EXPECT_TRUE(reversal.Covers({95, 9}));
    EXPECT_TRUE(reversal.Covers({99, -9}));
}

TEST(StrokeTessellator, PointsWithinTheMergeThresholdAreIgnored) {
    struct Case {
        float width, tolerance, threshold;
    };
    const Case cases[] = {{1, 0.1f, 0.005f}, {1, 10, 0.05f}, {0, 0, 1e-8f}, {40, 0.25f, 0.03125f}};
    for (const Case& c : cases) {
        StrokeTessellator t;
        std::vector<Vector2> v;
        std::vector<int32_t> i;
        t.Reset(&v, &i, c.width, c.tolerance, LineJoin::Round, 4, LineCap::Round, LineCap::Round);
        EXPECT_FLOAT_EQ(t.MergeThreshold(), c.threshold);
    }
    Style s;
    s.width = 1;
    s.tolerance = 0.1f;
    s.join = LineJoin::Round;
    const Outline plain = Polyline({{0, 0}, {50, 0}, {50, 50}}, false, s);
    const Outline extra = Polyline({{0, 0}, {0.05f, 0.03f}, {50, 0}, {50.06f, 0}, {50, 50}, {50.05f, 50}}, false, s);
    EXPECT_EQ(plain.vertices, extra.vertices);
    EXPECT_EQ(plain.indices, extra.indices);
}

TEST(StrokeTessellator, RoundCapIsLeftOutWhenHalfTheWidthIsBelowTheTolerance) {
    Style s;
    s.width = 1;
    s.tolerance = 0.6f;
    s.startCap = s.endCap = LineCap::Round;
    const Outline o = Polyline({{0, 0}, {10, 0}}, false, s);
    EXPECT_EQ(o.vertices.size(), 4u);
    EXPECT_EQ(o.TriangleCount(), 2u);
}

TEST(StrokeTessellator, TinyToleranceAgainstAHugeWidthStaysBounded) {
    Style s;
    s.width = 1e6f;
    s.tolerance = 1e-30f;
    s.join = LineJoin::Round;
    s.startCap = s.endCap = LineCap::Round;
    const Outline o = Polyline({{0, 0}, {1e7f, 0}, {1e7f, 1e7f}}, false, s);
    // One join fan and two caps of two fans each, each at most 2^12 - 1 vertices.
    EXPECT_LT(o.vertices.size(), 5u * (1u << StrokeTessellator::MaxFanDepth) + 16);
    EXPECT_GT(o.vertices.size(), 1000u);
}

TEST(StrokeTessellator, MalformedPointsNeverBreakTheOutline) {
    const float nan = std::nanf(""), inf = std::numeric_limits<float>::infinity();
    const std::vector<std::vector<Vector2>> paths{
        {{nan, 0}, {10, 10}, {20, 0}},
        {{0, 0}, {inf, 0}, {0, 10}, {-inf, inf}},
        {{3e38f, 3e38f}, {-3e38f, 3e38f}, {0, 0}, {3e38f, -3e38f}},
        {{0, 0}, {1e-20f, 0}, {0, 1e-20f}, {0, 0}},
        {{0, 0}, {100, 0}, {0, 0}, {100, 0}, {0, 0}},
    };
    for (const auto& path : paths) {
        for (const LineJoin join : {LineJoin::Miter, LineJoin::MiterClip, LineJoin::Round, LineJoin::Bevel}) {
            for (const bool closed : {false, true}) {
                Style s;
                s.join = join;
                s.startCap = LineCap::Round;
                s.endCap = LineCap::Square;
                Polyline(path, closed, s);  // checks the indices
                s.width = nan;
                Polyline(path, closed, s);
                s.width = 10;
                s.tolerance = 0;
                Polyline(path, closed, s);
            }
        }
    }
    Style s;
    s.join = LineJoin::Round;
    Quadratic({0, 0}, {nan, 5}, {10, 0}, s);
    Quadratic({0, 0}, {inf, 5}, {10, 0}, s);
    Quadratic({0, 0}, {5, 5}, {0, 0}, s);
}

TEST(StrokeTessellator, SmallOperationsMatchTheirDefinitions) {
    for (const double deg : {0.0, 10.0, 45.0, 89.0, 90.0, 135.0, 180.0, -30.0, -100.0, -179.0}) {
        const double r = deg * Pi / 180;
        EXPECT_NEAR(StrokeTessellator::FastAtan2(float(std::sin(r) * 7), float(std::cos(r) * 7)),
                    std::atan2(std::sin(r), std::cos(r)), 2.5e-4)
            << deg;
    }
    for (const double turn : {10.0, 90.0, 150.0}) {
        const Vector2 m = StrokeTessellator::MiterVector({1, 0}, Direction(turn));
        EXPECT_NEAR(std::sqrt(LengthSquared(m)), 1 / std::cos(turn * Pi / 360), 1e-4) << turn;
    }
    EXPECT_EQ(StrokeTessellator::MiterVector({1, 0}, {-1, 0}), (Vector2{0, 0}));

    struct DepthCase {
        float x;
        int depth;
    };
    const DepthCase depths[] = {{0, 0},    {-3, 0}, {std::nanf(""), 0}, {0.5f, 0}, {1, 0},   {2.5f, 2},
                                {3, 2},    {5, 2},  {6, 3},             {1e9f, 30}, {1e30f, 30},
                                {std::numeric_limits<float>::infinity(), 30}};
    for (const DepthCase& c : depths) EXPECT_EQ(StrokeTessellator::ArcDepth(c.x), c.depth) << c.x;

    Vector2 hit;
    ASSERT_TRUE(StrokeTessellator::IntersectLines({0, 1}, {1, 0}, {3, -5}, {0, 2}, hit));
    EXPECT_EQ(hit, (Vector2{3, 1}));
    EXPECT_FALSE(StrokeTessellator::IntersectLines({0, 1}, {1, 0}, {3, -5}, {-4, 0}, hit));
}
