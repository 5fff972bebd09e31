// The decoder's frame layer and its answers to damaged or unusual input: synchronisation,
// junk before frames, single and truncated frames, other layers, CRC, the bit reservoir
// after a jump, refused side information, damaged data, output layout and the Huffman
// tables.

#include <gtest/gtest.h>

#include <map>

#include "audio/codecs/Mp3Tables.h"
#include "tests/audio/mp3/Mp3TestMedia.h"

namespace {

using namespace Mp3Test;
using Audio::Mp3Decoder;
using Audio::Mp3FrameInfo;

struct Frame {
    int32_t offset;
    int32_t length;
};

std::vector<Frame> FramesOf(const std::vector<uint8_t>& bytes) {
    std::vector<Frame> frames;
    auto decoder = std::make_unique<Mp3Decoder>();
    const int32_t length = static_cast<int32_t>(bytes.size());
    for (int32_t position = 0; position < length;) {
        Mp3FrameInfo info;
        decoder->Decode(bytes.data(), length, position, length - position, nullptr, info);
        if (info.frameBytes <= 0 || info.channels == 0) break;
        frames.push_back({position + info.frameOffset, info.frameBytes - info.frameOffset});
        position += info.frameBytes;
    }
    return frames;
}

// Encoded once per process: lame is the slow part.
const std::vector<uint8_t>& Stream(const char* name) {
    static std::map<std::string, std::vector<uint8_t>> streams;
    auto found = streams.find(name);
    if (found != streams.end()) return found->second;
    std::vector<uint8_t> bytes;
    const std::string which = name;
    if (which == "stereo") bytes = Encode(MakeSound(44100, 2, 0.5, 7), 44100, 2, {"-b", "128"}, "stereo");
    if (which == "crc") bytes = Encode(MakeSound(44100, 2, 0.5, 7), 44100, 2, {"-b", "128", "-p"}, "crc");
    if (which == "mono") bytes = Encode(MakeSound(44100, 1, 0.3, 8), 44100, 1, {"-b", "64"}, "mono");
    if (which == "free") bytes = Encode(MakeSound(44100, 2, 0.3, 9), 44100, 2, {"--freeformat", "-b", "160"}, "free");
    if (which == "loud") {
        std::vector<int16_t> square;
        for (int i = 0; i < 44100 / 4; ++i) square.push_back((i / 50) % 2 ? 32767 : -32768);
        bytes = Encode(square, 44100, 1, {"-b", "128"}, "loud");
    }
    return streams.emplace(name, std::move(bytes)).first->second;
}

class Mp3Decoding : public testing::Test {
protected:
    void SetUp() override {
        if (!HaveLame()) GTEST_SKIP() << "lame is not installed at " << kLame << "; the test makes its MP3 files with it";
    }
};

TEST_F(Mp3Decoding, SkipsJunkAndTagsBeforeTheFirstFrame) {
    const std::vector<uint8_t>& mp3 = Stream("stereo");
    ASSERT_FALSE(mp3.empty());
    std::vector<uint8_t> prefixed = {'I', 'D', '3', 4, 0, 0, 0, 0, 0, 90, 0xFF, 0xFB, 0x00};
    for (int i = 0; i < 90; ++i) prefixed.push_back(static_cast<uint8_t>(i * 37));
    const int32_t junk = static_cast<int32_t>(prefixed.size());
    prefixed.insert(prefixed.end(), mp3.begin(), mp3.end());

    auto decoder = std::make_unique<Mp3Decoder>();
    std::vector<float> pcm(Mp3Decoder::kPcmBufferFloats);
    Mp3FrameInfo info;
    const int32_t samples = decoder->Decode(prefixed.data(), static_cast<int32_t>(prefixed.size()), 0,
                                            static_cast<int32_t>(prefixed.size()), pcm.data(), info);
    EXPECT_EQ(samples, 1152);
    EXPECT_EQ(info.frameOffset, junk);
    EXPECT_EQ(info.frameBytes, junk + FramesOf(mp3)[0].length);
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.sampleRate, 44100);
    EXPECT_EQ(info.layer, 3);
    EXPECT_EQ(info.bitrateKbps, 128);
    EXPECT_EQ(DecodeOurs(prefixed).samples, DecodeOurs(mp3).samples);
}

