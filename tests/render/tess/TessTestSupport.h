#pragma once
// Independent geometry for checking tessellator output: contour building, winding
// numbers by ray crossing, triangle areas and point-in-triangle tests.

#include <cmath>
#include <cstdint>
#include <vector>

#include "render/tess/Tess.h"

namespace TessTest {

using LibTessDotNet::ContourPoint;
using LibTessDotNet::WindingRule;

struct P {
    double x, y;
};
using Contour = std::vector<P>;

inline std::vector<ContourPoint> ToPoints(const Contour& c, uint64_t firstData = 0) {
    std::vector<ContourPoint> out;
    for (size_t i = 0; i < c.size(); ++i)
        out.push_back({static_cast<float>(c[i].x), static_cast<float>(c[i].y), 0.0f, firstData + i});
    return out;
}

inline Contour Reversed(Contour c) { return Contour(c.rbegin(), c.rend()); }

inline Contour Rect(double x0, double y0, double x1, double y1) {  // counter-clockwise
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

inline double SignedArea(const Contour& c) {
    double a = 0;
    for (size_t i = 0; i < c.size(); ++i) {
        const P& p = c[i];
        const P& q = c[(i + 1) % c.size()];
        a += p.x * q.y - p.y * q.x;
    }
    return a * 0.5;
}

// Winding number of the contours around (x, y): +1 for each counter-clockwise turn.
inline int Winding(const std::vector<Contour>& contours, double x, double y) {
    int w = 0;
    for (const Contour& c : contours) {
        for (size_t i = 0; i < c.size(); ++i) {
            const P& a = c[i];
            const P& b = c[(i + 1) % c.size()];
            if (a.y <= y) {
                if (b.y > y && (b.x - a.x) * (y - a.y) - (x - a.x) * (b.y - a.y) > 0) ++w;
            } else {
                if (b.y <= y && (b.x - a.x) * (y - a.y) - (x - a.x) * (b.y - a.y) < 0) --w;
            }
        }
    }
    return w;
}

inline bool Inside(WindingRule rule, int n) {
    switch (rule) {
        case WindingRule::Odd: return (n % 2) != 0;
        case WindingRule::NonZero: return n != 0;
        case WindingRule::Positive: return n > 0;
        case WindingRule::Negative: return n < 0;
        case WindingRule::AbsGeqTwo: return n >= 2 || n <= -2;
    }
    return false;
}

inline double DistanceToSegment(const P& p, const P& a, const P& b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double len2 = dx * dx + dy * dy;
    double t = len2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2 : 0;
    t = t < 0 ? 0 : (t > 1 ? 1 : t);
    const double ex = a.x + t * dx - p.x, ey = a.y + t * dy - p.y;
    return std::sqrt(ex * ex + ey * ey);
}

inline double DistanceToContours(const std::vector<Contour>& contours, const P& p) {
    double best = 1e300;
    for (const Contour& c : contours)
        for (size_t i = 0; i < c.size(); ++i) best = std::fmin(best, DistanceToSegment(p, c[i], c[(i + 1) % c.size()]));
    return best;
}

struct Triangle {
    P a, b, c;
};

inline double TriangleArea(const Triangle& t) {
    return 0.5 * ((t.b.x - t.a.x) * (t.c.y - t.a.y) - (t.c.x - t.a.x) * (t.b.y - t.a.y));
}

// Edge functions scaled to distances; margin > 0 shrinks the triangle, < 0 grows it.
inline bool InTriangle(const Triangle& t, const P& p, double margin) {
    const P v[3] = {t.a, t.b, t.c};
    const double orient = TriangleArea(t) >= 0 ? 1.0 : -1.0;
    for (int i = 0; i < 3; ++i) {
        const P& a = v[i];
        const P& b = v[(i + 1) % 3];
        const double len = std::hypot(b.x - a.x, b.y - a.y);
        if (len == 0) return false;
        const double d = orient * ((b.x - a.x) * (p.y - a.y) - (p.x - a.x) * (b.y - a.y)) / len;
        if (d < margin) return false;
    }
    return true;
}

struct Result {
    bool present = false;
    int32_t elementCount = 0;
    int32_t vertexCount = 0;
    std::vector<ContourPoint> vertices;
    std::vector<int32_t> elements;
    std::vector<Triangle> triangles;  // for Faces with polySize 3
};

inline Result RunTess(const std::vector<Contour>& contours, WindingRule rule,
                  LibTessDotNet::ElementKind kind = LibTessDotNet::ElementKind::Faces, int32_t polySize = 3,
                  bool skipZeroArea = false) {
    LibTessDotNet::Tess tess;
    tess.SkipZeroAreaFaces = skipZeroArea;
    tess.ReturnMeshToPools = true;
    uint64_t data = 0;
    for (const Contour& c : contours) {
        tess.AddContour(ToPoints(c, data));
        data += c.size();
    }
    tess.Tessellate(rule, kind, polySize);
    Result r;
    r.present = tess.Vertices() != nullptr && tess.Elements() != nullptr;
    r.elementCount = tess.ElementCount();
    r.vertexCount = tess.VertexCount();
    if (tess.Vertices()) r.vertices = *tess.Vertices();
    if (tess.Elements()) r.elements = *tess.Elements();
    if (kind == LibTessDotNet::ElementKind::Faces && polySize == 3 && r.present) {
        for (int32_t i = 0; i + 2 < static_cast<int32_t>(r.elements.size()); i += 3) {
            Triangle t;
            P* corners[3] = {&t.a, &t.b, &t.c};
            for (int k = 0; k < 3; ++k) {
                const ContourPoint& v = r.vertices.at(static_cast<size_t>(r.elements.at(static_cast<size_t>(i + k))));
                *corners[k] = {v.x, v.y};
            }
            r.triangles.push_back(t);
        }
    }
    return r;
}

inline double TotalArea(const std::vector<Triangle>& ts) {
    double a = 0;
    for (const Triangle& t : ts) a += std::fabs(TriangleArea(t));
    return a;
}

}  // namespace TessTest
