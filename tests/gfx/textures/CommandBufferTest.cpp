#include <gtest/gtest.h>

#include "gfx/CommandBuffer.h"
#include "gfx/Material.h"
#include "gfx/Shader.h"
#include "tests/gfx/textures/GfxTestSupport.h"

using namespace Gfx;
using namespace GfxTest;

namespace {

class CommandBufferTest : public GfxFixture {};

std::shared_ptr<RenderTexture> PatternTarget(int w, int h)
{
    auto target = std::make_shared<RenderTexture>(w, h, 0);
    Texture2D source(w, h, TextureFormat::RGBA8, false, false);
    source.SetPixels32(PatternPixels(static_cast<size_t>(w) * h));
    Graphics::Blit(&source, target.get());
    return target;
}

TEST_F(CommandBufferTest, RecordedCommandsRunInOrderOnlyWhenExecuted)
{
    auto source = PatternTarget(4, 4);
    auto destination = std::make_shared<RenderTexture>(4, 4, 0);
    CommandBuffer buffer("Vorbelin test");
    buffer.SetRenderTarget(destination);
    buffer.ClearRenderTarget(false, true, {1, 1, 1, 1});
    buffer.CopyTexture(source, 1, 1, 2, 2, destination, 0, 0);
    EXPECT_EQ(buffer.GetCommandCount(), 3u);
    EXPECT_FALSE(destination->IsCreated());

    Graphics::ExecuteCommandBuffer(buffer);
    EXPECT_EQ(RenderTexture::GetActive(), destination.get());
    auto pixels = ReadAll(*destination);
    EXPECT_EQ(pixels[0], Pattern(1 * 4 + 1));
    EXPECT_EQ(pixels[1 * 4 + 1], Pattern(2 * 4 + 2));
    EXPECT_EQ(pixels[2], (Color32{255, 255, 255, 255}));

    // Running again repeats the same work; Clear keeps the name.
    Graphics::ExecuteCommandBuffer(buffer);
    EXPECT_EQ(ReadAll(*destination), pixels);
    buffer.Clear();
    EXPECT_EQ(buffer.GetCommandCount(), 0u);
    EXPECT_EQ(buffer.GetName(), "Vorbelin test");
}

TEST_F(CommandBufferTest, IdentifiersKeepTheirTexturesAlive)
{
    auto target = std::make_shared<RenderTexture>(2, 2, 0);
    std::weak_ptr<RenderTexture> watch = target;
    CommandBuffer buffer;
    buffer.SetRenderTarget(RenderTargetIdentifier::FromRawTexture(target.get()));
    target.reset();
    EXPECT_FALSE(watch.expired());
    buffer.Clear();
    EXPECT_TRUE(watch.expired());

    RenderTexture unshared(2, 2, 0);
    const auto raw = RenderTargetIdentifier::FromRawTexture(&unshared);
    EXPECT_EQ(raw.kind, 1);
    EXPECT_FALSE(raw.owner);
    EXPECT_EQ(RenderTargetIdentifier(std::shared_ptr<Texture>()).kind, 0);
    EXPECT_EQ(RenderTargetIdentifier::FromRawTexture(nullptr).cubeFace, -1);
}

TEST_F(CommandBufferTest, ProceduralDrawsRunTheirProgramOverTheViewport)
{
    auto source = PatternTarget(4, 4);
    auto destination = std::make_shared<RenderTexture>(4, 4, 0);
    auto convert = std::make_shared<Material>(Shader::Find(kAlphaConvertShaderName));
    MaterialPropertyBlock block;
    block.SetTexture(Shader::PropertyToID("_MainTex"), source);

    CommandBuffer buffer;
    buffer.SetRenderTarget(destination);
    buffer.SetViewport({2, 0, 2, 4});
    buffer.DrawProcedural(Matrix4x4::Identity(), convert, 0, MeshTopology::Triangles, 6, 1, &block);
    block.Clear();  // the command holds its own copy
    Graphics::ExecuteCommandBuffer(buffer);

    const auto pixels = ReadAll(*destination);
    EXPECT_EQ(pixels[0], Color32{});  // outside the viewport
    // The source's 4 columns are squeezed into the viewport's 2.
    const Color32 in = Pattern(1 * 4 + 1);
    auto pm = [&](uint8_t c) { return static_cast<uint8_t>(in.a == 255 ? c : (c * in.a + 127) / 255); };
    EXPECT_EQ(pixels[1 * 4 + 2], (Color32{pm(in.r), pm(in.g), pm(in.b), in.a}));
    EXPECT_GT(destination->GetUpdateCount(), 0u);
}

TEST_F(CommandBufferTest, SurfaceBlitDrawsNothingAndMissingMaterialsRecordNothing)
{
    auto destination = PatternTarget(2, 2);
    CommandBuffer buffer;
    buffer.DrawProcedural(Matrix4x4::Identity(), nullptr, 0, MeshTopology::Triangles, 6);
    EXPECT_EQ(buffer.GetCommandCount(), 0u);

    // The surface blit program is carried by the GL backend only.
    auto blit = std::make_shared<Material>(Shader::Find(kSurfaceBlitShaderName));
    MaterialPropertyBlock block;
    block.SetTexture(Shader::PropertyToID("_MainTex"), PatternTarget(2, 2));
    buffer.SetRenderTarget(destination);
    buffer.DrawProcedural(Matrix4x4::Identity(), blit, 0, MeshTopology::Triangles, 6, 1, &block);
    Graphics::ExecuteCommandBuffer(buffer);
    EXPECT_EQ(ReadAll(*destination), PatternPixels(4));
}

TEST_F(CommandBufferTest, CommandsNamingMissingTexturesChangeNothing)
{
    auto destination = PatternTarget(2, 2);
    CommandBuffer buffer;
    buffer.SetRenderTarget(destination);
    buffer.CopyTexture(RenderTargetIdentifier::FromBuiltin(2), 0, 0, 1, 1, destination, 0, 0);
    buffer.Blit(destination, RenderTargetIdentifier::FromTemporary(7));
    Graphics::ExecuteCommandBuffer(buffer);
    EXPECT_EQ(ReadAll(*destination), PatternPixels(4));
}

TEST_F(CommandBufferTest, MatricesAreLoadedAndTheStackRestoresThem)
{
    const Matrix4x4 view = Matrix4x4::Identity();
    Matrix4x4 projection;
    projection[0] = 2.0f;
    projection[13] = -1.0f;
    GL::PushMatrix();
    CommandBuffer buffer;
    buffer.SetViewProjectionMatrices(view, projection);
    Graphics::ExecuteCommandBuffer(buffer);
    EXPECT_EQ(GL::GetProjectionMatrix(), projection);
    GL::PopMatrix();
    EXPECT_EQ(GL::GetProjectionMatrix(), Matrix4x4::Identity());
    GL::PopMatrix();  // unmatched: warns, keeps the matrices
    EXPECT_EQ(GL::GetProjectionMatrix(), Matrix4x4::Identity());

    const uint64_t invalidations = GL::InvalidateCount();
    GL::InvalidateState();
    EXPECT_EQ(GL::InvalidateCount(), invalidations + 1);
}

TEST_F(CommandBufferTest, DeviceFactsChangeWhenTheDeviceStarts)
{
    EXPECT_FALSE(Graphics::IsInitialized());
    EXPECT_EQ(GraphicsDeviceInfo::GetShaderLevel(), 0);
    EXPECT_EQ(GraphicsDeviceInfo::GetMaxTextureSize(), 4096);
    Graphics::Initialize();
    EXPECT_EQ(GraphicsDeviceInfo::GetShaderLevel(), 35);
    EXPECT_EQ(GraphicsDeviceInfo::GetMaxTextureSize(), 16384);
    Graphics::Shutdown();
    EXPECT_EQ(GraphicsDeviceInfo::GetShaderLevel(), 0);
}

}  // namespace
