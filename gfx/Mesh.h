#pragma once
// Editable geometry of the graphics layer: per-vertex arrays on the CPU split
// into submeshes, uploaded lazily into one GL vertex array per mesh.
//
// Editing (Mesh.cpp) never touches GL and may run on any thread, one thread per
// mesh at a time; a rejected edit logs one error line and changes nothing.
// Upload, binding and release (gl/MeshUpload.cpp) run on the main thread, which
// owns the GL context. Draws (gl/DrawCalls.cpp) call BindForDraw, then
// GetSubmeshDrawRange.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "gfx/GfxTypes.h"

namespace Gfx {

struct Submesh {
    std::vector<int32_t> indices;  // as passed, before baseVertex is added
    MeshTopology topology = MeshTopology::Triangles;
    int32_t baseVertex = 0;
    Bounds bounds;
    uint64_t indexStart = 0;  // in the uploaded index buffer; set by the upload
    uint64_t indexCount = 0;  // uploaded indices; 0 = nothing to draw
    // Largest uploaded index (after baseVertex), so a draw never reads past the
    // uploaded vertices when the vertex count shrank under unchanged indices.
    uint32_t maxIndex = 0;
};

// What glDrawElements needs for one submesh. GL enums are held as plain
// integers so that this header stays free of GL.
struct SubmeshDrawRange {
    uint32_t mode = 0;       // GL_TRIANGLES, GL_LINES, GL_LINE_STRIP or GL_POINTS
    uint32_t indexType = 0;  // GL_UNSIGNED_SHORT or GL_UNSIGNED_INT
    uint64_t byteOffset = 0;
    uint64_t indexCount = 0;
    int32_t baseVertex = 0;  // always 0: base vertices are added into the indices
};

// Quad (a, b, c, d) -> triangles a b c, a c d; indices after the last whole quad are dropped.
std::vector<int32_t> QuadsToTriangles(const std::vector<int32_t>& indices);

class Mesh {
public:
    static constexpr int32_t AttributeCount = 8;
    static constexpr int32_t UvChannelCount = 4;
    // SetSubMeshCount refuses more (logged); each submesh is one draw call.
    static constexpr int32_t MaxSubMeshCount = 1 << 20;

    Mesh();
    ~Mesh();
    Mesh(const Mesh&) = delete;
    Mesh& operator=(const Mesh&) = delete;

    std::string name;

    // ---- queries ----
    // Positions' count while they exist or the mesh is readable, else the count of the last upload.
    int32_t GetVertexCount() const noexcept;
    int32_t GetSubMeshCount() const noexcept { return static_cast<int32_t>(submeshes_.size()); }
    // Null when out of range.
    const Submesh* GetSubmesh(int32_t submesh) const noexcept;
    const std::vector<Vector3>& GetVertices() const noexcept { return positions_; }
    const std::vector<Color32>& GetColors() const noexcept { return colors_; }
    // Empty for a channel outside 0-3.
    const std::vector<Vector4>& GetUVs(int32_t channel) const noexcept;
    // 0 (absent), 2 or 3; 0 outside 0-3.
    int32_t GetUVDimension(int32_t channel) const noexcept;
    IndexFormat GetIndexFormat() const noexcept { return indexFormat_; }
    const Bounds& GetBounds() const noexcept { return bounds_; }
    void SetBounds(const Bounds& bounds) noexcept { bounds_ = bounds; }
    bool IsDynamic() const noexcept { return dynamic_; }
    bool IsReadable() const noexcept { return readable_; }
    bool IsReleaseAfterUpload() const noexcept { return releaseAfterUpload_; }
    bool IsVerticesDirty() const noexcept { return verticesDirty_; }
    bool IsIndicesDirty() const noexcept { return indicesDirty_; }
    bool IsLayoutDirty() const noexcept { return layoutDirty_; }

    // Live meshes (constructed, not yet destroyed), under the live-mesh mutex.
    static uint64_t GetLiveCount();
    // count = live meshes; cpuBytes = allocated capacity of their arrays;
    // gpuBytes = bytes their last uploads handed to GL.
    static void GetMemoryStats(uint64_t& count, uint64_t& cpuBytes, uint64_t& gpuBytes);

