// Graphics::BlitTexture and the Blit entry points on a real GL context: the
// copy material with scale and offset, a caller's material with every pass or
// one pass, the matrices around the draws, and blitting a texture onto itself.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "gfx/CommandBuffer.h"
#include "gfx/Material.h"
#include "gfx/Mesh.h"
#include "gfx/Shader.h"
#include "gfx/gl/Blits.h"
#include "gfx/gl/DrawCalls.h"
#include "tests/gfx/glblit/BlitFixture.h"

namespace {

using namespace GlBlitTest;
namespace Gl = Gfx::OpenGl;

constexpr const char* kTexturedVertex =
    "out highp vec2 v_uv;\n"
    "void main()\n"
    "{\n"
    "    gl_Position = DodadObjectToClipPos(in_POSITION);\n"
    "    v_uv = in_TEXCOORD0.xy;\n"
    "}\n";

// Pass 0 writes the source's red channel opaquely; pass 1 adds half green.
constexpr const char* kRedOfSourceFragment =
    "uniform highp sampler2D _MainTex;\n"
    "in highp vec2 v_uv;\n"
    "layout(location = 0) out highp vec4 SV_Target0;\n"
    "void main() { SV_Target0 = vec4(texture(_MainTex, v_uv).r, 0.0, 0.0, 1.0); }\n";
constexpr const char* kAddGreenFragment =
    "in highp vec2 v_uv;\n"
    "layout(location = 0) out highp vec4 SV_Target0;\n"
    "void main() { SV_Target0 = vec4(0.0, 0.5, 0.0, 0.0); }\n";

Gfx::PassRenderState Overwrite()
{
    Gfx::PassRenderState state;
    state[Gfx::kSlotCull] = 0;
    state[Gfx::kSlotDepthWrite] = 0;
    state[Gfx::kSlotDepthTest] = 8;
    return state;
}

const Gfx::ShaderDefinition& TwoPassDefinition()
{
    static const Gfx::ShaderDefinition* definition = [] {
        auto* d = new Gfx::ShaderDefinition;
        d->name = "Tests/Glblit/TwoPass";
        Gfx::ShaderPropertyDefinition mainTex;
        mainTex.name = "_MainTex";
        mainTex.type = 5;
        mainTex.defaultTexture = "white";
        d->properties.push_back(mainTex);
        Gfx::ShaderPassDefinition first;
        first.renderState = Overwrite();
        first.vertexSource = kTexturedVertex;
        first.fragmentSource = kRedOfSourceFragment;
        Gfx::ShaderPassDefinition second = first;
        second.fragmentSource = kAddGreenFragment;
        second.renderState.blendEnabled = true;
        second.renderState[Gfx::kSlotSrcColor] = 1;
        second.renderState[Gfx::kSlotDstColor] = 1;
        second.renderState[Gfx::kSlotSrcAlpha] = 1;
        second.renderState[Gfx::kSlotDstAlpha] = 1;
        d->passes.push_back(first);
        d->passes.push_back(second);
        return d;
    }();
    return *definition;
}

// One pass that copies the source mirrored left to right.
const Gfx::ShaderDefinition& MirrorDefinition()
{
    static const Gfx::ShaderDefinition* definition = [] {
        auto* d = new Gfx::ShaderDefinition;
        d->name = "Tests/Glblit/Mirror";
        Gfx::ShaderPassDefinition pass;
        pass.renderState = Overwrite();
        pass.vertexSource =
            "out highp vec2 v_uv;\n"
            "void main()\n"
            "{\n"
            "    gl_Position = DodadObjectToClipPos(in_POSITION);\n"
            "    v_uv = vec2(1.0 - in_TEXCOORD0.x, in_TEXCOORD0.y);\n"
            "}\n";
        pass.fragmentSource =
            "uniform highp sampler2D _MainTex;\n"
            "in highp vec2 v_uv;\n"
            "layout(location = 0) out highp vec4 SV_Target0;\n"
            "void main() { SV_Target0 = texture(_MainTex, v_uv); }\n";
        d->passes.push_back(pass);
        return d;
    }();
    return *definition;
}

class BlitTest : public GlBlitFixture {};

TEST_F(BlitTest, CopyMaterialExistsAndTheQuadIsTheUnitSquare)
{
    const std::shared_ptr<Gfx::Material> material = Gl::GetBlitCopyMaterial();
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->GetName(), "Hidden/BlitCopy");
    EXPECT_EQ(Gl::GetBlitCopyMaterial(), material);

