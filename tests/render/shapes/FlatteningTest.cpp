#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "render/shapes/ShapeGeometry.h"
#include "tests/render/shapes/MeshMeasure.h"

using Render::FlattenQuadratic;
using Render::QuadFlattening;
using Render::Vector2;

using namespace Render;  // the Vector2 operators

namespace {

struct QuadCurve {
    Vector2 s, c, e;
    float tolerance;
};

std::vector<Vector2> Flatten(const QuadCurve& q) {
    std::vector<Vector2> points{q.s};
    FlattenQuadratic(points, q.s, q.c, q.e, q.tolerance);
    return points;
}

// Largest distance from the true curve (sampled densely) to the polyline.
double CurveToPolyline(const QuadCurve& q, const std::vector<Vector2>& poly) {
    double worst = 0;
    for (int i = 0; i <= 4000; ++i) {
        double x, y;
        RenderTest::CurvePoint(q.s, q.c, q.e, i / 4000.0, x, y);
        double best = 1e300;
        for (size_t k = 0; k + 1 < poly.size(); ++k) {
            best = std::min(best, RenderTest::SegmentDistance({float(x), float(y)}, poly[k], poly[k + 1]));
        }
        worst = std::max(worst, best);
    }
    return worst;
}

// Largest distance from a polyline vertex to the true curve.
double PolylineToCurve(const QuadCurve& q, const std::vector<Vector2>& poly) {
    double worst = 0;
    for (const Vector2 p : poly) {
        double best = 1e300;
        double px, py;
        RenderTest::CurvePoint(q.s, q.c, q.e, 0, px, py);
        for (int i = 1; i <= 4000; ++i) {
            double x, y;
            RenderTest::CurvePoint(q.s, q.c, q.e, i / 4000.0, x, y);
            best = std::min(best, RenderTest::SegmentDistance(p, {float(px), float(py)}, {float(x), float(y)}));
            px = x;
            py = y;
        }
        worst = std::max(worst, best);
    }
    return worst;
}

const QuadCurve kCurves[] = {
    {{0, 0}, {500, 1000}, {1000, 0}, 5.0f},
    {{0, 0}, {500, 1000}, {1000, 0}, 0.5f},
    {{100, 2000}, {-300, 40}, {2500, 900}, 2.0f},
    {{0, 0}, {4000, 0}, {0, 10}, 1.0f},          // tight turn near the end
    {{-20, -20}, {-20, 400}, {400, 400}, 10.0f},  // quarter turn
    {{0, 0}, {10, 30}, {20, 0}, 0.25f},           // small curve in twips
};

}  // namespace

TEST(Flattening, PolylineStaysWithinToleranceOfTheCurve) {
    for (const QuadCurve& q : kCurves) {
        SCOPED_TRACE(testing::Message() << "curve to (" << q.e.x << "," << q.e.y << ") tol " << q.tolerance);
        const auto poly = Flatten(q);
        ASSERT_GE(poly.size(), 3u) << "a bent curve needs intermediate points";
        EXPECT_EQ(poly.back(), q.e);
        EXPECT_LE(CurveToPolyline(q, poly), q.tolerance * 1.05);
        EXPECT_LE(PolylineToCurve(q, poly), 0.05) << "intermediate points lie on the curve";
    }
}

TEST(Flattening, LooserToleranceNeverGivesMorePoints) {
    for (const QuadCurve& base : kCurves) {
        size_t previous = SIZE_MAX;
        for (const float tol : {0.1f, 0.5f, 2.0f, 8.0f, 32.0f}) {
            QuadCurve q = base;
            q.tolerance = tol;
            const size_t n = Flatten(q).size();
            EXPECT_LE(n, previous);
            previous = n;
        }
    }
}

TEST(Flattening, SameCurveInBothDirectionsGivesTheSamePoints) {
    for (const QuadCurve& q : kCurves) {
        auto forward = Flatten(q);
        auto backward = Flatten({q.e, q.c, q.s, q.tolerance});
        ASSERT_EQ(forward.size(), backward.size());
        for (size_t i = 0; i < forward.size(); ++i) {
            EXPECT_EQ(forward[i], backward[backward.size() - 1 - i]) << "point " << i;
        }
    }
}

TEST(Flattening, NearlyStraightOrClosedCurvesGiveOnlyTheirEnd) {
    struct Case {
        const char* name;
        QuadCurve curve;
        bool onlyEnd;
    };
    // Chord from (0,0) to (1000,0); the control's distance from it decides.
    const Case cases[] = {
        {"control on the chord", {{0, 0}, {500, 0}, {1000, 0}, 1.0f}, true},
        {"control 1.9 tolerances off", {{0, 0}, {500, 1.9f}, {1000, 0}, 1.0f}, true},
        {"control 40 tolerances off", {{0, 0}, {500, 40.0f}, {1000, 0}, 1.0f}, false},
        {"start equals end", {{30, 30}, {500, 900}, {30, 30}, 1.0f}, true},
        {"nan control", {{0, 0}, {std::nanf(""), 5}, {100, 0}, 1.0f}, true},
        {"infinite control", {{0, 0}, {std::numeric_limits<float>::infinity(), 5}, {100, 0}, 1.0f}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto poly = Flatten(c.curve);
        if (c.onlyEnd) {
            ASSERT_EQ(poly.size(), 2u);
            EXPECT_EQ(poly[1], c.curve.e);
        } else {
            EXPECT_GT(poly.size(), 2u);
        }
    }
}

TEST(Flattening, AVeryLongTightCurveIsCutIntoAtMost512Pieces) {
    const QuadCurve q{{0, 0}, {1e6f, 1e6f}, {2e6f, 0}, 0.001f};
    const auto poly = Flatten(q);
    EXPECT_EQ(poly.size() - 1, size_t(QuadFlattening::MaxCount));
    const QuadFlattening plan({0, 0}, {5e4f, 5e4f}, {1e5f, 0}, 0.00005f);
    EXPECT_EQ(plan.Count(), QuadFlattening::MaxCount);
}

TEST(Flattening, ParametersRiseFromZeroToOne) {
    const QuadFlattening plan({0, 0}, {10, 70}, {80, 5}, 0.05f);
    ASSERT_GE(plan.Count(), 4);
    EXPECT_NEAR(plan.ParameterAt(0), 0.0f, 1e-5f);
    EXPECT_NEAR(plan.ParameterAt(plan.Count()), 1.0f, 1e-4f);
    for (int i = 1; i <= plan.Count(); ++i) EXPECT_GT(plan.ParameterAt(i), plan.ParameterAt(i - 1));
}
