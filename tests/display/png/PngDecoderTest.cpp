#include "display/codecs/PngDecoder.h"
#include "tests/display/png/PngFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

namespace {

using pngfix::Builder;
using pngfix::StoredZlib;

struct Result {
    bool ok = false;
    int32_t width = -1;
    int32_t height = -1;
    std::vector<Color32> pixels;
};

Result Decode(const std::vector<uint8_t>& file)
{
    Result r;
    r.pixels.assign(3, Color32{1, 2, 3, 4});  // must be emptied by the decoder
    r.ok = PngDecoder::Decode(file.data(), static_cast<int32_t>(file.size()), r.width, r.height, r.pixels);
    return r;
}

// Pixel (x, y) counted from the top-left of a bottom-up pixel vector.
Color32 At(const Result& r, int32_t x, int32_t y)
{
    return r.pixels[size_t(r.height - 1 - y) * r.width + x];
}

std::string Describe(Color32 c)
{
    return "(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + "," +
           std::to_string(c.a) + ")";
}

// A file with the given raw (filtered) scanline bytes as its only IDAT.
std::vector<uint8_t> RawFile(int32_t width, int32_t height, int32_t depth, int32_t colourType,
                             const std::vector<uint8_t>& scanlines, int32_t interlace = 0,
                             const std::vector<uint8_t>& palette = {}, const std::vector<uint8_t>& trns = {})
{
    Builder b;
    b.Header(width, height, depth, colourType, interlace);
    if (!palette.empty())
        b.Chunk("PLTE", palette);
    if (!trns.empty())
        b.Chunk("tRNS", trns);
    b.Chunk("IDAT", StoredZlib(scanlines));
    return b.End().Bytes();
}

// --- Agreement with libpng over every colour type and depth ----------------------

struct Layout {
    int32_t colourType;
    int32_t depth;
};

constexpr Layout kLayouts[] = {
    {PNG_COLOR_TYPE_GRAY, 1},      {PNG_COLOR_TYPE_GRAY, 2},       {PNG_COLOR_TYPE_GRAY, 4},
    {PNG_COLOR_TYPE_GRAY, 8},      {PNG_COLOR_TYPE_GRAY, 16},      {PNG_COLOR_TYPE_RGB, 8},
    {PNG_COLOR_TYPE_RGB, 16},      {PNG_COLOR_TYPE_PALETTE, 1},    {PNG_COLOR_TYPE_PALETTE, 2},
    {PNG_COLOR_TYPE_PALETTE, 4},   {PNG_COLOR_TYPE_PALETTE, 8},    {PNG_COLOR_TYPE_GRAY_ALPHA, 8},
    {PNG_COLOR_TYPE_GRAY_ALPHA, 16}, {PNG_COLOR_TYPE_RGB_ALPHA, 8}, {PNG_COLOR_TYPE_RGB_ALPHA, 16},
};

pngfix::Image RandomImage(Layout layout, int32_t width, int32_t height, bool interlaced, bool transparency,
                          uint32_t seed)
{
    std::mt19937 random(seed);
    pngfix::Image image;
    image.width = width;
    image.height = height;
    image.colourType = layout.colourType;
    image.bitDepth = layout.depth;
    image.interlaced = interlaced;
    image.gamma = (seed & 1) != 0;
    image.samples.resize(image.RowBytes() * height);
    // Few distinct values, so that filters and matches get exercised and the tRNS
    // colour (the first pixel's) occurs more than once.
    for (auto& s : image.samples)
        s = static_cast<uint8_t>(random() % 4 == 0 ? random() : 0x5A);
    if (layout.colourType == PNG_COLOR_TYPE_PALETTE) {
        const int32_t entries = 1 << layout.depth;
        for (int32_t i = 0; i < entries; ++i)
            image.palette.push_back({static_cast<uint8_t>(random()), static_cast<uint8_t>(random()),
                                     static_cast<uint8_t>(random())});
        if (transparency)  // fewer alpha values than entries: the rest are opaque
            for (int32_t i = 0; i < std::max(1, entries / 2); ++i)
                image.paletteAlpha.push_back(static_cast<uint8_t>(random()));
    } else if (transparency && (layout.colourType == PNG_COLOR_TYPE_GRAY || layout.colourType == PNG_COLOR_TYPE_RGB)) {
        image.hasTransparentColour = true;
        const uint8_t* p = image.samples.data();
        const auto sample = [&](int32_t k) -> uint16_t {
            if (layout.depth == 16)
                return static_cast<uint16_t>((p[2 * k] << 8) | p[2 * k + 1]);
            if (layout.depth == 8)
                return p[k];
            return static_cast<uint16_t>(p[0] >> (8 - layout.depth));
        };
        if (layout.colourType == PNG_COLOR_TYPE_GRAY)
            image.transparentColour.gray = sample(0);
        else {
            image.transparentColour.red = sample(0);
            image.transparentColour.green = sample(1);
            image.transparentColour.blue = sample(2);
        }
    }
    return image;
}

TEST(PngDecoder, DecodesEveryColourTypeAndDepthLikeLibpng)
{
    const std::pair<int32_t, int32_t> sizes[] = {{1, 1}, {3, 2}, {13, 9}, {37, 21}, {2, 17}};
    uint32_t seed = 1;
    for (const Layout layout : kLayouts) {
        for (const bool interlaced : {false, true}) {
            for (const bool transparency : {false, true}) {
                for (const auto& [w, h] : sizes) {
                    const auto image = RandomImage(layout, w, h, interlaced, transparency, seed++);
                    const auto file = pngfix::Encode(image);
                    const auto expected = pngfix::DecodeWithLibpng(file.data(), file.size());
                    const Result r = Decode(file);
                    SCOPED_TRACE("colour type " + std::to_string(layout.colourType) + " depth " +
                                 std::to_string(layout.depth) + " interlaced " + std::to_string(interlaced) +
                                 " tRNS " + std::to_string(transparency) + " size " + std::to_string(w) + "x" +
                                 std::to_string(h));
                    ASSERT_TRUE(r.ok);
                    ASSERT_EQ(r.width, w);
                    ASSERT_EQ(r.height, h);
                    const auto topDown = pngfix::FlipRows(r.pixels, w, h);
                    for (size_t i = 0; i < topDown.size(); ++i)
                        ASSERT_EQ(Describe(topDown[i]), Describe(expected.pixels[i])) << "pixel " << i;
                }
            }
        }
    }
}

TEST(PngDecoder, DecodesPhotoLikeImagesAtEveryCompressionLevelLikeLibpng)
{
    for (const int32_t channels : {3, 4}) {
        for (const int32_t level : {0, 1, 6, 9}) {
            pngfix::Image image;
            image.width = 301;
            image.height = 97;
            image.colourType = channels == 3 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGB_ALPHA;
            image.compression = level;
            image.samples = pngfix::PhotoLikeSamples(image.width, image.height, channels, 7u + level);
            const auto file = pngfix::Encode(image);
            const auto expected = pngfix::DecodeWithLibpng(file.data(), file.size());
            const Result r = Decode(file);
            ASSERT_TRUE(r.ok);
            EXPECT_EQ(pngfix::FlipRows(r.pixels, r.width, r.height), expected.pixels)
                << "channels " << channels << " level " << level;
        }
    }
}

// The file's IDAT data joined, and the file rebuilt with that data cut into IDAT
// chunks whose sizes cycle through `sizes`.
std::vector<uint8_t> Rechunked(const std::vector<uint8_t>& file, const pngfix::Image& image,
                               const std::vector<size_t>& sizes)
{
    std::vector<uint8_t> data;
    for (size_t offset = 8; offset + 12 <= file.size();) {
        const size_t length = (size_t(file[offset]) << 24) | (size_t(file[offset + 1]) << 16) |
                              (size_t(file[offset + 2]) << 8) | file[offset + 3];
        if (std::equal(file.begin() + offset + 4, file.begin() + offset + 8, "IDAT"))
            data.insert(data.end(), file.begin() + offset + 8, file.begin() + offset + 8 + length);
        offset += length + 12;
    }
    Builder b;
    b.Header(image.width, image.height, image.bitDepth, image.colourType, image.interlaced ? 1 : 0);
    size_t position = 0;
    for (size_t i = 0; position < data.size(); ++i) {
        const size_t n = std::min(sizes[i % sizes.size()], data.size() - position);
        b.Chunk("IDAT", std::vector<uint8_t>(data.begin() + position, data.begin() + position + n));
        position += n;
    }
    return b.End().Bytes();
}

TEST(PngDecoder, DecodesLargeImagesSplitIntoIdatsOfAnySizeLikeLibpng)
{
    // Far more image data than the inflater holds at once; IDATs of 1 and 2 bytes
    // split the zlib header, block headers and codes, and empty IDATs are passed over.
    for (const bool interlaced : {false, true}) {
        for (const int32_t channels : {3, 4}) {
            pngfix::Image image;
            image.width = 403;
            image.height = 311;
            image.colourType = channels == 3 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGB_ALPHA;
            image.interlaced = interlaced;
            image.samples = pngfix::PhotoLikeSamples(image.width, image.height, channels, 21u + channels);
            const auto file = pngfix::Encode(image);
            const auto expected = pngfix::DecodeWithLibpng(file.data(), file.size());
            for (const auto& sizes : std::vector<std::vector<size_t>>{{1 << 20}, {1, 2, 0, 3, 7}, {8191, 1}}) {
                const Result r = Decode(Rechunked(file, image, sizes));
                ASSERT_TRUE(r.ok);
                EXPECT_EQ(pngfix::FlipRows(r.pixels, r.width, r.height), expected.pixels)
                    << "channels " << channels << " interlaced " << interlaced << " first IDAT size " << sizes[0];
            }
        }
    }
}

// --- Sample rules ---------------------------------------------------------------

TEST(PngDecoder, WidensTwoBitGreySamplesToFullBytes)
{
    // One row 0b00011011: samples 0, 1, 2, 3.
    const Result r = Decode(RawFile(4, 1, 2, 0, {0, 0x1B}));
    ASSERT_TRUE(r.ok);
    const uint8_t expected[] = {0, 85, 170, 255};
    for (int32_t x = 0; x < 4; ++x)
        EXPECT_EQ(At(r, x, 0), (Color32{expected[x], expected[x], expected[x], 255})) << x;
}

TEST(PngDecoder, KeepsTheHighByteOfSixteenBitSamples)
{
    std::vector<uint8_t> rows;
    for (int32_t y = 0; y < 4; ++y) {
        rows.push_back(0);
        for (int32_t x = 0; x < 4; ++x)
            rows.insert(rows.end(), {uint8_t(x * 16), 0xFF, uint8_t(y * 16), 0x80, 0x12, 0x01, 0xFE, 0x7F});
    }
    const Result r = Decode(RawFile(4, 4, 16, 6, rows));
    ASSERT_TRUE(r.ok);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x)
            EXPECT_EQ(At(r, x, y), (Color32{uint8_t(x * 16), uint8_t(y * 16), 0x12, 0xFE}));
}

