#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "gfx/gl/GlFunctions.h"
#include "gfx/gl/GlGraphics.h"
#include "gfx/gl/GlStateCache.h"
#include "tests/gfx/gl/GlCallRecorder.h"
#include "tests/support/gl/GlTestContext.h"

namespace {

using namespace Gfx::OpenGl;

TEST(GraphicsDeviceInfoRecord, ReadsItsPreStartValuesBeforeStartUp)
{
    GraphicsDeviceInfo info;
    EXPECT_EQ(info.GetDeviceType(), GraphicsDeviceType::Null);
    EXPECT_EQ(info.GetShaderLevel(), 0);
    EXPECT_EQ(info.GetMaxTextureSize(), 2048);
    EXPECT_EQ(info.GetMaxRenderbufferSize(), 2048);
    EXPECT_EQ(info.GetMaxMsaaSamples(), 1);
    EXPECT_EQ(info.GetMaxVertexTextureUnits(), 16);
    EXPECT_EQ(info.GetMaxAnisotropy(), 0);
    EXPECT_TRUE(info.GetDeviceName().empty());
    EXPECT_EQ(info.GetCopyTextureSupport() & (1 | 2 | 8), 1 | 8);
    SystemGpuInfo published;
    EXPECT_EQ(published.maxTextureSize, 4096);
    EXPECT_EQ(published.VideoMemoryBytes(), 0);
}

TEST(GraphicsDeviceInfoRecord, NamesDeviceTypesAndAnythingElseAsUnknown)
{
    const std::pair<int32_t, const char*> cases[] = {
        {4, "Null"}, {11, "OpenGLES3"}, {17, "OpenGLCore"}, {0, "Unknown"}, {16, "Unknown"}, {-1, "Unknown"}};
    for (auto [code, name] : cases)
        EXPECT_STREQ(GraphicsDeviceInfo::DeviceTypeName(static_cast<GraphicsDeviceType>(code)), name) << code;
}

TEST(GraphicsDeviceInfoRecord, AcceptsRenderTextureFormatsZeroToEight)
{
    for (int32_t format = -2; format <= 12; ++format)
        EXPECT_EQ(GraphicsDeviceInfo::SupportsRenderTextureFormat(format), format >= 0 && format <= 8) << format;
}

TEST(GraphicsDeviceInfoRecord, MaxRenderTextureSizeIsTheSmallerOfTheTwoLimits)
{
    GraphicsDeviceInfo info;
    info.maxTextureSize = 8192;
    info.maxRenderbufferSize = 4096;
    EXPECT_EQ(info.GetMaxRenderTextureSize(), 4096);
    info.maxRenderbufferSize = 16384;
    EXPECT_EQ(info.GetMaxRenderTextureSize(), 8192);
}

TEST(EffectiveMsaaSamples, TakesTheLargestPowerOfTwoWithinRequestAndDevice)
{
    struct Case {
        int32_t dimension, requested, deviceMax, expected;
    };
    const Case cases[] = {
        {2, 6, 8, 4}, {2, 8, 4, 4}, {2, 8, 8, 8}, {4, 8, 8, 1},  {2, 1, 8, 1},   {2, 0, 8, 1},
        {2, -5, 8, 1}, {2, 3, 8, 2}, {2, 8, 1, 1}, {2, 32, 6, 4}, {2, 1 << 30, 1 << 30, 1 << 30},
    };
    GraphicsDeviceInfo& info = GraphicsDeviceInfo::Get();
    GraphicsDeviceInfo saved = info;
    for (const Case& c : cases) {
        info.maxMsaaSamples = c.deviceMax;
        EXPECT_EQ(EffectiveMsaaSamples(c.dimension, c.requested), c.expected)
            << "dimension " << c.dimension << " requested " << c.requested << " max " << c.deviceMax;
    }
    info = saved;
}

class GraphicsStartup : public GlTest::GlContextTest {};

TEST_F(GraphicsStartup, FillsTheDeviceRecordFromTheCurrentContext)
{
    std::array<GLint, 4> viewport{};
    glGetIntegerv(GL_VIEWPORT, viewport.data());
    Graphics::Initialize();
    const GraphicsDeviceInfo& info = GraphicsDeviceInfo::Get();
    EXPECT_EQ(info.GetDeviceType(), GraphicsDeviceType::OpenGLCore);
    EXPECT_EQ(info.GetShaderLevel(), 35);
    EXPECT_EQ(info.GetDeviceName(), reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    EXPECT_EQ(info.GetDeviceVendor(), reinterpret_cast<const char*>(glGetString(GL_VENDOR)));
    EXPECT_EQ(info.GetDeviceVersion(), reinterpret_cast<const char*>(glGetString(GL_VERSION)));
    EXPECT_FALSE(info.GetDeviceName().empty());

    GLint extensionCount = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &extensionCount);
    std::set<std::string> expected;
    for (GLint i = 0; i < extensionCount; ++i)
        expected.insert(reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i))));
    EXPECT_EQ(info.extensions.size(), expected.size());
    for (const std::string& name : expected) EXPECT_TRUE(info.HasExtension(name)) << name;

    GLint textureSize = 0, renderbufferSize = 0, samples = 0, vertexUnits = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &textureSize);
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &renderbufferSize);
    glGetIntegerv(GL_MAX_SAMPLES, &samples);
    glGetIntegerv(GL_MAX_VERTEX_TEXTURE_IMAGE_UNITS, &vertexUnits);
    EXPECT_EQ(info.GetMaxTextureSize(), textureSize);
    EXPECT_EQ(info.GetMaxRenderbufferSize(), renderbufferSize);
    EXPECT_EQ(info.GetMaxMsaaSamples(), samples);
    EXPECT_EQ(info.GetMaxVertexTextureUnits(), vertexUnits);
    if (info.HasExtension("GL_EXT_texture_filter_anisotropic") || info.HasExtension("GL_ARB_texture_filter_anisotropic")) {
        GLfloat anisotropy = 0;
        glGetFloatv(0x84FF, &anisotropy);
        EXPECT_EQ(info.GetMaxAnisotropy(), static_cast<int32_t>(anisotropy));
        EXPECT_GE(info.GetMaxAnisotropy(), 1);
    }

    const SystemGpuInfo& published = SystemGpuInfo::Get();
    EXPECT_EQ(published.deviceName, info.GetDeviceName());
    EXPECT_EQ(published.vendor, info.GetDeviceVendor());
    EXPECT_EQ(published.version, info.GetDeviceVersion());
    EXPECT_EQ(published.maxTextureSize, textureSize);

    EXPECT_EQ(Graphics::GetScreenWidth(), viewport[2]);
    EXPECT_EQ(Graphics::GetScreenHeight(), viewport[3]);
    // Start-up keeps the viewport it found and ends by distrusting the state cache.
    std::array<GLint, 4> after{};
    glGetIntegerv(GL_VIEWPORT, after.data());
    EXPECT_EQ(after, viewport);
    EXPECT_FALSE(GlStateCache::Get().IsValid());
    EXPECT_EQ(GlStateCache::Get().GetActiveTextureUnit(), -1);
}

