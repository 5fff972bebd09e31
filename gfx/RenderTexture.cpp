#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gfx/Graphics.h"
#include "gfx/GraphicsDevice.h"
#include "gfx/Texture.h"
#include "gfx/gl/DrawCalls.h"
#include "gfx/gl/GlGraphics.h"
#include "gfx/gl/RenderTargets.h"
#include "host/log/Log.h"

namespace Gfx {
namespace {

// The active target and the binding counter belong to the graphics thread,
// like the GL framebuffer binding they stand for.
RenderTexture* g_active = nullptr;
uint64_t g_bindingCounter = 0;

// Status reported for a target the device cannot hold (GL's incomplete
// attachment).
constexpr unsigned kIncompleteAttachment = 0x8CD6;

int32_t DepthBitsFrom(int32_t bits)
{
    if (bits <= 0) return 0;
    if (bits <= 16) return 16;
    if (bits <= 24) return 24;
    return 32;
}

}  // namespace

RenderTexture::RenderTexture(int32_t width, int32_t height, int32_t depthBufferBits, RenderTextureFormat format,
                             int32_t readWrite)
    : Texture(width, height, WrapMode::Clamp),
      colorFormat_(GraphicsFormatFromRenderTextureFormat(format, readWrite == 2)),
      depthStencilGraphics_(DepthStencilFormatFromBits(depthBufferBits)),
      format_(format),
      depthBits_(DepthBitsFrom(depthBufferBits)),
      srgb_(readWrite == 2)
{
}

RenderTexture::RenderTexture(const RenderTextureDescriptor& d)
    : Texture(std::max(d.width, 1), std::max(d.dimension == TextureDimension::Cube ? d.width : d.height, 1),
              WrapMode::Clamp),
      colorFormat_(d.colorFormat),
      depthStencilGraphics_(d.depthStencilFormat),
      format_(FormatFromGraphicsFormat(d.colorFormat)),
      depthBits_(DepthBitsOfFormat(d.depthStencilFormat)),
      antiAliasing_(std::max(d.msaaSamples, 1)),
      useMipMap_(d.useMipMap),
      srgb_(d.sRGB),
      autoGenerateMips_(d.autoGenerateMips),
      cube_(d.dimension == TextureDimension::Cube)
{
}

RenderTexture::~RenderTexture()
{
    if (g_active == this) g_active = nullptr;  // without binding anything
    OpenGl::ForgetRenderTarget(this);
    ReleaseGpuResources();
}

bool RenderTexture::IsFloatFormat() const noexcept
{
    // Codes 2, 3, 4 and 8 to 10 are float formats; 7 reads as 3.
    const auto code = static_cast<int32_t>(format_);
    return (code >= 2 && code <= 4) || (code >= 7 && code <= 10);
}

bool RenderTexture::Create()
{
    if (framebuffer_ != 0) return true;
    ++g_bindingCounter;
    const OpenGl::GraphicsDeviceInfo& gl = OpenGl::GraphicsDeviceInfo::Get();
    const int32_t maxSize = gl.IsStarted() ? gl.GetMaxRenderTextureSize() : GraphicsDeviceInfo::GetMaxTextureSize();
    if (GetWidth() > maxSize || GetHeight() > maxSize) {
        LogError("Render target %dx%d is incomplete (0x%04X).", GetWidth(), GetHeight(), kIncompleteAttachment);
        return false;
    }
    samples_ = OpenGl::EffectiveMsaaSamples(cube_ ? 4 : 2, antiAliasing_);
    if (!HasColorFormat()) samples_ = 1;
    GraphicsDevice& device = Device();
    objects_ = RenderTargetObjects{};
    if (!device.CreateRenderTarget(Shape(), objects_)) {
        device.DestroyRenderTarget(objects_);
        objects_ = RenderTargetObjects{};
        device.BindFramebuffer(0);
        return false;
    }
    if (objects_.msaaFramebuffer == 0) samples_ = 1;
    colorName_ = objects_.color;
    framebuffer_ = objects_.framebuffer;
    depthName_ = objects_.depth;
    MarkSamplerDirty();
    return true;
}

void RenderTexture::ReleaseGpuResources()
{
    if (colorName_ == 0 && framebuffer_ == 0 && depthName_ == 0 && objects_.msaaFramebuffer == 0) return;
    ++g_bindingCounter;
    Device().DestroyRenderTarget(objects_);
    objects_ = RenderTargetObjects{};
    colorName_ = framebuffer_ = depthName_ = 0;
    needsResolve_ = false;
    MarkSamplerDirty();
}

void RenderTexture::SetAntiAliasing(int32_t samples)
{
    samples = std::max(samples, 1);
    if (samples == antiAliasing_) return;
    // The software device draws single-sampled whatever the count; the count
    // is kept for the memory estimate and for callers that read it.
    if (IsCreated()) {
        ReleaseGpuResources();
        antiAliasing_ = samples;
        Create();
    } else {
        antiAliasing_ = samples;
    }
}

int32_t RenderTexture::GetMipmapCount() const
{
    if (!useMipMap_) return 1;
    return static_cast<int32_t>(std::bit_width(static_cast<uint32_t>(std::max(GetWidth(), GetHeight()))));
}

uint32_t RenderTexture::GetNativeTexturePtr()
{
    if (!Create()) return 0;
    ResolveAntiAliasedSurface();
    if (IsSamplerDirty() && colorName_ != 0) {
        SamplerSettings settings;
        settings.cube = cube_;
        settings.mipmapped = GetMipmapCount() > 1;
        // 32-bit float colour and depth textures cannot be filtered.
        const auto code = static_cast<int32_t>(colorFormat_);
        settings.filterable = HasColorFormat() && !(code >= 49 && code <= 52) && format_ != RenderTextureFormat::R32F &&
                              format_ != RenderTextureFormat::RGBA32F && format_ != RenderTextureFormat::RG32F;
        settings.filter = GetFilterMode();
        settings.wrapU = GetWrapModeU();
        settings.wrapV = GetWrapModeV();
        settings.wrapW = GetWrapModeW();
        settings.anisoLevel = GetAnisoLevel();
        Device().ApplySamplerState(colorName_, settings);
    }
    ClearSamplerDirty();
    return colorName_;
}

int64_t RenderTexture::GetGpuMemorySize() const
{
    const int64_t area = int64_t{GetStorageWidth()} * GetStorageHeight();
    const int64_t perPixel = format_ == RenderTextureFormat::RGBA16F ? 8 : format_ == RenderTextureFormat::RGBA32F ? 16 : 4;
    int64_t bytes = area * perPixel;
    if (cube_) bytes *= 6;
    if (useMipMap_) bytes += bytes / 3;
    if (depthBits_ != 0) bytes += area * 4;
    if (antiAliasing_ >= 2) bytes *= antiAliasing_ + 1;
    return bytes;
}

bool RenderTexture::ReadPixels(int32_t x, int32_t y, int32_t width, int32_t height, uint8_t* destination)
{
    if (!HasColorFormat() || IsFloatFormat() || destination == nullptr) return false;
    if (x < 0 || y < 0 || width < 1 || height < 1) return false;
    if (int64_t{x} + width > GetWidth() || int64_t{y} + height > GetHeight()) return false;
    if (!Create()) return false;
    ResolveAntiAliasedSurface();
    static_assert(sizeof(Color32) == 4 && alignof(Color32) == 1, "destination is plain bytes");
    const bool read = Device().ReadTexture(colorName_, x, y, width, height, reinterpret_cast<Color32*>(destination));
    ++g_bindingCounter;
    return read;
}

void RenderTexture::SetActive(RenderTexture* target)
{
    g_active = target;
    uint32_t framebuffer = 0;
    if (target != nullptr && target->Create()) framebuffer = target->GetFramebuffer(0, -1);
    Device().BindFramebuffer(framebuffer);
    Graphics::SetViewport({});
    ++g_bindingCounter;
}

RenderTexture* RenderTexture::GetActive() noexcept { return g_active; }

RenderTexture::ActiveTargetState RenderTexture::SaveActive()
{
    ActiveTargetState state;
    state.target = g_active;
    if (g_active != nullptr) {
        state.owner = g_active->weak_from_this();
        state.shared = !state.owner.expired();
    }
    return state;
}

void RenderTexture::RestoreActive(const ActiveTargetState& state)
{
    if (state.shared && state.owner.expired())
        SetActive(nullptr);
    else
        SetActive(state.target);
}

uint64_t RenderTexture::BindingCounter() noexcept { return g_bindingCounter; }

void RenderTexture::NoteForeignBinding() noexcept { ++g_bindingCounter; }

RenderTargetShape RenderTexture::Shape() const noexcept
{
    RenderTargetShape shape;
    // Storage is made at the allocated size; only a pooled temporary has one,
    // and those never have mips, so the level count below is unaffected.
    shape.width = GetStorageWidth();
    shape.height = GetStorageHeight();
    shape.format = format_;
    shape.depthStencil = DepthStencilKind();
    const int32_t bits = DepthBitsOfFormat(depthStencilGraphics_);
    shape.depthBits = bits != 0 ? bits : (shape.depthStencil == 2 ? 0 : 24);
    shape.samples = samples_;
    shape.mipCount = GetMipmapCount();
    shape.srgb = srgb_;
    shape.cube = cube_;
    shape.temporary = temporary_;
    shape.colorFormat = static_cast<int32_t>(colorFormat_);
    return shape;
}

int32_t RenderTexture::DepthStencilKind() const noexcept
{
    switch (depthStencilGraphics_) {
        case GraphicsFormat::None: return format_ == RenderTextureFormat::Depth ? 3 : 0;
        case GraphicsFormat::D16_UNorm:
        case GraphicsFormat::D24_UNorm:
        case GraphicsFormat::D32_SFloat: return 1;
        case GraphicsFormat::S8_UInt: return 2;
        default: return 3;
    }
}

int32_t RenderTexture::GetDepthStencilFormat() const noexcept { return DepthStencilKind(); }

void RenderTexture::SetDepthStencilFormat(int32_t kind)
{
    kind = std::clamp(kind, 0, 3);
    const int32_t bits = depthBits_ != 0 ? depthBits_ : 24;
    GraphicsFormat wanted = GraphicsFormat::None;
    switch (kind) {
        case 1:
            wanted = bits <= 16   ? GraphicsFormat::D16_UNorm
                     : bits <= 24 ? GraphicsFormat::D24_UNorm
                                  : GraphicsFormat::D32_SFloat;
            break;
        case 2: wanted = GraphicsFormat::S8_UInt; break;
        case 3: wanted = bits > 24 ? GraphicsFormat::D32_SFloat_S8_UInt : GraphicsFormat::D24_UNorm_S8_UInt; break;
        default: break;
    }
    if (kind == DepthStencilKind() && (kind == 0 || depthStencilGraphics_ != GraphicsFormat::None)) return;
    const bool rebuild = IsCreated();
    if (rebuild) ReleaseGpuResources();
    depthStencilGraphics_ = wanted;
    if (rebuild) Create();
}

void RenderTexture::SetDimension(TextureDimension dimension)
{
    const bool cube = dimension == TextureDimension::Cube;
    if (cube == cube_) return;
    const bool rebuild = IsCreated();
    if (rebuild) ReleaseGpuResources();
    cube_ = cube;
    // A cube is square.
    if (cube_) SetSize(GetWidth(), GetWidth());
    if (rebuild) Create();
}

uint32_t RenderTexture::GetFramebuffer(int32_t mip, int32_t face)
{
    if (!Create()) return 0;
    const int32_t levels = GetMipmapCount();
    mip = std::clamp(mip, 0, levels - 1);
    face = cube_ ? std::clamp(face, 0, 5) : -1;
    if ((mip == 0 && face <= 0) || !HasColorFormat())
        return objects_.msaaFramebuffer != 0 ? objects_.msaaFramebuffer : objects_.framebuffer;
    auto made = [this] {
        return std::count_if(objects_.levelFramebuffers.begin(), objects_.levelFramebuffers.end(),
                             [](uint32_t name) { return name != 0; });
    };
    const auto before = made();
    uint32_t status = 0;
    const uint32_t framebuffer = Device().RenderTargetFramebuffer(Shape(), objects_, mip, face, status);
    // Making a level framebuffer binds it behind the target code.
    if (made() != before || framebuffer == 0) ++g_bindingCounter;
    if (framebuffer == 0) LogError("Render target level %d face %d is incomplete (0x%04X).", mip, face, status);
    return framebuffer;
}

uint32_t RenderTexture::GetResolvedFramebuffer()
{
    if (!Create()) return 0;
    ResolveAntiAliasedSurface();
    return objects_.framebuffer;
}

void RenderTexture::AttachDepthToBoundFramebuffer()
{
    if (!Create() || GetDepthStencilFormat() == 0) return;
    Device().AttachRenderTargetDepth(Shape(), objects_);
}

void RenderTexture::GenerateMips()
{
    if (colorName_ == 0 || !HasColorFormat() || !useMipMap_ || GetMipmapCount() < 2) return;
    Device().GenerateRenderTargetMipmaps(Shape(), objects_);
}

void RenderTexture::ResolveAntiAliasedSurface()
{
    if (!needsResolve_ || resolveSuppressed_ || objects_.msaaFramebuffer == 0) return;
    Device().ResolveRenderTarget(Shape(), objects_);
    OpenGl::CountBlit();
    ++g_bindingCounter;
    needsResolve_ = false;
    if (autoGenerateMips_) GenerateMips();
}

// ---- formats and descriptors ----------------------------------------------------

bool IsFloatGraphicsFormat(GraphicsFormat format) noexcept
{
    const auto code = static_cast<int32_t>(format);
    return code >= 45 && code <= 52;
}

GraphicsFormat GraphicsFormatFromRenderTextureFormat(RenderTextureFormat format, bool srgb) noexcept
{
    switch (static_cast<int32_t>(format)) {
        case 1: return GraphicsFormat::R8_UNorm;
        case 2: return GraphicsFormat::R32_SFloat;
        case 3:
        case 7: return GraphicsFormat::R16G16B16A16_SFloat;
        case 4: return GraphicsFormat::R32G32B32A32_SFloat;
        case 5: return GraphicsFormat::None;
        case 8: return GraphicsFormat::R16_SFloat;
        case 9: return GraphicsFormat::R16G16_SFloat;
        case 10: return GraphicsFormat::R32G32_SFloat;
        default: return srgb ? GraphicsFormat::R8G8B8A8_SRGB : GraphicsFormat::R8G8B8A8_UNorm;
    }
}

GraphicsFormat DepthStencilFormatFromBits(int32_t bits) noexcept
{
    if (bits <= 0) return GraphicsFormat::None;
    if (bits <= 16) return GraphicsFormat::D16_UNorm;
    if (bits <= 24) return GraphicsFormat::D24_UNorm_S8_UInt;
    return GraphicsFormat::D32_SFloat_S8_UInt;
}

int32_t DepthBitsOfFormat(GraphicsFormat format) noexcept
{
    switch (format) {
        case GraphicsFormat::None:
        case GraphicsFormat::S8_UInt: return 0;
        case GraphicsFormat::D16_UNorm: return 16;
        case GraphicsFormat::D32_SFloat:
        case GraphicsFormat::D32_SFloat_S8_UInt: return 32;
        default: return 24;
    }
}

RenderTextureFormat RenderTexture::FormatFromGraphicsFormat(GraphicsFormat colorFormat) noexcept
{
    switch (colorFormat) {
        case GraphicsFormat::R8_SRGB:
        case GraphicsFormat::R8_UNorm: return RenderTextureFormat::R8;
        case GraphicsFormat::R32_SFloat: return RenderTextureFormat::R32F;
        case GraphicsFormat::R16G16B16A16_SFloat: return RenderTextureFormat::RGBA16F;
        case GraphicsFormat::R32G32B32A32_SFloat: return RenderTextureFormat::RGBA32F;
        case GraphicsFormat::None: return RenderTextureFormat::Depth;
        case GraphicsFormat::R16_SFloat: return RenderTextureFormat::R16F;
        case GraphicsFormat::R16G16_SFloat: return RenderTextureFormat::RG16F;
        case GraphicsFormat::R32G32_SFloat: return RenderTextureFormat::RG32F;
        default: return RenderTextureFormat::RGBA8;
    }
}

RenderTextureDescriptor::RenderTextureDescriptor(int32_t w, int32_t h, RenderTextureFormat format, int32_t bits,
                                                 int32_t mips)
    : width(w), height(h), mipCount(mips), colorFormat(GraphicsFormatFromRenderTextureFormat(format, false)),
      depthStencilFormat(DepthStencilFormatFromBits(bits))
{
}

RenderTextureDescriptor::RenderTextureDescriptor(int32_t w, int32_t h, GraphicsFormat format, int32_t bits,
                                                 int32_t mips)
    : width(w), height(h), mipCount(mips), colorFormat(format), depthStencilFormat(DepthStencilFormatFromBits(bits)),
      sRGB(static_cast<int32_t>(format) >= 1 && static_cast<int32_t>(format) <= 4)
{
}

RenderTextureDescriptor RenderTextureDescriptor::Of(const RenderTexture& texture) { return texture.GetDescriptor(); }

RenderTextureDescriptor RenderTexture::GetDescriptor() const
{
    RenderTextureDescriptor d;
    d.width = GetWidth();
    d.height = GetHeight();
    d.msaaSamples = antiAliasing_;
    d.volumeDepth = 1;
    d.mipCount = useMipMap_ ? GetMipmapCount() : -1;
    d.colorFormat = colorFormat_;
    d.depthStencilFormat = depthStencilGraphics_;
    d.dimension = cube_ ? TextureDimension::Cube : TextureDimension::Tex2D;
    d.useMipMap = useMipMap_;
    d.autoGenerateMips = autoGenerateMips_;
    d.sRGB = srgb_;
    return d;
}

// ---- temporary pool ---------------------------------------------------------------

namespace {

struct TemporaryPoolEntry {
    std::shared_ptr<RenderTexture> texture;
    RenderTextureDescriptor descriptor;  // a rounded entry holds the rounded size
    bool inUse = true;
    uint32_t frame = 0;
    bool rounded = false;
    double lastUse = 0.0;
    double keepSeconds = 0.0;

