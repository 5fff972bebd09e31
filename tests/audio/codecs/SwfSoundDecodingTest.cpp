// Whole SWF sounds and timeline stream sounds into float samples: the uncompressed and
// ADPCM readers against hand-worked sample tables, MP3 sounds cut to their played part,
// and the messages of every failure.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audio/codecs/SwfSoundDecoding.h"
#include "audio/codecs/SwfStreamingSound.h"
#include "swf/SwfTimeline.h"
#include "swf/media/SwfSoundRecords.h"
#include "tests/support/audio/LameEncoder.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Most significant bit first, as the SWF bit reader reads.
class SoundBitWriter {
public:
    void Put(uint32_t value, int bits) {
        for (int i = bits - 1; i >= 0; --i) {
            if (used_ == 0) bytes_.push_back(0);
            if ((value >> i) & 1u) bytes_.back() |= static_cast<uint8_t>(0x80u >> used_);
            used_ = (used_ + 1) & 7;
        }
    }
    void PutSigned(int32_t value, int bits) { Put(static_cast<uint32_t>(value) & ((1u << bits) - 1), bits); }
    const Bytes& bytes() const { return bytes_; }

private:
    Bytes bytes_;
    int used_ = 0;
};

std::shared_ptr<SwfSoundCharacter> Sound(int32_t format, int32_t rate, bool is16Bit, bool stereo, Bytes bytes,
                                         uint32_t sampleCount = 0) {
    auto character = std::make_shared<SwfSoundCharacter>(1);
    character->format = format;
    character->sampleRate = rate;
    character->is16Bit = is16Bit;
    character->isStereo = stereo;
    character->sampleCount = sampleCount;
    character->data = std::make_shared<const Bytes>(std::move(bytes));
    return character;
}

std::vector<float> Scaled(std::initializer_list<int> values) {
    std::vector<float> out;
    for (int value : values) out.push_back(value / 32768.0f);
    return out;
}

TEST(SwfSoundDecoding, UncompressedSamples) {
    std::string error;
    // 16-bit little-endian: the odd last byte is ignored.
    auto sound16 = SwfSoundDecoding::DecodeSound(
        Sound(SwfSoundFormat::UncompressedLittleEndian, 22050, true, false, {0x00, 0x80, 0xFF, 0x7F, 0x12}).get(), error);
    ASSERT_TRUE(sound16) << error;
    EXPECT_EQ(sound16->samples, Scaled({-32768, 32767}));
    EXPECT_EQ(sound16->channels, 1);
    EXPECT_EQ(sound16->sampleRate, 22050);

    // 8-bit, native order read as little-endian, stereo: 128 is silence.
    auto sound8 = SwfSoundDecoding::DecodeSound(
        Sound(SwfSoundFormat::UncompressedNativeEndian, 11025, false, true, {0, 128, 255, 64}).get(), error);
    ASSERT_TRUE(sound8);
    EXPECT_EQ(sound8->samples, (std::vector<float>{-1.0f, 0.0f, 127 / 128.0f, -0.5f}));
    EXPECT_EQ(sound8->channels, 2);

    // One byte of 16-bit sound is a sound without samples, not a failure.
    auto tiny = SwfSoundDecoding::DecodeSound(Sound(0, 5512, true, false, {7}).get(), error);
    ASSERT_TRUE(tiny);
    EXPECT_TRUE(error.empty());
    EXPECT_TRUE(tiny->samples.empty());
}

// Worked by hand from the step and index tables: 4-bit codes, predictor 1000, step
// index 10 (step 19). Code 0111 adds 19>>3 + 19 + 19>>1 + 19>>2 = 34 and moves the index
// by +8 (step 41); code 1000 then subtracts 41>>3 = 5. The data end inside the packet.
TEST(SwfSoundDecoding, AdpcmMonoWorkedSamples) {
    SoundBitWriter bits;
    bits.Put(2, 2);  // 4-bit codes
    bits.PutSigned(1000, 16);
    bits.Put(10, 6);
    bits.Put(0b0111, 4);
    bits.Put(0b1000, 4);
    std::string error;
    auto sound = SwfSoundDecoding::DecodeSound(Sound(SwfSoundFormat::Adpcm, 11025, true, false, bits.bytes()).get(), error);
    ASSERT_TRUE(sound) << error;
    EXPECT_TRUE(error.empty());
    EXPECT_EQ(sound->samples, Scaled({1000, 1034, 1029}));
}

