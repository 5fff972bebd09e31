// Mesh upload on a real GL 3.3 core context: attribute formats, index widths,
// submesh ranges, default colour, release after upload and vertex-array recycling.

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "gfx/Mesh.h"
#include "gfx/gl/GlNamePools.h"
#include "gfx/gl/GlStateCache.h"
#include "tests/gfx/gl/GlCallRecorder.h"
#include "tests/support/gl/GlTestContext.h"

namespace {

using namespace Gfx;
using namespace Gfx::OpenGl;

constexpr const char* kWideIndexWarning = "Mesh index exceeds 65535 with IndexFormat.UInt16; uploading 32-bit indices.";

// Entry points the layer itself never calls, resolved for the checks only.
struct Queries {
    PFNGLGETVERTEXATTRIBIVPROC getVertexAttribiv = nullptr;
    PFNGLGETBUFFERSUBDATAPROC getBufferSubData = nullptr;
    PFNGLGETBUFFERPARAMETERIVPROC getBufferParameteriv = nullptr;
    PFNGLISVERTEXARRAYPROC isVertexArray = nullptr;
    PFNGLISBUFFERPROC isBuffer = nullptr;
};

const Queries& Q()
{
    static Queries q = [] {
        Queries r;
        r.getVertexAttribiv = reinterpret_cast<PFNGLGETVERTEXATTRIBIVPROC>(GlTest::ResolveEntryPoint("glGetVertexAttribiv"));
        r.getBufferSubData = reinterpret_cast<PFNGLGETBUFFERSUBDATAPROC>(GlTest::ResolveEntryPoint("glGetBufferSubData"));
        r.getBufferParameteriv =
            reinterpret_cast<PFNGLGETBUFFERPARAMETERIVPROC>(GlTest::ResolveEntryPoint("glGetBufferParameteriv"));
        r.isVertexArray = reinterpret_cast<PFNGLISVERTEXARRAYPROC>(GlTest::ResolveEntryPoint("glIsVertexArray"));
        r.isBuffer = reinterpret_cast<PFNGLISBUFFERPROC>(GlTest::ResolveEntryPoint("glIsBuffer"));
        return r;
    }();
    return q;
}

GLint Attribute(GLuint location, GLenum what)
{
    GLint value = -1;
    Q().getVertexAttribiv(location, what, &value);
    return value;
}

GLint BufferSize(GLenum target, GLuint buffer)
{
    glBindBuffer(target, buffer);
    GLint size = -1;
    Q().getBufferParameteriv(target, GL_BUFFER_SIZE, &size);
    return size;
}

// Reads the element buffer of the bound vertex array.
template <typename T>
std::vector<uint32_t> ReadIndices(size_t count)
{
    std::vector<T> raw(count);
    Q().getBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(count * sizeof(T)), raw.data());
    return std::vector<uint32_t>(raw.begin(), raw.end());
}

size_t CountPrefix(const std::vector<std::string>& calls, const std::string& prefix)
{
    size_t n = 0;
    for (const auto& c : calls)
        if (c.rfind(prefix, 0) == 0) ++n;
    return n;
}

std::string CaptureUploadLog(const std::function<void()>& action)
{
    testing::internal::CaptureStderr();
    action();
    return testing::internal::GetCapturedStderr();
}

// A full-viewport triangle: covers every pixel of the target.
std::shared_ptr<Mesh> CoveringTriangle()
{
    auto mesh = std::make_shared<Mesh>();
    mesh->SetVertices(std::vector<Vector3>{{-1, -1, 0}, {3, -1, 0}, {-1, 3, 0}});
    mesh->SetTriangles({0, 1, 2}, 0, true, 0);
    return mesh;
}

class MeshUpload : public GlTest::GlContextTest {
protected:
    void SetUp() override
    {
        GlTest::GlContextTest::SetUp();
        if (IsSkipped()) return;
        GL::InvalidateState();
    }
    void TearDown() override
    {
        if (framebuffer_ != 0) {
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            glDeleteFramebuffers(1, &framebuffer_);
            glDeleteRenderbuffers(1, &renderbuffer_);
        }
        if (program_ != 0) {
            GlStateCache::Get().UseProgram(0);
            glDeleteProgram(program_);
        }
        GlStateCache::Get().BindVertexArrayCached(0);
        GlTest::GlContextTest::TearDown();
    }