    bool IsSmall() const noexcept
    {
        return rounded || keepSeconds > 0.0 || int64_t{descriptor.width} * descriptor.height <= 65536;
    }
    // Frames are compared by wrapping difference: the application counter is 32-bit.
    bool IsExpired(uint32_t poolFrame, double poolTime) const noexcept
    {
        if (inUse) return false;
        const uint32_t frames = poolFrame - frame;
        const double idle = poolTime - lastUse;
        if (IsSmall()) return frames > 600 && idle > std::max(keepSeconds, 10.0);
        return frames > 15 && idle > std::max(keepSeconds, 0.25);
    }
    int64_t Bytes() const noexcept
    {
        const RenderTexture& t = *texture;
        const int64_t perPixel = t.GetFormat() == RenderTextureFormat::RGBA16F   ? 8
                                 : t.GetFormat() == RenderTextureFormat::RGBA32F ? 16
                                                                                 : 4;
        int64_t bytes = int64_t{t.GetStorageWidth()} * t.GetStorageHeight() * perPixel;
        if (t.RendersMultisampled()) bytes *= int64_t{t.GetAntiAliasing()} + 1;
        return bytes;
    }
};

struct TemporaryPool {
    std::vector<TemporaryPoolEntry> entries;  // insertion order
    uint32_t frame = 0;
    double time = 0.0;
    uint64_t created = 0;
};

TemporaryPool& Pool()
{
    // Never destroyed: its textures may outlive the GL context at exit.
    static auto* pool = new TemporaryPool();
    return *pool;
}

bool SameExceptSize(const RenderTextureDescriptor& a, const RenderTextureDescriptor& b) noexcept
{
    return a.msaaSamples == b.msaaSamples && a.mipCount == b.mipCount && a.colorFormat == b.colorFormat &&
           a.depthStencilFormat == b.depthStencilFormat && a.dimension == b.dimension && a.useMipMap == b.useMipMap &&
           a.autoGenerateMips == b.autoGenerateMips && a.sRGB == b.sRGB;
}

bool TemporaryLogOn()
{
    static const bool on = std::getenv("VORBELIN_TEMP_LOG") != nullptr;
    return on;
}

double SteadySeconds()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

int32_t RenderTexture::RoundTemporarySize(int32_t n)
{
    const OpenGl::GraphicsDeviceInfo& gl = OpenGl::GraphicsDeviceInfo::Get();
    const int32_t largest = std::max(gl.IsStarted() ? gl.GetMaxTextureSize() : GraphicsDeviceInfo::GetMaxTextureSize(), 1);
    const int64_t up = (int64_t{n} + 63) / 64 * 64;
    const int32_t m = static_cast<int32_t>(std::min<int64_t>(up, largest));
    return std::max(n, m);
}

std::shared_ptr<RenderTexture> RenderTexture::GetTemporary(const RenderTextureDescriptor& descriptor, bool allowLarger)
{
    TemporaryPool& pool = Pool();
    RenderTextureDescriptor request = descriptor;
    request.width = std::max(request.width, 1);
    request.height = std::max(request.height, 1);
    request.msaaSamples = std::max(request.msaaSamples, 1);
    const bool rounded = allowLarger && request.dimension == TextureDimension::Tex2D && !request.useMipMap;
    RenderTextureDescriptor wanted = request;
    if (rounded) {
        wanted.width = RoundTemporarySize(request.width);
        wanted.height = RoundTemporarySize(request.height);
    }

    TemporaryPoolEntry* hit = nullptr;
    const int64_t wantedArea = int64_t{wanted.width} * wanted.height;
    for (TemporaryPoolEntry& entry : pool.entries) {
        if (entry.inUse || entry.rounded != rounded || !SameExceptSize(entry.descriptor, wanted)) continue;
        if (!rounded) {
            if (entry.descriptor.width == wanted.width && entry.descriptor.height == wanted.height) {
                hit = &entry;
                break;
            }
            continue;
        }
        if (entry.descriptor.width < wanted.width || entry.descriptor.height < wanted.height) continue;
        const int64_t area = int64_t{entry.descriptor.width} * entry.descriptor.height;
        if (area > 4 * wantedArea) continue;
        if (hit == nullptr || area < int64_t{hit->descriptor.width} * hit->descriptor.height) hit = &entry;
    }
    if (hit != nullptr) {
        hit->inUse = true;
        hit->frame = pool.frame;
        hit->lastUse = pool.time;
        hit->keepSeconds = 0.0;
        if (rounded) hit->texture->SetSize(request.width, request.height);
        return hit->texture;
    }

    auto texture = std::make_shared<RenderTexture>(wanted);
    texture->temporary_ = true;
    if (rounded) {
        texture->allocatedWidth_ = wanted.width;
        texture->allocatedHeight_ = wanted.height;
        texture->SetSize(request.width, request.height);
    }
    texture->SetName("Vorbelin temporary");
    const auto start = std::chrono::steady_clock::now();
    texture->Create();
    const double createMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    ++pool.created;
    if (TemporaryLogOn()) {
        std::string line = "[temp] frame " + std::to_string(pool.frame);
        char number[64];
        std::snprintf(number, sizeof number, "%.6f", pool.time);
        line += std::string(" at ") + number;
        std::snprintf(number, sizeof number, "%.6f", createMs);
        line += std::string(" s ") + number + " ms " + std::to_string(request.width) + "x" +
                std::to_string(request.height);
        if (rounded) line += " in " + std::to_string(wanted.width) + "x" + std::to_string(wanted.height);
        line += " depth " + std::to_string(DepthBitsOfFormat(request.depthStencilFormat)) + " msaa " +
                std::to_string(request.msaaSamples) + " pool " + std::to_string(pool.entries.size());
        LogInfo("%s", line.c_str());
    }
    TemporaryPoolEntry entry;
    entry.texture = texture;
    entry.descriptor = wanted;
    entry.frame = pool.frame;
    entry.rounded = rounded;
    entry.lastUse = pool.time;
    pool.entries.push_back(std::move(entry));
    return texture;
}

std::shared_ptr<RenderTexture> RenderTexture::GetTemporary(int32_t width, int32_t height, int32_t depthBufferBits,
                                                           RenderTextureFormat format, int32_t antiAliasing)
{
    RenderTextureDescriptor d(std::max(width, 1), std::max(height, 1), format, depthBufferBits, -1);
    d.msaaSamples = std::max(antiAliasing, 1);
    d.autoGenerateMips = false;
    return GetTemporary(d, false);
}

void RenderTexture::ReleaseTemporary(RenderTexture* target, float keepSeconds)
{
    if (target == nullptr) return;
    TemporaryPool& pool = Pool();
    for (TemporaryPoolEntry& entry : pool.entries) {
        if (entry.texture.get() != target) continue;
        entry.inUse = false;
        entry.frame = pool.frame;
        entry.lastUse = pool.time;
        // NaN and negative keep times count as none.
        entry.keepSeconds = keepSeconds > 0.0f ? double{keepSeconds} : 0.0;
        return;
    }
}

void RenderTexture::ReleaseTemporary(const std::shared_ptr<RenderTexture>& target, float keepSeconds)
{
    ReleaseTemporary(target.get(), keepSeconds);
}

void RenderTexture::TrimTemporaryPool(uint32_t frame) { TrimTemporaryPoolAt(frame, SteadySeconds()); }

void RenderTexture::TrimTemporaryPoolAt(uint32_t frame, double seconds)
{
    TemporaryPool& pool = Pool();
    pool.frame = frame;
    pool.time = seconds;
    auto& entries = pool.entries;
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                 [&](const TemporaryPoolEntry& e) { return e.IsExpired(frame, seconds); }),
                  entries.end());

