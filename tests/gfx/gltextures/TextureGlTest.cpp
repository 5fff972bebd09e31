// Textures on a real GL context: what a shader samples from each format,
// lazy uploads, sampler state written once per change, mip chains, cube map
// faces, reading targets back and the default textures' GL texels.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "gfx/gl/Blits.h"
#include "gfx/gl/DrawCalls.h"
#include "gfx/gl/ShaderDefaults.h"
#include "tests/gfx/gl/GlCallRecorder.h"
#include "tests/gfx/glblit/BlitFixture.h"

namespace {

using namespace GlBlitTest;
using Gfx::Color;
using Gfx::Cubemap;
using Gfx::FilterMode;
using Gfx::Texture2D;
using Gfx::TextureFormat;
namespace Gl = Gfx::OpenGl;

using TextureGlTest = GlBlitFixture;

// Calls recorded whose text starts with prefix.
int CountCalls(const std::string& prefix)
{
    const auto& calls = GlTest::RecordedCalls();
    return static_cast<int>(std::count_if(calls.begin(), calls.end(),
                                          [&](const std::string& call) { return call.rfind(prefix, 0) == 0; }));
}

uint8_t Byte(float value) { return static_cast<uint8_t>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f)); }

// Draws texture over a same-sized render texture with the copy material and
// reads what the shader sampled.
std::vector<Color32> Sampled(Gfx::Texture& texture)
{
    auto target = MakeTarget(texture.GetWidth(), texture.GetHeight());
    Gl::Graphics::SetRenderTarget(target.get());
    Gl::Graphics::BlitTexture(&texture, nullptr, -1);
    return ReadAll(*target);
}

TEST_F(TextureGlTest, EachFormatIsSampledAsTheShaderSeesIt)
{
    // Four texels with distinct channels; the float formats also get values a
    // byte cannot hold.
    const Color colours[4] = {{0.2f, 0.4f, 0.6f, 0.8f}, {1.0f, 0.0f, 0.5f, 0.25f}, {0.1f, 0.9f, 0.3f, 1.0f},
                              {0.0f, 0.0f, 0.0f, 0.0f}};
    struct Case {
        TextureFormat format;
        // What a shader reads for colour c (stored as bytes r, g, b, a of c).
        Color32 (*seen)(Color32 c);
    };
    const Case cases[] = {
        {TextureFormat::A8, [](Color32 c) { return Color32{0, 0, 0, c.a}; }},
        {TextureFormat::RGB8, [](Color32 c) { return Color32{c.r, c.g, c.b, 255}; }},
        {TextureFormat::RGBA8, [](Color32 c) { return c; }},
        {TextureFormat::R8, [](Color32 c) { return Color32{c.r, 0, 0, 255}; }},
        {TextureFormat::R32F, [](Color32 c) { return Color32{c.r, 0, 0, 255}; }},
        {TextureFormat::RGBA16F, [](Color32 c) { return c; }},
        {TextureFormat::RGBA32F, [](Color32 c) { return c; }},
        {TextureFormat::ARGB8, [](Color32 c) { return c; }},
        {TextureFormat::LA8, [](Color32 c) { return Color32{c.r, c.r, c.r, c.a}; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.format));
        auto texture = std::make_shared<Texture2D>(2, 2, c.format, false, false);
        texture->SetFilterMode(FilterMode::Point);
        for (int i = 0; i < 4; ++i) texture->SetPixel(i % 2, i / 2, colours[i]);
        const std::vector<Color32> seen = Sampled(*texture);
        ASSERT_EQ(seen.size(), 4u);
        for (int i = 0; i < 4; ++i) {
            const Color& k = colours[i];
            const Color32 want = c.seen(Color32{Byte(k.r), Byte(k.g), Byte(k.b), Byte(k.a)});
            EXPECT_TRUE(Near(seen[i], want)) << "texel " << i << " is " << Text(seen[i]) << ", expected " << Text(want);
        }
    }
}