    Gfx::Mesh& quad = Gl::GetBlitQuadMesh();
    EXPECT_EQ(&Gl::GetBlitQuadMesh(), &quad);
    EXPECT_EQ(quad.name, "Vorbelin blit quad");
    ASSERT_EQ(quad.GetVertexCount(), 4);
    ASSERT_NE(quad.GetSubmesh(0), nullptr);
    EXPECT_EQ(quad.GetSubmesh(0)->indices, (std::vector<int32_t>{0, 1, 2, 0, 2, 3}));
}

TEST_F(BlitTest, CopyMaterialCopiesTheSourceTexelForTexel)
{
    auto source = MakeSource(8, 4, Gradient);
    auto target = MakeTarget(8, 4);
    ClearTarget(target.get(), Color32{0, 0, 0, 0});
    const uint64_t draws = Gl::GetDrawCount();

    Gl::Graphics::BlitTexture(source.get(), nullptr, -1);

    EXPECT_EQ(Gl::GetDrawCount(), draws + 1);
    ExpectPicture(ReadAll(*target), 8, 4, Gradient);
}

TEST_F(BlitTest, ScaleAndOffsetChooseThePartOfTheSource)
{
    auto source = MakeSource(4, 4, Gradient);
    auto target = MakeTarget(2, 2);
    ClearTarget(target.get(), Color32{0, 0, 0, 0});

    // The right half of the bottom half: destination (x, y) shows source (x + 2, y).
    Gl::Graphics::BlitTexture(source.get(), nullptr, -1, Gfx::Vector2{0.5f, 0.5f}, Gfx::Vector2{0.5f, 0.0f});

    ExpectPicture(ReadAll(*target), 2, 2, [](int32_t x, int32_t y) { return Gradient(x + 2, y); });
}

TEST_F(BlitTest, EveryPassOfACallersMaterialDrawsTheQuadOnceEach)
{
    auto source = MakeSource(4, 4, Gradient);
    auto target = MakeTarget(4, 4);
    Gfx::Material material(Gfx::Shader::ForDefinition(&TwoPassDefinition()));
    ClearTarget(target.get(), Color32{0, 0, 0, 0});
    const uint64_t draws = Gl::GetDrawCount();

    // Scale and offset are ignored with a caller's material.
    Gl::Graphics::BlitTexture(source.get(), &material, -1, Gfx::Vector2{0.25f, 0.25f}, Gfx::Vector2{0.5f, 0.5f});

    EXPECT_EQ(Gl::GetDrawCount(), draws + 2);
    ExpectPicture(ReadAll(*target), 4, 4, [](int32_t x, int32_t y) {
        return Color32{Gradient(x, y).r, 128, 0, 255};
    }, 1);
}

TEST_F(BlitTest, OnePassOfACallersMaterialDrawsOnlyThatPass)
{
    auto source = MakeSource(4, 4, Gradient);
    auto target = MakeTarget(4, 4);
    Gfx::Material material(Gfx::Shader::ForDefinition(&TwoPassDefinition()));
    ClearTarget(target.get(), Color32{10, 20, 30, 40});
    const uint64_t draws = Gl::GetDrawCount();

    Gl::Graphics::BlitTexture(source.get(), &material, 1);

    EXPECT_EQ(Gl::GetDrawCount(), draws + 1);
    ExpectPicture(ReadAll(*target), 4, 4, [](int32_t, int32_t) { return Color32{10, 148, 30, 40}; }, 1);

    // A pass the shader does not have draws nothing.
    Gl::Graphics::BlitTexture(source.get(), &material, 2);
    EXPECT_EQ(Gl::GetDrawCount(), draws + 1);
}

TEST_F(BlitTest, TheMaterialKeepsTheLastSourceAsMainTex)
{
    auto first = MakeSource(4, 4, Gradient);
    auto second = MakeSource(4, 4, Gradient);
    auto target = MakeTarget(4, 4);
    Gfx::Material material(Gfx::Shader::ForDefinition(&TwoPassDefinition()));
    Gl::Graphics::SetRenderTarget(target.get());
    const int32_t mainTex = Gfx::Shader::PropertyToID("_MainTex");

    Gl::Graphics::BlitTexture(first.get(), &material, 0);
    Gl::Graphics::BlitTexture(second.get(), &material, 0);
    ASSERT_NE(material.GetProperties().Find(mainTex), nullptr);
    EXPECT_EQ(material.GetProperties().Find(mainTex)->texture, second.get());

    Gl::Graphics::BlitTexture(first.get(), nullptr, -1);
    const Gfx::MaterialPropertyValue* copySource = Gl::GetBlitCopyMaterial()->GetProperties().Find(mainTex);
    ASSERT_NE(copySource, nullptr);
    EXPECT_EQ(copySource->texture, first.get());
    // The scale and offset travel in the per-draw block, not in the material.
    EXPECT_FALSE(Gl::GetBlitCopyMaterial()->HasProperty(Gfx::Shader::PropertyToID("_MainTex_ST")));
}

