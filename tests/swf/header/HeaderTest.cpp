// Reading the SWF file header and decompressing the body, on files made by the test
// writer (whose own bytes are checked against the format in its tests).

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "swf/SwfParser.h"
#include "swf/SwfReadException.h"
#include "tests/support/swfwriter/SwfBuilder.h"

using namespace TestSwf;
using Bytes = std::vector<uint8_t>;

namespace {

// The message of the SwfReadException that reading throws, or nullopt when it succeeds.
// Any other exception type fails the test.
std::optional<std::string> ReadError(const Bytes& file) {
    try {
        SwfParser::ReadHeader(file);
    } catch (const SwfReadException& e) {
        EXPECT_STREQ(e.TypeName(), "SwfReadException");
        return std::string(e.what());
    }
    return std::nullopt;
}

Bytes Prefix(const Bytes& b, size_t n) { return Bytes(b.begin(), b.begin() + static_cast<ptrdiff_t>(n)); }

bool StartsWith(const Bytes& whole, const Bytes& part) {
    return part.size() <= whole.size() && std::equal(part.begin(), part.end(), whole.begin());
}

// Text, repeats and pseudo-random bytes, so compressed forms are neither trivial nor flat.
Bytes SampleData(size_t size) {
    Bytes out(size);
    uint32_t x = 99;
    for (size_t i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        out[i] = (i / 50) % 2 == 0 ? static_cast<uint8_t>("header "[i % 7]) : static_cast<uint8_t>(x >> 24);
    }
    return out;
}

// Version 7, 550 x 400 pixels, 24.5 fps, three frames and a data tag.
SwfBuilder SampleMovie(size_t dataSize = 3000) {
    SwfBuilder swf;
    swf.Version(7).FrameRate(24.5);
    swf.Tags().SetBackgroundColor(10, 20, 30).DefineBinaryData(1, SampleData(dataSize));
    swf.Tags().ShowFrame().ShowFrame().ShowFrame().End();
    return swf;
}

// Smallest movie header (empty RECT, 24 fps, no frames) padded with zero bytes to bodySize.
Bytes PaddedBody(size_t bodySize) {
    SwfBuilder swf;
    swf.FrameSize({});
    swf.Tags().AddRaw(Bytes(bodySize - 5, 0));
    return swf.Body();
}

}  // namespace

TEST(SwfHeader, RejectsFilesThatAreNotSwfMovies) {
    const std::pair<Bytes, const char*> cases[] = {
        {Bytes{'F', 'W', 'S', 1, 2, 3, 4}, "File is 7 bytes; a SWF needs at least 8."},
        {Bytes{}, "File is 0 bytes; a SWF needs at least 8."},
        {Bytes{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0}, "Not a SWF file: signature 'GIF'."},
        {Bytes{'F', 'W', 'X', 10, 20, 0, 0, 0, 0, 0}, "Not a SWF file: signature 'FWX'."},
        {Bytes{'X', 'W', 'S', 10, 20, 0, 0, 0, 0, 0}, "Unknown SWF compression signature 'XWS'."},
        {Bytes{'f', 'W', 'S', 10, 20, 0, 0, 0, 0, 0}, "Unknown SWF compression signature 'fWS'."},
        {Bytes{'C', 'W', 'S', 10, 100, 0, 0, 0, 0x78, 0x9C}, "Compressed SWF has no payload after the zlib header."},
        {Bytes{'C', 'W', 'S', 10, 100, 0, 0, 0, 0x78, 0x9C, 0xFF}, "zlib payload is not readable."},
        {Bytes{'C', 'W', 'S', 10, 0, 0, 0, 0, 0x78, 0x9C, 0xFF, 0xFF, 0xFF}, "zlib payload is not readable."},
        {Bytes{'Z', 'W', 'S', 10, 100, 0, 0, 0, 5, 0, 0, 0, 0x5D, 0, 0, 1}, "LZMA SWF is truncated inside its property block."},
    };
    for (const auto& [file, message] : cases) EXPECT_EQ(ReadError(file), message) << message;
}

