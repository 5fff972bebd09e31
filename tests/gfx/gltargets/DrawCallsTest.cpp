#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gfx/GraphicsBuffer.h"
#include "gfx/Mesh.h"
#include "tests/gfx/gl/GlCallRecorder.h"
#include "tests/gfx/gltargets/GlTargetFixture.h"

namespace {

using namespace Gfx::OpenGl;
using namespace GlTargetTest;
using Gfx::Color;
using Gfx::MeshTopology;
using Gfx::RenderTexture;

const Color kRed{1, 0, 0, 1};
const Color kGreen{0, 1, 0, 1};
const Rgba kRedBytes{255, 0, 0, 255};
const Rgba kGreenBytes{0, 255, 0, 255};

std::vector<std::string> CallsStartingWith(const std::vector<std::string>& calls, const std::string& prefix)
{
    std::vector<std::string> found;
    for (const std::string& call : calls)
        if (call.rfind(prefix, 0) == 0) found.push_back(call);
    return found;
}

// Quad q covers the column [q - 1, q] of clip space: quad 0 the left half,
// quad 1 the right half. Corners 0-3 go round counter-clockwise.
const char* const kQuadColumnsVertex = R"(
void main() {
    int q = gl_VertexID / 4;
    int corner = gl_VertexID % 4;
    float x = (corner == 1 || corner == 2) ? float(q) : float(q - 1);
    float y = (corner >= 2) ? 1.0 : -1.0;
    gl_Position = vec4(x, y, 0.0, 1.0);
}
)";

const char* const kGreenFragment = R"(
out vec4 fragColor;
void main() { fragColor = vec4(0.0, 1.0, 0.0, 1.0); }
)";

class DrawCallsTest : public GlTargetsTest {
protected:
    void SetUp() override
    {
        GlTargetsTest::SetUp();
        if (IsSkipped()) return;
        target_ = MakeTarget(8, 4);
        Graphics::SetRenderTarget(target_.get());
        GL::Clear(ClearColor, kRed, 1.0f, 0);
    }
    void TearDown() override
    {
        target_.reset();
        GlTargetsTest::TearDown();
    }
    // Left half (x < 4) green and the right half red, or the other way round.
    void ExpectHalves(bool leftGreen, bool rightGreen)
    {
        const std::vector<Rgba> pixels = ReadAll(*target_);
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < 8; ++x) {
                const bool green = x < 4 ? leftGreen : rightGreen;
                EXPECT_EQ(pixels[static_cast<size_t>(y * 8 + x)], green ? kGreenBytes : kRedBytes) << x << "," << y;
            }
    }
    std::shared_ptr<RenderTexture> target_;
};

TEST_F(DrawCallsTest, ProceduralQuadsWithSevenVerticesDrawOneQuad)
{
    TestProgram quads(kQuadColumnsVertex, kGreenFragment);
    quads.Use();
    GlTest::GlCallRecorder recorder;
    Graphics::DrawProceduralNow(MeshTopology::Quads, 7, 1);
    const std::vector<std::string> draws = CallsStartingWith(recorder.Take(), "glDraw");
    const std::vector<std::string> expected = {GlTest::FormatCall(
        "glDrawElementsInstanced", GLenum{GL_TRIANGLES}, GLsizei{6}, GLenum{GL_UNSIGNED_INT},
        static_cast<const void*>(nullptr), GLsizei{1})};
    EXPECT_EQ(draws, expected);
    ExpectHalves(true, false);

    // Eight vertices are two quads.
    Graphics::DrawProceduralNow(MeshTopology::Quads, 8, 1);
    ExpectHalves(true, true);
    EXPECT_EQ(GlTest::ReadInt(GL_ELEMENT_ARRAY_BUFFER_BINDING), 0);
}

