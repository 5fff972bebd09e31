#pragma once
// Immediate operations of the graphics layer, the matrix stack and state
// cache, and the device facts. The device behind them is a software device
// (gfx/SoftwareDevice.cpp) until the GL backend replaces it behind these
// same declarations.

#include <cstdint>

#include "gfx/GfxTypes.h"

namespace Gfx {

class CommandBuffer;
class Material;
class RenderTexture;
class Texture;

namespace Graphics {

// Start-up and tear-down of the device. Before start-up the device facts
// answer their pre-start values; textures still work (the software device
// keeps their GPU side in memory).
void Initialize();
void Shutdown();
bool IsInitialized() noexcept;

void ExecuteCommandBuffer(const CommandBuffer& buffer);

// Copies source into destination (null = the window) through the built-in
// copy program, stretched to the destination's size. The destination stays
// the active target afterwards; a source that is the destination is copied
// first.
void Blit(Texture* source, RenderTexture* destination);
// Draws source into destination through a material: only that pass, or every
// pass in order for a negative pass.
void BlitWithMaterial(Texture* source, RenderTexture* destination, Material& material, int32_t pass);
// Copies a width x height rectangle (y from the bottom row) between the GPU
// sides of two textures. Nothing happens when either is missing, the size is
// not positive, a Texture2D side has no GPU texture, or the rectangle leaves
// either texture.
void CopyTexture(Texture* source, int32_t sourceElement, int32_t sourceMip, int32_t sourceX, int32_t sourceY,
                 int32_t width, int32_t height, Texture* destination, int32_t destinationElement,
                 int32_t destinationMip, int32_t destinationX, int32_t destinationY);
// Clears the active target at once (the whole target, whatever the
// viewport): colour when clearColor, depth and stencil when clearDepth.
void ClearRenderTarget(bool clearDepth, bool clearColor, const Color& color, float depth = 1.0f);
// Earlier name of ClearRenderTarget.
inline void ClearActiveTarget(bool clearDepth, bool clearColor, const Color& color, float depth = 1.0f)
{
    ClearRenderTarget(clearDepth, clearColor, color, depth);
}
// Viewport of the active target in pixels; an empty one means the whole target.
void SetViewport(const Rect& rect);
Rect GetViewport() noexcept;

}  // namespace Graphics

namespace GL {

// Clear flags: 1 colour, 2 depth, 4 stencil.
void Clear(uint32_t flags, const Color& color, float depth, int32_t stencil);
void PushMatrix();
void PopMatrix();  // an unmatched pop logs a warning and changes nothing
void LoadViewMatrix(const Matrix4x4& view);
void LoadProjectionMatrix(const Matrix4x4& projection);
Matrix4x4 GetViewMatrix() noexcept;
Matrix4x4 GetProjectionMatrix() noexcept;
// Forgets the cached GL state (after a command buffer ran behind the cache).
void InvalidateState();
// How often InvalidateState ran; lets callers and tests observe it.
uint64_t InvalidateCount() noexcept;

}  // namespace GL

namespace GraphicsDeviceInfo {

// 35 once the device exists, else 0 (callers compare it with 34).
int32_t GetShaderLevel() noexcept;
// The device's largest 2D texture side (2048 when the driver reports less
// than 1); 4096 before start-up.
int32_t GetMaxTextureSize() noexcept;

}  // namespace GraphicsDeviceInfo

}  // namespace Gfx
