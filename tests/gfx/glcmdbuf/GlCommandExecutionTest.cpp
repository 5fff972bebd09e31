// Command buffers executed on a real GL 3.3 core context: every command kind,
// the temporaries' lifetime, and the same pictures as the immediate calls.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gfx/CommandBuffer.h"
#include "gfx/Material.h"
#include "gfx/MaterialPropertyBlock.h"
#include "gfx/Mesh.h"
#include "gfx/Shader.h"
#include "gfx/Texture.h"
#include "gfx/gl/Blits.h"
#include "gfx/gl/DrawCalls.h"
#include "gfx/gl/GlFunctions.h"
#include "gfx/gl/GlGraphics.h"
#include "gfx/gl/GlStateCache.h"
#include "gfx/gl/RenderTargets.h"
#include "tests/support/gl/GlTestContext.h"

using namespace Gfx;
namespace Gl = Gfx::OpenGl;

namespace {

// ---- test programs ---------------------------------------------------------

// A triangle covering the whole target, from the vertex number.
constexpr const char* kFullTargetVertex =
    "void main()\n"
    "{\n"
    "    vec2 c = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));\n"
    "    gl_Position = vec4(c * 2.0 - 1.0, 0.0, 1.0);\n"
    "}\n";

// Mesh positions in [0, 1] map onto the whole target.
constexpr const char* kMeshVertex =
    "void main() { gl_Position = vec4(in_POSITION.xy * 2.0 - 1.0, 0.0, 1.0); }\n";

constexpr const char* kColorFragment =
    "uniform highp vec4 _Color;\n"
    "layout(location = 0) out highp vec4 SV_Target0;\n"
    "void main() { SV_Target0 = _Color; }\n";

PassRenderState Overwrite()
{
    PassRenderState state;
    state[kSlotCull] = 0;
    state[kSlotDepthWrite] = 0;
    state[kSlotDepthTest] = 8;
    return state;
}

PassRenderState Additive()
{
    PassRenderState state = Overwrite();
    state.blendEnabled = true;
    state[kSlotSrcColor] = 1;
    state[kSlotDstColor] = 1;
    state[kSlotSrcAlpha] = 1;
    state[kSlotDstAlpha] = 1;
    return state;
}

ShaderDefinition MakeDefinition(const char* name, const char* vertex, PassRenderState state, int passes)
{
    ShaderDefinition definition;
    definition.name = name;
    definition.properties.push_back({"_Color", 3, {0, 0, 0, 1}, ""});
    for (int i = 0; i < passes; ++i) {
        ShaderPassDefinition pass;
        pass.renderState = state;
        pass.vertexSource = vertex;
        pass.fragmentSource = kColorFragment;
        definition.passes.push_back(std::move(pass));
    }
    return definition;
}

// Definitions live for the process: materials keep plain pointers to them.
const ShaderDefinition& FillDefinition()
{
    static const ShaderDefinition d = MakeDefinition("Test/CommandBuffer/Fill", kFullTargetVertex, Overwrite(), 1);
    return d;
}
const ShaderDefinition& MeshAddDefinition()
{
    static const ShaderDefinition d = MakeDefinition("Test/CommandBuffer/MeshAdd", kMeshVertex, Additive(), 2);
    return d;
}
const ShaderDefinition& MeshFillDefinition()
{
    static const ShaderDefinition d = MakeDefinition("Test/CommandBuffer/MeshFill", kMeshVertex, Overwrite(), 1);
    return d;
}

std::shared_ptr<Material> MaterialOf(const ShaderDefinition& definition, Vector4 color)
{
    auto material = std::make_shared<Material>(Shader::ForDefinition(&definition));
    material->SetVector(Shader::PropertyToID("_Color"), color);
    return material;
}

// Two triangles over the rectangle (x0, y0)-(x1, y1) of the unit square.
std::shared_ptr<Mesh> RectMesh(float x0, float y0, float x1, float y1)
{
    auto mesh = std::make_shared<Mesh>();
    mesh->SetVertices(std::vector<Vector3>{{x0, y0, 0}, {x1, y0, 0}, {x1, y1, 0}, {x0, y1, 0}});
    mesh->SetTriangles({0, 1, 2, 0, 2, 3}, 0);
    return mesh;
}

// ---- helpers -----------------------------------------------------------------

Color32 ToBytes(Vector4 c)
{
    auto b = [](float v) { return static_cast<uint8_t>(std::lround(std::fmin(std::fmax(v, 0.0f), 1.0f) * 255.0f)); };
    return {b(c.x), b(c.y), b(c.z), b(c.w)};
}

std::vector<Color32> ReadAll(RenderTexture& target)
{
    std::vector<Color32> pixels(static_cast<size_t>(target.GetWidth()) * target.GetHeight());
    EXPECT_TRUE(
        target.ReadPixels(0, 0, target.GetWidth(), target.GetHeight(), reinterpret_cast<uint8_t*>(pixels.data())));
    return pixels;
}

Color32 At(const std::vector<Color32>& pixels, int width, int x, int y)
{
    return pixels[static_cast<size_t>(y) * width + x];
}

bool Near(Color32 a, Color32 b, int tolerance = 1)
{
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance &&
           std::abs(a.a - b.a) <= tolerance;
}

std::string Text(Color32 c)
{
    return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ", " +
           std::to_string(c.a) + ")";
}

std::shared_ptr<RenderTexture> Target(int w, int h, int depth = 0)
{
    auto target = std::make_shared<RenderTexture>(w, h, depth);
    target->SetFilterMode(FilterMode::Point);
    EXPECT_TRUE(target->Create());
    return target;
}

std::string CaptureExecutionLog(const std::function<void()>& action)
{
    testing::internal::CaptureStderr();
    action();
    return testing::internal::GetCapturedStderr();
}

// A command that runs a check in the middle of an execution.
class ProbeCommand final : public CommandBuffer::Command {
public:
    explicit ProbeCommand(std::function<void(std::vector<int32_t>&)> probe) : probe_(std::move(probe)) {}
    void Execute(std::vector<int32_t>& acquired) const override { probe_(acquired); }
    uint32_t SizeInBytes() const override { return 0; }

private:
    std::function<void(std::vector<int32_t>&)> probe_;
};

void Probe(CommandBuffer& buffer, std::function<void(std::vector<int32_t>&)> probe)
{
    buffer.AddCommand(std::make_unique<ProbeCommand>(std::move(probe)));
}

size_t InUse() { return RenderTexture::GetTemporaryPoolSize() - RenderTexture::GetFreeTemporaryCount(); }

class GlCommandBuffer : public GlTest::GlContextTest {
protected:
    void SetUp() override
    {
        GlContextTest::SetUp();
        if (IsSkipped()) return;
        if (!Gl::GraphicsDeviceInfo::Get().IsStarted()) Gl::Graphics::Initialize();
        Gl::Graphics::SetScreenSize(64, 48);
        Gl::SetCameraTargetTexture(nullptr);
        Gl::Graphics::SetRenderTarget(nullptr);
        Gl::GL::InvalidateState();
    }
    void TearDown() override
    {
        if (GlTest::EnsureContext()) {
            Gl::SetCameraTargetTexture(nullptr);
            Gl::Graphics::SetRenderTarget(nullptr);
            GetGlobalProperties().Clear();
            RenderTexture::DropFreeTemporaries();
        }
        GlContextTest::TearDown();
    }
};

// ---- tests -------------------------------------------------------------------

TEST_F(GlCommandBuffer, EveryCommandRunsInRecordingOrder)
{
    auto a = Target(8, 8);
    auto b = Target(8, 8);
    const Vector4 blue{0, 0, 1, 1}, green{0, 1, 0, 1};
    const int tempId = Shader::PropertyToID("_CommandBufferOrderTemp");
    const int floatId = Shader::PropertyToID("_CommandBufferOrderFloat");
    const int vectorId = Shader::PropertyToID("_CommandBufferOrderVector");
    const int textureId = Shader::PropertyToID("_CommandBufferOrderTexture");
    const Matrix4x4 view = Matrix4x4::Translation(1, 2, 3);
    const Matrix4x4 projection = Matrix4x4::Scale(2, 3, 4);

    CommandBuffer buffer("order");
    buffer.SetRenderTarget(a);                                          // 1
    buffer.ClearRenderTarget(false, true, {1, 0, 0, 1});                // 2 all red
    buffer.SetViewport({0, 0, 4, 8});                                   // 3 left half
    buffer.ClearRenderTarget(false, true, {0, 1, 0, 1});                // 4 left half green
    buffer.SetGlobalFloat(floatId, 0.5f);                               // 5
    buffer.SetGlobalVector(vectorId, {1, 2, 3, 4});                     // 6
    buffer.SetViewProjectionMatrices(view, projection);                 // 7
    buffer.GetTemporaryRT(tempId, RenderTextureDescriptor(8, 8));       // 8
    buffer.SetGlobalTexture(textureId, RenderTargetIdentifier::FromTemporary(tempId));  // 9
    buffer.CopyTexture(a, 0, 0, 8, 8, RenderTargetIdentifier::FromTemporary(tempId), 0, 0);  // 10
    buffer.Blit(RenderTargetIdentifier::FromTemporary(tempId), b);      // 11 b = a
    buffer.SetViewport({0, 0, 8, 4});                                   // 12 bottom half of b
    buffer.DrawProcedural(Matrix4x4::Identity(), MaterialOf(FillDefinition(), blue), 0, MeshTopology::Triangles,
                          3);                                           // 13
    buffer.SetViewport({0, 0, 8, 8});                                   // 14
    buffer.DrawMesh(RectMesh(0.75f, 0.75f, 1, 1), Matrix4x4::Identity(),
                    MaterialOf(MeshFillDefinition(), green));           // 15 top-right 2x2 of b green
    Probe(buffer, [&](std::vector<int32_t>& acquired) {
        EXPECT_EQ(acquired, (std::vector<int32_t>{tempId}));
        const MaterialPropertyValue* texture = GetGlobalProperties().Find(textureId);
        ASSERT_NE(texture, nullptr);
        EXPECT_TRUE(texture->byTemporaryId);
        EXPECT_EQ(texture->temporaryId, tempId);
    });
    buffer.ReleaseTemporaryRT(tempId);                                  // 16
    Probe(buffer, [&](std::vector<int32_t>& acquired) { EXPECT_TRUE(acquired.empty()); });

    const size_t inUse = InUse();
    buffer.ExecuteCommands();
    EXPECT_EQ(InUse(), inUse);
    EXPECT_EQ(Gl::FindTemporaryRenderTarget(tempId), nullptr);

    const Color32 red{255, 0, 0, 255}, greenBytes{0, 255, 0, 255}, blueBytes{0, 0, 255, 255};
    const auto pa = ReadAll(*a);
    const auto pb = ReadAll(*b);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            const Color32 left = x < 4 ? greenBytes : red;
            EXPECT_EQ(At(pa, 8, x, y), left) << x << "," << y;
            Color32 expectB = y < 4 ? blueBytes : left;
            if (x >= 6 && y >= 6) expectB = greenBytes;
            EXPECT_EQ(At(pb, 8, x, y), expectB) << x << "," << y;
        }
    }
    const MaterialPropertyValue* f = GetGlobalProperties().Find(floatId);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->kind, MaterialPropertyKind::Float);
    EXPECT_EQ(f->vector.x, 0.5f);
    const MaterialPropertyValue* v = GetGlobalProperties().Find(vectorId);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->vector, (Vector4{1, 2, 3, 4}));
    EXPECT_EQ(Gl::GL::GetMatrixState().view, view);
    EXPECT_EQ(Gl::GL::GetMatrixState().projection, projection);
    // Releasing drops only the property with the temporary's own id; another
    // property naming the temporary stays (and resolves to nothing now).
    EXPECT_EQ(GetGlobalProperties().Find(tempId), nullptr);
    const MaterialPropertyValue* stale = GetGlobalProperties().Find(textureId);
    ASSERT_NE(stale, nullptr);
    EXPECT_TRUE(stale->byTemporaryId);
}

