#include "gfx/GraphicsBuffer.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "host/log/Log.h"

namespace Gfx {

namespace {

// Larger buffers would not fit GL's texture and buffer sizes anyway; refusing
// them keeps a bad count from ending the process in the allocator.
constexpr uint64_t kMaxDataBytes = uint64_t{1} << 31;
constexpr int32_t kMaxStride = 0x7FFFFFFC;

}  // namespace

GraphicsBuffer::GraphicsBuffer(int32_t target, int32_t count, int32_t stride) : target_(target)
{
    count_ = std::max(count, 0);
    if (stride % 4 != 0) LogWarning("GraphicsBuffer stride %d is not a multiple of 4; rounded up.", stride);
    const int64_t rounded = (static_cast<int64_t>(std::max(stride, 4)) + 3) / 4 * 4;
    stride_ = static_cast<int32_t>(std::min<int64_t>(rounded, kMaxStride));
    texelSize_ = stride_ == 8 || stride_ == 16 ? stride_ : 4;

    const uint64_t bytes = static_cast<uint64_t>(count_) * static_cast<uint64_t>(stride_);
    bool allocated = bytes <= kMaxDataBytes;
    if (allocated) {
        try {
            data_.assign(static_cast<size_t>(bytes), 0);
        } catch (const std::bad_alloc&) {
            allocated = false;
        }
    }
    if (!allocated) {
        LogError("GraphicsBuffer of %d elements of %d bytes is too large; it is left empty.", count_, stride_);
        count_ = 0;
        data_.clear();
    }

    const uint64_t rowBytes = static_cast<uint64_t>(texelSize_) * TextureWidth;
    rows_ = static_cast<int32_t>(std::max<uint64_t>(1, (data_.size() + rowBytes - 1) / rowBytes));
    MarkAllDirty();
}

GraphicsBuffer::~GraphicsBuffer()
{
    ReleaseGpuObjects();
}

void GraphicsBuffer::MarkAllDirty() noexcept
{
    dirtyFirstRow_ = 0;
    dirtyEndRow_ = rows_;
    bufferDirty_ = true;
}

void GraphicsBuffer::SetData(const void* source, size_t byteOffset, size_t byteCount)
{
    if (source == nullptr || byteOffset >= data_.size() || byteCount == 0) return;
    const size_t copied = std::min(byteCount, data_.size() - byteOffset);
    std::memcpy(data_.data() + byteOffset, source, copied);

    const size_t rowBytes = static_cast<size_t>(texelSize_) * TextureWidth;
    const auto first = static_cast<int32_t>(byteOffset / rowBytes);
    const auto end = static_cast<int32_t>((byteOffset + copied + rowBytes - 1) / rowBytes);
    if (dirtyFirstRow_ < dirtyEndRow_) {
        dirtyFirstRow_ = std::min(dirtyFirstRow_, first);
        dirtyEndRow_ = std::max(dirtyEndRow_, end);
    } else {
        dirtyFirstRow_ = first;
        dirtyEndRow_ = end;
    }
    bufferDirty_ = true;
}

void GraphicsBuffer::Release()
{
    ReleaseGpuObjects();
    std::vector<uint8_t>().swap(data_);
    count_ = 0;
}

}  // namespace Gfx
