// Streams from liblzma's LZMA1 encoder must decode bit-exact, in every configuration the
// encoder offers, in the raw form, the .lzma form and the 'Z' movie layout.

#include "swf/compress/Lzma.h"
#include "swf/SwfReadException.h"

#include "tests/swf/lzma/LzmaTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

using LzmaTest::EncoderSettings;

struct RoundTripCase {
    const char* name;
    EncoderSettings settings;
    size_t size;
    uint32_t seed;
};

std::string CaseName(const testing::TestParamInfo<RoundTripCase>& info) { return info.param.name; }

std::vector<uint8_t> DecodeStream(const LzmaTest::Encoded& e, int32_t outputSize, LzmaDecodeReport* report) {
    return Lzma::Decode(e.properties.data(), int32_t(e.properties.size()), e.stream.data(),
                        int32_t(e.stream.size()), 0, int32_t(e.stream.size()), outputSize, report);
}

class LzmaLiblzmaRoundTrip : public testing::TestWithParam<RoundTripCase> {};

TEST_P(LzmaLiblzmaRoundTrip, DecodesTheStreamBitExactAndReportsItClean) {
    const RoundTripCase& c = GetParam();
    const std::vector<uint8_t> data = LzmaTest::MixedData(c.size, c.seed);
    const LzmaTest::Encoded e = LzmaTest::EncodeWithLiblzma(data, c.settings);

    LzmaDecodeReport report;
    report.bytesConsumed = -1;
    const std::vector<uint8_t> out = DecodeStream(e, int32_t(data.size()), &report);
    ASSERT_EQ(out.size(), data.size());
    EXPECT_TRUE(out == data) << "first difference at "
                             << (std::mismatch(out.begin(), out.end(), data.begin()).first - out.begin());
    EXPECT_TRUE(report.clean);
    if (c.settings.endMarker) {
        // The size is reached before the end marker, which is left unread.
        EXPECT_LT(report.bytesConsumed, int32_t(e.stream.size()));
    } else {
        // Normalising after each bit reads exactly the bytes the encoder wrote, flush included.
        EXPECT_EQ(report.bytesConsumed, int32_t(e.stream.size()));
    }
}

TEST_P(LzmaLiblzmaRoundTrip, StopsAtTheEndMarkerOrTheInputWhenTheOutputSizeIsTooLarge) {
    const RoundTripCase& c = GetParam();
    const std::vector<uint8_t> data = LzmaTest::MixedData(c.size, c.seed);
    const LzmaTest::Encoded e = LzmaTest::EncodeWithLiblzma(data, c.settings);

    LzmaDecodeReport report;
    if (c.settings.endMarker) {
        const std::vector<uint8_t> out = DecodeStream(e, int32_t(data.size() + 1000), &report);
        EXPECT_FALSE(report.clean);
        EXPECT_TRUE(out == data);
        EXPECT_EQ(report.bytesConsumed, int32_t(e.stream.size()));
        return;
    }
    // Without a marker the decoder reads on into the zero supply: what it makes of that is
    // noise, which may also be a distance fault; the real bytes still come first.
    try {
        const std::vector<uint8_t> out = DecodeStream(e, int32_t(data.size() + 1000), &report);
        EXPECT_FALSE(report.clean);
        ASSERT_GE(out.size(), data.size());
        EXPECT_TRUE(std::equal(data.begin(), data.end(), out.begin()));
    } catch (const SwfReadException& ex) {
        EXPECT_NE(std::string(ex.what()).find("LZMA"), std::string::npos);
    }
}

EncoderSettings Preset(uint32_t preset, bool extreme = false, bool endMarker = false) {
    EncoderSettings s;
    s.preset = preset;
    s.extreme = extreme;
    s.endMarker = endMarker;
    return s;
}

EncoderSettings Lclppb(uint32_t lc, uint32_t lp, uint32_t pb, bool endMarker = false) {
    EncoderSettings s = Preset(6, false, endMarker);
    s.lc = lc;
    s.lp = lp;
    s.pb = pb;
    return s;
}

EncoderSettings Dict(uint32_t dictSize, uint32_t preset, bool endMarker = false) {
    EncoderSettings s = Preset(preset, false, endMarker);
    s.dictSize = dictSize;
    return s;
}

