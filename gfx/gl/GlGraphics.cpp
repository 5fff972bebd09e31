#include "gfx/gl/GlGraphics.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "gfx/gl/DrawCalls.h"
#include "gfx/gl/GlFunctions.h"
#include "gfx/gl/GlStateCache.h"

namespace Gfx::OpenGl {

namespace {

// Extension enums that glcorearb.h does not carry.
constexpr GLenum kMaxTextureMaxAnisotropy = 0x84FF;
constexpr GLenum kGpuMemoryInfoTotalAvailableKb = 0x9047;  // GL_NVX_gpu_memory_info
constexpr GLenum kTextureFreeMemoryAti = 0x87FC;           // GL_ATI_meminfo

// A GPU frame longer than this is a stall or a bogus result, not a frame time.
constexpr GLuint kMaxFrameNanoseconds = 1000000000u;
constexpr int kTimerQueries = 4;

struct GpuTimerState {
    bool enabled = false;
    bool queriesMade = false;
    std::array<GLuint, kTimerQueries> queries{};
    std::array<bool, kTimerQueries> pending{};
    int slot = 0;
    bool running = false;
    double totalMilliseconds = 0;
    uint64_t framesMeasured = 0;
    double intervalMilliseconds = 0;
};

GpuTimerState g_timer;

struct GpuTexts {
    std::string renderer;
    std::string vendor;
    std::string version;
};

GpuTexts& Texts() noexcept
{
    static GpuTexts texts;
    return texts;
}

std::string ReadString(GLenum name)
{
    const GLubyte* text = glGetString(name);
    return text != nullptr ? std::string(reinterpret_cast<const char*>(text)) : std::string();
}

int32_t ReadLimit(GLenum name, int32_t fallback)
{
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value < 1 ? fallback : value;
}

void DrainErrors()
{
    // Bounded: a lost context may report an error on every call.
    for (int i = 0; i < 64 && glGetError() != GL_NO_ERROR; ++i) {
    }
}

}  // namespace

GraphicsDeviceInfo& GraphicsDeviceInfo::Get()
{
    static GraphicsDeviceInfo info;
    return info;
}

void GraphicsDeviceInfo::Initialize()
{
    Graphics::Initialize();
}

const std::string& GpuRendererText() noexcept { return Texts().renderer; }
const std::string& GpuVendorText() noexcept { return Texts().vendor; }
const std::string& GpuVersionText() noexcept { return Texts().version; }

void GpuTimer::BeginFrameTiming()
{
    Graphics::BeginFrame();
}

void GpuTimer::EndFrameTiming()
{
    Graphics::EndFrame();
}

const char* GraphicsDeviceInfo::DeviceTypeName(GraphicsDeviceType type) noexcept
{
    switch (type) {
        case GraphicsDeviceType::Null: return "Null";
        case GraphicsDeviceType::OpenGLES3: return "OpenGLES3";
        case GraphicsDeviceType::OpenGLCore: return "OpenGLCore";
    }
    return "Unknown";
}

SystemGpuInfo& SystemGpuInfo::Get() noexcept
{
    static SystemGpuInfo info;
    return info;
}

int32_t EffectiveMsaaSamples(int32_t dimension, int32_t requestedSamples) noexcept
{
    if (dimension == 4) return 1;
    int32_t requested = requestedSamples < 1 ? 1 : requestedSamples;
    int32_t maximum = GraphicsDeviceInfo::Get().GetMaxMsaaSamples();
    int32_t best = 1;
    for (int32_t c = 2; c <= requested && c <= maximum; c *= 2) {
        best = c;
        if (c > (INT32_MAX >> 1)) break;
    }
    return best;
}

namespace Graphics {

void Initialize()
{
    GraphicsDeviceInfo& info = GraphicsDeviceInfo::Get();
    info = GraphicsDeviceInfo{};
    info.renderer = ReadString(GL_RENDERER);
    info.vendor = ReadString(GL_VENDOR);
    info.version = ReadString(GL_VERSION);
    info.deviceType = GraphicsDeviceType::OpenGLCore;

    GLint extensionCount = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &extensionCount);
    for (GLint i = 0; i < extensionCount; ++i) {
        const GLubyte* name = glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i));
        if (name != nullptr) info.extensions.insert(reinterpret_cast<const char*>(name));
    }

    info.maxTextureSize = ReadLimit(GL_MAX_TEXTURE_SIZE, 2048);
    info.maxRenderbufferSize = ReadLimit(GL_MAX_RENDERBUFFER_SIZE, 2048);
    info.maxMsaaSamples = ReadLimit(GL_MAX_SAMPLES, 1);
    info.maxVertexTextureUnits = ReadLimit(GL_MAX_VERTEX_TEXTURE_IMAGE_UNITS, 16);
    info.maxColorTargets = std::min(ReadLimit(GL_MAX_COLOR_ATTACHMENTS, 8), ReadLimit(GL_MAX_DRAW_BUFFERS, 8));

    if (info.HasExtension("GL_EXT_texture_filter_anisotropic") || info.HasExtension("GL_ARB_texture_filter_anisotropic") ||
        info.HasExtension("EXT_texture_filter_anisotropic")) {
        GLfloat anisotropy = 0;
        glGetFloatv(kMaxTextureMaxAnisotropy, &anisotropy);
        // Truncated toward zero; a value out of int range (or NaN) is not a limit.
        info.maxAnisotropy = (anisotropy >= 0.0f && anisotropy < 2147483520.0f) ? static_cast<int32_t>(anisotropy) : 0;
    }

    info.started = true;
    DrainErrors();

    GpuTexts& texts = Texts();
    texts.renderer = info.renderer;
    texts.vendor = info.vendor;
    texts.version = info.version;

    SystemGpuInfo& published = SystemGpuInfo::Get();
    published.deviceName = info.renderer;
    published.vendor = info.vendor;
    published.version = info.version;
    published.maxTextureSize = info.maxTextureSize;

    std::array<GLint, 4> memory{};
    if (info.HasExtension("GL_NVX_gpu_memory_info")) glGetIntegerv(kGpuMemoryInfoTotalAvailableKb, memory.data());
    else if (info.HasExtension("GL_ATI_meminfo")) glGetIntegerv(kTextureFreeMemoryAti, memory.data());
    DrainErrors();
    int32_t megabytes = memory[0] / 1024;
    published.videoMemoryMegabytes = megabytes > 0 ? megabytes : 0;

    std::array<GLint, 4> viewport{0, 0, 1, 1};
    glGetIntegerv(GL_VIEWPORT, viewport.data());
    SetScreenSize(viewport[2], viewport[3]);
    // The invalidation below re-sends the cache's viewport record; one never set
    // would shrink the screen's viewport to nothing, so it takes the one GL has.
    if (!GlStateCache::Get().HasViewportRecord())
        GlStateCache::Get().RecordViewport(GlRect{static_cast<float>(viewport[0]), static_cast<float>(viewport[1]),
                                                  static_cast<float>(viewport[2]), static_cast<float>(viewport[3])});

    GL::InvalidateState();
}

