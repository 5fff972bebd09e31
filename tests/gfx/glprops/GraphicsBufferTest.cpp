#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <cstring>
#include <memory>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "gfx/GraphicsBuffer.h"
#include "gfx/gl/GlFunctions.h"
#include "gfx/gl/GlNamePools.h"
#include "gfx/gl/GlStateCache.h"
#include "tests/gfx/gl/GlCallRecorder.h"
#include "tests/gfx/glprops/GlDrawHelpers.h"
#include "tests/support/gl/GlTestContext.h"

namespace {

using Gfx::GraphicsBuffer;
using namespace Gfx::OpenGl;

std::string CaptureStderr(const std::function<void()>& action)
{
    testing::internal::CaptureStderr();
    action();
    return testing::internal::GetCapturedStderr();
}

TEST(GraphicsBuffer, ConstructionRoundsStrideAndSizesTheTextureForm)
{
    struct Case {
        int32_t count, stride;
        int32_t wantStride, wantTexel, wantRows;
        size_t wantBytes;
        const char* warning;  // expected in the log, or null for no warning
    };
    const Case cases[] = {
        {10, 6, 8, 8, 1, 80, "GraphicsBuffer stride 6 is not a multiple of 4; rounded up."},
        {10, 2, 4, 4, 1, 40, "GraphicsBuffer stride 2 is not a multiple of 4; rounded up."},
        {10, -3, 4, 4, 1, 40, "GraphicsBuffer stride -3 is not a multiple of 4; rounded up."},
        {10, 0, 4, 4, 1, 40, nullptr},
        {10, -4, 4, 4, 1, 40, nullptr},
        {5000, 4, 4, 4, 3, 20000, nullptr},
        {4096, 4, 4, 4, 2, 16384, nullptr},
        {4097, 4, 4, 4, 3, 16388, nullptr},
        {0, 4, 4, 4, 1, 0, nullptr},
        {-7, 4, 4, 4, 1, 0, nullptr},
        {100, 16, 16, 16, 1, 1600, nullptr},
        {3, 12, 12, 4, 1, 36, nullptr},
        {2048, 12, 12, 4, 3, 24576, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " x " << c.stride);
        std::unique_ptr<GraphicsBuffer> buffer;
        const std::string log = CaptureStderr([&] { buffer = std::make_unique<GraphicsBuffer>(16, c.count, c.stride); });
        EXPECT_EQ(buffer->GetStride(), c.wantStride);
        EXPECT_EQ(buffer->GetTexelSize(), c.wantTexel);
        EXPECT_EQ(buffer->GetRows(), c.wantRows);
        EXPECT_EQ(buffer->GetData().size(), c.wantBytes);
        EXPECT_EQ(buffer->GetCount(), std::max(c.count, 0));
        EXPECT_EQ(buffer->GetTarget(), 16);
        EXPECT_TRUE(std::all_of(buffer->GetData().begin(), buffer->GetData().end(), [](uint8_t b) { return b == 0; }));
        EXPECT_EQ(buffer->GetDirtyFirstRow(), 0);
        EXPECT_EQ(buffer->GetDirtyEndRow(), c.wantRows);
        EXPECT_TRUE(buffer->IsBufferDirty());
        if (c.warning != nullptr) EXPECT_NE(log.find(c.warning), std::string::npos) << log;
        else EXPECT_EQ(log.find("GraphicsBuffer"), std::string::npos) << log;
    }
}

TEST(GraphicsBuffer, ImpossibleSizesLeaveAnEmptyBufferInsteadOfFailing)
{
    std::unique_ptr<GraphicsBuffer> buffer;
    const std::string log =
        CaptureStderr([&] { buffer = std::make_unique<GraphicsBuffer>(16, 2147483647, 2147483647); });
    EXPECT_EQ(buffer->GetCount(), 0);
    EXPECT_TRUE(buffer->GetData().empty());
    EXPECT_EQ(buffer->GetRows(), 1);
    EXPECT_EQ(buffer->GetStride() % 4, 0);
    EXPECT_NE(log.find("too large"), std::string::npos);
    const uint8_t bytes[4] = {1, 2, 3, 4};
    buffer->SetData(bytes, 0, 4);
    EXPECT_TRUE(buffer->GetData().empty());
}

TEST(GraphicsBuffer, SetDataClipsAtTheEndAndIgnoresOffsetsOutside)
{
    struct Case {
        size_t offset, count;
        size_t wantCopied;
    };
    const Case cases[] = {{0, 8, 8}, {36, 10, 4}, {40, 4, 0}, {41, 4, 0}, {10, 0, 0}, {39, 1, 1}, {0, 1000, 40}};
    std::vector<uint8_t> source(1000);
    std::iota(source.begin(), source.end(), uint8_t{1});
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.offset << "+" << c.count);
        GraphicsBuffer buffer(16, 10, 4);
        buffer.SetData(source.data(), c.offset, c.count);
        std::vector<uint8_t> expected(40, 0);
        for (size_t i = 0; i < c.wantCopied; ++i) expected[c.offset + i] = source[i];
        EXPECT_EQ(buffer.GetData(), expected);
        EXPECT_EQ(buffer.GetData().size(), 40u);
    }
    GraphicsBuffer buffer(16, 10, 4);
    buffer.SetData(nullptr, 0, 8);
    EXPECT_EQ(buffer.GetData(), std::vector<uint8_t>(40, 0));
}