INSTANTIATE_TEST_SUITE_P(
    Presets, LzmaLiblzmaRoundTrip,
    testing::Values(RoundTripCase{"preset0", Preset(0), 200000, 1},
                    RoundTripCase{"preset1", Preset(1), 200000, 2},
                    RoundTripCase{"preset2_marker", Preset(2, false, true), 200000, 3},
                    RoundTripCase{"preset3", Preset(3), 200000, 4},
                    RoundTripCase{"preset4", Preset(4), 200000, 5},
                    RoundTripCase{"preset5_marker", Preset(5, false, true), 200000, 6},
                    RoundTripCase{"preset6", Preset(6), 200000, 7},
                    RoundTripCase{"preset7", Preset(7), 200000, 8},
                    RoundTripCase{"preset8_marker", Preset(8, false, true), 200000, 9},
                    RoundTripCase{"preset9", Preset(9), 200000, 10},
                    RoundTripCase{"preset0_extreme", Preset(0, true), 150000, 11},
                    RoundTripCase{"preset6_extreme_marker", Preset(6, true, true), 150000, 12},
                    RoundTripCase{"preset9_extreme", Preset(9, true), 150000, 13},
                    RoundTripCase{"preset6_large", Preset(6), 3000000, 14}),
    CaseName);

INSTANTIATE_TEST_SUITE_P(
    LiteralAndPositionContexts, LzmaLiblzmaRoundTrip,
    testing::Values(RoundTripCase{"lc0_lp0_pb0", Lclppb(0, 0, 0), 120000, 21},
                    RoundTripCase{"lc4_lp0_pb4", Lclppb(4, 0, 4), 120000, 22},
                    RoundTripCase{"lc0_lp4_pb0_marker", Lclppb(0, 4, 0, true), 120000, 23},
                    RoundTripCase{"lc1_lp3_pb1", Lclppb(1, 3, 1), 120000, 24},
                    RoundTripCase{"lc2_lp2_pb3_marker", Lclppb(2, 2, 3, true), 120000, 25},
                    RoundTripCase{"lc3_lp1_pb2", Lclppb(3, 1, 2), 120000, 26},
                    RoundTripCase{"lc0_lp2_pb4", Lclppb(0, 2, 4), 120000, 27}),
    CaseName);

INSTANTIATE_TEST_SUITE_P(
    DictionarySizes, LzmaLiblzmaRoundTrip,
    testing::Values(RoundTripCase{"dict4KiB_data_much_larger", Dict(4096, 6), 300000, 31},
                    RoundTripCase{"dict64KiB_marker", Dict(1u << 16, 9, true), 300000, 32},
                    RoundTripCase{"dict1MiB", Dict(1u << 20, 6), 300000, 33},
                    RoundTripCase{"dict64MiB_preset9", Dict(1u << 26, 9), 300000, 34}),
    CaseName);

INSTANTIATE_TEST_SUITE_P(
    TinyInputs, LzmaLiblzmaRoundTrip,
    testing::Values(RoundTripCase{"one_byte", Preset(6), 1, 41},
                    RoundTripCase{"one_byte_marker", Preset(6, false, true), 1, 42},
                    RoundTripCase{"two_bytes", Preset(0), 2, 43},
                    RoundTripCase{"seventeen_bytes_marker", Preset(9, true, true), 17, 44},
                    RoundTripCase{"hundred_bytes", Preset(6), 100, 45}),
    CaseName);

TEST(LzmaLiblzma, EmptyInputEncodesToAStreamThatDecodesToNothing) {
    const std::vector<uint8_t> empty;
    for (bool marker : {false, true}) {
        const LzmaTest::Encoded e = LzmaTest::EncodeWithLiblzma(empty, Preset(6, false, marker));
        LzmaDecodeReport report;
        EXPECT_TRUE(DecodeStream(e, 0, &report).empty());
        EXPECT_TRUE(report.clean);
        EXPECT_EQ(report.bytesConsumed, 0);

        // Asked for more, the stream yields nothing: its end marker, or its five flush
        // bytes followed by the zero supply.
        const std::vector<uint8_t> more = DecodeStream(e, 64, &report);
        EXPECT_FALSE(report.clean);
        if (marker) {
            EXPECT_TRUE(more.empty());
        }
    }
}

TEST(LzmaLiblzma, RunsAndPeriodicPatternsUseOverlappingCopiesCorrectly) {
    // Distances 1..20 repeated for long stretches: every short-distance copy shape.
    std::vector<uint8_t> data;
    for (uint32_t period = 1; period <= 20; ++period)
        for (uint32_t i = 0; i < 3000; ++i)
            data.push_back(uint8_t((i % period) * 37 + period));
    for (bool marker : {false, true}) {
        const LzmaTest::Encoded e = LzmaTest::EncodeWithLiblzma(data, Preset(9, true, marker));
        LzmaDecodeReport report;
        EXPECT_TRUE(DecodeStream(e, int32_t(data.size()), &report) == data);
        EXPECT_TRUE(report.clean);
    }
}

