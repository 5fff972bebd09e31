#pragma once
// A small off-screen target (8 x 8 RGBA8 with depth and stencil) and helpers
// to draw one pass of a test definition into it with glDrawArrays and an empty
// vertex array, then read pixels back.

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <string>
#include <vector>

#include "gfx/Material.h"
#include "gfx/Shader.h"
#include "gfx/Texture.h"
#include "gfx/gl/GlFunctions.h"
#include "gfx/gl/GlGraphics.h"
#include "gfx/gl/GlStateCache.h"
#include "gfx/gl/ShaderVariants.h"
#include "tests/support/gl/GlTestContext.h"

namespace GlShaderTest {

// Corners of a triangle that covers the whole target, from the vertex number.
inline constexpr const char* kFullScreenVertex =
    "void main()\n"
    "{\n"
    "    vec2 c = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));\n"
    "    gl_Position = vec4(c * 2.0 - 1.0, 0.0, 1.0);\n"
    "}\n";

// Two triangles over the left half of the target (six vertices).
inline constexpr const char* kLeftHalfVertex =
    "const vec2 corners[6] = vec2[6](vec2(-1.0, -1.0), vec2(0.0, -1.0), vec2(0.0, 1.0),\n"
    "                                vec2(-1.0, -1.0), vec2(0.0, 1.0), vec2(-1.0, 1.0));\n"
    "void main() { gl_Position = vec4(corners[gl_VertexID], 0.0, 1.0); }\n";

// Writes the vector property _Color.
inline constexpr const char* kColorFragment =
    "uniform highp vec4 _Color;\n"
    "layout(location = 0) out highp vec4 SV_Target0;\n"
    "void main() { SV_Target0 = _Color; }\n";

// A texture whose GL side is a plain GL texture made here (2D or cube),
// RGBA8, nearest filtering, clamped.
class GlTestTexture final : public Gfx::Texture {
public:
    GlTestTexture(int32_t width, int32_t height, std::vector<Color32> pixels, bool cube = false)
        : Texture(width, height, Gfx::WrapMode::Clamp), pixels_(std::move(pixels)), cube_(cube)
    {
    }
    ~GlTestTexture() override { ReleaseGpuResources(); }

    Gfx::TextureDimension GetDimension() const override
    {
        return cube_ ? Gfx::TextureDimension::Cube : Gfx::TextureDimension::Tex2D;
    }
    int32_t GetMipmapCount() const override { return 1; }
    uint32_t GetNativeTexturePtr() override
    {
        using namespace Gfx::OpenGl;
        if (name_ != 0) return name_;
        glGenTextures(1, &name_);
        const GLenum target = cube_ ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
        GlStateCache::Get().BindTextureForUpload(target, name_);
        if (cube_) {
            for (GLenum face = 0; face < 6; ++face)
                glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, GL_RGBA8, GetWidth(), GetHeight(), 0, GL_RGBA,
                             GL_UNSIGNED_BYTE, pixels_.data());
        } else {
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, GetWidth(), GetHeight(), 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels_.data());
        }
        glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        ++uploads;
        return name_;
    }
    int64_t GetGpuMemorySize() const override { return 0; }
    void ReleaseGpuResources() override
    {
        if (name_ == 0 || !GlTest::EnsureContext()) return;
        Gfx::OpenGl::GlStateCache::Get().ForgetTextureUnits();
        Gfx::OpenGl::glDeleteTextures(1, &name_);
        name_ = 0;
    }

    int uploads = 0;

private:
    std::vector<Color32> pixels_;
    bool cube_;
    GLuint name_ = 0;
};

class GlShaderTestBase : public GlTest::GlContextTest {
protected:
    static constexpr int kSize = 8;

