#include "gfx/Texture.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "base/core/Exception.h"
#include "gfx/GraphicsDevice.h"
#include "host/log/Log.h"

namespace Gfx {
namespace {

std::atomic<uint32_t> g_nextInstanceId{1};

// Every live texture; the constructor inserts, the destructor removes.
struct TextureRegistry {
    std::mutex mutex;
    std::unordered_set<const Texture*> members;

    static TextureRegistry& Get()
    {
        static auto* registry = new TextureRegistry;  // textures released at exit still find it
        return *registry;
    }
};

}  // namespace

uint16_t FloatToHalf(float value) noexcept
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

float HalfToFloat(uint16_t half) noexcept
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

bool IsGreyscaleRgba32(const Color32* pixels, size_t count) noexcept
{
    for (size_t i = 0; i < count; ++i)
        if (pixels[i].r != pixels[i].g || pixels[i].g != pixels[i].b) return false;
    return true;
}

namespace {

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
    TextureRegistry& registry = TextureRegistry::Get();
    const std::lock_guard lock(registry.mutex);
    registry.members.insert(this);
}

Texture::~Texture()
{
    TextureRegistry& registry = TextureRegistry::Get();
    const std::lock_guard lock(registry.mutex);
    registry.members.erase(this);
}

size_t Texture::GetLiveCount()
{
    TextureRegistry& registry = TextureRegistry::Get();
    const std::lock_guard lock(registry.mutex);
    return registry.members.size();
}

Texture::MemoryTotals Texture::GetMemoryTotals()
{
    TextureRegistry& registry = TextureRegistry::Get();
    const std::lock_guard lock(registry.mutex);
    MemoryTotals totals;
    for (const Texture* texture : registry.members) {
        ++totals.count;
        totals.pixelBytes += int64_t{texture->GetWidth()} * texture->GetHeight() * 4;
        totals.cpuBytes += texture->GetCpuMemorySize();
    }
    return totals;
}

std::string Texture::DescribeLargest(int32_t n)
{
    struct Entry {
        int64_t bytes;
        std::string label;
    };
    std::vector<Entry> entries;
    {
        TextureRegistry& registry = TextureRegistry::Get();
        const std::lock_guard lock(registry.mutex);
        entries.reserve(registry.members.size());
        for (const Texture* texture : registry.members) {
            const bool target = dynamic_cast<const RenderTexture*>(texture) != nullptr;
            int64_t bytes = int64_t{texture->GetWidth()} * texture->GetHeight() * 4;
            if (const auto* image = dynamic_cast<const Texture2D*>(texture)) {
                bytes = int64_t{Texture2D::BytesPerPixel(image->GetFormat())} * texture->GetWidth() *
                        texture->GetHeight();
                if (image->HasMipChain()) bytes += bytes / 3;
            }
            std::string label = std::string(target ? "target" : "image") + " " + std::to_string(texture->GetWidth()) +
                                "x" + std::to_string(texture->GetHeight());
            if (!texture->GetName().empty()) label += " " + texture->GetName();
            entries.push_back({bytes, std::move(label)});
        }
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.bytes > b.bytes; });
    std::string text;
    const size_t count = std::min(entries.size(), static_cast<size_t>(std::max(n, 0)));
    for (size_t i = 0; i < count; ++i) {
        if (i > 0) text += "; ";
        text += entries[i].label + " " + std::to_string((entries[i].bytes + 524288) / 1048576) + " MB";
    }
    return text;
}

std::string Texture::DescribeByName(int32_t n)
{
    struct Group {
        std::string name;
        int64_t count = 0;
        int64_t bytes = 0;
    };
    std::vector<Group> groups;
    {
        TextureRegistry& registry = TextureRegistry::Get();
        const std::lock_guard lock(registry.mutex);
        std::unordered_map<std::string, size_t> index;
        for (const Texture* texture : registry.members) {
            const auto [at, added] = index.try_emplace(texture->GetName(), groups.size());
            if (added) groups.push_back({texture->GetName()});
            Group& group = groups[at->second];
            ++group.count;
            group.bytes += int64_t{texture->GetWidth()} * texture->GetHeight() * 4;
        }
    }
    std::sort(groups.begin(), groups.end(), [](const Group& a, const Group& b) { return a.count > b.count; });
    std::string text;
    const size_t count = std::min(groups.size(), static_cast<size_t>(std::max(n, 0)));
    for (size_t i = 0; i < count; ++i) {
        if (i > 0) text += "; ";
        text += (groups[i].name.empty() ? std::string("(unnamed)") : groups[i].name) + " x" +
                std::to_string(groups[i].count) + " " + std::to_string(groups[i].bytes / 1048576) + " MB";
    }
    return text;
}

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
    // The GL device deletes its textures (and forgets the units' bindings);
    // names of the software device pass through to it.
    Device().DeleteObject(gpuName_);
    gpuName_ = 0;
    gpuOnGl_ = false;
    gpuWidth_ = gpuHeight_ = 0;
}