// The point: recording and executing gives the same picture as the
// same operations called at once.
TEST_F(GlCommandBuffer, ExecutionDrawsTheSamePixelsAsImmediateCalls)
{
    const Vector4 teal{0, 0.5f, 0.5f, 1}, orange{1, 0.5f, 0, 1};
    const Color clearA{0.25f, 0, 0.75f, 1}, clearB{0, 0, 0, 0};
    auto fill = MaterialOf(FillDefinition(), teal);
    auto meshMaterial = MaterialOf(MeshFillDefinition(), orange);
    auto mesh = RectMesh(0.25f, 0.5f, 0.75f, 1);
    MaterialPropertyBlock override_;
    override_.SetVector(Shader::PropertyToID("_Color"), {1, 1, 0, 1});

    auto recorded = [&](RenderTexture& a, RenderTexture& b) {
        CommandBuffer buffer;
        const auto ia = RenderTargetIdentifier::FromRawTexture(&a);
        const auto ib = RenderTargetIdentifier::FromRawTexture(&b);
        buffer.SetRenderTarget(ia);
        buffer.ClearRenderTarget(true, true, clearA, 1.0f);
        buffer.SetViewport({2, 1, 6, 5});
        buffer.DrawProcedural(Matrix4x4::Identity(), fill, 0, MeshTopology::Triangles, 3);
        buffer.SetViewport({0, 0, 3, 3});
        buffer.DrawProcedural(Matrix4x4::Identity(), fill, 0, MeshTopology::Triangles, 3, 1, &override_);
        buffer.SetRenderTarget(ib);
        buffer.ClearRenderTarget(false, true, clearB, 1.0f);
        buffer.Blit(ia, ib);
        buffer.DrawMesh(mesh, Matrix4x4::Identity(), meshMaterial, 0, -1);
        buffer.ExecuteCommands();
    };
    auto immediate = [&](RenderTexture& a, RenderTexture& b) {
        Gl::Graphics::SetRenderTarget(&a);
        Gl::GL::Clear(7, clearA, 1.0f, 0);
        Gl::Graphics::SetViewport(2, 1, 6, 5);
        if (fill->SetPass(0, nullptr, Matrix4x4::Identity())) Gl::Graphics::DrawProceduralNow(MeshTopology::Triangles, 3);
        Gl::Graphics::SetViewport(0, 0, 3, 3);
        if (fill->SetPass(0, &override_, Matrix4x4::Identity()))
            Gl::Graphics::DrawProceduralNow(MeshTopology::Triangles, 3);
        Gl::Graphics::SetRenderTarget(&b);
        Gl::GL::Clear(1, clearB, 1.0f, 0);
        Gl::Graphics::SetRenderTarget(&b);
        Gl::Graphics::BlitTexture(&a, nullptr, -1);
        if (meshMaterial->SetPass(0, nullptr, Matrix4x4::Identity())) mesh->DrawSubmesh(0, 1);
    };

    auto a1 = Target(10, 8, 24), b1 = Target(10, 8);
    auto a2 = Target(10, 8, 24), b2 = Target(10, 8);
    recorded(*a1, *b1);
    immediate(*a2, *b2);
    const auto pa1 = ReadAll(*a1), pb1 = ReadAll(*b1);
    const auto pa2 = ReadAll(*a2), pb2 = ReadAll(*b2);
    EXPECT_EQ(pa1, pa2);
    EXPECT_EQ(pb1, pb2);

    // And the picture is the intended one, not merely the same.
    const Color32 background = ToBytes({clearA.r, clearA.g, clearA.b, clearA.a});
    EXPECT_TRUE(Near(At(pa1, 10, 9, 7), background)) << Text(At(pa1, 10, 9, 7));
    EXPECT_TRUE(Near(At(pa1, 10, 5, 4), ToBytes(teal))) << Text(At(pa1, 10, 5, 4));
    EXPECT_EQ(At(pa1, 10, 1, 1), (Color32{255, 255, 0, 255}));
    EXPECT_TRUE(Near(At(pb1, 10, 9, 0), background)) << Text(At(pb1, 10, 9, 0));  // the blit copied a
    EXPECT_TRUE(Near(At(pb1, 10, 5, 6), ToBytes(orange))) << Text(At(pb1, 10, 5, 6));
    EXPECT_TRUE(Near(At(pb1, 10, 5, 2), ToBytes(teal))) << Text(At(pb1, 10, 5, 2));
}