TEST_F(Mp3Decoding, DecodesABufferHoldingExactlyOneFrame) {
    const std::vector<uint8_t>& mp3 = Stream("stereo");
    const Frame first = FramesOf(mp3).at(0);
    const std::vector<uint8_t> alone(mp3.begin(), mp3.begin() + first.length);
    auto decoder = std::make_unique<Mp3Decoder>();
    std::vector<float> pcm(Mp3Decoder::kPcmBufferFloats);
    Mp3FrameInfo info;
    EXPECT_EQ(decoder->Decode(alone.data(), first.length, 0, first.length, pcm.data(), info), 1152);
    EXPECT_EQ(info.frameBytes, first.length);
}

TEST_F(Mp3Decoding, LetsTheCallerDiscardATruncatedLastFrame) {
    const std::vector<uint8_t>& mp3 = Stream("stereo");
    const std::vector<Frame> frames = FramesOf(mp3);
    ASSERT_GT(frames.size(), 3u);
    const Frame last = frames[2];
    const std::vector<uint8_t> cut(mp3.begin(), mp3.begin() + last.offset + last.length - 10);
    auto decoder = std::make_unique<Mp3Decoder>();
    std::vector<float> pcm(Mp3Decoder::kPcmBufferFloats);
    const int32_t length = static_cast<int32_t>(cut.size());
    int32_t position = 0;
    std::vector<int32_t> results;
    while (position < length) {
        Mp3FrameInfo info;
        results.push_back(decoder->Decode(cut.data(), length, position, length - position, pcm.data(), info));
        ASSERT_GT(info.frameBytes, 0);
        position += info.frameBytes;
    }
    EXPECT_EQ(results, (std::vector<int32_t>{1152, 1152, 0}));
}

TEST_F(Mp3Decoding, NeedsTwoFurtherHeadersToMeasureAFreeFormatFrame) {
    const std::vector<uint8_t>& mp3 = Stream("free");
    const std::vector<Frame> frames = FramesOf(mp3);
    ASSERT_GT(frames.size(), 4u);
    EXPECT_EQ(frames[0].length, frames[1].length - ((mp3[frames[1].offset + 2] >> 1) & 1) +
                                    ((mp3[frames[0].offset + 2] >> 1) & 1));
    auto decoder = std::make_unique<Mp3Decoder>();
    std::vector<float> pcm(Mp3Decoder::kPcmBufferFloats);
    Mp3FrameInfo info;
    const int32_t twoFrames = frames[2].offset;
    EXPECT_EQ(decoder->Decode(mp3.data(), twoFrames, 0, twoFrames, pcm.data(), info), 0);
    EXPECT_EQ(info.frameBytes, twoFrames);
    EXPECT_EQ(info.bitrateKbps, 0);
    const int32_t threeFrames = frames[3].offset + 4;
    EXPECT_EQ(decoder->Decode(mp3.data(), threeFrames, 0, threeFrames, pcm.data(), info), 1152);
    EXPECT_EQ(info.frameBytes, frames[0].length);
}

TEST_F(Mp3Decoding, FindingAFrameWithoutOutputLeavesTheDecodingUnchanged) {
    const std::vector<uint8_t>& mp3 = Stream("stereo");
    auto decoder = std::make_unique<Mp3Decoder>();
    std::vector<float> pcm(Mp3Decoder::kPcmBufferFloats);
    std::vector<float> samples;
    const int32_t length = static_cast<int32_t>(mp3.size());
    for (int32_t position = 0; position < length;) {
        Mp3FrameInfo probe;
        EXPECT_EQ(decoder->Decode(mp3.data(), length, position, length - position, nullptr, probe), 1152);
        Mp3FrameInfo info;
        const int32_t n = decoder->Decode(mp3.data(), length, position, length - position, pcm.data(), info);
        EXPECT_EQ(info.frameBytes, probe.frameBytes);
        if (info.frameBytes <= 0) break;
        position += info.frameBytes;
        samples.insert(samples.end(), pcm.begin(), pcm.begin() + n * info.channels);
    }
    EXPECT_EQ(samples, DecodeOurs(mp3).samples);
}

