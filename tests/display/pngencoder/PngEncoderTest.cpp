// Files written by the encoder, read back chunk by chunk with zlib's checksums and
// inflater, decoded by libpng and by our own decoder.

#include "display/codecs/PngEncoder.h"

#include "display/codecs/PngDecoder.h"
#include "tests/display/png/PngFixtures.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <cstring>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

struct Chunk {
    std::string type;
    Bytes data;
    uint32_t storedCrc = 0;
};

uint32_t Big32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// Splits a file into its chunks, checking the signature and that nothing is left over.
std::vector<Chunk> ReadChunks(const Bytes& file)
{
    static const uint8_t signature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
    if (file.size() < 8 || std::memcmp(file.data(), signature, 8) != 0)
        throw std::runtime_error("no PNG signature");
    std::vector<Chunk> chunks;
    size_t at = 8;
    while (at < file.size()) {
        if (file.size() - at < 12)
            throw std::runtime_error("chunk header cut short");
        const uint32_t length = Big32(&file[at]);
        if (file.size() - at - 12 < length)
            throw std::runtime_error("chunk data cut short");
        Chunk c;
        c.type.assign(reinterpret_cast<const char*>(&file[at + 4]), 4);
        c.data.assign(file.begin() + at + 8, file.begin() + at + 8 + length);
        c.storedCrc = Big32(&file[at + 8 + length]);
        chunks.push_back(std::move(c));
        at += 12 + length;
    }
    return chunks;
}

uint32_t ZlibCrc(const Chunk& c)
{
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(c.type.data()), 4);
    // zlib treats a null buffer as a request for the initial value.
    if (!c.data.empty())
        crc = crc32(crc, c.data.data(), static_cast<uInt>(c.data.size()));
    return static_cast<uint32_t>(crc);
}

// zlib's inflate of a whole zlib stream; it verifies the header and the Adler-32.
Bytes ZlibUncompress(const Bytes& stream, size_t expectedSize)
{
    Bytes out(expectedSize + 1);
    uLongf size = static_cast<uLongf>(out.size());
    const int rc = uncompress(out.data(), &size, stream.data(), static_cast<uLong>(stream.size()));
    if (rc != Z_OK)
        throw std::runtime_error("zlib uncompress result " + std::to_string(rc));
    out.resize(size);
    return out;
}

// The unfiltered rows the file must hold, built from the bottom-up pixel vector.
Bytes ExpectedRawRows(const std::vector<Color32>& pixels, int32_t width, int32_t height, bool alpha)
{
    Bytes raw;
    for (int32_t y = height - 1; y >= 0; --y) {
        raw.push_back(0);
        for (int32_t x = 0; x < width; ++x) {
            const Color32& p = pixels[size_t(y) * width + x];
            raw.insert(raw.end(), {p.r, p.g, p.b});
            if (alpha)
                raw.push_back(p.a);
        }
    }
    return raw;
}

// Checks the whole layout of a file and returns its inflated image data.
Bytes ExpectWellFormedFile(const Bytes& file, int32_t width, int32_t height, bool alpha)
{
    const std::vector<Chunk> chunks = ReadChunks(file);
    EXPECT_EQ(chunks.size(), 3u);
    if (chunks.size() != 3)
        return {};
    EXPECT_EQ(chunks[0].type, "IHDR");
    EXPECT_EQ(chunks[1].type, "IDAT");
    EXPECT_EQ(chunks[2].type, "IEND");
    for (const Chunk& c : chunks)
        EXPECT_EQ(c.storedCrc, ZlibCrc(c)) << c.type;

    Bytes ihdr;
    for (const uint32_t v : {uint32_t(width), uint32_t(height)})
        for (int shift = 24; shift >= 0; shift -= 8)
            ihdr.push_back(static_cast<uint8_t>(v >> shift));
    ihdr.insert(ihdr.end(), {8, static_cast<uint8_t>(alpha ? 6 : 2), 0, 0, 0});
    EXPECT_EQ(chunks[0].data, ihdr);
    EXPECT_TRUE(chunks[2].data.empty());

    const Bytes& idat = chunks[1].data;
    EXPECT_GE(idat.size(), 2u);
    if (idat.size() >= 2) {
        EXPECT_EQ(idat[0], 0x78);
        EXPECT_EQ(idat[1], 0x01);
    }
    const size_t rawSize = size_t(height) * (size_t(width) * (alpha ? 4 : 3) + 1);
    Bytes raw;
    EXPECT_NO_THROW(raw = ZlibUncompress(idat, rawSize));
    return raw;
}

std::vector<Color32> RandomPixels(size_t count, uint32_t seed)
{
    std::mt19937 random(seed);
    std::vector<Color32> pixels(count);
    for (auto& p : pixels) {
        const uint32_t v = random();
        p = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    }
    return pixels;
}

std::vector<Color32> PhotoPixels(int32_t width, int32_t height, uint32_t seed)
{
    const Bytes samples = pngfix::PhotoLikeSamples(width, height, 4, seed);
    std::vector<Color32> pixels(size_t(width) * height);
    std::memcpy(pixels.data(), samples.data(), samples.size());
    return pixels;
}

