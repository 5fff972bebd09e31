#pragma once
// Render textures: textures that can be drawn into, and the process-wide pool
// of temporary ones. GPU objects are made lazily (Create or first use) and
// belong to the graphics thread.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "gfx/GfxTypes.h"
#include "gfx/GraphicsDevice.h"
#include "gfx/Texture.h"

namespace Gfx {

class RenderTexture;

// Pixel formats of render-texture storage (the numbering has gaps).
enum class GraphicsFormat : int32_t {
    None = 0,
    R8_SRGB = 1,
    R8G8_SRGB = 2,
    R8G8B8_SRGB = 3,
    R8G8B8A8_SRGB = 4,
    R8_UNorm = 5,
    R8G8_UNorm = 6,
    R8G8B8_UNorm = 7,
    R8G8B8A8_UNorm = 8,
    R16_SFloat = 45,
    R16G16_SFloat = 46,
    R16G16B16_SFloat = 47,
    R16G16B16A16_SFloat = 48,
    R32_SFloat = 49,
    R32G32_SFloat = 50,
    R32G32B32_SFloat = 51,
    R32G32B32A32_SFloat = 52,
    D16_UNorm = 90,
    D24_UNorm = 91,
    D24_UNorm_S8_UInt = 92,
    D32_SFloat = 93,
    D32_SFloat_S8_UInt = 94,
    S8_UInt = 95,
};

// Codes 45 to 52.
bool IsFloatGraphicsFormat(GraphicsFormat format) noexcept;
// The colour format of a short code; srgb picks R8G8B8A8_SRGB for the 8-bit
// default (codes 0, 6, 11 and unknown ones).
GraphicsFormat GraphicsFormatFromRenderTextureFormat(RenderTextureFormat format, bool srgb = false) noexcept;
// 0 or less: None; 1..16 D16_UNorm; 17..24 D24_UNorm_S8_UInt; above D32_SFloat_S8_UInt.
GraphicsFormat DepthStencilFormatFromBits(int32_t depthBufferBits) noexcept;
// 0 for None and S8_UInt, 16 for D16_UNorm, 32 for D32_SFloat(_S8_UInt), else 24.
int32_t DepthBitsOfFormat(GraphicsFormat depthStencilFormat) noexcept;

// What a render texture is made from; the temporary pool matches requests on
// it. The constructors do not clamp the size.
struct RenderTextureDescriptor {
    int32_t width = 1;
    int32_t height = 1;
    int32_t msaaSamples = 1;  // 1 for none
    int32_t volumeDepth = 1;  // carried, never compared
    int32_t mipCount = -1;    // -1 without a mip chain
    GraphicsFormat colorFormat = GraphicsFormat::R8G8B8A8_UNorm;
    GraphicsFormat depthStencilFormat = GraphicsFormat::None;
    TextureDimension dimension = TextureDimension::Tex2D;
    bool useMipMap = false;
    bool autoGenerateMips = true;
    bool sRGB = false;
    uint32_t flags = 0;

    RenderTextureDescriptor() = default;
    // Colour format from the short code, sRGB off; depth-stencil format from
    // the bits (DepthStencilFormatFromBits).
    RenderTextureDescriptor(int32_t width, int32_t height, RenderTextureFormat format = RenderTextureFormat::RGBA8,
                            int32_t depthBufferBits = 0, int32_t mipCount = -1);
    // sRGB is set for the colour formats 1 to 4.
    RenderTextureDescriptor(int32_t width, int32_t height, GraphicsFormat colorFormat, int32_t depthBufferBits = 0,
                            int32_t mipCount = -1);
    int32_t GetDepthBufferBits() const noexcept { return DepthBitsOfFormat(depthStencilFormat); }
    // The values a render texture was made with (RenderTexture::GetDescriptor).
    static RenderTextureDescriptor Of(const RenderTexture& texture);
    friend bool operator==(const RenderTextureDescriptor&, const RenderTextureDescriptor&) = default;
};

class RenderTexture : public Texture {
public:
    // depthBufferBits: 0 none, 1..16 -> 16, 17..24 -> 24, above -> 32.
    // readWrite: 0 default, 1 linear, 2 sRGB. No GPU object is made.
    RenderTexture(int32_t width, int32_t height, int32_t depthBufferBits,
                  RenderTextureFormat format = RenderTextureFormat::RGBA8, int32_t readWrite = 0);
    // From a descriptor: sizes below 1 become 1, a cube is square (height :=
    // width), format := FormatFromGraphicsFormat(colour format). No GPU object is made.
    explicit RenderTexture(const RenderTextureDescriptor& descriptor);
    ~RenderTexture() override;

