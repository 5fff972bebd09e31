// Point-in-glyph tests: the even-odd rule over straight and curved edges, edges without a
// fill side, rays that pass exactly through vertices and curve extremes, and agreement with
// the shapes' own exact hit test on random outlines.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "display/SwfShapeHitIndex.h"
#include "display/text/GlyphOutline.h"
#include "swf/shape/SwfShapeData.h"

namespace {

using Display::GlyphOutline;

// Glyph outlines edge by edge, in font units; every edge fills its right side (fill 1 = 0)
// unless told otherwise.
struct Outline {
    SwfShapeData data;
    double x = 0, y = 0;
    int32_t fill0 = -1, fill1 = 0;

    Outline() { data.fillStyles.push_back(std::make_shared<SwfFillStyle>()); }
    Outline& Sides(int32_t f0, int32_t f1) {
        fill0 = f0, fill1 = f1;
        return *this;
    }
    Outline& Move(double nx, double ny) {
        x = nx, y = ny;
        return *this;
    }
    Outline& Line(double nx, double ny) { return Edge(false, (x + nx) / 2, (y + ny) / 2, nx, ny); }
    Outline& Curve(double cx, double cy, double nx, double ny) { return Edge(true, cx, cy, nx, ny); }
    Outline& Polygon(const std::vector<std::pair<double, double>>& points) {
        Move(points.front().first, points.front().second);
        for (size_t i = 1; i <= points.size(); ++i)
            Line(points[i % points.size()].first, points[i % points.size()].second);
        return *this;
    }

private:
    Outline& Edge(bool curve, double cx, double cy, double nx, double ny) {
        SwfShapeEdge e;
        e.startX = float(x), e.startY = float(y), e.controlX = float(cx), e.controlY = float(cy);
        e.endX = float(nx), e.endY = float(ny), e.isCurve = curve;
        e.fillStyle0 = fill0, e.fillStyle1 = fill1;
        data.edges.push_back(e);
        x = nx, y = ny;
        return *this;
    }
};

struct Probe {
    double x, y;
    bool inside;
    const char* what;
};

void ExpectProbes(const Outline& outline, std::initializer_list<Probe> probes) {
    for (const Probe& p : probes)
        EXPECT_EQ(GlyphOutline::ContainsPoint(outline.data, p.x, p.y), p.inside)
            << p.what << " (" << p.x << ", " << p.y << ")";
}

}  // namespace

TEST(GlyphOutline, StraightContoursFollowTheEvenOddRule) {
    Outline ring;
    ring.Polygon({{0, -800}, {800, -800}, {800, 0}, {0, 0}});
    ring.Polygon({{200, -600}, {600, -600}, {600, -200}, {200, -200}});  // same direction: a hole only under even-odd
    ExpectProbes(ring, {
                           {100, -400, true, "left band"},
                           {700, -100, true, "lower right band"},
                           {400, -400, false, "counter"},
                           {-1, -400, false, "left of the glyph"},
                           {801, -400, false, "right of the glyph"},
                           {400, -801, false, "above the glyph"},
                       });
}

TEST(GlyphOutline, EdgesThatFillNeitherSideAreIgnoredAndEitherSideCounts) {
    Outline none;
    none.Sides(-1, -1).Polygon({{0, 0}, {100, 0}, {100, 100}, {0, 100}});
    ExpectProbes(none, {{50, 50, false, "no fill side"}});
    Outline left;
    left.Sides(0, -1).Polygon({{0, 0}, {100, 0}, {100, 100}, {0, 100}});
    ExpectProbes(left, {{50, 50, true, "fill on the left side"}});
    // A square of filled edges with a stray unfilled edge across it.
    Outline stray;
    stray.Polygon({{0, 0}, {100, 0}, {100, 100}, {0, 100}});
    stray.Sides(-1, -1).Move(-50, 50).Line(200, 60);
    ExpectProbes(stray, {{50, 40, true, "above the stray edge"}, {50, 70, true, "below the stray edge"}});
}

