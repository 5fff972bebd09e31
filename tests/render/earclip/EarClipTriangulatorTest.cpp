#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "base/core/Exception.h"
#include "render/tess/EarClipTriangulator.h"

using Render::EarClipTriangulator;

namespace {

struct Polygon {
    std::vector<double> points;  // x, y pairs
    std::vector<int32_t> holeStarts;

    int32_t Count() const { return int32_t(points.size() / 2); }
    void Add(double x, double y) {
        points.push_back(x);
        points.push_back(y);
    }
    void BeginHole() { holeStarts.push_back(Count()); }

    std::vector<int32_t> Triangulate() const {
        std::vector<int32_t> out;
        EXPECT_TRUE(EarClipTriangulator::Triangulate(points, Count(), holeStarts, int32_t(holeStarts.size()), out))
            << "gave up within its work budget";
        return out;
    }

    // The orientation sum of the triangulator's convention over points [begin, end).
    double Orientation(int32_t begin, int32_t end) const {
        double s = 0;
        for (int32_t i = begin; i < end; ++i) {
            const int32_t j = i == begin ? end - 1 : i - 1;
            s += (points[2 * j] - points[2 * i]) * (points[2 * i + 1] + points[2 * j + 1]);
        }
        return s;
    }

    // Area enclosed: outer ring minus the holes.
    double Area() const {
        const int32_t outerEnd = holeStarts.empty() ? Count() : holeStarts[0];
        double area = std::fabs(Orientation(0, outerEnd)) / 2;
        for (size_t h = 0; h < holeStarts.size(); ++h) {
            const int32_t end = h + 1 < holeStarts.size() ? holeStarts[h + 1] : Count();
            area -= std::fabs(Orientation(holeStarts[h], end)) / 2;
        }
        return area;
    }
};

double TriangleOrientation(const Polygon& p, int32_t a, int32_t b, int32_t c) {
    Polygon t;
    for (const int32_t i : {a, b, c}) t.Add(p.points[2 * size_t(i)], p.points[2 * size_t(i) + 1]);
    return t.Orientation(0, 3);
}

// Every triangle names input points and is wound like an outer ring; together they cover
// the polygon's area.
void ExpectCovers(const Polygon& p, const std::vector<int32_t>& tris) {
    ASSERT_EQ(tris.size() % 3, 0u);
    double area = 0;
    for (size_t t = 0; t < tris.size(); t += 3) {
        for (int k = 0; k < 3; ++k) ASSERT_TRUE(tris[t + size_t(k)] >= 0 && tris[t + size_t(k)] < p.Count());
        const double s = TriangleOrientation(p, tris[t], tris[t + 1], tris[t + 2]);
        EXPECT_GE(s, -1e-9 * p.Area()) << "triangle " << t / 3 << " wound against the outer ring";
        area += std::fabs(s) / 2;
    }
    EXPECT_NEAR(area, p.Area(), p.Area() * 1e-9);
}

Polygon Star(int points, double outer, double inner, double cx = 0, double cy = 0) {
    Polygon p;
    for (int k = 0; k < points; ++k) {
        const double r = k % 2 == 0 ? outer : inner;
        const double a = 2 * std::numbers::pi * k / points;
        p.Add(cx + r * std::cos(a), cy + r * std::sin(a));
    }
    return p;
}

void AddSquareHole(Polygon& p, double x, double y, double size) {
    p.BeginHole();
    p.Add(x, y);
    p.Add(x + size, y);
    p.Add(x + size, y + size);
    p.Add(x, y + size);
}

}  // namespace

TEST(EarClipTriangulator, SquareInEitherDirectionGivesTwoTrianglesWoundLikeTheOuterRing) {
    for (const bool reversed : {false, true}) {
        Polygon p;
        if (reversed) {
            p.Add(0, 0), p.Add(0, 10), p.Add(10, 10), p.Add(10, 0);
        } else {
            p.Add(0, 0), p.Add(10, 0), p.Add(10, 10), p.Add(0, 10);
        }
        const auto tris = p.Triangulate();
        EXPECT_EQ(tris.size(), 6u);
        ExpectCovers(p, tris);
    }
}

TEST(EarClipTriangulator, SimplePolygonsGiveCountMinusTwoTrianglesCoveringTheirArea) {
    struct Case {
        const char* name;
        Polygon polygon;
    };
    Polygon comb;
    for (int i = 0; i < 30; ++i) {
        comb.Add(i * 10, 0);
    }
    for (int i = 29; i >= 0; --i) {
        comb.Add(i * 10 + 5, i % 2 == 0 ? 50 : 8);
    }
    const Case cases[] = {
        {"star of 10", Star(10, 100, 40)},
        {"star of 80", Star(80, 100, 40)},
        {"star of 400", Star(400, 1000, 900)},
        {"comb", comb},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto tris = c.polygon.Triangulate();
        EXPECT_EQ(tris.size() / 3, size_t(c.polygon.Count() - 2));
        ExpectCovers(c.polygon, tris);
    }
}

