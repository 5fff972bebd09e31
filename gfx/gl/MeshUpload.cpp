// The GL side of Mesh: lazy upload into one vertex array per mesh, binding for
// draws, submesh draw ranges, and release into a recycle list of vertex arrays.
// Main thread only, except that a release on another thread only queues names.

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "gfx/Mesh.h"
#include "gfx/gl/GlNamePools.h"
#include "gfx/gl/GlStateCache.h"
#include "host/log/Log.h"

namespace Gfx {

using namespace Gfx::OpenGl;

namespace {

struct RecycledVertexArray {
    GLuint vertexArray = 0;
    std::array<GLuint, Mesh::AttributeCount> attributeBuffers{};
    std::array<bool, Mesh::AttributeCount> attributeEnabled{};
    GLuint indexBuffer = 0;
};

std::vector<RecycledVertexArray>& RecycleList()
{
    static std::vector<RecycledVertexArray> list;
    return list;
}

std::atomic<std::thread::id>& GlThread()
{
    static std::atomic<std::thread::id> id{};
    return id;
}

bool OnGlThread() { return GlThread().load() == std::this_thread::get_id(); }

// Names of meshes released on a thread without the GL context.
struct PendingDeletions {
    std::mutex mutex;
    std::vector<GLuint> vertexArrays;
    std::vector<GLuint> buffers;
};

PendingDeletions& Pending()
{
    static PendingDeletions pending;
    return pending;
}

// Shrinking recycled buffers to nothing only pays off for large meshes.
constexpr uint64_t RecycleShrinkBytes = 65536;

void DeleteVertexArray(GLuint name)
{
    if (name == 0) return;
    GlStateCache::Get().ForgetVertexArray(name);
    glDeleteVertexArrays(1, &name);
}

void DeleteBuffer(GLuint name)
{
    if (name != 0) glDeleteBuffers(1, &name);
}

template <typename T>
void FreeVector(std::vector<T>& v)
{
    std::vector<T>().swap(v);
}

}  // namespace

void Mesh::EnsureUploaded()
{
    if (positions_.empty() && uploadedVertexCount_ == 0) return;
    if (vertexArray_ != 0 && !verticesDirty_ && !indicesDirty_ && !layoutDirty_) return;
    Upload();
}

bool Mesh::BindForDraw()
{
    if (positions_.empty() && uploadedVertexCount_ == 0) return false;
    GlStateCache& cache = GlStateCache::Get();
    if (vertexArray_ == 0 || verticesDirty_ || indicesDirty_ || layoutDirty_) Upload();
    else cache.BindVertexArrayCached(vertexArray_);
    if (vertexArray_ == 0) return false;  // no GL context
    for (int32_t location = 0; location < AttributeCount; ++location)
        if (!attributeEnabled_[static_cast<size_t>(location)]) cache.SetDefaultVertexAttribute(location);
    return true;
}

std::optional<SubmeshDrawRange> Mesh::GetSubmeshDrawRange(int32_t submesh) const
{
    const Submesh* entry = GetSubmesh(submesh);
    if (entry == nullptr || entry->indexCount == 0) return std::nullopt;
    // Indices uploaded for more vertices than the last vertex upload holds would
    // make GL read outside the attribute buffers.
    if (entry->maxIndex >= static_cast<uint32_t>(std::max(uploadedVertexCount_, 0))) return std::nullopt;
    SubmeshDrawRange range;
    switch (entry->topology) {
    case MeshTopology::Lines: range.mode = GL_LINES; break;
    case MeshTopology::LineStrip: range.mode = GL_LINE_STRIP; break;
    case MeshTopology::Points: range.mode = GL_POINTS; break;
    default: range.mode = GL_TRIANGLES; break;
    }
    range.indexType = indices32_ ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT;
    range.byteOffset = entry->indexStart * (indices32_ ? 4u : 2u);
    range.indexCount = entry->indexCount;
    range.baseVertex = 0;
    return range;
}

void Mesh::UploadAttribute(int32_t location, const void* data, uint64_t bytes, int32_t components, uint32_t type,
                           bool normalised, uint32_t usage)
{
    const auto slot = static_cast<size_t>(location);
    if (data == nullptr || bytes == 0) {
        if (attributeEnabled_[slot]) glDisableVertexAttribArray(static_cast<GLuint>(location));
        attributeEnabled_[slot] = false;
        return;
    }
    if (attributeBuffers_[slot] == 0) attributeBuffers_[slot] = AcquireBufferName();
    glBindBuffer(GL_ARRAY_BUFFER, attributeBuffers_[slot]);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(bytes), data, usage);
    gpuVertexBytes_ += bytes;
    glEnableVertexAttribArray(static_cast<GLuint>(location));
    glVertexAttribPointer(static_cast<GLuint>(location), components, type, normalised ? GL_TRUE : GL_FALSE, 0,
                          nullptr);
    attributeEnabled_[slot] = true;
    attributeComponents_[slot] = components;
}

