#pragma once
// Blits and texture copies on GL. A blit draws a source texture over the
// whole current render target through a material: a caller's (filters,
// effects) or the built-in copy material of "Hidden/BlitCopy", which copies
// with a scale and offset of the texture coordinates. A copy moves a
// rectangle between textures with a framebuffer blit, except into a
// multisampled render texture, which it fills by drawing.
// Main thread with the GL context; misuse is skipped, never thrown.

#include <cstdint>
#include <memory>

#include "gfx/GfxTypes.h"

namespace Gfx {
class Material;
class Mesh;
class RenderTexture;
class Texture;
}  // namespace Gfx

namespace Gfx::OpenGl {

// The process-wide material of "Hidden/BlitCopy" (named so); null while the
// shader is not registered, in which case the next call looks again.
std::shared_ptr<Material> GetBlitCopyMaterial();
// The process-wide unit quad "Vorbelin blit quad": corners (0,0) (0,1) (1,1)
// (1,0) at z 0.1 with the same texture coordinates in channel 0, submesh 0 =
// triangles 0 1 2 and 0 2 3. Made on first use, kept for the process.
Mesh& GetBlitQuadMesh();
// The projection blits load: orthographic over [0, 1] x [0, 1], near -1, far 100
// (the view is the identity).
Matrix4x4 GetBlitProjectionMatrix() noexcept;

namespace Graphics {

// Draws source over the whole current target. Without a material: through
// the copy material with "_MainTex_ST" = (scale, offset) in a per-draw
// block; a missing copy shader logs "Hidden/BlitCopy is missing; Blit
// skipped." and draws nothing. With a material, scale and offset are not
// used. The material's own "_MainTex" becomes source and stays so after the
// blit. pass < 0 draws every pass in order, else that one; a pass that cannot
// be bound is skipped. The matrices are saved and restored around the draws.
void BlitTexture(Texture* source, Material* material, int32_t pass, Vector2 scale = {1.0f, 1.0f},
                 Vector2 offset = {0.0f, 0.0f});

// Copies a width x height rectangle (origin bottom-left) from a face and mip
// of source to a face and mip of destination. Faces count only for cube
// textures (clamped to 0-5). Nothing happens when either texture is missing,
// the size is not positive, a texture has no GL side, a mip level is outside
// the texture, or the rectangle leaves either level. Into a multisampled
// render texture at mip 0 it draws through the copy material (point sampled)
// and puts the current target and viewport back; otherwise it blits
// framebuffers, leaves the current target, viewport and scissor as they
// were and counts one blit.
void CopyTexture(Texture* source, int32_t sourceFace, int32_t sourceMip, int32_t sourceX, int32_t sourceY,
                 int32_t width, int32_t height, Texture* destination, int32_t destinationFace,
                 int32_t destinationMip, int32_t destinationX, int32_t destinationY);

// Entry points: make destination (null: the camera target texture, which is
// null for the screen) the current target at mip 0, then BlitTexture with
// scale (1, 1), offset (0, 0). A source that is the destination is first
// copied into a temporary render texture (single-sampled, no depth) which is
// returned to the pool afterwards. The destination stays the current target.
void Blit(Texture* source, RenderTexture* destination);
void BlitWithMaterial(Texture* source, RenderTexture* destination, Material& material, int32_t pass);

}  // namespace Graphics

}  // namespace Gfx::OpenGl
