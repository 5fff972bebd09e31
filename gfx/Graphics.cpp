#include "gfx/Graphics.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

#include "gfx/CommandBuffer.h"
#include "gfx/GraphicsDevice.h"
#include "gfx/Material.h"
#include "gfx/Shader.h"
#include "gfx/Texture.h"
#include "host/log/Log.h"

namespace Gfx {
namespace {

// What the software device reports as its driver limit.
constexpr int32_t kSoftwareMaxTextureSize = 16384;
// Before start-up callers plan with this size.
constexpr int32_t kMaxTextureSizeBeforeStart = 4096;

std::atomic<bool> g_initialized{false};
std::atomic<int32_t> g_maxTextureSize{kMaxTextureSizeBeforeStart};

// Graphics-thread state, like the GL state it stands for.
Rect g_viewport;
Matrix4x4 g_view;
Matrix4x4 g_projection;
std::vector<std::pair<Matrix4x4, Matrix4x4>> g_matrixStack;
std::atomic<uint64_t> g_invalidateCount{0};

Material& BlitCopyMaterial()
{
    static Material* material = new Material(Shader::Find(kBlitCopyShaderName));
    return *material;
}

// GPU name of a texture's level 0 for copies, 0 when it has none; pending
// processor pixels of a Texture2D are not uploaded by a copy.
uint32_t GpuName(Texture* texture)
{
    if (auto* target = dynamic_cast<RenderTexture*>(texture)) return target->Create() ? target->GetColorName() : 0;
    if (auto* image = dynamic_cast<Texture2D*>(texture)) return image->GetGpuTextureName();
    return 0;
}

void DrawFullTarget(Texture* source, Material& material, int32_t pass)
{
    DrawRegion region;
    if (!ActiveDrawRegion(region)) return;
    const uint32_t sourceName = source->GetNativeTexturePtr();
    if (sourceName == 0) return;
    const int32_t first = pass < 0 ? 0 : pass;
    const int32_t last = pass < 0 ? material.GetPassCount() - 1 : pass;
    bool drawn = false;
    for (int32_t p = first; p <= last; ++p) drawn |= Device().DrawPass(material, p, nullptr, sourceName, region);
    if (drawn) RenderTexture::GetActive()->MarkDrawn();
}

void BlitThrough(Texture* source, RenderTexture* destination, Material& material, int32_t pass)
{
    // Without a camera target, a null destination is the window, which the
    // software device does not keep.
    std::unique_ptr<RenderTexture> copy;
    if (source != nullptr && source == destination) {
        copy = std::make_unique<RenderTexture>(destination->GetWidth(), destination->GetHeight(), 0,
                                               destination->GetFormat());
        if (copy->Create() && destination->Create())
            Device().CopyTexture(destination->GetColorName(), 0, 0, destination->GetWidth(), destination->GetHeight(),
                                 copy->GetColorName(), 0, 0);
        source = copy.get();
    }
    RenderTexture::SetActive(destination);
    if (source == nullptr || destination == nullptr) return;
    DrawFullTarget(source, material, pass);
}

// Viewport values in whole pixels; far-out values saturate.
int32_t ToPixel(float v)
{
    if (std::isnan(v)) return 0;
    return static_cast<int32_t>(std::lround(std::clamp(v, -1073741824.0f, 1073741824.0f)));
}

}  // namespace

bool ActiveDrawRegion(DrawRegion& region)
{
    RenderTexture* target = RenderTexture::GetActive();
    if (target == nullptr || !target->HasColorFormat() || !target->Create()) return false;
    region.target = target->GetColorName();
    const int32_t width = ToPixel(g_viewport.width), height = ToPixel(g_viewport.height);
    if (width > 0 && height > 0) {
        region.x = ToPixel(g_viewport.x);
        region.y = ToPixel(g_viewport.y);
        region.width = width;
        region.height = height;
    } else {
        region.x = region.y = 0;
        region.width = target->GetWidth();
        region.height = target->GetHeight();
    }
    return true;
}

namespace Graphics {

void Initialize()
{
    const int32_t reported = kSoftwareMaxTextureSize;
    g_maxTextureSize = reported < 1 ? 2048 : reported;
    g_initialized = true;
}

void Shutdown()
{
    g_initialized = false;
    g_maxTextureSize = kMaxTextureSizeBeforeStart;
}

bool IsInitialized() noexcept { return g_initialized; }

void ExecuteCommandBuffer(const CommandBuffer& buffer) { buffer.ExecuteCommands(); }

void Blit(Texture* source, RenderTexture* destination) { BlitThrough(source, destination, BlitCopyMaterial(), -1); }

void BlitWithMaterial(Texture* source, RenderTexture* destination, Material& material, int32_t pass)
{
    BlitThrough(source, destination, material, pass);
}

void CopyTexture(Texture* source, int32_t, int32_t sourceMip, int32_t sourceX, int32_t sourceY, int32_t width,
                 int32_t height, Texture* destination, int32_t, int32_t destinationMip, int32_t destinationX,
                 int32_t destinationY)
{
    // Level 0 only: the software device keeps no other levels.
    if (source == nullptr || destination == nullptr || width <= 0 || height <= 0) return;
    if (sourceMip != 0 || destinationMip != 0) return;
    const uint32_t from = GpuName(source);
    const uint32_t to = GpuName(destination);
    if (from == 0 || to == 0) return;
    Device().CopyTexture(from, sourceX, sourceY, width, height, to, destinationX, destinationY);
    if (auto* target = dynamic_cast<RenderTexture*>(destination)) target->MarkDrawn();
}

void ClearRenderTarget(bool clearDepth, bool clearColor, const Color& color, float depth)
{
    GL::Clear((clearColor ? 1u : 0u) | (clearDepth ? 6u : 0u), color, depth, 0);
}

void SetViewport(const Rect& rect) { g_viewport = rect; }

Rect GetViewport() noexcept { return g_viewport; }

}  // namespace Graphics

namespace GL {

void Clear(uint32_t flags, const Color& color, float, int32_t)
{
    // Depth and stencil contents are not kept by the software device.
    if ((flags & 1u) == 0) return;
    RenderTexture* target = RenderTexture::GetActive();
    if (target == nullptr || !target->HasColorFormat() || !target->Create()) return;
    auto toByte = [](float c) {
        const float v = std::isnan(c) ? 0.0f : std::fmin(std::fmax(c, 0.0f), 1.0f);
        return static_cast<uint8_t>(std::nearbyint(v * 255.0f));
    };
    Device().ClearTexture(target->GetColorName(), {toByte(color.r), toByte(color.g), toByte(color.b), toByte(color.a)});
    target->MarkDrawn();
}

void PushMatrix() { g_matrixStack.emplace_back(g_view, g_projection); }

void PopMatrix()
{
    if (g_matrixStack.empty()) {
        LogWarning("GL.PopMatrix without a matching GL.PushMatrix.");
        return;
    }
    g_view = g_matrixStack.back().first;
    g_projection = g_matrixStack.back().second;
    g_matrixStack.pop_back();
}

void LoadViewMatrix(const Matrix4x4& view) { g_view = view; }

void LoadProjectionMatrix(const Matrix4x4& projection) { g_projection = projection; }

Matrix4x4 GetViewMatrix() noexcept { return g_view; }

Matrix4x4 GetProjectionMatrix() noexcept { return g_projection; }

void InvalidateState() { g_invalidateCount.fetch_add(1, std::memory_order_relaxed); }

uint64_t InvalidateCount() noexcept { return g_invalidateCount.load(std::memory_order_relaxed); }

}  // namespace GL

namespace GraphicsDeviceInfo {

int32_t GetShaderLevel() noexcept { return g_initialized ? 35 : 0; }

int32_t GetMaxTextureSize() noexcept { return g_maxTextureSize; }

}  // namespace GraphicsDeviceInfo

}  // namespace Gfx
