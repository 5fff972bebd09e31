#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/core/Exception.h"
#include "render/bitmaps/BitmapDecoding.h"
#include "tests/render/bitmaps/BitmapFixtures.h"

namespace {

using bitmapfixtures::Lossless;
using bitmapfixtures::Zlib;
using Bytes = std::vector<uint8_t>;

constexpr Color32 Clear{0, 0, 0, 0};

// Pixel (x, y) counted from the top-left of bottom-up pixels.
Color32 At(const std::vector<Color32>& pixels, int width, int height, int x, int y) {
    return pixels[size_t((height - 1 - y) * width + x)];
}

TEST(DecodeLosslessPixels, ColourMappedRowsArePaddedToFourBytes) {
    // 3 x 2, a table of 3 RGB entries; each row holds 3 indices and 1 padding byte.
    const Bytes raw = {10, 20, 30, 40, 50, 60, 70, 80, 90,  //
                       0, 1, 2, 99,                          //
                       2, 2, 0, 99};
    const SwfBitmapCharacter c = Lossless(3, 3, 2, false, Zlib(raw), 3);
    const auto pixels = DecodeLosslessPixels(c);
    ASSERT_TRUE(pixels);
    ASSERT_EQ(pixels->size(), 6u);
    const Color32 e0{10, 20, 30, 255}, e1{40, 50, 60, 255}, e2{70, 80, 90, 255};
    const Color32 expected[2][3] = {{e0, e1, e2}, {e2, e2, e0}};
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) EXPECT_EQ(At(*pixels, 3, 2, x, y), expected[y][x]) << x << "," << y;
    }
}

TEST(DecodeLosslessPixels, ColourMappedWithAlphaUnpremultipliesTheTableAndHandlesMissingData) {
    // Entries: premultiplied (64, 32, 0, 128) and (0, 0, 0, 0). 2 x 3 image, stride 4:
    // row 0 = 0, 5 (past the table); row 1 = 1 and nothing more (the data ends).
    const Bytes raw = {64, 32, 0, 128, 0, 0, 0, 0,  //
                       0, 5, 0, 0,                  //
                       1};
    const SwfBitmapCharacter c = Lossless(3, 2, 3, true, Zlib(raw), 2);
    const auto pixels = DecodeLosslessPixels(c);
    ASSERT_TRUE(pixels);
    // 64 * 255 / 128 = 127.5: 127 and 128 both premultiply back to 64; 32 -> 63 or 64.
    const Color32 first = At(*pixels, 2, 3, 0, 0);
    EXPECT_EQ(first.a, 128);
    EXPECT_EQ((first.r * 128 + 127) / 255, 64);
    EXPECT_EQ((first.g * 128 + 127) / 255, 32);
    EXPECT_EQ(first.b, 0);
    EXPECT_EQ(At(*pixels, 2, 3, 1, 0), Clear) << "index past the table";
    EXPECT_EQ(At(*pixels, 2, 3, 0, 1), Clear) << "entry 1 is transparent";
    // Missing positions take entry 0.
    EXPECT_EQ(At(*pixels, 2, 3, 1, 1), first);
    EXPECT_EQ(At(*pixels, 2, 3, 0, 2), first);
    EXPECT_EQ(At(*pixels, 2, 3, 1, 2), first);
}

TEST(DecodeLosslessPixels, ColourTableLargerThanTheDataGivesNothing) {
    const SwfBitmapCharacter c = Lossless(3, 1, 1, false, Zlib({1, 2, 3, 4, 5, 6, 7, 8}), 3);
    EXPECT_FALSE(DecodeLosslessPixels(c));
}

TEST(DecodeLosslessPixels, Rgb15ExpandsFiveBitChannelsWithRowPadding) {
    // 3 x 2: stride (6 + 3) & ~3 = 8, so each row has 2 padding bytes. Row 1 is short.
    const Bytes raw = {0x7F, 0xFF, 0x42, 0x10, 0x80, 0x1F, 0xEE, 0xEE,  //
                       0x7C, 0x00, 0x03};
    const SwfBitmapCharacter c = Lossless(4, 3, 2, false, Zlib(raw));
    const auto pixels = DecodeLosslessPixels(c);
    ASSERT_TRUE(pixels);
    EXPECT_EQ(At(*pixels, 3, 2, 0, 0), (Color32{255, 255, 255, 255}));
    EXPECT_EQ(At(*pixels, 3, 2, 1, 0), (Color32{132, 132, 132, 255}));
    EXPECT_EQ(At(*pixels, 3, 2, 2, 0), (Color32{0, 0, 255, 255})) << "bit 15 is ignored";
    EXPECT_EQ(At(*pixels, 3, 2, 0, 1), (Color32{255, 0, 0, 255}));
    EXPECT_EQ(At(*pixels, 3, 2, 1, 1), Clear) << "half a pixel of data";
    EXPECT_EQ(At(*pixels, 3, 2, 2, 1), Clear);
}