TEST(SwfSoundDecoding, AdpcmStereoInterleavesAndClamps) {
    SoundBitWriter bits;
    bits.Put(0, 2);  // 2-bit codes
    bits.PutSigned(32760, 16);
    bits.Put(0, 6);
    bits.PutSigned(-100, 16);
    bits.Put(0, 6);
    // Left 01: +(7>>1) + 7 = +10 (clamped at 32767); right 11: -10.
    bits.Put(0b01, 2);
    bits.Put(0b11, 2);
    std::string error;
    auto sound = SwfSoundDecoding::DecodeSound(Sound(SwfSoundFormat::Adpcm, 44100, true, true, bits.bytes()).get(), error);
    ASSERT_TRUE(sound);
    EXPECT_EQ(sound->channels, 2);
    ASSERT_GE(sound->samples.size(), 4u);
    EXPECT_EQ(std::vector<float>(sound->samples.begin(), sound->samples.begin() + 4), Scaled({32760, -100, 32767, -110}));
}

TEST(SwfSoundDecoding, AdpcmPacketsAndSampleCount) {
    // Two whole mono packets of 2-bit codes: 8192 samples; the declared count cuts them.
    SoundBitWriter bits;
    bits.Put(0, 2);
    for (int packet = 0; packet < 2; ++packet) {
        bits.PutSigned(packet * 100, 16);
        bits.Put(5, 6);
        for (int n = 1; n < 4096; ++n) bits.Put(static_cast<uint32_t>(n % 4), 2);
    }
    std::string error;
    auto whole = SwfSoundDecoding::DecodeSound(Sound(SwfSoundFormat::Adpcm, 5512, true, false, bits.bytes()).get(), error);
    ASSERT_TRUE(whole);
    ASSERT_EQ(whole->samples.size(), 8192u);
    EXPECT_EQ(whole->samples[4096], 100 / 32768.0f);  // the second packet starts from its own header

    auto cut = SwfSoundDecoding::DecodeSound(Sound(SwfSoundFormat::Adpcm, 5512, true, false, bits.bytes(), 4500).get(), error);
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->samples.size(), 4500u);

    // Too short for even the first predictor: a sound without samples.
    auto empty = SwfSoundDecoding::DecodeSound(Sound(SwfSoundFormat::Adpcm, 5512, true, false, {0x40}).get(), error);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->samples.empty());
}

TEST(SwfSoundDecoding, FailuresSayWhy) {
    std::string error = "stale";
    EXPECT_FALSE(SwfSoundDecoding::DecodeSound(nullptr, error));
    EXPECT_EQ(error, "the sound carries no data");

    EXPECT_FALSE(SwfSoundDecoding::DecodeSound(Sound(0, 5512, false, false, {}).get(), error));
    EXPECT_EQ(error, "the sound carries no data");

    // A window into a movie body that does not hold it.
    SwfSoundCharacter outside(2);
    outside.dataSlice.buffer = std::make_shared<const Bytes>(Bytes(10, 1));
    outside.dataSlice.offset = 8;
    outside.dataSlice.length = 5;
    EXPECT_FALSE(SwfSoundDecoding::DecodeSound(&outside, error));
    EXPECT_EQ(error, "the sound carries no data");

    EXPECT_FALSE(SwfSoundDecoding::DecodeSound(Sound(10, 44100, true, true, {1, 2, 3}).get(), error));
    EXPECT_EQ(error, "sound format 10 is unknown (format 10/AAC is not in SwfSoundFormat enum)");
    EXPECT_FALSE(SwfSoundDecoding::DecodeSound(Sound(-3, 44100, true, true, {1, 2, 3}).get(), error));
    EXPECT_EQ(error, "sound format -3 is unknown (format 10/AAC is not in SwfSoundFormat enum)");

    EXPECT_FALSE(SwfSoundDecoding::DecodeSound(Sound(SwfSoundFormat::Mp3, 44100, true, true, {0, 0}).get(), error));
    EXPECT_EQ(error, "the sound contains no usable MP3 frames");
    EXPECT_FALSE(SwfSoundDecoding::DecodeSound(Sound(SwfSoundFormat::Mp3, 44100, true, true, {0, 0, 1, 2, 3, 4}).get(), error));
    EXPECT_EQ(error, "no MP3 frame could be decoded");

    // An MPEG-1 layer II frame (128 kbit/s, 44.1 kHz: 417 bytes).
    Bytes layer2 = {0, 0, 0xFF, 0xFD, 0x80, 0x00};
    layer2.resize(2 + 417 * 2, 0);
    layer2[2 + 417] = 0xFF;
    layer2[2 + 418] = 0xFD;
    layer2[2 + 419] = 0x80;
    EXPECT_FALSE(SwfSoundDecoding::DecodeSound(Sound(SwfSoundFormat::Mp3, 44100, true, false, layer2).get(), error));
    EXPECT_EQ(error, "the sound holds MPEG layer 2 frames");
}