    // The short code a render texture made from this colour format stores.
    static RenderTextureFormat FormatFromGraphicsFormat(GraphicsFormat colorFormat) noexcept;
    GraphicsFormat GetColorFormat() const noexcept { return colorFormat_; }
    GraphicsFormat GetDepthStencilGraphicsFormat() const noexcept { return depthStencilGraphics_; }
    RenderTextureDescriptor GetDescriptor() const;
    // Size of the GPU storage: larger than GetWidth/GetHeight for a pooled
    // temporary handed out for a smaller request, otherwise the same.
    int32_t GetStorageWidth() const noexcept { return allocatedWidth_ != 0 ? allocatedWidth_ : GetWidth(); }
    int32_t GetStorageHeight() const noexcept { return allocatedHeight_ != 0 ? allocatedHeight_ : GetHeight(); }
    // Made by the temporary pool.
    bool IsTemporary() const noexcept { return temporary_; }

    // ---- temporary pool (graphics thread) ----
    // A free pooled texture matching the descriptor, else a new one (created
    // at once); never null. With allowLarger (2D, no mips) the size is
    // rounded up to multiples of 64 and a free texture of at least that size
    // and at most 4x its area may serve; the texture then reports the
    // requested size and keeps its storage size.
    static std::shared_ptr<RenderTexture> GetTemporary(const RenderTextureDescriptor& descriptor,
                                                       bool allowLarger = false);
    static std::shared_ptr<RenderTexture> GetTemporary(int32_t width, int32_t height, int32_t depthBufferBits = 0,
                                                       RenderTextureFormat format = RenderTextureFormat::RGBA8,
                                                       int32_t antiAliasing = 1);
    // Marks the pooled texture free (kept at least keepSeconds, below 0 is 0);
    // textures not in the pool are ignored.
    static void ReleaseTemporary(RenderTexture* target, float keepSeconds = 0.0f);
    static void ReleaseTemporary(const std::shared_ptr<RenderTexture>& target, float keepSeconds = 0.0f);
    // Once per application frame: sets the pool clock (frame, steady-clock
    // seconds), drops expired free entries, then trims free small entries to
    // the memory budget, oldest frame stamp first.
    static void TrimTemporaryPool(uint32_t frame);
    // The same with the clock's seconds given by the caller.
    static void TrimTemporaryPoolAt(uint32_t frame, double seconds);
    // max(n, n rounded up to 64 and limited to the largest texture size).
    static int32_t RoundTemporarySize(int32_t n);
    // max(48 x screen width x screen height, 64 MiB) bytes.
    static int64_t GetTemporaryPoolBudget();
    static uint64_t TemporariesCreated() noexcept;
    static size_t GetTemporaryPoolSize() noexcept;
    static size_t GetFreeTemporaryCount() noexcept;
    // Drops every free pool entry at once (teardown, tests).
    static void DropFreeTemporaries();

    RenderTextureFormat GetFormat() const noexcept { return format_; }
    int32_t GetDepthBits() const noexcept { return depthBits_; }
    int32_t GetAntiAliasing() const noexcept { return antiAliasing_; }
    // Below 1 becomes 1; a created render texture is rebuilt at once.
    void SetAntiAliasing(int32_t samples);
    bool GetUseMipMap() const noexcept { return useMipMap_; }
    void SetUseMipMap(bool on) noexcept { useMipMap_ = on; }
    bool HasColorFormat() const noexcept { return format_ != RenderTextureFormat::Depth; }
    bool IsFloatFormat() const noexcept;

    // Makes the GPU objects; true at once when they exist.
    bool Create();
    // Deletes the framebuffers, colour and depth storage (same as
    // ReleaseGpuResources); the next use creates them again.
    void Destroy() { ReleaseGpuResources(); }
    bool IsCreated() const noexcept { return framebuffer_ != 0; }

    // Copies a rectangle (origin bottom-left, rows bottom-up) as 4-byte RGBA
    // into destination. False for depth-only and float render textures and
    // for rectangles not wholly inside the texture.
    bool ReadPixels(int32_t x, int32_t y, int32_t width, int32_t height, uint8_t* destination);

    // The process-wide active target (null = the window).
    static void SetActive(RenderTexture* target);
    static RenderTexture* GetActive() noexcept;
    struct ActiveTargetState {
        RenderTexture* target = nullptr;
        std::weak_ptr<Texture> owner;
        bool shared = false;
    };
    static ActiveTargetState SaveActive();
    // Restores a saved target; a shared target that died since gives the window.
    static void RestoreActive(const ActiveTargetState& state);
    // Grows whenever the bound framebuffer changes behind the state layer.
    static uint64_t BindingCounter() noexcept;

