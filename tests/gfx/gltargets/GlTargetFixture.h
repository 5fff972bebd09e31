#pragma once
// Shared fixture of the render-target tests: the GL device started on the test
// context, the screen as target before and after each test, and small
// throw-away programs that draw procedural geometry.

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "gfx/Texture.h"
#include "gfx/gl/DrawCalls.h"
#include "gfx/gl/GlFunctions.h"
#include "gfx/gl/GlGraphics.h"
#include "gfx/gl/GlStateCache.h"
#include "gfx/gl/RenderTargets.h"
#include "gfx/gl/ShaderProgram.h"
#include "tests/support/gl/GlTestContext.h"

namespace GlTargetTest {

using Rgba = std::array<uint8_t, 4>;

inline Rgba ToBytes(const Gfx::Color& c)
{
    auto b = [](float v) { return static_cast<uint8_t>(v * 255.0f + 0.5f); };
    return {b(c.r), b(c.g), b(c.b), b(c.a)};
}

// Every pixel of a render texture, bottom row first.
inline std::vector<Rgba> ReadAll(Gfx::RenderTexture& texture)
{
    std::vector<Rgba> pixels(static_cast<size_t>(texture.GetWidth()) * static_cast<size_t>(texture.GetHeight()));
    EXPECT_TRUE(texture.ReadPixels(0, 0, texture.GetWidth(), texture.GetHeight(), pixels.data()->data()));
    return pixels;
}

inline Rgba PixelAt(Gfx::RenderTexture& texture, int32_t x, int32_t y)
{
    Rgba pixel{};
    EXPECT_TRUE(texture.ReadPixels(x, y, 1, 1, pixel.data()));
    return pixel;
}

// A program of the tests: vertex and fragment GLSL bodies (the prelude and
// version line are added by the builder).
class TestProgram {
public:
    TestProgram(const std::string& vertex, const std::string& fragment)
    {
        Gfx::OpenGl::ShaderPassSource source{"test", vertex, fragment};
        std::string error;
        built_ = Gfx::OpenGl::ShaderProgram::Build("Tests/GlTargets", source, {}, program_, &error);
        EXPECT_TRUE(built_) << error;
    }
    ~TestProgram() { program_.Release(); }
    void Use() { Gfx::OpenGl::GlStateCache::Get().UseProgram(program_.program); }
    GLuint Name() const { return program_.program; }
    bool Built() const { return built_; }

private:
    Gfx::OpenGl::ShaderProgram program_;
    bool built_ = false;
};

// A triangle that covers the whole viewport, from gl_VertexID.
inline const char* const kFullViewportVertex = R"(
uniform float u_Depth;
void main() {
    vec2 p = vec2(float((gl_VertexID & 1) * 4 - 1), float((gl_VertexID & 2) * 2 - 1));
    gl_Position = vec4(p, u_Depth, 1.0);
}
)";

// One solid colour from a uniform.
inline const char* const kSolidFragment = R"(
uniform vec4 u_Color;
out vec4 fragColor;
void main() { fragColor = u_Color; }
)";

class GlTargetsTest : public GlTest::GlContextTest {
protected:
    void SetUp() override
    {
        GlContextTest::SetUp();
        if (IsSkipped()) return;
        if (!Gfx::OpenGl::GraphicsDeviceInfo::Get().IsStarted()) Gfx::OpenGl::Graphics::Initialize();
        Gfx::OpenGl::Graphics::SetScreenSize(64, 48);
        Gfx::OpenGl::Graphics::SetRenderTarget(nullptr);
        Gfx::OpenGl::GL::InvalidateState();
        solid_ = std::make_unique<TestProgram>(kFullViewportVertex, kSolidFragment);
    }
    void TearDown() override
    {
        if (GlTest::EnsureContext()) {
            solid_.reset();
            Gfx::OpenGl::Graphics::SetRenderTarget(nullptr);
            Gfx::OpenGl::GlStateCache& cache = Gfx::OpenGl::GlStateCache::Get();
            cache.UseProgram(0);
            cache.SetDepth(false, GL_LESS, true);
            cache.SetStencil(false, {}, {}, 255);
            cache.BindVertexArrayCached(0);
            Gfx::OpenGl::GL::InvalidateState();
        }
        GlContextTest::TearDown();
    }

    // Solid-colour draw of a full-viewport triangle through the procedural path.
    void DrawSolid(const Gfx::Color& color, float depth = 0.0f)
    {
        solid_->Use();
        Gfx::OpenGl::glUniform4f(Gfx::OpenGl::glGetUniformLocation(solid_->Name(), "u_Color"), color.r, color.g,
                                 color.b, color.a);
        Gfx::OpenGl::glUniform1f(Gfx::OpenGl::glGetUniformLocation(solid_->Name(), "u_Depth"), depth);
        Gfx::OpenGl::Graphics::DrawProceduralNow(Gfx::MeshTopology::Triangles, 3, 1);
    }

    std::unique_ptr<TestProgram> solid_;
};

inline std::shared_ptr<Gfx::RenderTexture> MakeTarget(int32_t width, int32_t height, int32_t depthBits = 0)
{
    auto texture = std::make_shared<Gfx::RenderTexture>(width, height, depthBits);
    EXPECT_TRUE(texture->Create());
    return texture;
}

}  // namespace GlTargetTest