TEST_F(GlCommandBuffer, NegativeTemporarySizesDivideTheCameraTarget)
{
    auto camera = std::make_shared<RenderTexture>(1280, 720, 0);
    Gl::SetCameraTargetTexture(camera.get());
    struct Case {
        int32_t width, height;
        int32_t expectWidth, expectHeight;
    };
    const Case cases[] = {{-2, -2, 640, 360}, {-1000, -1, 1, 720}, {-3, 100, 426, 100}, {INT32_MIN, -720, 1, 1},
                          {32, -4, 32, 180}};
    const int id = Shader::PropertyToID("_CommandBufferSized");
    for (const Case& c : cases) {
        CommandBuffer buffer;
        buffer.GetTemporaryRT(id, RenderTextureDescriptor(c.width, c.height));
        int32_t w = 0, h = 0;
        Probe(buffer, [&](std::vector<int32_t>&) {
            auto temporary = Gl::FindTemporaryRenderTarget(id);
            ASSERT_NE(temporary, nullptr);
            w = temporary->GetWidth();
            h = temporary->GetHeight();
            EXPECT_EQ(temporary->GetWrapModeU(), WrapMode::Clamp);
            EXPECT_EQ(temporary->GetFilterMode(), FilterMode::Point);
        });
        buffer.ExecuteCommands();
        EXPECT_EQ(w, c.expectWidth) << c.width;
        EXPECT_EQ(h, c.expectHeight) << c.height;
    }
    // Without a camera target the current target is the reference.
    Gl::SetCameraTargetTexture(nullptr);
    auto current = Target(40, 30);
    CommandBuffer buffer;
    buffer.SetRenderTarget(current);
    buffer.GetTemporaryRT(id, RenderTextureDescriptor(-4, -3), FilterMode::Bilinear);
    Probe(buffer, [&](std::vector<int32_t>&) {
        auto temporary = Gl::FindTemporaryRenderTarget(id);
        ASSERT_NE(temporary, nullptr);
        EXPECT_EQ(temporary->GetWidth(), 10);
        EXPECT_EQ(temporary->GetHeight(), 10);
        EXPECT_EQ(temporary->GetFilterMode(), FilterMode::Bilinear);
    });
    buffer.ExecuteCommands();
}

