// Command buffers on the software device (the GL device not started): the
// commands it can carry out, temporaries and globals included.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gfx/CommandBuffer.h"
#include "gfx/Graphics.h"
#include "gfx/Material.h"
#include "gfx/MaterialPropertyBlock.h"
#include "gfx/Mesh.h"
#include "gfx/Shader.h"
#include "gfx/Texture.h"
#include "gfx/gl/GlGraphics.h"
#include "gfx/gl/RenderTargets.h"

using namespace Gfx;

namespace {

// Runs the test with the software device, whatever earlier tests started.
class SoftwareCommandBuffer : public ::testing::Test {
protected:
    void SetUp() override
    {
        wasStarted_ = OpenGl::GraphicsDeviceInfo::Get().started;
        OpenGl::GraphicsDeviceInfo::Get().started = false;
    }
    void TearDown() override
    {
        RenderTexture::SetActive(nullptr);
        Graphics::SetViewport({});
        GetGlobalProperties().Clear();
        RenderTexture::DropFreeTemporaries();
        OpenGl::GraphicsDeviceInfo::Get().started = wasStarted_;
    }

private:
    bool wasStarted_ = false;
};

std::vector<Color32> ReadAllTexels(RenderTexture& target)
{
    std::vector<Color32> pixels(static_cast<size_t>(target.GetWidth()) * target.GetHeight());
    EXPECT_TRUE(
        target.ReadPixels(0, 0, target.GetWidth(), target.GetHeight(), reinterpret_cast<uint8_t*>(pixels.data())));
    return pixels;
}

TEST_F(SoftwareCommandBuffer, TemporariesCopiesAndClearsRunInOrder)
{
    auto a = std::make_shared<RenderTexture>(8, 4, 0);
    const int id = Shader::PropertyToID("_SoftwareTemporary");
    const auto temporary = RenderTargetIdentifier::FromTemporary(id);

    CommandBuffer buffer;
    buffer.SetRenderTarget(a);
    buffer.ClearRenderTarget(false, true, {1, 0, 0, 1});
    // Half the current target: 4 x 2.
    buffer.GetTemporaryRT(id, RenderTextureDescriptor(-2, -2));
    buffer.SetRenderTarget(temporary);
    buffer.ClearRenderTarget(false, true, {0, 1, 0, 1});
    buffer.CopyTexture(temporary, 0, 0, 4, 2, a, 4, 2);
    buffer.SetRenderTarget(a);
    // Meshes are not drawn by the software device; the command does nothing.
    auto mesh = std::make_shared<Mesh>();
    mesh->SetVertices(std::vector<Vector3>{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}});
    mesh->SetTriangles({0, 1, 2}, 0);
    buffer.DrawMesh(mesh, Matrix4x4::Identity(), std::make_shared<Material>(Shader::Find(kBlitCopyShaderName)));
    buffer.SetGlobalFloat(Shader::PropertyToID("_SoftwareFloat"), 3.0f);
    buffer.ExecuteCommands();

    EXPECT_EQ(RenderTexture::GetActive(), a.get());
    const auto pixels = ReadAllTexels(*a);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(pixels[static_cast<size_t>(y) * 8 + x],
                      (x >= 4 && y >= 2) ? (Color32{0, 255, 0, 255}) : (Color32{255, 0, 0, 255}))
                << x << "," << y;
    EXPECT_EQ(OpenGl::FindTemporaryRenderTarget(id), nullptr);
    EXPECT_EQ(GetGlobalProperties().Find(id), nullptr);
    const MaterialPropertyValue* value = GetGlobalProperties().Find(Shader::PropertyToID("_SoftwareFloat"));
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->vector.x, 3.0f);
}

TEST_F(SoftwareCommandBuffer, BlitsCopyAndMissingTargetsLogAndChangeNothing)
{
    auto source = std::make_shared<RenderTexture>(2, 2, 0);
    auto destination = std::make_shared<RenderTexture>(2, 2, 0);
    CommandBuffer buffer;
    buffer.SetRenderTarget(source);
    buffer.ClearRenderTarget(false, true, {0, 0, 1, 1});
    buffer.SetRenderTarget(destination);
    buffer.ClearRenderTarget(false, true, {1, 1, 1, 1});
    buffer.Blit(source, destination);
    buffer.SetRenderTarget(RenderTargetIdentifier::FromTemporary(Shader::PropertyToID("_SoftwareNone")));
    buffer.Blit(source, RenderTargetIdentifier::FromTemporary(Shader::PropertyToID("_SoftwareNone")));
    testing::internal::CaptureStderr();
    buffer.ExecuteCommands();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("CommandBuffer.SetRenderTarget: the target does not exist."), std::string::npos) << log;
    EXPECT_NE(log.find("CommandBuffer.Blit: the destination does not exist."), std::string::npos) << log;
    EXPECT_EQ(RenderTexture::GetActive(), destination.get());
    EXPECT_EQ(ReadAllTexels(*destination), std::vector<Color32>(4, Color32{0, 0, 255, 255}));
    EXPECT_EQ(ReadAllTexels(*source), std::vector<Color32>(4, Color32{0, 0, 255, 255}));
}

}  // namespace