TEST(SwfHeader, ReportsABodyTooShortForTheMovieHeaderWithTheReadersPosition) {
    const std::pair<Bytes, const char*> cases[] = {
        {{}, "Bit read past end of window at 0."},
        {{0x08}, "Bit read past end of window at 1."},  // RECT of 1-bit fields needs 9 bits
        {{0x00}, "Read of 1 byte(s) at 1 exceeds window end 1."},
        {{0x00, 0x00}, "Read of 1 byte(s) at 2 exceeds window end 2."},
        {{0x00, 0x00, 0x18}, "Read of 2 byte(s) at 3 exceeds window end 3."},
        {{0x00, 0x00, 0x18, 0x01}, "Read of 2 byte(s) at 3 exceeds window end 4."},
    };
    for (const auto& [body, message] : cases) {
        EXPECT_EQ(ReadError(SwfBuilder::Wrap(body, 10)), message) << message;
        EXPECT_EQ(ReadError(SwfBuilder::Wrap(body, 10, {.compression = Compression::Zlib})), message) << message;
    }
    // A body cut by a believed length field fails the same way.
    EXPECT_EQ(ReadError(SwfBuilder::Wrap(Bytes{0x00, 0x00, 0x18, 0x01, 0x00}, 10, {.declaredLength = 10})),
              "Read of 1 byte(s) at 2 exceeds window end 2.");
}

TEST(SwfHeader, GivesTheSameBodyAndFactsForEveryCompressionForm) {
    const SwfBuilder swf = SampleMovie();
    const Bytes body = swf.Body();
    const OutputOptions forms[] = {
        {.compression = Compression::None},
        {.compression = Compression::Zlib},
        {.compression = Compression::Lzma},
        {.compression = Compression::Lzma, .lzmaEndMarker = false},
    };
    const int32_t codes[] = {SwfCompression::None, SwfCompression::Zlib, SwfCompression::Lzma, SwfCompression::Lzma};
    const char* names[] = {"None", "Zlib", "Lzma", "Lzma"};
    for (int i = 0; i < 4; ++i) {
        const Bytes file = swf.Build(forms[i]);
        const auto [header, decoded] = SwfParser::ReadHeader(file);
        ASSERT_NE(header, nullptr);
        ASSERT_NE(decoded, nullptr);
        EXPECT_EQ(*decoded, body) << names[i];
        EXPECT_EQ(header->compression, codes[i]);
        EXPECT_EQ(header->version, 7);
        EXPECT_EQ(header->declaredLength, body.size() + 8);
        EXPECT_EQ(header->fileLength, static_cast<int32_t>(file.size()));
        EXPECT_EQ(header->effectiveLength, static_cast<int32_t>(body.size() + 8));
        EXPECT_EQ(header->frameBounds, (SwfRect{0, 11000, 0, 8000}));
        EXPECT_EQ(header->frameRate, 24.5f);
        EXPECT_EQ(header->frameRateExact, 24.5);
        EXPECT_EQ(header->frameCount, 3);
        EXPECT_EQ(SwfParser::DescribeHeader(*header), std::string("SWF v7 ") + names[i] + " 550x400px @24.5fps, 3 frame(s), " +
                                                          std::to_string(body.size() + 8) + " bytes");
    }
}

TEST(SwfHeader, BelievesThePlainLengthFieldOnlyBetween9And512MiB) {
    struct Case {
        uint32_t field;
        size_t bodySize;
        uint32_t declared;
        int32_t effective;
    };
    // The file holds 150 bytes: a 142-byte body.
    const Case cases[] = {
        {100, 92, 100, 100},                       // trailing bytes past the length are dropped
        {1000, 142, 1000, 150},                    // a field longer than the file is ignored for the body
        {150, 142, 150, 150},
        {13, 5, 13, 13},                           // just the movie header
        {0, 142, 0, 150},                          // not believed, kept as read
        {8, 142, 8, 150},
        {0x20000000, 142, 0x20000000, 150},        // the largest believed value
        {0x20000001, 142, 150, 150},               // beyond it: replaced by body length + 8
        {0x30000000, 142, 150, 150},
        {0xFFFFFFFF, 142, 150, 150},
    };
    const Bytes body = PaddedBody(142);
    for (const Case& c : cases) {
        const Bytes file = SwfBuilder::Wrap(body, 9, {.declaredLength = c.field});
        ASSERT_EQ(file.size(), 150u);
        const auto [header, decoded] = SwfParser::ReadHeader(file);
        EXPECT_EQ(*decoded, Prefix(body, c.bodySize)) << c.field;
        EXPECT_EQ(header->declaredLength, c.declared) << c.field;
        EXPECT_EQ(header->effectiveLength, c.effective) << c.field;
        EXPECT_EQ(header->fileLength, 150) << c.field;
    }

    const Bytes huge = SwfBuilder::Wrap(body, 9, {.declaredLength = 0x30000000});
    EXPECT_EQ(SwfParser::DescribeHeader(*SwfParser::ReadHeader(huge).header), "SWF v9 None 0x0px @24fps, 0 frame(s), 150 bytes");
}