TEST_F(GlCommandBuffer, AnUnreleasedTemporaryGoesBackAtTheEndAndASecondGetReturnsTheFirst)
{
    const int id = Shader::PropertyToID("_CommandBufferKept");
    const int other = Shader::PropertyToID("_CommandBufferOther");
    RenderTexture::DropFreeTemporaries();
    const uint64_t created = RenderTexture::TemporariesCreated();
    RenderTexture* first = nullptr;
    RenderTexture* second = nullptr;

    CommandBuffer buffer;
    buffer.GetTemporaryRT(id, RenderTextureDescriptor(16, 16));
    Probe(buffer, [&](std::vector<int32_t>&) { first = Gl::FindTemporaryRenderTarget(id).get(); });
    // The same id again: the first texture is back in the pool before the
    // second is taken, so the pool hands the same one out.
    buffer.GetTemporaryRT(id, RenderTextureDescriptor(16, 16));
    Probe(buffer, [&](std::vector<int32_t>& acquired) {
        second = Gl::FindTemporaryRenderTarget(id).get();
        EXPECT_EQ(acquired, (std::vector<int32_t>{id, id}));
        EXPECT_EQ(InUse(), 1u);
    });
    buffer.GetTemporaryRT(other, RenderTextureDescriptor(16, 16));
    // Releasing an id that holds nothing does nothing.
    buffer.ReleaseTemporaryRT(Shader::PropertyToID("_CommandBufferNeverTaken"));
    buffer.ExecuteCommands();

    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(RenderTexture::TemporariesCreated(), created + 2);
    EXPECT_EQ(InUse(), 0u);
    EXPECT_EQ(RenderTexture::GetFreeTemporaryCount(), 2u);
    EXPECT_EQ(Gl::FindTemporaryRenderTarget(id), nullptr);
    EXPECT_EQ(Gl::FindTemporaryRenderTarget(other), nullptr);
    EXPECT_EQ(GetGlobalProperties().Find(id), nullptr);
    EXPECT_EQ(GetGlobalProperties().Find(other), nullptr);

    // A second execution acquires again from the pool and makes nothing new.
    buffer.ExecuteCommands();
    EXPECT_EQ(RenderTexture::TemporariesCreated(), created + 2);
    EXPECT_EQ(InUse(), 0u);
}