    // An 8x8 RGBA8 target and a program that writes the vertex colour.
    void PrepareDraw()
    {
        glGenRenderbuffers(1, &renderbuffer_);
        glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer_);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 8, 8);
        glGenFramebuffers(1, &framebuffer_);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer_);
        ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
        glViewport(0, 0, 8, 8);
        const char* vertex = "#version 330 core\n"
                             "layout(location = 0) in vec3 in_POSITION;\n"
                             "layout(location = 3) in vec4 in_COLOR;\n"
                             "out vec4 colour;\n"
                             "void main() { colour = in_COLOR; gl_Position = vec4(in_POSITION, 1.0); }\n";
        const char* fragment = "#version 330 core\n"
                               "in vec4 colour;\n"
                               "out vec4 result;\n"
                               "void main() { result = colour; }\n";
        program_ = glCreateProgram();
        for (auto [type, text] : {std::pair{GL_VERTEX_SHADER, vertex}, std::pair{GL_FRAGMENT_SHADER, fragment}}) {
            GLuint shader = glCreateShader(type);
            glShaderSource(shader, 1, &text, nullptr);
            glCompileShader(shader);
            GLint ok = 0;
            glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
            ASSERT_EQ(ok, GL_TRUE);
            glAttachShader(program_, shader);
            glDeleteShader(shader);
        }
        glLinkProgram(program_);
        GLint linked = 0;
        glGetProgramiv(program_, GL_LINK_STATUS, &linked);
        ASSERT_EQ(linked, GL_TRUE);
        GlStateCache::Get().UseProgram(program_);
    }

    // Clears to transparent black, draws submesh 0 and reads the centre pixel.
    std::array<uint8_t, 4> DrawAndRead(Mesh& mesh)
    {
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        std::array<uint8_t, 4> pixel{};
        if (!mesh.BindForDraw()) return pixel;
        auto range = mesh.GetSubmeshDrawRange(0);
        if (!range) return pixel;
        glDrawElements(range->mode, static_cast<GLsizei>(range->indexCount), range->indexType,
                       reinterpret_cast<const void*>(static_cast<uintptr_t>(range->byteOffset)));
        glReadPixels(4, 4, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
        return pixel;
    }

    GLuint framebuffer_ = 0, renderbuffer_ = 0, program_ = 0;
};

struct AttributeExpectation {
    GLuint location;
    bool enabled;
    GLint size;
    GLenum type;
    bool normalized;
};