TEST_F(DrawCallsTest, QuadIndexBufferIsUploadedOnlyWhenMoreQuadsAreDrawnThanEver)
{
    TestProgram quads(kQuadColumnsVertex, kGreenFragment);
    quads.Use();
    Graphics::SetViewport(0, 0, 1, 1);
    // Quad counts relative to what earlier draws of the process left.
    const int32_t base = static_cast<int32_t>(GetQuadIndexCapacity() / 6);
    if (base + 200 > (1 << 20)) GTEST_SKIP() << "the index buffer is already at its largest";
    struct Step {
        int32_t quads;
        size_t uploads;
    };
    for (const Step& step : {Step{base + 10, 1}, Step{base + 100, 1}, Step{base + 100, 0}, Step{base + 10, 0},
                             Step{base + 5, 0}, Step{base + 101, 1}}) {
        GlTest::GlCallRecorder recorder;
        Graphics::DrawProceduralNow(MeshTopology::Quads, step.quads * 4, 1);
        EXPECT_EQ(CallsStartingWith(recorder.Take(), "glBufferData").size(), step.uploads) << step.quads - base;
    }
    EXPECT_EQ(GetQuadIndexCapacity(), static_cast<uint64_t>(base + 101) * 6);
}

TEST_F(DrawCallsTest, HugeQuadCountsAreClippedWithAWarning)
{
    TestProgram quads(kQuadColumnsVertex, kGreenFragment);
    quads.Use();
    Graphics::SetViewport(0, 0, 1, 1);
    GlTest::GlCallRecorder recorder;
    testing::internal::CaptureStderr();
    Graphics::DrawProceduralNow(MeshTopology::Quads, INT32_MAX, 1);
    const std::string logged = testing::internal::GetCapturedStderr();
    EXPECT_NE(logged.find("Procedural quad draw of 2147483647 vertices clipped to 1048576 quads."), std::string::npos)
        << logged;
    const std::vector<std::string> expected = {GlTest::FormatCall(
        "glDrawElementsInstanced", GLenum{GL_TRIANGLES}, GLsizei{6 << 20}, GLenum{GL_UNSIGNED_INT},
        static_cast<const void*>(nullptr), GLsizei{1})};
    EXPECT_EQ(CallsStartingWith(recorder.Take(), "glDraw"), expected);
}

TEST_F(DrawCallsTest, ProceduralTopologiesMapToTheirModesAndInstanceOnlyFromTwo)
{
    TestProgram quads(kQuadColumnsVertex, kGreenFragment);
    quads.Use();
    struct Case {
        MeshTopology topology;
        int32_t vertices, instances;
        std::string expected;  // empty: nothing is drawn
    };
    const Case cases[] = {
        {MeshTopology::Triangles, 3, 1, GlTest::FormatCall("glDrawArrays", GLenum{GL_TRIANGLES}, GLint{0}, GLsizei{3})},
        {MeshTopology::Triangles, 6, 3,
         GlTest::FormatCall("glDrawArraysInstanced", GLenum{GL_TRIANGLES}, GLint{0}, GLsizei{6}, GLsizei{3})},
        {MeshTopology::Lines, 4, 1, GlTest::FormatCall("glDrawArrays", GLenum{GL_LINES}, GLint{0}, GLsizei{4})},
        {MeshTopology::LineStrip, 3, 2,
         GlTest::FormatCall("glDrawArraysInstanced", GLenum{GL_LINE_STRIP}, GLint{0}, GLsizei{3}, GLsizei{2})},
        {MeshTopology::Points, 5, 1, GlTest::FormatCall("glDrawArrays", GLenum{GL_POINTS}, GLint{0}, GLsizei{5})},
        {static_cast<MeshTopology>(1), 3, 1, GlTest::FormatCall("glDrawArrays", GLenum{GL_TRIANGLES}, GLint{0}, GLsizei{3})},
        {MeshTopology::Triangles, 0, 1, ""},
        {MeshTopology::Triangles, 3, 0, ""},
        {MeshTopology::Quads, -4, 1, ""},
    };
    for (const Case& c : cases) {
        const uint64_t draws = GetDrawCount();
        GlTest::GlCallRecorder recorder;
        Graphics::DrawProceduralNow(c.topology, c.vertices, c.instances);
        const std::vector<std::string> found = CallsStartingWith(recorder.Take(), "glDraw");
        if (c.expected.empty()) {
            EXPECT_TRUE(found.empty()) << c.vertices << " " << c.instances;
            EXPECT_EQ(GetDrawCount(), draws);
        } else {
            EXPECT_EQ(found, std::vector<std::string>{c.expected});
            EXPECT_EQ(GetDrawCount(), draws + 1);
        }
    }
}