TEST(SwfSoundDecoding, SeekAndLengthCut) {
    struct Case {
        int32_t seek;
        uint32_t count;
        int32_t soundRate;
        int32_t headerRate;
        int32_t firstKept;  // -1: the sound stays whole
        int32_t kept;
    };
    // Ten mono frames valued 0..9.
    const Case cases[] = {
        {2, 0, 44100, 44100, 2, 8},     {2, 5, 44100, 44100, 2, 5},    {0, 10, 44100, 44100, -1, 10},
        {0, 0, 44100, 44100, -1, 10},   {12, 0, 44100, 44100, -1, 10}, {3, 3, 22050, 44100, 2, 2},
        {5, 0, 22050, 44100, 2, 8},     {0, 4, 22050, 44100, 0, 2},    {2, 100, 44100, 44100, 2, 8},
        {1, 0, 44100, 0, 1, 9},
    };
    for (const Case& c : cases) {
        DecodedSound sound;
        sound.channels = 1;
        sound.sampleRate = c.soundRate;
        for (int i = 0; i < 10; ++i) sound.samples.push_back(static_cast<float>(i));
        sound.ApplySeekAndLength(c.seek, c.count, c.headerRate);
        SCOPED_TRACE("seek " + std::to_string(c.seek) + " count " + std::to_string(c.count));
        ASSERT_EQ(static_cast<int32_t>(sound.samples.size()), c.kept);
        EXPECT_EQ(sound.samples.front(), static_cast<float>(c.firstKept < 0 ? 0 : c.firstKept));
    }
    // Stereo frames are cut whole.
    DecodedSound stereo;
    stereo.channels = 2;
    stereo.sampleRate = 44100;
    stereo.samples = {0, 0, 1, 1, 2, 2, 3, 3};
    stereo.ApplySeekAndLength(1, 2, 44100);
    EXPECT_EQ(stereo.samples, (std::vector<float>{1, 1, 2, 2}));
}