TEST(GraphicsBuffer, ReleaseEmptiesTheDataButKeepsTheLayout)
{
    GraphicsBuffer buffer(16, 5000, 4);
    buffer.Release();
    EXPECT_EQ(buffer.GetCount(), 0);
    EXPECT_TRUE(buffer.GetData().empty());
    EXPECT_EQ(buffer.GetStride(), 4);
    EXPECT_EQ(buffer.GetRows(), 3);
    const uint8_t bytes[4] = {1, 2, 3, 4};
    buffer.SetData(bytes, 0, 4);
    EXPECT_TRUE(buffer.GetData().empty());
}

// ---- GL forms ----

class GraphicsBufferGl : public GlTest::GlContextTest {
protected:
    // Name pools refill 256 names at a time; keep that out of the counted calls.
    void SetUp() override
    {
        GlTest::GlContextTest::SetUp();
        if (IsSkipped()) return;
        if (BufferNamePoolSize() == 0) WarmBufferNamePool();
        if (TextureNamePoolSize() == 0) {
            GLuint spare = AcquireTextureName();
            glDeleteTextures(1, &spare);
            GlStateCache::Get().ForgetTextureUnits();
        }
    }

    // The glTexSubImage2D calls among calls, as (y, width, height).
    static std::vector<std::array<long, 3>> RowUploads(const std::vector<std::string>& calls)
    {
        std::vector<std::array<long, 3>> uploads;
        for (const std::string& call : calls) {
            if (call.rfind("glTexSubImage2D(", 0) != 0) continue;
            long target, level, x, y, width, height;
            if (std::sscanf(call.c_str(), "glTexSubImage2D(%ld, %ld, %ld, %ld, %ld, %ld", &target, &level, &x, &y, &width,
                            &height) == 6)
                uploads.push_back({y, width, height});
        }
        return uploads;
    }

    static size_t CountCalls(const std::vector<std::string>& calls, const std::string& name)
    {
        return static_cast<size_t>(
            std::count_if(calls.begin(), calls.end(), [&](const std::string& c) { return c.rfind(name + "(", 0) == 0; }));
    }

    // The texture's level 0 read back through a framebuffer, as 32-bit words
    // (components per texel as the texel size says).
    static std::vector<uint32_t> ReadTexture(GLuint texture, int32_t texelSize, int32_t rows)
    {
        GLint previous = 0;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
        GLuint framebuffer = 0;
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
        const GLenum format = texelSize == 16 ? GL_RGBA_INTEGER : texelSize == 8 ? GL_RG_INTEGER : GL_RED_INTEGER;
        const size_t words = static_cast<size_t>(texelSize / 4);
        std::vector<uint32_t> pixels(static_cast<size_t>(GraphicsBuffer::TextureWidth) * static_cast<size_t>(rows) * words);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glReadPixels(0, 0, GraphicsBuffer::TextureWidth, rows, format, GL_UNSIGNED_INT, pixels.data());
        glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
        glDeleteFramebuffers(1, &framebuffer);
        return pixels;
    }

    static std::vector<uint32_t> Words(size_t count, uint32_t start)
    {
        std::vector<uint32_t> words(count);
        std::iota(words.begin(), words.end(), start);
        return words;
    }
};

TEST_F(GraphicsBufferGl, FirstUseUploadsFullRowsInOneCallAndThePartialRowAlone)
{
    GraphicsBuffer buffer(32, 5000, 4);
    const std::vector<uint32_t> words = Words(5000, 1);
    buffer.SetData(words.data(), 0, words.size() * 4);
    GlTest::GlCallRecorder recorder;
    const GLuint name = buffer.GetTextureName();
    const auto calls = recorder.Take();
    ASSERT_NE(name, 0u);
    EXPECT_EQ(RowUploads(calls), (std::vector<std::array<long, 3>>{{0, 2048, 2}, {2, 5000 - 4096, 1}}));
    const std::string allocate = "glTexImage2D(" + std::to_string(GL_TEXTURE_2D) + ", 0, " + std::to_string(GL_R32UI) +
                                 ", 2048, 3, 0, " + std::to_string(GL_RED_INTEGER) + ", " +
                                 std::to_string(GL_UNSIGNED_INT) + ", null)";
    EXPECT_NE(std::find(calls.begin(), calls.end(), allocate), calls.end());
    EXPECT_EQ(buffer.GetDirtyFirstRow(), buffer.GetDirtyEndRow());

    const std::vector<uint32_t> pixels = ReadTexture(name, 4, 3);
    EXPECT_TRUE(std::equal(words.begin(), words.end(), pixels.begin()));

    recorder.Take();
    EXPECT_EQ(buffer.GetTextureName(), name);
    EXPECT_TRUE(recorder.Take().empty());
}

