// Mesh building over shapes read by the SWF reader from fuzz-made DefineShape bodies
// (versions 1-4), with fuzz-chosen tolerance, scale context, winding override, texture
// providers and a script-drawn triangle batch. No GL: only the CPU side of the Mesh is
// filled. Besides the sanitizers it checks the invariants of a returned ShapeMesh.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <limits>
#include <memory>
#include <vector>

#include "fuzz/support/FuzzInput.h"
#include "gfx/Mesh.h"
#include "gfx/Texture.h"
#include "render/shapes/MeshValidation.h"
#include "render/shapes/SwfMeshBuilder.h"
#include "swf/SwfBitReader.h"
#include "swf/shape/SwfShapeData.h"
#include "swf/shape/SwfShapeParser.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

float Pick(FuzzInput& in, std::initializer_list<float> values) {
    const uint32_t i = in.Below(uint32_t(values.size()));
    return *(values.begin() + i);
}

void CheckMesh(const std::shared_ptr<Render::ShapeMesh>& result) {
    if (!result) return;
    Check(result->mesh != nullptr);
    const Gfx::Mesh& mesh = *result->mesh;
    Check(mesh.GetVertexCount() > 0);
    Check(size_t(mesh.GetSubMeshCount()) == result->paints.size());
    const auto& v = mesh.GetVertices();
    for (const auto& p : v) Check(Render::IsValidMeshPosition(p));
    for (int32_t i = 0; i < mesh.GetSubMeshCount(); ++i) {
        const Gfx::Submesh* sm = mesh.GetSubmesh(i);
        Check(sm != nullptr && !sm->indices.empty() && sm->indices.size() % 3 == 0);
        for (const int32_t k : sm->indices) Check(k >= 0 && size_t(k) < v.size());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    const int version = int(in.Below(4)) + 1;
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const float tolerance = Pick(in, {1.0f, 0.25f, 5.0f, 20.0f, 0.01f, 0.0f, -1.0f, nan});
    const float scaleX = Pick(in, {1.0f, 2.0f, 0.5f, 0.0f, nan, inf, 1e-6f, 1e6f});
    const float scaleY = Pick(in, {1.0f, 2.0f, 0.5f, -1.0f, 3.0f, 1e-6f});
    const float shear = Pick(in, {0.0f, 0.5f, -0.9f, 1.0f, nan, 0.999999f});
    const uint8_t flags = in.Byte();
    const int32_t textureSize = int32_t(in.Below(4)) * 7;  // 0: a 1x1 texture after clamping

    const std::vector<uint8_t> body = in.Bytes(size);
    std::shared_ptr<SwfShapeData> shape;
    try {
        const auto bytes = std::make_shared<const std::vector<uint8_t>>(body);
        SwfBitReader reader(bytes);
        shape = SwfShapeParser::ParseShape(reader, version, 10, 0);
    } catch (const std::exception&) {
        return 0;  // rejected by the reader: not the builder's input
    }
    if (!shape) return 0;

    const auto texture = std::make_shared<Gfx::Texture2D>(textureSize, textureSize + 1, Gfx::TextureFormat::RGBA8,
                                                          false, false);
    Render::BitmapProvider bitmaps;
    Render::GradientRampProvider gradients;
    if (flags & 1) bitmaps = [&](uint16_t id) { return id % 3 ? texture : nullptr; };
    if (flags & 2) gradients = [&](const std::shared_ptr<SwfGradient>&) { return texture; };

    std::vector<std::string> warnings;
    const Render::MeshDiagnostics sink = [&](const std::string& m) { warnings.push_back(m); };
    using Render::SwfMeshBuilder;
    switch ((flags >> 2) & 3) {
        case 0:
            CheckMesh(SwfMeshBuilder::Build(shape.get(), tolerance, bitmaps, gradients, nullptr));
            break;
        case 1:
            CheckMesh(SwfMeshBuilder::BuildScaled(shape.get(), tolerance, bitmaps, gradients, nullptr, false, sink,
                                                  scaleX, scaleY, shear, nullptr));
            break;
        case 2: {
            auto reuse = std::make_shared<Render::ShapeMesh>();
            for (int round = 0; round < 2; ++round) {
                const auto r = SwfMeshBuilder::BuildWithOptions(shape.get(), tolerance, bitmaps, gradients, reuse,
                                                                true, sink, scaleX, scaleY, shear, (flags & 16) != 0);
                CheckMesh(r);
                Check(!r || r == reuse);
            }
            break;
        }
        default: {
            // A batch over the edge end points, with fuzz indices and coordinates.
            auto batch = std::make_shared<Render::MeshTriangleBatch>();
            batch->layer = int32_t(flags >> 5) - 1;
            batch->fillStyle = int32_t(flags >> 4) - 2;
            for (const auto& e : shape->edges) {
                batch->vertices.push_back({e.endX, e.endY});
                batch->uvs.push_back({e.controlX / 1000, e.controlY / 1000});
                batch->ts.push_back(e.startX / 100);
                batch->indices.push_back(int32_t(batch->indices.size() * 7 % (shape->edges.size() + 1)) - 0);
            }
            batch->hasT = (flags & 16) != 0;
            if ((flags & 32) && !batch->uvs.empty()) batch->uvs.pop_back();
            CheckMesh(SwfMeshBuilder::BuildWithBatches(shape.get(), tolerance, bitmaps, gradients, {batch}, nullptr,
                                                       false, sink));
            break;
        }
    }
    return 0;
}
