#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "display/bitmap/BitmapLimits.h"
#include "display/bitmap/SwfBitmapSurface.h"
#include "gfx/Texture.h"
#include "render/bitmaps/BitmapDecoding.h"
#include "tests/display/jpeg/JpegFixtures.h"
#include "tests/render/bitmaps/BitmapFixtures.h"

namespace {

using bitmapfixtures::Block;
using bitmapfixtures::Zlib;
using Bytes = std::vector<uint8_t>;

const Bytes EmptyJpegPair = {0xFF, 0xD9, 0xFF, 0xD8};

struct BitmapTextureDecode : ::testing::Test {
    std::vector<std::string> warnings;
    SwfBitmapTextureDecoder decoder{[this](const std::string& m) { warnings.push_back(m); }};

    static SwfBitmapCharacter Character(int32_t format, Bytes data) {
        SwfBitmapCharacter c(7);
        c.format = format;
        c.data = Block(std::move(data));
        return c;
    }
};

// A JPEG of the picture and libjpeg's own decode of it (rows top-down, RGB).
struct Jpeg {
    jpegfixtures::Encoded encoded;
    jpegfixtures::Reference reference;
    int width;
    int height;

    Jpeg(int w, int h, bool separateTables = false) : width(w), height(h) {
        jpegfixtures::EncodeOptions o;
        o.width = w;
        o.height = h;
        o.separateTables = separateTables;
        encoded = jpegfixtures::Encode(o, jpegfixtures::MakePicture(w, h, 3));
        reference = jpegfixtures::Decode(encoded.file, JCS_RGB);
    }
    // Reference colour of (x, y) from the top-left.
    Color32 At(int x, int y) const {
        const uint8_t* s = &reference.samples[(size_t(y) * width + x) * 3];
        return Color32{s[0], s[1], s[2], 255};
    }
};

// The decoder is not bit-exact with libjpeg's upsampling; allow a small difference.
void ExpectNear(const std::vector<Color32>& pixels, const Jpeg& jpeg, const char* what) {
    ASSERT_EQ(pixels.size(), size_t(jpeg.width) * jpeg.height) << what;
    int worst = 0;
    for (int y = 0; y < jpeg.height; ++y) {
        for (int x = 0; x < jpeg.width; ++x) {
            const Color32 got = pixels[size_t(jpeg.height - 1 - y) * jpeg.width + x];
            const Color32 want = jpeg.At(x, y);
            worst = std::max({worst, std::abs(got.r - want.r), std::abs(got.g - want.g), std::abs(got.b - want.b)});
            ASSERT_EQ(got.a, 255) << what;
        }
    }
    EXPECT_LE(worst, 3) << what;
}

TEST_F(BitmapTextureDecode, JpegWithTablesJoinsTheMovieTablesAndRepairsTheStream) {
    const Jpeg jpeg(24, 16, true);
    // The image as SWF files often carry it: an end-start pair in front.
    Bytes image = EmptyJpegPair;
    image.insert(image.end(), jpeg.encoded.image.begin(), jpeg.encoded.image.end());
    const SwfBitmapCharacter c = Character(SwfBitmapFormat::JpegWithTables, image);
    const auto decoded = DecodeImagePixels(c, Block(jpeg.encoded.tables));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->width, 24);
    EXPECT_EQ(decoded->height, 16);
    ExpectNear(decoded->pixels, jpeg, "joined");
    EXPECT_FALSE(DecodeImagePixels(c, nullptr)) << "the image alone has no tables";
}

TEST_F(BitmapTextureDecode, JpegWithAnErroneousHeaderDecodesToATextureAndStoresItsSize) {
    const Jpeg jpeg(20, 12);
    Bytes data = EmptyJpegPair;
    data.insert(data.end(), jpeg.encoded.file.begin(), jpeg.encoded.file.end());
    SwfBitmapCharacter c = Character(SwfBitmapFormat::Jpeg, data);
    const auto texture = decoder.DecodeJpegOrPng(c, data);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(c.width, 20);
    EXPECT_EQ(c.height, 12);
    EXPECT_TRUE(texture->IsReadable());
    EXPECT_EQ(texture->GetWrapModeU(), Gfx::WrapMode::Clamp);
    ExpectNear(texture->GetPixels32(), jpeg, "texture");
    EXPECT_TRUE(warnings.empty());
}

