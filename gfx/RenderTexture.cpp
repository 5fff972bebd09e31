#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "gfx/Graphics.h"
#include "gfx/GraphicsDevice.h"
#include "gfx/Texture.h"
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
    const int32_t maxSize = GraphicsDeviceInfo::GetMaxTextureSize();
    if (GetWidth() > maxSize || GetHeight() > maxSize) {
        LogError("Render target %dx%d is incomplete (0x%04X).", GetWidth(), GetHeight(), kIncompleteAttachment);
        return false;
    }
    GraphicsDevice& device = Device();
    // A depth-only target keeps its depth texture as its texture; the
    // software device holds it as colour storage nobody draws into.
    colorName_ = device.CreateObject(GpuObjectKind::Texture, GetWidth(), GetHeight());
    device.AllocateTexture(colorName_, GetWidth(), GetHeight(), nullptr);
    framebuffer_ = device.CreateObject(GpuObjectKind::Framebuffer, GetWidth(), GetHeight());
    if (depthBits_ != 0 && HasColorFormat())
        depthName_ = device.CreateObject(GpuObjectKind::Renderbuffer, GetWidth(), GetHeight());
    MarkSamplerDirty();
    return true;
}

void RenderTexture::ReleaseGpuResources()
{
    if (colorName_ == 0 && framebuffer_ == 0 && depthName_ == 0) return;
    ++g_bindingCounter;
    GraphicsDevice& device = Device();
    for (uint32_t* name : {&framebuffer_, &colorName_, &depthName_}) {
        if (*name != 0) device.DeleteObject(*name);
        *name = 0;
    }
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
    static_assert(sizeof(Color32) == 4 && alignof(Color32) == 1, "destination is plain bytes");
    const bool read = Device().ReadTexture(colorName_, x, y, width, height, reinterpret_cast<Color32*>(destination));
    ++g_bindingCounter;
    return read;
}

void RenderTexture::SetActive(RenderTexture* target)
{
    g_active = target;
    if (target != nullptr) target->Create();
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

}  // namespace Gfx
