#pragma once
// Textures of the graphics layer: Texture (base), Texture2D (optionally with a
// processor copy of its pixels), Cubemap (six square faces, each with a
// processor copy) and RenderTexture (a texture that can be drawn
// into; gfx/RenderTexture.h). GPU objects are made lazily on first use, so textures can be built,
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

class RenderTexture;

// GL storage of a TextureFormat: internal format, pixel format and type; an
// unfilterable format is always sampled with Point.
struct TextureGlFormat {
    uint32_t internalFormat = 0;
    uint32_t format = 0;
    uint32_t type = 0;
    bool filterable = true;
};

// IEEE binary16 conversions: FloatToHalf rounds to nearest (ties to even),
// saturates to infinity from 65520 up, flushes below 2^-25 to a signed zero and
// turns every NaN into 0x7E00 with its sign.
uint16_t FloatToHalf(float value) noexcept;
float HalfToFloat(uint16_t half) noexcept;
// True when r = g = b in each of count pixels (true for none).
bool IsGreyscaleRgba32(const Color32* pixels, size_t count) noexcept;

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

    // Diagnostics over all live textures (each walks the registry under its mutex).
    static size_t GetLiveCount();
    struct MemoryTotals {
        size_t count = 0;
        int64_t pixelBytes = 0;  // width x height x 4 whatever the format
        int64_t cpuBytes = 0;    // sum of GetCpuMemorySize
    };
    static MemoryTotals GetMemoryTotals();
    // "<image|target> WxH[ name] N MB" of the n largest, joined by "; ".
    static std::string DescribeLargest(int32_t n);
    // "<name|(unnamed)> xCOUNT N MB" of the n most numerous names, joined by "; ".
    static std::string DescribeByName(int32_t n);

protected:
    Texture(int32_t width, int32_t height, WrapMode wrap);
    void MarkUpdated() noexcept { ++updateCount_; }
    void MarkSamplerDirty() noexcept { samplerDirty_ = true; }
    void ClearSamplerDirty() noexcept { samplerDirty_ = false; }
    void SetSize(int32_t width, int32_t height) noexcept;
    // True while the GL device is started (the GL paths of the subclasses).
    static bool UsesGl() noexcept;
    // Writes filter, wraps and anisotropy to the texture bound at target
    // (GL_TEXTURE_2D or GL_TEXTURE_CUBE_MAP) when the sampler is dirty, then
    // clears the flag. Unfilterable formats are sent as Point.
    void ApplySamplerState(uint32_t target, bool mipmapped, bool filterable);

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
    // RGBA8 storage for codes outside the format table.
    static TextureGlFormat GetGlFormat(TextureFormat format) noexcept;

    // A 4 x 4 RGBA8 texture of one colour, without mip chain, readable, named.
    static std::shared_ptr<Texture2D> CreateSolidColor(const std::string& name, Color32 color);
    // The process-wide defaults "DodadWhite" (255, 255, 255, 255), "DodadBlack"
    // (0, 0, 0, 0), "DodadGrey" (128, 128, 128, 128), "DodadRed" (255, 0, 0, 0)
    // and "DodadNormalMap" (128, 128, 255, 128); made on the first call, the
    // same object on every call.
    static const std::shared_ptr<Texture2D>& WhiteTexture();
    static const std::shared_ptr<Texture2D>& BlackTexture();
    static const std::shared_ptr<Texture2D>& GreyTexture();
    static const std::shared_ptr<Texture2D>& RedTexture();
    static const std::shared_ptr<Texture2D>& NormalMapTexture();

private:
    struct NoCopy {};
    Texture2D(int32_t width, int32_t height, TextureFormat format, bool mipChain, bool linear, NoCopy);
    void EnsureGpuTexture();
    void UploadProcessorCopy();
    void FreeProcessorCopy();
    void DeleteGpuTexture();
    size_t CopyBytes() const noexcept;
    void StoreReadRows(const Color32* rect, int64_t width, int64_t height, int64_t destX, int64_t destY);
    // GL side (gfx/gl/TextureGl.cpp).
    void EnsureGlTexture();
    void UploadPixelsGl(const void* pixels);
    void GenerateMipsGl();
    void ApplySamplerGl();
    void UploadLuminanceAlphaGl(const Color32* pixels);
    bool ReadPixelsGl(int64_t x, int64_t y, int64_t width, int64_t height, int64_t destX, int64_t destY,
                      RenderTexture* active);

    TextureFormat format_;
    bool mipChain_;
    bool linear_;
    std::vector<uint8_t> cpu_;
    bool pixelsDirty_ = true;
    bool mipmapsDirty_ = true;
    bool readable_ = false;
    uint32_t gpuName_ = 0;
    bool gpuOnGl_ = false;  // gpuName_ is a GL texture (else a software-device name)
    int32_t gpuWidth_ = 0;
    int32_t gpuHeight_ = 0;
};

// A square six-face texture; faces in GL order +X, -X, +Y, -Y, +Z, -Z. Its GL
// texture is made on the first Apply or GetNativeTexturePtr while the GL
// device is started; the software device keeps no cube maps (the native name
// is 0 there).
class Cubemap : public Texture {
public:
    // A size below 1 becomes 1; wrap modes Clamp; six zero-filled faces.
    Cubemap(int32_t size, TextureFormat format, bool mipChain);
    ~Cubemap() override;

    TextureFormat GetFormat() const noexcept { return format_; }
    bool HasMipChain() const noexcept { return mipChain_; }
    bool IsReadable() const noexcept { return readable_; }
    bool ArePixelsDirty() const noexcept { return pixelsDirty_; }
    bool HasGpuTexture() const noexcept { return gpuName_ != 0; }

    // Ignored for a face outside 0..5 or a point outside the face.
    void SetPixel(int32_t face, int32_t x, int32_t y, const Color& color);
    // A face's copy as stored (format layout); empty for a face outside 0..5.
    const std::vector<uint8_t>& GetFaceData(int32_t face) const noexcept;

    // Uploads pending faces; regenerates the mips with a mip chain when
    // updateMipmaps; makeNoLongerReadable clears the readable flag only.
    void Apply(bool updateMipmaps = true, bool makeNoLongerReadable = false);

    TextureDimension GetDimension() const override { return TextureDimension::Cube; }
    int32_t GetMipmapCount() const override;
    uint32_t GetNativeTexturePtr() override;
    int64_t GetGpuMemorySize() const override;
    void ReleaseGpuResources() override;

private:
    void DeleteGpuTexture();

    TextureFormat format_;
    bool mipChain_;
    std::vector<uint8_t> faces_[6];
    bool pixelsDirty_ = true;
    bool readable_ = true;
    bool storageMade_ = false;
    uint32_t gpuName_ = 0;
};

}  // namespace Gfx

// Includers of this header have always had RenderTexture from it.
#include "gfx/RenderTexture.h"
