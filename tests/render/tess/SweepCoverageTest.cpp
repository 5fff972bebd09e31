// The triangles of the sweep tessellator cover exactly the area that the winding rule
// selects: their areas add up to the analytic area, and sample points are covered once
// when the independently computed winding number is inside, never otherwise.

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>
#include <string>

#include "tests/render/tess/TessTestSupport.h"

namespace {

using namespace TessTest;
using LibTessDotNet::WindingRule;

constexpr double kPi = 3.14159265358979323846;

const char* RuleName(WindingRule r) {
    switch (r) {
        case WindingRule::Odd: return "Odd";
        case WindingRule::NonZero: return "NonZero";
        case WindingRule::Positive: return "Positive";
        case WindingRule::Negative: return "Negative";
        case WindingRule::AbsGeqTwo: return "AbsGeqTwo";
    }
    return "?";
}

struct Bounds {
    double x0, y0, x1, y1;
};

Bounds BoundsOf(const std::vector<Contour>& contours) {
    Bounds b{1e300, 1e300, -1e300, -1e300};
    for (const Contour& c : contours)
        for (const P& p : c) {
            b.x0 = std::fmin(b.x0, p.x);
            b.y0 = std::fmin(b.y0, p.y);
            b.x1 = std::fmax(b.x1, p.x);
            b.y1 = std::fmax(b.y1, p.y);
        }
    return b;
}

// Samples a grid over the contours' bounds. Returns a description of the first
// mismatch, or an empty string.
std::string CoverageMismatch(const std::vector<Contour>& contours, WindingRule rule, const Result& r, int steps = 61) {
    double total = 0;
    for (const Contour& c : contours) total += SignedArea(c);
    // The projection turns the plane so that the contours' summed area is non-negative.
    const int sign = total < 0 ? -1 : 1;

    const Bounds b = BoundsOf(contours);
    const double w = b.x1 - b.x0, h = b.y1 - b.y0;
    const double clearance = 1e-3 * std::fmax(w, h);
    for (int i = 0; i <= steps; ++i) {
        for (int j = 0; j <= steps; ++j) {
            // Off-grid offsets keep samples away from the axis-aligned input edges.
            const P p{b.x0 - 0.05 * w + (1.1 * w) * (i + 0.3137) / (steps + 1),
                      b.y0 - 0.05 * h + (1.1 * h) * (j + 0.4271) / (steps + 1)};
            if (DistanceToContours(contours, p) < clearance) continue;

            const bool expected = Inside(rule, sign * Winding(contours, p.x, p.y));
            int strict = 0, loose = 0;
            for (const Triangle& t : r.triangles) {
                if (InTriangle(t, p, 1e-6 * std::fmax(w, h))) ++strict;
                if (InTriangle(t, p, -1e-6 * std::fmax(w, h))) ++loose;
            }
            std::ostringstream why;
            if (strict > 1) {
                why << "point (" << p.x << ", " << p.y << ") covered " << strict << " times";
                return why.str();
            }
            if (expected && loose == 0) {
                why << "point (" << p.x << ", " << p.y << ") is inside but not covered";
                return why.str();
            }
            if (!expected && strict != 0) {
                why << "point (" << p.x << ", " << p.y << ") is outside but covered";
                return why.str();
            }
        }
    }
    return {};
}

Contour Star(double R, double r) {
    Contour c;
    for (int k = 0; k < 10; ++k) {
        const double radius = (k % 2 == 0) ? R : r;
        const double angle = kPi / 2 + k * kPi / 5;
        c.push_back({radius * std::cos(angle), radius * std::sin(angle)});
    }
    return c;
}

Contour Pentagram(double R) {
    Contour c;
    for (int k = 0; k < 5; ++k) {
        const double angle = kPi / 2 + k * 4 * kPi / 5;
        c.push_back({R * std::cos(angle), R * std::sin(angle)});
    }
    return c;
}

struct AreaCase {
    const char* name;
    std::vector<Contour> contours;
    WindingRule rule;
    double area;
    bool sample = true;  // false where the orientation of the projection is a free choice
};

std::vector<AreaCase> AreaCases() {
    const double R = 10.0;
    const double r = R * std::cos(2 * kPi / 5) / std::cos(kPi / 5);  // inner pentagon
    const double starArea = 5 * R * r * std::sin(kPi / 5);
    const double pentagonArea = 2.5 * r * r * std::sin(2 * kPi / 5);

    const Contour sq = Rect(0, 0, 4, 4);
    const Contour lShape{{0, 0}, {6, 0}, {6, 2}, {2, 2}, {2, 6}, {0, 6}};
    const Contour uShape{{0, 0}, {6, 0}, {6, 6}, {4, 6}, {4, 2}, {2, 2}, {2, 6}, {0, 6}};
    const Contour zigzag{{0, 0}, {10, 0}, {10, 6}, {8, 2}, {6, 6}, {4, 2}, {2, 6}, {0, 2}};
    const Contour bowTie{{0, 0}, {4, 4}, {4, 0}, {0, 4}};
    const Contour outer = Rect(0, 0, 10, 10);
    const Contour hole = Rect(3, 3, 7, 7);
    const Contour a = Rect(0, 0, 4, 4), b = Rect(2, 2, 6, 6), c = Rect(2, 2, 5, 5);

    using W = WindingRule;
    return {
        {"convex square", {sq}, W::NonZero, 16},
        {"convex square", {sq}, W::Odd, 16},
        {"convex square", {sq}, W::Positive, 16},
        {"convex square", {sq}, W::Negative, 0},
        {"convex square", {sq}, W::AbsGeqTwo, 0},
        {"clockwise square", {Reversed(sq)}, W::Positive, 16},
        {"clockwise square", {Reversed(sq)}, W::Negative, 0},
        {"concave L", {lShape}, W::NonZero, 20},
        {"concave U", {uShape}, W::Odd, 28},
        {"concave zigzag", {zigzag}, W::NonZero, 20 + 8 + 8 + 4},
        {"hole reversed", {outer, Reversed(hole)}, W::NonZero, 84},
        {"hole reversed", {outer, Reversed(hole)}, W::Odd, 84},
        {"hole reversed", {outer, Reversed(hole)}, W::Positive, 84},
        {"hole reversed", {outer, Reversed(hole)}, W::Negative, 0},
        {"hole same way", {outer, hole}, W::NonZero, 100},
        {"hole same way", {outer, hole}, W::Odd, 84},
        {"hole same way", {outer, hole}, W::AbsGeqTwo, 16},
        {"island in hole", {outer, Reversed(Rect(2, 2, 8, 8)), Rect(4, 4, 6, 6)}, W::NonZero, 68},
        {"island in hole", {outer, Reversed(Rect(2, 2, 8, 8)), Rect(4, 4, 6, 6)}, W::Odd, 68},
        {"bow-tie", {bowTie}, W::NonZero, 8},
        {"bow-tie", {bowTie}, W::Odd, 8},
        {"bow-tie", {bowTie}, W::Positive, 4, false},
        {"bow-tie", {bowTie}, W::Negative, 4, false},
        {"bow-tie", {bowTie}, W::AbsGeqTwo, 0},
        {"star outline", {Star(R, r)}, W::Odd, starArea},
        {"pentagram", {Pentagram(R)}, W::NonZero, starArea},
        {"pentagram", {Pentagram(R)}, W::Odd, starArea - pentagonArea},
        {"pentagram", {Pentagram(R)}, W::AbsGeqTwo, pentagonArea},
        {"overlapping squares", {a, b}, W::NonZero, 28},
        {"overlapping squares", {a, b}, W::Odd, 24},
        {"overlapping squares", {a, b}, W::Positive, 28},
        {"overlapping squares", {a, b}, W::Negative, 0},
        {"overlapping squares", {a, b}, W::AbsGeqTwo, 4},
        {"opposed squares", {a, Reversed(c)}, W::NonZero, 17},
        {"opposed squares", {a, Reversed(c)}, W::Odd, 17},
        {"opposed squares", {a, Reversed(c)}, W::Positive, 12},
        {"opposed squares", {a, Reversed(c)}, W::Negative, 5},
        {"opposed squares", {a, Reversed(c)}, W::AbsGeqTwo, 0},
        {"identical squares", {sq, sq}, W::NonZero, 16},
        {"identical squares", {sq, sq}, W::Positive, 16},
        {"identical squares", {sq, sq}, W::Odd, 0},
        {"identical squares", {sq, sq}, W::AbsGeqTwo, 16},
        {"three disjoint", {Rect(0, 0, 1, 1), Rect(2, 0, 4, 2), Rect(5, 5, 8, 8)}, W::NonZero, 14},
        {"three disjoint", {Rect(0, 0, 1, 1), Rect(2, 0, 4, 2), Rect(5, 5, 8, 8)}, W::Odd, 14},
    };
}

TEST(SweepCoverage, TrianglesAddUpToTheAreaTheRuleSelects) {
    for (const AreaCase& k : AreaCases()) {
        SCOPED_TRACE(std::string(k.name) + " under " + RuleName(k.rule));
        const Result r = RunTess(k.contours, k.rule);
        ASSERT_TRUE(r.present);
        EXPECT_EQ(r.elementCount, static_cast<int32_t>(r.triangles.size()));
        EXPECT_NEAR(TotalArea(r.triangles), k.area, 1e-4 * std::fmax(1.0, k.area));
        // Counter-clockwise on the sweep plane, whose t axis is -y when the contours run clockwise.
        double total = 0;
        for (const Contour& c : k.contours) total += SignedArea(c);
        const double sign = total < 0 ? -1.0 : 1.0;
        for (const Triangle& t : r.triangles) EXPECT_GE(sign * TriangleArea(t), -1e-5) << "triangle orientation";
    }
}

TEST(SweepCoverage, SamplesAreCoveredExactlyWhereTheWindingRuleSaysInside) {
    for (const AreaCase& k : AreaCases()) {
        if (!k.sample) continue;
        SCOPED_TRACE(std::string(k.name) + " under " + RuleName(k.rule));
        const Result r = RunTess(k.contours, k.rule);
        EXPECT_EQ(CoverageMismatch(k.contours, k.rule, r), "");
    }
}

// Random polygons with many crossings, shared points and collinear overlaps (integer
// coordinates on a small grid make those common).
TEST(SweepCoverage, RandomCrossingPolygonsAreCoveredByTheRule) {
    std::mt19937 rng(12345);
    const WindingRule rules[] = {WindingRule::Odd, WindingRule::NonZero, WindingRule::Positive,
                                 WindingRule::Negative, WindingRule::AbsGeqTwo};
    int cases = 0;
    for (int iter = 0; iter < 120; ++iter) {
        std::vector<Contour> contours;
        const int contourCount = 1 + static_cast<int>(rng() % 3);
        const int grid = 4 + static_cast<int>(rng() % 12);
        for (int c = 0; c < contourCount; ++c) {
            Contour k;
            const int n = 3 + static_cast<int>(rng() % 8);
            for (int i = 0; i < n; ++i)
                k.push_back({static_cast<double>(rng() % grid), static_cast<double>(rng() % grid)});
            contours.push_back(k);
        }
        double total = 0;
        for (const Contour& k : contours) total += SignedArea(k);
        const WindingRule rule = rules[iter % 5];
        // With a zero total the orientation of the projection is not determined by the input.
        if (total == 0 && (rule == WindingRule::Positive || rule == WindingRule::Negative)) continue;

        std::ostringstream name;
        name << "case " << iter << " under " << RuleName(rule);
        SCOPED_TRACE(name.str());
        const Result r = RunTess(contours, rule);
        ASSERT_TRUE(r.present);
        EXPECT_EQ(CoverageMismatch(contours, rule, r, 47), "");
        ++cases;
    }
    EXPECT_GT(cases, 90);
}

}  // namespace