void BeginFrame()
{
    if (!g_timer.enabled || g_timer.running) return;
    if (!g_timer.queriesMade) {
        glGenQueries(kTimerQueries, g_timer.queries.data());
        g_timer.queriesMade = true;
    }
    for (int i = 0; i < kTimerQueries; ++i) {
        if (!g_timer.pending[static_cast<size_t>(i)]) continue;
        GLuint available = 0;
        glGetQueryObjectuiv(g_timer.queries[static_cast<size_t>(i)], GL_QUERY_RESULT_AVAILABLE, &available);
        if (available == 0) continue;
        GLuint nanoseconds = 0;
        glGetQueryObjectuiv(g_timer.queries[static_cast<size_t>(i)], GL_QUERY_RESULT, &nanoseconds);
        g_timer.pending[static_cast<size_t>(i)] = false;
        if (nanoseconds > kMaxFrameNanoseconds) continue;
        double milliseconds = nanoseconds / 1000000.0;
        g_timer.totalMilliseconds += milliseconds;
        g_timer.intervalMilliseconds += milliseconds;
        ++g_timer.framesMeasured;
    }
    if (!g_timer.pending[static_cast<size_t>(g_timer.slot)]) {
        glBeginQuery(GL_TIME_ELAPSED, g_timer.queries[static_cast<size_t>(g_timer.slot)]);
        g_timer.running = true;
    }
}

void EndFrame()
{
    if (!g_timer.running) return;
    glEndQuery(GL_TIME_ELAPSED);
    g_timer.running = false;
    g_timer.pending[static_cast<size_t>(g_timer.slot)] = true;
    g_timer.slot = (g_timer.slot + 1) % kTimerQueries;
}

void Clear(uint32_t flags, const Color& color, float depth, int32_t stencil)
{
    GL::Clear(flags, color, depth, stencil);
}

void ResetState()
{
    GL::InvalidateState();
}

void SetGpuTimingEnabled(bool enabled) noexcept
{
    g_timer.enabled = enabled;
}

bool GpuTimingEnabled() noexcept
{
    return g_timer.enabled;
}

double GpuMillisecondsTotal() noexcept
{
    return g_timer.totalMilliseconds;
}

uint64_t GpuFramesMeasured() noexcept
{
    return g_timer.framesMeasured;
}

double TakeGpuMilliseconds() noexcept
{
    double taken = g_timer.intervalMilliseconds;
    g_timer.intervalMilliseconds = 0;
    return taken;
}

}  // namespace Graphics

}  // namespace Gfx::OpenGl