    const int64_t budget = GetTemporaryPoolBudget();
    int64_t sum = 0, recent = 0;
    for (const TemporaryPoolEntry& e : entries) {
        if (e.inUse || !e.IsSmall()) continue;
        const int64_t bytes = e.Bytes();
        sum += bytes;
        if (seconds - e.lastUse <= 0.5) recent += bytes;
    }
    while (sum > std::max(budget, recent)) {
        auto oldest = entries.end();
        for (auto it = entries.begin(); it != entries.end(); ++it) {
            if (it->inUse || !it->IsSmall()) continue;
            // Wrapping age, so that a counter that wrapped still orders oldest first.
            if (oldest == entries.end() || frame - it->frame > frame - oldest->frame) oldest = it;
        }
        if (oldest == entries.end()) break;
        sum = std::max<int64_t>(sum - oldest->Bytes(), 0);
        entries.erase(oldest);
    }
}

int64_t RenderTexture::GetTemporaryPoolBudget()
{
    const int64_t w = std::max(OpenGl::Graphics::GetScreenWidth(), 1);
    const int64_t h = std::max(OpenGl::Graphics::GetScreenHeight(), 1);
    return std::max<int64_t>(48 * w * h, 67108864);
}

uint64_t RenderTexture::TemporariesCreated() noexcept { return Pool().created; }

