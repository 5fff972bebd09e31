#include "render/shapes/MeshValidation.h"

#include <atomic>
#include <cmath>

#include "base/core/Exception.h"
#include "gfx/Mesh.h"
#include "render/shapes/SwfMeshBuilder.h"

namespace Render {

namespace {

std::atomic<int32_t> injectedRefusals{0};

bool InRange(float v, float limit) { return v >= -limit && v <= limit; }

bool VertexValid(const MeshScratch& s, size_t i) {
    if (!IsValidMeshPosition(s.positions[i])) return false;
    return s.useUv3 ? IsValidMeshTexcoord(s.uv3[i]) : IsValidMeshTexcoord(s.uv2[i]);
}

}  // namespace

bool IsValidMeshPosition(const Gfx::Vector3& p) {
    return InRange(p.x, MaxMeshCoordinate) && InRange(p.y, MaxMeshCoordinate) && InRange(p.z, MaxMeshCoordinate);
}

bool IsValidMeshTexcoord(const Vector2& uv) { return InRange(uv.x, MaxMeshTexcoord) && InRange(uv.y, MaxMeshTexcoord); }

bool IsValidMeshTexcoord(const Gfx::Vector3& uv) {
    return InRange(uv.x, MaxMeshTexcoord) && InRange(uv.y, MaxMeshTexcoord) && InRange(uv.z, MaxMeshTexcoord);
}

void SwfMeshBuilder::SetInjectedUploadRefusals(int32_t count) { injectedRefusals.store(count); }

bool SwfMeshBuilder::ComputeBounds(Gfx::Bounds& bounds) {
    const MeshScratch& s = Scratch();
    bounds = Gfx::Bounds{};
    if (s.positions.empty()) return true;
    Vector3 lo = s.positions[0], hi = s.positions[0];
    for (size_t i = 0; i < s.positions.size(); ++i) {
        if (!VertexValid(s, i)) {
            bounds = Gfx::Bounds{};
            return false;
        }
        const Vector3& p = s.positions[i];
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
    // Halves first: max + min could overflow a float near the coordinate limit.
    bounds.center = {hi.x / 2 + lo.x / 2, hi.y / 2 + lo.y / 2, hi.z / 2 + lo.z / 2};
    bounds.extents = {hi.x / 2 - lo.x / 2, hi.y / 2 - lo.y / 2, hi.z / 2 - lo.z / 2};
    return true;
}

void SwfMeshBuilder::CompactInvalidVertices(int64_t& dropped) {
    MeshScratch& s = Scratch();
    const size_t n = s.positions.size();
    s.valid.assign(n, 0);
    s.remap.assign(n, -1);
    for (size_t i = 0; i < n; ++i) s.valid[i] = VertexValid(s, i) ? 1 : 0;

    const auto usable = [&](int32_t i) { return i >= 0 && size_t(i) < n && s.valid[size_t(i)] != 0; };
    for (std::vector<int32_t>* list : s.indexLists) {
        size_t kept = 0;
        for (size_t k = 0; k + 2 < list->size(); k += 3) {
            const int32_t a = (*list)[k], b = (*list)[k + 1], c = (*list)[k + 2];
            if (usable(a) && usable(b) && usable(c)) {
                (*list)[kept++] = a;
                (*list)[kept++] = b;
                (*list)[kept++] = c;
                s.remap[size_t(a)] = s.remap[size_t(b)] = s.remap[size_t(c)] = 0;
            } else {
                ++dropped;
            }
        }
        list->resize(kept);
    }

    size_t out = 0;
    for (size_t k = 0; k < s.indexLists.size(); ++k) {
        if (s.indexLists[k]->empty()) continue;
        s.indexLists[out] = s.indexLists[k];
        if (out != k) s.paints[out] = std::move(s.paints[k]);
        ++out;
    }
    s.indexLists.resize(out);
    s.paints.resize(out);

    int32_t next = 0;
    for (size_t i = 0; i < n; ++i) {
        if (s.remap[i] < 0) continue;
        const size_t to = size_t(next);
        s.remap[i] = next++;
        s.positions[to] = s.positions[i];
        s.colours[to] = s.colours[i];
        s.uv2[to] = s.uv2[i];
        if (s.useUv3) s.uv3[to] = s.uv3[i];
    }
    s.positions.resize(size_t(next));
    s.colours.resize(size_t(next));
    s.uv2.resize(size_t(next));
    if (s.useUv3) s.uv3.resize(size_t(next));

    for (std::vector<int32_t>* list : s.indexLists) {
        for (int32_t& i : *list) i = s.remap[size_t(i)];
    }
}

bool SwfMeshBuilder::ValidateAndCompact(Gfx::Bounds& bounds, int64_t& dropped) {
    MeshScratch& s = Scratch();
    bounds = Gfx::Bounds{};
    dropped = 0;
    if (s.positions.empty() || s.indexLists.empty()) return false;
    const size_t n = s.positions.size();
    if (s.colours.size() != n || s.uv2.size() != n || (s.useUv3 && s.uv3.size() != n) ||
        s.paints.size() != s.indexLists.size()) {
        throw InvalidOperationException(MisalignedMessage);
    }
    if (ComputeBounds(bounds)) return true;
    CompactInvalidVertices(dropped);
    if (s.positions.empty() || s.indexLists.empty()) return false;
    if (!ComputeBounds(bounds)) throw InvalidOperationException(StillInvalidMessage);
    return true;
}

std::shared_ptr<ShapeMesh> SwfMeshBuilder::CreateShapeMesh(std::shared_ptr<ShapeMesh> reuse, bool dynamic,
                                                           const MeshDiagnostics& diagnostics) {
    MeshScratch& s = Scratch();
    Gfx::Bounds bounds;
    int64_t dropped = 0;
    const bool ok = ValidateAndCompact(bounds, dropped);
    if (dropped > 0 && diagnostics) diagnostics(DroppedTrianglesMessage);
    if (!ok) return nullptr;

    std::shared_ptr<Gfx::Mesh> mesh;
    const bool reused = reuse && reuse->mesh;
    if (reused) {
        mesh = reuse->mesh;
        mesh->Clear(false);
    } else {
        mesh = std::make_shared<Gfx::Mesh>();
        mesh->name = "VorbelinShape";
        if (dynamic) mesh->MarkDynamic();
    }

    mesh->SetIndexFormat(s.positions.size() > size_t(LargeIndexThreshold) ? Gfx::IndexFormat::UInt32
                                                                           : Gfx::IndexFormat::UInt16);
    mesh->SetVertices(s.positions);
    mesh->SetColors(s.colours);
    if (s.useUv3) {
        mesh->SetUVs(0, s.uv3);
    } else {
        mesh->SetUVs(0, s.uv2);
    }
    mesh->SetSubMeshCount(int32_t(std::min<size_t>(s.indexLists.size(), 2147483647)));
    for (size_t i = 0; i < s.indexLists.size(); ++i) {
        mesh->SetIndices(*s.indexLists[i], Gfx::MeshTopology::Triangles, int32_t(i), true, 0);
    }
    mesh->SetBounds(bounds);
    mesh->UploadMeshData(!dynamic);

    bool accepted = size_t(mesh->GetVertexCount()) == s.positions.size() &&
                    size_t(mesh->GetSubMeshCount()) == s.indexLists.size();
    if (accepted && injectedRefusals.load() > 0) {
        --injectedRefusals;
        accepted = false;
    }
    if (!accepted) {
        if (reuse) reuse->Clear();
        mesh.reset();
        if (diagnostics) diagnostics(RejectedUploadMessage);
        return nullptr;
    }

    std::shared_ptr<ShapeMesh> result = reuse ? std::move(reuse) : std::make_shared<ShapeMesh>();
    result->mesh = std::move(mesh);
    result->paints.assign(s.paints.begin(), s.paints.end());
    result->bounds = result->mesh->GetBounds();
    return result;
}

}  // namespace Render