TEST(PngDecoder, MakesOnlyGreyPixelsMatchingTheTransparentValueClear)
{
    const Result r = Decode(RawFile(3, 1, 8, 0, {0, 10, 20, 10}, 0, {}, {0x00, 20}));
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(At(r, 0, 0), (Color32{10, 10, 10, 255}));
    EXPECT_EQ(At(r, 1, 0), (Color32{20, 20, 20, 0}));
    EXPECT_EQ(At(r, 2, 0), (Color32{10, 10, 10, 255}));

    // A 16-bit tRNS value compares with the full sample, not its high byte.
    const Result wide = Decode(RawFile(2, 1, 16, 0, {0, 0x12, 0x34, 0x12, 0x35}, 0, {}, {0x12, 0x34}));
    ASSERT_TRUE(wide.ok);
    EXPECT_EQ(At(wide, 0, 0).a, 0);
    EXPECT_EQ(At(wide, 1, 0), (Color32{0x12, 0x12, 0x12, 255}));
}

TEST(PngDecoder, GivesOutOfPaletteIndicesOpaqueBlackAndShortTransparencyOpaqueEntries)
{
    const std::vector<uint8_t> palette = {10, 20, 30, 40, 50, 60};  // two entries
    const Result r = Decode(RawFile(4, 1, 8, 3, {0, 0, 1, 5, 2}, 0, palette, {77}));
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(At(r, 0, 0), (Color32{10, 20, 30, 77}));
    EXPECT_EQ(At(r, 1, 0), (Color32{40, 50, 60, 255}));
    EXPECT_EQ(At(r, 2, 0), (Color32{0, 0, 0, 255}));
    EXPECT_EQ(At(r, 3, 0), (Color32{0, 0, 0, 255}));
}