TEST_F(MeshUpload, EachLocationGetsTheFormatOfItsSourceArray)
{
    uint64_t count0 = 0, cpu0 = 0, gpu0 = 0;
    Mesh::GetMemoryStats(count0, cpu0, gpu0);
    Mesh mesh;
    mesh.SetVertices(std::vector<Vector3>{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    mesh.SetColors({{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}});
    mesh.SetUVs(0, std::vector<Vector2>{{0, 0}, {1, 0}, {0, 1}});
    mesh.SetUVs(1, std::vector<Vector3>{{0, 0, 1}, {1, 0, 1}, {0, 1, 1}});
    mesh.SetTriangles({0, 1, 2}, 0, true, 0);
    mesh.EnsureUploaded();
    ASSERT_NE(mesh.GetVertexArrayName(), 0u);
    EXPECT_EQ(GlTest::ReadInt(GL_VERTEX_ARRAY_BINDING), static_cast<GLint>(mesh.GetVertexArrayName()));
    EXPECT_FALSE(mesh.IsVerticesDirty() || mesh.IsIndicesDirty() || mesh.IsLayoutDirty());

    const std::vector<AttributeExpectation> expected = {
        {0, true, 3, GL_FLOAT, false},         {1, false, 0, 0, false},         {2, false, 0, 0, false},
        {3, true, 4, GL_UNSIGNED_BYTE, true},  {4, true, 2, GL_FLOAT, false},   {5, true, 3, GL_FLOAT, false},
        {6, false, 0, 0, false},               {7, false, 0, 0, false},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.location);
        EXPECT_EQ(Attribute(e.location, GL_VERTEX_ATTRIB_ARRAY_ENABLED), e.enabled ? 1 : 0);
        EXPECT_EQ(mesh.IsAttributeEnabled(static_cast<int32_t>(e.location)), e.enabled);
        if (!e.enabled) continue;
        EXPECT_EQ(Attribute(e.location, GL_VERTEX_ATTRIB_ARRAY_SIZE), e.size);
        EXPECT_EQ(Attribute(e.location, GL_VERTEX_ATTRIB_ARRAY_TYPE), static_cast<GLint>(e.type));
        EXPECT_EQ(Attribute(e.location, GL_VERTEX_ATTRIB_ARRAY_NORMALIZED), e.normalized ? 1 : 0);
        EXPECT_EQ(Attribute(e.location, GL_VERTEX_ATTRIB_ARRAY_STRIDE), 0);
        EXPECT_EQ(Attribute(e.location, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING),
                  static_cast<GLint>(mesh.GetAttributeBufferName(static_cast<int32_t>(e.location))));
        EXPECT_EQ(mesh.GetAttributeComponents(static_cast<int32_t>(e.location)), e.size);
    }
    EXPECT_EQ(BufferSize(GL_ARRAY_BUFFER, mesh.GetAttributeBufferName(5)), 3 * 3 * 4);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    EXPECT_EQ(mesh.GetGpuVertexBytes(), uint64_t(3 * 12 + 3 * 4 + 3 * 8 + 3 * 12));
    EXPECT_EQ(mesh.GetUploadedVertexCount(), 3);
    uint64_t count = 0, cpu = 0, gpu = 0;
    Mesh::GetMemoryStats(count, cpu, gpu);
    EXPECT_EQ(count, count0 + 1);
    EXPECT_EQ(gpu, gpu0 + 3 * 12 + 3 * 4 + 3 * 8 + 3 * 12 + 3 * 2);

    // A new vertex count drops the colours and UVs; their locations go off.
    mesh.SetVertices(std::vector<Vector3>{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}});
    ASSERT_TRUE(mesh.BindForDraw());
    for (GLuint location : {3u, 4u, 5u}) {
        EXPECT_EQ(Attribute(location, GL_VERTEX_ATTRIB_ARRAY_ENABLED), 0) << location;
        EXPECT_FALSE(mesh.IsAttributeEnabled(static_cast<int32_t>(location)));
    }
    EXPECT_EQ(Attribute(0, GL_VERTEX_ATTRIB_ARRAY_ENABLED), 1);
    EXPECT_EQ(mesh.GetGpuVertexBytes(), uint64_t(4 * 12));
    // Every location the mesh does not feed has its constant default.
    EXPECT_EQ(GlStateCache::Get().GetDefaultAttributeMask() & 0xFEu, 0xFEu);
}

struct IndexWidthCase {
    const char* what;
    IndexFormat format;
    int32_t baseVertex;
    std::vector<int32_t> indices;
    std::vector<uint32_t> uploaded;
    bool wide;
    bool warns;
};