void Mesh::Upload()
{
    if (glBindVertexArray == nullptr) return;  // GL not loaded
    GlStateCache& cache = GlStateCache::Get();
    DeletePendingMeshObjects();

    // 1. Vertex array.
    if (vertexArray_ == 0) {
        GlThread().store(std::this_thread::get_id());
        auto& recycled = RecycleList();
        if (!recycled.empty()) {
            const RecycledVertexArray& record = recycled.back();
            vertexArray_ = record.vertexArray;
            attributeBuffers_ = record.attributeBuffers;
            attributeEnabled_ = record.attributeEnabled;
            indexBuffer_ = record.indexBuffer;
            recycled.pop_back();
        } else {
            vertexArray_ = AcquireVertexArrayName();
            if (vertexArray_ == 0) return;
        }
        verticesDirty_ = indicesDirty_ = layoutDirty_ = true;
    }
    cache.BindVertexArrayCached(vertexArray_);

    // 2.
    const GLenum usage = dynamic_ ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW;

    // 3. Vertex data.
    if (verticesDirty_ || layoutDirty_) {
        const size_t n = positions_.size();
        gpuVertexBytes_ = 0;
        UploadAttribute(0, positions_.data(), n * sizeof(Vector3), 3, GL_FLOAT, false, usage);
        UploadAttribute(1, nullptr, 0, 0, 0, false, usage);
        UploadAttribute(2, nullptr, 0, 0, 0, false, usage);
        if (colors_.size() == n) UploadAttribute(3, colors_.data(), n * 4, 4, GL_UNSIGNED_BYTE, true, usage);
        else UploadAttribute(3, nullptr, 0, 0, 0, false, usage);
        std::vector<float> packed;
        for (int32_t c = 0; c < UvChannelCount; ++c) {
            const auto& channel = uvs_[static_cast<size_t>(c)];
            const int32_t dimension = uvDimensions_[static_cast<size_t>(c)];
            if (dimension == 0 || channel.size() != n) {
                UploadAttribute(4 + c, nullptr, 0, 0, 0, false, usage);
                continue;
            }
            packed.resize(n * static_cast<size_t>(dimension));
            float* out = packed.data();
            for (const Vector4& uv : channel) {
                *out++ = uv.x;
                *out++ = uv.y;
                if (dimension == 3) *out++ = uv.z;
            }
            UploadAttribute(4 + c, packed.data(), packed.size() * sizeof(float), dimension, GL_FLOAT, false, usage);
        }
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        uploadedVertexCount_ = static_cast<int32_t>(n);
        verticesDirty_ = layoutDirty_ = false;
    }

    // 4. Index data, all submeshes back to back.
    if (indicesDirty_) {
        std::vector<uint32_t> all;
        uint32_t largest = 0;
        for (Submesh& submesh : submeshes_) {
            std::vector<int32_t> quads;
            const std::vector<int32_t>* source = &submesh.indices;
            if (submesh.topology == MeshTopology::Quads) {
                quads = QuadsToTriangles(submesh.indices);
                source = &quads;
            }
            submesh.indexStart = all.size();
            submesh.indexCount = source->size();
            submesh.maxIndex = 0;
            const auto base = static_cast<uint32_t>(submesh.baseVertex);
            for (int32_t index : *source) {
                uint32_t v = base + static_cast<uint32_t>(index);
                submesh.maxIndex = std::max(submesh.maxIndex, v);
                all.push_back(v);
            }
            largest = std::max(largest, submesh.maxIndex);
        }
        const bool wide = indexFormat_ == IndexFormat::UInt32 || largest > 65535;
        if (indexFormat_ == IndexFormat::UInt16 && largest > 65535)
            LogWarning("Mesh index exceeds 65535 with IndexFormat.UInt16; uploading 32-bit indices.");
        if (indexBuffer_ == 0) indexBuffer_ = AcquireBufferName();
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer_);
        const uint64_t bytes = all.size() * (wide ? 4u : 2u);
        if (wide) {
            glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(bytes), all.empty() ? nullptr : all.data(),
                         usage);
        } else {
            std::vector<uint16_t> narrow(all.size());
            for (size_t i = 0; i < all.size(); ++i) narrow[i] = static_cast<uint16_t>(all[i]);
            glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(bytes),
                         narrow.empty() ? nullptr : narrow.data(), usage);
        }
        indices32_ = wide;
        gpuIndexBytes_ = bytes;
        indicesDirty_ = false;
    }

    // 5. A mesh marked no longer readable keeps only its uploaded form.
    if (releaseAfterUpload_) {
        releaseAfterUpload_ = false;
        FreeVector(positions_);
        FreeVector(colors_);
        for (auto& channel : uvs_) FreeVector(channel);
        for (Submesh& submesh : submeshes_) FreeVector(submesh.indices);
    }
}

