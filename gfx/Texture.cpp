#include "gfx/Texture.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "base/core/Exception.h"
#include "gfx/GraphicsDevice.h"
#include "host/log/Log.h"

namespace Gfx {
namespace {

std::atomic<uint32_t> g_nextInstanceId{1};
std::atomic<size_t> g_liveTextures{0};

uint16_t FloatToHalf(float value)
{
    const uint32_t f = std::bit_cast<uint32_t>(value);
    const uint16_t sign = static_cast<uint16_t>((f >> 16) & 0x8000u);
    const uint32_t exponent = (f >> 23) & 0xFFu;
    const uint32_t mantissa = f & 0x7FFFFFu;
    if (exponent == 0xFF) return static_cast<uint16_t>(sign | (mantissa != 0 ? 0x7E00u : 0x7C00u));
    const int32_t e = static_cast<int32_t>(exponent) - 127 + 15;
    if (e >= 31) return static_cast<uint16_t>(sign | 0x7C00u);
    if (e <= 0) {
        // Subnormal half (or zero): below 2^-25 nothing survives rounding.
        if (e < -10) return sign;
        const uint32_t m = mantissa | 0x800000u;
        const uint32_t shift = static_cast<uint32_t>(14 - e);
        uint32_t half = m >> shift;
        const uint32_t rest = m & ((1u << shift) - 1);
        const uint32_t halfway = 1u << (shift - 1);
        if (rest > halfway || (rest == halfway && (half & 1u))) ++half;
        return static_cast<uint16_t>(sign | half);
    }
    uint32_t half = (static_cast<uint32_t>(e) << 10) | (mantissa >> 13);
    const uint32_t rest = mantissa & 0x1FFFu;
    if (rest > 0x1000u || (rest == 0x1000u && (half & 1u))) ++half;  // may carry into infinity
    return static_cast<uint16_t>(sign | half);
}

float HalfToFloat(uint16_t half)
{
    const uint32_t sign = static_cast<uint32_t>(half & 0x8000u) << 16;
    uint32_t exponent = (half >> 10) & 0x1Fu;
    uint32_t mantissa = half & 0x3FFu;
    uint32_t f;
    if (exponent == 0x1F) {
        f = sign | 0x7F800000u | (mantissa << 13);
    } else if (exponent != 0) {
        f = sign | ((exponent + 112) << 23) | (mantissa << 13);
    } else if (mantissa == 0) {
        f = sign;
    } else {
        exponent = 113;
        while ((mantissa & 0x400u) == 0) {
            mantissa <<= 1;
            --exponent;
        }
        f = sign | (exponent << 23) | ((mantissa & 0x3FFu) << 13);
    }
    return std::bit_cast<float>(f);
}

uint8_t ToByte(float channel)
{
    const float c = std::isnan(channel) ? 0.0f : std::clamp(channel, 0.0f, 1.0f);
    return static_cast<uint8_t>(std::nearbyint(c * 255.0f));
}

Color32 ToColor32(const Color& c) { return {ToByte(c.r), ToByte(c.g), ToByte(c.b), ToByte(c.a)}; }

Color ToColor(Color32 c) { return {c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f}; }

bool IsFloatFormat(TextureFormat format)
{
    return format == TextureFormat::R32F || format == TextureFormat::RGBA16F || format == TextureFormat::RGBA32F;
}

// width x height x bytes per pixel; sizes are at least 1 and at most 2^31 - 1,
// so only the final product can exceed the address space.
size_t CheckedByteSize(int32_t width, int32_t height, int32_t bytesPerPixel)
{
    const unsigned __int128 bytes = static_cast<unsigned __int128>(static_cast<uint32_t>(width)) *
                                    static_cast<uint32_t>(height) * static_cast<uint32_t>(bytesPerPixel);
    if (bytes > static_cast<unsigned __int128>(PTRDIFF_MAX))
        throw OutOfMemoryException("Texture of " + std::to_string(width) + "x" + std::to_string(height) +
                                   " pixels is too large.");
    return static_cast<size_t>(bytes);
}

}  // namespace

// ---- Texture ----

Texture::Texture(int32_t width, int32_t height, WrapMode wrap)
    : width_(std::max(width, 1)),
      height_(std::max(height, 1)),
      wrapU_(wrap),
      wrapV_(wrap),
      wrapW_(wrap),
      instanceId_(g_nextInstanceId.fetch_add(1, std::memory_order_relaxed))
{
    g_liveTextures.fetch_add(1, std::memory_order_relaxed);
}

Texture::~Texture() { g_liveTextures.fetch_sub(1, std::memory_order_relaxed); }

size_t Texture::GetLiveCount() { return g_liveTextures.load(std::memory_order_relaxed); }

void Texture::SetSize(int32_t width, int32_t height) noexcept
{
    width_ = std::max(width, 1);
    height_ = std::max(height, 1);
}

void Texture::SetFilterMode(FilterMode mode)
{
    if (mode == filterMode_) return;
    filterMode_ = mode;
    samplerDirty_ = true;
}

void Texture::SetWrapMode(WrapMode mode)
{
    if (mode == wrapU_ && mode == wrapV_ && mode == wrapW_) return;
    wrapU_ = wrapV_ = wrapW_ = mode;
    samplerDirty_ = true;
}

void Texture::SetWrapModeU(WrapMode mode)
{
    if (mode == wrapU_) return;
    wrapU_ = mode;
    samplerDirty_ = true;
}

void Texture::SetWrapModeV(WrapMode mode)
{
    if (mode == wrapV_) return;
    wrapV_ = mode;
    samplerDirty_ = true;
}

void Texture::SetAnisoLevel(int32_t level)
{
    if (level == anisoLevel_) return;
    anisoLevel_ = level;
    samplerDirty_ = true;
}

// ---- Texture2D ----

int32_t Texture2D::BytesPerPixel(TextureFormat format) noexcept
{
    switch (format) {
    case TextureFormat::A8:
    case TextureFormat::R8: return 1;
    case TextureFormat::LA8: return 2;
    case TextureFormat::RGB8: return 3;
    case TextureFormat::RGBA8:
    case TextureFormat::ARGB8:
    case TextureFormat::R32F: return 4;
    case TextureFormat::RGBA16F: return 8;
    case TextureFormat::RGBA32F: return 16;
    }
    return 4;
}

Texture2D::Texture2D(int32_t width, int32_t height, TextureFormat format, bool mipChain, bool linear)
    : Texture2D(width, height, format, mipChain, linear, NoCopy{})
{
    cpu_.assign(CopyBytes(), 0);
    readable_ = true;
}

Texture2D::Texture2D(int32_t width, int32_t height, TextureFormat format, bool mipChain, bool linear, NoCopy)
    : Texture(width, height, WrapMode::Repeat), format_(format), mipChain_(mipChain), linear_(linear)
{
    // Rejects sizes whose byte count overflows before anything uses them.
    (void)CheckedByteSize(GetWidth(), GetHeight(), BytesPerPixel(format_));
}

std::shared_ptr<Texture2D> Texture2D::CreateWithoutCpuCopy(int32_t width, int32_t height, TextureFormat format,
                                                           bool mipChain, bool linear)
{
    return std::shared_ptr<Texture2D>(new Texture2D(width, height, format, mipChain, linear, NoCopy{}));
}

Texture2D::~Texture2D() { DeleteGpuTexture(); }

size_t Texture2D::CopyBytes() const noexcept
{
    return static_cast<size_t>(GetWidth()) * static_cast<size_t>(GetHeight()) *
           static_cast<size_t>(BytesPerPixel(format_));
}

int32_t Texture2D::GetMipmapCount() const
{
    if (!mipChain_) return 1;
    return static_cast<int32_t>(std::bit_width(static_cast<uint32_t>(std::max(GetWidth(), GetHeight()))));
}

Color32 Texture2D::GetPixel32(int32_t x, int32_t y) const
{
    if (cpu_.empty()) return {};
    if (IsFloatFormat(format_)) return ToColor32(GetPixel(x, y));
    x = std::clamp(x, 0, GetWidth() - 1);
    y = std::clamp(y, 0, GetHeight() - 1);
    const size_t bpp = static_cast<size_t>(BytesPerPixel(format_));
    const uint8_t* p = cpu_.data() + (static_cast<size_t>(y) * static_cast<size_t>(GetWidth()) + x) * bpp;
    switch (format_) {
    case TextureFormat::A8: return {0, 0, 0, p[0]};
    case TextureFormat::RGB8: return {p[0], p[1], p[2], 255};
    case TextureFormat::R8: return {p[0], 0, 0, 255};
    case TextureFormat::ARGB8: return {p[1], p[2], p[3], p[0]};
    case TextureFormat::LA8: return {p[0], p[0], p[0], p[1]};
    default: return {p[0], p[1], p[2], p[3]};
    }
}

Color Texture2D::GetPixel(int32_t x, int32_t y) const
{
    if (cpu_.empty()) return {};
    if (!IsFloatFormat(format_)) return ToColor(GetPixel32(x, y));
    x = std::clamp(x, 0, GetWidth() - 1);
    y = std::clamp(y, 0, GetHeight() - 1);
    const size_t bpp = static_cast<size_t>(BytesPerPixel(format_));
    const uint8_t* p = cpu_.data() + (static_cast<size_t>(y) * static_cast<size_t>(GetWidth()) + x) * bpp;
    if (format_ == TextureFormat::R32F) {
        float r;
        std::memcpy(&r, p, 4);
        return {r, 0, 0, 1};
    }
    if (format_ == TextureFormat::RGBA16F) {
        uint16_t h[4];
        std::memcpy(h, p, 8);
        return {HalfToFloat(h[0]), HalfToFloat(h[1]), HalfToFloat(h[2]), HalfToFloat(h[3])};
    }
    float f[4];
    std::memcpy(f, p, 16);
    return {f[0], f[1], f[2], f[3]};
}

std::vector<Color32> Texture2D::GetPixels32() const
{
    const size_t count = static_cast<size_t>(GetWidth()) * static_cast<size_t>(GetHeight());
    std::vector<Color32> pixels(count);
    if (cpu_.empty()) return pixels;
    if (format_ == TextureFormat::RGBA8) {
        std::memcpy(pixels.data(), cpu_.data(), count * 4);
        return pixels;
    }
    size_t i = 0;
    for (int32_t y = 0; y < GetHeight(); ++y)
        for (int32_t x = 0; x < GetWidth(); ++x) pixels[i++] = GetPixel32(x, y);
    return pixels;
}

void Texture2D::SetPixel32(int32_t x, int32_t y, Color32 c)
{
    if (cpu_.empty() || x < 0 || y < 0 || x >= GetWidth() || y >= GetHeight()) return;
    if (IsFloatFormat(format_)) {
        SetPixel(x, y, ToColor(c));
        return;
    }
    const size_t bpp = static_cast<size_t>(BytesPerPixel(format_));
    uint8_t* p = cpu_.data() + (static_cast<size_t>(y) * static_cast<size_t>(GetWidth()) + x) * bpp;
    switch (format_) {
    case TextureFormat::A8: p[0] = c.a; break;
    case TextureFormat::RGB8: p[0] = c.r, p[1] = c.g, p[2] = c.b; break;
    case TextureFormat::R8: p[0] = c.r; break;
    case TextureFormat::ARGB8: p[0] = c.a, p[1] = c.r, p[2] = c.g, p[3] = c.b; break;
    case TextureFormat::LA8: p[0] = c.r, p[1] = c.a; break;
    default: p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a; break;
    }
    pixelsDirty_ = mipmapsDirty_ = true;
}

void Texture2D::SetPixel(int32_t x, int32_t y, const Color& c)
{
    if (cpu_.empty() || x < 0 || y < 0 || x >= GetWidth() || y >= GetHeight()) return;
    if (!IsFloatFormat(format_)) {
        SetPixel32(x, y, ToColor32(c));
        return;
    }
    const size_t bpp = static_cast<size_t>(BytesPerPixel(format_));
    uint8_t* p = cpu_.data() + (static_cast<size_t>(y) * static_cast<size_t>(GetWidth()) + x) * bpp;
    if (format_ == TextureFormat::R32F) {
        std::memcpy(p, &c.r, 4);
    } else if (format_ == TextureFormat::RGBA16F) {
        const uint16_t h[4] = {FloatToHalf(c.r), FloatToHalf(c.g), FloatToHalf(c.b), FloatToHalf(c.a)};
        std::memcpy(p, h, 8);
    } else {
        const float f[4] = {c.r, c.g, c.b, c.a};
        std::memcpy(p, f, 16);
    }
    pixelsDirty_ = mipmapsDirty_ = true;
}

void Texture2D::SetPixels32(const std::vector<Color32>& pixels) { SetPixels32(pixels.data(), pixels.size()); }

void Texture2D::SetPixels32(const Color32* pixels, size_t count)
{
    const size_t needed = static_cast<size_t>(GetWidth()) * static_cast<size_t>(GetHeight());
    if (cpu_.empty() || pixels == nullptr || count < needed) return;
    if (format_ == TextureFormat::RGBA8) {
        std::memcpy(cpu_.data(), pixels, needed * 4);
    } else {
        size_t i = 0;
        for (int32_t y = 0; y < GetHeight(); ++y)
            for (int32_t x = 0; x < GetWidth(); ++x) SetPixel32(x, y, pixels[i++]);
    }
    pixelsDirty_ = mipmapsDirty_ = true;
}

void Texture2D::SetPixels(const std::vector<Color>& pixels)
{
    const size_t needed = static_cast<size_t>(GetWidth()) * static_cast<size_t>(GetHeight());
    if (cpu_.empty() || pixels.size() < needed) return;
    size_t i = 0;
    for (int32_t y = 0; y < GetHeight(); ++y)
        for (int32_t x = 0; x < GetWidth(); ++x) SetPixel(x, y, pixels[i++]);
    pixelsDirty_ = mipmapsDirty_ = true;
}

void Texture2D::LoadRawTextureData(const uint8_t* bytes, size_t length)
{
    const size_t n = bytes == nullptr ? 0 : std::min(length, cpu_.size());
    if (n > 0) std::memcpy(cpu_.data(), bytes, n);
    pixelsDirty_ = mipmapsDirty_ = true;
}

bool Texture2D::Reinitialize(int32_t width, int32_t height) { return Reinitialize(width, height, format_, mipChain_); }

bool Texture2D::Reinitialize(int32_t width, int32_t height, TextureFormat format, bool mipChain)
{
    if (width < 1 || height < 1) return false;
    const size_t bytes = CheckedByteSize(width, height, BytesPerPixel(format));
    SetSize(width, height);
    format_ = format;
    mipChain_ = mipChain;
    cpu_.resize(bytes, 0);
    pixelsDirty_ = mipmapsDirty_ = readable_ = true;
    DeleteGpuTexture();
    return true;
}

void Texture2D::FreeProcessorCopy()
{
    std::vector<uint8_t>().swap(cpu_);
    readable_ = false;
}

void Texture2D::DeleteGpuTexture()
{
    if (gpuName_ == 0) return;
    Device().DeleteObject(gpuName_);
    gpuName_ = 0;
    gpuWidth_ = gpuHeight_ = 0;
}

void Texture2D::EnsureGpuTexture()
{
    if (gpuName_ != 0) return;
    gpuName_ = Device().CreateObject(GpuObjectKind::Texture, GetWidth(), GetHeight());
    MarkSamplerDirty();
    gpuWidth_ = gpuHeight_ = 0;
    pixelsDirty_ = true;
}

void Texture2D::UploadProcessorCopy()
{
    // The device keeps what a shader reads, so every format goes up as the
    // RGBA of GetPixels32 (float formats at 8 bits in the software device).
    const std::vector<Color32> pixels = GetPixels32();
    Device().AllocateTexture(gpuName_, GetWidth(), GetHeight(), pixels.data());
    gpuWidth_ = GetWidth();
    gpuHeight_ = GetHeight();
    pixelsDirty_ = false;
}

void Texture2D::Apply(bool updateMipmaps, bool makeNoLongerReadable)
{
    MarkUpdated();
    EnsureGpuTexture();
    if (pixelsDirty_) {
        if (!cpu_.empty()) UploadProcessorCopy();
        pixelsDirty_ = false;
    }
    // Mip levels are not kept apart from level 0 by the software device.
    if (mipChain_ && (updateMipmaps || mipmapsDirty_)) mipmapsDirty_ = false;
    if (makeNoLongerReadable) FreeProcessorCopy();
}

void Texture2D::UploadRgba32(const Color32* pixels, size_t count)
{
    const size_t needed = static_cast<size_t>(GetWidth()) * static_cast<size_t>(GetHeight());
    if (format_ != TextureFormat::RGBA8 || pixels == nullptr || count < needed) return;
    MarkUpdated();
    EnsureGpuTexture();
    Device().AllocateTexture(gpuName_, GetWidth(), GetHeight(), pixels);
    gpuWidth_ = GetWidth();
    gpuHeight_ = GetHeight();
    pixelsDirty_ = false;
    mipmapsDirty_ = false;
    FreeProcessorCopy();
}

void Texture2D::UploadRgba32(const uint32_t* words, size_t count)
{
    static_assert(sizeof(Color32) == sizeof(uint32_t) && alignof(Color32) <= alignof(uint32_t));
    // R, G, B, A bytes in memory either way; a Color32 view of the words is
    // the byte layout the device copies.
    UploadRgba32(reinterpret_cast<const Color32*>(words), count);
}

void Texture2D::UploadLuminanceAlpha(const Color32* pixels, size_t count)
{
    const size_t needed = static_cast<size_t>(GetWidth()) * static_cast<size_t>(GetHeight());
    if (format_ != TextureFormat::LA8 || pixels == nullptr || count < needed) return;
    MarkUpdated();
    EnsureGpuTexture();
    std::vector<Color32> sampled(needed);
    for (size_t i = 0; i < needed; ++i) sampled[i] = {pixels[i].r, pixels[i].r, pixels[i].r, pixels[i].a};
    Device().AllocateTexture(gpuName_, GetWidth(), GetHeight(), sampled.data());
    gpuWidth_ = GetWidth();
    gpuHeight_ = GetHeight();
    pixelsDirty_ = false;
    mipmapsDirty_ = false;
    FreeProcessorCopy();
}

uint32_t Texture2D::GetNativeTexturePtr()
{
    EnsureGpuTexture();
    if (pixelsDirty_) {
        MarkUpdated();
        if (!cpu_.empty()) UploadProcessorCopy();
        pixelsDirty_ = false;
        if (mipChain_) mipmapsDirty_ = false;
    }
    ClearSamplerDirty();
    return gpuName_;
}

int64_t Texture2D::GetGpuMemorySize() const
{
    if (gpuName_ == 0) return 0;
    const int64_t bytes = int64_t{gpuWidth_} * gpuHeight_ * BytesPerPixel(format_);
    return mipChain_ ? bytes + bytes / 3 : bytes;
}

void Texture2D::ReleaseGpuResources()
{
    DeleteGpuTexture();
    pixelsDirty_ = mipmapsDirty_ = true;
    MarkSamplerDirty();
}

void Texture2D::ReadPixels(const Rect& source, int32_t destX, int32_t destY, bool recalculateMipMaps)
{
    RenderTexture* active = RenderTexture::GetActive();
    // Floors of floats outside the int range saturate instead of overflowing.
    auto floorToInt = [](float v) {
        const double f = std::floor(static_cast<double>(v));
        if (std::isnan(f)) return int64_t{0};
        return static_cast<int64_t>(std::clamp(f, -4294967296.0, 4294967296.0));
    };
    int64_t x = floorToInt(source.x), y = floorToInt(source.y);
    int64_t w = floorToInt(source.width), h = floorToInt(source.height);
    int64_t dx = destX, dy = destY;
    if (x < 0) dx -= x, w += x, x = 0;
    if (y < 0) dy -= y, h += y, y = 0;
    if (active != nullptr) {
        w = std::min<int64_t>(w, active->GetWidth() - x);
        h = std::min<int64_t>(h, active->GetHeight() - y);
    }
    if (dx < 0) x -= dx, w += dx, dx = 0;
    if (dy < 0) y -= dy, h += dy, dy = 0;
    w = std::min<int64_t>(w, GetWidth() - dx);
    h = std::min<int64_t>(h, GetHeight() - dy);
    if (w <= 0 || h <= 0 || cpu_.empty()) return;
    // The software device has no window to read from.
    if (active == nullptr || !active->HasColorFormat()) return;
    if (!active->Create()) return;
    std::vector<Color32> rect(static_cast<size_t>(w) * static_cast<size_t>(h));
    if (!Device().ReadTexture(active->GetColorName(), static_cast<int32_t>(x), static_cast<int32_t>(y),
                              static_cast<int32_t>(w), static_cast<int32_t>(h), rect.data()))
        return;
    for (int64_t row = 0; row < h; ++row) {
        const Color32* src = rect.data() + row * w;
        if (format_ == TextureFormat::RGBA8) {
            std::memcpy(cpu_.data() + ((dy + row) * GetWidth() + dx) * 4, src, static_cast<size_t>(w) * 4);
        } else {
            for (int64_t col = 0; col < w; ++col)
                SetPixel32(static_cast<int32_t>(dx + col), static_cast<int32_t>(dy + row), src[col]);
        }
    }
    pixelsDirty_ = true;
    if (recalculateMipMaps) mipmapsDirty_ = true;
}

}  // namespace Gfx
