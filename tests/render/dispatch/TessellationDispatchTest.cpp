#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "render/shapes/TessellationDispatch.h"

namespace {

using Render::FillContour;
using Render::FillPath;
using Render::TessellationTrace;
using Render::Vector2;

struct P {
    double x, y;
};
using Contour = std::vector<P>;

Contour Rect(double x0, double y0, double x1, double y1) { return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}; }
Contour Reversed(Contour c) { return Contour(c.rbegin(), c.rend()); }

FillPath MakePath(const std::vector<Contour>& contours, bool nonZero) {
    FillPath path;
    path.nonZero = nonZero;
    for (const Contour& c : contours) {
        auto fc = std::make_shared<FillContour>();
        for (const P& p : c) fc->points.push_back({static_cast<float>(p.x), static_cast<float>(p.y)});
        path.contours.push_back(fc);
    }
    return path;
}

// Winding number by upward/downward edge crossings of a ray to the right.
int Winding(const std::vector<Contour>& contours, double x, double y) {
    int w = 0;
    for (const Contour& c : contours)
        for (size_t i = 0; i < c.size(); ++i) {
            const P a = c[i], b = c[(i + 1) % c.size()];
            const double side = (b.x - a.x) * (y - a.y) - (x - a.x) * (b.y - a.y);
            if (a.y <= y && b.y > y && side > 0) ++w;
            if (a.y > y && b.y <= y && side < 0) --w;
        }
    return w;
}

bool Filled(const std::vector<Contour>& contours, bool nonZero, double x, double y) {
    const int w = Winding(contours, x, y);
    return nonZero ? w != 0 : (w & 1) != 0;
}

// Exact filled area of axis-parallel contours: every cell of the grid of distinct
// coordinates is wholly in or out.
double RectilinearArea(const std::vector<Contour>& contours, bool nonZero) {
    std::set<double> xs, ys;
    for (const Contour& c : contours)
        for (const P& p : c) {
            xs.insert(p.x);
            ys.insert(p.y);
        }
    const std::vector<double> vx(xs.begin(), xs.end()), vy(ys.begin(), ys.end());
    double area = 0;
    for (size_t i = 0; i + 1 < vx.size(); ++i)
        for (size_t j = 0; j + 1 < vy.size(); ++j)
            if (Filled(contours, nonZero, (vx[i] + vx[i + 1]) / 2, (vy[j] + vy[j + 1]) / 2))
                area += (vx[i + 1] - vx[i]) * (vy[j + 1] - vy[j]);
    return area;
}

struct Mesh {
    std::vector<Vector2> vertices;
    std::vector<int32_t> indices;

    bool IndicesValid(size_t firstIndex = 0) const {
        if ((indices.size() - firstIndex) % 3 != 0) return false;
        for (size_t i = firstIndex; i < indices.size(); ++i)
            if (indices[i] < 0 || static_cast<size_t>(indices[i]) >= vertices.size()) return false;
        return true;
    }
    double TriangleArea(size_t firstIndex = 0) const {
        double sum = 0;
        for (size_t t = firstIndex; t + 2 < indices.size(); t += 3) {
            const Vector2 a = vertices[size_t(indices[t])], b = vertices[size_t(indices[t + 1])],
                          c = vertices[size_t(indices[t + 2])];
            sum += std::fabs((double(b.x) - a.x) * (double(c.y) - a.y) - (double(b.y) - a.y) * (double(c.x) - a.x)) / 2;
        }
        return sum;
    }
    // Number of triangles holding (x, y); -1 when the point is too near a triangle's edge to say.
    int Coverage(double x, double y) const {
        int n = 0;
        for (size_t t = 0; t + 2 < indices.size(); t += 3) {
            const Vector2 v[3] = {vertices[size_t(indices[t])], vertices[size_t(indices[t + 1])],
                                  vertices[size_t(indices[t + 2])]};
            const double x0 = std::min({v[0].x, v[1].x, v[2].x}), x1 = std::max({v[0].x, v[1].x, v[2].x});
            const double y0 = std::min({v[0].y, v[1].y, v[2].y}), y1 = std::max({v[0].y, v[1].y, v[2].y});
            if (x < x0 - 1e-3 || x > x1 + 1e-3 || y < y0 - 1e-3 || y > y1 + 1e-3) continue;
            int pos = 0, neg = 0;
            for (int k = 0; k < 3; ++k) {
                const Vector2 a = v[k], b = v[(k + 1) % 3];
                const double ex = double(b.x) - a.x, ey = double(b.y) - a.y;
                const double d = ex * (y - a.y) - ey * (x - a.x);
                const double len = std::hypot(ex, ey);
                if (len > 0 && std::fabs(d) / len < 1e-3) return -1;
                pos += d > 0;
                neg += d < 0;
            }
            if (pos == 3 || neg == 3) ++n;
        }
        return n;
    }
};