TEST(PngDecoder, ReadsEveryDepthWithEveryColourTypeBySameSampleRules)
{
    // Pairings the file format forbids still decode: a 4-bit RGBA pixel 0x1F 0x8A
    // has samples 1, 15, 8, 10, widened by 255 / 15.
    const Result rgba = Decode(RawFile(1, 1, 4, 6, {0, 0x1F, 0x8A}));
    ASSERT_TRUE(rgba.ok);
    EXPECT_EQ(At(rgba, 0, 0), (Color32{17, 255, 136, 170}));

    // A 16-bit palette index reads the whole sample as the index.
    std::vector<uint8_t> palette(3 * 300, 0);
    palette[3 * 258] = 9;
    palette[3 * 258 + 1] = 8;
    palette[3 * 258 + 2] = 7;
    const Result indexed = Decode(RawFile(1, 1, 16, 3, {0, 0x01, 0x02}, 0, palette));
    ASSERT_TRUE(indexed.ok);
    EXPECT_EQ(At(indexed, 0, 0), (Color32{9, 8, 7, 255}));
}

struct PixelCase {
    const char* name;
    std::vector<uint8_t> row;
    uint64_t bitOffset;
    int32_t colourType;
    int32_t depth;
    std::vector<uint8_t> palette;
    std::vector<uint8_t> transparency;
    Color32 expected;
};