void Mesh::ReleaseGpuObjects()
{
    const bool hasObjects = vertexArray_ != 0 || indexBuffer_ != 0 ||
                            std::any_of(attributeBuffers_.begin(), attributeBuffers_.end(),
                                        [](uint32_t name) { return name != 0; });
    if (hasObjects && !OnGlThread()) {
        // GL calls belong on the thread with the context: hand the names over.
        PendingDeletions& pending = Pending();
        std::lock_guard lock(pending.mutex);
        if (vertexArray_ != 0) pending.vertexArrays.push_back(vertexArray_);
        for (uint32_t name : attributeBuffers_)
            if (name != 0) pending.buffers.push_back(name);
        if (indexBuffer_ != 0) pending.buffers.push_back(indexBuffer_);
    } else if (hasObjects) {
        DeletePendingMeshObjects();
        auto& recycled = RecycleList();
        if (vertexArray_ != 0 && recycled.size() < RecycledVertexArrayLimit) {
            if (gpuVertexBytes_ + gpuIndexBytes_ > RecycleShrinkBytes) {
                for (uint32_t name : attributeBuffers_) {
                    if (name == 0) continue;
                    glBindBuffer(GL_ARRAY_BUFFER, name);
                    glBufferData(GL_ARRAY_BUFFER, 0, nullptr, GL_STATIC_DRAW);
                }
                glBindBuffer(GL_ARRAY_BUFFER, 0);
                if (indexBuffer_ != 0) {
                    GlStateCache::Get().BindVertexArrayCached(vertexArray_);
                    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer_);
                    glBufferData(GL_ELEMENT_ARRAY_BUFFER, 0, nullptr, GL_STATIC_DRAW);
                }
            }
            recycled.push_back(RecycledVertexArray{vertexArray_, attributeBuffers_, attributeEnabled_, indexBuffer_});
        } else {
            DeleteVertexArray(vertexArray_);
            for (uint32_t name : attributeBuffers_) DeleteBuffer(name);
            DeleteBuffer(indexBuffer_);
        }
    }
    vertexArray_ = 0;
    attributeBuffers_.fill(0);
    indexBuffer_ = 0;
    attributeEnabled_.fill(false);
    gpuVertexBytes_ = gpuIndexBytes_ = 0;
    verticesDirty_ = indicesDirty_ = layoutDirty_ = true;
}

}  // namespace Gfx

namespace Gfx::OpenGl {

size_t RecycledVertexArrayCount() noexcept { return RecycleList().size(); }

void DeleteRecycledVertexArrays()
{
    auto& recycled = RecycleList();
    for (const RecycledVertexArray& record : recycled) {
        DeleteVertexArray(record.vertexArray);
        for (GLuint name : record.attributeBuffers) DeleteBuffer(name);
        DeleteBuffer(record.indexBuffer);
    }
    recycled.clear();
}

void DeletePendingMeshObjects()
{
    std::vector<GLuint> vertexArrays, buffers;
    {
        PendingDeletions& pending = Pending();
        std::lock_guard lock(pending.mutex);
        vertexArrays.swap(pending.vertexArrays);
        buffers.swap(pending.buffers);
    }
    for (GLuint name : vertexArrays) DeleteVertexArray(name);
    if (!buffers.empty()) glDeleteBuffers(static_cast<GLsizei>(buffers.size()), buffers.data());
}

}  // namespace Gfx::OpenGl