TEST(SwfSoundDecoding, Mp3DefineSoundPlaysItsPart) {
    if (!LameEncoder::Available()) GTEST_SKIP() << "lame is not installed";
    std::vector<int16_t> pcm(22050);
    for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<int16_t>(8000 * std::sin(i * 0.05));
    const Bytes mp3 = LameEncoder::Encode(pcm, 22050, 1, {"-b", "64"}, "define-sound");
    ASSERT_FALSE(mp3.empty());

    const auto withSeek = [&](int16_t seek) {
        Bytes bytes = {static_cast<uint8_t>(seek & 0xFF), static_cast<uint8_t>((seek >> 8) & 0xFF)};
        bytes.insert(bytes.end(), mp3.begin(), mp3.end());
        return bytes;
    };
    std::string error;
    auto whole = SwfSoundDecoding::DecodeMp3Frames(mp3.data(), static_cast<int32_t>(mp3.size()), error);
    ASSERT_TRUE(whole) << error;
    EXPECT_EQ(whole->sampleRate, 22050);
    EXPECT_EQ(whole->channels, 1);
    const int32_t frames = whole->FrameCount();
    ASSERT_GT(frames, 2000);

    // A negative seek plays from the first decoded sample.
    auto negative = SwfSoundDecoding::DecodeSound(Sound(SwfSoundFormat::Mp3, 22050, true, false, withSeek(-100)).get(), error);
    ASSERT_TRUE(negative) << error;
    EXPECT_EQ(negative->samples, whole->samples);

    // Seek and count declared at 44100 Hz are halved for 22050 Hz frames (ties to even).
    auto cut = SwfSoundDecoding::DecodeSound(Sound(SwfSoundFormat::Mp3, 44100, true, false, withSeek(1001), 2001).get(), error);
    ASSERT_TRUE(cut) << error;
    ASSERT_EQ(cut->FrameCount(), 1000);
    EXPECT_EQ(cut->samples[0], whole->samples[500]);
    EXPECT_EQ(cut->samples[999], whole->samples[1499]);
}

// A timeline whose frames carry the given stream blocks (empty: no block).
SwfTimeline StreamTimeline(const std::vector<Bytes>& blocks) {
    SwfTimeline timeline;
    for (const Bytes& block : blocks) {
        auto frame = std::make_shared<SwfFrame>();
        if (!block.empty()) frame->SetSoundStreamBlock(std::make_shared<const Bytes>(block));
        timeline.frames.push_back(frame);
    }
    return timeline;
}

std::shared_ptr<SwfSoundStreamHeader> StreamHead(int32_t format, int32_t rate, bool is16Bit, bool stereo,
                                                 uint16_t perBlock) {
    auto head = std::make_shared<SwfSoundStreamHeader>();
    head->format = format;
    head->sampleRate = rate;
    head->is16Bit = is16Bit;
    head->isStereo = stereo;
    head->sampleCount = perBlock;
    return head;
}

Bytes Mp3Block(uint16_t samples, int16_t seek, size_t frameBytes) {
    Bytes block = {static_cast<uint8_t>(samples & 0xFF), static_cast<uint8_t>(samples >> 8),
                   static_cast<uint8_t>(seek & 0xFF), static_cast<uint8_t>((seek >> 8) & 0xFF)};
    block.resize(4 + frameBytes, 0xAB);
    return block;
}

int32_t StartOf(const SwfStreamingSound& sound, int32_t frame) {
    const int32_t* start = sound.blockStarts.FindValue(frame);
    return start ? *start : -1;
}

TEST(SwfStreamingSound, Mp3BlockStartsFollowSeekAndCount) {
    auto head = StreamHead(SwfSoundFormat::Mp3, 22050, true, false, 1152);
    SwfTimeline timeline =
        StreamTimeline({Mp3Block(1152, 576, 10), Mp3Block(1152, 0, 6), Mp3Block(1152, -5000, 3), {}, Mp3Block(7, 0, 0)});
    auto sound = SwfStreamingSound::Decode(&timeline, head);
    ASSERT_TRUE(sound);
    EXPECT_EQ(StartOf(*sound, 0), 576);
    EXPECT_EQ(StartOf(*sound, 1), 1152);
    EXPECT_EQ(StartOf(*sound, 2), 0);  // a seek before the stream's start
    EXPECT_EQ(StartOf(*sound, 3), -1);
    EXPECT_EQ(StartOf(*sound, 4), 3456);  // four bytes: an entry and a count, no bytes
    EXPECT_EQ(sound->totalSamples, 3463);
    EXPECT_EQ(sound->streamBytes->size(), 19u);
    EXPECT_FALSE(sound->decodedSound);

    float seconds = -1;
    EXPECT_TRUE(sound->TryGetBlockTime(1, seconds));
    EXPECT_FLOAT_EQ(seconds, 1152 / 22050.0f);
    EXPECT_FALSE(sound->TryGetBlockTime(3, seconds));
    EXPECT_EQ(seconds, 0.0f);

    // Blocks too short to carry frames leave nothing to join.
    SwfTimeline shortBlocks = StreamTimeline({Bytes{1, 2, 3}, Mp3Block(576, 0, 0)});
    EXPECT_FALSE(SwfStreamingSound::Decode(&shortBlocks, head));
}

