// The GL-free parts of the textures: half floats, the greyscale check, cube
// faces on the processor side, the live-texture reports and the default
// textures' texels.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "gfx/Texture.h"
#include "gfx/gl/ShaderDefaults.h"

namespace {

using namespace Gfx;

TEST(HalfFloatTest, FloatToHalfRoundsSaturatesAndFlushesAsBinary16)
{
    struct Case {
        float value;
        uint16_t half;
    };
    const float tiny = std::ldexp(1.0f, -25);
    const Case cases[] = {
        {1.0f, 0x3C00},
        {-2.0f, 0xC000},
        {65504.0f, 0x7BFF},                  // largest half
        {65519.0f, 0x7BFF},                  // rounds down to it
        {65520.0f, 0x7C00},                  // rounds past it: infinity
        {1e9f, 0x7C00},
        {-1e9f, 0xFC00},
        {tiny, 0x0000},                      // exactly half the smallest subnormal: tie to even zero
        {std::nextafter(tiny, 1.0f), 0x0001},
        {std::ldexp(1.0f, -24), 0x0001},     // smallest subnormal
        {std::ldexp(3.0f, -24), 0x0003},
        {std::ldexp(1.0f, -14), 0x0400},     // smallest normal
        {-0.0f, 0x8000},
        {1.0f + std::ldexp(1.0f, -11), 0x3C00},        // tie, even stays
        {1.0f + 3 * std::ldexp(1.0f, -11), 0x3C02},    // tie, odd rounds up
        {std::numeric_limits<float>::infinity(), 0x7C00},
        {-std::numeric_limits<float>::infinity(), 0xFC00},
        {std::numeric_limits<float>::quiet_NaN(), 0x7E00},
        {-std::numeric_limits<float>::quiet_NaN(), 0xFE00},
    };
    for (const Case& c : cases) EXPECT_EQ(FloatToHalf(c.value), c.half) << c.value;
}

TEST(HalfFloatTest, HalfToFloatWidensSubnormalsAndKeepsSpecials)
{
    EXPECT_EQ(HalfToFloat(0x3C00), 1.0f);
    EXPECT_EQ(HalfToFloat(0x7BFF), 65504.0f);
    EXPECT_EQ(HalfToFloat(0x0001), std::ldexp(1.0f, -24));
    EXPECT_EQ(HalfToFloat(0x03FF), std::ldexp(1023.0f, -24));
    EXPECT_EQ(std::bit_cast<uint32_t>(HalfToFloat(0x8000)), 0x80000000u);
    EXPECT_EQ(HalfToFloat(0xFC00), -std::numeric_limits<float>::infinity());
    // The payload of a NaN survives.
    EXPECT_EQ(std::bit_cast<uint32_t>(HalfToFloat(0x7C01)), 0x7F802000u);
    // Every finite half comes back from its float unchanged.
    for (uint32_t h = 0; h < 0x10000; ++h) {
        if ((h & 0x7C00) == 0x7C00) continue;
        ASSERT_EQ(FloatToHalf(HalfToFloat(static_cast<uint16_t>(h))), h) << h;
    }
}

TEST(GreyscaleTest, EqualRgbChannelsAreGreyWhateverTheAlpha)
{
    const std::vector<Color32> grey = {{0, 0, 0, 0}, {7, 7, 7, 200}, {255, 255, 255, 1}};
    EXPECT_TRUE(IsGreyscaleRgba32(grey.data(), grey.size()));
    EXPECT_TRUE(IsGreyscaleRgba32(nullptr, 0));
    for (const Color32 odd : {Color32{1, 0, 0, 0}, Color32{0, 1, 0, 0}, Color32{0, 0, 1, 0}}) {
        std::vector<Color32> pixels = grey;
        pixels.push_back(odd);
        EXPECT_FALSE(IsGreyscaleRgba32(pixels.data(), pixels.size()));
        // Only the first count pixels are looked at.
        EXPECT_TRUE(IsGreyscaleRgba32(pixels.data(), grey.size()));
    }
}

TEST(CubemapTest, ConstructionMakesSixZeroFacesWithClampAndNoGpuObject)
{
    Cubemap cube(0, TextureFormat::RGBA16F, true);
    EXPECT_EQ(cube.GetWidth(), 1);
    EXPECT_EQ(cube.GetHeight(), 1);
    EXPECT_EQ(cube.GetDimension(), TextureDimension::Cube);
    EXPECT_EQ(cube.GetWrapModeU(), WrapMode::Clamp);
    EXPECT_EQ(cube.GetWrapModeW(), WrapMode::Clamp);
    EXPECT_TRUE(cube.ArePixelsDirty());
    EXPECT_TRUE(cube.IsReadable());
    EXPECT_FALSE(cube.HasGpuTexture());
    EXPECT_EQ(cube.GetCpuMemorySize(), 0);
    for (int face = 0; face < 6; ++face) EXPECT_EQ(cube.GetFaceData(face), std::vector<uint8_t>(8, 0));
    EXPECT_TRUE(cube.GetFaceData(6).empty());
    EXPECT_EQ(Cubemap(256, TextureFormat::RGBA8, true).GetMipmapCount(), 9);
    EXPECT_EQ(Cubemap(256, TextureFormat::RGBA8, false).GetMipmapCount(), 1);
}

TEST(CubemapTest, SetPixelStoresEachFormatsLayoutInItsFaceOnly)
{
    const Color colour{1.5f, 0.5f, -0.25f, 0.2f};  // bytes 255, 128, 0, 51
    auto floats = [](std::initializer_list<float> values) {
        std::vector<uint8_t> bytes(values.size() * 4);
        std::memcpy(bytes.data(), std::data(values), bytes.size());
        return bytes;
    };
    auto halves = [](std::initializer_list<uint16_t> values) {
        std::vector<uint8_t> bytes(values.size() * 2);
        std::memcpy(bytes.data(), std::data(values), bytes.size());
        return bytes;
    };
    struct Case {
        TextureFormat format;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {TextureFormat::A8, {51}},
        {TextureFormat::RGB8, {255, 128, 0}},
        {TextureFormat::RGBA8, {255, 128, 0, 51}},
        {TextureFormat::R8, {255}},
        {TextureFormat::ARGB8, {51, 255, 128, 0}},
        {TextureFormat::R32F, floats({1.5f})},
        {TextureFormat::RGBA32F, floats({1.5f, 0.5f, -0.25f, 0.2f})},
        {TextureFormat::RGBA16F, halves({0x3E00, 0x3800, 0xB400, 0x3266})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.format));
        Cubemap cube(2, c.format, false);
        cube.Apply(false, false);  // software device: clears the pending flag
        EXPECT_FALSE(cube.ArePixelsDirty());
        cube.SetPixel(3, 1, 0, colour);
        EXPECT_TRUE(cube.ArePixelsDirty());
        const size_t bpp = c.bytes.size();
        const std::vector<uint8_t>& face = cube.GetFaceData(3);
        EXPECT_EQ(std::vector<uint8_t>(face.begin() + bpp, face.begin() + 2 * bpp), c.bytes);
        EXPECT_EQ(std::vector<uint8_t>(face.begin(), face.begin() + bpp), std::vector<uint8_t>(bpp, 0));
        for (int other : {0, 1, 2, 4, 5}) EXPECT_EQ(cube.GetFaceData(other), std::vector<uint8_t>(4 * bpp, 0));
    }
}