TEST(DecodeLosslessPixels, Argb32ConvertsPremultipliedToStraightAndFlipsRows) {
    struct Case {
        const char* name;
        bool hasAlpha;
        Bytes argb;
        Color32 expected;
    };
    const std::vector<Case> cases = {
        {"first byte ignored without alpha", false, {0, 10, 20, 30}, {10, 20, 30, 255}},
        {"zero alpha is transparent black", true, {0, 10, 20, 30}, Clear},
        {"opaque kept", true, {255, 10, 20, 30}, {10, 20, 30, 255}},
        {"channel above alpha limited", true, {51, 200, 51, 0}, {255, 255, 0, 51}},
    };
    for (const Case& c : cases) {
        // 1 x 2: the case's pixel on the top row, an opaque marker below it.
        Bytes raw = c.argb;
        raw.insert(raw.end(), {255, 1, 2, 3});
        const auto pixels = DecodeLosslessPixels(Lossless(5, 1, 2, c.hasAlpha, Zlib(raw)));
        ASSERT_TRUE(pixels) << c.name;
        EXPECT_EQ(At(*pixels, 1, 2, 0, 0), c.expected) << c.name;
        EXPECT_EQ(At(*pixels, 1, 2, 0, 1), (Color32{1, 2, 3, 255})) << c.name;
    }
}

TEST(DecodeLosslessPixels, Argb32PartialAlphaGivesAStraightColourThatPremultipliesBack) {
    const auto pixels = DecodeLosslessPixels(Lossless(5, 1, 1, true, Zlib({128, 100, 50, 7})));
    ASSERT_TRUE(pixels);
    const Color32 p = (*pixels)[0];
    EXPECT_EQ(p.a, 128);
    EXPECT_EQ((p.r * 128 + 127) / 255, 100);
    EXPECT_EQ((p.g * 128 + 127) / 255, 50);
    EXPECT_EQ((p.b * 128 + 127) / 255, 7);
    EXPECT_NEAR(p.r, 199, 1);
    EXPECT_NEAR(p.g, 100, 1);
}

TEST(DecodeLosslessPixels, Argb32WithoutOrWithShortDataIsTransparentAtTheDeclaredSize) {
    const auto none = DecodeLosslessPixels(Lossless(5, 2, 2, true, {0x78, 0x01}));
    ASSERT_TRUE(none);
    EXPECT_EQ(*none, std::vector<Color32>(4, Clear));

    // One pixel of data: it is the top-left one.
    const auto shortData = DecodeLosslessPixels(Lossless(5, 2, 2, false, Zlib({0, 9, 8, 7, 0, 6})));
    ASSERT_TRUE(shortData);
    EXPECT_EQ(At(*shortData, 2, 2, 0, 0), (Color32{9, 8, 7, 255}));
    EXPECT_EQ(At(*shortData, 2, 2, 1, 0), Clear);
    EXPECT_EQ(At(*shortData, 2, 2, 0, 1), Clear);
}

TEST(DecodeLosslessPixels, RefusesBadSizesAndReportsUndefinedFormats) {
    const Bytes data = Zlib({1, 2, 3, 4});
    EXPECT_FALSE(DecodeLosslessPixels(Lossless(5, 0, 4, false, data)));
    EXPECT_FALSE(DecodeLosslessPixels(Lossless(5, 4, -1, false, data)));
    EXPECT_FALSE(DecodeLosslessPixels(Lossless(5, 8193, 8192, false, data)));

    std::vector<std::string> warnings;
    const BitmapWarningSink sink = [&](const std::string& m) { warnings.push_back(m); };
    EXPECT_FALSE(DecodeLosslessPixels(Lossless(6, 1, 1, false, data), sink));
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "Bitmap 7 uses lossless format 6, which is not defined.");
}

TEST(DecodeLosslessPixels, CorruptZlibDataThrowsForEveryFormat) {
    for (int format : {3, 4, 5}) {
        try {
            DecodeLosslessPixels(Lossless(format, 2, 2, false, bitmapfixtures::CorruptZlib(), 2));
            ADD_FAILURE() << "format " << format << " must throw";
        } catch (const InvalidDataException& e) {
            EXPECT_STREQ(e.what(), "The bitmap's zlib data is corrupt.") << format;
        }
    }
}

}  // namespace