TEST_F(BlitTest, TheMatricesAreLoadedForTheDrawAndRestoredAfterIt)
{
    auto source = MakeSource(2, 2, Gradient);
    auto target = MakeTarget(2, 2);
    Gl::Graphics::SetRenderTarget(target.get());
    const Matrix4x4 view = Matrix4x4::Translation(3, 4, 5);
    const Matrix4x4 projection = Matrix4x4::Scale(0.5f, 0.25f, 1);
    Gl::GL::LoadViewMatrix(view);
    Gl::GL::LoadProjectionMatrix(projection);
    const size_t depth = Gl::GL::MatrixStackDepth();

    Gl::Graphics::BlitTexture(source.get(), nullptr, -1);

    EXPECT_EQ(Gl::GL::GetMatrixState().view, view);
    EXPECT_EQ(Gl::GL::GetMatrixState().projection, projection);
    EXPECT_EQ(Gl::GL::MatrixStackDepth(), depth);
    // The blit still covered the whole target despite the caller's matrices.
    ExpectPicture(ReadAll(*target), 2, 2, Gradient);
    Gl::GL::LoadViewMatrix(Matrix4x4::Identity());
    Gl::GL::LoadProjectionMatrix(Matrix4x4::Identity());
}

TEST_F(BlitTest, BlitWithoutDestinationDrawsIntoTheCameraTargetOrTheScreen)
{
    auto source = MakeSource(4, 4, [](int32_t, int32_t) { return Color32{200, 100, 50, 255}; });
    auto cameraTarget = MakeTarget(4, 4);
    ClearTarget(cameraTarget.get(), Color32{0, 0, 0, 0});

    Gl::SetCameraTargetTexture(cameraTarget.get());
    Gl::Graphics::Blit(source.get(), nullptr);
    Gl::SetCameraTargetTexture(nullptr);
    EXPECT_EQ(Gl::RenderTargetSet::Get().colors.size(), 1u);
    ExpectPicture(ReadAll(*cameraTarget), 4, 4, [](int32_t, int32_t) { return Color32{200, 100, 50, 255}; });

    Gl::Graphics::Blit(source.get(), nullptr);
    EXPECT_TRUE(Gl::RenderTargetSet::Get().screen);
    ExpectPicture(ReadScreen(kScreenWidth, kScreenHeight), kScreenWidth, kScreenHeight,
                  [](int32_t, int32_t) { return Color32{200, 100, 50, 255}; });
}

TEST_F(BlitTest, BlittingARenderTextureOntoItselfGoesThroughATemporaryCopy)
{
    auto source = MakeSource(4, 4, Gradient);
    auto target = MakeTarget(4, 4);
    Gfx::Material mirror(Gfx::Shader::ForDefinition(&MirrorDefinition()));
    Gl::Graphics::SetRenderTarget(target.get());
    Gl::Graphics::BlitTexture(source.get(), nullptr, -1);
    Gl::Graphics::Blit(target.get(), target.get());  // warms the pool with the copy's texture
    ExpectPicture(ReadAll(*target), 4, 4, Gradient);
    const size_t pooled = Gfx::RenderTexture::GetTemporaryPoolSize();
    const size_t free = Gfx::RenderTexture::GetFreeTemporaryCount();

    // Mirroring in place would read texels it has already overwritten.
    Gl::Graphics::BlitWithMaterial(target.get(), target.get(), mirror, 0);

    EXPECT_EQ(Gfx::RenderTexture::GetTemporaryPoolSize(), pooled);
    EXPECT_EQ(Gfx::RenderTexture::GetFreeTemporaryCount(), free);
    ExpectPicture(ReadAll(*target), 4, 4, [](int32_t x, int32_t y) { return Gradient(3 - x, y); });
    ASSERT_EQ(Gl::RenderTargetSet::Get().colors.size(), 1u);
    EXPECT_EQ(Gl::RenderTargetSet::Get().colors[0].texture, target.get());
}

}  // namespace