TEST_F(TextureGlTest, ArgbTexturesKeepTheStoredByteOrderOnTheGpu)
{
    // Bytes a, r, g, b in memory; the swizzle turns them into r, g, b, a.
    auto texture = std::make_shared<Texture2D>(1, 1, TextureFormat::ARGB8, false, false);
    const uint8_t bytes[4] = {40, 10, 20, 30};
    texture->LoadRawTextureData(bytes, 4);
    texture->SetFilterMode(FilterMode::Point);
    EXPECT_TRUE(Near(Sampled(*texture)[0], Color32{10, 20, 30, 40}, 0));
    const std::vector<Color32> stored = ReadLevel(texture->GetNativeTexturePtr(), 1, 1);
    EXPECT_EQ(stored[0], (Color32{40, 10, 20, 30}));  // framebuffer reads see no swizzle
}

TEST_F(TextureGlTest, PixelsReachGlOnlyWhenUsedAfterAChange)
{
    GlTest::GlCallRecorder recorder;
    auto texture = std::make_shared<Texture2D>(4, 2, TextureFormat::RGBA8, false, false);
    texture->SetPixel32(1, 1, Color32{1, 2, 3, 4});
    texture->SetFilterMode(FilterMode::Point);
    EXPECT_TRUE(GlTest::RecordedCalls().empty());  // building and filling touches no GL

    EXPECT_EQ(texture->GetUpdateCount(), 0u);
    const uint32_t name = texture->GetNativeTexturePtr();
    EXPECT_NE(name, 0u);
    EXPECT_EQ(CountCalls("glTexImage2D"), 1);
    EXPECT_EQ(CountCalls("glTexSubImage2D"), 0);
    EXPECT_EQ(texture->GetUpdateCount(), 1u);  // the upload counts; a use without one does not
    texture->GetNativeTexturePtr();
    EXPECT_EQ(texture->GetUpdateCount(), 1u);

    GlTest::RecordedCalls().clear();
    EXPECT_EQ(texture->GetNativeTexturePtr(), name);
    EXPECT_EQ(CountCalls("glTexImage2D") + CountCalls("glTexSubImage2D"), 0);

    // A change of the same size replaces level 0 in place, once.
    texture->SetPixel32(3, 0, Color32{9, 8, 7, 6});
    texture->SetPixel32(0, 0, Color32{5, 5, 5, 5});
    GlTest::RecordedCalls().clear();
    EXPECT_EQ(texture->GetNativeTexturePtr(), name);
    texture->GetNativeTexturePtr();
    EXPECT_EQ(CountCalls("glTexImage2D"), 0);
    EXPECT_EQ(CountCalls("glTexSubImage2D"), 1);
    const std::vector<Color32> level = ReadLevel(name, 4, 2);
    EXPECT_EQ(level[3], (Color32{9, 8, 7, 6}));
    EXPECT_EQ(level[0], (Color32{5, 5, 5, 5}));
    EXPECT_EQ(level[5], (Color32{1, 2, 3, 4}));

    // A new size makes new storage.
    ASSERT_TRUE(texture->Reinitialize(8, 2));
    GlTest::RecordedCalls().clear();
    texture->Apply(false, false);
    EXPECT_EQ(CountCalls("glTexImage2D"), 1);
    EXPECT_EQ(ReadLevel(texture->GetNativeTexturePtr(), 8, 2)[5], (Color32{1, 2, 3, 4}));
}

