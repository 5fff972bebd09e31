// Drives Mesh editing with arbitrary calls and arguments (no GL context): no
// call may crash, and an accepted index list always references existing vertices.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/support/FuzzInput.h"
#include "gfx/Mesh.h"

namespace {


void CheckInvariants(const Gfx::Mesh& mesh)
{
    for (int32_t sub = 0; sub < mesh.GetSubMeshCount(); ++sub)
        if (mesh.GetSubmesh(sub) == nullptr) std::abort();
    if (mesh.GetColors().size() != 0 && mesh.GetColors().size() != mesh.GetVertices().size()) std::abort();
    for (int32_t c = 0; c < Gfx::Mesh::UvChannelCount; ++c) {
        size_t n = mesh.GetUVs(c).size();
        if (n != 0 && n != mesh.GetVertices().size()) std::abort();
        int32_t d = mesh.GetUVDimension(c);
        if (d != 0 && d != 2 && d != 3) std::abort();
        if (n != 0 && d == 0) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput in(data, size);
    Gfx::Mesh mesh;
    int steps = 0;
    while (!in.Empty() && steps++ < 64) {
        switch (in.Byte() % 13) {
        case 0: {
            std::vector<Gfx::Vector3> v(in.Byte() % 40);
            for (auto& p : v) p = {in.Float(), in.Float(), in.Float()};
            mesh.SetVertices(v);
            break;
        }
        case 1: mesh.SetColors(std::vector<Color32>(in.Byte() % 40, Color32{1, 2, 3, 4})); break;
        case 2: mesh.SetUVs(in.Small(-2, 24), std::vector<Gfx::Vector2>(in.Byte() % 40)); break;
        case 3: mesh.SetUVs(in.Small(-2, 24), std::vector<Gfx::Vector3>(in.Byte() % 40)); break;
        case 4: mesh.SetSubMeshCount(in.Small(-2, 24)); break;
        case 5: {
            std::vector<int32_t> indices(in.Byte() % 24);
            for (auto& i : indices) i = in.Small(-2, 24);
            auto topology = static_cast<Gfx::MeshTopology>(in.Byte() % 7);
            const int32_t submesh = in.Small(-2, 24);
            const bool bounds = in.Byte() & 1;
            const int32_t base = in.Small(-2, 24);
            const Gfx::Submesh* prior = mesh.GetSubmesh(submesh);
            const bool same = prior != nullptr && prior->indices == indices && prior->baseVertex == base &&
                              prior->topology == topology;
            mesh.SetIndices(indices, topology, submesh, bounds, base);
            const Gfx::Submesh* s = mesh.GetSubmesh(submesh);
            if (!same && s != nullptr && s->indices == indices && s->baseVertex == base && s->topology == topology) {
                for (int32_t i : s->indices) {
                    int64_t v = static_cast<int64_t>(s->baseVertex) + i;
                    if (i < 0 || v < 0 || v >= static_cast<int64_t>(mesh.GetVertices().size())) std::abort();
                }
            }
            break;
        }
        case 6: mesh.SetIndexFormat(static_cast<Gfx::IndexFormat>(in.Byte() & 1)); break;
        case 7: mesh.MarkDynamic(); break;
        case 8: mesh.UploadMeshData(in.Byte() & 1); break;
        case 9: mesh.RecalculateBounds(); break;
        case 10: mesh.Clear(in.Byte() & 1); break;
        case 11: mesh.EnsureUploaded(); break;  // no context: nothing to do, nothing to crash
        case 12: {
            Gfx::Color c{in.Float(), in.Float(), in.Float(), in.Float()};
            (void)c.ToColor32();
            (void)Gfx::QuadsToTriangles(std::vector<int32_t>(in.Byte() % 17, in.Small(-2, 24)));
            break;
        }
        }
        (void)mesh.GetVertexCount();
        CheckInvariants(mesh);
    }
    return 0;
}