TEST(PngDecoder, ReadPixelFollowsTheSampleRules)
{
    const PixelCase cases[] = {
        {"1-bit grey, last bit", {0x01}, 7, 0, 1, {}, {}, {255, 255, 255, 255}},
        {"4-bit grey, low nibble", {0x3C}, 4, 0, 4, {}, {}, {204, 204, 204, 255}},
        {"grey tRNS of 1 byte is ignored", {0x00}, 0, 0, 8, {}, {0x00}, {0, 0, 0, 255}},
        {"RGB tRNS match", {1, 2, 3}, 0, 2, 8, {}, {0, 1, 0, 2, 0, 3}, {1, 2, 3, 0}},
        {"RGB tRNS of 5 bytes is ignored", {1, 2, 3}, 0, 2, 8, {}, {0, 1, 0, 2, 0}, {1, 2, 3, 255}},
        {"RGB tRNS partial match", {1, 2, 4}, 0, 2, 8, {}, {0, 1, 0, 2, 0, 3}, {1, 2, 4, 255}},
        {"palette index at offset", {0x00, 0x01}, 8, 3, 8, {1, 1, 1, 5, 6, 7}, {0, 128}, {5, 6, 7, 128}},
        {"palette entry cut short", {0x01}, 0, 3, 8, {1, 1, 1, 5, 6}, {}, {0, 0, 0, 255}},
        {"grey and alpha 16", {0xAB, 0xCD, 0x12, 0x34}, 0, 4, 16, {}, {}, {0xAB, 0xAB, 0xAB, 0x12}},
        {"RGBA 8", {9, 8, 7, 6}, 0, 6, 8, {}, {}, {9, 8, 7, 6}},
    };
    for (const auto& c : cases) {
        const Color32 got = PngDecoder::ReadPixel(c.row.data(), c.bitOffset, c.colourType, c.depth, c.palette,
                                                  c.transparency);
        EXPECT_EQ(Describe(got), Describe(c.expected)) << c.name;
    }
}

// --- Filters ----------------------------------------------------------------------

// The filters exactly as the format defines them, byte by byte.
void ReferenceUnfilter(int32_t type, std::vector<uint8_t>& row, const std::vector<uint8_t>& previous, size_t d)
{
    for (size_t i = 0; i < row.size(); ++i) {
        const int32_t a = i >= d ? row[i - d] : 0;
        const int32_t b = previous[i];
        const int32_t c = i >= d ? previous[i - d] : 0;
        int32_t add = 0;
        if (type == 1)
            add = a;
        else if (type == 2)
            add = b;
        else if (type == 3)
            add = (a + b) / 2;
        else if (type == 4) {
            const int32_t p = a + b - c;
            const int32_t pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
            add = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
        }
        row[i] = static_cast<uint8_t>(row[i] + add);
    }
}