TEST_F(TextureGlTest, ReleasedTexturesComeBackFromTheCopyAndDroppedCopiesComeBackEmpty)
{
    auto kept = std::make_shared<Texture2D>(2, 2, TextureFormat::RGBA8, false, false);
    kept->SetPixels32(std::vector<Color32>(4, Color32{11, 22, 33, 44}));
    auto dropped = std::make_shared<Texture2D>(2, 2, TextureFormat::RGBA8, false, false);
    dropped->SetPixels32(std::vector<Color32>(4, Color32{55, 66, 77, 88}));
    dropped->Apply(false, true);
    EXPECT_FALSE(dropped->IsReadable());
    EXPECT_EQ(ReadLevel(dropped->GetNativeTexturePtr(), 2, 2)[3], (Color32{55, 66, 77, 88}));
    kept->GetNativeTexturePtr();

    kept->ReleaseGpuResources();
    dropped->ReleaseGpuResources();
    EXPECT_FALSE(kept->HasGpuTexture());
    EXPECT_TRUE(kept->IsSamplerDirty());
    GlTest::GlCallRecorder recorder;
    EXPECT_EQ(ReadLevel(kept->GetNativeTexturePtr(), 2, 2)[2], (Color32{11, 22, 33, 44}));
    EXPECT_EQ(CountCalls("glTexImage2D"), 1);
    // No copy to fill it from: a GL texture without content (no upload).
    GlTest::RecordedCalls().clear();
    EXPECT_NE(dropped->GetNativeTexturePtr(), 0u);
    EXPECT_EQ(CountCalls("glTexImage2D") + CountCalls("glTexSubImage2D"), 0);
}

TEST_F(TextureGlTest, SamplerStateIsWrittenOncePerChange)
{
    auto texture = std::make_shared<Texture2D>(2, 2, TextureFormat::RGBA8, false, false);
    GlTest::GlCallRecorder recorder;
    texture->GetNativeTexturePtr();
    // Bilinear without mips, repeat on U and V.
    const std::string min = "glTexParameteri(" + std::to_string(GL_TEXTURE_2D) + ", " +
                            std::to_string(GL_TEXTURE_MIN_FILTER) + ", ";
    const std::string wrapS = "glTexParameteri(" + std::to_string(GL_TEXTURE_2D) + ", " +
                              std::to_string(GL_TEXTURE_WRAP_S) + ", ";
    EXPECT_EQ(CountCalls(min + std::to_string(GL_LINEAR) + ")"), 1);
    EXPECT_EQ(CountCalls(wrapS + std::to_string(GL_REPEAT) + ")"), 1);
    EXPECT_EQ(CountCalls("glTexParameteri"), 4);
    EXPECT_FALSE(texture->IsSamplerDirty());

    GlTest::RecordedCalls().clear();
    texture->GetNativeTexturePtr();
    texture->SetFilterMode(FilterMode::Bilinear);  // unchanged: stays clean
    texture->GetNativeTexturePtr();
    EXPECT_EQ(CountCalls("glTexParameteri"), 0);

    texture->SetWrapMode(Gfx::WrapMode::Mirror);
    texture->SetFilterMode(FilterMode::Point);
    texture->GetNativeTexturePtr();
    texture->GetNativeTexturePtr();
    EXPECT_EQ(CountCalls("glTexParameteri"), 4);
    EXPECT_EQ(CountCalls(min + std::to_string(GL_NEAREST) + ")"), 1);
    EXPECT_EQ(CountCalls(wrapS + std::to_string(GL_MIRRORED_REPEAT) + ")"), 1);
}

TEST_F(TextureGlTest, AnisotropyIsClampedToTheDeviceAndOneForPoint)
{
    const int32_t maximum = Gl::GraphicsDeviceInfo::Get().GetMaxAnisotropy();
    if (maximum <= 1) GTEST_SKIP() << "no anisotropic filtering on this device";
    auto texture = std::make_shared<Texture2D>(2, 2, TextureFormat::RGBA8, false, false);
    const std::string prefix = "glTexParameterf(" + std::to_string(GL_TEXTURE_2D) + ", 34046, ";
    struct Case {
        FilterMode filter;
        int32_t level;
        int32_t sent;
    };
    const Case cases[] = {{FilterMode::Bilinear, maximum + 5, maximum}, {FilterMode::Trilinear, 0, 1},
                          {FilterMode::Bilinear, 2, 2}, {FilterMode::Point, maximum, 1}};
    for (const Case& c : cases) {
        texture->SetFilterMode(c.filter);
        texture->SetAnisoLevel(c.level);
        GlTest::GlCallRecorder recorder;
        texture->GetNativeTexturePtr();
        EXPECT_EQ(CountCalls("glTexParameterf"), 1);
        EXPECT_EQ(CountCalls(prefix + std::to_string(c.sent) + ")"), 1) << c.level;
    }
}