TEST(LzmaLiblzma, DictionarySizeBytesOfThePropertyBlockAreIgnored) {
    const std::vector<uint8_t> data = LzmaTest::MixedData(50000, 51);
    LzmaTest::Encoded e = LzmaTest::EncodeWithLiblzma(data, Dict(1u << 20, 6));
    for (uint32_t dictSize : {0u, 1u, 4096u, 0xFFFFFFFFu}) {
        e.properties = LzmaTest::PropertyBlock(3, 0, 2, dictSize);
        EXPECT_TRUE(DecodeStream(e, int32_t(data.size()), nullptr) == data) << dictSize;
    }
    // Bytes after the fifth are not part of the block.
    e.properties.push_back(0xAB);
    EXPECT_TRUE(DecodeStream(e, int32_t(data.size()), nullptr) == data);
}

TEST(LzmaLiblzma, SmallerOutputSizeGivesExactlyThatPrefix) {
    const std::vector<uint8_t> data = LzmaTest::MixedData(40000, 52);
    const LzmaTest::Encoded e = LzmaTest::EncodeWithLiblzma(data, Preset(6));
    for (int32_t size : {1, 2, 3, 100, 4097, 39999}) {
        const std::vector<uint8_t> out = DecodeStream(e, size, nullptr);
        ASSERT_EQ(out.size(), size_t(size));
        EXPECT_TRUE(std::equal(out.begin(), out.end(), data.begin())) << size;
    }
}

// The .lzma file form: the caller passes its first five bytes as properties and starts
// the stream after the 8-byte size field (the ByteArray "lzma" layout).
TEST(LzmaLiblzma, DecodesTheAloneFormatAfterItsThirteenByteHeader) {
    const std::vector<uint8_t> data = LzmaTest::MixedData(100000, 61);
    const std::vector<uint8_t> file = LzmaTest::EncodeAlone(data, 6);
    ASSERT_GT(file.size(), 13u);
    LzmaDecodeReport report;
    const std::vector<uint8_t> out = Lzma::Decode(file.data(), 5, file.data(), int32_t(file.size()), 13,
                                                  int32_t(file.size() - 13), int32_t(data.size()), &report);
    EXPECT_TRUE(out == data);
    EXPECT_TRUE(report.clean);
}

// A 'Z' movie: "ZWS", version, uint32 uncompressed file length, uint32 compressed length,
// the 5-byte property block at 12, the stream from 17 with no size field.
std::vector<uint8_t> ZwsFile(const std::vector<uint8_t>& body, const LzmaTest::Encoded& e) {
    std::vector<uint8_t> file = {'Z', 'W', 'S', 13};
    auto put32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            file.push_back(uint8_t(v >> (8 * i)));
    };
    put32(uint32_t(body.size() + 8));
    put32(uint32_t(e.stream.size()));
    file.insert(file.end(), e.properties.begin(), e.properties.end());
    file.insert(file.end(), e.stream.begin(), e.stream.end());
    return file;
}

TEST(LzmaLiblzma, DecodesAMovieBodyInTheZwsLayout) {
    // A body that begins like a movie's: RECT, rate, count, then tags.
    std::vector<uint8_t> body = {0x78, 0x00, 0x05, 0x5F, 0x00, 0x00, 0x0F, 0xA0, 0x00, 0x00, 0x18, 0x01, 0x00};
    const std::vector<uint8_t> tags = LzmaTest::MixedData(80000, 71);
    body.insert(body.end(), tags.begin(), tags.end());

    for (bool marker : {false, true}) {
        const LzmaTest::Encoded e = LzmaTest::EncodeWithLiblzma(body, Preset(6, false, marker));
        std::vector<uint8_t> file = ZwsFile(body, e);
        // Trailing garbage past the compressed length is outside the window.
        file.insert(file.end(), {0xDE, 0xAD, 0xBE, 0xEF});

        const uint32_t fileLength = file[4] | file[5] << 8 | file[6] << 16 | uint32_t(file[7]) << 24;
        const int32_t compressedLength = int32_t(file[8] | file[9] << 8 | file[10] << 16 | file[11] << 24);
        LzmaDecodeReport report;
        const std::vector<uint8_t> out = Lzma::Decode(file.data() + 12, 5, file.data(), int32_t(file.size()), 17,
                                                      compressedLength, int32_t(fileLength - 8), &report);
        EXPECT_TRUE(out == body) << "marker " << marker;
        EXPECT_TRUE(report.clean);
        if (!marker) {
            EXPECT_EQ(report.bytesConsumed, compressedLength);
        }

        // The header's guessing path decodes into a larger buffer and keeps what came out.
        const std::vector<uint8_t> guessed = Lzma::Decode(file.data() + 12, 5, file.data(), int32_t(file.size()),
                                                          17, compressedLength, 0x100000, &report);
        EXPECT_FALSE(report.clean);
        ASSERT_GE(guessed.size(), body.size());
        EXPECT_TRUE(std::equal(body.begin(), body.end(), guessed.begin()));
        if (marker) {
            EXPECT_EQ(guessed.size(), body.size());
        }
    }
}

