#pragma once
// Textures of the graphics layer: Texture (base), Texture2D (optionally with a
// processor copy of its pixels) and RenderTexture (a texture that can be drawn
// into). GPU objects are made lazily on first use, so textures can be built,
// filled and read on the processor side from any thread; everything that
// touches the GPU side (Apply, uploads, GetNativeTexturePtr, Create, Destroy,
// ReadPixels, ReleaseGpuResources) belongs to the graphics thread.
//
// Row 0 of every pixel buffer is the bottom row (texture coordinate v = 0,
// window y = 0).

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gfx/GfxTypes.h"
#include "gfx/GraphicsDevice.h"

namespace Gfx {

class Texture : public std::enable_shared_from_this<Texture> {
public:
    virtual ~Texture();
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    const std::string& GetName() const noexcept { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }

    int32_t GetWidth() const noexcept { return width_; }
    int32_t GetHeight() const noexcept { return height_; }

    FilterMode GetFilterMode() const noexcept { return filterMode_; }
    WrapMode GetWrapModeU() const noexcept { return wrapU_; }
    WrapMode GetWrapModeV() const noexcept { return wrapV_; }
    WrapMode GetWrapModeW() const noexcept { return wrapW_; }
    int32_t GetAnisoLevel() const noexcept { return anisoLevel_; }
    // Each setter marks the sampler state dirty only when the value changes.
    void SetFilterMode(FilterMode mode);
    void SetWrapMode(WrapMode mode);  // U, V and W together
    void SetWrapModeU(WrapMode mode);
    void SetWrapModeV(WrapMode mode);
    void SetAnisoLevel(int32_t level);
    bool IsSamplerDirty() const noexcept { return samplerDirty_; }

    // Process-wide, from 1 upwards, in order of construction.
    uint32_t GetInstanceId() const noexcept { return instanceId_; }
    // Grows with every upload and every draw into a render texture.
    uint32_t GetUpdateCount() const noexcept { return updateCount_; }

    virtual TextureDimension GetDimension() const = 0;
    virtual int32_t GetMipmapCount() const = 0;
    virtual bool IsSRGB() const { return false; }
    // The GPU object's name after the texture has been made ready for
    // sampling (pending pixels uploaded, sampler state written); 0 when it
    // cannot be made.
    virtual uint32_t GetNativeTexturePtr() = 0;
    // Estimated GPU bytes.
    virtual int64_t GetGpuMemorySize() const = 0;
    // Deletes the GPU objects and keeps enough state to make them again on
    // next use.
    virtual void ReleaseGpuResources() = 0;
    // Bytes reserved for the processor copy.
    virtual int64_t GetCpuMemorySize() const { return 0; }

    // Diagnostics over all live textures.
    static size_t GetLiveCount();

protected:
    Texture(int32_t width, int32_t height, WrapMode wrap);
    void MarkUpdated() noexcept { ++updateCount_; }
    void MarkSamplerDirty() noexcept { samplerDirty_ = true; }
    void ClearSamplerDirty() noexcept { samplerDirty_ = false; }
    void SetSize(int32_t width, int32_t height) noexcept;

private:
    std::string name_;
    int32_t width_;
    int32_t height_;
    FilterMode filterMode_ = FilterMode::Bilinear;
    WrapMode wrapU_;
    WrapMode wrapV_;
    WrapMode wrapW_;
    int32_t anisoLevel_ = 1;
    bool samplerDirty_ = true;
    uint32_t instanceId_;
    uint32_t updateCount_ = 0;
};

class Texture2D : public Texture {
public:
    // Sizes below 1 become 1. Keeps a zero-filled processor copy (readable).
    Texture2D(int32_t width, int32_t height, TextureFormat format, bool mipChain, bool linear);
    // The same without a processor copy: not readable; its pixels arrive only
    // through UploadRgba32 / UploadLuminanceAlpha.
    static std::shared_ptr<Texture2D> CreateWithoutCpuCopy(int32_t width, int32_t height, TextureFormat format,
                                                           bool mipChain, bool linear);
    ~Texture2D() override;

    TextureFormat GetFormat() const noexcept { return format_; }
    bool HasMipChain() const noexcept { return mipChain_; }
    bool IsLinear() const noexcept { return linear_; }
    bool IsReadable() const noexcept { return readable_; }
    bool ArePixelsDirty() const noexcept { return pixelsDirty_; }
    // True while a GPU texture exists (without making one).
    bool HasGpuTexture() const noexcept { return gpuName_ != 0; }
    // The GPU texture's name as it is (0 for none), without uploading
    // pending pixels; copies between GPU sides read it this way.
    uint32_t GetGpuTextureName() const noexcept { return gpuName_; }