// Every sample point of the box is covered once where the rule fills and never elsewhere.
void ExpectCoverageMatchesRule(const Mesh& mesh, const std::vector<Contour>& contours, bool nonZero,
                               const std::string& name) {
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
    for (const Contour& c : contours)
        for (const P& p : c) {
            x0 = std::min(x0, p.x);
            x1 = std::max(x1, p.x);
            y0 = std::min(y0, p.y);
            y1 = std::max(y1, p.y);
        }
    int wrong = 0, checked = 0;
    const int steps = 60;
    for (int i = 0; i < steps; ++i)
        for (int j = 0; j < steps; ++j) {
            const double x = x0 - 3 + (x1 - x0 + 6) * (i + 0.3183) / steps;
            const double y = y0 - 3 + (y1 - y0 + 6) * (j + 0.7071) / steps;
            const int cover = mesh.Coverage(x, y);
            if (cover < 0) continue;
            ++checked;
            if (cover != (Filled(contours, nonZero, x, y) ? 1 : 0)) ++wrong;
        }
    EXPECT_GT(checked, steps * steps / 2) << name;
    EXPECT_EQ(wrong, 0) << name;
}

void ResetTrace() { Render::ThisThreadTessellationTrace() = TessellationTrace{}; }

Contour Pentagram() {
    Contour c;
    for (int k = 0; k < 5; ++k) {
        const double a = 1.5707963267948966 + k * 2 * 2 * 3.141592653589793 / 5;
        c.push_back({std::round(1000 * std::cos(a)), std::round(1000 * std::sin(a))});
    }
    return c;
}

const Contour LShape = {{0, 0}, {200, 0}, {200, 100}, {100, 100}, {100, 200}, {0, 200}};

struct StageCase {
    const char* name;
    std::vector<Contour> contours;
    bool nonZero;
    int32_t convexFans, fastPaths, disjointSplits, sweepRuns;
};

TEST(TessellationDispatch, ChoosesTheCheapestStageThatFitsTheInput) {
    const std::vector<StageCase> cases = {
        {"a rectangle is fanned", {Rect(0, 0, 100, 50)}, true, 1, 0, 0, 0},
        {"a concave contour takes the fast path", {LShape}, true, 0, 1, 0, 0},
        {"a square with a hole takes the fast path", {Rect(0, 0, 100, 100), Reversed(Rect(25, 25, 75, 75))}, true, 0, 1,
         0, 0},
        {"overlapping squares go to the sweep", {Rect(0, 0, 100, 100), Rect(50, 50, 150, 150)}, false, 0, 0, 0, 1},
        {"a star drawn as one line is swept", {Pentagram()}, true, 0, 0, 0, 1},
        {"far apart crossing pairs are split into groups",
         {Rect(0, 0, 100, 100), Rect(50, 50, 150, 150), Rect(1000, 0, 1100, 100), Rect(1050, 50, 1150, 150)},
         true,
         0,
         0,
         1,
         2},
    };
    for (const StageCase& c : cases) {
        ResetTrace();
        const FillPath path = MakePath(c.contours, c.nonZero);
        Mesh mesh;
        ASSERT_TRUE(Render::TessellateFillPath(&path, mesh.vertices, mesh.indices)) << c.name;
        const TessellationTrace t = Render::ThisThreadTessellationTrace();
        EXPECT_EQ(t.convexFans, c.convexFans) << c.name;
        EXPECT_EQ(t.fastPaths, c.fastPaths) << c.name;
        EXPECT_EQ(t.disjointSplits, c.disjointSplits) << c.name;
        EXPECT_EQ(t.sweepRuns, c.sweepRuns) << c.name;
        EXPECT_TRUE(mesh.IndicesValid()) << c.name;
        ExpectCoverageMatchesRule(mesh, c.contours, c.nonZero, c.name);
    }
}