TEST_F(TextureGlTest, UnfilterableFormatsAreSampledWithPointWhateverTheMode)
{
    struct Case {
        TextureFormat format;
        bool mipChain;
        GLint min, mag;
    };
    const Case cases[] = {
        {TextureFormat::R32F, false, GL_NEAREST, GL_NEAREST},
        {TextureFormat::RGBA32F, true, GL_NEAREST_MIPMAP_NEAREST, GL_NEAREST},
        {TextureFormat::RGBA16F, false, GL_LINEAR, GL_LINEAR},
        {TextureFormat::RGBA8, true, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.format));
        auto texture = std::make_shared<Texture2D>(4, 4, c.format, c.mipChain, false);
        texture->SetFilterMode(FilterMode::Trilinear);
        GlTest::GlCallRecorder recorder;
        texture->GetNativeTexturePtr();
        const std::string prefix = "glTexParameteri(" + std::to_string(GL_TEXTURE_2D) + ", ";
        EXPECT_EQ(CountCalls(prefix + std::to_string(GL_TEXTURE_MIN_FILTER) + ", " + std::to_string(c.min) + ")"), 1);
        EXPECT_EQ(CountCalls(prefix + std::to_string(GL_TEXTURE_MAG_FILTER) + ", " + std::to_string(c.mag) + ")"), 1);
        EXPECT_EQ(texture->GetFilterMode(), FilterMode::Trilinear);
    }
}

TEST_F(TextureGlTest, MipChainsAreGeneratedFromLevelZeroWhenDue)
{
    // Four 2 x 2 blocks of one colour each: level 1 holds the block colours,
    // level 2 their average.
    const Color32 blocks[4] = {{0, 200, 40, 255}, {40, 160, 80, 255}, {80, 120, 120, 255}, {120, 80, 160, 255}};
    auto texture = std::make_shared<Texture2D>(4, 4, TextureFormat::RGBA8, true, false);
    EXPECT_EQ(texture->GetMipmapCount(), 3);
    std::vector<Color32> pixels(16);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) pixels[y * 4 + x] = blocks[(y / 2) * 2 + x / 2];
    texture->SetPixels32(pixels);
    GlTest::GlCallRecorder recorder;
    texture->Apply(false, false);  // mipmaps are dirty after the write
    EXPECT_EQ(CountCalls("glGenerateMipmap"), 1);
    const uint32_t name = texture->GetNativeTexturePtr();
    const std::vector<Color32> level1 = ReadLevel(name, 2, 2, 1);
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(Near(level1[i], blocks[i])) << i << " " << Text(level1[i]);
    EXPECT_TRUE(Near(ReadLevel(name, 1, 1, 2)[0], Color32{60, 140, 100, 255})) << Text(ReadLevel(name, 1, 1, 2)[0]);

    // Nothing pending: no new mips unless asked for.
    GlTest::RecordedCalls().clear();
    texture->Apply(false, false);
    texture->GetNativeTexturePtr();
    EXPECT_EQ(CountCalls("glGenerateMipmap"), 0);
    texture->Apply(true, false);
    EXPECT_EQ(CountCalls("glGenerateMipmap"), 1);

    // A write used through the native pointer regenerates them with the upload.
    texture->SetPixels32(std::vector<Color32>(16, Color32{10, 20, 30, 40}));
    GlTest::RecordedCalls().clear();
    texture->GetNativeTexturePtr();
    EXPECT_EQ(CountCalls("glGenerateMipmap"), 1);
    EXPECT_EQ(ReadLevel(name, 1, 1, 2)[0], (Color32{10, 20, 30, 40}));
}