TEST(LzmaLiblzma, DecodeVectorMatchesDecode) {
    const std::vector<uint8_t> data = LzmaTest::MixedData(30000, 81);
    const LzmaTest::Encoded e = LzmaTest::EncodeWithLiblzma(data, Preset(6));
    std::vector<uint8_t> input = {1, 2, 3};
    input.insert(input.end(), e.stream.begin(), e.stream.end());
    EXPECT_TRUE(Lzma::DecodeVector(e.properties, input, 3, int32_t(e.stream.size()), int32_t(data.size())) == data);
}

// The hand-driven writer is checked against liblzma's decoder, so that the streams it
// builds for other tests are real LZMA and not a shared misreading.
TEST(LzmaStreamWriter, WritesStreamsThatLiblzmaAndOurDecoderBothDecodeToTheSameBytes) {
    struct Contexts {
        uint32_t lc, lp, pb;
    };
    for (Contexts c : {Contexts{3, 0, 2}, Contexts{0, 4, 4}, Contexts{4, 0, 0}, Contexts{1, 2, 3}}) {
        LzmaTest::StreamWriter w(c.lc, c.lp, c.pb);
        std::mt19937 rng(c.lc * 100 + c.lp * 10 + c.pb);
        for (int i = 0; i < 70000; ++i)
            w.Literal(uint8_t(rng()));
        for (int i = 0; i < 400; ++i) {
            switch (rng() % 7) {
            case 0: w.Literal(uint8_t(rng())); break;
            case 1: w.Match(rng() % 4, 2 + rng() % 272); break;            // slots 0..3
            case 2: w.Match(4 + rng() % 120, 2 + rng() % 16); break;       // reverse-tree slots
            case 3: w.Match(128 + rng() % 69000, 2 + rng() % 30); break;   // direct bits + align
            case 4: w.Rep(rng() % 4, 2 + rng() % 272); break;
            case 5: w.ShortRep(); break;
            default: w.Match(0, 273); break;
            }
        }
        const std::vector<uint8_t> expected = w.Expected();
        w.EndMarker();
        const std::vector<uint8_t> stream = w.Finish();
        EXPECT_TRUE(LzmaTest::DecodeWithLiblzma(stream, c.lc, c.lp, c.pb) == expected);

        const std::vector<uint8_t> props = w.Properties();
        LzmaDecodeReport report;
        const std::vector<uint8_t> out = Lzma::Decode(props.data(), 5, stream.data(), int32_t(stream.size()), 0,
                                                      int32_t(stream.size()), int32_t(expected.size() + 1), &report);
        EXPECT_TRUE(out == expected);
        EXPECT_FALSE(report.clean);
        EXPECT_EQ(report.bytesConsumed, int32_t(stream.size()));
    }
}

// liblzma refuses lc + lp above 4; the format (and the movie header) allows lc up to 8 and
// lp up to 4, which needs the largest counter table.
TEST(LzmaStreamWriter, ContextsBeyondLiblzmasLimitDecode) {
    struct Contexts {
        uint32_t lc, lp, pb;
    };
    for (Contexts c : {Contexts{8, 4, 4}, Contexts{8, 0, 0}, Contexts{5, 3, 1}, Contexts{0, 4, 2}}) {
        LzmaTest::StreamWriter w(c.lc, c.lp, c.pb);
        std::mt19937 rng(c.lc * 100 + c.lp * 10 + c.pb + 7);
        for (int i = 0; i < 5000; ++i) {
            const uint32_t r = rng() % 10;
            if (i < 8 || r < 6)
                w.Literal(uint8_t("LZMA context bits"[rng() % 17]));
            else if (r < 8)
                w.Match(rng() % 8, 2 + rng() % 20);
            else if (r < 9)
                w.Rep(rng() % 4, 2 + rng() % 10);
            else
                w.ShortRep();
        }
        const std::vector<uint8_t> expected = w.Expected();
        const std::vector<uint8_t> stream = w.Finish();
        const std::vector<uint8_t> props = w.Properties();
        ASSERT_EQ(props[0], (c.pb * 5 + c.lp) * 9 + c.lc);
        LzmaDecodeReport report;
        const std::vector<uint8_t> out = Lzma::Decode(props.data(), 5, stream.data(), int32_t(stream.size()), 0,
                                                      int32_t(stream.size()), int32_t(expected.size()), &report);
        EXPECT_TRUE(out == expected) << c.lc << " " << c.lp << " " << c.pb;
        EXPECT_TRUE(report.clean);
        EXPECT_EQ(report.bytesConsumed, int32_t(stream.size()));
    }
}

}  // namespace