TEST_F(DrawCallsTest, ProceduralVertexArrayGivesAnOpaqueWhiteColourAttribute)
{
    TestProgram colour(R"(
out vec4 v_Color;
void main() {
    vec2 p = vec2(float((gl_VertexID & 1) * 4 - 1), float((gl_VertexID & 2) * 2 - 1));
    gl_Position = vec4(p, 0.0, 1.0);
    v_Color = in_COLOR;
}
)",
                       R"(
in vec4 v_Color;
out vec4 fragColor;
void main() { fragColor = v_Color; }
)");
    // The prelude declares the inputs; the varying is declared here.
    ASSERT_TRUE(colour.Built());
    colour.Use();
    Graphics::DrawProceduralNow(MeshTopology::Triangles, 3, 1);
    for (const Rgba& pixel : ReadAll(*target_)) EXPECT_EQ(pixel, (Rgba{255, 255, 255, 255}));
}

TEST_F(DrawCallsTest, IndexedProceduralDrawReadsItsIndicesFromTheBuffer)
{
    TestProgram quads(kQuadColumnsVertex, kGreenFragment);
    quads.Use();
    // The second quad (vertices 4-7), as two triangles.
    const uint32_t indices[] = {4, 5, 6, 4, 6, 7};
    Gfx::GraphicsBuffer buffer(2, 6, 4);
    buffer.SetData(indices, 0, sizeof indices);
    const uint64_t draws = GetDrawCount();
    Graphics::DrawProceduralIndexedNow(buffer, MeshTopology::Quads, 6, 1);
    EXPECT_EQ(GetDrawCount(), draws + 1);
    ExpectHalves(false, true);
    EXPECT_EQ(GlTest::ReadInt(GL_ELEMENT_ARRAY_BUFFER_BINDING), 0);

    Graphics::DrawProceduralIndexedNow(buffer, MeshTopology::Quads, 0, 1);
    Graphics::DrawProceduralIndexedNow(buffer, MeshTopology::Quads, 6, 0);
    EXPECT_EQ(GetDrawCount(), draws + 1);
}

TEST_F(DrawCallsTest, MeshSubmeshesDrawOnlyTheirOwnIndices)
{
    TestProgram meshProgram(R"(
void main() { gl_Position = vec4(in_POSITION.xyz, 1.0); }
)",
                            kGreenFragment);
    meshProgram.Use();
    Gfx::Mesh mesh;
    mesh.SetVertices(std::vector<Gfx::Vector3>{
        {-1, -1, 0}, {0, -1, 0}, {0, 1, 0}, {-1, 1, 0},  // left half
        {0, -1, 0}, {1, -1, 0}, {1, 1, 0}, {0, 1, 0},    // right half
    });
    mesh.SetSubMeshCount(2);
    mesh.SetTriangles({0, 1, 2, 0, 2, 3}, 0);
    mesh.SetTriangles({4, 5, 6, 4, 6, 7}, 1);

    const uint64_t draws = GetDrawCount();
    mesh.DrawSubmesh(1, 1);
    EXPECT_EQ(GetDrawCount(), draws + 1);
    ExpectHalves(false, true);

    mesh.DrawSubmesh(2, 1);   // no such submesh
    mesh.DrawSubmesh(-1, 1);
    EXPECT_EQ(GetDrawCount(), draws + 1);
    ExpectHalves(false, true);

    GlTest::GlCallRecorder recorder;
    mesh.DrawSubmesh(0, 2);
    const std::vector<std::string> found = CallsStartingWith(recorder.Take(), "glDraw");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].rfind("glDrawElementsInstanced(", 0), 0u) << found[0];
    ExpectHalves(true, true);

    Gfx::Mesh empty;
    empty.DrawSubmesh(0, 1);
    EXPECT_EQ(GetDrawCount(), draws + 2);
}