// A driver whose answers the test chooses: integer limits and the extension list.
struct FakeDriver {
    static inline PFNGLGETINTEGERVPROC realGetIntegerv = nullptr;
    static inline PFNGLGETSTRINGIPROC realGetStringi = nullptr;
    static inline PFNGLGETSTRINGPROC realGetString = nullptr;
    static inline std::vector<std::string> extensions;
    static inline GLint maxSamples = 0;
    static inline GLint maxTexture = 0;
    static inline bool nullVendor = false;

    static void GetIntegerv(GLenum name, GLint* out)
    {
        if (name == GL_NUM_EXTENSIONS) *out = static_cast<GLint>(extensions.size());
        else if (name == GL_MAX_SAMPLES) *out = maxSamples;
        else if (name == GL_MAX_TEXTURE_SIZE) *out = maxTexture;
        else realGetIntegerv(name, out);
    }
    static const GLubyte* GetStringi(GLenum name, GLuint index)
    {
        if (name != GL_EXTENSIONS || index >= extensions.size()) return nullptr;
        return reinterpret_cast<const GLubyte*>(extensions[index].c_str());
    }
    static const GLubyte* GetString(GLenum name)
    {
        if (name == GL_VENDOR && nullVendor) return nullptr;
        return realGetString(name);
    }

