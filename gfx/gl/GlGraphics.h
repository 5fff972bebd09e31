#pragma once
// Start-up of the OpenGL device, the process-wide device record, the values
// published for readers outside the graphics layer, and the GPU frame timer.
//
// This lives beside the software device's Gfx::Graphics / Gfx::GraphicsDeviceInfo
// (gfx/Graphics.h) in namespace Gfx::OpenGl until the GL backend replaces it.

#include <cstdint>
#include <string>
#include <unordered_set>

#include "gfx/GfxTypes.h"
#include "gfx/gl/RenderTargets.h"

namespace Gfx::OpenGl {

// Any value other than these three reads as Unknown.
enum class GraphicsDeviceType : int32_t { Null = 4, OpenGLES3 = 11, OpenGLCore = 17 };

class GraphicsDeviceInfo {
public:
    // The process-wide record; the first call builds it (safe against
    // concurrent first use), every Graphics::Initialize rebuilds it.
    static GraphicsDeviceInfo& Get();
    // Fills the record from the current context; the same start-up as
    // Graphics::Initialize (which also sets the GPU texts below).
    static void Initialize();
    static const char* DeviceTypeName(GraphicsDeviceType type) noexcept;

    GraphicsDeviceType GetDeviceType() const noexcept { return deviceType; }
    const std::string& GetDeviceName() const noexcept { return renderer; }
    const std::string& GetDeviceVendor() const noexcept { return vendor; }
    const std::string& GetDeviceVersion() const noexcept { return version; }
    // 35 once started, else 0 (callers compare it with 34).
    int32_t GetShaderLevel() const noexcept { return started ? 35 : 0; }
    // Bit set: 1 copies between textures, 8 texture into render texture (4 and 16 set too, 2 clear).
    int32_t GetCopyTextureSupport() const noexcept { return 29; }
    int32_t GetMaxTextureSize() const noexcept { return maxTextureSize; }
    int32_t GetMaxRenderbufferSize() const noexcept { return maxRenderbufferSize; }
    int32_t GetMaxMsaaSamples() const noexcept { return maxMsaaSamples; }
    int32_t GetMaxVertexTextureUnits() const noexcept { return maxVertexTextureUnits; }
    int32_t GetMaxAnisotropy() const noexcept { return maxAnisotropy; }
    // Colour targets one set may bind: the smaller of the colour attachments and the
    // draw buffers.
    int32_t GetMaxColorTargets() const noexcept { return maxColorTargets; }
    int32_t GetMaxRenderTextureSize() const noexcept
    {
        return maxRenderbufferSize < maxTextureSize ? maxRenderbufferSize : maxTextureSize;
    }
    // The layer's render-texture formats are the codes 0 to 8.
    static bool SupportsRenderTextureFormat(int32_t format) noexcept { return format >= 0 && format <= 8; }
    bool HasExtension(const std::string& name) const { return extensions.count(name) != 0; }
    bool IsStarted() const noexcept { return started; }

    bool started = false;
    GraphicsDeviceType deviceType = GraphicsDeviceType::Null;
    std::string renderer;
    std::string vendor;
    std::string version;
    std::unordered_set<std::string> extensions;
    int32_t maxTextureSize = 2048;
    int32_t maxRenderbufferSize = 2048;
    int32_t maxMsaaSamples = 1;
    int32_t maxVertexTextureUnits = 16;
    int32_t maxAnisotropy = 0;
    int32_t maxColorTargets = 8;
};

// Device facts published at start-up for readers outside the graphics layer.
struct SystemGpuInfo {
    std::string deviceName;
    std::string vendor;
    std::string version;
    int32_t maxTextureSize = 4096;
    int32_t videoMemoryMegabytes = 0;

    static SystemGpuInfo& Get() noexcept;
    // What a script sees: megabytes times 1024 times 1024.
    int64_t VideoMemoryBytes() const noexcept { return static_cast<int64_t>(videoMemoryMegabytes) * 1024 * 1024; }
};

// The current context's GL_RENDERER, GL_VENDOR and GL_VERSION strings, empty
// until Graphics::Initialize (a null answer stays empty). Written only by
// start-up on the main thread; the crash report reads them.
const std::string& GpuRendererText() noexcept;
const std::string& GpuVendorText() noexcept;
const std::string& GpuVersionText() noexcept;

// The application frame's names for the GPU frame timer (Graphics::BeginFrame /
// Graphics::EndFrame below). Both do nothing while timing is off.
class GpuTimer {
public:
    // At the start of a frame: reads the finished GL_TIME_ELAPSED queries of
    // the ring of 4 into the totals (never waits), then starts this frame's
    // query when its ring slot is free.
    static void CollectResults() { BeginFrameTiming(); }
    // At the end of a frame: ends the frame's query and advances the ring.
    static void EndFrame() { EndFrameTiming(); }

private:
    static void BeginFrameTiming();
    static void EndFrameTiming();
};

// Samples a render texture gets: 1 for a cube map (dimension 4); otherwise the
// largest power of two c with 2 <= c <= requested and c <= the device's
// maximum, or 1 when there is none.
int32_t EffectiveMsaaSamples(int32_t dimension, int32_t requestedSamples) noexcept;

namespace Graphics {

// Reads the current context's strings, extensions and limits into a fresh
// GraphicsDeviceInfo, publishes SystemGpuInfo, takes the viewport as the screen
// size and invalidates the GL state cache. Needs the entry points loaded and
// the context current; never fails.
void Initialize();

// Frame bracket; with the GPU timer on, times the frame with four
// GL_TIME_ELAPSED queries in flight (results read one to three frames late,
// never waited for).
void BeginFrame();
void EndFrame();

void SetGpuTimingEnabled(bool enabled) noexcept;
bool GpuTimingEnabled() noexcept;
// Never reset.
double GpuMillisecondsTotal() noexcept;
uint64_t GpuFramesMeasured() noexcept;
// GPU milliseconds since the previous call.
double TakeGpuMilliseconds() noexcept;

// Clears the current target inside the viewport. flags: 1 colour, 2 depth,
// 4 stencil (GL::Clear in gfx/gl/DrawCalls.h).
void Clear(uint32_t flags, const Color& color, float depth, int32_t stencil);
// Returns GL to the layer's defaults and forgets the cached state (sampler 0,
// clockwise front faces, no scissor, vertex array 0, the current target bound
// again with its viewport). Called after code that drew behind the layer.
void ResetState();

// SetScreenSize, GetScreenWidth and GetScreenHeight are declared with the
// render targets (gfx/gl/RenderTargets.h, included above).

}  // namespace Graphics

}  // namespace Gfx::OpenGl