TEST(PngDecoder, UnfilterMatchesTheFilterDefinitionsForEveryDistance)
{
    std::mt19937 random(42);
    for (int32_t distance = 1; distance <= 8; ++distance) {
        for (int32_t type = 0; type <= 6; ++type) {
            for (const size_t count : {size_t(0), size_t(1), size_t(distance), size_t(5), size_t(67), size_t(1001)}) {
                // Values from a small set half of the time, so that Paeth's ties between
                // its three distances and Average's carries occur often.
                static const uint8_t kEdges[] = {0, 1, 2, 127, 128, 129, 254, 255};
                const auto value = [&random] {
                    return random() % 2 == 0 ? kEdges[random() % 8] : static_cast<uint8_t>(random());
                };
                std::vector<uint8_t> row(count), previous(count);
                for (auto& v : row)
                    v = value();
                for (auto& v : previous)
                    v = static_cast<uint8_t>(random() % 3 == 0 ? 0 : value());
                auto expected = row;
                ReferenceUnfilter(type, expected, previous, size_t(distance));
                PngDecoder::Unfilter(type, row.data(), previous.data(), distance, count);
                EXPECT_EQ(row, expected) << "distance " << distance << " type " << type << " count " << count;
            }
        }
    }
}

TEST(PngDecoder, UnfiltersTheFirstRowOfEveryPassAgainstZeros)
{
    // Grey 8, one row per filter type: each is the first row of its own image.
    for (const uint8_t filter : {1, 2, 3, 4}) {
        const Result r = Decode(RawFile(3, 1, 8, 0, {filter, 100, 7, 250}));
        ASSERT_TRUE(r.ok);
        std::vector<uint8_t> expected = {100, 7, 250};
        ReferenceUnfilter(filter, expected, {0, 0, 0}, 1);
        for (int32_t x = 0; x < 3; ++x)
            EXPECT_EQ(At(r, x, 0).r, expected[x]) << "filter " << int(filter) << " x " << x;
    }
    // Interlaced 2x2 grey: passes 1 (0,0), 6 (1,0) and 7 (row 1); each starts afresh,
    // so Up on the first row of pass 7 adds nothing.
    const Result r = Decode(RawFile(2, 2, 8, 0, {2, 10, 2, 20, 2, 30, 40}, 1));
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(At(r, 0, 0).r, 10);
    EXPECT_EQ(At(r, 1, 0).r, 20);
    EXPECT_EQ(At(r, 0, 1).r, 30);
    EXPECT_EQ(At(r, 1, 1).r, 40);
}

TEST(PngDecoder, LeavesRowsWithUnknownFilterTypesUnfiltered)
{
    const Result r = Decode(RawFile(2, 2, 8, 0, {0, 5, 6, 9, 1, 2}));
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(At(r, 0, 1).r, 1);
    EXPECT_EQ(At(r, 1, 1).r, 2);
}

// --- Interlacing and short data ----------------------------------------------------

TEST(PngDecoder, DecodesAnInterlacedOnePixelImageFromTheFirstPassAlone)
{
    const Result r = Decode(RawFile(1, 1, 8, 2, {0, 1, 2, 3}, 1));
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.pixels.size(), 1u);
    EXPECT_EQ(r.pixels[0], (Color32{1, 2, 3, 255}));
}

TEST(PngDecoder, DecodesTheRowsPresentWhenDataStopsHalfwayThroughARow)
{
    // RGB 8, 5 x 16, filter Sub everywhere; the data stops after 2 whole pixels and
    // one byte of row 10.
    const int32_t w = 5, h = 16;
    std::vector<uint8_t> raw;
    for (int32_t y = 0; y < h; ++y) {
        raw.push_back(1);
        for (int32_t i = 0; i < w * 3; ++i)
            raw.push_back(static_cast<uint8_t>(y + i));
    }
    const size_t rowSize = 1 + w * 3;
    raw.resize(10 * rowSize + 1 + 7);
    const Result r = Decode(RawFile(w, h, 8, 2, raw));
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.pixels.size(), size_t(w * h));
    const auto unfiltered = [&](int32_t y, int32_t x) {
        std::vector<uint8_t> row(raw.begin() + y * rowSize + 1, raw.begin() + y * rowSize + 1 + 3 * (x + 1));
        ReferenceUnfilter(1, row, std::vector<uint8_t>(row.size()), 3);
        return Color32{row[3 * x], row[3 * x + 1], row[3 * x + 2], 255};
    };
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            const bool present = y < 10 || (y == 10 && x < 2);
            EXPECT_EQ(At(r, x, y), present ? unfiltered(y, x) : Color32{}) << x << "," << y;
        }
    }
}

