#include <gtest/gtest.h>

#include <vector>

#include "gfx/Graphics.h"
#include "gfx/GraphicsDevice.h"
#include "gfx/gl/GlDevice.h"
#include "tests/gfx/gltargets/GlTargetFixture.h"

namespace {

using namespace Gfx::OpenGl;
using namespace GlTargetTest;
using Gfx::Color32;
using Gfx::RenderTexture;

Rgba Bytes(Color32 c) { return {c.r, c.g, c.b, c.a}; }

using GlDeviceTest = GlTargetsTest;

TEST_F(GlDeviceTest, StartedGlDeviceIsTheDeviceOfTheTextures)
{
    EXPECT_EQ(&Gfx::Device(), &GlDevice());
    EXPECT_EQ(GlDeviceIfStarted(), &GlDevice());
    EXPECT_NE(&Gfx::SoftwareGraphicsDevice(), &GlDevice());

    // Its framebuffer is a GL framebuffer with the texture's storage.
    auto target = MakeTarget(4, 3);
    glBindFramebuffer(GL_FRAMEBUFFER, target->GetFramebuffer(0, -1));
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    RenderTexture::NoteForeignBinding();
    int32_t width = 0, height = 0;
    GlDevice().GetTextureSize(target->GetNativeTexturePtr(), width, height);
    EXPECT_EQ(width, 4);
    EXPECT_EQ(height, 3);
}

TEST_F(GlDeviceTest, NamesMadeByTheSoftwareDeviceAreServedByIt)
{
    Gfx::GraphicsDevice& software = Gfx::SoftwareGraphicsDevice();
    const uint32_t name = software.CreateObject(Gfx::GpuObjectKind::Texture, 2, 1);
    const Color32 pixels[2] = {{1, 2, 3, 4}, {5, 6, 7, 8}};
    GlDevice().AllocateTexture(name, 2, 1, pixels);
    Color32 read[2] = {};
    ASSERT_TRUE(software.ReadTexture(name, 0, 0, 2, 1, read));
    EXPECT_EQ(Bytes(read[1]), Bytes(pixels[1]));
    ASSERT_TRUE(GlDevice().ReadTexture(name, 0, 0, 2, 1, read));
    EXPECT_EQ(Bytes(read[0]), Bytes(pixels[0]));
    EXPECT_TRUE(GlDevice().ObjectExists(name));
    GlDevice().DeleteObject(name);
    EXPECT_FALSE(software.ObjectExists(name));
}

TEST_F(GlDeviceTest, TexturesRejectRectanglesOutsideTheirStorage)
{
    Gfx::GraphicsDevice& device = GlDevice();
    const uint32_t name = device.CreateObject(Gfx::GpuObjectKind::Texture, 3, 2);
    device.AllocateTexture(name, 3, 2, nullptr);
    std::vector<Color32> buffer(16);
    struct Case {
        int32_t x, y, width, height;
        bool inside;
    };
    for (const Case& c : {Case{0, 0, 3, 2, true}, Case{2, 1, 1, 1, true}, Case{-1, 0, 1, 1, false},
                          Case{0, 0, 4, 1, false}, Case{0, 2, 1, 1, false}, Case{1, 1, 0, 1, false},
                          Case{INT32_MAX, 0, 1, 1, false}}) {
        EXPECT_EQ(device.WriteTexture(name, c.x, c.y, c.width, c.height, buffer.data()), c.inside) << c.x << "," << c.y;
        EXPECT_EQ(device.ReadTexture(name, c.x, c.y, c.width, c.height, buffer.data()), c.inside);
    }
    int32_t width = 0, height = 0;
    device.GetTextureSize(name, width, height);
    EXPECT_EQ(width, 3);
    EXPECT_EQ(height, 2);
    // New storage reads as zeros.
    ASSERT_TRUE(device.ReadTexture(name, 0, 0, 3, 2, buffer.data()));
    for (int i = 0; i < 6; ++i) EXPECT_EQ(Bytes(buffer[static_cast<size_t>(i)]), (Rgba{0, 0, 0, 0}));
    device.DeleteObject(name);
    EXPECT_FALSE(device.ObjectExists(name));
}

TEST_F(GlDeviceTest, SoftwareLayerOperationsWorkOnGlTextures)
{
    // Bottom row first.
    const std::vector<Color32> texels = {{10, 20, 30, 255}, {40, 50, 60, 255}, {70, 80, 90, 255}, {100, 110, 120, 130}};
    auto image = std::make_shared<Gfx::Texture2D>(2, 2, Gfx::TextureFormat::RGBA8, false, false);
    image->SetPixels32(texels);
    image->Apply(false, false);

    auto target = MakeTarget(4, 4);
    Gfx::RenderTexture::SetActive(target.get());
    Gfx::Graphics::ClearRenderTarget(false, true, Gfx::Color{1, 0, 0, 1});
    for (const Rgba& pixel : ReadAll(*target)) EXPECT_EQ(pixel, (Rgba{255, 0, 0, 255}));

    // A copy into the top-right corner leaves the rest.
    Gfx::Graphics::CopyTexture(image.get(), 0, 0, 0, 0, 2, 2, target.get(), 0, 0, 2, 2);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x) {
            const bool copied = x >= 2 && y >= 2;
            const Rgba expected = copied ? Bytes(texels[static_cast<size_t>((y - 2) * 2 + (x - 2))]) : Rgba{255, 0, 0, 255};
            EXPECT_EQ(PixelAt(*target, x, y), expected) << x << "," << y;
        }