TEST_F(DrawCallsTest, DrawsAndPassesAreCountedPerTargetAndBlitsBreakPasses)
{
    auto other = MakeTarget(4, 4);
    CountBlit();  // the next draw starts a pass whatever came before
    const uint64_t draws = GetDrawCount(), passes = GetPassCount(), blits = GetBlitCount();
    EXPECT_EQ(blits, GetBlitCount());
    DrawSolid(kGreen);
    DrawSolid(kGreen);
    GL::Clear(ClearColor, kRed, 1.0f, 0);  // clears are no draws
    EXPECT_EQ(GetDrawCount(), draws + 2);
    EXPECT_EQ(GetPassCount(), passes + 1);

    for (int i = 0; i < 2; ++i) {
        Graphics::SetRenderTarget(nullptr);
        DrawSolid(kGreen);
        Graphics::SetRenderTarget(other.get());
        DrawSolid(kGreen);
    }
    EXPECT_EQ(GetDrawCount(), draws + 6);
    EXPECT_EQ(GetPassCount(), passes + 5);

    CountBlit();
    EXPECT_EQ(GetBlitCount(), blits + 1);
    DrawSolid(kGreen);  // same target, but after a blit
    EXPECT_EQ(GetPassCount(), passes + 6);
}

TEST_F(DrawCallsTest, Texture2DUploadedThroughTheGlDeviceIsSampledAsWritten)
{
    // Four texels, bottom row first; drawn onto a 2x2 target at texel centres.
    const std::vector<Gfx::Color32> texels = {
        {255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 128},
    };
    auto image = std::make_shared<Gfx::Texture2D>(2, 2, Gfx::TextureFormat::RGBA8, false, false);
    image->SetPixels32(texels);
    image->Apply(false, false);
    const uint32_t name = image->GetNativeTexturePtr();
    ASSERT_NE(name, 0u);
    EXPECT_EQ(Gfx::Device().ObjectExists(name), true);

    TestProgram sample(kFullViewportVertex, R"(
uniform sampler2D u_Image;
out vec4 fragColor;
void main() { fragColor = texture(u_Image, gl_FragCoord.xy / 2.0); }
)");
    sample.Use();
    glUniform1f(glGetUniformLocation(sample.Name(), "u_Depth"), 0.0f);
    glUniform1i(glGetUniformLocation(sample.Name(), "u_Image"), 0);
    auto small = MakeTarget(2, 2);
    Graphics::SetRenderTarget(small.get());
    GlStateCache::Get().BindTexture(0, GL_TEXTURE_2D, name);
    Graphics::DrawProceduralNow(MeshTopology::Triangles, 3, 1);

    const std::vector<Rgba> pixels = ReadAll(*small);
    ASSERT_EQ(pixels.size(), texels.size());
    for (size_t i = 0; i < texels.size(); ++i)
        EXPECT_EQ(pixels[i], (Rgba{texels[i].r, texels[i].g, texels[i].b, texels[i].a})) << i;

    // Pixels written again later replace the GL copy.
    image->SetPixel32(0, 0, {9, 8, 7, 6});
    image->Apply(false, false);
    GlStateCache::Get().BindTexture(0, GL_TEXTURE_2D, image->GetNativeTexturePtr());
    sample.Use();
    Graphics::DrawProceduralNow(MeshTopology::Triangles, 3, 1);
    EXPECT_EQ(PixelAt(*small, 0, 0), (Rgba{9, 8, 7, 6}));
}

}  // namespace