TEST(SwfStreamingSound, UncompressedAndOtherFormatsAdvance) {
    Bytes pcmBlock(4410, 0);
    SwfTimeline timeline = StreamTimeline({{}, {}, {}, pcmBlock, pcmBlock, {}, {}, pcmBlock});
    auto sound = SwfStreamingSound::Decode(&timeline, StreamHead(SwfSoundFormat::UncompressedLittleEndian, 22050, true, true, 1102));
    ASSERT_TRUE(sound);
    EXPECT_EQ(StartOf(*sound, 3), 0);
    EXPECT_EQ(StartOf(*sound, 4), 1102);
    EXPECT_EQ(StartOf(*sound, 7), 2204);
    EXPECT_EQ(sound->blockStarts.Count(), 3);
    float seconds = 0;
    EXPECT_FALSE(sound->TryGetBlockTime(5, seconds));
    EXPECT_TRUE(sound->TryGetBlockTime(7, seconds));
    EXPECT_FLOAT_EQ(seconds, 2204 / 22050.0f);

    // Nellymoser advances by the head's samples per block, whatever the block's size.
    SwfTimeline nelly = StreamTimeline({Bytes(64, 1), Bytes(3, 1)});
    auto nellySound = SwfStreamingSound::Decode(&nelly, StreamHead(SwfSoundFormat::Nellymoser, 22050, true, false, 256));
    ASSERT_TRUE(nellySound);
    EXPECT_EQ(StartOf(*nellySound, 1), 256);
    EXPECT_EQ(nellySound->totalSamples, 512);

    // A head without blocks, and no timeline, give nothing.
    SwfTimeline silent = StreamTimeline({{}, {}});
    EXPECT_FALSE(SwfStreamingSound::Decode(&silent, StreamHead(0, 22050, true, false, 100)));
    EXPECT_FALSE(SwfStreamingSound::Decode(nullptr, StreamHead(0, 22050, true, false, 100)));
}

TEST(SwfStreamingSound, AdpcmBlocksDecodeOneByOne) {
    SoundBitWriter first;
    first.Put(2, 2);
    first.PutSigned(1000, 16);
    first.Put(10, 6);
    first.Put(0b0111, 4);
    first.Put(0b1000, 4);
    SoundBitWriter second;
    second.Put(0, 2);
    second.PutSigned(-7, 16);
    second.Put(0, 6);
    SwfTimeline timeline = StreamTimeline({first.bytes(), Bytes{0x00}, second.bytes()});
    auto sound = SwfStreamingSound::Decode(&timeline, StreamHead(SwfSoundFormat::Adpcm, 11025, true, false, 3));
    ASSERT_TRUE(sound);
    ASSERT_TRUE(sound->decodedSound);
    // The one-byte block yields no sample, so the third block starts right after the first.
    EXPECT_EQ(StartOf(*sound, 1), 3);
    EXPECT_EQ(StartOf(*sound, 2), 3);
    EXPECT_EQ(sound->decodedSound->samples, Scaled({1000, 1034, 1029, -7}));
    EXPECT_EQ(sound->totalSamples, 4);
}

}  // namespace

namespace {

// A forged sample count must not make the decoder reserve memory the data cannot fill.
TEST(SwfSoundDecoding, ForgedSampleCountsReserveOnlyWhatTheDataHolds) {
    std::string error;
    auto sound = SwfSoundDecoding::DecodeSound(
        Sound(SwfSoundFormat::Adpcm, 44100, true, true, {0x00, 0x10, 0x20, 0x30}, 0xFFFFFFFFu).get(), error);
    ASSERT_TRUE(sound) << error;
    EXPECT_LE(sound->samples.capacity(), 64u);
}

}  // namespace
