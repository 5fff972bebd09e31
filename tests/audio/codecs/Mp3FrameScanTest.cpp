#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "audio/codecs/Mp3FrameScan.h"

using Audio::Mp3FrameScan;

namespace {

using Bytes = std::vector<uint8_t>;

// A frame: its four header bytes, then zeros up to `length`.
Bytes ScanFrame(uint8_t b1, uint8_t b2, int length, uint8_t b3 = 0x00) {
    Bytes frame(static_cast<size_t>(length), 0);
    frame[0] = 0xFF;
    frame[1] = b1;
    frame[2] = b2;
    frame[3] = b3;
    return frame;
}

Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// MPEG-1 128 kbit/s 44.1 kHz (417 bytes), its padded form (418), MPEG-2 64 kbit/s
// 22.05 kHz (208), MPEG-2.5 8 kbit/s 8 kHz (72).
const Bytes kM1 = ScanFrame(0xFB, 0x90, 417);
const Bytes kM1Padded = ScanFrame(0xFB, 0x92, 418);
const Bytes kM2 = ScanFrame(0xF3, 0x80, 208);
const Bytes kM25 = ScanFrame(0xE3, 0x18, 72);
const Bytes kJunk(37, 0x00);

TEST(Mp3FrameScanHeaders, FrameLengthFollowsTheLayerThreeTables) {
    struct Case {
        Bytes header;
        int32_t length;
        const char* what;
    } cases[] = {
        {{0xFF, 0xFB, 0x90, 0x00}, 417, "MPEG-1 128 kbit/s 44.1 kHz"},
        {{0xFF, 0xFB, 0x92, 0x00}, 418, "with the padding bit"},
        {{0xFF, 0xFB, 0xE8, 0x00}, 1440, "MPEG-1 320 kbit/s 32 kHz"},
        {{0xFF, 0xFB, 0x14, 0x00}, 96, "MPEG-1 32 kbit/s 48 kHz"},
        {{0xFF, 0xF3, 0x80, 0x00}, 208, "MPEG-2 64 kbit/s 22.05 kHz"},
        {{0xFF, 0xF3, 0xE8, 0x00}, 720, "MPEG-2 160 kbit/s 16 kHz"},
        {{0xFF, 0xE3, 0x18, 0x00}, 72, "MPEG-2.5 8 kbit/s 8 kHz"},
        {{0xFF, 0xE3, 0x10, 0x00}, 52, "MPEG-2.5 8 kbit/s 11.025 kHz"},
        {{0xFF, 0xFD, 0x90, 0x00}, 0, "Layer II"},
        {{0xFF, 0xFF, 0x90, 0x00}, 0, "Layer I"},
        {{0xFF, 0xF9, 0x90, 0x00}, 0, "reserved layer"},
        {{0xFF, 0xFB, 0x00, 0x00}, 0, "free format"},
        {{0xFF, 0xFB, 0xF0, 0x00}, 0, "bit-rate index 15"},
        {{0xFF, 0xFB, 0x9C, 0x00}, 0, "sampling index 3"},
        {{0xFF, 0xEB, 0x90, 0x00}, 0, "reserved version"},
        {{0xFF, 0xDB, 0x90, 0x00}, 0, "sync cut short"},
        {{0xFE, 0xFB, 0x90, 0x00}, 0, "no sync"},
        {{0xFF, 0xFB, 0x90}, 0, "three bytes"},
    };
    for (const Case& c : cases) EXPECT_EQ(Mp3FrameScan::FrameLength(c.header, 0), c.length) << c.what;
    EXPECT_EQ(Mp3FrameScan::FrameLength(kM1, -1), 0);
    EXPECT_EQ(Mp3FrameScan::FrameLength(Join({kJunk, kM1}), 37), 417);
}

TEST(Mp3FrameScanRuns, ExtractFramesKeepsTheFirstRunOfFrames) {
    const Bytes cut(kM1.begin(), kM1.begin() + 200);
    struct Case {
        Bytes input;
        int32_t start;
        Bytes expected;
        const char* what;
    } cases[] = {
        {Join({kJunk, kM1, kM1Padded, kM1}), 0, Join({kM1, kM1Padded, kM1}), "junk before the run is skipped"},
        {Join({kM1, kM1, kJunk, kM1, kM1}), 0, Join({kM1, kM1}), "a broken frame ends the run"},
        {Join({kM1, kM1, cut}), 0, Join({kM1, kM1}), "a cut frame is not counted"},
        {Join({kM1, kM1, kM1}), 417, Join({kM1, kM1}), "the scan starts at start"},
        {Join({kJunk, kM25, kJunk, kM2, kM2}), 0, Join({kM2, kM2}), "a lone frame is passed over for a run"},
        {Join({kJunk, kM2}), 0, kM2, "a single frame that ends the bytes"},
        {Join({kM2, kJunk}), 0, {}, "a single frame followed by junk"},
        {Join({kM1, ScanFrame(0xFD, 0x90, 522), ScanFrame(0xFD, 0x90, 522)}), 0, {}, "Layer II is never usable"},
        {Join({ScanFrame(0xFB, 0x00, 400), ScanFrame(0xFB, 0x00, 400)}), 0, {}, "free format is never usable"},
        {{0xFF, 0xFB, 0x90}, 0, {}, "three bytes"},
        {kM1, -5, kM1, "a negative start is 0"},
    };
    for (const Case& c : cases) EXPECT_EQ(Mp3FrameScan::ExtractFrames(c.input, c.start), c.expected) << c.what;
}

TEST(Mp3FrameScanRuns, SoundFramesSkipTheSeekSamplesField) {
    EXPECT_EQ(Mp3FrameScan::ExtractSoundFrames(Join({{0x40, 0x02}, kM1, kM1})), Join({kM1, kM1}));
    // The two seek bytes are never part of the run, even when they look like a header.
    EXPECT_EQ(Mp3FrameScan::ExtractSoundFrames(Join({{0xFF, 0xFB}, kM1, kM1})), Join({kM1, kM1}));
    EXPECT_TRUE(Mp3FrameScan::ExtractSoundFrames(Bytes{0xFF, 0xFB}).empty());
    EXPECT_TRUE(Mp3FrameScan::ExtractSoundFrames(Bytes{}).empty());
}

TEST(Mp3FrameScanRuns, DurationAddsTheFramesFromTheStart) {
    EXPECT_DOUBLE_EQ(Mp3FrameScan::Duration(Join({kM1, kM1Padded, kM1})), 3 * 1152 / 44100.0);
    EXPECT_DOUBLE_EQ(Mp3FrameScan::Duration(Join({kM2, kM2, kJunk, kM2})), 2 * 576 / 22050.0);
    EXPECT_DOUBLE_EQ(Mp3FrameScan::Duration(Join({kJunk, kM1})), 0.0);
}

}  // namespace