TEST_F(TextureGlTest, RawUploadsGoStraightToGlAndLuminanceAlphaUploadsInBands)
{
    auto rgba = Texture2D::CreateWithoutCpuCopy(3, 2, TextureFormat::RGBA8, false, false);
    const std::vector<Color32> pixels = Fill(3, 2, Gradient);
    rgba->UploadRgba32(pixels.data(), pixels.size());
    ExpectPicture(ReadLevel(rgba->GetNativeTexturePtr(), 3, 2), 3, 2, Gradient);
    EXPECT_EQ(rgba->GetUpdateCount(), 1u);

    // 1024 wide: 256 rows a band, so 300 rows go up as 256 + 44.
    const int32_t width = 1024, height = 300;
    auto la = Texture2D::CreateWithoutCpuCopy(width, height, TextureFormat::LA8, false, false);
    auto value = [](int32_t x, int32_t y) {
        return Color32{static_cast<uint8_t>(x * 7 + y), 0, 0, static_cast<uint8_t>(x + y * 3)};
    };
    std::vector<Color32> source(static_cast<size_t>(width) * height);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) source[static_cast<size_t>(y) * width + x] = value(x, y);
    GlTest::GlCallRecorder recorder;
    la->UploadLuminanceAlpha(source.data(), source.size() - 1);  // too short: nothing
    EXPECT_EQ(CountCalls("glTex"), 0);
    la->UploadLuminanceAlpha(source.data(), source.size());
    EXPECT_EQ(CountCalls("glTexImage2D"), 1);
    EXPECT_EQ(CountCalls("glTexSubImage2D"), 2);
    EXPECT_EQ(CountCalls("glTexSubImage2D(3553, 0, 0, 256, 1024, 44,"), 1);
    const std::vector<Color32> stored = ReadLevel(la->GetNativeTexturePtr(), width, height);
    int misses = 0;
    for (int32_t y = 0; y < height; y += 37)
        for (int32_t x = 0; x < width; x += 13) {
            const Color32 got = stored[static_cast<size_t>(y) * width + x];
            const Color32 want = value(x, y);
            if ((got.r != want.r || got.g != want.a) && ++misses < 4) ADD_FAILURE() << x << "," << y << " " << Text(got);
        }
    EXPECT_EQ(misses, 0);
    // The shader sees luminance in r, g and b.
    auto small = Texture2D::CreateWithoutCpuCopy(2, 1, TextureFormat::LA8, false, false);
    const Color32 two[2] = {{90, 1, 2, 30}, {200, 3, 4, 250}};
    small->UploadLuminanceAlpha(two, 2);
    small->SetFilterMode(FilterMode::Point);
    const std::vector<Color32> seen = Sampled(*small);
    EXPECT_EQ(seen[0], (Color32{90, 90, 90, 30}));
    EXPECT_EQ(seen[1], (Color32{200, 200, 200, 250}));
}