TEST_F(GlCommandBuffer, ACleanupKeepsAGlobalTextureThatNoLongerNamesTheTemporary)
{
    const int id = Shader::PropertyToID("_CommandBufferRenamed");
    auto texture = Target(4, 4);
    CommandBuffer buffer;
    buffer.GetTemporaryRT(id, RenderTextureDescriptor(4, 4));
    buffer.SetGlobalTexture(id, texture);  // replaces the temporary's own property
    buffer.ExecuteCommands();
    const MaterialPropertyValue* value = GetGlobalProperties().Find(id);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->texture, texture.get());
    EXPECT_EQ(value->textureOwner, texture);
    EXPECT_EQ(Gl::FindTemporaryRenderTarget(id), nullptr);
}

TEST_F(GlCommandBuffer, SettingAnUnknownTemporaryAsTargetLogsAndKeepsTheTarget)
{
    auto a = Target(4, 4);
    CommandBuffer buffer;
    buffer.SetRenderTarget(a);
    buffer.SetRenderTarget(RenderTargetIdentifier::FromTemporary(Shader::PropertyToID("_CommandBufferUnknown")));
    buffer.ClearRenderTarget(false, true, {0, 0, 1, 1});
    const std::string log = CaptureExecutionLog([&] { buffer.ExecuteCommands(); });
    EXPECT_NE(log.find("CommandBuffer.SetRenderTarget: the target does not exist."), std::string::npos) << log;
    ASSERT_EQ(Gl::RenderTargetSet::Get().colors.size(), 1u);
    EXPECT_EQ(Gl::RenderTargetSet::Get().colors[0].texture, a.get());
    EXPECT_EQ(ReadAll(*a)[5], (Color32{0, 0, 255, 255}));
}