TEST(PngDecoder, IgnoresImageDataBeyondTheLastRow)
{
    std::vector<uint8_t> raw = {0, 1, 2, 3};
    raw.resize(100000, 0xEE);
    const Result r = Decode(RawFile(1, 1, 8, 2, raw));
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.pixels[0], (Color32{1, 2, 3, 255}));
}

TEST(PngDecoder, JoinsImageDataFromEveryIdatWhereverItStands)
{
    const auto stream = StoredZlib({0, 1, 2, 3, 0, 4, 5, 6});
    const std::vector<uint8_t> first(stream.begin(), stream.begin() + 5);
    const std::vector<uint8_t> second(stream.begin() + 5, stream.end());
    const auto file = Builder()
                          .Chunk("IDAT", first)
                          .Header(1, 2, 8, 2)
                          .Chunk("tEXt", {'a', 0, 'b'})
                          .Chunk("IDAT", second)
                          .End()
                          .Bytes();
    const Result r = Decode(file);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(At(r, 0, 0), (Color32{1, 2, 3, 255}));
    EXPECT_EQ(At(r, 0, 1), (Color32{4, 5, 6, 255}));
}

TEST(PngDecoder, DecodesChunksWithWrongCrcsNormally)
{
    const auto file = Builder()
                          .Chunk("IHDR", {0, 0, 0, 1, 0, 0, 0, 1, 8, 2, 0, 0, 0}, true)
                          .Chunk("IDAT", StoredZlib({0, 7, 8, 9}), true)
                          .Chunk("IEND", {}, true)
                          .Bytes();
    const Result r = Decode(file);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.pixels[0], (Color32{7, 8, 9, 255}));
}

TEST(PngDecoder, StopsTheChunkWalkAtALengthWithItsTopBitSet)
{
    const auto file = Builder()
                          .Header(1, 1, 8, 2)
                          .ChunkWithLength("tEXt", {0, 0, 0, 0}, 0x80000004u)
                          .Chunk("IDAT", StoredZlib({0, 7, 8, 9}))
                          .End()
                          .Bytes();
    const Result r = Decode(file);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.pixels[0], Color32{});
}

TEST(PngDecoder, ClipsAChunkLongerThanTheFileWithoutReadingPastIt)
{
    // The IDAT claims 2^31 - 1 bytes; its data is what the file holds.
    auto file = Builder().Header(1, 1, 8, 2).Bytes();
    const auto stream = StoredZlib({0, 7, 8, 9});
    pngfix::PutBig32(file, 0x7FFFFFFFu);
    file.insert(file.end(), {'I', 'D', 'A', 'T'});
    file.insert(file.end(), stream.begin(), stream.end());
    const std::vector<uint8_t> exact(file.begin(), file.end());
    const Result r = Decode(exact);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.pixels[0], (Color32{7, 8, 9, 255}));
}

// --- Header failures -------------------------------------------------------------

TEST(PngDecoder, RefusesInvalidHeaders)
{
    const std::vector<uint8_t> idat = StoredZlib({0, 0});
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        int32_t width;
        int32_t height;
    };
    const Case cases[] = {
        {"bit depth 3", Builder().Header(2, 2, 3, 0).Chunk("IDAT", idat).End().Bytes(), 2, 2},
        {"palette without PLTE", Builder().Header(2, 2, 8, 3).Chunk("IDAT", idat).End().Bytes(), 2, 2},
        {"colour type 5", Builder().Header(2, 2, 8, 5).Chunk("IDAT", idat).End().Bytes(), 2, 2},
        {"zero width", Builder().Header(0, 2, 8, 0).Chunk("IDAT", idat).End().Bytes(), 0, 2},
        {"negative height", Builder().Header(2, -5, 8, 0).Chunk("IDAT", idat).End().Bytes(), 2, -5},
        {"8000 x 8001", Builder().Header(8000, 8001, 1, 0).Chunk("IDAT", idat).End().Bytes(), 8000, 8001},
        {"2^31-1 squared",
         Builder().Header(0x7FFFFFFF, 0x7FFFFFFF, 16, 6).Chunk("IDAT", idat).End().Bytes(), 0x7FFFFFFF,
         0x7FFFFFFF},
        {"IHDR of 12 bytes",
         Builder().Chunk("IHDR", {0, 0, 0, 1, 0, 0, 0, 1, 8, 0, 0, 0}).Chunk("IDAT", idat).End().Bytes(), 0, 0},
        {"IHDR after IEND",
         Builder().Chunk("IDAT", idat).Chunk("IDAT", idat).End().Header(1, 1, 8, 0).Bytes(), 0, 0},
    };
    for (const auto& c : cases) {
        const Result r = Decode(c.file);
        EXPECT_FALSE(r.ok) << c.name;
        EXPECT_TRUE(r.pixels.empty()) << c.name;
        EXPECT_EQ(r.width, c.width) << c.name;
        EXPECT_EQ(r.height, c.height) << c.name;
    }
}