TEST_F(Mp3Decoding, NeverChecksTheCrc) {
    std::vector<uint8_t> mp3 = Stream("crc");
    const Decoded intact = DecodeOurs(mp3);
    for (const Frame& frame : FramesOf(mp3)) {
        ASSERT_EQ(mp3[frame.offset + 1] & 1, 0) << "lame wrote no CRC";
        mp3[frame.offset + 4] ^= 0x5A;
        mp3[frame.offset + 5] ^= 0xA5;
    }
    EXPECT_EQ(DecodeOurs(mp3).samples, intact.samples);
}

TEST_F(Mp3Decoding, AfterAJumpWaitsForTheReservoirAndThenDecodes) {
    const std::vector<uint8_t>& mp3 = Stream("stereo");
    const std::vector<Frame> frames = FramesOf(mp3);
    auto decoder = std::make_unique<Mp3Decoder>();
    std::vector<float> pcm(Mp3Decoder::kPcmBufferFloats);
    const int32_t length = static_cast<int32_t>(mp3.size());
    // A frame whose main data begins in an earlier frame.
    size_t start = 1;
    while (start < frames.size() && (mp3[frames[start].offset + 4] << 1 | mp3[frames[start].offset + 5] >> 7) == 0) ++start;
    ASSERT_LT(start, frames.size() - 2);
    Mp3FrameInfo info;
    EXPECT_EQ(decoder->Decode(mp3.data(), length, frames[start].offset, length - frames[start].offset, pcm.data(), info), 0);
    EXPECT_EQ(info.frameBytes, frames[start].length);
    const int32_t next = frames[start + 1].offset;
    EXPECT_EQ(decoder->Decode(mp3.data(), length, next, length - next, pcm.data(), info), 1152);
}

TEST_F(Mp3Decoding, RefusesSideInformationWithTooManyBigValuesAndMovesOn) {
    std::vector<uint8_t> mp3 = Stream("stereo");
    const std::vector<Frame> frames = FramesOf(mp3);
    // MPEG-1 stereo side information: 9 + 3 + 8 bits, then part2_3_length (12 bits) and
    // big_values (9 bits) of granule 0, channel 0: bits 32 to 40 after the header.
    uint8_t* side = mp3.data() + frames[3].offset + 4;
    side[4] = 0xFF;
    side[5] |= 0x80;
    auto decoder = std::make_unique<Mp3Decoder>();
    std::vector<float> pcm(Mp3Decoder::kPcmBufferFloats);
    const int32_t length = static_cast<int32_t>(mp3.size());
    std::vector<int32_t> results;
    for (size_t f = 0; f < 6; ++f) {
        Mp3FrameInfo info;
        results.push_back(decoder->Decode(mp3.data(), length, frames[f].offset, length - frames[f].offset, pcm.data(), info));
        EXPECT_EQ(info.frameBytes, frames[f].length);
        EXPECT_EQ(info.layer, 3);
    }
    EXPECT_EQ(results[3], 0);
    EXPECT_EQ(results[5], 1152);
}

TEST_F(Mp3Decoding, RecognisesOtherLayersWithoutDecodingThem) {
    // Three silent MPEG-1 Layer II frames: 128 kbit/s, 44100 Hz, mono, 417 bytes each.
    std::vector<uint8_t> layer2;
    for (int i = 0; i < 3; ++i) {
        const uint8_t header[4] = {0xFF, 0xFD, 0x80, 0xC0};
        layer2.insert(layer2.end(), header, header + 4);
        layer2.resize(layer2.size() + 413, 0);
    }
    auto decoder = std::make_unique<Mp3Decoder>();
    std::vector<float> pcm(Mp3Decoder::kPcmBufferFloats);
    Mp3FrameInfo info;
    EXPECT_EQ(decoder->Decode(layer2.data(), 1251, 0, 1251, pcm.data(), info), 0);
    EXPECT_EQ(info.layer, 2);
    EXPECT_EQ(info.frameBytes, 417);
    EXPECT_EQ(decoder->Decode(layer2.data(), 1251, 417, 834, nullptr, info), 1152);
    // MPEG-2.5 exists only for Layer III: the same frames marked MPEG-2.5 are not frames.
    for (int i = 0; i < 3; ++i) layer2[417 * i + 1] = 0xE4;
    auto fresh = std::make_unique<Mp3Decoder>();
    EXPECT_EQ(fresh->Decode(layer2.data(), 1251, 0, 1251, pcm.data(), info), 0);
    EXPECT_EQ(info.frameBytes, 1251);
    EXPECT_EQ(info.layer, 0);
}

