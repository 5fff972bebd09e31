#pragma once
// Measures of a triangle list made by the outliner, computed independently of it: the
// area of the union of the triangles (exact per column, so overlaps count once) and
// point coverage.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "render/shapes/ShapeVector.h"

namespace RenderTest {

using Render::Vector2;

struct Outline {
    std::vector<Vector2> vertices;
    std::vector<int32_t> indices;

    size_t TriangleCount() const { return indices.size() / 3; }
    Vector2 Corner(size_t triangle, int k) const { return vertices[size_t(indices[triangle * 3 + size_t(k)])]; }

    bool IndicesValid() const {
        if (indices.size() % 3 != 0) return false;
        for (const int32_t i : indices) {
            if (i < 0 || size_t(i) >= vertices.size()) return false;
        }
        return true;
    }

    bool Covers(Vector2 p) const {
        for (size_t t = 0; t < TriangleCount(); ++t) {
            const Vector2 a = Corner(t, 0), b = Corner(t, 1), c = Corner(t, 2);
            const double d1 = double(b.x - a.x) * (p.y - a.y) - double(b.y - a.y) * (p.x - a.x);
            const double d2 = double(c.x - b.x) * (p.y - b.y) - double(c.y - b.y) * (p.x - b.x);
            const double d3 = double(a.x - c.x) * (p.y - c.y) - double(a.y - c.y) * (p.x - c.x);
            const bool neg = d1 < 0 || d2 < 0 || d3 < 0;
            const bool pos = d1 > 0 || d2 > 0 || d3 > 0;
            if (!(neg && pos)) return true;
        }
        return false;
    }

    // Sum of the triangles' unsigned areas (equals the union when nothing overlaps).
    double TriangleAreaSum() const {
        double sum = 0;
        for (size_t t = 0; t < TriangleCount(); ++t) {
            const Vector2 a = Corner(t, 0), b = Corner(t, 1), c = Corner(t, 2);
            sum += std::fabs((double(b.x) - a.x) * (double(c.y) - a.y) - (double(c.x) - a.x) * (double(b.y) - a.y)) / 2;
        }
        return sum;
    }

    // Area of the union: for each thin column the covered y-intervals are merged exactly;
    // only the column width (midpoint rule) approximates.
    double UnionArea(double columnWidth = 0.02) const {
        if (TriangleCount() == 0) return 0;
        double minX = 1e300, maxX = -1e300;
        for (const int32_t i : indices) {
            minX = std::min(minX, double(vertices[size_t(i)].x));
            maxX = std::max(maxX, double(vertices[size_t(i)].x));
        }
        double area = 0;
        std::vector<std::pair<double, double>> spans;
        for (double x = minX + columnWidth / 2; x < maxX; x += columnWidth) {
            spans.clear();
            for (size_t t = 0; t < TriangleCount(); ++t) {
                double lo = 1e300, hi = -1e300;
                for (int k = 0; k < 3; ++k) {
                    const Vector2 p = Corner(t, k), q = Corner(t, (k + 1) % 3);
                    const double x0 = p.x, x1 = q.x;
                    if ((x0 <= x && x <= x1) || (x1 <= x && x <= x0)) {
                        const double y = x0 == x1 ? double(p.y) : p.y + (q.y - double(p.y)) * (x - x0) / (x1 - x0);
                        lo = std::min(lo, y);
                        hi = std::max(hi, y);
                        if (x0 == x1) {
                            lo = std::min(lo, double(q.y));
                            hi = std::max(hi, double(q.y));
                        }
                    }
                }
                if (lo < hi) spans.emplace_back(lo, hi);
            }
            std::sort(spans.begin(), spans.end());
            double covered = 0, end = -1e300;
            for (const auto& [lo, hi] : spans) {
                if (lo > end) {
                    covered += hi - lo;
                    end = hi;
                } else if (hi > end) {
                    covered += hi - end;
                    end = hi;
                }
            }
            area += covered * columnWidth;
        }
        return area;
    }
};

// Distance from p to the segment ab.
inline double SegmentDistance(Vector2 p, Vector2 a, Vector2 b) {
    const double dx = double(b.x) - a.x, dy = double(b.y) - a.y;
    const double len2 = dx * dx + dy * dy;
    double t = len2 > 0 ? ((double(p.x) - a.x) * dx + (double(p.y) - a.y) * dy) / len2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    const double ex = a.x + t * dx - p.x, ey = a.y + t * dy - p.y;
    return std::sqrt(ex * ex + ey * ey);
}

// The quadratic curve in double precision.
inline void CurvePoint(Vector2 s, Vector2 c, Vector2 e, double t, double& x, double& y) {
    const double u = 1 - t;
    x = u * u * s.x + 2 * u * t * c.x + t * t * e.x;
    y = u * u * s.y + 2 * u * t * c.y + t * t * e.y;
}

}  // namespace RenderTest
