#pragma once
// The GL implementation of the device behind the texture classes: textures
// are GL textures (their device names are the GL names, so a texture's
// GetNativeTexturePtr can be bound directly), render textures get real
// framebuffers with depth / stencil storage and multisample buffers. Names
// the software device handed out before the GL device started are passed on
// to it. Main thread only.

namespace Gfx {
class GraphicsDevice;
}

namespace Gfx::OpenGl {

// The GL device while GraphicsDeviceInfo::Get().IsStarted(), else null.
GraphicsDevice* GlDeviceIfStarted();
// The GL device object, started or not (tests).
GraphicsDevice& GlDevice();

}  // namespace Gfx::OpenGl