TEST_F(Mp3Decoding, SurvivesDamagedFrames) {
    const std::vector<uint8_t>& intact = Stream("stereo");
    std::mt19937 random(1234);
    for (int round = 0; round < 40; ++round) {
        std::vector<uint8_t> mp3 = intact;
        const int damage = 1 + round * 5;
        for (int i = 0; i < damage; ++i) {
            mp3[random() % mp3.size()] = static_cast<uint8_t>(random());
        }
        const Decoded decoded = DecodeOurs(mp3);
        for (float sample : decoded.samples) ASSERT_TRUE(std::isfinite(sample)) << "round " << round;
        EXPECT_GT(decoded.frames, 0);
    }
}

TEST_F(Mp3Decoding, WritesOneValuePerSampleForMonoFrames) {
    const std::vector<uint8_t>& mp3 = Stream("mono");
    auto decoder = std::make_unique<Mp3Decoder>();
    std::vector<float> pcm(Mp3Decoder::kPcmBufferFloats, 1234.5f);
    Mp3FrameInfo info;
    ASSERT_EQ(decoder->Decode(mp3.data(), static_cast<int32_t>(mp3.size()), 0, static_cast<int32_t>(mp3.size()),
                              pcm.data(), info), 1152);
    EXPECT_EQ(info.channels, 1);
    EXPECT_EQ(std::count(pcm.begin(), pcm.begin() + 1152, 1234.5f), 0);
    EXPECT_EQ(std::count(pcm.begin() + 1152, pcm.end(), 1234.5f), 1152);
}

TEST_F(Mp3Decoding, PassesSamplesBeyondFullScaleUnclipped) {
    const Decoded decoded = DecodeOurs(Stream("loud"));
    ASSERT_FALSE(decoded.samples.empty());
    float peak = 0;
    for (float sample : decoded.samples) peak = std::max(peak, std::fabs(sample));
    EXPECT_GT(peak, 1.0f);
}

// Every big-value and count1 code list is a complete prefix code, and its staged lookup
// gives every code's values and length back.
TEST(Mp3HuffmanTables, LookupsDecodeEveryCodeOfTheStandardLists) {
    using namespace Audio::Mp3Tables;
    auto check = [](const HuffmanCodeList& list, const int16_t* lookup, int firstStageBits, bool pairs, int table) {
        const int count = pairs ? list.dimension * list.dimension : 16;
        double kraft = 0;
        for (int i = 0; i < count; ++i) {
            const int length = list.lengths[i];
            kraft += std::ldexp(1.0, -length);
            // The code left-aligned in 32 bits, followed by ones to show that the lookup
            // stops where the code ends.
            const uint32_t bits = (list.codes[i] << (32 - length)) | ((1u << (32 - length)) - 1);
            int used = 0;
            int entry = lookup[bits >> (32 - firstStageBits)];
            int stageBits = firstStageBits;
            while (entry < 0) {
                used += stageBits;
                stageBits = entry & 7;
                entry = lookup[-(entry >> 3) + static_cast<int>((bits << used) >> (32 - stageBits))];
            }
            used += entry >> 8;
            const int expected = pairs ? ((i / list.dimension) | ((i % list.dimension) << 4)) : i;
            EXPECT_EQ(entry & 0xFF, expected) << "table " << table << " code " << i;
            EXPECT_EQ(used, length) << "table " << table << " code " << i;
        }
        EXPECT_DOUBLE_EQ(kraft, 1.0) << "table " << table;
    };
    for (int table = 0; table < 32; ++table) {
        const HuffmanCodeList list = BigValueCodes(table);
        const HuffmanLookup lookup = BigValueLookup(table);
        if (list.dimension == 0) {
            EXPECT_EQ(lookup.entries, nullptr) << "table " << table << " reads no bits";
            continue;
        }
        check(list, lookup.entries, kFirstStageBits, true, table);
    }
    check(Count1CodesA(), Count1LookupA(), kCount1FirstStageBits, false, 32);
    EXPECT_EQ(BigValueLookup(23).linbits, 13);
    EXPECT_EQ(BigValueLookup(24).linbits, 4);
}

}  // namespace
