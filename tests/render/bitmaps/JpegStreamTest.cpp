#include <gtest/gtest.h>

#include <vector>

#include "base/core/Exception.h"
#include "render/bitmaps/BitmapDecoding.h"
#include "tests/render/bitmaps/BitmapFixtures.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

const Bytes Soi = {0xFF, 0xD8};
const Bytes Eoi = {0xFF, 0xD9};
const Bytes Pair = {0xFF, 0xD9, 0xFF, 0xD8};
const Bytes App0 = {0xFF, 0xE0, 0x00, 0x04, 0x11, 0x22};
const Bytes Dqt = {0xFF, 0xDB, 0x00, 0x03, 0x33};
// Baseline frame header followed by bytes that look like a pair inside entropy data.
const Bytes Frame = {0xFF, 0xC0, 0x00, 0x05, 0x08, 0x00};
const Bytes Scan = {0x12, 0xFF, 0xD9, 0xFF, 0xD8, 0x34};

TEST(RepairJpegStream, RemovesOnlyTheFirstEndStartPairBeforeTheFrame) {
    struct Case {
        const char* name;
        Bytes input;
        Bytes expected;
    };
    const std::vector<Case> cases = {
        {"leading pair", Join({Pair, Soi, App0, Eoi}), Join({Soi, App0, Eoi})},
        {"pair after a segment", Join({Soi, App0, Pair, Frame, Eoi}), Join({Soi, App0, Frame, Eoi})},
        {"second pair stays", Join({Soi, App0, Pair, Dqt, Pair, Frame, Eoi}),
         Join({Soi, App0, Dqt, Pair, Frame, Eoi})},
        {"pair inside baseline image data stays", Join({Soi, App0, Frame, Scan, Eoi}),
         Join({Soi, App0, Frame, Scan, Eoi})},
        {"missing end marker appended", Join({Soi, App0, Frame}), Join({Soi, App0, Frame, Eoi})},
        {"segment running past the end stops the walk", Join({Soi, Bytes{0xFF, 0xE0, 0x40, 0x00}, Pair}),
         Join({Soi, Bytes{0xFF, 0xE0, 0x40, 0x00}, Pair, Eoi})},
        {"one byte", Bytes{0xFF}, Bytes{0xFF, 0xFF, 0xD9}},
        {"empty", Bytes{}, Eoi},
    };
    for (const Case& c : cases) EXPECT_EQ(RepairJpegStream(c.input), c.expected) << c.name;
}

TEST(RepairJpegStream, LeavesAStreamThatAlreadyEndsWithTheEndMarkerAtItsLength) {
    const Bytes stream = Join({Soi, App0, Frame, Scan, Eoi});
    EXPECT_EQ(RepairJpegStream(stream).size(), stream.size());
}

TEST(MergeJpegTables, JoinsTablesAndImageWithoutTheInnerMarkers) {
    const Bytes tables = Join({Soi, Dqt, Eoi});
    const Bytes image = Join({Soi, Frame, Scan, Eoi});
    EXPECT_EQ(MergeJpegTables(&tables, image), Join({Soi, Dqt, Frame, Scan, Eoi}));

    const Bytes tablesWithoutEnd = Join({Soi, Dqt});
    const Bytes imageWithoutStart = Join({Frame, Scan, Eoi});
    EXPECT_EQ(MergeJpegTables(&tablesWithoutEnd, imageWithoutStart), Join({Soi, Dqt, Frame, Scan, Eoi}));
}

TEST(MergeJpegTables, IgnoresMissingOrTinyTables) {
    const Bytes image = Join({Soi, Frame, Eoi});
    const Bytes tiny = Soi;
    EXPECT_EQ(MergeJpegTables(nullptr, image), image);
    EXPECT_EQ(MergeJpegTables(&tiny, image), image);
}

Bytes PngHeader(uint32_t width, uint32_t height) {
    Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    Bytes body;
    bitmapfixtures::BigEndian32(body, width);
    bitmapfixtures::BigEndian32(body, height);
    body.insert(body.end(), {8, 6, 0, 0, 0});
    bitmapfixtures::Chunk(png, "IHDR", body);
    return png;
}