TEST(TessellationDispatch, ARectangleBecomesTwoFanTriangles) {
    const FillPath path = MakePath({Rect(0, 0, 100, 50)}, true);
    Mesh mesh;
    ASSERT_TRUE(Render::TessellateFillPath(&path, mesh.vertices, mesh.indices));
    EXPECT_EQ(mesh.vertices.size(), 4u);
    EXPECT_EQ(mesh.indices, (std::vector<int32_t>{0, 1, 2, 0, 2, 3}));
}

struct AreaCase {
    const char* name;
    std::vector<Contour> contours;
    bool rectilinear;
};

TEST(TessellationDispatch, TrianglesCoverExactlyTheFilledRegionUnderEitherRule) {
    const Contour outer = Rect(0, 0, 300, 300);
    const std::vector<AreaCase> cases = {
        {"rectangle", {Rect(0, 0, 100, 50)}, true},
        {"L shape", {LShape}, true},
        {"hole of opposite orientation", {outer, Reversed(Rect(100, 100, 200, 200))}, true},
        {"hole of equal orientation", {outer, Rect(100, 100, 200, 200)}, true},
        {"three nested squares", {outer, Reversed(Rect(50, 50, 250, 250)), Rect(100, 100, 200, 200)}, true},
        {"two holes side by side", {outer, Reversed(Rect(20, 20, 120, 280)), Reversed(Rect(180, 20, 280, 280))}, true},
        {"overlapping squares", {Rect(0, 0, 100, 100), Rect(50, 50, 150, 150)}, true},
        {"overlapping squares opposite", {Rect(0, 0, 100, 100), Reversed(Rect(50, 50, 150, 150))}, true},
        {"separate crossing pairs",
         {Rect(0, 0, 100, 100), Rect(50, 50, 150, 150), Rect(1000, 0, 1100, 100), Reversed(Rect(1050, 50, 1150, 150))},
         true},
        {"pentagram", {Pentagram()}, false},
        {"triangle with triangular hole", {{{0, 0}, {400, 0}, {200, 350}}, {{150, 50}, {200, 150}, {250, 50}}}, false},
    };
    for (const AreaCase& c : cases)
        for (const bool nonZero : {false, true}) {
            const std::string name = std::string(c.name) + (nonZero ? " non-zero" : " odd");
            const FillPath path = MakePath(c.contours, nonZero);
            Mesh mesh;
            mesh.vertices.assign(7, Vector2{-5, -5});  // appending must not disturb what is there
            mesh.indices.assign(3, 0);
            ASSERT_TRUE(Render::TessellateFillPath(&path, mesh.vertices, mesh.indices)) << name;
            EXPECT_TRUE(mesh.IndicesValid(3)) << name;
            for (size_t i = 3; i < mesh.indices.size(); ++i) EXPECT_GE(mesh.indices[i], 7) << name;
            Mesh fresh{std::vector<Vector2>(mesh.vertices), std::vector<int32_t>(mesh.indices.begin() + 3, mesh.indices.end())};
            ExpectCoverageMatchesRule(fresh, c.contours, nonZero, name);
            if (c.rectilinear) {
                EXPECT_NEAR(fresh.TriangleArea(), RectilinearArea(c.contours, nonZero), 1e-3) << name;
            }
        }
}

TEST(TessellationDispatch, HolesFollowTheRuleAndOrientation) {
    struct Case {
        bool nonZero;
        bool reversedInner;
        bool centreFilled;
    };
    for (const Case& c : {Case{false, true, false}, Case{false, false, false}, Case{true, true, false},
                          Case{true, false, true}}) {
        const Contour inner = Rect(25, 25, 75, 75);
        const FillPath path = MakePath({Rect(0, 0, 100, 100), c.reversedInner ? Reversed(inner) : inner}, c.nonZero);
        Mesh mesh;
        ResetTrace();
        ASSERT_TRUE(Render::TessellateFillPath(&path, mesh.vertices, mesh.indices));
        EXPECT_EQ(Render::ThisThreadTessellationTrace().fastPaths, 1);
        EXPECT_EQ(mesh.Coverage(50.3, 50.7), c.centreFilled ? 1 : 0) << c.nonZero << c.reversedInner;
        EXPECT_EQ(mesh.Coverage(10.3, 50.7), 1);
    }
}