    // ---- editing (no GL) ----
    void SetVertices(const std::vector<Vector3>& vertices);
    // A null pointer reads as no vertices.
    void SetVertices(const Vector3* vertices, size_t count);
    void SetColors(const std::vector<Color32>& colors);
    void SetUVs(int32_t channel, const std::vector<Vector2>& uvs);
    void SetUVs(int32_t channel, const std::vector<Vector3>& uvs);
    // Negative counts as 0; above MaxSubMeshCount is refused (logged).
    void SetSubMeshCount(int32_t count);
    // A null pointer reads as no indices.
    void SetIndices(const int32_t* indices, size_t count, MeshTopology topology, int32_t submesh,
                    bool calculateBounds = true, int32_t baseVertex = 0);
    void SetIndices(const std::vector<int32_t>& indices, MeshTopology topology, int32_t submesh,
                    bool calculateBounds = true, int32_t baseVertex = 0)
    {
        SetIndices(indices.data(), indices.size(), topology, submesh, calculateBounds, baseVertex);
    }
    void SetTriangles(const std::vector<int32_t>& indices, int32_t submesh, bool calculateBounds = true,
                      int32_t baseVertex = 0);
    void SetIndexFormat(IndexFormat format) noexcept;
    // Buffers are filled with dynamic usage from the next upload on; nothing is marked dirty.
    void MarkDynamic() noexcept { dynamic_ = true; }
    // Uploads nothing: with true, the next upload frees the CPU arrays.
    void UploadMeshData(bool markNoLongerReadable) noexcept;
    void RecalculateBounds();
    void Clear(bool keepVertexLayout = true);

    // ---- GL side (main thread; gl/MeshUpload.cpp) ----
    // Uploads what changed when the mesh has vertices (in its CPU copy or counted
    // after release) and its GL objects are missing or out of date.
    void EnsureUploaded();
    // False (and nothing else) when the mesh has neither positions nor an earlier
    // upload. Otherwise uploads or binds the vertex array and supplies the constant
    // default of every location the mesh does not feed.
    bool BindForDraw();
    // Nothing for a submesh out of range or with nothing uploaded. Reads the last
    // upload, so call BindForDraw first.
    std::optional<SubmeshDrawRange> GetSubmeshDrawRange(int32_t submesh) const;
    // Recycles (main thread, fewer than 256 waiting) or deletes the GL objects; the
    // mesh keeps its CPU arrays and uploads again on its next draw. From another
    // thread the names are queued for deletion on the main thread.
    void ReleaseGpuObjects();
    // Draws one submesh into the current target (gl/DrawCalls.cpp).
    void DrawSubmesh(int32_t submesh, int32_t instanceCount = 1);

    // ---- uploaded form (read-only) ----
    int32_t GetUploadedVertexCount() const noexcept { return uploadedVertexCount_; }
    uint64_t GetGpuVertexBytes() const noexcept { return gpuVertexBytes_; }
    uint64_t GetGpuIndexBytes() const noexcept { return gpuIndexBytes_; }
    uint32_t GetVertexArrayName() const noexcept { return vertexArray_; }
    uint32_t GetAttributeBufferName(int32_t location) const noexcept;
    uint32_t GetIndexBufferName() const noexcept { return indexBuffer_; }
    bool IsAttributeEnabled(int32_t location) const noexcept;
    int32_t GetAttributeComponents(int32_t location) const noexcept;
    bool HasIndices32() const noexcept { return indices32_; }

private:
    void ComputeSubmeshBounds(Submesh& submesh) const;
    void Upload();
    void UploadAttribute(int32_t location, const void* data, uint64_t bytes, int32_t components,
                         uint32_t type, bool normalised, uint32_t usage);

    std::vector<Vector3> positions_;
    std::vector<Color32> colors_;
    std::array<std::vector<Vector4>, UvChannelCount> uvs_{};
    std::array<int32_t, UvChannelCount> uvDimensions_{};
    std::vector<Submesh> submeshes_;
    IndexFormat indexFormat_ = IndexFormat::UInt16;
    Bounds bounds_;
    bool dynamic_ = false;
    bool readable_ = true;
    bool releaseAfterUpload_ = false;
    int32_t uploadedVertexCount_ = 0;
    uint64_t gpuVertexBytes_ = 0;
    uint64_t gpuIndexBytes_ = 0;
    uint32_t vertexArray_ = 0;
    std::array<uint32_t, AttributeCount> attributeBuffers_{};
    uint32_t indexBuffer_ = 0;
    bool verticesDirty_ = true;
    bool indicesDirty_ = true;
    bool layoutDirty_ = true;
    std::array<bool, AttributeCount> attributeEnabled_{};
    std::array<int32_t, AttributeCount> attributeComponents_{};
    bool indices32_ = false;
};

}  // namespace Gfx