TEST(CubemapTest, WritesOutsideTheFacesAreIgnored)
{
    Cubemap cube(2, TextureFormat::RGBA8, false);
    cube.Apply(false, false);
    for (const auto& [face, x, y] : {std::tuple{-1, 0, 0}, {6, 0, 0}, {0, -1, 0}, {0, 2, 0}, {0, 0, -1}, {0, 0, 2}})
        cube.SetPixel(face, x, y, Color{1, 1, 1, 1});
    EXPECT_FALSE(cube.ArePixelsDirty());
    for (int face = 0; face < 6; ++face) EXPECT_EQ(cube.GetFaceData(face), std::vector<uint8_t>(16, 0));
}

TEST(TextureReportTest, LargestListsKindSizeNameAndRoundedMegabytes)
{
    const size_t liveBefore = Texture::GetLiveCount();
    auto atlas = std::make_shared<Texture2D>(1024, 1024, TextureFormat::RGBA8, true, false);
    atlas->SetName("atlas");
    // 4096 x 2048 x 4 = 32 MiB; an unnamed render target.
    auto target = std::make_shared<RenderTexture>(4096, 2048, 0);
    // 2048 x 1536 x 1 byte = 3 MiB exactly, without mips.
    auto mask = Texture2D::CreateWithoutCpuCopy(2048, 1536, TextureFormat::A8, false, false);
    mask->SetName("mask");
    EXPECT_EQ(Texture::GetLiveCount(), liveBefore + 3);
    // 1024 x 1024 x 4 = 4194304, plus a third: 5592405 bytes, shown as 5 MB.
    EXPECT_EQ(Texture::DescribeLargest(3), "target 4096x2048 32 MB; image 1024x1024 atlas 5 MB; image 2048x1536 mask 3 MB");
    EXPECT_EQ(Texture::DescribeLargest(1), "target 4096x2048 32 MB");
    EXPECT_EQ(Texture::DescribeLargest(0), "");
    mask.reset();
    atlas.reset();
    target.reset();
    EXPECT_EQ(Texture::GetLiveCount(), liveBefore);
    EXPECT_EQ(Texture::DescribeLargest(24).find("atlas"), std::string::npos);
}

TEST(TextureReportTest, ByNameGroupsCountsAndTruncatesMegabytes)
{
    const std::string unique = "report-group-" + std::to_string(Texture::GetLiveCount());
    std::vector<std::shared_ptr<Texture2D>> textures;
    // Forty textures of one name, 512 x 520 each counted at 4 bytes whatever
    // the format: 40.625 MiB, written 40.
    for (int i = 0; i < 40; ++i) {
        textures.push_back(std::make_shared<Texture2D>(512, 520, TextureFormat::A8, false, false));
        textures.back()->SetName(unique);
    }
    // Nineteen unnamed ones of 1 x 1 (any other unnamed textures only add to them).
    for (int i = 0; i < 19; ++i) textures.push_back(std::make_shared<Texture2D>(1, 1, TextureFormat::RGBA8, false, false));
    const std::string report = Texture::DescribeByName(1);
    EXPECT_EQ(report, unique + " x40 40 MB");
    const std::string two = Texture::DescribeByName(2);
    EXPECT_EQ(two.rfind(unique + " x40 40 MB; (unnamed) x", 0), 0u) << two;
    EXPECT_EQ(Texture::DescribeByName(0), "");
}