TEST(TessellationDispatch, AnEarClippingOfTheWrongAreaIsReplacedByTheRingGroupSweep) {
    // One ring through a pinch point with lobes of opposite turn: its signed area (2500)
    // is not the filled area, so the ear clipping cannot match and the group is swept.
    const std::vector<Contour> contours = {{{50, 50}, {0, -50}, {0, 150}, {50, 50}, {100, 0}, {100, 100}}};
    for (const bool nonZero : {false, true}) {
        const FillPath path = MakePath(contours, nonZero);
        ResetTrace();
        Mesh mesh;
        ASSERT_TRUE(Render::TessellateFillPath(&path, mesh.vertices, mesh.indices));
        const TessellationTrace t = Render::ThisThreadTessellationTrace();
        EXPECT_EQ(t.fastPaths, 1);
        EXPECT_EQ(t.ringGroupFallbacks, 1);
        EXPECT_EQ(t.sweepRuns, 1);
        // Left lobe 200 x 50 / 2, right lobe 100 x 50 / 2; both wind once.
        EXPECT_NEAR(mesh.TriangleArea(), 5000.0 + 2500.0, 1e-3);
        ExpectCoverageMatchesRule(mesh, contours, nonZero, "pinched ring");
    }
}

TEST(TessellationDispatch, ARingTooCostlyToEarClipIsSweptInstead) {
    // A tight spiral ribbon of 3000 points: simple, so the fast path takes it, but each ear
    // test sees many turns of the ribbon and the clipping runs past its work budget.
    const auto at = [](double radius, int i) {
        return P{(radius + 0.9 * i) * std::cos(0.3 * i), (radius + 0.9 * i) * std::sin(0.3 * i)};
    };
    Contour ribbon;
    for (int i = 0; i < 1500; ++i) ribbon.push_back(at(10, i));
    for (int i = 1499; i >= 0; --i) ribbon.push_back(at(25, i));
    double area = 0;
    for (size_t i = 0; i < ribbon.size(); ++i) {
        const P a = ribbon[i], b = ribbon[(i + 1) % ribbon.size()];
        area += (a.x * b.y - b.x * a.y) / 2;
    }
    const FillPath path = MakePath({ribbon}, true);
    ResetTrace();
    Mesh mesh;
    ASSERT_TRUE(Render::TessellateFillPath(&path, mesh.vertices, mesh.indices));
    const TessellationTrace t = Render::ThisThreadTessellationTrace();
    EXPECT_EQ(t.fastPaths, 1);
    EXPECT_EQ(t.ringGroupFallbacks, 1);
    EXPECT_EQ(t.sweepRuns, 1);
    EXPECT_TRUE(mesh.IndicesValid());
    EXPECT_NEAR(mesh.TriangleArea(), std::fabs(area), std::fabs(area) * 1e-4);
}

TEST(TessellationDispatch, RefusalsLeaveTheOutputListsUnchanged) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        std::vector<std::vector<Vector2>> contours;
    };
    const std::vector<Case> cases = {
        {"no contours", {}},
        {"two distinct points", {{{0, 0}, {10, 0}, {10, 0}, {0, 0}}}},
        {"collinear points", {{{0, 0}, {10, 0}, {20, 0}, {30, 0}}}},
        {"a spike out and back", {{{0, 0}, {10, 10}, {20, 20}, {10, 10}}}},
        {"not a number everywhere", {{{nan, 0}, {nan, 1}, {2, nan}}}},
        {"sub-twip sliver", {{{0, 0}, {1e-4f, 0}, {1e-4f, 1e-4f}}}},
    };
    for (const Case& c : cases) {
        FillPath path;
        for (const auto& pts : c.contours) path.contours.push_back(std::make_shared<FillContour>(FillContour{pts, 0}));
        std::vector<Vector2> vertices = {{1, 2}, {3, 4}, {5, 6}};
        std::vector<int32_t> indices = {0, 1, 2};
        EXPECT_FALSE(Render::TessellateFillPath(&path, vertices, indices)) << c.name;
        EXPECT_EQ(vertices, (std::vector<Vector2>{{1, 2}, {3, 4}, {5, 6}})) << c.name;
        EXPECT_EQ(indices, (std::vector<int32_t>{0, 1, 2})) << c.name;
    }
    std::vector<Vector2> vertices = {{1, 2}};
    std::vector<int32_t> indices = {0};
    EXPECT_FALSE(Render::TessellateFillPath(nullptr, vertices, indices));

    // Each stage refusing on its own.
    const FillPath concave = MakePath({LShape}, true);
    EXPECT_FALSE(Render::TessellateConvexContour(concave.contours[0].get(), vertices, indices));
    const FillPath crossing = MakePath({Rect(0, 0, 100, 100), Rect(50, 50, 150, 150)}, true);
    EXPECT_FALSE(Render::FastFillTessellator::Tessellate(crossing, vertices, indices));
    const FillPath oneGroup = MakePath({Rect(0, 0, 10, 10), Rect(5, 5, 15, 15), Rect(9, 9, 20, 20), Rect(0, 12, 4, 16)}, true);
    EXPECT_FALSE(Render::TessellateDisjointGroups(oneGroup, vertices, indices));
    EXPECT_EQ(vertices, (std::vector<Vector2>{{1, 2}}));
    EXPECT_EQ(indices, (std::vector<int32_t>{0}));
}