Bytes JpegWithFrame(uint8_t sof, uint16_t width, uint16_t height, Bytes before = {}) {
    Bytes frame = {0xFF, sof, 0x00, 0x11, 0x08, uint8_t(height >> 8), uint8_t(height), uint8_t(width >> 8),
                   uint8_t(width), 0x03, 1, 0x11, 0, 2, 0x11, 1, 3, 0x11, 1};
    return Join({Soi, before, frame, Eoi});
}

TEST(ReadImageSize, ReadsPngAndJpegHeaders) {
    struct Case {
        const char* name;
        Bytes data;
        bool ok;
        int32_t width;
        int32_t height;
    };
    const Bytes dht = {0xFF, 0xC4, 0x00, 0x0A, 0xFF, 0xC0, 0x00, 0x11, 0x08, 0x01, 0x02, 0x03};
    const Bytes jpg = {0xFF, 0xC8, 0x00, 0x0A, 0xFF, 0xC0, 0x00, 0x11, 0x08, 0x01, 0x02, 0x03};
    const Bytes dac = {0xFF, 0xCC, 0x00, 0x0A, 0xFF, 0xC0, 0x00, 0x11, 0x08, 0x01, 0x02, 0x03};
    const std::vector<Case> cases = {
        {"png", PngHeader(300, 200), true, 300, 200},
        {"png height 0", PngHeader(300, 0), false, 0, 0},
        {"png width 0", PngHeader(0, 5), false, 0, 0},
        {"png height above 2^31-1", PngHeader(5, 0x80000000u), false, 0, 0},
        {"baseline", JpegWithFrame(0xC0, 640, 480), true, 640, 480},
        {"progressive", JpegWithFrame(0xC2, 17, 9), true, 17, 9},
        {"after an APP0 segment and fill bytes", JpegWithFrame(0xC1, 3, 4, Join({App0, Bytes{0xFF}})), true, 3, 4},
        {"C4 skipped by its length", JpegWithFrame(0xC0, 8, 6, dht), true, 8, 6},
        {"C8 skipped by its length", JpegWithFrame(0xC0, 8, 6, jpg), true, 8, 6},
        {"CC skipped by its length", JpegWithFrame(0xC0, 8, 6, dac), true, 8, 6},
        {"frame width 0", JpegWithFrame(0xC0, 0, 6), false, 0, 0},
        {"frame height 0", JpegWithFrame(0xC0, 6, 0), false, 0, 0},
        {"starts with end marker", Join({Eoi, Bytes{0xFF, 0xC0, 0, 0x11, 8, 0, 2, 0, 3, 0}}), true, 3, 2},
        {"no frame", Join({Soi, App0, Dqt, Eoi}), false, 0, 0},
        {"not an image", Bytes{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0}, false, 0, 0},
        {"truncated frame", Bytes{0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x11, 0x08, 0x00}, false, 0, 0},
    };
    for (const Case& c : cases) {
        int32_t width = -1;
        int32_t height = -1;
        EXPECT_EQ(ReadImageSize(c.data, width, height), c.ok) << c.name;
        EXPECT_EQ(width, c.width) << c.name;
        EXPECT_EQ(height, c.height) << c.name;
    }
}

TEST(InflateBitmapData, InflatesAfterTheHeaderAndThrowsOnlyForCorruptData) {
    const Bytes raw = {1, 2, 3, 4, 5, 6, 7};
    const Bytes compressed = bitmapfixtures::Zlib(raw);
    EXPECT_EQ(InflateBitmapData(&compressed, 7), raw);
    EXPECT_EQ(InflateBitmapData(&compressed, 100000), raw);
    // Truncated: what was produced comes back.
    const Bytes truncated(compressed.begin(), compressed.begin() + 10);
    EXPECT_EQ(InflateBitmapData(&truncated, 7), Bytes(raw.begin(), raw.begin() + 3));
    const Bytes two = {0x78, 0x01};
    EXPECT_TRUE(InflateBitmapData(&two, 7).empty());
    EXPECT_TRUE(InflateBitmapData(nullptr, 7).empty());
    const Bytes corrupt = bitmapfixtures::CorruptZlib();
    try {
        InflateBitmapData(&corrupt, 7);
        FAIL() << "corrupt data must throw";
    } catch (const InvalidDataException& e) {
        EXPECT_STREQ(e.what(), "The bitmap's zlib data is corrupt.");
    }
}

}  // namespace