void Texture2D::EnsureGpuTexture()
{
    const bool gl = UsesGl();
    if (gpuName_ != 0 && gpuOnGl_ == gl) return;
    // A name from the other device (made before GL started) is not bindable.
    DeleteGpuTexture();
    if (gl) {
        EnsureGlTexture();
        return;
    }
    gpuName_ = Device().CreateObject(GpuObjectKind::Texture, GetWidth(), GetHeight());
    MarkSamplerDirty();
    gpuWidth_ = gpuHeight_ = 0;
    pixelsDirty_ = true;
}

void Texture2D::UploadProcessorCopy()
{
    if (gpuOnGl_) {
        UploadPixelsGl(cpu_.data());
        return;
    }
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
    if (mipChain_ && (updateMipmaps || mipmapsDirty_)) {
        // The software device keeps level 0 only.
        if (gpuOnGl_) GenerateMipsGl();
        mipmapsDirty_ = false;
    }
    if (makeNoLongerReadable) FreeProcessorCopy();
}

void Texture2D::UploadRgba32(const Color32* pixels, size_t count)
{
    const size_t needed = static_cast<size_t>(GetWidth()) * static_cast<size_t>(GetHeight());
    if (format_ != TextureFormat::RGBA8 || pixels == nullptr || count < needed) return;
    MarkUpdated();
    EnsureGpuTexture();
    if (gpuOnGl_) {
        UploadPixelsGl(pixels);
        if (mipChain_) GenerateMipsGl();
    } else {
        Device().AllocateTexture(gpuName_, GetWidth(), GetHeight(), pixels);
        gpuWidth_ = GetWidth();
        gpuHeight_ = GetHeight();
    }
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
    if (gpuOnGl_) {
        UploadLuminanceAlphaGl(pixels);
        if (mipChain_) GenerateMipsGl();
    } else {
        std::vector<Color32> sampled(needed);
        for (size_t i = 0; i < needed; ++i) sampled[i] = {pixels[i].r, pixels[i].r, pixels[i].r, pixels[i].a};
        Device().AllocateTexture(gpuName_, GetWidth(), GetHeight(), sampled.data());
        gpuWidth_ = GetWidth();
        gpuHeight_ = GetHeight();
    }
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
        if (mipChain_ && mipmapsDirty_) {
            if (gpuOnGl_) GenerateMipsGl();
            mipmapsDirty_ = false;
        }
    }
    if (IsSamplerDirty()) {
        if (gpuOnGl_) ApplySamplerGl();
        else ClearSamplerDirty();  // the software device samples nearest
    }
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
    if (active != nullptr && !active->HasColorFormat()) return;
    if (UsesGl()) {
        if (!ReadPixelsGl(x, y, w, h, dx, dy, active)) return;
        pixelsDirty_ = true;
        if (recalculateMipMaps) mipmapsDirty_ = true;
        return;
    }
    // The software device has no window to read from.
    if (active == nullptr) return;
    if (!active->Create()) return;
    std::vector<Color32> rect(static_cast<size_t>(w) * static_cast<size_t>(h));
    if (!Device().ReadTexture(active->GetColorName(), static_cast<int32_t>(x), static_cast<int32_t>(y),
                              static_cast<int32_t>(w), static_cast<int32_t>(h), rect.data()))
        return;
    StoreReadRows(rect.data(), w, h, dx, dy);
    pixelsDirty_ = true;
    if (recalculateMipMaps) mipmapsDirty_ = true;
}

void Texture2D::StoreReadRows(const Color32* rect, int64_t width, int64_t height, int64_t destX, int64_t destY)
{
    for (int64_t row = 0; row < height; ++row) {
        const Color32* src = rect + row * width;
        if (format_ == TextureFormat::RGBA8) {
            std::memcpy(cpu_.data() + ((destY + row) * GetWidth() + destX) * 4, src, static_cast<size_t>(width) * 4);
        } else {
            for (int64_t col = 0; col < width; ++col)
                SetPixel32(static_cast<int32_t>(destX + col), static_cast<int32_t>(destY + row), src[col]);
        }
    }
}

// ---- default textures ----