TEST_F(MeshUpload, IndexWidthIsSixteenBitsUpTo65535AndWarnsWhenUInt16CannotHoldAnIndex)
{
    const std::vector<IndexWidthCase> cases = {
        {"largest 65535", IndexFormat::UInt16, 0, {0, 1, 65535}, {0, 1, 65535}, false, false},
        {"largest 65536 by base vertex", IndexFormat::UInt16, 1, {0, 1, 65535}, {1, 2, 65536}, true, true},
        {"UInt32 asked with small indices", IndexFormat::UInt32, 0, {2, 1, 0}, {2, 1, 0}, true, false},
    };
    std::vector<Vector3> vertices(65537);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Mesh mesh;
        mesh.SetIndexFormat(c.format);
        mesh.SetVertices(vertices);
        mesh.SetTriangles(c.indices, 0, false, c.baseVertex);
        std::string log = CaptureUploadLog([&] { mesh.EnsureUploaded(); });
        EXPECT_EQ(log.find(kWideIndexWarning) != std::string::npos, c.warns) << log;
        EXPECT_EQ(mesh.HasIndices32(), c.wide);
        const GLint width = c.wide ? 4 : 2;
        EXPECT_EQ(mesh.GetGpuIndexBytes(), uint64_t(3 * width));
        EXPECT_EQ(BufferSize(GL_ELEMENT_ARRAY_BUFFER, mesh.GetIndexBufferName()), 3 * width);
        EXPECT_EQ(c.wide ? ReadIndices<uint32_t>(3) : ReadIndices<uint16_t>(3), c.uploaded);
        auto range = mesh.GetSubmeshDrawRange(0);
        ASSERT_TRUE(range.has_value());
        EXPECT_EQ(range->indexType, static_cast<uint32_t>(c.wide ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT));
        // The warning comes with every upload that needs it.
        mesh.SetTriangles(c.indices, 0, false, c.baseVertex);
        log = CaptureUploadLog([&] { mesh.EnsureUploaded(); });
        EXPECT_EQ(log.find(kWideIndexWarning) != std::string::npos, c.warns) << log;
    }
}

TEST_F(MeshUpload, SubmeshesGoBackToBackAndQuadsBecomeTriangles)
{
    Mesh mesh;
    mesh.SetVertices(std::vector<Vector3>(12));
    mesh.SetSubMeshCount(6);
    mesh.SetIndices({0, 1, 2}, MeshTopology::Triangles, 0, false, 0);
    mesh.SetIndices({0, 1, 2, 3, 4, 5}, MeshTopology::Quads, 1, false, 1);
    mesh.SetIndices({0, 1, 2, 3, 4, 5, 6, 7}, MeshTopology::Quads, 2, false, 0);
    mesh.SetIndices({9, 10}, MeshTopology::Lines, 4, false, 0);
    mesh.SetIndices({0, 11, 5}, MeshTopology::Points, 5, false, 0);
    ASSERT_TRUE(mesh.BindForDraw());

    struct Expected {
        int32_t submesh;
        GLenum mode;
        uint64_t start, count;
    };
    for (const Expected& e : std::vector<Expected>{{0, GL_TRIANGLES, 0, 3},
                                                   {1, GL_TRIANGLES, 3, 6},
                                                   {2, GL_TRIANGLES, 9, 12},
                                                   {4, GL_LINES, 21, 2},
                                                   {5, GL_POINTS, 23, 3}}) {
        SCOPED_TRACE(e.submesh);
        auto range = mesh.GetSubmeshDrawRange(e.submesh);
        ASSERT_TRUE(range.has_value());
        EXPECT_EQ(range->mode, static_cast<uint32_t>(e.mode));
        EXPECT_EQ(range->indexType, static_cast<uint32_t>(GL_UNSIGNED_SHORT));
        EXPECT_EQ(range->byteOffset, e.start * 2);
        EXPECT_EQ(range->indexCount, e.count);
        EXPECT_EQ(range->baseVertex, 0);
    }
    for (int32_t none : {-1, 3, 6}) EXPECT_FALSE(mesh.GetSubmeshDrawRange(none).has_value()) << none;
    const std::vector<uint32_t> expected = {0, 1, 2,                            // triangles
                                            1, 2, 3, 1, 3, 4,                   // quad of 6, base 1
                                            0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7,  // quads of 8
                                            9, 10, 0, 11, 5};
    EXPECT_EQ(ReadIndices<uint16_t>(expected.size()), expected);

    mesh.SetIndices({2, 1, 0}, MeshTopology::LineStrip, 0, false, 0);
    ASSERT_TRUE(mesh.BindForDraw());
    EXPECT_EQ(mesh.GetSubmeshDrawRange(0)->mode, static_cast<uint32_t>(GL_LINE_STRIP));
}