TEST(TessellationDispatch, ASweepFailureIsRetriedOnceOnRoundedCoordinates) {
    const std::vector<Contour> contours = {Rect(0.4, 0.3, 100.6, 99.7), Rect(50.2, 49.6, 150.4, 150.5)};
    const FillPath path = MakePath(contours, true);

    ResetTrace();
    Render::SetInjectedSweepFailures(1);
    Mesh mesh;
    ASSERT_TRUE(Render::TessellateFillPath(&path, mesh.vertices, mesh.indices));
    EXPECT_EQ(Render::ThisThreadTessellationTrace().sweepRetries, 1);
    EXPECT_EQ(Render::ThisThreadTessellationTrace().sweepFailures, 0);
    for (const Vector2& v : mesh.vertices) {
        EXPECT_EQ(v.x, std::nearbyint(v.x));
        EXPECT_EQ(v.y, std::nearbyint(v.y));
    }
    // The rounded outline: 0.4 -> 0, 100.6 -> 101, 99.7 -> 100, 49.6 -> 50, 150.5 -> 150 (ties to even).
    const std::vector<Contour> rounded = {Rect(0, 0, 101, 100), Rect(50, 50, 150, 150)};
    EXPECT_NEAR(mesh.TriangleArea(), RectilinearArea(rounded, true), 1e-3);
    ExpectCoverageMatchesRule(mesh, rounded, true, "rounded retry");

    ResetTrace();
    Render::SetInjectedSweepFailures(2);
    std::vector<Vector2> vertices = {{9, 9}};
    std::vector<int32_t> indices = {0, 0, 0};
    EXPECT_FALSE(Render::TessellateFillPath(&path, vertices, indices));
    EXPECT_EQ(Render::ThisThreadTessellationTrace().sweepRetries, 1);
    EXPECT_EQ(Render::ThisThreadTessellationTrace().sweepFailures, 1);
    EXPECT_EQ(vertices.size(), 1u);
    EXPECT_EQ(indices.size(), 3u);
    Render::SetInjectedSweepFailures(0);
}

TEST(TessellationDispatch, SegmentPairTestToleratesOnlyShallowCrossings) {
    struct Case {
        const char* name;
        double p[4], q[4];
        bool cross;
        double slack;
    };
    const std::vector<Case> cases = {
        {"disjoint boxes", {0, 0, 10, 0}, {20, -5, 20, 5}, false, 0},
        {"deep proper crossing", {0, 0, 100, 0}, {50, -50, 50, 50}, true, 0},
        {"crossing by 4 twips is deep", {0, 0, 100, 0}, {50, -4, 50, 100}, true, 0},
        // Q pokes 1 twip through P: slack grows by the shorter length (100) times 1.
        {"crossing by 1 twip", {0, 0, 100, 0}, {50, -1, 50, 100}, false, 100},
        {"shared end point", {0, 0, 100, 0}, {100, 0, 100, 100}, false, 0},
        {"end point on the other segment", {0, 0, 100, 0}, {50, 0, 50, 100}, false, 0},
        {"equal segments", {0, 0, 100, 50}, {0, 0, 100, 50}, true, 0},
        {"reversed equal segments", {0, 0, 100, 50}, {100, 50, 0, 0}, true, 0},
        {"collinear overlap", {0, 0, 100, 0}, {50, 0, 150, 0}, true, 0},
        {"collinear touching at an end", {0, 0, 100, 0}, {100, 0, 150, 0}, false, 0},
        {"collinear apart", {0, 0, 100, 0}, {101, 0, 150, 0}, false, 0},
        {"parallel apart", {0, 0, 100, 0}, {0, 1, 100, 1}, false, 0},
    };
    for (const Case& c : cases) {
        double slack = 0.5;
        EXPECT_EQ(Render::FastFillTessellator::SegmentsCross(c.p[0], c.p[1], c.p[2], c.p[3], c.q[0], c.q[1], c.q[2],
                                                             c.q[3], slack),
                  c.cross)
            << c.name;
        EXPECT_NEAR(slack, 0.5 + c.slack, 1e-9) << c.name;
    }
}