TEST_F(BitmapTextureDecode, PngDecodesToExactPixels) {
    const Bytes png = bitmapfixtures::GreyPng(3, 2, [](uint32_t x, uint32_t y) { return uint8_t(10 * x + 100 * y); });
    SwfBitmapCharacter c = Character(SwfBitmapFormat::Png, png);
    const auto texture = decoder.DecodeJpegOrPng(c, png);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(c.width, 3);
    EXPECT_EQ(c.height, 2);
    const std::vector<Color32> expected = {{100, 100, 100, 255}, {110, 110, 110, 255}, {120, 120, 120, 255},
                                           {0, 0, 0, 255},       {10, 10, 10, 255},    {20, 20, 20, 255}};
    EXPECT_EQ(texture->GetPixels32(), expected);
}

TEST_F(BitmapTextureDecode, UndecodableDataIsReportedAndGivesNoTexture) {
    struct Case {
        const char* name;
        Bytes data;
        bool reported;
    };
    const std::vector<Case> cases = {
        {"empty", {}, false},
        {"jpeg markers only", {0xFF, 0xD8, 0xFF, 0xD9}, true},
        {"png signature only", {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}, true},
        {"text", {'h', 'e', 'l', 'l', 'o'}, true},
    };
    for (const Case& c : cases) {
        warnings.clear();
        SwfBitmapCharacter character = Character(SwfBitmapFormat::Jpeg, c.data);
        EXPECT_EQ(decoder.DecodeJpegOrPng(character, c.data), nullptr) << c.name;
        if (c.reported) {
            ASSERT_EQ(warnings.size(), 1u) << c.name;
            EXPECT_EQ(warnings[0], "Bitmap 7 is not decodable as JPEG or PNG.") << c.name;
        } else {
            EXPECT_TRUE(warnings.empty()) << c.name;
        }
    }
}

TEST_F(BitmapTextureDecode, AlphaPlaneDividesColourByAlphaAndLeavesPixelsPastItOpaque) {
    const Jpeg jpeg(4, 3);
    // Alpha for the top row and half of the second; the rest is missing.
    const Bytes alpha = {0, 255, 128, 64, 200, 1};
    SwfBitmapCharacter c = Character(SwfBitmapFormat::JpegWithAlpha, jpeg.encoded.file);
    c.alphaData = Block(Zlib(alpha));
    const auto texture = decoder.DecodeJpegWithAlpha(c);
    ASSERT_NE(texture, nullptr);
    const std::vector<Color32> pixels = texture->GetPixels32();
    // The colour the alpha-free decode gives, as the expectation's base.
    const auto opaque = DecodeImagePixels(Character(SwfBitmapFormat::Jpeg, jpeg.encoded.file), nullptr);
    ASSERT_TRUE(opaque);
    for (int i = 0; i < 12; ++i) {
        const size_t at = size_t(2 - i / 4) * 4 + size_t(i % 4);
        const Color32 base = opaque->pixels[at];
        Color32 expected = base;
        if (i < int(alpha.size())) {
            const uint32_t a = alpha[size_t(i)];
            auto divide = [a](uint32_t v) { return uint8_t(std::min<uint32_t>(255, (v * 255 + a / 2) / a)); };
            expected = a == 0     ? Color32{}
                       : a == 255 ? base
                                  : Color32{divide(base.r), divide(base.g), divide(base.b), uint8_t(a)};
        }
        EXPECT_EQ(pixels[at], expected) << "pixel " << i;
    }
    // The pixel path used off the main thread gives the same.
    const auto offThread = DecodeImagePixels(c, nullptr);
    ASSERT_TRUE(offThread);
    EXPECT_EQ(offThread->pixels, pixels);
}

TEST(ApplyAlphaPlane, HalfAlphaDoublesTheColourWithRounding) {
    std::vector<Color32> pixels = {{100, 50, 0, 255}};
    ApplyAlphaPlane(pixels, 1, 1, {128});
    EXPECT_EQ(pixels[0], (Color32{199, 100, 0, 128}));
}

TEST_F(BitmapTextureDecode, UnreadableAlphaPlaneIsReportedAndThePictureStaysOpaque) {
    const Jpeg jpeg(4, 4);
    SwfBitmapCharacter c = Character(SwfBitmapFormat::JpegWithAlpha, jpeg.encoded.file);
    c.alphaData = Block(bitmapfixtures::CorruptZlib());
    const auto texture = decoder.DecodeJpegWithAlpha(c);
    ASSERT_NE(texture, nullptr);
    for (const Color32& p : texture->GetPixels32()) ASSERT_EQ(p.a, 255);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "Bitmap 7 has an unreadable alpha plane: The bitmap's zlib data is corrupt.");
}