    FakeDriver()
    {
        realGetIntegerv = glGetIntegerv;
        realGetStringi = glGetStringi;
        realGetString = glGetString;
        glGetIntegerv = &GetIntegerv;
        glGetStringi = &GetStringi;
        glGetString = &GetString;
    }
    ~FakeDriver()
    {
        glGetIntegerv = realGetIntegerv;
        glGetStringi = realGetStringi;
        glGetString = realGetString;
        extensions.clear();
        nullVendor = false;
    }
};

TEST_F(GraphicsStartup, ReplacesMissingLimitsAndNullTextsWithDefaults)
{
    {
        FakeDriver driver;
        FakeDriver::maxSamples = 0;
        FakeDriver::maxTexture = -7;
        FakeDriver::nullVendor = true;
        FakeDriver::extensions = {"GL_KHR_debug"};
        Graphics::Initialize();
    }
    const GraphicsDeviceInfo& info = GraphicsDeviceInfo::Get();
    EXPECT_EQ(info.GetMaxMsaaSamples(), 1);
    EXPECT_EQ(info.GetMaxTextureSize(), 2048);
    EXPECT_EQ(info.GetDeviceVendor(), "");
    EXPECT_EQ(info.GetMaxAnisotropy(), 0);
    EXPECT_EQ(EffectiveMsaaSamples(2, 8), 1);
    EXPECT_EQ(SystemGpuInfo::Get().maxTextureSize, 2048);
    // Neither memory extension: no figure, and a script reads 0 bytes.
    EXPECT_EQ(SystemGpuInfo::Get().videoMemoryMegabytes, 0);
    EXPECT_EQ(SystemGpuInfo::Get().VideoMemoryBytes(), 0);
}

TEST_F(GraphicsStartup, AsksForAnisotropyUnderAnyOfTheThreeExtensionNames)
{
    const char* names[] = {"GL_EXT_texture_filter_anisotropic", "GL_ARB_texture_filter_anisotropic",
                           "EXT_texture_filter_anisotropic", "GL_texture_filter_anisotropic"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        std::vector<std::string> calls;
        {
            FakeDriver driver;
            FakeDriver::maxSamples = 4;
            FakeDriver::maxTexture = 4096;
            FakeDriver::extensions = {"GL_KHR_debug", name};
            GlTest::GlCallRecorder recorder;
            Graphics::Initialize();
            calls = recorder.Take();
        }
        bool asked = std::find(calls.begin(), calls.end(), "glGetFloatv(" + std::to_string(0x84FF) + ", p)") != calls.end();
        EXPECT_EQ(asked, std::strcmp(name, "GL_texture_filter_anisotropic") != 0);
    }
    Graphics::Initialize();
}

TEST_F(GraphicsStartup, ReadsVideoMemoryFromTheVendorExtensionInKilobytes)
{
    struct Case {
        const char* extension;
        GLenum query;
    };
    const Case cases[] = {{"GL_NVX_gpu_memory_info", 0x9047}, {"GL_ATI_meminfo", 0x87FC}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extension);
        static GLenum s_query;
        static PFNGLGETINTEGERVPROC s_inner;
        s_query = c.query;
        {
            FakeDriver driver;
            FakeDriver::maxSamples = 4;
            FakeDriver::maxTexture = 4096;
            FakeDriver::extensions = {c.extension};
            s_inner = glGetIntegerv;
            glGetIntegerv = [](GLenum name, GLint* out) {
                if (name == s_query) {
                    out[0] = 3 * 1024 * 1024 + 1023;  // 3 GiB and change, in kilobytes
                    if (name == 0x87FC) out[1] = out[2] = out[3] = 1;
                } else {
                    s_inner(name, out);
                }
            };
            Graphics::Initialize();
            glGetIntegerv = s_inner;
        }
        EXPECT_EQ(SystemGpuInfo::Get().videoMemoryMegabytes, 3 * 1024);
        EXPECT_EQ(SystemGpuInfo::Get().VideoMemoryBytes(), int64_t{3} * 1024 * 1024 * 1024);
    }
    Graphics::Initialize();
}

