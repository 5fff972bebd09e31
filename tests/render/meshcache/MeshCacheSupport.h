#pragma once
// Shapes, characters and mesh comparison for the mesh cache tests.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gfx/Mesh.h"
#include "render/cache/SwfMeshCache.h"
#include "swf/morph/SwfMorphShapeCharacter.h"
#include "swf/shape/SwfShapeCharacter.h"
#include "swf/shape/SwfShapeData.h"
#include "tests/render/meshbuild/MeshBuildSupport.h"

namespace MeshCacheTest {

using Rendering::SwfMeshCache;
using Rendering::ShapeMesh;

// A filled disc of quadratic arcs: its vertex count depends on the flattening tolerance.
inline std::shared_ptr<SwfShapeData> DiscShape(float radius, uint32_t rgba, float cx = 0.0f, float cy = 0.0f) {
    auto shape = std::make_shared<SwfShapeData>();
    shape->fillStyles.push_back(MeshBuildTest::SolidStyle(rgba));
    const int segments = 8;
    const double step = 2.0 * M_PI / segments;
    const double controlRadius = radius / std::cos(step / 2);
    for (int i = 0; i < segments; ++i) {
        const double a0 = i * step, a1 = (i + 1) * step, am = a0 + step / 2;
        SwfShapeEdge e;
        e.startX = float(std::round(cx + radius * std::cos(a0)));
        e.startY = float(std::round(cy + radius * std::sin(a0)));
        e.endX = float(std::round(cx + radius * std::cos(a1)));
        e.endY = float(std::round(cy + radius * std::sin(a1)));
        e.controlX = float(std::round(cx + controlRadius * std::cos(am)));
        e.controlY = float(std::round(cy + controlRadius * std::sin(am)));
        e.isCurve = true;
        e.fillStyle1 = 0;
        shape->edges.push_back(e);
    }
    return shape;
}

inline std::shared_ptr<SwfShapeData> RectShape(float x, float y, float w, float h, uint32_t rgba) {
    auto shape = std::make_shared<SwfShapeData>();
    shape->fillStyles.push_back(MeshBuildTest::SolidStyle(rgba));
    MeshBuildTest::AddRect(shape->edges, x, y, w, h, 0);
    return shape;
}

// A rectangle outlined by a line of the given width (twips), no fill.
inline std::shared_ptr<SwfShapeData> StrokedRectShape(float w, float h, int32_t width) {
    auto shape = std::make_shared<SwfShapeData>();
    shape->lineStyles.push_back(MeshBuildTest::LineStyleOf(width, 0xFF0000FFu));
    MeshBuildTest::AddRect(shape->edges, 0, 0, w, h, -1, 0);
    return shape;
}

// A character whose decoder hands out `shape` and counts its runs.
inline std::shared_ptr<SwfShapeCharacter> Character(uint16_t id, std::shared_ptr<SwfShapeData> shape,
                                                    std::shared_ptr<std::atomic<int>> decodes = nullptr) {
    auto character = std::make_shared<SwfShapeCharacter>(id);
    const uint32_t edges = shape ? uint32_t(shape->edges.size()) : 0;
    character->SetDecoder(
        [shape, decodes]() {
            if (decodes) ++*decodes;
            return shape;
        },
        edges);
    return character;
}

// Vertex streams and sub-meshes equal element by element.
inline ::testing::AssertionResult SameMesh(const ShapeMesh* a, const ShapeMesh* b) {
    if (a == nullptr || b == nullptr) return ::testing::AssertionFailure() << "a mesh is null";
    if (!a->mesh || !b->mesh) return ::testing::AssertionFailure() << "a graphics mesh is missing";
    const Gfx::Mesh& ma = *a->mesh;
    const Gfx::Mesh& mb = *b->mesh;
    if (ma.GetVertices().size() != mb.GetVertices().size()) {
        return ::testing::AssertionFailure() << "vertex counts " << ma.GetVertices().size() << " and "
                                             << mb.GetVertices().size();
    }
    for (size_t i = 0; i < ma.GetVertices().size(); ++i) {
        const auto& p = ma.GetVertices()[i];
        const auto& q = mb.GetVertices()[i];
        if (p.x != q.x || p.y != q.y || p.z != q.z) return ::testing::AssertionFailure() << "vertex " << i << " differs";
    }
    if (ma.GetColors().size() != mb.GetColors().size()) return ::testing::AssertionFailure() << "colour counts differ";
    for (size_t i = 0; i < ma.GetColors().size(); ++i) {
        const auto& p = ma.GetColors()[i];
        const auto& q = mb.GetColors()[i];
        if (p.r != q.r || p.g != q.g || p.b != q.b || p.a != q.a) {
            return ::testing::AssertionFailure() << "colour " << i << " differs";
        }
    }
    if (ma.GetSubMeshCount() != mb.GetSubMeshCount() || a->paints.size() != b->paints.size()) {
        return ::testing::AssertionFailure() << "sub-mesh counts differ";
    }
    for (int32_t s = 0; s < ma.GetSubMeshCount(); ++s) {
        if (ma.GetSubmesh(s)->indices != mb.GetSubmesh(s)->indices) {
            return ::testing::AssertionFailure() << "indices of sub-mesh " << s << " differ";
        }
        if (a->paints[size_t(s)].kind != b->paints[size_t(s)].kind ||
            a->paints[size_t(s)].stroke != b->paints[size_t(s)].stroke) {
            return ::testing::AssertionFailure() << "paint " << s << " differs";
        }
    }
    return ::testing::AssertionSuccess();
}

inline std::shared_ptr<ShapeMesh> DirectBuild(const std::shared_ptr<SwfShapeData>& shape, float tolerance) {
    return Render::SwfMeshBuilder::Build(shape.get(), tolerance, {}, {}, nullptr);
}

}  // namespace MeshCacheTest