    // The built-in copy stretches each texel over 2x2 pixels.
    Gfx::Graphics::Blit(image.get(), target.get());
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x)
            EXPECT_EQ(PixelAt(*target, x, y), Bytes(texels[static_cast<size_t>((y / 2) * 2 + x / 2)])) << x << "," << y;
    Gfx::RenderTexture::SetActive(nullptr);
}

TEST_F(GlDeviceTest, RenderTextureFilterModeReachesGl)
{
    // Left texel red, right texel blue; sampled on their shared edge.
    auto source = MakeTarget(2, 1);
    Graphics::SetRenderTarget(source.get());
    Graphics::SetViewport(0, 0, 1, 1);
    GL::Clear(ClearColor, Gfx::Color{1, 0, 0, 1}, 1.0f, 0);
    Graphics::SetViewport(1, 0, 1, 1);
    GL::Clear(ClearColor, Gfx::Color{0, 0, 1, 1}, 1.0f, 0);

    TestProgram sample(kFullViewportVertex, R"(
uniform sampler2D u_Image;
out vec4 fragColor;
void main() { fragColor = texture(u_Image, vec2(0.5, 0.5)); }
)");
    auto probe = MakeTarget(1, 1);
    struct Case {
        Gfx::FilterMode filter;
        bool blended;
    };
    for (const Case& c : {Case{Gfx::FilterMode::Bilinear, true}, Case{Gfx::FilterMode::Point, false},
                          Case{Gfx::FilterMode::Trilinear, true}}) {
        source->SetFilterMode(c.filter);
        Graphics::SetRenderTarget(probe.get());
        GlStateCache::Get().BindTexture(0, GL_TEXTURE_2D, source->GetNativeTexturePtr());
        EXPECT_FALSE(source->IsSamplerDirty());
        sample.Use();
        glUniform1f(glGetUniformLocation(sample.Name(), "u_Depth"), 0.0f);
        glUniform1i(glGetUniformLocation(sample.Name(), "u_Image"), 0);
        Graphics::DrawProceduralNow(Gfx::MeshTopology::Triangles, 3, 1);
        const Rgba pixel = PixelAt(*probe, 0, 0);
        if (c.blended) {
            EXPECT_NEAR(pixel[0], 128, 2) << static_cast<int>(c.filter);
            EXPECT_NEAR(pixel[2], 128, 2);
        } else {
            EXPECT_TRUE(pixel == (Rgba{255, 0, 0, 255}) || pixel == (Rgba{0, 0, 255, 255}));
        }
    }
}

TEST_F(GlDeviceTest, CubeRenderTextureFacesAreSeparateTargets)
{
    auto cube = std::make_shared<RenderTexture>(4, 4, 0);
    cube->SetDimension(Gfx::TextureDimension::Cube);
    ASSERT_TRUE(cube->Create());
    EXPECT_EQ(cube->GetDimension(), Gfx::TextureDimension::Cube);
    const Gfx::Color colors[6] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 0, 1}, {0, 1, 1, 1}, {1, 0, 1, 1}};
    for (int32_t face = 0; face < 6; ++face) {
        Graphics::SetRenderTarget(cube.get(), 0, face);
        GL::Clear(ClearColor, colors[face], 1.0f, 0);
    }
    Graphics::SetRenderTarget(nullptr);
    for (int32_t face = 0; face < 6; ++face) {
        const uint32_t framebuffer = cube->GetFramebuffer(0, face);
        ASSERT_NE(framebuffer, 0u);
        EXPECT_EQ(cube->GetFramebuffer(0, face), framebuffer);  // made once
        glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
        Rgba pixel{};
        glReadPixels(1, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
        EXPECT_EQ(pixel, ToBytes(colors[face])) << face;
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    RenderTexture::NoteForeignBinding();
}

TEST_F(GlDeviceTest, DepthOnlyRenderTextureServesAsTheDepthTargetOfASet)
{
    auto color = MakeTarget(4, 4);
    auto depth = std::make_shared<RenderTexture>(4, 4, 24, Gfx::RenderTextureFormat::Depth);
    ASSERT_TRUE(depth->Create());
    EXPECT_FALSE(depth->HasColorFormat());
    RenderTargetEntry colorEntry;
    colorEntry.texture = color.get();
    RenderTargetEntry depthEntry;
    depthEntry.texture = depth.get();
    Graphics::SetRenderTargets(&colorEntry, 1, &depthEntry, false);
    GL::Clear(ClearColor | ClearDepth, Gfx::Color{1, 0, 0, 1}, 0.5f, 0);
    GlStateCache::Get().SetDepth(true, GL_LESS, false);
    DrawSolid(Gfx::Color{0, 1, 0, 1}, 0.5f);  // behind
    EXPECT_EQ(PixelAt(*color, 1, 1), (Rgba{255, 0, 0, 255}));
    DrawSolid(Gfx::Color{0, 0, 1, 1}, -0.5f);  // in front
    EXPECT_EQ(PixelAt(*color, 1, 1), (Rgba{0, 0, 255, 255}));

    // Depth alone: the set draws into the depth texture only.
    Graphics::SetRenderTargets(nullptr, 0, &depthEntry, false);
    EXPECT_FALSE(RenderTargetSet::Get().screen);
    EXPECT_EQ(RenderTexture::GetActive(), depth.get());
    EXPECT_EQ(GetRenderTargetWidth(), 4);
}

}  // namespace
