// Long MP3 sounds decoded a few frames at a time: the same played part as the whole-sound
// decoding, the deadline's frame granularity, the known length and the caller's buffer.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audio/codecs/Id3Tag.h"
#include "audio/codecs/SwfIncrementalMp3Decoder.h"
#include "audio/codecs/SwfSoundDecoding.h"
#include "swf/media/SwfSoundRecords.h"
#include "tests/support/audio/LameEncoder.h"

namespace {

using Bytes = std::vector<uint8_t>;

// lame output of a tone, `seconds` long, cached per rate.
const Bytes& ToneMp3(int rate) {
    static std::map<int, Bytes> made;
    auto found = made.find(rate);
    if (found != made.end()) return found->second;
    std::vector<int16_t> pcm(static_cast<size_t>(rate * 3 / 2));
    for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<int16_t>(9000 * std::sin(i * 0.031) + 3000 * std::sin(i * 0.17));
    return made[rate] = LameEncoder::Encode(pcm, rate, 1, {"-b", "96"}, "incremental-" + std::to_string(rate));
}

SwfSoundCharacter Mp3Sound(const Bytes& mp3, int16_t seek, uint32_t count, int32_t rate) {
    SwfSoundCharacter character(3);
    character.format = SwfSoundFormat::Mp3;
    character.sampleRate = rate;
    character.is16Bit = true;
    character.sampleCount = count;
    Bytes bytes = {static_cast<uint8_t>(seek & 0xFF), static_cast<uint8_t>((seek >> 8) & 0xFF)};
    bytes.insert(bytes.end(), mp3.begin(), mp3.end());
    character.data = std::make_shared<const Bytes>(std::move(bytes));
    return character;
}

int16_t Sixteen(float x) {
    const double v = x * 32768.0;
    return v <= -32768 ? -32768 : v >= 32767 ? 32767 : static_cast<int16_t>(std::round(v));
}

class SwfIncrementalMp3 : public ::testing::Test {
protected:
    void SetUp() override {
        if (!LameEncoder::Available()) GTEST_SKIP() << "lame is not installed";
    }
};

TEST_F(SwfIncrementalMp3, MatchesTheWholeSoundDecoding) {
    const struct {
        int16_t seek;
        uint32_t count;
        int32_t declared;
    } cases[] = {{0, 0, 44100}, {1105, 0, 44100}, {300, 40000, 44100}, {0, 44100, 88200}};
    for (const auto& c : cases) {
        SCOPED_TRACE("seek " + std::to_string(c.seek) + " count " + std::to_string(c.count));
        const SwfSoundCharacter character = Mp3Sound(ToneMp3(44100), c.seek, c.count, c.declared);
        std::string error;
        auto whole = SwfSoundDecoding::DecodeSound(&character, error);
        ASSERT_TRUE(whole) << error;
        SwfIncrementalMp3Decoder decoder(character);
        while (!decoder.DecodeSome(SwfIncrementalMp3Decoder::NowNanoseconds() + 1'000'000, 1)) {
        }
        ASSERT_TRUE(decoder.error.empty()) << decoder.error;
        EXPECT_EQ(decoder.sampleRate, whole->sampleRate);
        EXPECT_EQ(decoder.channels, whole->channels);
        ASSERT_EQ(decoder.samples.size(), whole->samples.size());
        for (size_t i = 0; i < whole->samples.size(); ++i)
            ASSERT_EQ(decoder.samples[i], Sixteen(whole->samples[i])) << "sample " << i;
    }
}

TEST_F(SwfIncrementalMp3, OneFramePerCallPastTheDeadline) {
    const SwfSoundCharacter character = Mp3Sound(ToneMp3(44100), 1105, 0, 44100);
    SwfIncrementalMp3Decoder decoder(character);
    EXPECT_FALSE(decoder.DecodeSome(0, 1));
    // The first 1152-sample frame loses 1105 samples to the seek.
    EXPECT_EQ(decoder.samples.size(), 47u);
    EXPECT_FALSE(decoder.DecodeSome(0, 1));
    EXPECT_EQ(decoder.samples.size(), 47u + 1152u);
    int calls = 2;
    while (!decoder.DecodeSome(0, 1)) ++calls;
    EXPECT_TRUE(decoder.finished);
    EXPECT_GT(calls, 50);
    EXPECT_TRUE(decoder.DecodeSome(0, 1));  // finished stays finished
}

TEST_F(SwfIncrementalMp3, RateRatioAndEmptyPlayedPart) {
    // 22050 Hz frames in a character that declares 44100 Hz and 44100 samples.
    const SwfSoundCharacter halved = Mp3Sound(ToneMp3(22050), 0, 44100, 44100);
    SwfIncrementalMp3Decoder decoder(halved);
    EXPECT_TRUE(decoder.DecodeSome(INT64_MAX, 1));
    EXPECT_EQ(decoder.sampleRate, 22050);
    EXPECT_EQ(decoder.samples.size(), 22050u);

    // A seek past every frame: the incremental form fails, the whole-sound form keeps all.
    const SwfSoundCharacter beyond = Mp3Sound(ToneMp3(44100), 32767, 0, 11025);
    SwfIncrementalMp3Decoder pastEnd(beyond);
    EXPECT_TRUE(pastEnd.DecodeSome(INT64_MAX, 1));
    EXPECT_EQ(pastEnd.error, "the sound's played part is empty");
    EXPECT_TRUE(pastEnd.samples.empty());
    EXPECT_EQ(pastEnd.channels, 0);
    std::string error;
    auto whole = SwfSoundDecoding::DecodeSound(&beyond, error);
    ASSERT_TRUE(whole) << error;
    EXPECT_GT(whole->FrameCount(), 60000);
}

TEST_F(SwfIncrementalMp3, KnownLengthNeedsCountAndCover) {
    const Bytes& mp3 = ToneMp3(44100);  // about 66150 samples
    const auto lengthAfterFirstFrame = [&](uint32_t count) {
        const SwfSoundCharacter character = Mp3Sound(mp3, 0, count, 44100);
        SwfIncrementalMp3Decoder decoder(character);
        EXPECT_EQ(decoder.KnownLength(), -1);  // nothing decoded yet
        decoder.DecodeSome(0, 1);
        return decoder.KnownLength();
    };
    EXPECT_EQ(lengthAfterFirstFrame(0), -1);
    EXPECT_EQ(lengthAfterFirstFrame(44100), 44100);
    // The count plus one more frame must be covered.
    const int64_t cover = [&] {
        int32_t rate = 0;
        int64_t total = 0;
        Audio::Id3Tag::Locate(mp3.data(), static_cast<int32_t>(mp3.size()), rate, total);
        return total;
    }();
    EXPECT_EQ(lengthAfterFirstFrame(static_cast<uint32_t>(cover - 1152)), cover - 1152);
    EXPECT_EQ(lengthAfterFirstFrame(static_cast<uint32_t>(cover - 1151)), -1);
    EXPECT_EQ(lengthAfterFirstFrame(70000), -1);  // the frames do not cover it
}

TEST_F(SwfIncrementalMp3, WritesIntoTheCallersBuffer) {
    const SwfSoundCharacter character = Mp3Sound(ToneMp3(44100), 0, 0, 44100);
    SwfIncrementalMp3Decoder reference(character);
    reference.DecodeSome(INT64_MAX, 1);
    ASSERT_GT(reference.samples.size(), 3000u);

    SwfIncrementalMp3Decoder decoder(character);
    EXPECT_FALSE(decoder.DecodeSome(0, 1));
    std::vector<int16_t> buffer(1000 + 8, 0x5555);
    decoder.SetOutputBuffer(buffer.data(), 1000);
    EXPECT_TRUE(decoder.samples.empty());
    EXPECT_EQ(decoder.outputPosition, 1000);  // the first frame's samples moved over, cut at capacity
    EXPECT_TRUE(decoder.DecodeSome(INT64_MAX, 1));
    EXPECT_TRUE(decoder.error.empty());
    EXPECT_EQ(decoder.outputPosition, 1000);
    EXPECT_EQ(std::vector<int16_t>(buffer.begin(), buffer.begin() + 1000),
              std::vector<int16_t>(reference.samples.begin(), reference.samples.begin() + 1000));
    EXPECT_EQ(buffer[1000], 0x5555);  // nothing past the capacity

    // A larger buffer set before any decoding fills frame by frame.
    SwfIncrementalMp3Decoder streaming(character);
    std::vector<int16_t> large(3000, 0);
    streaming.SetOutputBuffer(large.data(), 3000);
    EXPECT_TRUE(streaming.DecodeSome(INT64_MAX, 1));
    EXPECT_EQ(streaming.outputPosition, 3000);
    EXPECT_EQ(large, std::vector<int16_t>(reference.samples.begin(), reference.samples.begin() + 3000));
}

TEST_F(SwfIncrementalMp3, FailuresSayWhy) {
    SwfSoundCharacter empty(4);
    empty.format = SwfSoundFormat::Mp3;
    SwfIncrementalMp3Decoder none(empty);
    EXPECT_TRUE(none.finished);
    EXPECT_EQ(none.error, "the sound carries no data");

    const SwfSoundCharacter seekOnly = Mp3Sound({}, 10, 0, 44100);
    SwfIncrementalMp3Decoder nothing(seekOnly);
    EXPECT_EQ(nothing.error, "the sound contains no usable MP3 frames");

    const SwfSoundCharacter junk = Mp3Sound(Bytes(500, 0x11), 0, 0, 44100);
    SwfIncrementalMp3Decoder undecodable(junk);
    EXPECT_TRUE(undecodable.DecodeSome(INT64_MAX, 1));
    EXPECT_EQ(undecodable.error, "no MP3 frame could be decoded");

    // MPEG-1 layer II, 128 kbit/s at 44.1 kHz: two 417-byte frames.
    Bytes layer2(834, 0);
    for (size_t at : {size_t{0}, size_t{417}}) {
        layer2[at] = 0xFF;
        layer2[at + 1] = 0xFD;
        layer2[at + 2] = 0x80;
    }
    const SwfSoundCharacter second = Mp3Sound(layer2, 0, 0, 44100);
    SwfIncrementalMp3Decoder layerTwo(second);
    EXPECT_FALSE(layerTwo.finished);
    EXPECT_TRUE(layerTwo.DecodeSome(0, 1));
    EXPECT_EQ(layerTwo.error, "the sound holds MPEG layer 2 frames");
}

}  // namespace