TEST(EarClipTriangulator, RepeatedClosingPointChangesNothing) {
    for (const int n : {10, 80}) {
        SCOPED_TRACE(n);
        const Polygon ring = Star(n, 100, 30);
        Polygon repeated = ring;
        repeated.Add(ring.points[0], ring.points[1]);
        // With 80 points the repeat also moves the call from the plain ear test (80) to the
        // cell grid (81): both give the same triangles.
        EXPECT_EQ(ring.Triangulate(), repeated.Triangulate());
    }
}

TEST(EarClipTriangulator, HolesAreBridgedAndLeftUncovered) {
    struct Case {
        const char* name;
        int outerPoints;
        int holes;
    };
    const Case cases[] = {{"three holes over 1000 points", 988, 3},
                          {"four holes over 255 points", 239, 4},
                          {"four holes over 256 points", 240, 4},
                          {"twelve holes", 300, 12}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Polygon p = Star(c.outerPoints, 1000, 990);
        for (int h = 0; h < c.holes; ++h) AddSquareHole(p, -600 + 97.31 * h, -50 + 7.17 * h, 40.3);
        const auto tris = p.Triangulate();
        EXPECT_EQ(tris.size() / 3, size_t(p.Count() + 2 * c.holes - 2));
        ExpectCovers(p, tris);
        EarClipTriangulator::AllowSegmentIndex(false);
        EXPECT_EQ(p.Triangulate(), tris) << "the segment index finds the same bridges";
        EarClipTriangulator::AllowSegmentIndex(true);
    }
}

TEST(EarClipTriangulator, SegmentIndexFindsTheSameBridgesAsTheFullWalk) {
    // Many holes in a jagged outline, some with equal leftmost x, some touching others'
    // rows, so the bridge search meets ties and skips.
    for (const int seed : {1, 2, 3}) {
        SCOPED_TRACE(seed);
        Polygon p = Star(300 + seed * 7, 1000, 700);
        for (int h = 0; h < 40; ++h) {
            const double x = -500 + 60 * (h % 8) + (seed == 2 ? 0 : 3.7 * h);
            const double y = -400 + 90 * (h / 8) + (seed == 3 ? 0 : 1.3 * h);
            if (h % 5 == 4) {
                p.BeginHole();
                p.Add(x + 10, y + 10);  // a lone point
            } else {
                AddSquareHole(p, x, y, 25);
            }
        }
        const auto indexed = p.Triangulate();
        EarClipTriangulator::AllowSegmentIndex(false);
        const auto walked = p.Triangulate();
        EarClipTriangulator::AllowSegmentIndex(true);
        EXPECT_EQ(indexed, walked);
        ExpectCovers(p, indexed);
    }
}

TEST(EarClipTriangulator, OnePointHoleIsBridgedAndEmptyHoleSkipped) {
    Polygon p;
    p.Add(0, 0), p.Add(100, 0), p.Add(100, 100), p.Add(0, 100);
    p.BeginHole();  // empty: the next hole starts at the same point
    p.BeginHole();
    p.Add(50, 40);
    const auto tris = p.Triangulate();
    ExpectCovers(p, tris);
    size_t uses = 0;
    for (const int32_t i : tris) uses += i == 4;
    EXPECT_GE(uses, 2u) << "the lone hole point is part of the triangulation";
    EXPECT_EQ(tris.size() / 3, 4u);
}

TEST(EarClipTriangulator, DegenerateInputGivesNoTriangles) {
    Polygon same;
    for (int i = 0; i < 100; ++i) same.Add(7, 7);
    EXPECT_TRUE(same.Triangulate().empty());
    Polygon line;
    line.Add(0, 0), line.Add(10, 0), line.Add(20, 0);
    EXPECT_TRUE(line.Triangulate().empty());
    Polygon two;
    two.Add(0, 0), two.Add(10, 0);
    EXPECT_TRUE(two.Triangulate().empty());
    std::vector<int32_t> out;
    EarClipTriangulator::Triangulate({}, 0, {}, 0, out);
    EXPECT_TRUE(out.empty());
}

