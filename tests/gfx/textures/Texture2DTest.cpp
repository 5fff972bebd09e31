#include <gtest/gtest.h>

#include <cstring>

#include "base/core/Exception.h"
#include "gfx/GraphicsDevice.h"
#include "tests/gfx/textures/GfxTestSupport.h"

using namespace Gfx;
using namespace GfxTest;

namespace {

class Texture2DTest : public GfxFixture {};

TEST_F(Texture2DTest, EachFormatStoresItsLayoutAndReadsBackWhatAShaderSees)
{
    struct Case {
        TextureFormat format;
        std::vector<uint8_t> stored;
        Color32 read;
        Color32 untouched;  // what zero bytes read as
    };
    const Color32 in{10, 20, 30, 40};
    const Case cases[] = {
        {TextureFormat::A8, {40}, {0, 0, 0, 40}, {0, 0, 0, 0}},
        {TextureFormat::RGB8, {10, 20, 30}, {10, 20, 30, 255}, {0, 0, 0, 255}},
        {TextureFormat::RGBA8, {10, 20, 30, 40}, {10, 20, 30, 40}, {0, 0, 0, 0}},
        {TextureFormat::R8, {10}, {10, 0, 0, 255}, {0, 0, 0, 255}},
        {TextureFormat::ARGB8, {40, 10, 20, 30}, {10, 20, 30, 40}, {0, 0, 0, 0}},
        {TextureFormat::LA8, {10, 40}, {10, 10, 10, 40}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        Texture2D texture(2, 2, c.format, false, false);
        texture.SetPixel32(1, 1, in);
        const auto& raw = texture.GetRawTextureData();
        const size_t at = 3 * c.stored.size();
        ASSERT_EQ(raw.size(), 4 * c.stored.size());
        EXPECT_TRUE(std::equal(c.stored.begin(), c.stored.end(), raw.begin() + static_cast<ptrdiff_t>(at)))
            << static_cast<int>(c.format);
        EXPECT_EQ(texture.GetPixel32(1, 1), c.read) << static_cast<int>(c.format);
        EXPECT_EQ(texture.GetPixel32(0, 0), c.untouched) << static_cast<int>(c.format);
    }
}

TEST_F(Texture2DTest, FloatFormatsKeepFloatsAndHalves)
{
    Texture2D half(1, 1, TextureFormat::RGBA16F, false, false);
    half.SetPixel(0, 0, {65504.0f, 65520.0f, 0x1p-25f, -0.0f});
    uint16_t bits[4];
    std::memcpy(bits, half.GetRawTextureData().data(), 8);
    EXPECT_EQ(bits[0], 0x7BFF);
    EXPECT_EQ(bits[1], 0x7C00);
    EXPECT_EQ(bits[2], 0x0000);
    EXPECT_EQ(bits[3], 0x8000);
    half.SetPixel(0, 0, {0.5f, 0x1p-24f, 1.0f / 3.0f, -2.0f});
    const Color back = half.GetPixel(0, 0);
    EXPECT_EQ(back.r, 0.5f);
    EXPECT_EQ(back.g, 0x1p-24f);  // smallest subnormal half survives
    EXPECT_NEAR(back.b, 1.0f / 3.0f, 1e-3);
    EXPECT_EQ(back.a, -2.0f);

    Texture2D single(1, 1, TextureFormat::R32F, false, false);
    single.SetPixel32(0, 0, {51, 1, 2, 3});
    EXPECT_EQ(single.GetPixel(0, 0).r, 51 / 255.0f);
    EXPECT_EQ(single.GetPixel32(0, 0), (Color32{51, 0, 0, 255}));
}

TEST_F(Texture2DTest, FloatColoursAreClampedAndRoundedHalfToEven)
{
    Texture2D texture(1, 1, TextureFormat::RGBA8, false, false);
    texture.SetPixel(0, 0, {1.5f, -0.2f, 0.5f, 1.0f});
    EXPECT_EQ(texture.GetPixel32(0, 0), (Color32{255, 0, 128, 255}));
}

TEST_F(Texture2DTest, ReadsClampCoordinatesAndWritesOutsideAreIgnored)
{
    Texture2D texture(4, 4, TextureFormat::RGBA8, false, false);
    texture.SetPixel32(0, 3, {1, 2, 3, 4});
    EXPECT_EQ(texture.GetPixel32(-5, 1000), (Color32{1, 2, 3, 4}));
    const auto before = texture.GetRawTextureData();
    for (auto [x, y] : {std::pair{-1, 0}, {0, -1}, {4, 0}, {0, 4}}) texture.SetPixel32(x, y, {9, 9, 9, 9});
    EXPECT_EQ(texture.GetRawTextureData(), before);
}

TEST_F(Texture2DTest, SetPixels32NeedsAFullImageAndIgnoresExtraEntries)
{
    Texture2D texture(3, 2, TextureFormat::RGBA8, false, false);
    texture.SetPixels32(PatternPixels(5));
    EXPECT_EQ(texture.GetPixels32(), std::vector<Color32>(6));
    auto seven = PatternPixels(7);
    texture.SetPixels32(seven);
    seven.pop_back();
    EXPECT_EQ(texture.GetPixels32(), seven);

    Texture2D argb(3, 2, TextureFormat::ARGB8, false, false);
    argb.SetPixels32(seven);
    EXPECT_EQ(argb.GetPixels32(), seven);
}

TEST_F(Texture2DTest, MipmapCountFollowsTheLargerSide)
{
    EXPECT_EQ(Texture2D(1, 1, TextureFormat::RGBA8, true, false).GetMipmapCount(), 1);
    EXPECT_EQ(Texture2D(256, 64, TextureFormat::RGBA8, true, false).GetMipmapCount(), 9);
    EXPECT_EQ(Texture2D(256, 64, TextureFormat::RGBA8, false, false).GetMipmapCount(), 1);
    EXPECT_EQ(Texture2D(0, -3, TextureFormat::RGBA8, false, false).GetWidth(), 1);
}

TEST_F(Texture2DTest, SizesWhoseBytesOverflowAreRefused)
{
    EXPECT_THROW(Texture2D(1 << 30, 1 << 30, TextureFormat::RGBA32F, false, false), OutOfMemoryException);
    EXPECT_THROW(Texture2D::CreateWithoutCpuCopy(0x7FFFFFFF, 0x7FFFFFFF, TextureFormat::RGBA32F, false, false),
                 OutOfMemoryException);
    Texture2D texture(1, 1, TextureFormat::RGBA8, false, false);
    EXPECT_THROW(texture.Reinitialize(1 << 30, 1 << 30, TextureFormat::RGBA32F, false), OutOfMemoryException);
    EXPECT_EQ(texture.GetWidth(), 1);
}

TEST_F(Texture2DTest, ApplyUploadsTheProcessorCopyAndKeepsTheGpuSideApart)
{
    Texture2D texture(4, 3, TextureFormat::RGBA8, false, false);
    const auto pixels = PatternPixels(12);
    texture.SetPixels32(pixels);
    EXPECT_FALSE(texture.HasGpuTexture());
    EXPECT_EQ(texture.GetGpuMemorySize(), 0);
    texture.Apply(false, false);
    EXPECT_TRUE(texture.HasGpuTexture());
    EXPECT_FALSE(texture.ArePixelsDirty());
    EXPECT_EQ(texture.GetGpuMemorySize(), 4 * 3 * 4);

    // A processor change is not seen on the GPU side until the next upload
    // (a copy reads the GPU side as it is; binding for a draw uploads).
    texture.SetPixel32(0, 0, {1, 1, 1, 1});
    RenderTexture target(4, 3, 0);
    Graphics::CopyTexture(&texture, 0, 0, 0, 0, 4, 3, &target, 0, 0, 0, 0);
    EXPECT_EQ(ReadAll(target), pixels);
    EXPECT_TRUE(texture.ArePixelsDirty());
    Graphics::Blit(&texture, &target);
    EXPECT_FALSE(texture.ArePixelsDirty());
    EXPECT_EQ(ReadAll(target)[0], (Color32{1, 1, 1, 1}));
}

TEST_F(Texture2DTest, NoLongerReadableFreesTheCopyButKeepsTheGpuPixels)
{
    Texture2D texture(2, 2, TextureFormat::RGBA8, false, false);
    const auto pixels = PatternPixels(4);
    texture.SetPixels32(pixels);
    texture.Apply(false, true);
    EXPECT_FALSE(texture.IsReadable());
    EXPECT_EQ(texture.GetCpuMemorySize(), 0);
    EXPECT_EQ(texture.GetPixels32(), std::vector<Color32>(4));
    texture.SetPixel32(0, 0, {5, 5, 5, 5});
    EXPECT_EQ(texture.GetPixel32(0, 0), Color32{});

    RenderTexture target(2, 2, 0);
    Graphics::Blit(&texture, &target);
    EXPECT_EQ(ReadAll(target), pixels);

    // Released, it comes back in GPU memory without content.
    texture.ReleaseGpuResources();
    EXPECT_FALSE(texture.HasGpuTexture());
    Graphics::ClearRenderTarget(false, true, {1, 0, 0, 1});
    Graphics::Blit(&texture, &target);
    EXPECT_EQ(ReadAll(target), std::vector<Color32>(4, Color32{255, 0, 0, 255}));
}

TEST_F(Texture2DTest, ReleasedGpuTextureIsRefilledFromTheCopyOnNextUse)
{
    const size_t before = Device().LiveObjectCount();
    Texture2D texture(2, 1, TextureFormat::LA8, false, false);
    texture.SetPixels32(std::vector<Color32>{{10, 0, 0, 20}, {30, 0, 0, 40}});
    texture.Apply(false, false);
    EXPECT_EQ(Device().LiveObjectCount(), before + 1);
    texture.ReleaseGpuResources();
    EXPECT_EQ(Device().LiveObjectCount(), before);
    EXPECT_TRUE(texture.ArePixelsDirty());
    EXPECT_TRUE(texture.IsSamplerDirty());
    EXPECT_NE(texture.GetNativeTexturePtr(), 0u);
    EXPECT_FALSE(texture.IsSamplerDirty());
    RenderTexture target(2, 1, 0);
    Graphics::Blit(&texture, &target);
    EXPECT_EQ(ReadAll(target), (std::vector<Color32>{{10, 10, 10, 20}, {30, 30, 30, 40}}));
}

TEST_F(Texture2DTest, RawUploadGoesStraightToTheGpuAndNeedsRgbaAndEnoughWords)
{
    auto texture = Texture2D::CreateWithoutCpuCopy(3, 2, TextureFormat::RGBA8, false, true);
    EXPECT_FALSE(texture->IsReadable());
    std::vector<uint32_t> words(6);
    for (size_t i = 0; i < words.size(); ++i) std::memcpy(&words[i], &PatternPixels(6)[i], 4);
    texture->UploadRgba32(words.data(), 5);
    EXPECT_FALSE(texture->HasGpuTexture());
    const uint32_t updates = texture->GetUpdateCount();
    texture->UploadRgba32(words.data(), words.size());
    EXPECT_TRUE(texture->HasGpuTexture());
    EXPECT_EQ(texture->GetUpdateCount(), updates + 1);
    RenderTexture target(3, 2, 0);
    Graphics::Blit(texture.get(), &target);
    EXPECT_EQ(ReadAll(target), PatternPixels(6));

    Texture2D wrongFormat(3, 2, TextureFormat::ARGB8, false, false);
    wrongFormat.UploadRgba32(PatternPixels(6).data(), 6);
    EXPECT_FALSE(wrongFormat.HasGpuTexture());
    EXPECT_TRUE(wrongFormat.IsReadable());
}

TEST_F(Texture2DTest, ReinitializeResizesKeepsBytesAndDropsTheGpuTexture)
{
    Texture2D texture(2, 1, TextureFormat::RGBA8, false, false);
    texture.SetPixels32(std::vector<Color32>{{1, 2, 3, 4}, {5, 6, 7, 8}});
    texture.Apply(false, true);
    EXPECT_FALSE(texture.Reinitialize(0, 5));
    EXPECT_TRUE(texture.HasGpuTexture());
    ASSERT_TRUE(texture.Reinitialize(2, 2));
    EXPECT_FALSE(texture.HasGpuTexture());
    EXPECT_TRUE(texture.IsReadable());
    EXPECT_EQ(texture.GetPixels32(), std::vector<Color32>(4));  // the copy was freed before
    texture.SetPixel32(1, 0, {5, 6, 7, 8});
    ASSERT_TRUE(texture.Reinitialize(3, 2));
    EXPECT_EQ(texture.GetPixel32(1, 0), (Color32{5, 6, 7, 8}));  // byte offsets stay, not pixel positions
    EXPECT_EQ(texture.GetPixels32().size(), 6u);
}

TEST_F(Texture2DTest, SamplerStateIsDirtyOnlyWhenAValueChanges)
{
    Texture2D texture(1, 1, TextureFormat::RGBA8, false, false);
    texture.GetNativeTexturePtr();
    ASSERT_FALSE(texture.IsSamplerDirty());
    texture.SetFilterMode(FilterMode::Bilinear);
    texture.SetWrapMode(WrapMode::Repeat);
    EXPECT_FALSE(texture.IsSamplerDirty());
    texture.SetWrapMode(WrapMode::Clamp);
    EXPECT_TRUE(texture.IsSamplerDirty());
    EXPECT_EQ(texture.GetWrapModeV(), WrapMode::Clamp);
}

TEST_F(Texture2DTest, ReadPixelsCopiesFromTheActiveTargetWithClipping)
{
    RenderTexture target(4, 4, 0);
    Texture2D source(4, 4, TextureFormat::RGBA8, false, false);
    source.SetPixels32(PatternPixels(16));
    source.Apply(false, false);
    Graphics::Blit(&source, &target);
    ASSERT_EQ(RenderTexture::GetActive(), &target);

    // Source x = -3 starts writing at destX + 3.
    Texture2D into(6, 2, TextureFormat::RGBA8, false, false);
    into.ReadPixels({-3.0f, 0.0f, 5.0f, 1.0f}, 0, 1);
    for (int x = 0; x < 6; ++x) {
        const Color32 expected = (x >= 3 && x < 5) ? Pattern(static_cast<size_t>(x - 3)) : Color32{};
        EXPECT_EQ(into.GetPixel32(x, 1), expected) << x;
        EXPECT_EQ(into.GetPixel32(x, 0), Color32{}) << x;
    }
    // A negative destination moves the source start; the target size limits the rest.
    Texture2D second(3, 3, TextureFormat::RGBA8, false, false);
    second.ReadPixels({1.7f, 2.2f, 10.0f, 10.0f}, -1, 0);
    EXPECT_EQ(second.GetPixel32(0, 0), Pattern(2 * 4 + 2));
    EXPECT_EQ(second.GetPixel32(1, 1), Pattern(3 * 4 + 3));
    EXPECT_EQ(second.GetPixel32(2, 0), Color32{});
    EXPECT_EQ(second.GetPixel32(0, 2), Color32{});
    EXPECT_TRUE(second.ArePixelsDirty());
    // Other formats take each pixel through their layout.
    Texture2D grey(1, 1, TextureFormat::LA8, false, false);
    grey.ReadPixels({1, 0, 1, 1}, 0, 0);
    EXPECT_EQ(grey.GetPixel32(0, 0), (Color32{Pattern(1).r, Pattern(1).r, Pattern(1).r, Pattern(1).a}));
    // Without an active target there is nothing to read.
    RenderTexture::SetActive(nullptr);
    Texture2D none(1, 1, TextureFormat::RGBA8, false, false);
    none.ReadPixels({0, 0, 1, 1}, 0, 0);
    EXPECT_EQ(none.GetPixel32(0, 0), Color32{});
}

TEST_F(Texture2DTest, LiveCountAndInstanceIdsFollowConstruction)
{
    const size_t live = Texture::GetLiveCount();
    uint32_t first;
    {
        Texture2D a(1, 1, TextureFormat::RGBA8, false, false);
        RenderTexture b(1, 1, 0);
        EXPECT_EQ(Texture::GetLiveCount(), live + 2);
        first = a.GetInstanceId();
        EXPECT_EQ(b.GetInstanceId(), first + 1);
    }
    EXPECT_EQ(Texture::GetLiveCount(), live);
}

}  // namespace
