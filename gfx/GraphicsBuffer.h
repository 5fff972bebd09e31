#pragma once
// An array of fixed-size elements that shaders read. GL 3.3 core has no
// storage buffers, so the bytes stay on the CPU and reach the GPU, each form
// made on first use and refreshed only where the bytes changed, as
//  - a 2048-texel-wide unsigned-integer texture, one texel per 4, 8 or 16
//    bytes (R32UI, RG32UI, RGBA32UI), read through integer samplers; only the
//    texture rows touched since the last upload go up again;
//  - an element-array buffer, refilled whole when dirty.
// Construction and SetData touch only CPU memory (any thread); everything that
// touches GL runs on the thread owning the context.

#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

namespace Gfx {

class GraphicsBuffer {
public:
    static constexpr int32_t TextureWidth = 2048;

    // count below 0 becomes 0; stride becomes a multiple of 4 of at least 4
    // (a stride that is not a multiple of 4 is logged as a warning). The data
    // starts zeroed. Never fails.
    GraphicsBuffer(int32_t target, int32_t count, int32_t stride);
    ~GraphicsBuffer();
    GraphicsBuffer(const GraphicsBuffer&) = delete;
    GraphicsBuffer& operator=(const GraphicsBuffer&) = delete;

    // Copies what fits of byteCount bytes at byteOffset and marks the touched
    // texture rows and the element form dirty; bytes past the end are dropped
    // (the buffer never grows), an offset at or past the end does nothing.
    void SetData(const void* source, size_t byteOffset, size_t byteCount);

    // GL side (main thread).
    // Creates and fills the texture form on first use, else uploads the dirty
    // rows (consecutive full rows in one call); clears the dirty rows.
    uint32_t GetTextureName();
    // Creates the element form on first use and refills it when dirty; leaves
    // it bound to GL_ELEMENT_ARRAY_BUFFER when it refilled it.
    uint32_t GetBufferName();
    // Deletes both GL forms and marks everything dirty; the data stays.
    void ReleaseGpuObjects();
    // ReleaseGpuObjects, then frees the data: count 0, SetData does nothing after.
    void Release();

    int32_t GetTarget() const noexcept { return target_; }
    int32_t GetCount() const noexcept { return count_; }
    int32_t GetStride() const noexcept { return stride_; }
    int32_t GetTexelSize() const noexcept { return texelSize_; }
    int32_t GetRows() const noexcept { return rows_; }
    const std::vector<uint8_t>& GetData() const noexcept { return data_; }
    // Rows [first, end) changed since the last texture upload; none when first >= end.
    int32_t GetDirtyFirstRow() const noexcept { return dirtyFirstRow_; }
    int32_t GetDirtyEndRow() const noexcept { return dirtyEndRow_; }
    bool IsBufferDirty() const noexcept { return bufferDirty_; }
    // The GL names as they are now (0 = that form does not exist), creating nothing.
    uint32_t GetCreatedTextureName() const noexcept { return textureName_; }
    uint32_t GetCreatedBufferName() const noexcept { return bufferName_; }

private:
    void MarkAllDirty() noexcept;

    int32_t target_ = 0;
    int32_t count_ = 0;
    int32_t stride_ = 4;
    std::vector<uint8_t> data_;
    uint32_t textureName_ = 0;
    int32_t texelSize_ = 4;
    int32_t rows_ = 1;
    int32_t dirtyFirstRow_ = 0;
    int32_t dirtyEndRow_ = 0;
    uint32_t bufferName_ = 0;
    bool bufferDirty_ = true;
    // The thread that made the GL forms; a buffer dropped on another thread
    // hands its names to that thread instead of calling GL.
    std::thread::id glThread_;
};

// Deletes GL names of buffers that were destroyed on a thread other than the
// one that made them. Runs by itself at every GL use of a buffer; call it on
// the GL thread (e.g. once per frame) to free them sooner.
void DeleteOrphanedGraphicsBufferNames();
// Names waiting for that (for tests and statistics).
size_t GetOrphanedGraphicsBufferNameCount();

}  // namespace Gfx