TEST_F(GraphicsBufferGl, OnlyRowsTouchedSinceTheLastUploadGoUpAgain)
{
    const size_t rowWords = GraphicsBuffer::TextureWidth;
    GraphicsBuffer buffer(32, static_cast<int32_t>(rowWords * 8), 4);
    const GLuint name = buffer.GetTextureName();
    GlTest::GlCallRecorder recorder;

    const uint32_t a = 0xA0A0A0A0u, b = 0xB0B0B0B0u, c = 0xC0C0C0C0u;
    buffer.SetData(&a, 0, 4);
    buffer.SetData(&b, rowWords * 5 * 4 + 8, 4);
    EXPECT_EQ(buffer.GetTextureName(), name);
    EXPECT_EQ(RowUploads(recorder.Take()), (std::vector<std::array<long, 3>>{{0, 2048, 6}}));

    // A write that straddles a row boundary marks both rows.
    const uint32_t pair[2] = {c, c};
    buffer.SetData(pair, rowWords * 3 * 4 - 4, 8);
    buffer.GetTextureName();
    EXPECT_EQ(RowUploads(recorder.Take()), (std::vector<std::array<long, 3>>{{2, 2048, 2}}));

    const std::vector<uint32_t> pixels = ReadTexture(name, 4, 8);
    EXPECT_EQ(pixels[0], a);
    EXPECT_EQ(pixels[rowWords * 5 + 2], b);
    EXPECT_EQ(pixels[rowWords * 3 - 1], c);
    EXPECT_EQ(pixels[rowWords * 3], c);
    EXPECT_EQ(pixels[rowWords * 7], 0u);
}

TEST_F(GraphicsBufferGl, WideTexelsUseTheMatchingIntegerFormat)
{
    struct Case {
        int32_t stride;
        GLenum internal, format;
    };
    for (const Case& c : {Case{8, GL_RG32UI, GL_RG_INTEGER}, Case{16, GL_RGBA32UI, GL_RGBA_INTEGER}}) {
        SCOPED_TRACE(c.stride);
        GraphicsBuffer buffer(16, 100, c.stride);
        const std::vector<uint32_t> words = Words(static_cast<size_t>(100 * c.stride / 4), 7);
        buffer.SetData(words.data(), 0, words.size() * 4);
        GlTest::GlCallRecorder recorder;
        const GLuint name = buffer.GetTextureName();
        const auto calls = recorder.Take();
        EXPECT_EQ(RowUploads(calls), (std::vector<std::array<long, 3>>{{0, 100, 1}}));
        const std::string allocate = "glTexImage2D(" + std::to_string(GL_TEXTURE_2D) + ", 0, " + std::to_string(c.internal) +
                                     ", 2048, 1, 0, " + std::to_string(c.format);
        EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [&](const std::string& s) { return s.rfind(allocate, 0) == 0; }),
                  1);
        const std::vector<uint32_t> pixels = ReadTexture(name, c.stride, 1);
        EXPECT_TRUE(std::equal(words.begin(), words.end(), pixels.begin()));
    }
}

TEST_F(GraphicsBufferGl, ReleasingGpuObjectsRecreatesAndUploadsEverythingOnNextUse)
{
    GraphicsBuffer buffer(32, 5000, 4);
    const std::vector<uint32_t> words = Words(5000, 100);
    buffer.SetData(words.data(), 0, words.size() * 4);
    buffer.GetTextureName();
    buffer.GetBufferName();
    GlTest::GlCallRecorder recorder;
    buffer.ReleaseGpuObjects();
    auto calls = recorder.Take();
    EXPECT_EQ(CountCalls(calls, "glDeleteTextures"), 1u);
    EXPECT_EQ(CountCalls(calls, "glDeleteBuffers"), 1u);
    EXPECT_EQ(buffer.GetCreatedTextureName(), 0u);
    EXPECT_EQ(buffer.GetDirtyEndRow(), 3);
    EXPECT_TRUE(buffer.IsBufferDirty());

    const GLuint name = buffer.GetTextureName();
    calls = recorder.Take();
    EXPECT_EQ(CountCalls(calls, "glTexImage2D"), 1u);
    EXPECT_EQ(RowUploads(calls), (std::vector<std::array<long, 3>>{{0, 2048, 2}, {2, 904, 1}}));
    const std::vector<uint32_t> pixels = ReadTexture(name, 4, 3);
    EXPECT_TRUE(std::equal(words.begin(), words.end(), pixels.begin()));
}

