#pragma once
// Small drawing aids for the GL cases: a float colour target that reads back
// exact values, throw-away programs and a full-target triangle.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gfx/gl/GlFunctions.h"
#include "gfx/gl/GlStateCache.h"
#include "gfx/gl/ShaderProgram.h"

namespace GlPropsTest {

using namespace Gfx::OpenGl;

// Covers the target with gl_VertexID 0, 1, 2.
inline const char* const kFullTargetVertex =
    "void main() {\n"
    "  gl_Position = vec4(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0, 0.0, 1.0);\n"
    "}\n";

// An RGBA32F framebuffer of width x height, bound while the object lives.
class FloatTarget {
public:
    FloatTarget(int32_t width, int32_t height) : width_(width), height_(height)
    {
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous_);
        glGenTextures(1, &texture_);
        GlStateCache::Get().BindTextureForUpload(GL_TEXTURE_2D, texture_);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, width, height, 0, GL_RGBA, GL_FLOAT, nullptr);
        glGenFramebuffers(1, &framebuffer_);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
        EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
        GlStateCache::Get().SetViewport(GlRect{0, 0, static_cast<float>(width), static_cast<float>(height)});
        const float clear[4] = {0, 0, 0, 0};
        glClearBufferfv(GL_COLOR, 0, clear);
    }
    ~FloatTarget()
    {
        glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous_));
        glDeleteFramebuffers(1, &framebuffer_);
        glDeleteTextures(1, &texture_);
        GlStateCache::Get().ForgetTextureUnits();
    }
    FloatTarget(const FloatTarget&) = delete;
    FloatTarget& operator=(const FloatTarget&) = delete;

    // Pixel (x, y) as four floats.
    std::vector<float> Read(int32_t x, int32_t y) const
    {
        std::vector<float> pixel(4);
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_FLOAT, pixel.data());
        return pixel;
    }

private:
    int32_t width_, height_;
    GLint previous_ = 0;
    GLuint texture_ = 0;
    GLuint framebuffer_ = 0;
};

// Builds a program from a fragment text (the full-target vertex text unless
// another is given); fails the test when it does not build.
inline std::unique_ptr<ShaderProgram> BuildProgram(const std::string& fragment, const std::string& vertex = kFullTargetVertex)
{
    auto program = std::make_unique<ShaderProgram>();
    std::string error;
    EXPECT_TRUE(ShaderProgram::Build("GlPropsTest", ShaderPassSource{"p", vertex, fragment}, {}, *program, &error)) << error;
    GlStateCache::Get().ForgetProgram();
    return program;
}

// Draws gl_VertexID 0-2 (or the bound element buffer when indexed) with an
// empty vertex array.
class EmptyVertexArray {
public:
    EmptyVertexArray()
    {
        glGenVertexArrays(1, &name_);
        GlStateCache::Get().BindVertexArrayCached(name_);
    }
    ~EmptyVertexArray()
    {
        GlStateCache::Get().BindVertexArrayCached(0);
        GlStateCache::Get().ForgetVertexArray(name_);
        glDeleteVertexArrays(1, &name_);
    }
    EmptyVertexArray(const EmptyVertexArray&) = delete;
    EmptyVertexArray& operator=(const EmptyVertexArray&) = delete;

private:
    GLuint name_ = 0;
};

inline const UniformInfo* FindUniform(const ShaderProgram& program, const char* name)
{
    const int32_t id = Gfx::Shader::PropertyToID(name);
    for (const UniformInfo& info : program.uniforms)
        if (info.propertyId == id) return &info;
    return nullptr;
}

}  // namespace GlPropsTest