size_t RenderTexture::GetTemporaryPoolSize() noexcept { return Pool().entries.size(); }

size_t RenderTexture::GetFreeTemporaryCount() noexcept
{
    const auto& entries = Pool().entries;
    return static_cast<size_t>(std::count_if(entries.begin(), entries.end(), [](const auto& e) { return !e.inUse; }));
}

void RenderTexture::DropFreeTemporaries()
{
    auto& entries = Pool().entries;
    entries.erase(std::remove_if(entries.begin(), entries.end(), [](const auto& e) { return !e.inUse; }), entries.end());
}

// ---- generic render-target objects (software device; base of the GL device's fallbacks) ----

bool GraphicsDevice::CreateRenderTarget(const RenderTargetShape& shape, RenderTargetObjects& objects)
{
    // A depth-only target keeps its depth texture as its texture; here it is
    // colour storage nobody draws into.
    objects.color = CreateObject(GpuObjectKind::Texture, shape.width, shape.height);
    AllocateTexture(objects.color, shape.width, shape.height, nullptr);
    objects.framebuffer = CreateObject(GpuObjectKind::Framebuffer, shape.width, shape.height);
    if (shape.depthStencil != 0 && shape.format != RenderTextureFormat::Depth)
        objects.depth = CreateObject(GpuObjectKind::Renderbuffer, shape.width, shape.height);
    return true;
}

