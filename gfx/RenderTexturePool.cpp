#include "gfx/RenderTexturePool.h"

#include "gfx/RenderTexture.h"

namespace Gfx {

void RenderTexturePool::ReleaseUnused(int32_t frameNumber)
{
    // The pool compares frame stamps by wrapping difference, so the signed
    // application counter is passed on bit for bit.
    RenderTexture::TrimTemporaryPool(static_cast<uint32_t>(frameNumber));
}

}  // namespace Gfx