TEST_F(GlCommandBuffer, MissingTexturesLogAndTheRestOfTheBufferRuns)
{
    auto a = Target(4, 4);
    const auto missing = RenderTargetIdentifier::FromTemporary(Shader::PropertyToID("_CommandBufferMissing"));
    CommandBuffer buffer;
    buffer.SetRenderTarget(a);
    buffer.ClearRenderTarget(false, true, {1, 1, 1, 1});
    buffer.Blit(a, missing);
    buffer.CopyTexture(missing, 0, 0, 2, 2, a, 0, 0);
    buffer.CopyTexture(a, 0, 0, 2, 2, missing, 0, 0);
    buffer.ClearRenderTarget(false, true, {0, 1, 0, 1});
    const std::string log = CaptureExecutionLog([&] { buffer.ExecuteCommands(); });
    EXPECT_NE(log.find("CommandBuffer.Blit: the destination does not exist."), std::string::npos) << log;
    size_t copies = 0;
    for (size_t at = log.find("CommandBuffer.CopyTexture: source or destination does not exist."); at != std::string::npos;
         at = log.find("CommandBuffer.CopyTexture: source or destination does not exist.", at + 1))
        ++copies;
    EXPECT_EQ(copies, 2u);
    EXPECT_EQ(ReadAll(*a)[0], (Color32{0, 255, 0, 255}));
}

TEST_F(GlCommandBuffer, DrawMeshDrawsEveryPassOrTheChosenOne)
{
    // Each pass adds a quarter of red, so the red channel counts the passes.
    auto material = MaterialOf(MeshAddDefinition(), {0.25f, 0, 0, 0});
    auto mesh = RectMesh(0, 0, 1, 1);
    MaterialPropertyBlock empty;
    struct Case {
        int32_t pass;
        int draws;
    };
    for (const Case& c : {Case{-1, 2}, Case{0, 1}, Case{1, 1}, Case{2, 0}}) {
        auto target = Target(4, 4);
        CommandBuffer buffer;
        buffer.SetRenderTarget(target);
        buffer.ClearRenderTarget(false, true, {0, 0, 0, 0});
        buffer.DrawMesh(mesh, Matrix4x4::Identity(), material, 0, c.pass, &empty);
        const auto* draw = dynamic_cast<const DrawMeshCommand*>(buffer.GetCommand(2));
        ASSERT_NE(draw, nullptr);
        EXPECT_FALSE(draw->hasProperties);
        EXPECT_EQ(draw->SizeInBytes(), 192u);
        const uint64_t before = Gl::GetDrawCount();
        buffer.ExecuteCommands();
        EXPECT_EQ(Gl::GetDrawCount() - before, static_cast<uint64_t>(c.draws)) << c.pass;
        const int red = static_cast<int>(std::lround(c.draws * 0.25 * 255));
        const Color32 pixel = ReadAll(*target)[5];
        EXPECT_TRUE(Near(pixel, Color32{static_cast<uint8_t>(red), 0, 0, 0})) << c.pass << " " << Text(pixel);
    }
}

TEST_F(GlCommandBuffer, ABlockOverridesTheMaterialForThatDrawOnly)
{
    auto material = MaterialOf(MeshFillDefinition(), {0, 0, 1, 1});
    MaterialPropertyBlock block;
    block.SetVector(Shader::PropertyToID("_Color"), {1, 0, 0, 1});
    auto left = RectMesh(0, 0, 0.5f, 1);
    auto right = RectMesh(0.5f, 0, 1, 1);
    auto target = Target(4, 2);
    CommandBuffer buffer;
    buffer.SetRenderTarget(target);
    buffer.DrawMesh(left, Matrix4x4::Identity(), material, 0, 0, &block);
    buffer.DrawMesh(right, Matrix4x4::Identity(), material, 0, 0);
    EXPECT_EQ(buffer.GetCommand(1)->SizeInBytes(), 192u + 208u);
    buffer.ExecuteCommands();
    const auto pixels = ReadAll(*target);
    EXPECT_EQ(pixels[0], (Color32{255, 0, 0, 255}));
    EXPECT_EQ(pixels[3], (Color32{0, 0, 255, 255}));
}