    void SetUp() override
    {
        using namespace Gfx::OpenGl;
        GlContextTest::SetUp();
        if (IsSkipped()) return;
        // Started once, so that Texture2D (the default textures) lives in GL.
        static const bool started = [] {
            Graphics::Initialize();
            return true;
        }();
        (void)started;
        glGenTextures(1, &color_);
        glBindTexture(GL_TEXTURE_2D, color_);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kSize, kSize, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glGenRenderbuffers(1, &depthStencil_);
        glBindRenderbuffer(GL_RENDERBUFFER, depthStencil_);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, kSize, kSize);
        glGenFramebuffers(1, &framebuffer_);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color_, 0);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depthStencil_);
        ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
        glGenVertexArrays(1, &vertexArray_);
        GL::InvalidateState();
    }

    void TearDown() override
    {
        using namespace Gfx::OpenGl;
        if (GlTest::EnsureContext() && framebuffer_ != 0) {
            for (const auto& definition : definitions_) ReleaseShaderPrograms(definition.get());
            GlStateCache& cache = GlStateCache::Get();
            cache.ForgetVertexArray(vertexArray_);
            cache.ForgetTextureUnits();
            glDeleteVertexArrays(1, &vertexArray_);
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            glDeleteFramebuffers(1, &framebuffer_);
            glDeleteRenderbuffers(1, &depthStencil_);
            glDeleteTextures(1, &color_);
            cache.UseProgram(0);
            GL::InvalidateState();
        }
        GlContextTest::TearDown();
    }

    // A one-pass definition kept alive for the test (programs released at the end).
    Gfx::ShaderDefinition& Define(const std::string& name, const std::string& vertex, const std::string& fragment,
                                  Gfx::PassRenderState state = Overwrite())
    {
        auto definition = std::make_unique<Gfx::ShaderDefinition>();
        definition->name = name;
        Gfx::ShaderPassDefinition pass;
        pass.renderState = state;
        pass.vertexSource = vertex;
        pass.fragmentSource = fragment;
        definition->passes.push_back(std::move(pass));
        definitions_.push_back(std::move(definition));
        return *definitions_.back();
    }
    std::shared_ptr<Gfx::Shader> ShaderOf(const Gfx::ShaderDefinition& definition)
    {
        return std::make_shared<Gfx::Shader>(&definition);
    }

    // Cull off, no depth, all channels, no blend, no stencil.
    static Gfx::PassRenderState Overwrite()
    {
        Gfx::PassRenderState state;
        state[Gfx::kSlotCull] = 0;
        state[Gfx::kSlotDepthWrite] = 0;
        state[Gfx::kSlotDepthTest] = 8;
        return state;
    }

    // Clears colour, depth and stencil of the target directly, then forgets the cache.
    void Clear(Color32 colour, int stencil = 0)
    {
        using namespace Gfx::OpenGl;
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glStencilMask(0xFF);
        glDepthMask(GL_TRUE);
        glClearColor(colour.r / 255.0f, colour.g / 255.0f, colour.b / 255.0f, colour.a / 255.0f);
        glClearStencil(stencil);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        GL::InvalidateState();
    }

    // SetPass, then the draw into the target; false when SetPass refused.
    bool Draw(const Gfx::Material& material, int32_t pass = 0, const Gfx::MaterialPropertyBlock* block = nullptr,
              int vertices = 3)
    {
        using namespace Gfx::OpenGl;
        if (!material.SetPass(pass, block, Matrix4x4::Identity())) return false;
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        glViewport(0, 0, kSize, kSize);
        GlStateCache::Get().BindVertexArrayCached(vertexArray_);
        glDrawArrays(GL_TRIANGLES, 0, vertices);
        return true;
    }

    Color32 Pixel(int x, int y)
    {
        using namespace Gfx::OpenGl;
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        Color32 pixel;
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &pixel);
        return pixel;
    }

    GLuint framebuffer_ = 0;
    GLuint color_ = 0;
    GLuint depthStencil_ = 0;
    GLuint vertexArray_ = 0;
    std::deque<std::unique_ptr<Gfx::ShaderDefinition>> definitions_;
};

inline bool Near(Color32 a, Color32 b, int tolerance = 1)
{
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance &&
           std::abs(a.a - b.a) <= tolerance;
}

inline std::string Text(Color32 c)
{
    return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ", " +
           std::to_string(c.a) + ")";
}

}  // namespace GlShaderTest