void GraphicsDevice::DestroyRenderTarget(RenderTargetObjects& objects)
{
    for (uint32_t& name : objects.levelFramebuffers)
        if (name != 0) DeleteObject(name);
    for (uint32_t* name : {&objects.framebuffer, &objects.color, &objects.depth, &objects.msaaFramebuffer,
                           &objects.msaaColor, &objects.msaaDepth})
        if (*name != 0) DeleteObject(*name);
    objects = RenderTargetObjects{};
}

uint32_t GraphicsDevice::RenderTargetFramebuffer(const RenderTargetShape&, RenderTargetObjects& objects, int32_t,
                                                 int32_t, uint32_t&)
{
    // No separate levels or faces here: everything draws into level 0.
    return objects.msaaFramebuffer != 0 ? objects.msaaFramebuffer : objects.framebuffer;
}

void GraphicsDevice::BindFramebuffer(uint32_t) {}
void GraphicsDevice::ResolveRenderTarget(const RenderTargetShape&, const RenderTargetObjects&) {}
void GraphicsDevice::GenerateRenderTargetMipmaps(const RenderTargetShape&, const RenderTargetObjects&) {}
void GraphicsDevice::AttachRenderTargetDepth(const RenderTargetShape&, const RenderTargetObjects&) {}
void GraphicsDevice::ApplySamplerState(uint32_t, const SamplerSettings&) {}

}  // namespace Gfx