TEST_F(TextureGlTest, CubemapFacesReachTheirGlFaces)
{
    auto faceColour = [](int32_t face) { return Color32{static_cast<uint8_t>(30 * face), 17, static_cast<uint8_t>(255 - 30 * face), 255}; };
    auto toColor = [](Color32 c) { return Color{c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f}; };
    Cubemap cube(2, TextureFormat::RGBA8, false);
    for (int32_t face = 0; face < 6; ++face)
        for (int32_t y = 0; y < 2; ++y)
            for (int32_t x = 0; x < 2; ++x) cube.SetPixel(face, x, y, toColor(faceColour(face)));
    cube.SetPixel(5, 1, 1, toColor(Color32{1, 2, 3, 4}));
    GlTest::GlCallRecorder recorder;
    const uint32_t name = cube.GetNativeTexturePtr();
    ASSERT_NE(name, 0u);
    EXPECT_EQ(CountCalls("glTexImage2D"), 6);
    EXPECT_EQ(CountCalls("glTexParameteri(" + std::to_string(GL_TEXTURE_CUBE_MAP) + ", " +
                         std::to_string(GL_TEXTURE_WRAP_R) + ", " + std::to_string(GL_CLAMP_TO_EDGE) + ")"),
              1);
    for (int32_t face = 0; face < 6; ++face) {
        const std::vector<Color32> texels = ReadLevel(name, 2, 2, 0, GL_TEXTURE_CUBE_MAP_POSITIVE_X + face);
        for (int i = 0; i < 4; ++i) {
            const Color32 want = face == 5 && i == 3 ? Color32{1, 2, 3, 4} : faceColour(face);
            EXPECT_EQ(texels[i], want) << "face " << face << " texel " << i;
        }
    }
    // A later change replaces the faces in place; nothing pending uploads nothing.
    GlTest::RecordedCalls().clear();
    EXPECT_EQ(cube.GetNativeTexturePtr(), name);
    EXPECT_EQ(CountCalls("glTex"), 0);
    cube.SetPixel(2, 0, 0, toColor(Color32{50, 60, 70, 80}));
    EXPECT_EQ(cube.GetNativeTexturePtr(), name);
    EXPECT_EQ(CountCalls("glTexSubImage2D"), 6);
    EXPECT_EQ(CountCalls("glTexImage2D"), 0);
    EXPECT_EQ(ReadLevel(name, 2, 2, 0, GL_TEXTURE_CUBE_MAP_POSITIVE_Y)[0], (Color32{50, 60, 70, 80}));
    // Released: made again from the face copies.
    cube.ReleaseGpuResources();
    EXPECT_FALSE(cube.HasGpuTexture());
    const uint32_t again = cube.GetNativeTexturePtr();
    EXPECT_EQ(ReadLevel(again, 2, 2, 0, GL_TEXTURE_CUBE_MAP_NEGATIVE_Z)[3], (Color32{1, 2, 3, 4}));
}

TEST_F(TextureGlTest, CubemapMipsAreGeneratedOnlyWhenAsked)
{
    Cubemap cube(4, TextureFormat::RGBA8, true);
    for (int32_t face = 0; face < 6; ++face)
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < 4; ++x) cube.SetPixel(face, x, y, Color{0.2f * face, 0.4f, 0.6f, 1.0f});
    GlTest::GlCallRecorder recorder;
    cube.Apply(false, true);
    EXPECT_EQ(CountCalls("glGenerateMipmap"), 0);
    EXPECT_FALSE(cube.IsReadable());
    cube.Apply(true, false);
    EXPECT_EQ(CountCalls("glGenerateMipmap"), 1);
    const uint32_t name = cube.GetNativeTexturePtr();
    const Color32 smallest = ReadLevel(name, 1, 1, 2, GL_TEXTURE_CUBE_MAP_POSITIVE_Z)[0];
    EXPECT_TRUE(Near(smallest, Color32{Byte(0.8f), Byte(0.4f), Byte(0.6f), 255})) << Text(smallest);
}

TEST_F(TextureGlTest, ReadPixelsCopiesTheActiveTargetClippedIntoTheCopy)
{
    // An 8 x 6 target holding the gradient.
    auto source = MakeSource(8, 6, Gradient);
    auto target = MakeTarget(8, 6);
    Gl::Graphics::SetRenderTarget(target.get());
    Gl::Graphics::BlitTexture(source.get(), nullptr, -1);

    struct Case {
        Gfx::Rect rect;
        int32_t destX, destY;
        TextureFormat format;
    };
    const Case cases[] = {
        {{0, 0, 8, 6}, 0, 0, TextureFormat::RGBA8},
        {{-3.0f, 1.5f, 6, 3}, 1, 0, TextureFormat::RGBA8},  // starts at x = -3: written from destX + 3
        {{5, 4, 10, 10}, 0, 0, TextureFormat::RGBA8},       // limited by the target
        {{0, 0, 8, 6}, -2, -1, TextureFormat::RGB8},        // negative destination moves the source
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rect.x) + "," + std::to_string(c.rect.y));
        Texture2D copy(5, 4, c.format, false, false);
        copy.ReadPixels(c.rect, c.destX, c.destY, false);
        EXPECT_TRUE(copy.ArePixelsDirty());
        // Independent clipping of the expected picture.
        const int32_t rx = static_cast<int32_t>(std::floor(c.rect.x)), ry = static_cast<int32_t>(std::floor(c.rect.y));
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < 5; ++x) {
                const int32_t sx = rx + (x - c.destX), sy = ry + (y - c.destY);
                const bool inside = x >= c.destX && y >= c.destY && sx >= std::max(rx, 0) && sy >= std::max(ry, 0) &&
                                    sx < std::min<int32_t>(8, rx + static_cast<int32_t>(c.rect.width)) &&
                                    sy < std::min<int32_t>(6, ry + static_cast<int32_t>(c.rect.height));
                Color32 want = inside ? Gradient(sx, sy) : Color32{0, 0, 0, 0};
                if (c.format == TextureFormat::RGB8) want.a = 255;
                EXPECT_EQ(copy.GetPixel32(x, y), want) << x << "," << y;
            }
    }
    // The layer draws into its target afterwards as before.
    ClearTarget(target.get(), Color32{7, 7, 7, 7});
    EXPECT_EQ(ReadAll(*target)[0], (Color32{7, 7, 7, 7}));
}

