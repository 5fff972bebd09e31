#include "gfx/Mesh.h"

#include <algorithm>
#include <climits>
#include <mutex>
#include <type_traits>
#include <unordered_set>

#include "host/log/Log.h"

namespace Gfx {

namespace {

struct LiveMeshes {
    std::mutex mutex;
    std::unordered_set<const Mesh*> meshes;
};

LiveMeshes& Live()
{
    static LiveMeshes live;
    return live;
}

Bounds FromMinMax(const Vector3& min, const Vector3& max)
{
    Vector3 extents{(max.x - min.x) / 2, (max.y - min.y) / 2, (max.z - min.z) / 2};
    return Bounds{Vector3{min.x + extents.x, min.y + extents.y, min.z + extents.z}, extents};
}

void Grow(Vector3& min, Vector3& max, const Vector3& p)
{
    min.x = std::min(min.x, p.x);
    min.y = std::min(min.y, p.y);
    min.z = std::min(min.z, p.z);
    max.x = std::max(max.x, p.x);
    max.y = std::max(max.y, p.y);
    max.z = std::max(max.z, p.z);
}

}  // namespace

std::vector<int32_t> QuadsToTriangles(const std::vector<int32_t>& indices)
{
    std::vector<int32_t> triangles;
    triangles.reserve(indices.size() / 4 * 6);
    for (size_t i = 0; i + 3 < indices.size(); i += 4) {
        int32_t a = indices[i], b = indices[i + 1], c = indices[i + 2], d = indices[i + 3];
        triangles.insert(triangles.end(), {a, b, c, a, c, d});
    }
    return triangles;
}

Mesh::Mesh()
{
    submeshes_.resize(1);
    std::lock_guard lock(Live().mutex);
    Live().meshes.insert(this);
}

Mesh::~Mesh()
{
    ReleaseGpuObjects();
    std::lock_guard lock(Live().mutex);
    Live().meshes.erase(this);
}

int32_t Mesh::GetVertexCount() const noexcept
{
    if (!positions_.empty() || readable_) return static_cast<int32_t>(positions_.size());
    return uploadedVertexCount_;
}

const Submesh* Mesh::GetSubmesh(int32_t submesh) const noexcept
{
    if (submesh < 0 || submesh >= GetSubMeshCount()) return nullptr;
    return &submeshes_[static_cast<size_t>(submesh)];
}

const std::vector<Vector4>& Mesh::GetUVs(int32_t channel) const noexcept
{
    static const std::vector<Vector4> none;
    if (channel < 0 || channel >= UvChannelCount) return none;
    return uvs_[static_cast<size_t>(channel)];
}

int32_t Mesh::GetUVDimension(int32_t channel) const noexcept
{
    if (channel < 0 || channel >= UvChannelCount) return 0;
    return uvDimensions_[static_cast<size_t>(channel)];
}

uint32_t Mesh::GetAttributeBufferName(int32_t location) const noexcept
{
    if (location < 0 || location >= AttributeCount) return 0;
    return attributeBuffers_[static_cast<size_t>(location)];
}

bool Mesh::IsAttributeEnabled(int32_t location) const noexcept
{
    if (location < 0 || location >= AttributeCount) return false;
    return attributeEnabled_[static_cast<size_t>(location)];
}

int32_t Mesh::GetAttributeComponents(int32_t location) const noexcept
{
    if (location < 0 || location >= AttributeCount) return 0;
    return attributeComponents_[static_cast<size_t>(location)];
}

uint64_t Mesh::GetLiveCount()
{
    std::lock_guard lock(Live().mutex);
    return Live().meshes.size();
}

void Mesh::GetMemoryStats(uint64_t& count, uint64_t& cpuBytes, uint64_t& gpuBytes)
{
    std::lock_guard lock(Live().mutex);
    count = Live().meshes.size();
    cpuBytes = 0;
    gpuBytes = 0;
    for (const Mesh* mesh : Live().meshes) {
        cpuBytes += mesh->positions_.capacity() * sizeof(Vector3);
        cpuBytes += mesh->colors_.capacity() * sizeof(Color32);
        for (const auto& channel : mesh->uvs_) cpuBytes += channel.capacity() * sizeof(Vector4);
        for (const Submesh& submesh : mesh->submeshes_) cpuBytes += submesh.indices.capacity() * sizeof(int32_t);
        gpuBytes += mesh->gpuVertexBytes_ + mesh->gpuIndexBytes_;
    }
}

void Mesh::SetVertices(const std::vector<Vector3>& vertices) { SetVertices(vertices.data(), vertices.size()); }

void Mesh::SetVertices(const Vector3* vertices, size_t count)
{
    if (vertices == nullptr) count = 0;
    if (count > static_cast<size_t>(INT32_MAX)) {
        // Vertex counts are int32 everywhere downstream (GetVertexCount, index checks).
        LogError("Mesh.SetVertices: %zu vertices exceed the limit of %d.", count, INT32_MAX);
        return;
    }
    if (count != positions_.size()) {
        if (!colors_.empty() && colors_.size() != count) colors_.clear();
        for (int32_t c = 0; c < UvChannelCount; ++c) {
            auto& channel = uvs_[static_cast<size_t>(c)];
            if (channel.size() != count) {
                channel.clear();
                uvDimensions_[static_cast<size_t>(c)] = 0;
            }
        }
        layoutDirty_ = true;
    }
    positions_.assign(vertices, vertices + count);
    verticesDirty_ = true;
    readable_ = true;
}

void Mesh::SetColors(const std::vector<Color32>& colors)
{
    if (!colors.empty() && colors.size() != positions_.size()) {
        LogError("Mesh.colors is out of bounds. The supplied array needs to be the same size as the "
                 "Mesh.vertices array.");
        return;
    }
    if (colors.empty() != colors_.empty()) layoutDirty_ = true;
    colors_.assign(colors.begin(), colors.end());
    verticesDirty_ = true;
}

namespace {

template <typename V>
Vector4 Widen(const V& v)
{
    if constexpr (std::is_same_v<V, Vector2>) return Vector4{v.x, v.y, 0, 0};
    else return Vector4{v.x, v.y, v.z, 0};
}

}  // namespace

template <typename V>
static bool CheckUvInput(int32_t channel, const std::vector<V>& uvs, size_t vertexCount)
{
    if (channel < 0 || channel >= Mesh::UvChannelCount) {
        LogError("Mesh.SetUVs: channel %d is out of range (this backend keeps four).", channel);
        return false;
    }
    if (!uvs.empty() && uvs.size() != vertexCount) {
        LogError("Mesh.uv is out of bounds. The supplied array needs to be the same size as the "
                 "Mesh.vertices array.");
        return false;
    }
    return true;
}

void Mesh::SetUVs(int32_t channel, const std::vector<Vector2>& uvs)
{
    if (!CheckUvInput(channel, uvs, positions_.size())) return;
    auto& target = uvs_[static_cast<size_t>(channel)];
    int32_t dimension = uvs.empty() ? 0 : 2;
    if (uvDimensions_[static_cast<size_t>(channel)] != dimension) layoutDirty_ = true;
    target.resize(uvs.size());
    for (size_t i = 0; i < uvs.size(); ++i) target[i] = Widen(uvs[i]);
    uvDimensions_[static_cast<size_t>(channel)] = dimension;
    verticesDirty_ = true;
}

void Mesh::SetUVs(int32_t channel, const std::vector<Vector3>& uvs)
{
    if (!CheckUvInput(channel, uvs, positions_.size())) return;
    auto& target = uvs_[static_cast<size_t>(channel)];
    int32_t dimension = uvs.empty() ? 0 : 3;
    if (uvDimensions_[static_cast<size_t>(channel)] != dimension) layoutDirty_ = true;
    target.resize(uvs.size());
    for (size_t i = 0; i < uvs.size(); ++i) target[i] = Widen(uvs[i]);
    uvDimensions_[static_cast<size_t>(channel)] = dimension;
    verticesDirty_ = true;
}

void Mesh::SetSubMeshCount(int32_t count)
{
    if (count > MaxSubMeshCount) {
        // Each submesh is one draw; a count this large is a caller's fault and
        // would only exhaust memory.
        LogError("Mesh.SetSubMeshCount: %d submeshes exceed the limit of %d.", count, MaxSubMeshCount);
        return;
    }
    submeshes_.resize(static_cast<size_t>(std::max(count, 0)));
    indicesDirty_ = true;
}

void Mesh::SetIndices(const int32_t* indices, size_t count, MeshTopology topology, int32_t submesh,
                      bool calculateBounds, int32_t baseVertex)
{
    if (indices == nullptr) count = 0;
    if (submesh < 0) {
        LogError("Mesh.SetIndices: submesh index %d is negative.", submesh);
        return;
    }
    if (topology == MeshTopology::Triangles && count % 3 != 0) {
        LogError("Mesh.SetTriangles: the number of supplied triangle indices must be a multiple of 3.");
        return;
    }
    if (submesh >= GetSubMeshCount()) {
        LogError("Failed setting triangles. Submesh index is out of bounds (%d of %d).", submesh, GetSubMeshCount());
        return;
    }
    // A negative sum (negative base vertex) is rejected too: it would upload as a
    // huge unsigned index and make the draw read outside the vertex buffers.
    const int64_t vertexCount = static_cast<int64_t>(positions_.size());
    for (size_t i = 0; i < count; ++i) {
        int64_t v = static_cast<int64_t>(baseVertex) + indices[i];
        if (indices[i] < 0 || v < 0 || v >= vertexCount) {
            LogError("Failed setting triangles. Some indices are referencing out of bounds vertices.");
            return;
        }
    }
    Submesh& target = submeshes_[static_cast<size_t>(submesh)];
    target.indices.assign(indices, indices + count);
    target.topology = topology;
    target.baseVertex = baseVertex;
    ComputeSubmeshBounds(target);
    indicesDirty_ = true;
    if (calculateBounds) RecalculateBounds();
}

void Mesh::SetTriangles(const std::vector<int32_t>& indices, int32_t submesh, bool calculateBounds,
                        int32_t baseVertex)
{
    SetIndices(indices.data(), indices.size(), MeshTopology::Triangles, submesh, calculateBounds, baseVertex);
}

void Mesh::SetIndexFormat(IndexFormat format) noexcept
{
    if (format == indexFormat_) return;
    indexFormat_ = format;
    indicesDirty_ = true;
}

void Mesh::UploadMeshData(bool markNoLongerReadable) noexcept
{
    releaseAfterUpload_ = markNoLongerReadable;
    if (markNoLongerReadable) readable_ = false;
}

void Mesh::ComputeSubmeshBounds(Submesh& submesh) const
{
    submesh.bounds = Bounds{};
    const size_t vertexCount = positions_.size();
    bool any = false;
    Vector3 min, max;
    for (int32_t index : submesh.indices) {
        uint32_t v = static_cast<uint32_t>(submesh.baseVertex) + static_cast<uint32_t>(index);
        if (v >= vertexCount) continue;
        const Vector3& p = positions_[v];
        if (!any) {
            min = max = p;
            any = true;
        } else {
            Grow(min, max, p);
        }
    }
    if (any) submesh.bounds = FromMinMax(min, max);
}

void Mesh::RecalculateBounds()
{
    if (positions_.empty()) {
        bounds_ = Bounds{};
        return;
    }
    Vector3 min = positions_[0], max = positions_[0];
    for (const Vector3& p : positions_) Grow(min, max, p);
    bounds_ = FromMinMax(min, max);
    for (Submesh& submesh : submeshes_) ComputeSubmeshBounds(submesh);
}

void Mesh::Clear(bool keepVertexLayout)
{
    readable_ = true;
    releaseAfterUpload_ = false;
    positions_.clear();
    colors_.clear();
    for (auto& channel : uvs_) channel.clear();
    for (Submesh& submesh : submeshes_) {
        submesh.indices.clear();
        submesh.baseVertex = 0;
        submesh.bounds = Bounds{};
    }
    if (!keepVertexLayout) uvDimensions_.fill(0);
    bounds_ = Bounds{};
    uploadedVertexCount_ = 0;
    verticesDirty_ = indicesDirty_ = layoutDirty_ = true;
}

}  // namespace Gfx
