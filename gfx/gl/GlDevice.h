#pragma once
// The GL implementation of the device behind the texture classes: textures
// are GL textures (their device names are the GL names, so a texture's
// GetNativeTexturePtr can be bound directly), render textures get real
// framebuffers with depth / stencil storage and multisample buffers. Names
// the software device handed out before the GL device started are passed on
// to it. Main thread only.

#include <cstdint>

namespace Gfx {
class GraphicsDevice;
}

namespace Gfx::OpenGl {

// The GL device while GraphicsDeviceInfo::Get().IsStarted(), else null.
GraphicsDevice* GlDeviceIfStarted();
// The GL device object, started or not (tests).
GraphicsDevice& GlDevice();
// Records a GL texture that the texture classes made themselves (from the
// name pool) with its level-0 storage size (0 x 0 before storage), so that
// device reads, copies and DeleteObject treat it like the device's own.
void AdoptGlTexture(uint32_t name, int32_t width, int32_t height);

}  // namespace Gfx::OpenGl
