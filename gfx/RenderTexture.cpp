#include <algorithm>
#include <bit>
#include <cstring>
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
      format_(format),
      depthBits_(DepthBitsFrom(depthBufferBits)),
      srgb_(readWrite == 2)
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
        settings.filterable = HasColorFormat() && format_ != RenderTextureFormat::R32F &&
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
    const int64_t area = int64_t{GetWidth()} * GetHeight();
    const int64_t perPixel = format_ == RenderTextureFormat::RGBA16F ? 8 : format_ == RenderTextureFormat::RGBA32F ? 16 : 4;
    int64_t bytes = area * perPixel;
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
    shape.width = GetWidth();
    shape.height = GetHeight();
    shape.format = format_;
    shape.depthStencil = GetDepthStencilFormat();
    shape.depthBits = depthBits_ != 0 ? depthBits_ : (shape.depthStencil == 2 ? 0 : 24);
    shape.samples = samples_;
    shape.mipCount = GetMipmapCount();
    shape.srgb = srgb_;
    shape.cube = cube_;
    return shape;
}

int32_t RenderTexture::GetDepthStencilFormat() const noexcept
{
    if (depthStencilFormat_ >= 0) return depthStencilFormat_;
    if (depthBits_ == 0) return format_ == RenderTextureFormat::Depth ? 3 : 0;
    return depthBits_ == 16 ? 1 : 3;
}

void RenderTexture::SetDepthStencilFormat(int32_t format)
{
    format = std::clamp(format, 0, 3);
    if (format == GetDepthStencilFormat()) {
        depthStencilFormat_ = format;
        return;
    }
    const bool rebuild = IsCreated();
    if (rebuild) ReleaseGpuResources();
    depthStencilFormat_ = format;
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