TEST_F(MeshUpload, RemovingTheColoursDisablesLocationThreeAndTheDrawReadsWhite)
{
    PrepareDraw();
    auto mesh = CoveringTriangle();
    mesh->SetColors({{200, 10, 20, 255}, {200, 10, 20, 255}, {200, 10, 20, 255}});
    EXPECT_EQ(DrawAndRead(*mesh), (std::array<uint8_t, 4>{200, 10, 20, 255}));
    EXPECT_EQ(Attribute(3, GL_VERTEX_ATTRIB_ARRAY_ENABLED), 1);

    mesh->SetColors({});
    EXPECT_TRUE(mesh->IsLayoutDirty());
    EXPECT_EQ(DrawAndRead(*mesh), (std::array<uint8_t, 4>{255, 255, 255, 255}));
    EXPECT_EQ(Attribute(3, GL_VERTEX_ATTRIB_ARRAY_ENABLED), 0);
    EXPECT_FALSE(mesh->IsAttributeEnabled(3));
}

TEST_F(MeshUpload, ReleaseAfterUploadFreesTheCpuArraysAndTheMeshStillDraws)
{
    PrepareDraw();
    auto mesh = CoveringTriangle();
    mesh->SetColors({{0, 90, 255, 255}, {0, 90, 255, 255}, {0, 90, 255, 255}});
    mesh->UploadMeshData(true);
    EXPECT_EQ(DrawAndRead(*mesh), (std::array<uint8_t, 4>{0, 90, 255, 255}));
    EXPECT_TRUE(mesh->GetVertices().empty());
    EXPECT_EQ(mesh->GetVertices().capacity(), 0u);
    EXPECT_EQ(mesh->GetColors().capacity(), 0u);
    EXPECT_EQ(mesh->GetSubmesh(0)->indices.capacity(), 0u);
    EXPECT_EQ(mesh->GetVertexCount(), 3);
    EXPECT_FALSE(mesh->IsReadable());
    EXPECT_FALSE(mesh->IsReleaseAfterUpload());
    // Drawn again from the GL objects alone.
    EXPECT_EQ(DrawAndRead(*mesh), (std::array<uint8_t, 4>{0, 90, 255, 255}));

    // With the positions gone the checks reject new colours and indices.
    const std::string log = CaptureUploadLog([&] {
        mesh->SetColors({{1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}});
        mesh->SetTriangles({0, 1, 2}, 0, false, 0);
    });
    EXPECT_NE(log.find("Mesh.colors is out of bounds."), std::string::npos);
    EXPECT_NE(log.find("Some indices are referencing out of bounds vertices."), std::string::npos);

    mesh->SetVertices(std::vector<Vector3>{{-1, -1, 0}, {3, -1, 0}, {-1, 3, 0}});
    EXPECT_TRUE(mesh->IsReadable());
    EXPECT_EQ(mesh->GetVertexCount(), 3);
}

TEST_F(MeshUpload, ShrinkingTheVertexCountUnderOldIndicesGivesNoDrawRange)
{
    Mesh mesh;
    mesh.SetVertices(std::vector<Vector3>(6));
    mesh.SetTriangles({3, 4, 5}, 0, false, 0);
    ASSERT_TRUE(mesh.BindForDraw());
    ASSERT_TRUE(mesh.GetSubmeshDrawRange(0).has_value());
    mesh.SetVertices(std::vector<Vector3>(3));  // indices are not checked here
    ASSERT_TRUE(mesh.BindForDraw());
    EXPECT_FALSE(mesh.GetSubmeshDrawRange(0).has_value());
    mesh.SetTriangles({0, 1, 2}, 0, false, 0);
    ASSERT_TRUE(mesh.BindForDraw());
    EXPECT_TRUE(mesh.GetSubmeshDrawRange(0).has_value());
}

