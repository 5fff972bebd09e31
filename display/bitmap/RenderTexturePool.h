#pragma once
// Render targets that bitmap surfaces gave back, kept for reuse by surfaces of the
// same size. Process-wide, no lock: only the thread that currently runs a movie uses
// it (the one owning the graphics context).
//
// Entries run from oldest to newest. Pooled targets are counted in the pool's bytes,
// not in GpuBitmapBytes: Return counts a target out of the statistic, Take leaves the
// caller to count it in again.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace Gfx {
class RenderTexture;
}  // namespace Gfx

class RenderTexturePool {
public:
    // Targets above this many bytes are destroyed instead of pooled (12 MiB).
    static constexpr int64_t MaxPooledBytes = 12582912;
    // Above this pool size trimming ignores the age of entries (48 MiB).
    static constexpr int64_t TrimIgnoresAgeAboveBytes = 50331648;
    // Entries younger than this survive a limited trim (3 s).
    static constexpr int64_t KeepYoungNanoseconds = 3000000000;
    // Entries a player update may destroy.
    static constexpr int TrimPerUpdate = 8;

    // A surface gives back its held target; the slot is emptied. The target is pooled
    // when nothing else holds it, its GL objects exist, it is single-sampled RGBA8 and
    // 1..MaxPooledBytes bytes large; otherwise it is destroyed.
    static void Return(std::shared_ptr<Gfx::RenderTexture>& slot);
    // The newest pooled target of this size and depth, taken out of the pool; empty
    // when there is none, or when the match lost its GL objects (it is then dropped).
    static std::shared_ptr<Gfx::RenderTexture> Take(int32_t width, int32_t height, int32_t depthBits);
    // Destroys entries from the oldest on: up to count of them (negative: all), but a
    // positive count stops at the first entry younger than 3 s while the pool holds at
    // most 48 MiB.
    static void Trim(int count);
    // Called on every player update.
    static void TrimStep();

    static size_t Count();
    static int64_t Bytes();
};