TEST(SwfHeader, KeepsWhatAZlibStreamYieldsWhenItIsCutLimitedOrDamaged) {
    const SwfBuilder swf = SampleMovie(20000);
    const Bytes body = swf.Body();

    // Cut in the middle: the bytes inflated so far.
    const Bytes full = swf.Build({.compression = Compression::Zlib});
    const auto cut = SwfParser::ReadHeader(Prefix(full, full.size() / 2));
    EXPECT_GT(cut.body->size(), 100u);
    EXPECT_LT(cut.body->size(), body.size());
    EXPECT_TRUE(StartsWith(body, *cut.body));
    EXPECT_EQ(cut.header->declaredLength, body.size() + 8);
    EXPECT_EQ(cut.header->effectiveLength, static_cast<int32_t>(cut.body->size() + 8));
    EXPECT_EQ(cut.header->frameCount, 3);

    // A length field shorter than the stream stops inflating there.
    const auto limited = SwfParser::ReadHeader(swf.Build({.compression = Compression::Zlib, .declaredLength = 8 + 40}));
    EXPECT_EQ(*limited.body, Prefix(body, 40));
    EXPECT_EQ(limited.header->effectiveLength, 48);

    // A length field that promises far more than the stream holds changes nothing but itself.
    const auto promised = SwfParser::ReadHeader(swf.Build({.compression = Compression::Zlib, .declaredLength = 0x1FFFFFFF}));
    EXPECT_EQ(*promised.body, body);
    EXPECT_EQ(promised.header->declaredLength, 0x1FFFFFFFu);
    EXPECT_EQ(promised.header->effectiveLength, static_cast<int32_t>(body.size() + 8));

    // Junk after the stream (the checksum is never read either).
    Bytes junk = full;
    junk[junk.size() - 1] ^= 0xFF;  // damages the Adler-32 trailer
    junk.insert(junk.end(), {1, 2, 3});
    EXPECT_EQ(*SwfParser::ReadHeader(junk).body, body);

    // A stored block of 20 good bytes, then a block of the reserved type: the 20 bytes stay.
    const Bytes head = Prefix(body, 20);
    Bytes damaged = {'C', 'W', 'S', 10, 0, 0, 0, 0, 0x78, 0x9C, 0x00, 20, 0, 0xEB, 0xFF};
    damaged.insert(damaged.end(), head.begin(), head.end());
    damaged.push_back(0x07);  // BFINAL 1, BTYPE 3
    EXPECT_EQ(*SwfParser::ReadHeader(damaged).body, head);
}

TEST(SwfHeader, DecodesLzmaBodiesWithOrWithoutABelievedLength) {
    const SwfBuilder swf = SampleMovie(20000);
    const Bytes body = swf.Body();

    struct Case {
        const char* name;
        OutputOptions options;
        size_t bodySize;
    };
    const Case cases[] = {
        {"believed length", {.compression = Compression::Lzma}, body.size()},
        {"no end marker", {.compression = Compression::Lzma, .lzmaEndMarker = false}, body.size()},
        {"shorter length field", {.compression = Compression::Lzma, .declaredLength = 8 + 64}, 64},
        {"compressed length 0", {.compression = Compression::Lzma, .lzmaCompressedLength = 0}, body.size()},
        {"compressed length past the end", {.compression = Compression::Lzma, .lzmaCompressedLength = 0xFFFFFFFF}, body.size()},
        {"length field not believed", {.compression = Compression::Lzma, .declaredLength = 0}, body.size()},
        {"length field too large", {.compression = Compression::Lzma, .declaredLength = 0x40000000}, body.size()},
    };
    for (const Case& c : cases) {
        const Bytes file = swf.Build(c.options);
        const auto [header, decoded] = SwfParser::ReadHeader(file);
        EXPECT_EQ(*decoded, Prefix(body, c.bodySize)) << c.name;
        EXPECT_EQ(header->compression, SwfCompression::Lzma) << c.name;
        EXPECT_EQ(header->frameCount, 3) << c.name;
    }
}

