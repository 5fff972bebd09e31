#pragma once
// The device behind the graphics layer: GPU objects (textures, framebuffers,
// renderbuffers) named by 32-bit names, pixel transfers, clears, copies and
// the built-in programs. The textures, blits and command buffers talk only to
// this interface, so the GL backend replaces the software device here.
// Internal to gfx/.

#include <cstdint>
#include <vector>

#include "gfx/GfxTypes.h"

namespace Gfx {

class MaterialPropertyBlock;
class Material;

enum class GpuObjectKind : int32_t { Texture = 1, Framebuffer = 2, Renderbuffer = 3 };

// Where a program draws: the target texture and the pixel rectangle (origin
// bottom-left) that the full-target quad covers.
struct DrawRegion {
    uint32_t target = 0;
    int32_t x = 0, y = 0, width = 0, height = 0;
};

// What a render texture asks of the device.
struct RenderTargetShape {
    int32_t width = 1, height = 1;
    RenderTextureFormat format = RenderTextureFormat::RGBA8;
    int32_t depthStencil = 0;  // 0 none, 1 depth, 2 stencil, 3 depth-stencil
    int32_t depthBits = 0;
    int32_t samples = 1;       // effective count; above 1 renders through a multisample framebuffer
    int32_t mipCount = 1;
    bool srgb = false;
    bool cube = false;
    bool temporary = false;  // made by the temporary pool: may share depth storage
    int32_t colorFormat = 0;  // the colour GraphicsFormat code; 0 (None): from format alone
};

// The device objects of one render texture (device names; 0 for none).
struct RenderTargetObjects {
    uint32_t color = 0;        // sampled texture (a depth texture for a depth-only format)
    uint32_t framebuffer = 0;  // single-sampled (resolve) framebuffer
    uint32_t depth = 0;        // depth / stencil storage
    uint32_t msaaFramebuffer = 0;
    uint32_t msaaColor = 0;
    uint32_t msaaDepth = 0;
    // Per (mip, face) framebuffers, index mip * 7 + face + 1; 0 where none was made.
    std::vector<uint32_t> levelFramebuffers;
};

// How a texture is sampled.
struct SamplerSettings {
    bool cube = false;
    bool mipmapped = false;
    bool filterable = true;  // false forces Point
    FilterMode filter = FilterMode::Bilinear;
    WrapMode wrapU = WrapMode::Clamp, wrapV = WrapMode::Clamp, wrapW = WrapMode::Clamp;
    int32_t anisoLevel = 1;
};

class GraphicsDevice {
public:
    virtual ~GraphicsDevice() = default;

    // Object lifetime. Names are never 0 and never reused while alive.
    virtual uint32_t CreateObject(GpuObjectKind kind, int32_t width, int32_t height) = 0;
    virtual void DeleteObject(uint32_t name) = 0;
    virtual bool ObjectExists(uint32_t name) const = 0;
    virtual size_t LiveObjectCount() const = 0;

    // Texture storage holds what a shader reads: 4-byte RGBA per texel.
    // Allocates (or reallocates) the storage at width x height, filled from
    // pixels (width x height entries) or with zeros when pixels is null.
    virtual void AllocateTexture(uint32_t name, int32_t width, int32_t height, const Color32* pixels) = 0;
    // False when the texture is missing or the rectangle leaves its storage.
    virtual bool WriteTexture(uint32_t name, int32_t x, int32_t y, int32_t width, int32_t height,
                              const Color32* pixels) = 0;
    virtual bool ReadTexture(uint32_t name, int32_t x, int32_t y, int32_t width, int32_t height,
                             Color32* out) const = 0;
    // Storage size, (0, 0) for none.
    virtual void GetTextureSize(uint32_t name, int32_t& width, int32_t& height) const = 0;

    // Fills the whole texture with one colour.
    virtual void ClearTexture(uint32_t name, Color32 color) = 0;
    // Copies a rectangle; callers have clipped it to both textures.
    virtual void CopyTexture(uint32_t source, int32_t sourceX, int32_t sourceY, int32_t width, int32_t height,
                             uint32_t destination, int32_t destinationX, int32_t destinationY) = 0;
    // Runs one pass of the material's program over the region, with the
    // material's own properties and the per-draw block (may be null) and
    // source bound as "_MainTex" when given (0 = read "_MainTex" from the
    // properties). False when the program does not draw.
    virtual bool DrawPass(const Material& material, int32_t pass, const MaterialPropertyBlock* block,
                          uint32_t source, const DrawRegion& region) = 0;

    // ---- render textures ----
    // The defaults (gfx/RenderTexture.cpp) make generic objects: a colour
    // texture, a framebuffer and depth storage, nothing multisampled; binding,
    // resolving, mipmaps and depth attachment do nothing.
    virtual bool CreateRenderTarget(const RenderTargetShape& shape, RenderTargetObjects& objects);
    virtual void DestroyRenderTarget(RenderTargetObjects& objects);
    // The framebuffer that draws into (mip, face); mip 0 without face is the
    // target's own framebuffer (the multisample one when it has one). 0 with
    // status set when it cannot be completed.
    virtual uint32_t RenderTargetFramebuffer(const RenderTargetShape& shape, RenderTargetObjects& objects,
                                             int32_t mip, int32_t face, uint32_t& status);
    // Binds a framebuffer that RenderTargetFramebuffer or CreateRenderTarget
    // gave (0: the window).
    virtual void BindFramebuffer(uint32_t framebuffer);
    // Copies the multisample buffer into the sampled texture.
    virtual void ResolveRenderTarget(const RenderTargetShape& shape, const RenderTargetObjects& objects);
    virtual void GenerateRenderTargetMipmaps(const RenderTargetShape& shape, const RenderTargetObjects& objects);
    // Attaches the depth / stencil storage to the bound framebuffer.
    virtual void AttachRenderTargetDepth(const RenderTargetShape& shape, const RenderTargetObjects& objects);

    // Sends a texture's filter, wrap modes and anisotropy (nothing by default:
    // the software device samples nearest).
    virtual void ApplySamplerState(uint32_t texture, const SamplerSettings& settings);
};

// The region that a full-target draw covers in the active target: the
// viewport, or the whole target without one. False when there is no active
// target with storage or the region is empty.
bool ActiveDrawRegion(DrawRegion& region);

// The GL name of the "_MainTex" a pass reads when no source is given: from the
// per-draw block (may be null), else from the material; uploaded when needed. 0
// when neither holds a texture.
uint32_t DrawSourceTexture(const Material& material, const MaterialPropertyBlock* block);

// The device in use: the GL device while it is started
// (Gfx::OpenGl::GraphicsDeviceInfo::IsStarted), the software device otherwise.
GraphicsDevice& Device();
// The software device whatever is started.
GraphicsDevice& SoftwareGraphicsDevice();

}  // namespace Gfx