TEST(TessellationDispatch, ConvexFanMergesNearPointsAndSkipsSlivers) {
    struct Case {
        const char* name;
        std::vector<Vector2> points;
        bool fanned;
        size_t vertices;
        size_t triangles;
    };
    const std::vector<Case> cases = {
        {"square with points on its edges",
         {{0, 0}, {50, 0}, {100, 0}, {100, 50}, {100, 100}, {50, 100}, {0, 100}, {0, 50}},
         true,
         8,
         4},
        {"near duplicates merged", {{0, 0}, {100, 0}, {100, 1e-6f}, {100, 100}, {0, 100}, {1e-6f, 0}}, true, 4, 2},
        {"clockwise triangle", {{0, 0}, {0, 100}, {100, 0}}, true, 3, 1},
        {"pentagon traced twice", {}, false, 0, 0},
        {"concave", {{0, 0}, {100, 0}, {50, 10}, {50, 100}}, false, 0, 0},
        {"infinite coordinate", {{0, 0}, {100, 0}, {std::numeric_limits<float>::infinity(), 100}}, false, 0, 0},
    };
    for (Case c : cases) {
        if (c.points.empty())
            for (int k = 0; k < 10; ++k)
                c.points.push_back({static_cast<float>(100 * std::cos(k * 1.2566370614359172)),
                                    static_cast<float>(100 * std::sin(k * 1.2566370614359172))});
        const FillContour contour{c.points, 0};
        std::vector<Vector2> vertices(2);
        std::vector<int32_t> indices;
        EXPECT_EQ(Render::TessellateConvexContour(&contour, vertices, indices), c.fanned) << c.name;
        EXPECT_EQ(vertices.size(), 2 + c.vertices) << c.name;
        EXPECT_EQ(indices.size(), 3 * c.triangles) << c.name;
        for (const int32_t i : indices) EXPECT_GE(i, 2) << c.name;
    }
}

TEST(TessellationDispatch, GroupsSplitOnlyWhenBoxesAreMoreThanTwoTwipsApart) {
    struct Case {
        double gap;
        int32_t splits, sweeps;
    };
    for (const Case& c : {Case{1.5, 0, 1}, Case{2.0, 0, 1}, Case{2.5, 1, 2}}) {
        // Two crossing pairs so that the fast path refuses; the second pair right of the first.
        const double x = 150 + c.gap;
        const std::vector<Contour> contours = {Rect(0, 0, 100, 100), Rect(50, 50, 150, 150), Rect(x, 0, x + 100, 100),
                                               Rect(x + 50, 50, x + 150, 150)};
        const FillPath path = MakePath(contours, true);
        ResetTrace();
        Mesh mesh;
        ASSERT_TRUE(Render::TessellateFillPath(&path, mesh.vertices, mesh.indices)) << c.gap;
        EXPECT_EQ(Render::ThisThreadTessellationTrace().disjointSplits, c.splits) << c.gap;
        EXPECT_EQ(Render::ThisThreadTessellationTrace().sweepRuns, c.sweeps) << c.gap;
        EXPECT_NEAR(mesh.TriangleArea(), RectilinearArea(contours, true), 1e-3) << c.gap;
    }
}