std::shared_ptr<Texture2D> Texture2D::CreateSolidColor(const std::string& name, Color32 color)
{
    auto texture = std::make_shared<Texture2D>(4, 4, TextureFormat::RGBA8, false, false);
    const std::vector<Color32> pixels(16, color);
    std::memcpy(texture->cpu_.data(), pixels.data(), 64);
    texture->pixelsDirty_ = texture->mipmapsDirty_ = true;
    texture->SetName(name);
    return texture;
}

// Function-local statics: made once under the language's thread-safe
// initialisation, kept until the static objects are released at exit.
const std::shared_ptr<Texture2D>& Texture2D::WhiteTexture()
{
    static const auto texture = CreateSolidColor("DodadWhite", {255, 255, 255, 255});
    return texture;
}

const std::shared_ptr<Texture2D>& Texture2D::BlackTexture()
{
    static const auto texture = CreateSolidColor("DodadBlack", {0, 0, 0, 0});
    return texture;
}

const std::shared_ptr<Texture2D>& Texture2D::GreyTexture()
{
    static const auto texture = CreateSolidColor("DodadGrey", {128, 128, 128, 128});
    return texture;
}

const std::shared_ptr<Texture2D>& Texture2D::RedTexture()
{
    static const auto texture = CreateSolidColor("DodadRed", {255, 0, 0, 0});
    return texture;
}

const std::shared_ptr<Texture2D>& Texture2D::NormalMapTexture()
{
    static const auto texture = CreateSolidColor("DodadNormalMap", {128, 128, 255, 128});
    return texture;
}

// ---- Cubemap ----

Cubemap::Cubemap(int32_t size, TextureFormat format, bool mipChain)
    : Texture(size, size, WrapMode::Clamp), format_(format), mipChain_(mipChain)
{
    const size_t bytes = CheckedByteSize(GetWidth(), GetWidth(), Texture2D::BytesPerPixel(format_));
    for (auto& face : faces_) face.assign(bytes, 0);
}

Cubemap::~Cubemap() { DeleteGpuTexture(); }

int32_t Cubemap::GetMipmapCount() const
{
    if (!mipChain_) return 1;
    return static_cast<int32_t>(std::bit_width(static_cast<uint32_t>(GetWidth())));
}

const std::vector<uint8_t>& Cubemap::GetFaceData(int32_t face) const noexcept
{
    static const std::vector<uint8_t> none;
    return face < 0 || face > 5 ? none : faces_[face];
}

void Cubemap::SetPixel(int32_t face, int32_t x, int32_t y, const Color& c)
{
    const int32_t size = GetWidth();
    if (face < 0 || face > 5 || x < 0 || y < 0 || x >= size || y >= size) return;
    const size_t bpp = static_cast<size_t>(Texture2D::BytesPerPixel(format_));
    uint8_t* p = faces_[face].data() + (static_cast<size_t>(y) * static_cast<size_t>(size) + x) * bpp;
    const Color32 b = ToColor32(c);
    switch (format_) {
    case TextureFormat::A8: p[0] = b.a; break;
    case TextureFormat::RGB8: p[0] = b.r, p[1] = b.g, p[2] = b.b; break;
    case TextureFormat::R8: p[0] = b.r; break;
    case TextureFormat::R32F: std::memcpy(p, &c.r, 4); break;
    case TextureFormat::RGBA16F: {
        const uint16_t h[4] = {FloatToHalf(c.r), FloatToHalf(c.g), FloatToHalf(c.b), FloatToHalf(c.a)};
        std::memcpy(p, h, 8);
        break;
    }
    case TextureFormat::RGBA32F: {
        const float f[4] = {c.r, c.g, c.b, c.a};
        std::memcpy(p, f, 16);
        break;
    }
    case TextureFormat::ARGB8: p[0] = b.a, p[1] = b.r, p[2] = b.g, p[3] = b.b; break;
    // LA8 cubes are not made by the system; luminance and alpha as for a Texture2D.
    case TextureFormat::LA8: p[0] = b.r, p[1] = b.a; break;
    default: p[0] = b.r, p[1] = b.g, p[2] = b.b, p[3] = b.a; break;
    }
    pixelsDirty_ = true;
}

int64_t Cubemap::GetGpuMemorySize() const
{
    if (gpuName_ == 0) return 0;
    const int64_t bytes = int64_t{GetWidth()} * GetWidth() * Texture2D::BytesPerPixel(format_) * 6;
    return mipChain_ ? bytes + bytes / 3 : bytes;
}

void Cubemap::ReleaseGpuResources()
{
    DeleteGpuTexture();
    storageMade_ = false;
    pixelsDirty_ = true;
    MarkSamplerDirty();
}

}  // namespace Gfx
