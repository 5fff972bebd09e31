// Degenerate input (coincident, collinear, zero-area, duplicated, non-finite) and the
// failures of the sweep tessellator.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "tests/render/tess/TessTestSupport.h"

namespace {

using namespace TessTest;
using LibTessDotNet::ElementKind;
using LibTessDotNet::Tess;
using LibTessDotNet::WindingRule;

struct DegenerateCase {
    const char* name;
    std::vector<Contour> contours;
    WindingRule rule;
    int32_t triangles;  // -1: not checked
    double area;
};

TEST(SweepDegenerate, DegenerateContoursGiveTheAreaTheyEnclose) {
    const Contour sq = Rect(0, 0, 4, 4);
    using W = WindingRule;
    const std::vector<DegenerateCase> cases = {
        {"one point", {{{1, 1}}}, W::NonZero, 0, 0},
        {"two points", {{{1, 1}, {3, 2}}}, W::NonZero, 0, 0},
        {"three collinear points", {{{0, 0}, {1, 1}, {2, 2}}}, W::NonZero, 0, 0},
        {"all points equal", {{{2, 2}, {2, 2}, {2, 2}, {2, 2}}}, W::NonZero, 0, 0},
        {"empty contour next to a square", {{}, sq}, W::NonZero, 2, 16},
        {"repeated vertices", {{{0, 0}, {0, 0}, {4, 0}, {4, 0}, {4, 4}, {4, 4}, {0, 4}, {0, 4}}}, W::NonZero, 2, 16},
        {"closing point repeated", {{{0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 0}}}, W::NonZero, 2, 16},
        {"collinear points on a side", {{{0, 0}, {1, 0}, {2, 0}, {4, 0}, {4, 4}, {0, 4}}}, W::NonZero, -1, 16},
        {"zero-width spike", {{{0, 0}, {4, 0}, {4, 2}, {8, 2}, {4, 2}, {4, 4}, {0, 4}}}, W::NonZero, -1, 16},
        {"zero-width spike, odd", {{{0, 0}, {4, 0}, {4, 2}, {8, 2}, {4, 2}, {4, 4}, {0, 4}}}, W::Odd, -1, 16},
        {"contour touching itself", {{{0, 0}, {2, 0}, {2, 2}, {4, 2}, {4, 4}, {2, 4}, {2, 2}, {0, 2}}}, W::NonZero, -1, 8},
        {"three copies, odd", {sq, sq, sq}, W::Odd, 2, 16},
        {"three copies, two or more", {sq, sq, sq}, W::AbsGeqTwo, 2, 16},
        {"copy running the other way", {sq, Reversed(sq)}, W::NonZero, 0, 0},
        {"shared side", {Rect(0, 0, 2, 2), Rect(2, 0, 4, 2)}, W::NonZero, -1, 8},
        {"zero-area sliver beside a square", {sq, {{5, 0}, {7, 0}, {6, 0}}}, W::NonZero, 2, 16},
    };
    for (const DegenerateCase& k : cases) {
        SCOPED_TRACE(k.name);
        const Result r = RunTess(k.contours, k.rule);
        ASSERT_TRUE(r.present);
        if (k.triangles >= 0) {
            EXPECT_EQ(r.elementCount, k.triangles);
        }
        EXPECT_NEAR(TotalArea(r.triangles), k.area, 1e-4);
        for (int32_t e : r.elements) {
            EXPECT_GE(e, 0);
            EXPECT_LT(e, r.vertexCount);
        }
    }
}

TEST(SweepDegenerate, CoincidentVerticesAreMergedBeforeTheSweep) {
    const Result r = RunTess({{{0, 0}, {0, 0}, {4, 0}, {4, 4}, {4, 4}, {0, 4}}}, WindingRule::NonZero);
    EXPECT_EQ(r.vertexCount, 4);
    EXPECT_EQ(r.elementCount, 2);
}

TEST(SweepDegenerate, EqualPointsProjectAlongZAndPointsOnALineAlongTheirSpread) {
    struct Case {
        const char* name;
        std::vector<ContourPoint> points;
        std::array<float, 3> normal;
    };
    const std::vector<Case> cases = {
        {"all equal", {{3, 3, 0, 0}, {3, 3, 0, 0}, {3, 3, 0, 0}}, {0, 0, 1}},
        {"on a line along y", {{1, 0, 0, 0}, {1, 5, 0, 0}, {1, 2, 0, 0}}, {0, 1, 0}},
        {"on a line along x", {{0, 1, 0, 0}, {7, 1, 0, 0}, {3, 1, 0, 0}}, {1, 0, 0}},
        {"on a line along z", {{0, 0, 0, 0}, {0, 0, 9, 0}, {0, 0, 4, 0}}, {0, 0, 1}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Tess tess;
        tess.AddContour(k.points);
        tess.Tessellate(WindingRule::NonZero);
        EXPECT_EQ(tess.Normal(), k.normal);
        EXPECT_EQ(tess.ElementCount(), 0);
        ASSERT_NE(tess.Elements(), nullptr);
        EXPECT_TRUE(tess.Elements()->empty());
    }
}

TEST(SweepDegenerate, ContoursOutOfTheXyPlaneAreProjectedOntoTheirOwnPlane) {
    // A square in the plane y = 2, spanning x and z.
    Tess tess;
    tess.AddContour({{0, 2, 0, 0}, {4, 2, 0, 0}, {4, 2, 4, 0}, {0, 2, 4, 0}});
    tess.Tessellate(WindingRule::NonZero);
    EXPECT_EQ(tess.Normal()[0], 0.0f);
    EXPECT_EQ(tess.Normal()[2], 0.0f);
    EXPECT_NE(tess.Normal()[1], 0.0f);
    EXPECT_EQ(tess.ElementCount(), 2);
    ASSERT_NE(tess.Vertices(), nullptr);
    for (const ContourPoint& v : *tess.Vertices()) EXPECT_EQ(v.y, 2.0f);
}

TEST(SweepDegenerate, NonFiniteAndHugeCoordinatesNeverYieldIndicesOutsideTheResult) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<std::vector<ContourPoint>> inputs = {
        {{0, 0, 0, 0}, {4, 0, 0, 0}, {nan, 4, 0, 0}, {0, 4, 0, 0}},
        {{0, 0, 0, 0}, {inf, 0, 0, 0}, {4, 4, 0, 0}},
        {{-3e38f, -3e38f, 0, 0}, {3e38f, -3e38f, 0, 0}, {0, 3e38f, 0, 0}},
        {{0, 0, 0, 0}, {1e31f, 0, 0, 0}, {1e31f, 1e31f, 0, 0}, {0, 1e31f, 0, 0}, {5e30f, -1e31f, 0, 0}},
    };
    int completed = 0;
    for (size_t i = 0; i < inputs.size(); ++i) {
        SCOPED_TRACE("input " + std::to_string(i));
        Tess tess;
        tess.AddContour(inputs[i]);
        tess.AddContour(inputs[i]);
        try {
            tess.Tessellate(WindingRule::Odd);
        } catch (const std::exception&) {
            continue;  // a reported failure is an acceptable outcome; a crash or hang is not
        }
        ++completed;
        ASSERT_NE(tess.Elements(), nullptr);
        for (int32_t e : *tess.Elements()) {
            EXPECT_GE(e, 0);
            EXPECT_LT(e, tess.VertexCount());
        }
    }
    EXPECT_GE(completed, 1);
}

TEST(SweepDegenerate, ManyPointsOnOneContourAreTriangulated) {
    // A 4000-gon approximating a circle: n - 2 triangles covering the polygon's area.
    Contour c;
    const int n = 4000;
    double area = 0;
    for (int i = 0; i < n; ++i) {
        const double a = 2 * 3.14159265358979323846 * i / n;
        c.push_back({static_cast<float>(1000 * std::cos(a)), static_cast<float>(1000 * std::sin(a))});
    }
    area = SignedArea(c);
    const Result r = RunTess({c}, WindingRule::NonZero);
    EXPECT_EQ(r.elementCount, n - 2);
    EXPECT_NEAR(TotalArea(r.triangles), area, 1e-4 * area);
}

// ---- Failures ------------------------------------------------------------------------

TEST(SweepFailures, AnUnknownWindingRuleIsRejectedAtTheFirstClassification) {
    Tess tess;
    tess.AddContour(ToPoints(Rect(0, 0, 1, 1)));
    try {
        tess.Tessellate(static_cast<WindingRule>(5));
        FAIL() << "no exception";
    } catch (const LibTessDotNet::NullReferenceException&) {
        FAIL() << "wrong exception type";
    } catch (const SystemException&) {
        FAIL() << "the winding rule error is a plain Exception";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Wrong winding rule");
        EXPECT_STREQ(e.TypeName(), "Exception");
    }
    EXPECT_EQ(tess.Vertices(), nullptr);
}

TEST(SweepFailures, AnUnknownWindingRuleWithoutContoursReturnsWithoutOutput) {
    Tess tess;
    EXPECT_NO_THROW(tess.Tessellate(static_cast<WindingRule>(5)));
    EXPECT_EQ(tess.Vertices(), nullptr);
    EXPECT_EQ(tess.Elements(), nullptr);
    EXPECT_EQ(tess.ElementCount(), 0);
    EXPECT_EQ(tess.VertexCount(), 0);
}

TEST(SweepFailures, ACountBeyondThePointsThrowsIndexOutOfRange) {
    const std::vector<ContourPoint> points = ToPoints(Rect(0, 0, 1, 1));
    for (auto orientation : {LibTessDotNet::ContourOrientation::Keep,
                             LibTessDotNet::ContourOrientation::MakeAreaNonNegative}) {
        Tess tess;
        try {
            tess.AddContour(points, 5, orientation);
            FAIL() << "no exception";
        } catch (const IndexOutOfRangeException& e) {
            EXPECT_STREQ(e.what(), "Index was outside the bounds of the array.");
        }
    }
}

TEST(SweepFailures, AnElementListBeyondInt32ThrowsOverflow) {
    Tess tess;
    tess.AddContour(ToPoints(Rect(0, 0, 1, 1)));
    try {
        // One polygon of 2^31 - 1 places, doubled for the neighbours.
        tess.Tessellate(WindingRule::NonZero, ElementKind::FacesWithNeighbours, std::numeric_limits<int32_t>::max());
        FAIL() << "no exception";
    } catch (const OverflowException& e) {
        EXPECT_STREQ(e.what(), "Arithmetic operation resulted in an overflow.");
    }
}

TEST(SweepFailures, ATessCanBeReusedAfterAFailure) {
    Tess tess;
    tess.AddContour(ToPoints(Rect(0, 0, 1, 1)));
    EXPECT_THROW(tess.Tessellate(static_cast<WindingRule>(9)), Exception);
    tess.AddContour(ToPoints(Rect(0, 0, 2, 2)));
    tess.Tessellate(WindingRule::NonZero);
    EXPECT_EQ(tess.ElementCount(), 2);
    EXPECT_EQ(tess.VertexCount(), 4);
}

}  // namespace
