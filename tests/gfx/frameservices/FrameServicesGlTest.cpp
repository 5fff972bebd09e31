// Device texts, clears, state reset and the GPU frame timer on a real context.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>

#include "gfx/RenderTexture.h"
#include "gfx/gl/GlFunctions.h"
#include "gfx/gl/GlGraphics.h"
#include "gfx/gl/GlStateCache.h"
#include "gfx/gl/RenderTargets.h"
#include "tests/support/gl/GlTestContext.h"

namespace {

using namespace Gfx::OpenGl;
using Rgba = std::array<uint8_t, 4>;

class FrameServicesGl : public GlTest::GlContextTest {
protected:
    void SetUp() override
    {
        GlContextTest::SetUp();
        if (IsSkipped()) return;
        GraphicsDeviceInfo::Initialize();
        Graphics::SetScreenSize(64, 64);
        Graphics::SetRenderTarget(nullptr);
    }
    void TearDown() override
    {
        if (GlTest::EnsureContext() && !IsSkipped()) {
            Graphics::SetRenderTarget(nullptr);
            Graphics::ResetState();
        }
        GlContextTest::TearDown();
    }
    static GLint Integer(GLenum name)
    {
        GLint value = -1;
        glGetIntegerv(name, &value);
        return value;
    }
    static std::string GlText(GLenum name)
    {
        const GLubyte* text = glGetString(name);
        return text != nullptr ? reinterpret_cast<const char*>(text) : "";
    }
};

TEST_F(FrameServicesGl, StartUpPublishesTheContextStringsAndDeviceType)
{
    EXPECT_FALSE(GpuRendererText().empty());
    EXPECT_EQ(GpuRendererText(), GlText(GL_RENDERER));
    EXPECT_EQ(GpuVendorText(), GlText(GL_VENDOR));
    EXPECT_EQ(GpuVersionText(), GlText(GL_VERSION));
    const GraphicsDeviceInfo& info = GraphicsDeviceInfo::Get();
    EXPECT_TRUE(info.IsStarted());
    EXPECT_EQ(info.GetDeviceType(), GraphicsDeviceType::OpenGLCore);
    EXPECT_EQ(info.GetDeviceName(), GpuRendererText());
}

TEST_F(FrameServicesGl, ClearFillsOnlyTheViewportOfTheCurrentTarget)
{
    auto target = std::make_shared<Gfx::RenderTexture>(8, 4, 24);
    ASSERT_TRUE(target->Create());
    Graphics::SetRenderTarget(target.get());
    Graphics::Clear(1, Gfx::Color{0.0f, 0.0f, 1.0f, 1.0f}, 1.0f, 0);
    Graphics::SetViewport(0.0f, 0.0f, 4.0f, 4.0f);
    Graphics::Clear(7, Gfx::Color{1.0f, 0.0f, 0.0f, 1.0f}, 1.0f, 0);
    Rgba left{}, right{};
    ASSERT_TRUE(target->ReadPixels(1, 2, 1, 1, left.data()));
    ASSERT_TRUE(target->ReadPixels(6, 2, 1, 1, right.data()));
    EXPECT_EQ(left, (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(right, (Rgba{0, 0, 255, 255}));
}

TEST_F(FrameServicesGl, ResetStateUndoesStateChangedBehindTheLayer)
{
    auto target = std::make_shared<Gfx::RenderTexture>(16, 16, 0);
    ASSERT_TRUE(target->Create());
    Graphics::SetRenderTarget(target.get());
    Graphics::SetViewport(2.0f, 3.0f, 10.0f, 11.0f);
    GlStateCache::Get().UseProgram(0);
    const GLint framebuffer = Integer(GL_DRAW_FRAMEBUFFER_BINDING);
    ASSERT_NE(framebuffer, 0);

    // What a painter that talks to GL directly may leave behind.
    GLuint vertexArray = 0, sampler = 0;
    glGenVertexArrays(1, &vertexArray);
    glBindVertexArray(vertexArray);
    glGenSamplers(1, &sampler);
    glBindSampler(0, sampler);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 1, 1);
    glFrontFace(GL_CCW);
    glViewport(0, 0, 1, 1);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);

    Graphics::ResetState();
    EXPECT_EQ(Integer(GL_SCISSOR_TEST), 0);
    EXPECT_EQ(Integer(GL_FRONT_FACE), static_cast<GLint>(GL_CW));
    EXPECT_EQ(Integer(GL_VERTEX_ARRAY_BINDING), 0);
    EXPECT_EQ(Integer(GL_SAMPLER_BINDING), 0);
    EXPECT_EQ(Integer(GL_DRAW_FRAMEBUFFER_BINDING), framebuffer);
    std::array<GLint, 4> viewport{};
    glGetIntegerv(GL_VIEWPORT, viewport.data());
    EXPECT_EQ(viewport, (std::array<GLint, 4>{2, 3, 10, 11}));
    // Nothing cached is trusted afterwards.
    EXPECT_FALSE(GlStateCache::Get().IsValid());
    EXPECT_EQ(GlStateCache::Get().GetActiveTextureUnit(), -1);

    glDeleteSamplers(1, &sampler);
    glDeleteVertexArrays(1, &vertexArray);
}

TEST_F(FrameServicesGl, GpuTimerMeasuresFramesOnlyWhileEnabled)
{
    Graphics::SetGpuTimingEnabled(false);
    const uint64_t before = Graphics::GpuFramesMeasured();
    for (int i = 0; i < 6; ++i) {
        GpuTimer::CollectResults();
        Graphics::Clear(1, Gfx::Color{0, 0, 0, 1}, 1.0f, 0);
        glFinish();
        GpuTimer::EndFrame();
    }
    EXPECT_EQ(Graphics::GpuFramesMeasured(), before);

    Graphics::SetGpuTimingEnabled(true);
    // Results are read one to three frames late; with every frame finished the
    // ring never fills, so each frame after the first is read.
    for (int i = 0; i < 6; ++i) {
        GpuTimer::CollectResults();
        Graphics::Clear(1, Gfx::Color{0, 0, 0, 1}, 1.0f, 0);
        GpuTimer::EndFrame();
        glFinish();
    }
    GpuTimer::CollectResults();
    GpuTimer::EndFrame();
    Graphics::SetGpuTimingEnabled(false);
    EXPECT_GE(Graphics::GpuFramesMeasured(), before + 6);
}

}  // namespace
