#pragma once
// The per-frame upkeep of the temporary render-texture pool
// (RenderTexture::GetTemporary / ReleaseTemporary in gfx/RenderTexture.h).
// Graphics thread only.

#include <cstdint>

namespace Gfx {

class RenderTexturePool {
public:
    // Once per application frame, after the interface has drawn, with the
    // application's frame count. Frees pooled temporaries that were returned
    // and not taken again for long enough: a small one (at most 256 x 256
    // pixels, a rounded one, or one given a keep time) after more than 600
    // frames and more than max(10 s, keep time); a large one after more than
    // 15 frames and more than 0.25 s. Then free small ones are dropped, oldest
    // first, while they exceed the pool's memory budget.
    static void ReleaseUnused(int32_t frameNumber);
};

}  // namespace Gfx