TEST_F(GraphicsBufferGl, ElementFormIsFilledWholeOnlyWhenDirty)
{
    GraphicsBuffer buffer(16, 6, 4);
    const uint32_t indices[6] = {0, 1, 2, 2, 1, 3};
    buffer.SetData(indices, 0, sizeof indices);
    buffer.GetTextureName();  // the texture form's state does not clear the element form's
    GlPropsTest::EmptyVertexArray vertexArray;
    GlTest::GlCallRecorder recorder;
    const GLuint name = buffer.GetBufferName();
    ASSERT_NE(name, 0u);
    const std::string bind = "glBindBuffer(" + std::to_string(GL_ELEMENT_ARRAY_BUFFER) + ", " + std::to_string(name) + ")";
    const std::string fill = "glBufferData(" + std::to_string(GL_ELEMENT_ARRAY_BUFFER) + ", 24, p, " +
                             std::to_string(GL_DYNAMIC_DRAW) + ")";
    EXPECT_EQ(recorder.Take(), (std::vector<std::string>{bind, fill}));
    GLint bound = 0;
    glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), name);
    EXPECT_FALSE(buffer.IsBufferDirty());

    recorder.Take();
    EXPECT_EQ(buffer.GetBufferName(), name);
    EXPECT_TRUE(recorder.Take().empty());
    buffer.SetData(indices, 4, 4);
    EXPECT_EQ(buffer.GetBufferName(), name);
    EXPECT_EQ(recorder.Take(), (std::vector<std::string>{bind, fill}));
    // Only the element form was refreshed: the row is still due for the texture.
    EXPECT_LT(buffer.GetDirtyFirstRow(), buffer.GetDirtyEndRow());
}

TEST_F(GraphicsBufferGl, ElementFormFeedsAnIndexedDraw)
{
    // Four corner candidates; the indices 1, 3, 2 in the buffer pick the
    // triangle that covers only the right half of a 4 x 1 target.
    const char* vertex =
        "void main() {\n"
        "  vec2 p[4] = vec2[4](vec2(-1.0, -3.0), vec2(0.0, -3.0), vec2(0.0, 3.0), vec2(4.0, 0.0));\n"
        "  gl_Position = vec4(p[gl_VertexID], 0.0, 1.0);\n"
        "}\n";
    auto program = GlPropsTest::BuildProgram("out vec4 o;\nvoid main() { o = vec4(1.0, 0.5, 0.25, 1.0); }\n", vertex);
    GraphicsBuffer buffer(16, 3, 4);
    const uint32_t indices[3] = {1, 3, 2};
    buffer.SetData(indices, 0, sizeof indices);
    GlPropsTest::FloatTarget target(4, 1);
    GlPropsTest::EmptyVertexArray vertexArray;
    GlStateCache::Get().UseProgram(program->program);
    buffer.GetBufferName();
    glDrawElements(GL_TRIANGLES, 3, GL_UNSIGNED_INT, nullptr);
    for (int x = 0; x < 4; ++x) {
        SCOPED_TRACE(x);
        const std::vector<float> expected = x < 2 ? std::vector<float>{0, 0, 0, 0} : std::vector<float>{1, 0.5f, 0.25f, 1};
        EXPECT_EQ(target.Read(x, 0), expected);
    }
    program->Release();
}

TEST_F(GraphicsBufferGl, BufferDroppedOnAnotherThreadHandsItsNamesToTheGlThread)
{
    auto buffer = std::make_shared<GraphicsBuffer>(32, 16, 4);
    const GLuint texture = buffer->GetTextureName();
    const GLuint elements = buffer->GetBufferName();
    const size_t before = Gfx::GetOrphanedGraphicsBufferNameCount();
    GlTest::GlCallRecorder recorder;
    std::thread worker([moved = std::move(buffer)]() mutable { moved.reset(); });
    worker.join();
    EXPECT_TRUE(recorder.Take().empty());
    EXPECT_EQ(Gfx::GetOrphanedGraphicsBufferNameCount(), before + 2);
    Gfx::DeleteOrphanedGraphicsBufferNames();
    const auto calls = recorder.Take();
    EXPECT_EQ(Gfx::GetOrphanedGraphicsBufferNameCount(), 0u);
    EXPECT_EQ(CountCalls(calls, "glDeleteTextures"), 1u);
    EXPECT_EQ(CountCalls(calls, "glDeleteBuffers"), 1u);
    EXPECT_NE(std::find(calls.begin(), calls.end(), "glDeleteTextures(1, p)"), calls.end());
    (void)texture;
    (void)elements;
}

}  // namespace