    // Processor copy. Getters clamp coordinates into the texture and answer
    // zeros without a copy; setters ignore points outside and missing copies.
    Color32 GetPixel32(int32_t x, int32_t y) const;
    Color GetPixel(int32_t x, int32_t y) const;
    std::vector<Color32> GetPixels32() const;
    void SetPixel32(int32_t x, int32_t y, Color32 color);
    void SetPixel(int32_t x, int32_t y, const Color& color);
    // Ignored when fewer than width x height entries are given or there is
    // no copy; entries past width x height are not used.
    void SetPixels32(const std::vector<Color32>& pixels);
    void SetPixels32(const Color32* pixels, size_t count);
    void SetPixels(const std::vector<Color>& pixels);
    // Copies min(length, copy size) bytes to the start of the copy.
    void LoadRawTextureData(const uint8_t* bytes, size_t length);
    // The processor copy as stored (format layout); empty without a copy.
    const std::vector<uint8_t>& GetRawTextureData() const noexcept { return cpu_; }
    // False for a size below 1. Otherwise resizes (existing bytes keep their
    // offsets, new bytes are zero), becomes readable and drops the GPU texture.
    bool Reinitialize(int32_t width, int32_t height);
    bool Reinitialize(int32_t width, int32_t height, TextureFormat format, bool mipChain);

    // Reads a rectangle of the active render target (y from its bottom row)
    // into the processor copy at (destX, destY); clipped to both sides.
    void ReadPixels(const Rect& source, int32_t destX, int32_t destY, bool recalculateMipMaps = false);

    // Uploads the pending processor pixels; makeNoLongerReadable frees the copy.
    void Apply(bool updateMipmaps = true, bool makeNoLongerReadable = false);
    // Raw upload of 4-byte RGBA pixels straight to the GPU texture: does
    // nothing unless the format is RGBA8 and count >= width x height; frees
    // the processor copy.
    void UploadRgba32(const Color32* pixels, size_t count);
    void UploadRgba32(const uint32_t* words, size_t count);
    // Luminance (r) and alpha (a) of each pixel for an LA8 texture.
    void UploadLuminanceAlpha(const Color32* pixels, size_t count);

    TextureDimension GetDimension() const override { return TextureDimension::Tex2D; }
    int32_t GetMipmapCount() const override;
    uint32_t GetNativeTexturePtr() override;
    // width x height x bytes per pixel (plus a third with a mip chain) while a
    // GPU texture exists, else 0.
    int64_t GetGpuMemorySize() const override;
    void ReleaseGpuResources() override;
    int64_t GetCpuMemorySize() const override { return static_cast<int64_t>(cpu_.capacity()); }

    // 4 for codes outside the format table.
    static int32_t BytesPerPixel(TextureFormat format) noexcept;

private:
    struct NoCopy {};
    Texture2D(int32_t width, int32_t height, TextureFormat format, bool mipChain, bool linear, NoCopy);
    void EnsureGpuTexture();
    void UploadProcessorCopy();
    void FreeProcessorCopy();
    void DeleteGpuTexture();
    size_t CopyBytes() const noexcept;

    TextureFormat format_;
    bool mipChain_;
    bool linear_;
    std::vector<uint8_t> cpu_;
    bool pixelsDirty_ = true;
    bool mipmapsDirty_ = true;
    bool readable_ = false;
    uint32_t gpuName_ = 0;
    int32_t gpuWidth_ = 0;
    int32_t gpuHeight_ = 0;
};

class RenderTexture : public Texture {
public:
    // depthBufferBits: 0 none, 1..16 -> 16, 17..24 -> 24, above -> 32.
    // readWrite: 0 default, 1 linear, 2 sRGB. No GPU object is made.
    RenderTexture(int32_t width, int32_t height, int32_t depthBufferBits,
                  RenderTextureFormat format = RenderTextureFormat::RGBA8, int32_t readWrite = 0);
    ~RenderTexture() override;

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
    // Called by the draw paths after they wrote into this target.
    void MarkDrawn() noexcept { MarkUpdated(); }

    // ---- framebuffers (device side; graphics thread) ----
    // 0 none, 1 depth, 2 stencil, 3 depth-stencil. Derived from the depth
    // bits (16: depth, 24 and 32: depth-stencil) until set; setting it on a
    // created texture rebuilds it.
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
    // Number of framebuffer activations so far (same as BindingCounter).
    static uint64_t GetActivationCount() noexcept { return BindingCounter(); }
    // Raised by code that binds a framebuffer behind the state layer.
    static void NoteForeignBinding() noexcept;

private:
    RenderTargetShape Shape() const noexcept;

    RenderTextureFormat format_;
    int32_t depthBits_;
    int32_t antiAliasing_ = 1;
    bool useMipMap_ = false;
    bool srgb_;
    uint32_t colorName_ = 0;
    uint32_t framebuffer_ = 0;
    uint32_t depthName_ = 0;
    int32_t depthStencilFormat_ = -1;  // -1: from the depth bits
    bool autoGenerateMips_ = false;
    bool cube_ = false;
    int32_t samples_ = 1;
    bool needsResolve_ = false;
    bool resolveSuppressed_ = false;
    RenderTargetObjects objects_;
};

}  // namespace Gfx