TEST(TessellationDispatch, TooManyRingsForTheFastPathAreSplitIntoGroups) {
    std::vector<Contour> contours;
    for (int i = 0; i < 4097; ++i) contours.push_back(Rect((i % 64) * 20, (i / 64) * 20, (i % 64) * 20 + 10, (i / 64) * 20 + 10));
    const FillPath path = MakePath(contours, true);
    ResetTrace();
    Mesh mesh;
    ASSERT_TRUE(Render::TessellateFillPath(&path, mesh.vertices, mesh.indices));
    const TessellationTrace t = Render::ThisThreadTessellationTrace();
    EXPECT_EQ(t.fastPaths, 0);
    EXPECT_EQ(t.disjointSplits, 1);
    EXPECT_EQ(t.convexFans, 4097);
    EXPECT_EQ(mesh.indices.size(), 4097u * 6);
    EXPECT_NEAR(mesh.TriangleArea(), 4097.0 * 100, 1e-3);

    contours.pop_back();  // 4096 rings are still within the fast path
    const FillPath fewer = MakePath(contours, true);
    ResetTrace();
    Mesh again;
    ASSERT_TRUE(Render::TessellateFillPath(&fewer, again.vertices, again.indices));
    EXPECT_EQ(Render::ThisThreadTessellationTrace().fastPaths, 1);
    EXPECT_NEAR(again.TriangleArea(), 4096.0 * 100, 1e-3);
}

TEST(TessellationDispatch, HostileCoordinatesNeverBreakTheOutput) {
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const float big = 3e38f;
    const std::vector<std::vector<std::vector<Vector2>>> cases = {
        {{{0, 0}, {100, 0}, {nan, 50}, {100, 100}, {0, 100}}},
        {{{0, 0}, {100, 0}, {100, 100}, {0, 100}}, {{inf, 0}, {1, 1}, {2, 2}}, {{0, 0}, {0, 0}, {0, 0}}, {}},
        {{{-big, -big}, {big, -big}, {big, big}, {-big, big}}, {{-big, 0}, {big, 0}, {0, big}}},
        {{{0, 0}, {10, 10}, {10, 0}, {0, 10}}, {{0, 0}, {10, 10}, {10, 0}, {0, 10}}, {{5, 5}, {5, 5}, {6, 5}},
         {{0, 0}, {1e-7f, 0}, {0, 1e-7f}}},
    };
    for (size_t k = 0; k < cases.size(); ++k) {
        FillPath path;
        path.nonZero = (k % 2) == 0;
        for (const auto& pts : cases[k]) path.contours.push_back(std::make_shared<FillContour>(FillContour{pts, 0}));
        path.contours.push_back(nullptr);
        Mesh mesh;
        Render::TessellateFillPath(&path, mesh.vertices, mesh.indices);
        EXPECT_TRUE(mesh.IndicesValid()) << k;
    }
    // The NaN point of the first case is left out by the sweep: the rest is the square.
    FillPath path;
    path.contours.push_back(std::make_shared<FillContour>(FillContour{cases[0][0], 0}));
    Mesh mesh;
    ASSERT_TRUE(Render::TessellateFillPath(&path, mesh.vertices, mesh.indices));
    EXPECT_NEAR(mesh.TriangleArea(), 10000.0, 1e-3);
}

TEST(TessellationDispatch, ThreadsTessellatingAtOnceGetTheSameTriangles) {
    const std::vector<Contour> contours = {Rect(0, 0, 300, 300), Reversed(Rect(50, 50, 250, 250)), Rect(100, 100, 200, 200),
                                           Rect(400, 0, 500, 100), Rect(450, 50, 550, 150), LShape};
    const FillPath path = MakePath(contours, true);
    Mesh reference;
    ASSERT_TRUE(Render::TessellateFillPath(&path, reference.vertices, reference.indices));
    std::vector<Mesh> results(4);
    std::vector<std::thread> threads;
    for (Mesh& m : results)
        threads.emplace_back([&path, &m] {
            for (int i = 0; i < 20; ++i) {
                m.vertices.clear();
                m.indices.clear();
                Render::TessellateFillPath(&path, m.vertices, m.indices);
            }
        });
    for (std::thread& t : threads) t.join();
    for (const Mesh& m : results) {
        EXPECT_EQ(m.vertices, reference.vertices);
        EXPECT_EQ(m.indices, reference.indices);
    }
}

}  // namespace