TEST_F(BitmapTextureDecode, PictureWiderThanTheTextureLimitIsHeldByAnOversizedSurface) {
    if (BitmapLimits::MaxTextureSize() != 4096) GTEST_SKIP() << "needs the 4096 default limit";
    auto shade = [](uint32_t x, uint32_t y) { return uint8_t((x / 100 + y) & 0xFF); };
    const Bytes png = bitmapfixtures::GreyPng(20000, 100, shade);
    SwfBitmapCharacter c = Character(SwfBitmapFormat::Png, png);
    const auto texture = decoder.DecodeJpegOrPng(c, png);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetWidth(), 4000);
    EXPECT_EQ(texture->GetHeight(), 20);
    EXPECT_FALSE(texture->IsReadable());
    EXPECT_EQ(c.width, 20000);
    EXPECT_EQ(c.height, 100);
    ASSERT_EQ(decoder.Oversized().count(7), 1u);
    SwfBitmapSurface& surface = *decoder.Oversized().at(7);
    EXPECT_TRUE(surface.IsOversized());
    ASSERT_EQ(surface.Width(), 20000);
    for (auto [x, y] : {std::pair{0, 0}, {19999, 99}, {12345, 67}}) {
        const uint8_t g = shade(uint32_t(x), uint32_t(y));
        EXPECT_EQ(surface.GetPixel32(x, y), 0xFF000000u | g << 16 | g << 8 | g) << x << "," << y;
    }
    // The pixel path refuses what no texture can hold.
    EXPECT_FALSE(DecodeImagePixels(c, nullptr));
}

TEST_F(BitmapTextureDecode, AlphaPlaneOfAnOversizedJpegGoesOverTheHeldFullSizePixels) {
    if (BitmapLimits::MaxTextureSize() != 4096) GTEST_SKIP() << "needs the 4096 default limit";
    const Jpeg jpeg(4100, 8);
    Bytes alpha(size_t(4100) * 8, 128);
    alpha[0] = 0;
    alpha[4100 * 8 - 1] = 255;
    SwfBitmapCharacter c = Character(SwfBitmapFormat::JpegWithAlpha, jpeg.encoded.file);
    c.alphaData = Block(Zlib(alpha));
    const auto texture = decoder.DecodeJpegWithAlpha(c);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetWidth(), 2050);
    EXPECT_EQ(texture->GetHeight(), 4);
    ASSERT_EQ(decoder.Oversized().count(7), 1u);
    SwfBitmapSurface& surface = *decoder.Oversized().at(7);
    EXPECT_EQ(surface.GetPixel32(0, 0), 0u);
    EXPECT_EQ(surface.GetPixel32(4099, 7) >> 24, 255u);
    EXPECT_EQ(surface.GetPixel32(1000, 3) >> 24, 128u);
    EXPECT_TRUE(warnings.empty());
}

// SOI, a quantisation table and a three-component frame (luma 2 x 2) with nothing after
// it: the header of a picture whose data never follows.
Bytes BareJpegFrame(int width, int height) {
    Bytes f = {0xFF, 0xD8, 0xFF, 0xDB, 0, 67, 0};
    f.insert(f.end(), 64, 1);
    f.insert(f.end(), {0xFF, 0xC0, 0, 17, 8, uint8_t(height >> 8), uint8_t(height), uint8_t(width >> 8),
                       uint8_t(width), 3, 1, 0x22, 0, 2, 0x11, 0, 3, 0x11, 0, 0xFF, 0xD9});
    return f;
}

// A few header bytes that claim a huge picture are refused before the picture is made:
// one beyond any texture, whose data cannot describe it, as undecodable; one beyond
// what an oversized surface holds, from its header alone.
TEST_F(BitmapTextureDecode, HugePictureClaimedByAFewBytesIsRefusedUndecoded) {
    struct Case { const char* name; int width, height; const char* warning; };
    const Case cases[] = {
        {"wider than any texture", 20000, 100, "Bitmap 7 is not decodable as JPEG or PNG."},
        {"more than a surface holds", 16400, 8200, "Bitmap 7 (16400x8200) is too large to hold."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        warnings.clear();
        SwfBitmapCharacter character = Character(SwfBitmapFormat::JpegWithAlpha, BareJpegFrame(c.width, c.height));
        character.alphaData = Block(Zlib(Bytes(16, 255)));
        EXPECT_EQ(decoder.DecodeJpegWithAlpha(character), nullptr);
        EXPECT_TRUE(decoder.Oversized().empty());
        EXPECT_EQ(warnings, std::vector<std::string>{c.warning});
    }
}

TEST_F(BitmapTextureDecode, PictureThatNeedsNoOversizedSurfaceIsReportedAsTooLargeToHold) {
    SwfBitmapCharacter c = Character(SwfBitmapFormat::Png, {});
    EXPECT_EQ(decoder.HoldOversized(c, 5, 6, std::vector<Color32>(30)), nullptr);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "Bitmap 7 (5x6) is too large to hold.");
    EXPECT_TRUE(decoder.Oversized().empty());
}

}  // namespace