TEST_F(MeshUpload, OnlyWhatChangedIsUploadedAgain)
{
    Mesh empty;
    {
        GlTest::GlCallRecorder recorder;
        empty.EnsureUploaded();
        EXPECT_FALSE(empty.BindForDraw());
        EXPECT_TRUE(recorder.Take().empty());
    }
    EXPECT_EQ(empty.GetVertexArrayName(), 0u);

    Mesh mesh;
    mesh.SetVertices(std::vector<Vector3>(3));
    mesh.SetColors(std::vector<Color32>(3));
    mesh.SetTriangles({0, 1, 2}, 0, false, 0);
    mesh.EnsureUploaded();

    GlTest::GlCallRecorder recorder;
    mesh.EnsureUploaded();
    ASSERT_TRUE(mesh.BindForDraw());
    EXPECT_EQ(CountPrefix(recorder.Take(), "glBufferData"), 0u);

    mesh.SetIndexFormat(IndexFormat::UInt32);
    mesh.EnsureUploaded();
    auto calls = recorder.Take();
    EXPECT_EQ(CountPrefix(calls, "glBufferData(" + std::to_string(GL_ELEMENT_ARRAY_BUFFER)), 1u);
    EXPECT_EQ(CountPrefix(calls, "glBufferData(" + std::to_string(GL_ARRAY_BUFFER)), 0u);
    EXPECT_TRUE(mesh.HasIndices32());

    mesh.SetColors(std::vector<Color32>(3, Color32{1, 2, 3, 4}));
    EXPECT_FALSE(mesh.IsLayoutDirty());
    mesh.EnsureUploaded();
    calls = recorder.Take();
    EXPECT_EQ(CountPrefix(calls, "glBufferData(" + std::to_string(GL_ELEMENT_ARRAY_BUFFER)), 0u);
    EXPECT_EQ(CountPrefix(calls, "glBufferData(" + std::to_string(GL_ARRAY_BUFFER)), 2u);
    EXPECT_EQ(CountPrefix(calls, "glGen"), 0u);

    mesh.MarkDynamic();
    EXPECT_FALSE(mesh.IsVerticesDirty());
    mesh.SetVertices(std::vector<Vector3>(3));
    mesh.EnsureUploaded();
    calls = recorder.Take();
    EXPECT_EQ(CountPrefix(calls, "glBufferData(" + std::to_string(GL_ARRAY_BUFFER) + ", 36, p, " +
                                     std::to_string(GL_DYNAMIC_DRAW)),
              1u);
}

TEST_F(MeshUpload, DestroyingThreeHundredMeshesRecyclesTwoHundredFiftySixVertexArrays)
{
    DeleteRecycledVertexArrays();
    std::vector<std::shared_ptr<Mesh>> meshes;
    std::set<GLuint> names;
    for (int i = 0; i < 300; ++i) {
        auto mesh = std::make_shared<Mesh>();
        mesh->SetVertices(std::vector<Vector3>(3));
        mesh->SetTriangles({0, 1, 2}, 0, false, 0);
        mesh->EnsureUploaded();
        names.insert(mesh->GetVertexArrayName());
        meshes.push_back(mesh);
    }
    EXPECT_EQ(names.size(), 300u);
    {
        GlTest::GlCallRecorder recorder;
        meshes.clear();
        auto calls = recorder.Take();
        EXPECT_EQ(CountPrefix(calls, "glDeleteVertexArrays(1, "), 44u);
        EXPECT_EQ(CountPrefix(calls, "glDeleteVertexArrays"), 44u);
        // Two buffers (positions, indices) per deleted mesh; small meshes are not shrunk.
        EXPECT_EQ(CountPrefix(calls, "glDeleteBuffers(1, "), 88u);
        EXPECT_EQ(CountPrefix(calls, "glBufferData"), 0u);
    }
    EXPECT_EQ(RecycledVertexArrayCount(), 256u);

    // The next mesh takes a recycled vertex array with its buffers: nothing is generated.
    GlTest::GlCallRecorder recorder;
    Mesh next;
    next.SetVertices(std::vector<Vector3>(3));
    next.SetColors(std::vector<Color32>(3));
    next.SetTriangles({0, 1, 2}, 0, false, 0);
    next.EnsureUploaded();
    auto calls = recorder.Take();
    EXPECT_EQ(CountPrefix(calls, "glGenVertexArrays"), 0u);
    EXPECT_EQ(RecycledVertexArrayCount(), 255u);
    EXPECT_EQ(names.count(next.GetVertexArrayName()), 1u);
    EXPECT_TRUE(next.IsAttributeEnabled(0));
    EXPECT_TRUE(next.IsAttributeEnabled(3));
    EXPECT_EQ(Attribute(3, GL_VERTEX_ATTRIB_ARRAY_ENABLED), 1);
    DeleteRecycledVertexArrays();
    EXPECT_EQ(RecycledVertexArrayCount(), 0u);
}

