#include "display/bitmap/RenderTexturePool.h"

#include <vector>

#include "base/core/ProcessCounters.h"
#include "display/bitmap/BitmapSurfaces.h"
#include "display/bitmap/BitmapTextures.h"
#include "gfx/Texture.h"

namespace {

struct PoolEntry {
    std::shared_ptr<Gfx::RenderTexture> texture;
    int64_t returnedAt = 0;
    int64_t bytes = 0;
};

struct Pool {
    std::vector<PoolEntry> entries;
    int64_t bytes = 0;
};

Pool& ThePool() {
    static Pool pool;
    return pool;
}

}  // namespace

void RenderTexturePool::Return(std::shared_ptr<Gfx::RenderTexture>& slot) {
    if (!slot) return;
    const int64_t bytes = BitmapTextures::TextureBytes(*slot);
    GpuBitmapBytes.fetch_sub(bytes, std::memory_order_relaxed);
    const bool poolable = slot.use_count() == 1 && slot->IsCreated() && slot->GetAntiAliasing() == 1 &&
                          slot->GetFormat() == Gfx::RenderTextureFormat::RGBA8 && bytes >= 1 && bytes <= MaxPooledBytes;
    if (poolable) {
        Pool& pool = ThePool();
        pool.entries.push_back(PoolEntry{std::move(slot), BitmapSurfaces::NowNanoseconds(), bytes});
        pool.bytes += bytes;
    } else {
        slot->Destroy();
    }
    slot.reset();
}

std::shared_ptr<Gfx::RenderTexture> RenderTexturePool::Take(int32_t width, int32_t height, int32_t depthBits) {
    Pool& pool = ThePool();
    for (size_t i = pool.entries.size(); i-- > 0;) {
        Gfx::RenderTexture& candidate = *pool.entries[i].texture;
        if (candidate.GetWidth() != width || candidate.GetHeight() != height || candidate.GetDepthBits() != depthBits) {
            continue;
        }
        std::shared_ptr<Gfx::RenderTexture> match = std::move(pool.entries[i].texture);
        pool.bytes -= pool.entries[i].bytes;
        pool.entries.erase(pool.entries.begin() + std::ptrdiff_t(i));
        if (!match->IsCreated()) return {};
        return match;
    }
    return {};
}

void RenderTexturePool::Trim(int count) {
    Pool& pool = ThePool();
    const int64_t youngSince = BitmapSurfaces::NowNanoseconds() - KeepYoungNanoseconds;
    size_t destroyed = 0;
    while (destroyed < pool.entries.size() && count != 0) {
        PoolEntry& entry = pool.entries[destroyed];
        if (count > 0 && entry.returnedAt > youngSince && pool.bytes <= TrimIgnoresAgeAboveBytes) break;
        entry.texture->Destroy();
        entry.texture.reset();
        pool.bytes -= entry.bytes;
        if (count > 0) --count;
        ++destroyed;
    }
    pool.entries.erase(pool.entries.begin(), pool.entries.begin() + std::ptrdiff_t(destroyed));
}

void RenderTexturePool::TrimStep() {
    if (!ThePool().entries.empty()) Trim(TrimPerUpdate);
}

size_t RenderTexturePool::Count() {
    return ThePool().entries.size();
}

int64_t RenderTexturePool::Bytes() {
    return ThePool().bytes;
}