TEST(SwfHeader, DecodesAHighlyCompressedLzmaBodyWhole) {
    // 3 MiB of zeros packs into a few hundred bytes, far beyond the first guesses of size.
    SwfBuilder swf;
    swf.Tags().DefineBinaryData(1, Bytes(3 << 20, 0)).ShowFrame().End();
    const Bytes body = swf.Body();
    for (uint32_t field : {static_cast<uint32_t>(body.size() + 8), 0u}) {
        const Bytes file = swf.Build({.compression = Compression::Lzma, .declaredLength = field});
        ASSERT_LT(file.size(), 4096u);
        EXPECT_EQ(*SwfParser::ReadHeader(file).body, body) << field;
    }
}

TEST(SwfHeader, PassesLzmaFormatFaultsOn) {
    Bytes file = SampleMovie().Build({.compression = Compression::Lzma});
    file[12] = 0xE1;
    EXPECT_EQ(ReadError(file), "Invalid LZMA properties byte 0xE1.");
}

TEST(SwfHeader, ReadsTheFrameRateAsStoredAndReplacesRatesNearZero) {
    struct Case {
        uint16_t stored;
        float rate;
        double exact;
    };
    const Case cases[] = {
        {0x0000, 12.0f, 0.0},
        {0x0002, 12.0f, 2 / 256.0},
        {0x0003, 3 / 256.0f, 3 / 256.0},
        {0x0080, 0.5f, 0.5},
        {0x1800, 24.0f, 24.0},
        {0x1DF8, 29.96875f, 29.96875},
        {0xFFFF, 255.99609375f, 255.99609375},
    };
    for (const Case& c : cases) {
        SwfBuilder swf;
        swf.FrameRateRaw(c.stored);
        const auto header = SwfParser::ReadHeader(swf.Build()).header;
        EXPECT_EQ(header->frameRate, c.rate) << c.stored;
        EXPECT_EQ(header->frameRateExact, c.exact) << c.stored;
    }
}

TEST(SwfHeader, DescribesTheHeaderInOneTrimmedLine) {
    struct Case {
        int32_t compression;
        int32_t version;
        SwfRect bounds;
        float rate;
        int32_t frames;
        uint32_t length;
        const char* expected;
    };
    const Case cases[] = {
        {SwfCompression::Zlib, 10, {0, 11000, 0, 8000}, 24.0f, 1, 12345, "SWF v10 Zlib 550x400px @24fps, 1 frame(s), 12345 bytes"},
        {SwfCompression::None, 6, {0, 11010, 0, 10}, 12.5f, 0, 0, "SWF v6 None 550.5x0.5px @12.5fps, 0 frame(s), 0 bytes"},
        {SwfCompression::Lzma, 255, {-200, 200, 0, 2000}, 29.96875f, 65535, 7,
         "SWF v255 Lzma 20x100px @29.97fps, 65535 frame(s), 7 bytes"},
        {SwfCompression::None, 8, {100, 0, 0, 2000}, 100.0f, 2, 4294967295u, "SWF v8 None 0x0px @100fps, 2 frame(s), 4294967295 bytes"},
        {SwfCompression::None, 8, {0, 2000, 100, 0}, 0.5f, 2, 30, "SWF v8 None 0x0px @0.5fps, 2 frame(s), 30 bytes"},
    };
    for (const Case& c : cases) {
        SwfHeader h;
        h.compression = c.compression;
        h.version = c.version;
        h.frameBounds = c.bounds;
        h.frameRate = c.rate;
        h.frameCount = c.frames;
        h.declaredLength = c.length;
        EXPECT_EQ(SwfParser::DescribeHeader(h), c.expected);
    }
}