    TextureDimension GetDimension() const override { return cube_ ? TextureDimension::Cube : TextureDimension::Tex2D; }
    int32_t GetMipmapCount() const override;
    bool IsSRGB() const override { return srgb_; }
    uint32_t GetNativeTexturePtr() override;
    int64_t GetGpuMemorySize() const override;
    void ReleaseGpuResources() override;

    // The colour storage's GPU name (0 before Create), for the device.
    uint32_t GetColorName() const noexcept { return colorName_; }
    // The single- and multisampled depth-stencil storage (0 for none).
    uint32_t GetDepthBufferName() const noexcept { return objects_.depth; }
    uint32_t GetMultisampledDepthBufferName() const noexcept { return objects_.msaaDepth; }
    // Called by the draw paths after they wrote into this target.
    void MarkDrawn() noexcept { MarkUpdated(); }

    // ---- framebuffers (device side; graphics thread) ----
    // The kind of the depth-stencil format: 0 none, 1 depth, 2 stencil, 3
    // depth-stencil (a depth-only texture without one reads 3). Setting a kind
    // picks its format for the depth bits (1: D16/D24/D32_SFloat, 2: S8_UInt,
    // 3: D24/D32_SFloat with stencil); on a created texture it rebuilds it.
    int32_t GetDepthStencilFormat() const noexcept;
    void SetDepthStencilFormat(int32_t format);
    // Mipmaps regenerated after drawing (with SetUseMipMap).
    bool GetAutoGenerateMips() const noexcept { return autoGenerateMips_; }
    void SetAutoGenerateMips(bool on) noexcept { autoGenerateMips_ = on; }
    // A cube render texture (set before Create; a created one is rebuilt).
    void SetDimension(TextureDimension dimension);
    // Sample count actually used (1 until created, and for cube maps).
    int32_t GetEffectiveSamples() const noexcept { return samples_; }
    bool RendersMultisampled() const noexcept { return objects_.msaaFramebuffer != 0; }
    bool NeedsResolve() const noexcept { return needsResolve_; }
    void SetNeedsResolve(bool on) noexcept { needsResolve_ = on; }
    bool IsResolveSuppressed() const noexcept { return resolveSuppressed_; }
    void SetResolveSuppressed(bool on) noexcept { resolveSuppressed_ = on; }
    // The framebuffer to bind for drawing into (mip, face); creates per-level
    // framebuffers on demand. Failure logs "Render target level %d face %d is
    // incomplete (0x%04X)." and answers 0. Mip 0 without face is the texture's
    // own framebuffer (multisample when it has one).
    uint32_t GetFramebuffer(int32_t mip = 0, int32_t face = -1);
    // Creates, resolves pending samples, and answers the single-sampled framebuffer.
    uint32_t GetResolvedFramebuffer();
    // Attaches the depth or stencil storage to the bound framebuffer at the
    // point of its depth-stencil format; nothing without one.
    void AttachDepthToBoundFramebuffer();
    // With mipmaps and at least two levels: regenerates them from level 0.
    void GenerateMips();
    // Copies the multisample buffer into the texture when resolving is
    // pending and not suppressed (counts one blit and one activation).
    void ResolveAntiAliasedSurface();
    void ResolveAntiAliasing() { ResolveAntiAliasedSurface(); }
    // Number of framebuffer activations so far (same as BindingCounter).
    static uint64_t GetActivationCount() noexcept { return BindingCounter(); }
    // Raised by code that binds a framebuffer behind the state layer.
    static void NoteForeignBinding() noexcept;

private:
    RenderTargetShape Shape() const noexcept;
    int32_t DepthStencilKind() const noexcept;

    GraphicsFormat colorFormat_ = GraphicsFormat::R8G8B8A8_UNorm;
    GraphicsFormat depthStencilGraphics_ = GraphicsFormat::None;
    int32_t allocatedWidth_ = 0;  // 0: same as the width
    int32_t allocatedHeight_ = 0;
    bool temporary_ = false;

    RenderTextureFormat format_;
    int32_t depthBits_;
    int32_t antiAliasing_ = 1;
    bool useMipMap_ = false;
    bool srgb_;
    uint32_t colorName_ = 0;
    uint32_t framebuffer_ = 0;
    uint32_t depthName_ = 0;
    bool autoGenerateMips_ = false;
    bool cube_ = false;
    int32_t samples_ = 1;
    bool needsResolve_ = false;
    bool resolveSuppressed_ = false;
    RenderTargetObjects objects_;
};

}  // namespace Gfx