TEST_F(GlCommandBuffer, ABlitOfARenderTextureOntoItselfDrawsFromAPooledCopy)
{
    auto target = Target(4, 4);
    target->SetWrapMode(WrapMode::Clamp);
    // Column 1 red, the rest blue.
    CommandBuffer paint;
    paint.SetRenderTarget(target);
    paint.ClearRenderTarget(false, true, {0, 0, 1, 1});
    paint.SetViewport({1, 0, 1, 4});
    paint.ClearRenderTarget(false, true, {1, 0, 0, 1});
    paint.ExecuteCommands();

    RenderTexture::DropFreeTemporaries();
    const size_t inUse = InUse();
    const uint64_t created = RenderTexture::TemporariesCreated();
    // A copy blit shifted by one texel: pixel x reads texel x + 1.
    auto blit = std::make_unique<BlitCommand>();
    blit->source = target;
    blit->destination = target;
    blit->offsetX = 0.25f;
    CommandBuffer buffer;
    buffer.AddCommand(std::move(blit));
    buffer.ExecuteCommands();
    // One single-sampled copy was taken from the pool and given back.
    EXPECT_EQ(RenderTexture::TemporariesCreated(), created + 1);
    EXPECT_EQ(InUse(), inUse);
    EXPECT_EQ(RenderTexture::GetFreeTemporaryCount(), 1u);
    const auto pixels = ReadAll(*target);
    const Color32 red{255, 0, 0, 255}, blue{0, 0, 255, 255};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(At(pixels, 4, x, y), x == 0 ? red : blue) << x << "," << y;
}

TEST_F(GlCommandBuffer, ABlitToTheCameraTargetGoesToTheScreenWithoutOne)
{
    auto source = Target(4, 4);
    CommandBuffer paint;
    paint.SetRenderTarget(source);
    paint.ClearRenderTarget(false, true, {0, 1, 0, 1});
    paint.ExecuteCommands();

    CommandBuffer buffer;
    buffer.Blit(source, RenderTargetIdentifier::FromBuiltin(2));
    buffer.ExecuteCommands();
    EXPECT_TRUE(Gl::RenderTargetSet::Get().screen);
    Color32 pixel;
    Gl::glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    Gl::glReadPixels(10, 10, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &pixel);
    RenderTexture::NoteForeignBinding();
    EXPECT_EQ(pixel, (Color32{0, 255, 0, 255}));

    // With a camera target set, the same buffer draws into it.
    auto camera = Target(6, 6);
    Gl::SetCameraTargetTexture(camera.get());
    buffer.ExecuteCommands();
    EXPECT_FALSE(Gl::RenderTargetSet::Get().screen);
    EXPECT_EQ(ReadAll(*camera)[7], (Color32{0, 255, 0, 255}));
}

TEST_F(GlCommandBuffer, SeveralColourTargetsAndADepthTargetAreBoundTogether)
{
    auto a = Target(4, 4), b = Target(4, 4);
    auto depth = Target(4, 4, 24);
    CommandBuffer buffer;
    buffer.SetRenderTarget({a, b}, depth);
    buffer.ClearRenderTarget(false, true, {1, 0, 1, 1});
    buffer.ExecuteCommands();
    const auto& set = Gl::RenderTargetSet::Get();
    ASSERT_EQ(set.colors.size(), 2u);
    EXPECT_EQ(set.colors[0].texture, a.get());
    EXPECT_EQ(set.colors[1].texture, b.get());
    EXPECT_TRUE(set.hasDepth);
    EXPECT_EQ(set.depth.texture, depth.get());
    EXPECT_EQ(ReadAll(*a)[0], (Color32{255, 0, 255, 255}));
    EXPECT_EQ(ReadAll(*b)[15], (Color32{255, 0, 255, 255}));

    // The mip and face override replaces the identifier's own values; a depth
    // identifier that names nothing gives no depth entry.
    auto mipmapped = std::make_shared<RenderTexture>(8, 8, 0);
    mipmapped->SetUseMipMap(true);
    ASSERT_TRUE(mipmapped->Create());
    CommandBuffer level;
    level.SetRenderTarget(RenderTargetIdentifier(mipmapped, 0, -1), 1, -1);
    level.SetRenderTarget(a, RenderTargetIdentifier::FromTemporary(Shader::PropertyToID("_CommandBufferNoDepth")));
    level.ExecuteCommands();
    EXPECT_FALSE(Gl::RenderTargetSet::Get().hasDepth);
    CommandBuffer levelOnly;
    levelOnly.SetRenderTarget(RenderTargetIdentifier(mipmapped, 0, -1), 1, -1);
    levelOnly.ExecuteCommands();
    ASSERT_EQ(Gl::RenderTargetSet::Get().colors.size(), 1u);
    EXPECT_EQ(Gl::RenderTargetSet::Get().colors[0].mipLevel, 1);
    EXPECT_EQ(Gl::GetRenderTargetWidth(), 4);
}