TEST_F(MeshUpload, ALargeMeshShrinksItsBuffersBeforeItsVertexArrayIsRecycled)
{
    DeleteRecycledVertexArrays();
    for (int vertices : {6000, 100}) {  // 72000 bytes of positions exceed 65536; 1200 do not
        SCOPED_TRACE(vertices);
        auto mesh = std::make_shared<Mesh>();
        mesh->SetVertices(std::vector<Vector3>(static_cast<size_t>(vertices)));
        mesh->SetTriangles({0, 1, 2}, 0, false, 0);
        mesh->EnsureUploaded();
        const GLuint positions = mesh->GetAttributeBufferName(0);
        const GLuint indices = mesh->GetIndexBufferName();
        const GLuint vertexArray = mesh->GetVertexArrayName();
        mesh.reset();
        EXPECT_EQ(RecycledVertexArrayCount(), 1u);
        EXPECT_TRUE(Q().isVertexArray(vertexArray));
        EXPECT_EQ(BufferSize(GL_ARRAY_BUFFER, positions), vertices > 1000 ? 0 : vertices * 12);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        GlStateCache::Get().BindVertexArrayCached(vertexArray);
        EXPECT_EQ(BufferSize(GL_ELEMENT_ARRAY_BUFFER, indices), vertices > 1000 ? 0 : 6);
        DeleteRecycledVertexArrays();
        EXPECT_FALSE(Q().isVertexArray(vertexArray));
        EXPECT_FALSE(Q().isBuffer(positions));
    }
}

TEST_F(MeshUpload, AMeshDestroyedOnAnotherThreadIsDeletedLaterOnTheMainThread)
{
    DeleteRecycledVertexArrays();
    auto mesh = std::make_shared<Mesh>();
    mesh->SetVertices(std::vector<Vector3>(3));
    mesh->SetTriangles({0, 1, 2}, 0, false, 0);
    mesh->EnsureUploaded();
    const GLuint vertexArray = mesh->GetVertexArrayName();
    const GLuint positions = mesh->GetAttributeBufferName(0);
    {
        GlTest::GlCallRecorder recorder;
        std::thread worker([m = std::move(mesh)]() mutable { m.reset(); });
        worker.join();
        EXPECT_TRUE(recorder.Take().empty());
    }
    EXPECT_EQ(RecycledVertexArrayCount(), 0u);
    EXPECT_TRUE(Q().isVertexArray(vertexArray));
    DeletePendingMeshObjects();
    EXPECT_FALSE(Q().isVertexArray(vertexArray));
    EXPECT_FALSE(Q().isBuffer(positions));
}

TEST_F(MeshUpload, ReleasedGpuObjectsComeBackOnTheNextDraw)
{
    PrepareDraw();
    DeleteRecycledVertexArrays();
    auto mesh = CoveringTriangle();
    mesh->SetColors({{10, 20, 30, 255}, {10, 20, 30, 255}, {10, 20, 30, 255}});
    EXPECT_EQ(DrawAndRead(*mesh), (std::array<uint8_t, 4>{10, 20, 30, 255}));
    mesh->ReleaseGpuObjects();
    EXPECT_EQ(mesh->GetVertexArrayName(), 0u);
    EXPECT_EQ(mesh->GetIndexBufferName(), 0u);
    EXPECT_EQ(mesh->GetGpuVertexBytes() + mesh->GetGpuIndexBytes(), 0u);
    EXPECT_TRUE(mesh->IsVerticesDirty() && mesh->IsIndicesDirty() && mesh->IsLayoutDirty());
    EXPECT_FALSE(mesh->IsAttributeEnabled(0));
    EXPECT_EQ(RecycledVertexArrayCount(), 1u);
    EXPECT_EQ(DrawAndRead(*mesh), (std::array<uint8_t, 4>{10, 20, 30, 255}));
    EXPECT_EQ(RecycledVertexArrayCount(), 0u);
}

}  // namespace
