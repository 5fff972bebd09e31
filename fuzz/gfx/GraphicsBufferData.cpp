// Drives GraphicsBuffer construction and SetData, and MaterialPropertyBlock
// setters, with arbitrary arguments (no GL context): nothing may crash, the
// buffer never changes size, the dirty rows stay inside the texture form and
// cover every byte written.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz/support/FuzzInput.h"
#include "gfx/GraphicsBuffer.h"
#include "gfx/MaterialPropertyBlock.h"

namespace {


void Check(bool condition)
{
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput in(data, size);
    // Large counts only in sizes the buffer refuses (at least 4 GiB) or negative,
    // so that runs stay fast.
    const int32_t count =
        (in.Byte() & 0x80) ? static_cast<int32_t>(in.Word() | 0x40000000u) : static_cast<int32_t>(in.Word() % 20000);
    const int32_t stride = in.Small(-4, 40);
    // Sizes between 64 MiB and the largest accepted buffer only cost time here.
    const uint64_t wanted = static_cast<uint64_t>(std::max(count, 0)) *
                            static_cast<uint64_t>((static_cast<int64_t>(std::max(stride, 4)) + 3) / 4 * 4);
    if (wanted > (uint64_t{64} << 20) && wanted <= (uint64_t{1} << 31)) return 0;
    Gfx::GraphicsBuffer buffer(16, count, stride);
    const size_t bytes = buffer.GetData().size();
    const size_t rowBytes = static_cast<size_t>(buffer.GetTexelSize()) * Gfx::GraphicsBuffer::TextureWidth;
    Check(buffer.GetStride() >= 4 && buffer.GetStride() % 4 == 0);
    Check(buffer.GetRows() >= 1 && static_cast<size_t>(buffer.GetRows() - 1) * rowBytes <= bytes);

    Gfx::MaterialPropertyBlock block;
    std::vector<uint8_t> scratch(64);
    while (!in.Empty()) {
        const uint8_t op = in.Byte();
        const int32_t id = in.Small(-4, 40);
        switch (op % 8) {
            case 0: {
                const size_t offset = (op & 0x80) ? in.Word() : in.Word() % (bytes + 8);
                const size_t length = in.Byte() % scratch.size();
                for (size_t i = 0; i < length; ++i) scratch[i] = in.Byte();
                std::vector<uint8_t> before = buffer.GetData();
                buffer.SetData(scratch.data(), offset, length);
                const std::vector<uint8_t>& after = buffer.GetData();
                Check(after.size() == bytes);
                if (offset < bytes && length > 0) {
                    const size_t copied = std::min(length, bytes - offset);
                    Check(std::memcmp(after.data() + offset, scratch.data(), copied) == 0);
                    Check(static_cast<size_t>(buffer.GetDirtyFirstRow()) * rowBytes <= offset);
                    Check(static_cast<size_t>(buffer.GetDirtyEndRow()) * rowBytes >= offset + copied);
                } else {
                    Check(after == before);
                }
                Check(buffer.GetDirtyEndRow() <= buffer.GetRows());
                break;
            }
            case 1: block.SetFloat(id, static_cast<float>(in.Small(-4, 40))); break;
            case 2: block.SetTemporaryTexture(id, in.Small(-4, 40)); break;
            case 3: {
                std::vector<float> floats(in.Byte() % 8, 1.0f);
                const int32_t n = std::min(in.Small(-4, 40), static_cast<int32_t>(floats.size()));
                block.SetFloatArray(id, floats.data(), n);
                break;
            }
            case 4: block.SetBuffer(id, nullptr); break;
            case 5: block.Remove(id); break;
            case 6: {
                const uint64_t version = block.GetVersion();
                const bool had = !block.IsEmpty();
                block.Clear();
                Check(block.GetVersion() == version + (had ? 1 : 0));
                break;
            }
            default: {
                const Gfx::MaterialPropertyValue* value = block.Find(id);
                Check(value == nullptr || static_cast<int32_t>(value->kind) <= 8);
                break;
            }
        }
    }
    return 0;
}
