#include <gtest/gtest.h>

#include <array>
#include <sstream>
#include <string>
#include <vector>

#include "gfx/gl/GlFunctions.h"
#include "gfx/gl/GlStateCache.h"
#include "tests/gfx/gl/GlCallRecorder.h"
#include "tests/support/gl/GlTestContext.h"

namespace {

using namespace Gfx::OpenGl;
using Calls = std::vector<std::string>;

template <typename... A>
std::string C(const char* name, A... args)
{
    return GlTest::FormatCall(name, args...);
}

using GlTest::ReadInt;

GLuint LinkTrivialProgram()
{
    const char* vertex = "#version 330 core\nvoid main() { gl_Position = vec4(0.0); }\n";
    const char* fragment = "#version 330 core\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n";
    GLuint program = glCreateProgram();
    for (auto [type, source] : {std::pair{GLenum{GL_VERTEX_SHADER}, vertex}, std::pair{GLenum{GL_FRAGMENT_SHADER}, fragment}}) {
        GLuint shader = glCreateShader(type);
        glShaderSource(shader, 1, &source, nullptr);
        glCompileShader(shader);
        glAttachShader(program, shader);
        glDeleteShader(shader);
    }
    glLinkProgram(program);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    EXPECT_EQ(linked, GL_TRUE);
    return program;
}

class GlBindingCache : public GlTest::GlContextTest {
protected:
    void SetUp() override
    {
        GlContextTest::SetUp();
        if (IsSkipped()) return;
        GL::InvalidateState();
        glGenTextures(3, textures.data());
        for (GLuint t : textures) cache.BindTextureForUpload(GL_TEXTURE_2D, t);
    }
    void TearDown() override
    {
        if (GlTest::EnsureContext()) {
            cache.UseProgram(0);
            cache.BindTextureForUpload(GL_TEXTURE_2D, 0);
            glDeleteTextures(3, textures.data());
            cache.ForgetTextureUnits();
            GL::InvalidateState();
        }
        GlContextTest::TearDown();
    }
    GlStateCache& cache = GlStateCache::Get();
    std::array<GLuint, 3> textures{};
};

TEST_F(GlBindingCache, TextureUnitsBindOnlyWhatChangedAndSwitchUnitsOnlyWhenNeeded)
{
    GL::InvalidateState();
    GlTest::GlCallRecorder recorder;
    cache.BindTexture(2, GL_TEXTURE_2D, textures[0]);
    EXPECT_EQ(recorder.Take(), (Calls{C("glActiveTexture", GLenum{GL_TEXTURE0 + 2}), C("glBindTexture", GLenum{GL_TEXTURE_2D}, textures[0])}));
    cache.BindTexture(2, GL_TEXTURE_2D, textures[0]);
    EXPECT_EQ(recorder.Take(), Calls{});
    cache.BindTexture(2, GL_TEXTURE_2D, textures[1]);
    EXPECT_EQ(recorder.Take(), (Calls{C("glBindTexture", GLenum{GL_TEXTURE_2D}, textures[1])}));
    cache.BindTexture(63, GL_TEXTURE_2D, textures[2]);
    cache.BindTexture(2, GL_TEXTURE_2D, textures[1]);
    EXPECT_EQ(recorder.Take(), (Calls{C("glActiveTexture", GLenum{GL_TEXTURE0 + 63}), C("glBindTexture", GLenum{GL_TEXTURE_2D}, textures[2])}));
    EXPECT_EQ(cache.GetTextureUnitName(63), textures[2]);
    EXPECT_EQ(cache.GetActiveTextureUnit(), 63);
    EXPECT_EQ(static_cast<GLuint>(ReadInt(GL_TEXTURE_BINDING_2D)), textures[2]);
    glActiveTexture(GL_TEXTURE0 + 2);
    EXPECT_EQ(static_cast<GLuint>(ReadInt(GL_TEXTURE_BINDING_2D)), textures[1]);
    glActiveTexture(GL_TEXTURE0 + 63);
}

TEST_F(GlBindingCache, ForgettingTextureUnitsSendsTheNextBindOfEveryUnit)
{
    cache.BindTexture(0, GL_TEXTURE_2D, textures[0]);
    cache.BindTexture(1, GL_TEXTURE_2D, textures[1]);
    cache.ForgetTextureUnits();
    GlTest::GlCallRecorder recorder;
    cache.BindTexture(1, GL_TEXTURE_2D, textures[1]);
    cache.BindTexture(0, GL_TEXTURE_2D, textures[0]);
    EXPECT_EQ(recorder.Take(), (Calls{C("glBindTexture", GLenum{GL_TEXTURE_2D}, textures[1]),
                                      C("glActiveTexture", GLenum{GL_TEXTURE0}), C("glBindTexture", GLenum{GL_TEXTURE_2D}, textures[0])}));
    // Invalidation forgets the units and the active unit as well.
    GL::InvalidateState();
    recorder.Take();
    cache.BindTexture(0, GL_TEXTURE_2D, textures[0]);
    EXPECT_EQ(recorder.Take(), (Calls{C("glActiveTexture", GLenum{GL_TEXTURE0}), C("glBindTexture", GLenum{GL_TEXTURE_2D}, textures[0])}));
}

TEST_F(GlBindingCache, UploadBindingUsesUnitZeroAndAlwaysReachesGl)
{
    cache.BindTexture(5, GL_TEXTURE_2D, textures[1]);
    GlTest::GlCallRecorder recorder;
    cache.BindTextureForUpload(GL_TEXTURE_2D, textures[0]);
    cache.BindTextureForUpload(GL_TEXTURE_2D, textures[0]);
    EXPECT_EQ(recorder.Take(), (Calls{C("glActiveTexture", GLenum{GL_TEXTURE0}), C("glBindTexture", GLenum{GL_TEXTURE_2D}, textures[0]),
                                      C("glBindTexture", GLenum{GL_TEXTURE_2D}, textures[0])}));
    EXPECT_EQ(cache.GetTextureUnitName(0), textures[0]);
    // Recorded as unit 0's entry: a draw binding the same texture there sends nothing.
    cache.BindTexture(0, GL_TEXTURE_2D, textures[0]);
    EXPECT_EQ(recorder.Take(), Calls{});
}

TEST_F(GlBindingCache, ProgramIsSentOnlyWhenItChangesOrWasForgotten)
{
    GLuint program = LinkTrivialProgram();
    GL::InvalidateState();
    GlTest::GlCallRecorder recorder;
    cache.UseProgram(0);  // 0 after invalidation is a cleared record, not knowledge
    cache.UseProgram(program);
    cache.UseProgram(program);
    EXPECT_EQ(recorder.Take(), (Calls{C("glUseProgram", 0u), C("glUseProgram", program)}));
    EXPECT_EQ(static_cast<GLuint>(ReadInt(GL_CURRENT_PROGRAM)), program);
    recorder.Take();
    cache.ForgetProgram();
    cache.UseProgram(program);
    EXPECT_EQ(recorder.Take(), (Calls{C("glUseProgram", program)}));
    cache.UseProgram(0);
    recorder.Take();
    glDeleteProgram(program);
}

TEST_F(GlBindingCache, VertexArraysBindOnceAndAForgottenOneIsBoundAgain)
{
    std::array<GLuint, 2> arrays{};
    glGenVertexArrays(2, arrays.data());
    GlTest::GlCallRecorder recorder;
    cache.MaterialiseVertexArrayNames(2, arrays.data());
    EXPECT_EQ(recorder.Take(), (Calls{C("glBindVertexArray", arrays[0]), C("glBindVertexArray", arrays[1]), C("glBindVertexArray", 0u)}));
    cache.BindVertexArrayCached(arrays[0]);
    cache.BindVertexArrayCached(arrays[0]);
    EXPECT_EQ(recorder.Take(), (Calls{C("glBindVertexArray", arrays[0])}));
    cache.ForgetVertexArray(arrays[1]);  // not the recorded one: no effect
    EXPECT_EQ(cache.GetVertexArray(), arrays[0]);
    cache.ForgetVertexArray(arrays[0]);
    EXPECT_EQ(cache.GetVertexArray(), -1);
    glDeleteVertexArrays(1, &arrays[0]);
    recorder.Take();
    cache.BindVertexArrayCached(0);
    cache.MaterialiseVertexArrayNames(1, &arrays[1]);
    EXPECT_EQ(recorder.Take(), (Calls{C("glBindVertexArray", 0u), C("glBindVertexArray", arrays[1]), C("glBindVertexArray", 0u)}));
    // An unknown record becomes 0 after materialising.
    cache.ForgetVertexArray(0);
    cache.MaterialiseVertexArrayNames(0, nullptr);
    EXPECT_EQ(cache.GetVertexArray(), 0);
    EXPECT_EQ(ReadInt(GL_VERTEX_ARRAY_BINDING), 0);
    glDeleteVertexArrays(1, &arrays[1]);
}

TEST_F(GlBindingCache, BufferNamesAreMaterialisedAndUniformBindingsCached)
{
    std::array<GLuint, 2> buffers{};
    glGenBuffers(2, buffers.data());
    GlTest::GlCallRecorder recorder;
    cache.MaterialiseBufferNames(2, buffers.data());
    EXPECT_EQ(recorder.Take(), (Calls{C("glBindBuffer", GLenum{GL_ARRAY_BUFFER}, buffers[0]), C("glBindBuffer", GLenum{GL_ARRAY_BUFFER}, buffers[1]),
                                      C("glBindBuffer", GLenum{GL_ARRAY_BUFFER}, 0u)}));
    cache.BindUniformBuffer(0, 0);  // cleared record, still sent
    cache.BindUniformBuffer(3, buffers[0]);
    cache.BindUniformBuffer(3, buffers[0]);
    cache.BindUniformBuffer(3, buffers[1]);
    cache.BindUniformBuffer(20, buffers[1]);  // beyond the cached points: always sent
    cache.BindUniformBuffer(20, buffers[1]);
    EXPECT_EQ(recorder.Take(), (Calls{C("glBindBufferBase", GLenum{GL_UNIFORM_BUFFER}, 0u, 0u),
                                      C("glBindBufferBase", GLenum{GL_UNIFORM_BUFFER}, 3u, buffers[0]),
                                      C("glBindBufferBase", GLenum{GL_UNIFORM_BUFFER}, 3u, buffers[1]),
                                      C("glBindBufferBase", GLenum{GL_UNIFORM_BUFFER}, 20u, buffers[1]),
                                      C("glBindBufferBase", GLenum{GL_UNIFORM_BUFFER}, 20u, buffers[1])}));
    GL::InvalidateState();
    recorder.Take();
    cache.BindUniformBuffer(3, buffers[1]);
    EXPECT_EQ(recorder.Take(), (Calls{C("glBindBufferBase", GLenum{GL_UNIFORM_BUFFER}, 3u, buffers[1])}));
    cache.BindUniformBuffer(3, 0);
    cache.BindUniformBuffer(20, 0);
    glBindBuffer(GL_UNIFORM_BUFFER, 0);
    glDeleteBuffers(2, buffers.data());
}

TEST_F(GlBindingCache, DefaultAttributesAreSetOncePerInvalidation)
{
    GlTest::GlCallRecorder recorder;
    cache.SetDefaultVertexAttribute(3);
    cache.SetDefaultVertexAttribute(0);
    cache.SetDefaultVertexAttribute(3);
    cache.SetDefaultVertexAttribute(15);
    cache.SetDefaultVertexAttribute(32);
    cache.SetDefaultVertexAttribute(-1);
    EXPECT_EQ(recorder.Take(), (Calls{C("glVertexAttrib4f", 3u, 1.0f, 1.0f, 1.0f, 1.0f), C("glVertexAttrib4f", 0u, 0.0f, 0.0f, 0.0f, 1.0f),
                                      C("glVertexAttrib4f", 15u, 0.0f, 0.0f, 0.0f, 1.0f)}));
    EXPECT_EQ(cache.GetDefaultAttributeMask(), (1u << 0) | (1u << 3) | (1u << 15));
    GL::InvalidateState();
    recorder.Take();
    cache.SetDefaultVertexAttribute(3);
    EXPECT_EQ(recorder.Take(), (Calls{C("glVertexAttrib4f", 3u, 1.0f, 1.0f, 1.0f, 1.0f)}));
}

TEST_F(GlBindingCache, ViewportAndScissorAreFlooredWithNegativeSizesSentAsZero)
{
    struct Case {
        GlRect rect;
        std::array<GLint, 4> sent;
    };
    const Case cases[] = {
        {{10.7f, 0.0f, -3.5f, 20.0f}, {10, 0, 0, 20}},
        {{-0.5f, 2.999f, 31.9f, 0.2f}, {-1, 2, 31, 0}},
        {{0, 0, 64, 48}, {0, 0, 64, 48}},
    };
    for (const Case& c : cases) {
        cache.SetViewport(c.rect);
        std::array<GLint, 4> viewport{};
        glGetIntegerv(GL_VIEWPORT, viewport.data());
        EXPECT_EQ(viewport, c.sent);
        cache.SetScissor(true, c.rect);
        std::array<GLint, 4> scissor{};
        glGetIntegerv(GL_SCISSOR_BOX, scissor.data());
        EXPECT_EQ(scissor, c.sent);
        EXPECT_NE(ReadInt(GL_SCISSOR_TEST), 0);
        cache.SetScissor(false, c.rect);
        EXPECT_EQ(ReadInt(GL_SCISSOR_TEST), 0);
    }
}

}  // namespace