class GpuFrameTimer : public GlTest::GlContextTest {
protected:
    void TearDown() override
    {
        Graphics::SetGpuTimingEnabled(false);
        // Close any frame a failed check left open.
        Graphics::EndFrame();
        GlContextTest::TearDown();
    }
};

TEST_F(GpuFrameTimer, WhenOffBeginAndEndFrameMakeNoGlCalls)
{
    Graphics::SetGpuTimingEnabled(false);
    GlTest::GlCallRecorder recorder;
    for (int i = 0; i < 3; ++i) {
        Graphics::BeginFrame();
        Graphics::EndFrame();
    }
    EXPECT_TRUE(recorder.Take().empty());
}

TEST_F(GpuFrameTimer, MeasuresFramesOnARealContextAndHandsOutTheIntervalOnce)
{
    Graphics::SetGpuTimingEnabled(true);
    Graphics::TakeGpuMilliseconds();
    uint64_t framesBefore = Graphics::GpuFramesMeasured();
    double totalBefore = Graphics::GpuMillisecondsTotal();
    for (int frame = 0; frame < 200 && Graphics::GpuFramesMeasured() < framesBefore + 3; ++frame) {
        Graphics::BeginFrame();
        glClear(GL_COLOR_BUFFER_BIT);
        Graphics::EndFrame();
        glFinish();
    }
    ASSERT_GE(Graphics::GpuFramesMeasured(), framesBefore + 3);
    double interval = Graphics::TakeGpuMilliseconds();
    EXPECT_GE(interval, 0.0);
    EXPECT_NEAR(Graphics::GpuMillisecondsTotal() - totalBefore, interval, 1e-9);
    EXPECT_EQ(Graphics::TakeGpuMilliseconds(), 0.0);
}

TEST_F(GpuFrameTimer, UsesFourQueriesInFlightAndDropsResultsOverOneSecond)
{
    // A driver whose queries never finish: four frames fill the ring, the fifth is not timed.
    static PFNGLGETQUERYOBJECTUIVPROC s_real;
    static GLuint s_available, s_result;
    s_real = glGetQueryObjectuiv;
    s_available = 0;
    s_result = 0;
    glGetQueryObjectuiv = [](GLuint id, GLenum name, GLuint* out) {
        s_real(id, name, out);  // keeps GL's own bookkeeping of the query
        *out = name == GL_QUERY_RESULT_AVAILABLE ? s_available : s_result;
    };
    Graphics::SetGpuTimingEnabled(true);
    // Let earlier tests' queries drain first, through the real driver.
    glFinish();
    s_available = 1;
    s_result = 2000;
    Graphics::BeginFrame();
    Graphics::EndFrame();
    glFinish();
    s_available = 0;
    uint64_t frames = Graphics::GpuFramesMeasured();
    double total = Graphics::GpuMillisecondsTotal();

    GlTest::GlCallRecorder recorder;
    int timed = 0;
    for (int i = 0; i < 6; ++i) {
        Graphics::BeginFrame();
        Graphics::EndFrame();
        glFinish();
    }
    for (const std::string& call : recorder.Take())
        if (call.rfind("glBeginQuery(", 0) == 0) ++timed;
    // The priming frame's slot is still pending, so three more fill the ring.
    EXPECT_EQ(timed, 3);

    s_available = 1;
    s_result = 1000000001u;  // over one second: dropped
    for (int i = 0; i < 4; ++i) {
        Graphics::BeginFrame();
        Graphics::EndFrame();
        glFinish();
    }
    EXPECT_EQ(Graphics::GpuFramesMeasured(), frames);
    s_result = 1000000000u;  // exactly one second counts
    Graphics::BeginFrame();
    Graphics::EndFrame();
    EXPECT_GT(Graphics::GpuFramesMeasured(), frames);
    EXPECT_NEAR(Graphics::GpuMillisecondsTotal() - total,
                1000.0 * static_cast<double>(Graphics::GpuFramesMeasured() - frames), 1e-6);
    glFinish();
    glGetQueryObjectuiv = s_real;
}

}  // namespace
