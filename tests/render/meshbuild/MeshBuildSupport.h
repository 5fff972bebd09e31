#pragma once
// Small shapes made edge by edge, and measures of a built mesh computed from its arrays.

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "gfx/Mesh.h"
#include "render/shapes/SwfMeshBuilder.h"
#include "swf/shape/SwfShapeData.h"

namespace MeshBuildTest {

using Render::Vector2;

inline SwfShapeEdge Edge(float x0, float y0, float x1, float y1, int32_t fill0, int32_t fill1, int32_t line,
                         int32_t path = 0, int32_t layer = 0) {
    SwfShapeEdge e;
    e.startX = x0;
    e.startY = y0;
    e.endX = x1;
    e.endY = y1;
    e.controlX = (x0 + x1) / 2;
    e.controlY = (y0 + y1) / 2;
    e.fillStyle0 = fill0;
    e.fillStyle1 = fill1;
    e.lineStyle = line;
    e.subpath = path;
    e.styleGroup = layer;
    return e;
}

// Axis-aligned rectangle walked clockwise on screen.
inline void AddRect(std::vector<SwfShapeEdge>& edges, float x, float y, float w, float h, int32_t fill,
                    int32_t line = -1, int32_t path = 0, int32_t layer = 0) {
    edges.push_back(Edge(x, y, x + w, y, -1, fill, line, path, layer));
    edges.push_back(Edge(x + w, y, x + w, y + h, -1, fill, line, path, layer));
    edges.push_back(Edge(x + w, y + h, x, y + h, -1, fill, line, path, layer));
    edges.push_back(Edge(x, y + h, x, y, -1, fill, line, path, layer));
}

inline std::shared_ptr<SwfFillStyle> SolidStyle(uint32_t rgba) {
    auto s = std::make_shared<SwfFillStyle>();
    s->color = rgba;
    return s;
}

inline std::shared_ptr<SwfLineStyle> LineStyleOf(int32_t width, uint32_t rgba, uint8_t cap = 0) {
    auto s = std::make_shared<SwfLineStyle>();
    s->width = width;
    s->color = rgba;
    s->startCap = s->endCap = cap;
    return s;
}

// Sum of unsigned triangle areas of one sub-mesh, in square pixels.
inline double SubmeshArea(const Gfx::Mesh& mesh, int32_t submesh) {
    const Gfx::Submesh* sm = mesh.GetSubmesh(submesh);
    if (sm == nullptr) return -1;
    const auto& v = mesh.GetVertices();
    double sum = 0;
    for (size_t t = 0; t + 2 < sm->indices.size(); t += 3) {
        const auto& a = v[size_t(sm->indices[t])];
        const auto& b = v[size_t(sm->indices[t + 1])];
        const auto& c = v[size_t(sm->indices[t + 2])];
        sum += std::fabs((double(b.x) - a.x) * (double(c.y) - a.y) - (double(c.x) - a.x) * (double(b.y) - a.y)) / 2;
    }
    return sum;
}

struct Extent {
    double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
};

inline Extent SubmeshExtent(const Gfx::Mesh& mesh, int32_t submesh) {
    Extent e;
    const Gfx::Submesh* sm = mesh.GetSubmesh(submesh);
    if (sm == nullptr) return e;
    for (const int32_t i : sm->indices) {
        const auto& p = mesh.GetVertices()[size_t(i)];
        e.minX = std::min(e.minX, double(p.x));
        e.maxX = std::max(e.maxX, double(p.x));
        e.minY = std::min(e.minY, double(p.y));
        e.maxY = std::max(e.maxY, double(p.y));
    }
    return e;
}

}  // namespace MeshBuildTest