TEST_F(TextureGlTest, ReadPixelsFromFloatTargetsKeepsFloats)
{
    auto target = std::make_shared<Gfx::RenderTexture>(2, 2, 0, Gfx::RenderTextureFormat::RGBA32F);
    ASSERT_TRUE(target->Create());
    Gl::Graphics::SetRenderTarget(target.get());
    Gl::GL::Clear(1, Color{2.5f, -1.0f, 0.125f, 1.0f}, 1.0f, 0);
    Texture2D copy(2, 2, TextureFormat::RGBA32F, false, false);
    copy.ReadPixels(Gfx::Rect{0, 0, 2, 2}, 0, 0, false);
    EXPECT_EQ(copy.GetPixel(1, 1), (Color{2.5f, -1.0f, 0.125f, 1.0f}));
}

TEST_F(TextureGlTest, ReadPixelsWithoutTargetReadsTheWindow)
{
    auto source = MakeSource(kScreenWidth, kScreenHeight, Gradient);
    Gl::Graphics::Blit(source.get(), nullptr);
    ASSERT_TRUE(Gl::RenderTargetSet::Get().screen);
    Texture2D copy(4, 4, TextureFormat::RGBA8, false, false);
    copy.ReadPixels(Gfx::Rect{10, 20, 3, 3}, 0, 0, true);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x)
            EXPECT_EQ(copy.GetPixel32(x, y), (x < 3 && y < 3 ? Gradient(10 + x, 20 + y) : Color32{0, 0, 0, 0})) << x << "," << y;
}

TEST_F(TextureGlTest, DefaultTexturesHoldTheirColoursOnTheGpu)
{
    struct Case {
        std::shared_ptr<Texture2D> texture;
        Color32 colour;
    };
    const Case cases[] = {
        {Gl::WhiteTexture(), {255, 255, 255, 255}}, {Gl::BlackTexture(), {0, 0, 0, 0}},
        {Gl::GreyTexture(), {128, 128, 128, 128}},  {Gl::RedTexture(), {255, 0, 0, 0}},
        {Gl::NormalMapTexture(), {128, 128, 255, 128}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.texture->GetName());
        for (const Color32 texel : ReadLevel(c.texture->GetNativeTexturePtr(), 4, 4)) EXPECT_EQ(texel, c.colour);
        // Harmless to release: the copy stays and fills the next GL texture.
        c.texture->ReleaseGpuResources();
        EXPECT_TRUE(c.texture->IsReadable());
        EXPECT_EQ(ReadLevel(c.texture->GetNativeTexturePtr(), 4, 4)[15], c.colour);
    }
    const uint32_t cube = Gl::GetDefaultCubemap()->GetNativeTexturePtr();
    ASSERT_NE(cube, 0u);
    for (int32_t face = 0; face < 6; ++face)
        EXPECT_EQ(ReadLevel(cube, 1, 1, 0, GL_TEXTURE_CUBE_MAP_POSITIVE_X + face)[0], (Color32{128, 128, 128, 128}));
}

}  // namespace