TEST(PngDecoder, RefusesDataThatIsNotAPngOrTooShort)
{
    const auto good = RawFile(1, 1, 8, 0, {0, 1});
    Result r = Decode(std::vector<uint8_t>(good.begin(), good.begin() + 32));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.width, 0);
    auto wrongSignature = good;
    wrongSignature[1] = 'Q';
    EXPECT_FALSE(Decode(wrongSignature).ok);
    // The last four signature bytes are not tested.
    auto looseSignature = good;
    looseSignature[5] = 0;
    EXPECT_TRUE(Decode(looseSignature).ok);

    int32_t w = 9, h = 9;
    std::vector<Color32> pixels(2);
    EXPECT_FALSE(PngDecoder::Decode(nullptr, 100, w, h, pixels));
    EXPECT_TRUE(pixels.empty());
    EXPECT_EQ(w, 0);
}

TEST(PngDecoder, AcceptsTheLargestImageAndLeavesItTransparentWithoutData)
{
    const Result r = Decode(Builder().Header(8000, 8000, 1, 0).Chunk("IDAT", {}).End().Bytes());
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.pixels.size(), size_t(64000000));
    EXPECT_EQ(r.pixels.front(), Color32{});
    EXPECT_EQ(r.pixels.back(), Color32{});
}

// --- Damage ------------------------------------------------------------------------

TEST(PngDecoder, DecodesEveryPrefixOfAFileToAPrefixOfItsPixels)
{
    for (const bool interlaced : {false, true}) {
        auto image = RandomImage({PNG_COLOR_TYPE_RGB_ALPHA, 8}, 11, 9, interlaced, false, 99);
        image.samples = pngfix::PhotoLikeSamples(11, 9, 4, 5);
        const auto file = pngfix::Encode(image);
        const Result full = Decode(file);
        ASSERT_TRUE(full.ok);
        for (size_t n = 0; n <= file.size(); ++n) {
            const Result r = Decode(std::vector<uint8_t>(file.begin(), file.begin() + n));
            // IHDR ends at byte 33: from there on the header is whole.
            ASSERT_EQ(r.ok, n >= 33) << "prefix " << n;
            if (!r.ok) {
                EXPECT_TRUE(r.pixels.empty());
                continue;
            }
            ASSERT_EQ(r.pixels.size(), full.pixels.size());
            for (size_t i = 0; i < r.pixels.size(); ++i)
                ASSERT_TRUE(r.pixels[i] == full.pixels[i] || r.pixels[i] == Color32{})
                    << "prefix " << n << " pixel " << i;
        }
    }
}

TEST(PngDecoder, SurvivesCorruptImageData)
{
    auto image = RandomImage({PNG_COLOR_TYPE_RGB, 16}, 23, 19, true, true, 5);
    const auto file = pngfix::Encode(image);
    std::mt19937 random(3);
    for (int32_t trial = 0; trial < 300; ++trial) {
        auto damaged = file;
        for (int32_t k = 0; k < 4; ++k)
            damaged[33 + random() % (damaged.size() - 33)] ^= static_cast<uint8_t>(1 + random() % 255);
        const Result r = Decode(damaged);
        if (r.ok) {
            EXPECT_EQ(r.pixels.size(), size_t(r.width) * r.height);
        }
    }
}

} // namespace