TEST_F(GlCommandBuffer, GlobalValuesOfEveryKindReachTheGlobalTable)
{
    const int id = Shader::PropertyToID("_CommandBufferGlobal");
    struct Case {
        MaterialPropertyKind kind;
        std::function<void(MaterialPropertyValue&)> fill;
        std::function<void(const MaterialPropertyValue&)> check;
    };
    const Matrix4x4 m = Matrix4x4::Translation(4, 5, 6);
    const std::vector<Case> cases = {
        {MaterialPropertyKind::Matrix, [&](MaterialPropertyValue& v) { v.matrix = m; },
         [&](const MaterialPropertyValue& v) { EXPECT_EQ(v.matrix, m); }},
        {MaterialPropertyKind::FloatArray, [](MaterialPropertyValue& v) { v.floats = {1, 2, 3}; },
         [](const MaterialPropertyValue& v) { EXPECT_EQ(v.floats, (std::vector<float>{1, 2, 3})); }},
        {MaterialPropertyKind::VectorArray, [](MaterialPropertyValue& v) { v.vectors = {{1, 2, 3, 4}}; },
         [](const MaterialPropertyValue& v) { EXPECT_EQ(v.vectors, (std::vector<Vector4>{{1, 2, 3, 4}})); }},
        {MaterialPropertyKind::MatrixArray, [&](MaterialPropertyValue& v) { v.matrices = {m, m}; },
         [&](const MaterialPropertyValue& v) { EXPECT_EQ(v.matrices.size(), 2u); }},
    };
    for (const Case& c : cases) {
        auto command = std::make_unique<SetGlobalValueCommand>();
        command->propertyId = id;
        command->value.kind = c.kind;
        c.fill(command->value);
        CommandBuffer buffer;
        buffer.AddCommand(std::move(command));
        buffer.ExecuteCommands();
        const MaterialPropertyValue* value = GetGlobalProperties().Find(id);
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(value->kind, c.kind);
        c.check(*value);
    }
    // A value of kind None or Texture changes nothing.
    const uint64_t version = GetGlobalProperties().GetVersion();
    for (MaterialPropertyKind kind : {MaterialPropertyKind::None, MaterialPropertyKind::Texture}) {
        auto command = std::make_unique<SetGlobalValueCommand>();
        command->propertyId = id;
        command->value.kind = kind;
        CommandBuffer buffer;
        buffer.AddCommand(std::move(command));
        buffer.ExecuteCommands();
    }
    EXPECT_EQ(GetGlobalProperties().GetVersion(), version);
    // Array sizes count in the command's size.
    SetGlobalValueCommand sized;
    sized.value.floats.resize(3);
    sized.value.vectors.resize(2);
    sized.value.matrices.resize(1);
    EXPECT_EQ(sized.SizeInBytes(), 224u + 12u + 32u + 64u);
}

TEST_F(GlCommandBuffer, GlobalTexturesKeepSharedTexturesAliveAndNameRawOnesPlainly)
{
    const int id = Shader::PropertyToID("_CommandBufferGlobalTexture");
    auto shared = Target(2, 2);
    std::weak_ptr<RenderTexture> watch = shared;
    RenderTexture plain(2, 2, 0);
    CommandBuffer buffer;
    buffer.SetGlobalTexture(id, RenderTargetIdentifier::FromRawTexture(&plain));
    Probe(buffer, [&](std::vector<int32_t>&) {
        const MaterialPropertyValue* value = GetGlobalProperties().Find(id);
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(value->texture, &plain);
        EXPECT_FALSE(value->textureOwner);
    });
    buffer.SetGlobalTexture(id, shared);
    buffer.ExecuteCommands();
    buffer.Clear();
    shared.reset();
    EXPECT_FALSE(watch.expired());  // the global table holds it now
    GetGlobalProperties().Remove(id);
    EXPECT_TRUE(watch.expired());
}

TEST_F(GlCommandBuffer, ATemporaryTooLargeForTheDeviceFailsWithoutHarm)
{
    auto a = Target(4, 4);
    const int id = Shader::PropertyToID("_CommandBufferHuge");
    CommandBuffer buffer;
    buffer.SetRenderTarget(a);
    buffer.GetTemporaryRT(id, RenderTextureDescriptor(1 << 20, 4));
    buffer.SetRenderTarget(RenderTargetIdentifier::FromTemporary(id));
    buffer.ClearRenderTarget(false, true, {1, 1, 1, 1});
    buffer.Blit(RenderTargetIdentifier::FromTemporary(id), a);
    buffer.ExecuteCommands();
    EXPECT_EQ(Gl::FindTemporaryRenderTarget(id), nullptr);
    EXPECT_EQ(InUse(), 0u);
}

}  // namespace
