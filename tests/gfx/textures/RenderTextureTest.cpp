#include <gtest/gtest.h>

#include <memory>

#include "gfx/GraphicsDevice.h"
#include "tests/gfx/textures/GfxTestSupport.h"

using namespace Gfx;
using namespace GfxTest;

namespace {

class RenderTextureTest : public GfxFixture {};

// Fills a target with Pattern(i) for pixel index i, rows bottom-up.
void FillWithPattern(RenderTexture& target)
{
    Texture2D source(target.GetWidth(), target.GetHeight(), TextureFormat::RGBA8, false, false);
    source.SetPixels32(PatternPixels(static_cast<size_t>(target.GetWidth()) * target.GetHeight()));
    source.Apply(false, false);
    Graphics::Blit(&source, &target);
}

TEST_F(RenderTextureTest, ConstructionMakesNoGpuObjectsAndMapsDepthBits)
{
    const std::pair<int, int> depths[] = {{-1, 0}, {0, 0}, {1, 16}, {16, 16}, {17, 24}, {24, 24}, {25, 32}, {99, 32}};
    const size_t objects = Device().LiveObjectCount();
    for (auto [bits, expected] : depths) {
        RenderTexture target(8, 4, bits);
        EXPECT_EQ(target.GetDepthBits(), expected) << bits;
        EXPECT_FALSE(target.IsCreated());
        EXPECT_EQ(target.GetAntiAliasing(), 1);
        EXPECT_EQ(target.GetWrapModeU(), WrapMode::Clamp);
        EXPECT_EQ(target.GetMipmapCount(), 1);
    }
    EXPECT_EQ(Device().LiveObjectCount(), objects);
    EXPECT_TRUE(RenderTexture(1, 1, 0, RenderTextureFormat::RGBA8, 2).IsSRGB());
    EXPECT_FALSE(RenderTexture(1, 1, 0, RenderTextureFormat::RGBA8, 1).IsSRGB());
}

TEST_F(RenderTextureTest, CreateAndDestroyMakeAndFreeEveryGpuObject)
{
    const size_t objects = Device().LiveObjectCount();
    RenderTexture target(16, 8, 24);
    ASSERT_TRUE(target.Create());
    EXPECT_TRUE(target.IsCreated());
    EXPECT_EQ(Device().LiveObjectCount(), objects + 3);  // colour, framebuffer, depth
    EXPECT_TRUE(target.Create());
    EXPECT_EQ(Device().LiveObjectCount(), objects + 3);
    const uint64_t bindings = RenderTexture::BindingCounter();
    target.Destroy();
    EXPECT_FALSE(target.IsCreated());
    EXPECT_EQ(Device().LiveObjectCount(), objects);
    EXPECT_GT(RenderTexture::BindingCounter(), bindings);
    // The next use makes them again, with fresh (transparent) content.
    EXPECT_NE(target.GetNativeTexturePtr(), 0u);
    EXPECT_TRUE(target.IsCreated());
    {
        RenderTexture dropped(4, 4, 0);
        dropped.Create();
        EXPECT_EQ(Device().LiveObjectCount(), objects + 5);
    }
    EXPECT_EQ(Device().LiveObjectCount(), objects + 3);
}

TEST_F(RenderTextureTest, TargetsLargerThanTheDeviceAllowsAreNotCreated)
{
    EXPECT_EQ(GraphicsDeviceInfo::GetMaxTextureSize(), 4096);
    RenderTexture wide(4097, 1, 0);
    EXPECT_FALSE(wide.Create());
    EXPECT_FALSE(wide.IsCreated());
    uint8_t pixel[4];
    EXPECT_FALSE(wide.ReadPixels(0, 0, 1, 1, pixel));
    Graphics::Initialize();
    EXPECT_TRUE(wide.Create());
}

TEST_F(RenderTextureTest, ReadsRectanglesBottomUp)
{
    RenderTexture target(5, 4, 0);
    FillWithPattern(target);
    std::vector<Color32> rect(3 * 2);
    ASSERT_TRUE(target.ReadPixels(1, 2, 3, 2, reinterpret_cast<uint8_t*>(rect.data())));
    for (int row = 0; row < 2; ++row)
        for (int col = 0; col < 3; ++col)
            EXPECT_EQ(rect[static_cast<size_t>(row * 3 + col)], Pattern(static_cast<size_t>((2 + row) * 5 + 1 + col)))
                << col << "," << row;
}

TEST_F(RenderTextureTest, RectanglesOutsideTheTargetAreRefused)
{
    RenderTexture target(5, 4, 0);
    FillWithPattern(target);
    struct Case {
        int x, y, w, h;
    };
    const Case refused[] = {{-1, 0, 1, 1}, {0, -1, 1, 1}, {0, 0, 0, 1}, {0, 0, 1, 0},
                            {4, 0, 2, 1},  {0, 3, 1, 2},  {5, 0, 1, 1}, {0, 0, 6, 4},
                            {1, 1, 0x7FFFFFFF, 1}, {1, 1, 1, 0x7FFFFFFF}};
    std::vector<uint8_t> buffer(5 * 4 * 4, 0xAB);
    for (const Case& c : refused) {
        EXPECT_FALSE(target.ReadPixels(c.x, c.y, c.w, c.h, buffer.data())) << c.x << "," << c.y << " " << c.w << "x" << c.h;
    }
    EXPECT_EQ(buffer, std::vector<uint8_t>(5 * 4 * 4, 0xAB));
    EXPECT_TRUE(target.ReadPixels(4, 3, 1, 1, buffer.data()));
    EXPECT_FALSE(target.ReadPixels(0, 0, 1, 1, nullptr));
}

TEST_F(RenderTextureTest, FloatAndDepthOnlyTargetsCannotBeRead)
{
    uint8_t pixel[4];
    for (auto format : {RenderTextureFormat::R32F, RenderTextureFormat::RGBA16F, RenderTextureFormat::RGBA32F,
                        RenderTextureFormat::R16F, RenderTextureFormat::Depth}) {
        RenderTexture target(2, 2, 0, format);
        EXPECT_FALSE(target.ReadPixels(0, 0, 1, 1, pixel)) << static_cast<int>(format);
    }
    RenderTexture r8(2, 2, 0, RenderTextureFormat::R8);
    EXPECT_TRUE(r8.ReadPixels(0, 0, 1, 1, pixel));
}

TEST_F(RenderTextureTest, ClearFillsTheActiveTarget)
{
    RenderTexture target(3, 2, 24);
    RenderTexture::SetActive(&target);
    Graphics::ClearRenderTarget(true, true, {0.5f, 1.0f, 0.0f, 0.2f});
    EXPECT_EQ(ReadAll(target), std::vector<Color32>(6, Color32{128, 255, 0, 51}));
    Graphics::ClearRenderTarget(true, false, {0, 0, 0, 0});  // depth only: colour stays
    EXPECT_EQ(ReadAll(target), std::vector<Color32>(6, Color32{128, 255, 0, 51}));
}

TEST_F(RenderTextureTest, SaveAndRestoreActiveTarget)
{
    auto shared = std::make_shared<RenderTexture>(2, 2, 0);
    RenderTexture plain(2, 2, 0);

    RenderTexture::SetActive(shared.get());
    EXPECT_TRUE(shared->IsCreated());
    auto state = RenderTexture::SaveActive();
    RenderTexture::SetActive(&plain);
    RenderTexture::RestoreActive(state);
    EXPECT_EQ(RenderTexture::GetActive(), shared.get());

    // A shared target that died meanwhile restores the window.
    state = RenderTexture::SaveActive();
    RenderTexture::SetActive(&plain);
    shared.reset();
    RenderTexture::RestoreActive(state);
    EXPECT_EQ(RenderTexture::GetActive(), nullptr);

    // A target that is not shared-owned is restored as it was saved.
    RenderTexture::SetActive(&plain);
    state = RenderTexture::SaveActive();
    RenderTexture::SetActive(nullptr);
    RenderTexture::RestoreActive(state);
    EXPECT_EQ(RenderTexture::GetActive(), &plain);

    // Destroying the active target leaves the window active.
    {
        RenderTexture temporary(1, 1, 0);
        RenderTexture::SetActive(&temporary);
    }
    EXPECT_EQ(RenderTexture::GetActive(), nullptr);
}

TEST_F(RenderTextureTest, GpuMemoryEstimateCountsFormatDepthMipsAndSamples)
{
    struct Case {
        int w, h, depth;
        RenderTextureFormat format;
        int samples;
        bool mips;
        int64_t bytes;
    };
    const Case cases[] = {
        {100, 50, 0, RenderTextureFormat::RGBA8, 1, false, 100 * 50 * 4},
        {100, 50, 24, RenderTextureFormat::RGBA8, 1, false, 100 * 50 * 8},
        {100, 50, 0, RenderTextureFormat::RGBA16F, 1, false, 100 * 50 * 8},
        {100, 50, 0, RenderTextureFormat::RGBA32F, 1, false, 100 * 50 * 16},
        {96, 48, 0, RenderTextureFormat::RGBA8, 1, true, 96 * 48 * 4 + 96 * 48 * 4 / 3},
        {100, 50, 16, RenderTextureFormat::RGBA8, 4, false, 100 * 50 * 8 * 5},
    };
    for (const Case& c : cases) {
        RenderTexture target(c.w, c.h, c.depth, c.format);
        target.SetAntiAliasing(c.samples);
        target.SetUseMipMap(c.mips);
        EXPECT_EQ(target.GetGpuMemorySize(), c.bytes) << c.w << "x" << c.h << " depth " << c.depth;
    }
}

TEST_F(RenderTextureTest, ChangingSamplesOfACreatedTargetRebuildsIt)
{
    RenderTexture target(4, 4, 0);
    FillWithPattern(target);
    target.SetAntiAliasing(0);
    EXPECT_EQ(target.GetAntiAliasing(), 1);
    EXPECT_EQ(ReadAll(target), PatternPixels(16));  // no change, no work
    target.SetAntiAliasing(4);
    EXPECT_EQ(target.GetAntiAliasing(), 4);
    EXPECT_TRUE(target.IsCreated());
    EXPECT_EQ(ReadAll(target), std::vector<Color32>(16));
}

TEST_F(RenderTextureTest, CopyTextureMovesRectanglesBetweenGpuSides)
{
    RenderTexture source(4, 4, 0);
    FillWithPattern(source);
    RenderTexture destination(3, 3, 0);
    Graphics::CopyTexture(&source, 0, 0, 1, 2, 2, 2, &destination, 0, 0, 1, 0);
    const auto pixels = ReadAll(destination);
    EXPECT_EQ(pixels[0 * 3 + 1], Pattern(2 * 4 + 1));
    EXPECT_EQ(pixels[1 * 3 + 2], Pattern(3 * 4 + 2));
    EXPECT_EQ(pixels[0], Color32{});
    EXPECT_EQ(pixels[2 * 3 + 1], Color32{});
    // Rectangles leaving either side, other levels and textures without a
    // GPU texture copy nothing.
    Graphics::CopyTexture(&source, 0, 0, 3, 3, 2, 2, &destination, 0, 0, 0, 0);
    Graphics::CopyTexture(&source, 0, 0, 0, 0, 2, 2, &destination, 0, 0, 2, 2);
    Graphics::CopyTexture(&source, 0, 1, 0, 0, 1, 1, &destination, 0, 0, 0, 0);
    Texture2D cpuOnly(4, 4, TextureFormat::RGBA8, false, false);
    Graphics::CopyTexture(&cpuOnly, 0, 0, 0, 0, 1, 1, &destination, 0, 0, 0, 0);
    EXPECT_EQ(ReadAll(destination), pixels);
}

TEST_F(RenderTextureTest, BlitStretchesAndABlitOntoItselfKeepsThePicture)
{
    Texture2D small(2, 1, TextureFormat::RGBA8, false, false);
    small.SetPixels32(std::vector<Color32>{{1, 1, 1, 1}, {2, 2, 2, 2}});
    RenderTexture wide(4, 2, 0);
    Graphics::Blit(&small, &wide);
    EXPECT_EQ(ReadAll(wide), (std::vector<Color32>{{1, 1, 1, 1}, {1, 1, 1, 1}, {2, 2, 2, 2}, {2, 2, 2, 2},
                                                   {1, 1, 1, 1}, {1, 1, 1, 1}, {2, 2, 2, 2}, {2, 2, 2, 2}}));
    const uint32_t updates = wide.GetUpdateCount();
    RenderTexture target(3, 3, 0);
    FillWithPattern(target);
    Graphics::Blit(&target, &target);
    EXPECT_EQ(ReadAll(target), PatternPixels(9));
    EXPECT_EQ(RenderTexture::GetActive(), &target);
    EXPECT_GT(wide.GetUpdateCount(), 0u);
    EXPECT_EQ(wide.GetUpdateCount(), updates);
}

}  // namespace