TEST(EarClipTriangulator, IndicesOutsideTheSpansThrowAndLeaveTheContextUsable) {
    Polygon p;  // a square and a three-point hole
    p.Add(0, 0), p.Add(10, 0), p.Add(10, 10), p.Add(0, 10);
    p.Add(2, 2), p.Add(4, 2), p.Add(3, 4);
    struct Case {
        const char* name;
        int32_t pointCount;
        std::vector<int32_t> holeStarts;
        int32_t holeCount;
    };
    const Case cases[] = {
        {"hole count without hole starts", 7, {}, 1},
        {"more points than given", 8, {}, 0},
        {"hole count beyond the hole starts", 7, {4}, 2},
        {"negative hole start", 7, {4, -3}, 2},
        {"hole running past the points", 7, {4, 9}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int32_t> out;
        try {
            EarClipTriangulator::Triangulate(p.points, c.pointCount, c.holeStarts, c.holeCount, out);
            ADD_FAILURE() << "no exception";
        } catch (const IndexOutOfRangeException& e) {
            EXPECT_STREQ(e.what(), "Index was outside the bounds of the array.");
        }
        EXPECT_TRUE(out.empty());
        EXPECT_EQ(Star(8, 10, 5).Triangulate().size(), 18u) << "the context still works";
    }
}

TEST(EarClipTriangulator, LargeCallsGiveTheirCapacityBack) {
    Polygon big;
    for (int i = 0; i < 70000; ++i) {
        const double a = 2 * std::numbers::pi * i / 70000;
        big.Add(1e4 * std::cos(a), 1e4 * std::sin(a));
    }
    EXPECT_EQ(big.Triangulate().size() / 3, size_t(70000 - 2));
    EXPECT_EQ(EarClipTriangulator::ContextCapacity(), 256) << "past 65536 nodes the arrays start over";
    const Polygon medium = Star(2000, 100, 90);
    ExpectCovers(medium, medium.Triangulate());
    EXPECT_GE(EarClipTriangulator::ContextCapacity(), 2000) << "kept up to 65536 nodes";
}

TEST(EarClipTriangulator, SelfCrossingAndNonFiniteInputStaysInBounds) {
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    const std::vector<std::vector<double>> rings{
        {0, 0, 10, 10, 10, 0, 0, 10},                       // bow tie
        {0, 0, 10, 0, nan, 5, 10, 10, 0, 10},               // NaN point
        {0, 0, inf, 0, 10, inf, -inf, 10},                  // infinities
        {0, 0, 10, 0, 0, 10, 10, 10, 0, 0, 10, 0, 5, -5},  // repeats and crossings
    };
    for (const auto& ring : rings) {
        for (const bool withHole : {false, true}) {
            Polygon p;
            p.points = ring;
            if (withHole) AddSquareHole(p, 2, 2, 3);
            const auto tris = p.Triangulate();
            ASSERT_EQ(tris.size() % 3, 0u);
            for (const int32_t i : tris) EXPECT_TRUE(i >= 0 && i < p.Count());
        }
    }
}

TEST(EarClipTriangulator, BridgeNodeDroppedWhileMergingAHoleStillFinishes) {
    // Merging the two-point hole leaves the bridge node degenerate; the pass after the
    // merge must not walk on from the dropped node.
    Polygon p;
    p.Add(0, 0), p.Add(0, 19), p.Add(15, -1e300), p.Add(0, 8);
    p.BeginHole();
    p.Add(2, 8), p.Add(0, 0);
    const auto tris = p.Triangulate();
    ASSERT_EQ(tris.size() % 3, 0u);
    for (const int32_t i : tris) EXPECT_TRUE(i >= 0 && i < p.Count());
}

namespace {

// A fuzz-found family: points on a slowly drifting lattice, so they repeat, line up and
// cross; the outer ring and its two holes leave the clipper without ears, and every
// diagonal it tries passes the corner tests but not the ring walks.
Polygon DriftingLattice(int32_t count) {
    const double base[9] = {4, 4, 4, 11, 11, 4, 0, 1, 0};
    Polygon p;
    for (int32_t k = 0; k < 2 * count; ++k) p.points.push_back(base[k % 9] + double(k / 9) * 0.5);
    const int32_t hole = 28 * count / 260;
    p.holeStarts = {hole, hole, hole, 60 * count / 260};  // two empty holes first
    return p;
}

}  // namespace

TEST(EarClipTriangulator, DegenerateRingsGiveUpWhenTheirWorkBudgetIsSpent) {
    // Unbounded, 1040 points took minutes and 4000 would take hours.
    for (const int32_t count : {260, 1040, 4000}) {
        SCOPED_TRACE(count);
        const Polygon p = DriftingLattice(count);
        std::vector<int32_t> out{1, 2, 3};
        EXPECT_FALSE(EarClipTriangulator::Triangulate(p.points, count, p.holeStarts, 4, out));
        EXPECT_EQ(out, (std::vector<int32_t>{1, 2, 3})) << "nothing appended";
        EXPECT_LE(EarClipTriangulator::LastCallWork(), EarClipTriangulator::WorkBudget(count, 4));
        EXPECT_EQ(Star(8, 10, 5).Triangulate().size(), 18u) << "the context still works";
    }
}

TEST(EarClipTriangulator, OrdinaryShapesStayFarInsideTheWorkBudget) {
    Polygon comb;
    for (int i = 0; i < 300; ++i) comb.Add(i * 10, 0);
    for (int i = 299; i >= 0; --i) comb.Add(i * 10 + 5, i % 2 == 0 ? 50 : 8);
    Polygon holes = Star(988, 1000, 990);
    for (int h = 0; h < 12; ++h) AddSquareHole(holes, -600 + 97.31 * h, -50 + 7.17 * h, 40.3);
    const Polygon shapes[] = {Star(80, 100, 40), Star(4000, 1000, 10), comb, holes};
    for (const Polygon& p : shapes) {
        SCOPED_TRACE(p.Count());
        p.Triangulate();
        const int64_t budget = EarClipTriangulator::WorkBudget(p.Count(), int64_t(p.holeStarts.size()));
        EXPECT_GT(EarClipTriangulator::LastCallWork(), 0);
        EXPECT_LT(EarClipTriangulator::LastCallWork(), budget / 8);
    }
}