TEST(GlyphOutline, CurvesCrossTheRayWhereTheirParameterSaysSo) {
    // Lens between a curve and its chord: y(t) = -1000 t (1 - t) · 2, x(t) = 1000 t.
    Outline lens;
    lens.Move(0, 0).Curve(500, -1000, 1000, 0).Line(0, 0);
    ExpectProbes(lens, {
                           {500, -400, true, "under the apex"},
                           {500, -499, true, "just under the apex"},
                           {500, -501, false, "just over the apex"},
                           {200, -300, true, "inside near the left end"},
                           {200, -340, false, "outside near the left end"},
                           {200, -500, false, "level with the apex, left of it"},
                           {700, -500, false, "level with the apex, right of it"},
                           {1100, -10, false, "right of the lens"},
                       });
    // y linear in t (the quadratic term vanishes): x(t) = 2000 t (1 - t), y = -1000 t.
    Outline bulge;
    bulge.Move(0, 0).Curve(1000, -500, 0, -1000).Line(0, 0);
    ExpectProbes(bulge, {
                            {250, -500, true, "inside the bulge"},
                            {499, -500, true, "just inside its widest point"},
                            {501, -500, false, "just outside its widest point"},
                            {300, -100, false, "outside near the bottom"},
                        });
}

TEST(GlyphOutline, RayThroughAVertexWhereACurveMeetsAStraightEdgeCrossesOnce) {
    // The same notch in both directions; the probe is level with the vertex (512, -256)
    // where a straight edge and a curve meet.
    Outline forward;
    forward.Move(0, 0).Line(512, 0).Line(512, -256).Curve(512, -512, 0, -512).Line(0, 0);
    Outline backward;
    backward.Move(0, 0).Line(0, -512).Curve(512, -512, 512, -256).Line(512, 0).Line(0, 0);
    for (const Outline* notch : {&forward, &backward}) {
        ExpectProbes(*notch, {
                                 {256, -256, true, "level with the vertex, inside"},
                                 {600, -256, false, "level with the vertex, outside"},
                                 {-10, -256, false, "level with the vertex, left"},
                                 {256, -512, false, "level with the top edge"},
                                 {256, 0, false, "level with the bottom edge"},
                             });
    }
    // Two curves meeting at the probe's height, and a curve's apex exactly on it.
    Outline drop;
    drop.Move(0, 0).Curve(400, 0, 400, -300).Curve(400, -600, 0, -600).Line(0, 0);
    ExpectProbes(drop, {{200, -300, true, "level with the joint of two curves"}});
}

TEST(GlyphOutline, AgreesWithTheShapeHitTestOnRandomOutlinesAwayFromTheirEdges) {
    std::mt19937 random(20261216);
    std::uniform_real_distribution<double> coordinate(-1000.0, 1000.0);
    std::uniform_int_distribution<int> edgeCount(3, 9), contourCount(1, 3), coin(0, 1);
    int compared = 0, inside = 0;
    for (int shape = 0; shape < 200; ++shape) {
        Outline outline;
        const int contours = contourCount(random);
        for (int c = 0; c < contours; ++c) {
            const double sx = coordinate(random), sy = coordinate(random);
            outline.Move(sx, sy);
            const int edges = edgeCount(random);
            for (int e = 0; e < edges; ++e) {
                const bool last = e + 1 == edges;
                const double nx = last ? sx : coordinate(random), ny = last ? sy : coordinate(random);
                if (coin(random))
                    outline.Curve(coordinate(random), coordinate(random), nx, ny);
                else
                    outline.Line(nx, ny);
            }
        }
        for (int probe = 0; probe < 100; ++probe) {
            const float px = float(coordinate(random)), py = float(coordinate(random));
            // The reference fills by the shape's rule; a plain even-odd shape matches the glyph rule.
            const bool expected = HitTestShapeGeometry(outline.data, {px, py}, 0.0f);
            bool stable = true;
            for (const ShapePoint d :
                 {ShapePoint{0.5f, 0}, ShapePoint{-0.5f, 0}, ShapePoint{0, 0.5f}, ShapePoint{0, -0.5f}})
                stable = stable && HitTestShapeGeometry(outline.data, {px + d.x, py + d.y}, 0.0f) == expected;
            if (!stable) continue;
            ++compared;
            inside += expected;
            ASSERT_EQ(GlyphOutline::ContainsPoint(outline.data, px, py), expected)
                << "shape " << shape << " point (" << px << ", " << py << ")";
        }
    }
    EXPECT_GT(compared, 15000);
    EXPECT_GT(inside, 2000);
}