TEST(PngEncoder, WritesAOnePixelImageWithoutAlphaAsTruecolourWithOneUnfilteredRow)
{
    const std::vector<Color32> pixels = {{200, 100, 50, 7}};
    const Bytes file = PngEncoder::Encode(pixels, 1, 1, false);
    EXPECT_EQ(ExpectWellFormedFile(file, 1, 1, false), (Bytes{0, 200, 100, 50}));
    // IEND has no data, so its CRC is a constant every PNG file ends with.
    ASSERT_GE(file.size(), 12u);
    EXPECT_EQ(Bytes(file.end() - 12, file.end()), (Bytes{0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82}));
}

TEST(PngEncoder, WritesTheLastRowOfTheVectorFirst)
{
    const Color32 a{1, 2, 3, 4}, b{5, 6, 7, 8}, c{9, 10, 11, 12}, d{13, 14, 15, 16};
    const std::vector<Color32> pixels = {a, b, c, d};  // bottom row a b, top row c d
    EXPECT_EQ(ExpectWellFormedFile(PngEncoder::Encode(pixels, 2, 2, true), 2, 2, true),
              (Bytes{0, 9, 10, 11, 12, 13, 14, 15, 16, 0, 1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(ExpectWellFormedFile(PngEncoder::Encode(pixels, 2, 2, false), 2, 2, false),
              (Bytes{0, 9, 10, 11, 13, 14, 15, 0, 1, 2, 3, 5, 6, 7}));
}

TEST(PngEncoder, KeepsTheColourOfFullyTransparentPixels)
{
    const std::vector<Color32> pixels = {{10, 20, 30, 0}, {255, 255, 255, 0}, {0, 0, 0, 0}};
    const Bytes file = PngEncoder::Encode(pixels, 3, 1, true);
    EXPECT_EQ(ExpectWellFormedFile(file, 3, 1, true), (Bytes{0, 10, 20, 30, 0, 255, 255, 255, 0, 0, 0, 0, 0}));
    const pngfix::Decoded decoded = pngfix::DecodeWithLibpng(file.data(), file.size());
    EXPECT_EQ(decoded.pixels, pixels);
}

TEST(PngEncoder, FilesOfEverySizeAndContentReadBackWithZlibLibpngAndOurDecoder)
{
    struct Case {
        const char* name;
        int32_t width;
        int32_t height;
        std::vector<Color32> pixels;
    };
    std::vector<Color32> withSpare = RandomPixels(3 * 5 + 4, 3);
    const std::vector<Case> cases = {
        {"1 x 1", 1, 1, RandomPixels(1, 1)},
        {"17 x 1", 17, 1, RandomPixels(17, 2)},
        {"1 x 17", 1, 17, RandomPixels(17, 2)},
        {"3 x 5 with spare pixels after the image", 3, 5, withSpare},
        {"one colour 256 x 256", 256, 256, std::vector<Color32>(256 * 256, Color32{12, 34, 56, 78})},
        {"photo 120 x 90", 120, 90, PhotoPixels(120, 90, 4)},
        // Random pixels come out as stored blocks: more than 65535 bytes of them, so several.
        {"noise 300 x 200", 300, 200, RandomPixels(300 * 200, 5)},
    };
    for (const auto& c : cases) {
        for (const bool alpha : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (alpha ? " with alpha" : " without alpha"));
            const Bytes file = PngEncoder::Encode(c.pixels, c.width, c.height, alpha);
            EXPECT_EQ(ExpectWellFormedFile(file, c.width, c.height, alpha),
                      ExpectedRawRows(c.pixels, c.width, c.height, alpha));

            std::vector<Color32> image(c.pixels.begin(), c.pixels.begin() + size_t(c.width) * c.height);
            if (!alpha)
                for (auto& p : image)
                    p.a = 255;
            pngfix::Decoded byLibpng;
            ASSERT_NO_THROW(byLibpng = pngfix::DecodeWithLibpng(file.data(), file.size()));
            EXPECT_EQ(byLibpng.width, c.width);
            EXPECT_EQ(byLibpng.height, c.height);
            EXPECT_TRUE(byLibpng.pixels == pngfix::FlipRows(image, c.width, c.height));

            int32_t width = 0, height = 0;
            std::vector<Color32> ours;
            ASSERT_TRUE(PngDecoder::Decode(file.data(), static_cast<int32_t>(file.size()), width, height, ours));
            EXPECT_EQ(width, c.width);
            EXPECT_EQ(height, c.height);
            EXPECT_TRUE(ours == image);
        }
    }
}

TEST(PngEncoder, RefusesEmptyOrNegativeSizesAndTooFewPixels)
{
    const std::vector<Color32> four(4, Color32{1, 2, 3, 4});
    struct Case {
        int32_t width;
        int32_t height;
        size_t pixelCount;
    };
    const int32_t big = std::numeric_limits<int32_t>::max();
    for (const Case c : {Case{0, 1, 4}, Case{1, 0, 4}, Case{-1, 1, 4}, Case{1, -4, 4}, Case{0, 0, 0}, Case{2, 3, 4},
                         Case{5, 1, 4}, Case{1, 1, 0}, Case{big, big, 4}, Case{65536, 65536, 4}}) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        for (const bool alpha : {false, true})
            EXPECT_TRUE(PngEncoder::Encode(std::span(four.data(), c.pixelCount), c.width, c.height, alpha).empty());
    }
}

}  // namespace
