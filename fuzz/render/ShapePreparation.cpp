// Shape preparation over shapes read by the SWF reader from fuzz-made DefineShape bodies
// (the input layout of the MeshBuilder target, so its seeds serve here too): PrepareMany,
// the stepped preparation, and a build from each prepared shape, which must give exactly
// the mesh of a build without preparation. No GL: only the CPU side of the Mesh is filled.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <vector>

#include "fuzz/support/FuzzInput.h"
#include "gfx/Mesh.h"
#include "render/shapes/SwfMeshBuilder.h"
#include "swf/SwfBitReader.h"
#include "swf/shape/SwfShapeData.h"
#include "swf/shape/SwfShapeParser.h"

namespace {

using Render::SwfMeshBuilder;

void Check(bool condition) {
    if (!condition) std::abort();
}

float Pick(FuzzInput& in, std::initializer_list<float> values) {
    const uint32_t i = in.Below(uint32_t(values.size()));
    return *(values.begin() + i);
}

template <typename T>
bool SameBytes(const std::vector<T>& a, const std::vector<T>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

void CheckPrepared(const std::shared_ptr<SwfMeshBuilder::PreparedShape>& prepared) {
    if (!prepared) return;
    Check(prepared->geometry != nullptr);
    Check(prepared->fillTessellations.size() == prepared->geometry->fills.size());
    Check(prepared->memoryBytes >= 256);
    for (const auto& slot : prepared->fillTessellations) {
        if (!slot || !slot->ok) continue;
        Check(slot->indices.size() % 3 == 0);
        for (const int32_t k : slot->indices) Check(k >= 0 && size_t(k) < slot->positions.size());
    }
}

void CheckSameMesh(const std::shared_ptr<Render::ShapeMesh>& a, const std::shared_ptr<Render::ShapeMesh>& b) {
    Check((a == nullptr) == (b == nullptr));
    if (!a) return;
    Check(a->mesh && b->mesh && a->paints.size() == b->paints.size());
    Check(SameBytes(a->mesh->GetVertices(), b->mesh->GetVertices()));
    Check(SameBytes(a->mesh->GetColors(), b->mesh->GetColors()));
    Check(a->mesh->GetSubMeshCount() == b->mesh->GetSubMeshCount());
    for (int32_t i = 0; i < a->mesh->GetSubMeshCount(); ++i) {
        Check(a->mesh->GetSubmesh(i)->indices == b->mesh->GetSubmesh(i)->indices);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    const int version = int(in.Below(4)) + 1;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float tolerance = Pick(in, {1.0f, 0.25f, 5.0f, 20.0f, 0.01f, 0.0f, -1.0f, nan});
    in.Bytes(3);  // the MeshBuilder target's scale context
    const uint8_t flags = in.Byte();
    in.Byte();  // its texture size

    const std::vector<uint8_t> body = in.Bytes(size);
    std::shared_ptr<SwfShapeData> shape;
    try {
        const auto bytes = std::make_shared<const std::vector<uint8_t>>(body);
        SwfBitReader reader(bytes);
        shape = SwfShapeParser::ParseShape(reader, version, 10, 0);
    } catch (const std::exception&) {
        return 0;  // rejected by the reader: not preparation's input
    }
    if (!shape) return 0;

    const auto many = SwfMeshBuilder::PrepareMany({shape, nullptr, shape}, {tolerance, tolerance}, false);
    Check(many.has_value() && many->size() == 3);
    Check((*many)[1] == nullptr && (*many)[2] == nullptr);  // null shape; no tolerance given
    CheckPrepared((*many)[0]);

    SwfMeshBuilder::SteppedPreparation job(shape, tolerance);
    double cost = 0;
    int64_t steps = 0;
    while (!job.done) {
        const double next = job.NextStepCost();
        Check(next >= 0.0 && next <= 1.0);
        cost += next;
        job.Step();
        ++steps;
        // The geometry, then one fill per step.
        Check(steps <= 1 || size_t(steps) <= job.workItems.size() + 1);
        Check(steps < (int64_t(1) << 32));
    }
    Check(job.NextStepCost() == 0.0);
    CheckPrepared(job.result);
    if (job.result) Check(cost <= 1.0 + 1e-9);

    if ((flags & 1) == 0) {
        const auto plain = SwfMeshBuilder::Build(shape.get(), tolerance, {}, {}, nullptr);
        // A NaN tolerance never matches, so the prepared shape is dropped: still the same mesh.
        CheckSameMesh(plain, SwfMeshBuilder::Build(shape.get(), tolerance, {}, {}, (*many)[0]));
        CheckSameMesh(plain, SwfMeshBuilder::Build(shape.get(), tolerance, {}, {}, job.result));
    }
    return 0;
}