TEST(TextureReportTest, MemoryTotalsCountPixelsAtFourBytesAndTheProcessorCopies)
{
    const Texture::MemoryTotals before = Texture::GetMemoryTotals();
    auto a = std::make_shared<Texture2D>(10, 10, TextureFormat::R8, false, false);       // copy of 100 bytes
    auto b = Texture2D::CreateWithoutCpuCopy(8, 4, TextureFormat::RGBA32F, false, false);  // no copy
    const Texture::MemoryTotals after = Texture::GetMemoryTotals();
    EXPECT_EQ(after.count, before.count + 2);
    EXPECT_EQ(after.pixelBytes, before.pixelBytes + 10 * 10 * 4 + 8 * 4 * 4);
    EXPECT_EQ(after.cpuBytes, before.cpuBytes + a->GetCpuMemorySize());
    EXPECT_GE(a->GetCpuMemorySize(), 100);
}

TEST(TextureReportTest, RegistryStaysConsistentWhileThreadsMakeTextures)
{
    const size_t before = Texture::GetLiveCount();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < 200; ++i) {
                auto texture = std::make_shared<Texture2D>(2, 2, TextureFormat::RGBA8, false, false);
                (void)Texture::GetMemoryTotals();
            }
        });
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(Texture::GetLiveCount(), before);
}

TEST(DefaultTextureTest, EachDefaultIsOneSharedNamedSolidFourByFourTexture)
{
    struct Case {
        const std::shared_ptr<Texture2D>& (*get)();
        const char* name;
        Color32 colour;
    };
    const Case cases[] = {
        {&Texture2D::WhiteTexture, "DodadWhite", {255, 255, 255, 255}},
        {&Texture2D::BlackTexture, "DodadBlack", {0, 0, 0, 0}},
        {&Texture2D::GreyTexture, "DodadGrey", {128, 128, 128, 128}},
        {&Texture2D::RedTexture, "DodadRed", {255, 0, 0, 0}},
        {&Texture2D::NormalMapTexture, "DodadNormalMap", {128, 128, 255, 128}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::shared_ptr<Texture2D>& texture = c.get();
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(c.get().get(), texture.get());
        EXPECT_EQ(texture->GetName(), c.name);
        EXPECT_EQ(texture->GetWidth(), 4);
        EXPECT_EQ(texture->GetHeight(), 4);
        EXPECT_EQ(texture->GetFormat(), TextureFormat::RGBA8);
        EXPECT_FALSE(texture->HasMipChain());
        EXPECT_FALSE(texture->IsLinear());
        EXPECT_TRUE(texture->IsReadable());
        EXPECT_EQ(texture->GetFilterMode(), FilterMode::Bilinear);
        EXPECT_EQ(texture->GetWrapModeU(), WrapMode::Repeat);
        EXPECT_EQ(texture->GetAnisoLevel(), 1);
        const std::vector<uint8_t>& raw = texture->GetRawTextureData();
        ASSERT_EQ(raw.size(), 64u);
        for (size_t i = 0; i < 64; i += 4) {
            EXPECT_EQ(raw[i], c.colour.r);
            EXPECT_EQ(raw[i + 1], c.colour.g);
            EXPECT_EQ(raw[i + 2], c.colour.b);
            EXPECT_EQ(raw[i + 3], c.colour.a);
        }
    }
}

TEST(DefaultTextureTest, ShaderDefaultsUseTheSameObjectsByDefaultName)
{
    namespace Gl = Gfx::OpenGl;
    EXPECT_EQ(Gl::DefaultTextureFor("white"), Texture2D::WhiteTexture());
    EXPECT_EQ(Gl::DefaultTextureFor("black"), Texture2D::BlackTexture());
    EXPECT_EQ(Gl::DefaultTextureFor("bump"), Texture2D::NormalMapTexture());
    EXPECT_EQ(Gl::DefaultTextureFor("red"), Texture2D::RedTexture());
    for (const char* other : {"grey", "gray", "", "Red", "White"})
        EXPECT_EQ(Gl::DefaultTextureFor(other), Texture2D::GreyTexture()) << other;
    const auto cube = std::dynamic_pointer_cast<Cubemap>(Gl::GetDefaultCubemap());
    ASSERT_NE(cube, nullptr);
    EXPECT_EQ(cube->GetName(), "DodadDefaultCube");
    for (int face = 0; face < 6; ++face)
        EXPECT_EQ(cube->GetFaceData(face), (std::vector<uint8_t>{128, 128, 128, 128})) << face;
}

}  // namespace
