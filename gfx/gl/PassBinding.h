#pragma once
// Making a material's pass current before a draw (Material::SetPass is
// defined with this file): the render state of a pass through the state
// cache, the textures of material properties, and the enumeration mappings
// to OpenGL. Main thread only.

#include <array>
#include <cstdint>
#include <functional>

#include "gfx/GfxTypes.h"
#include "gfx/Shader.h"
#include "gfx/gl/GlFunctions.h"

namespace Gfx {
class Texture;
struct MaterialPropertyValue;
}  // namespace Gfx

namespace Gfx::OpenGl {

// Codes outside each table map as the notes say.
GLenum BlendModeToGL(int32_t mode) noexcept;          // other: GL_ONE
GLenum CompareFunctionToGL(int32_t function) noexcept;  // Disabled, Always, other: GL_ALWAYS
GLenum StencilOpToGL(int32_t op) noexcept;            // other: GL_KEEP
GLenum BlendOpToGL(int32_t op) noexcept;              // other: GL_FUNC_ADD

// Finds the value of a property id for a draw (null when missing everywhere).
using PropertyResolver = std::function<const MaterialPropertyValue*(int32_t id)>;

// Sends the pass's cull, depth, colour-mask, blend and stencil state through
// GlStateCache (only what differs from the cache while it is valid), then
// marks the cache valid. slotIds: property id per slot, 0 for fixed slots.
void ApplyPassRenderState(const PassRenderState& state, const std::array<int32_t, kRenderStateSlotCount>& slotIds,
                          const PropertyResolver& resolve);

// The value of a "<name>_Region" uniform for a texture of width x height in
// storage of storageWidth x storageHeight (0 or less: the size itself): for a
// padded texture (image share of the storage, half a texel of the image),
// else (1, 1, -65536, -65536), which leaves coordinates unchanged.
Vector4 TextureRegion(int32_t width, int32_t height, int32_t storageWidth, int32_t storageHeight) noexcept;

// The texture of a property value: for kind Texture the texture it holds or,
// when it names a temporary render target by id, that target; null for a
// missing value or any other kind.
Texture* GetPropertyTexture(const MaterialPropertyValue* value);

}  // namespace Gfx::OpenGl
