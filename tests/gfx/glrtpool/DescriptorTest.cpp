// Descriptor constructors and the format tables; no GL needed.
#include <gtest/gtest.h>

#include "gfx/RenderTexture.h"

namespace {

using Gfx::GraphicsFormat;
using Gfx::RenderTexture;
using Gfx::RenderTextureDescriptor;
using Gfx::RenderTextureFormat;

TEST(RenderTextureDescriptor, DepthBitsPickTheDepthStencilFormatAndReadBackRounded)
{
    struct Case {
        int32_t bits;
        GraphicsFormat format;
        int32_t readBack;
    };
    const Case cases[] = {
        {-5, GraphicsFormat::None, 0},
        {0, GraphicsFormat::None, 0},
        {1, GraphicsFormat::D16_UNorm, 16},
        {16, GraphicsFormat::D16_UNorm, 16},
        {17, GraphicsFormat::D24_UNorm_S8_UInt, 24},
        {20, GraphicsFormat::D24_UNorm_S8_UInt, 24},
        {24, GraphicsFormat::D24_UNorm_S8_UInt, 24},
        {25, GraphicsFormat::D32_SFloat_S8_UInt, 32},
        {32, GraphicsFormat::D32_SFloat_S8_UInt, 32},
    };
    for (const Case& c : cases) {
        const RenderTextureDescriptor byCode(8, 8, RenderTextureFormat::RGBA8, c.bits);
        const RenderTextureDescriptor byFormat(8, 8, GraphicsFormat::R16_SFloat, c.bits);
        EXPECT_EQ(byCode.depthStencilFormat, c.format) << c.bits;
        EXPECT_EQ(byFormat.depthStencilFormat, c.format) << c.bits;
        EXPECT_EQ(byCode.GetDepthBufferBits(), c.readBack) << c.bits;
    }
}

TEST(RenderTextureDescriptor, DepthBufferBitsOfEveryDepthFormat)
{
    const std::pair<GraphicsFormat, int32_t> cases[] = {
        {GraphicsFormat::None, 0},        {GraphicsFormat::S8_UInt, 0},
        {GraphicsFormat::D16_UNorm, 16},  {GraphicsFormat::D24_UNorm, 24},
        {GraphicsFormat::D24_UNorm_S8_UInt, 24}, {GraphicsFormat::D32_SFloat, 32},
        {GraphicsFormat::D32_SFloat_S8_UInt, 32}, {GraphicsFormat::R8G8B8A8_UNorm, 24},
    };
    for (const auto& [format, bits] : cases) {
        RenderTextureDescriptor d;
        d.depthStencilFormat = format;
        EXPECT_EQ(d.GetDepthBufferBits(), bits) << static_cast<int>(format);
    }
}

TEST(RenderTextureDescriptor, ConstructorsSetTheFixedDefaultsAndKeepTheSizeUnclamped)
{
    const RenderTextureDescriptor a(-3, 0, RenderTextureFormat::RGBA16F, 0, 5);
    EXPECT_EQ(a.width, -3);
    EXPECT_EQ(a.height, 0);
    EXPECT_EQ(a.mipCount, 5);
    EXPECT_EQ(a.msaaSamples, 1);
    EXPECT_EQ(a.volumeDepth, 1);
    EXPECT_EQ(a.dimension, Gfx::TextureDimension::Tex2D);
    EXPECT_FALSE(a.useMipMap);
    EXPECT_TRUE(a.autoGenerateMips);
    EXPECT_FALSE(a.sRGB);
    EXPECT_EQ(a.colorFormat, GraphicsFormat::R16G16B16A16_SFloat);
}

TEST(RenderTextureDescriptor, OnlyTheFourSrgbColourFormatsSetTheSrgbFlag)
{
    for (int32_t code : {0, 1, 2, 3, 4, 5, 6, 7, 8, 45, 48, 52}) {
        const RenderTextureDescriptor d(4, 4, static_cast<GraphicsFormat>(code));
        EXPECT_EQ(d.sRGB, code >= 1 && code <= 4) << code;
        EXPECT_EQ(static_cast<int32_t>(d.colorFormat), code);
    }
}

TEST(RenderTextureFormats, ShortCodesMapToColourFormatsAndBack)
{
    struct Case {
        int32_t code;
        GraphicsFormat colour;
        RenderTextureFormat back;  // what a texture made from that colour format stores
    };
    const Case cases[] = {
        {0, GraphicsFormat::R8G8B8A8_UNorm, RenderTextureFormat::RGBA8},
        {1, GraphicsFormat::R8_UNorm, RenderTextureFormat::R8},
        {2, GraphicsFormat::R32_SFloat, RenderTextureFormat::R32F},
        {3, GraphicsFormat::R16G16B16A16_SFloat, RenderTextureFormat::RGBA16F},
        {4, GraphicsFormat::R32G32B32A32_SFloat, RenderTextureFormat::RGBA32F},
        {5, GraphicsFormat::None, RenderTextureFormat::Depth},
        {6, GraphicsFormat::R8G8B8A8_UNorm, RenderTextureFormat::RGBA8},
        {7, GraphicsFormat::R16G16B16A16_SFloat, RenderTextureFormat::RGBA16F},
        {8, GraphicsFormat::R16_SFloat, RenderTextureFormat::R16F},
        {9, GraphicsFormat::R16G16_SFloat, RenderTextureFormat::RG16F},
        {10, GraphicsFormat::R32G32_SFloat, RenderTextureFormat::RG32F},
        {11, GraphicsFormat::R8G8B8A8_UNorm, RenderTextureFormat::RGBA8},
        {40, GraphicsFormat::R8G8B8A8_UNorm, RenderTextureFormat::RGBA8},
    };
    for (const Case& c : cases) {
        const auto code = static_cast<RenderTextureFormat>(c.code);
        EXPECT_EQ(Gfx::GraphicsFormatFromRenderTextureFormat(code), c.colour) << c.code;
        EXPECT_EQ(RenderTexture::FormatFromGraphicsFormat(c.colour), c.back) << c.code;
    }
    EXPECT_EQ(Gfx::GraphicsFormatFromRenderTextureFormat(RenderTextureFormat::RGBA8, true),
              GraphicsFormat::R8G8B8A8_SRGB);
    EXPECT_EQ(Gfx::GraphicsFormatFromRenderTextureFormat(RenderTextureFormat::R8, true), GraphicsFormat::R8_UNorm);
    // Reverse-only codes.
    EXPECT_EQ(RenderTexture::FormatFromGraphicsFormat(GraphicsFormat::R8_SRGB), RenderTextureFormat::R8);
    EXPECT_EQ(RenderTexture::FormatFromGraphicsFormat(GraphicsFormat::R8G8_UNorm), RenderTextureFormat::RGBA8);
    EXPECT_EQ(RenderTexture::FormatFromGraphicsFormat(GraphicsFormat::R32G32B32_SFloat), RenderTextureFormat::RGBA8);
}

TEST(RenderTextureFormats, FloatFormatsAreCodes45To52)
{
    for (int32_t code : {0, 4, 8, 44, 45, 48, 52, 53, 90, 94}) {
        EXPECT_EQ(Gfx::IsFloatGraphicsFormat(static_cast<GraphicsFormat>(code)), code >= 45 && code <= 52) << code;
    }
}

TEST(RenderTextureFromDescriptor, TakesTheDescriptorsValuesAndMakesNoGpuObject)
{
    RenderTextureDescriptor d(0, -4, GraphicsFormat::R8G8B8A8_SRGB, 20);
    d.msaaSamples = -2;
    d.useMipMap = true;
    d.autoGenerateMips = false;
    const RenderTexture t(d);
    EXPECT_EQ(t.GetWidth(), 1);
    EXPECT_EQ(t.GetHeight(), 1);
    EXPECT_EQ(t.GetAntiAliasing(), 1);
    EXPECT_TRUE(t.IsSRGB());
    EXPECT_TRUE(t.GetUseMipMap());
    EXPECT_FALSE(t.GetAutoGenerateMips());
    EXPECT_EQ(t.GetDepthBits(), 24);
    EXPECT_EQ(t.GetFormat(), RenderTextureFormat::RGBA8);
    EXPECT_EQ(t.GetDepthStencilGraphicsFormat(), GraphicsFormat::D24_UNorm_S8_UInt);
    EXPECT_FALSE(t.IsCreated());
    EXPECT_FALSE(t.IsTemporary());
}

TEST(RenderTextureFromDescriptor, CubeIsSquareAndDescriptorRoundTrips)
{
    RenderTextureDescriptor cube(64, 16, RenderTextureFormat::RGBA16F, 16);
    cube.dimension = Gfx::TextureDimension::Cube;
    cube.useMipMap = true;
    const RenderTexture t(cube);
    EXPECT_EQ(t.GetHeight(), 64);
    EXPECT_EQ(t.GetDimension(), Gfx::TextureDimension::Cube);

    const RenderTextureDescriptor back = t.GetDescriptor();
    EXPECT_EQ(back.width, 64);
    EXPECT_EQ(back.height, 64);
    EXPECT_EQ(back.mipCount, 7);  // 64, 32, ..., 1
    EXPECT_EQ(back.colorFormat, GraphicsFormat::R16G16B16A16_SFloat);
    EXPECT_EQ(back.depthStencilFormat, GraphicsFormat::D16_UNorm);
    EXPECT_EQ(back.dimension, Gfx::TextureDimension::Cube);
    EXPECT_TRUE(back.useMipMap);
    EXPECT_TRUE(back.autoGenerateMips);

    const RenderTexture plain(RenderTextureDescriptor(30, 20));
    EXPECT_EQ(plain.GetDescriptor().mipCount, -1);
    EXPECT_EQ(plain.GetDescriptor(), RenderTextureDescriptor(30, 20));
}

TEST(RenderTextureFromSize, ReadWriteTwoMeansSrgbColour)
{
    const RenderTexture linear(8, 8, 0, RenderTextureFormat::RGBA8, 1);
    const RenderTexture srgb(8, 8, 0, RenderTextureFormat::RGBA8, 2);
    EXPECT_EQ(linear.GetColorFormat(), GraphicsFormat::R8G8B8A8_UNorm);
    EXPECT_EQ(srgb.GetColorFormat(), GraphicsFormat::R8G8B8A8_SRGB);
    EXPECT_TRUE(srgb.IsSRGB());
    EXPECT_FALSE(linear.IsSRGB());
}

TEST(RenderTextureGpuMemory, EstimateCountsFacesMipsDepthAndSamples)
{
    struct Case {
        RenderTextureFormat format;
        int32_t bits;
        bool cube;
        bool mips;
        int32_t samples;
        int64_t expected;
    };
    const int64_t area = 32 * 32;
    const Case cases[] = {
        {RenderTextureFormat::RGBA8, 0, false, false, 1, area * 4},
        {RenderTextureFormat::RGBA16F, 0, false, false, 1, area * 8},
        {RenderTextureFormat::RGBA32F, 0, false, false, 1, area * 16},
        {RenderTextureFormat::RGBA8, 24, false, false, 1, area * 4 + area * 4},
        {RenderTextureFormat::RGBA8, 0, true, false, 1, area * 4 * 6},
        {RenderTextureFormat::RGBA8, 0, false, true, 1, area * 4 + area * 4 / 3},
        {RenderTextureFormat::RGBA8, 16, false, false, 4, (area * 4 + area * 4) * 5},
    };
    for (const Case& c : cases) {
        RenderTexture t(32, 32, c.bits, c.format);
        if (c.cube) t.SetDimension(Gfx::TextureDimension::Cube);
        t.SetUseMipMap(c.mips);
        t.SetAntiAliasing(c.samples);
        EXPECT_EQ(t.GetGpuMemorySize(), c.expected) << static_cast<int>(c.format) << " " << c.bits;
    }
}

}  // namespace
