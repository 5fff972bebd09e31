#pragma once
// Shared fixture of the blit, copy and camera tests: the GL device started on
// the test context with the screen as target before and after each test,
// patterned source textures, and read-back of any GL texture level.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gfx/Texture.h"
#include "gfx/gl/GlFunctions.h"
#include "gfx/gl/GlGraphics.h"
#include "gfx/gl/GlStateCache.h"
#include "gfx/gl/RenderTargets.h"
#include "tests/support/gl/GlTestContext.h"

namespace GlBlitTest {

using Pattern = std::function<Color32(int32_t x, int32_t y)>;

// A distinct colour per texel, so that a misplaced texel shows.
inline Color32 Gradient(int32_t x, int32_t y)
{
    return Color32{static_cast<uint8_t>(20 + x * 13), static_cast<uint8_t>(30 + y * 11), static_cast<uint8_t>(7 * (x + y)),
                   255};
}

// Pixels bottom row first (the layout of Texture2D::SetPixels32).
inline std::vector<Color32> Fill(int32_t width, int32_t height, const Pattern& pattern)
{
    std::vector<Color32> pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) pixels[static_cast<size_t>(y) * width + x] = pattern(x, y);
    return pixels;
}

inline std::shared_ptr<Gfx::Texture2D> MakeSource(int32_t width, int32_t height, const Pattern& pattern,
                                                  bool mipChain = false)
{
    auto texture = std::make_shared<Gfx::Texture2D>(width, height, Gfx::TextureFormat::RGBA8, mipChain, false);
    texture->SetPixels32(Fill(width, height, pattern));
    texture->Apply(mipChain);
    texture->SetFilterMode(Gfx::FilterMode::Point);
    EXPECT_NE(texture->GetNativeTexturePtr(), 0u);
    return texture;
}

inline std::shared_ptr<Gfx::RenderTexture> MakeTarget(int32_t width, int32_t height, int32_t samples = 1,
                                                      int32_t depthBits = 0)
{
    auto texture = std::make_shared<Gfx::RenderTexture>(width, height, depthBits);
    if (samples > 1) texture->SetAntiAliasing(samples);
    EXPECT_TRUE(texture->Create());
    return texture;
}

// One level (or cube face) of a GL texture, read through a framebuffer of
// the test's own; the layer re-binds its target afterwards.
inline std::vector<Color32> ReadLevel(uint32_t name, int32_t width, int32_t height, int32_t mip = 0,
                                      GLenum target = GL_TEXTURE_2D)
{
    using namespace Gfx::OpenGl;
    std::vector<Color32> pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, target, name, mip);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    EXPECT_EQ(glCheckFramebufferStatus(GL_READ_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
    GL::InvalidateState();
    return pixels;
}

inline std::vector<Color32> ReadAll(Gfx::RenderTexture& texture)
{
    std::vector<Color32> pixels(static_cast<size_t>(texture.GetWidth()) * static_cast<size_t>(texture.GetHeight()));
    EXPECT_TRUE(texture.ReadPixels(0, 0, texture.GetWidth(), texture.GetHeight(),
                                   reinterpret_cast<uint8_t*>(pixels.data())));
    return pixels;
}

// Pixels of the screen (the default framebuffer).
inline std::vector<Color32> ReadScreen(int32_t width, int32_t height)
{
    using namespace Gfx::OpenGl;
    std::vector<Color32> pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    GL::InvalidateState();
    return pixels;
}

inline std::string Text(Color32 c)
{
    return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ", " +
           std::to_string(c.a) + ")";
}

inline bool Near(Color32 a, Color32 b, int tolerance = 1)
{
    auto close = [tolerance](int p, int q) { return p - q <= tolerance && q - p <= tolerance; };
    return close(a.r, b.r) && close(a.g, b.g) && close(a.b, b.b) && close(a.a, b.a);
}

// Compares a whole picture with the expected pattern; reports the first few misses.
inline void ExpectPicture(const std::vector<Color32>& actual, int32_t width, int32_t height, const Pattern& expected,
                          int tolerance = 0)
{
    ASSERT_EQ(actual.size(), static_cast<size_t>(width) * static_cast<size_t>(height));
    int misses = 0;
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            const Color32 got = actual[static_cast<size_t>(y) * width + x];
            const Color32 want = expected(x, y);
            if (!Near(got, want, tolerance) && ++misses <= 4)
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << Text(got) << ", expected " << Text(want);
        }
    }
    EXPECT_EQ(misses, 0);
}

class GlBlitFixture : public GlTest::GlContextTest {
protected:
    static constexpr int32_t kScreenWidth = 64;  // the test window
    static constexpr int32_t kScreenHeight = 48;

    void SetUp() override
    {
        GlContextTest::SetUp();
        if (IsSkipped()) return;
        if (!Gfx::OpenGl::GraphicsDeviceInfo::Get().IsStarted()) Gfx::OpenGl::Graphics::Initialize();
        Gfx::OpenGl::Graphics::SetScreenSize(kScreenWidth, kScreenHeight);
        Gfx::OpenGl::Graphics::SetRenderTarget(nullptr);
        Gfx::OpenGl::GL::InvalidateState();
    }
    void TearDown() override
    {
        if (GlTest::EnsureContext() && !IsSkipped()) {
            Gfx::OpenGl::Graphics::SetRenderTarget(nullptr);
            Gfx::OpenGl::GlStateCache& cache = Gfx::OpenGl::GlStateCache::Get();
            cache.UseProgram(0);
            cache.BindVertexArrayCached(0);
            Gfx::OpenGl::GL::InvalidateState();
        }
        GlContextTest::TearDown();
    }

    // Makes texture the target and clears it (colour only) to colour.
    static void ClearTarget(Gfx::RenderTexture* texture, Color32 colour)
    {
        Gfx::OpenGl::Graphics::SetRenderTarget(texture);
        Gfx::OpenGl::GL::Clear(1, Gfx::Color{colour.r / 255.0f, colour.g / 255.0f, colour.b / 255.0f, colour.a / 255.0f},
                               1.0f, 0);
    }
};

}  // namespace GlBlitTest
