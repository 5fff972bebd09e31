#include <algorithm>
#include <atomic>
#include <memory>

#include "audio/codecs/Mp3FrameScan.h"
#include "audio/mixer/CompressedMp3.h"
#include "base/core/Exception.h"
#include "tests/audio/mixer/LameSound.h"
#include "tests/audio/mixer/MixerFixture.h"

namespace {

struct Mp3Case {
    const char* name;
    int rate;
    int channels;
    int kbps;
    int samplesPerFrame;
};

// Two seconds of sound per case, encoded once per process.
const std::vector<uint8_t>& Mp3Of(const Mp3Case& c) {
    static std::vector<std::pair<std::string, std::vector<uint8_t>>> cache;
    for (const auto& [name, bytes] : cache)
        if (name == c.name) return bytes;
    cache.emplace_back(c.name, LameSound::Encode(LameSound::Tones(c.rate, c.channels, 2 * c.rate), c.rate, c.channels,
                                                 c.kbps, c.name));
    return cache.back().second;
}

int32_t CountFrames(const std::vector<uint8_t>& bytes) {
    int32_t frames = 0;
    for (int64_t at = 0;; ++frames) {
        const int32_t length = Audio::Mp3FrameScan::FrameLength(bytes, at);
        if (length <= 0) break;
        at += length;
    }
    return frames;
}

const Mp3Case kCases[] = {
    {"stereo44k", 44100, 2, 128, 1152},
    {"mono22k", 22050, 1, 32, 576},
    {"mono8k", 8000, 1, 16, 576},
};

class CompressedMp3Cases : public testing::TestWithParam<Mp3Case> {
protected:
    void SetUp() override {
        if (!LameSound::Available()) GTEST_SKIP() << LameSound::kMissing;
        bytes_ = Mp3Of(GetParam());
        ASSERT_FALSE(bytes_.empty()) << "lame failed";
    }
    std::vector<uint8_t> bytes_;
};

TEST_P(CompressedMp3Cases, TheFrameTableCountsEveryFrameAndMatchesTheWholeDecode) {
    const Mp3Case& c = GetParam();
    std::string error;
    auto data = CompressedMp3::Create(bytes_, error, nullptr);
    ASSERT_TRUE(data) << error;
    const int32_t frames = CountFrames(bytes_);
    EXPECT_EQ(static_cast<int32_t>(data->Frames().size()), frames);
    EXPECT_EQ(data->TotalSamples(), static_cast<int64_t>(frames) * c.samplesPerFrame);
    EXPECT_EQ(data->Channels(), c.channels);
    EXPECT_EQ(data->SampleRate(), c.rate);

    std::vector<float> pcm;
    int32_t channels = 0;
    int32_t rate = 0;
    ASSERT_TRUE(CompressedMp3::DecodeAll(bytes_, pcm, channels, rate, error, nullptr)) << error;
    ASSERT_EQ(pcm.size(), static_cast<size_t>(data->TotalSamples()) * c.channels);

    // Reading forward gives the whole decode exactly and decodes each MP3 frame once.
    CompressedMp3FrameReader reader(data);
    for (int64_t s = 0; s < data->TotalSamples(); ++s) {
        const float* frame = reader.GetFrame(s);
        for (int ch = 0; ch < c.channels; ++ch)
            ASSERT_EQ(frame[ch], pcm[static_cast<size_t>(s) * c.channels + ch]) << "sample " << s;
    }
    EXPECT_EQ(reader.DecodedFrameCount(), frames);
    EXPECT_EQ(reader.ResetCount(), 1);  // the first read starts from nothing

    // Past the end there is silence.
    const float* silent = reader.GetFrame(data->TotalSamples());
    EXPECT_EQ(silent[0], 0.0f);
    EXPECT_EQ(silent[1], 0.0f);
    EXPECT_EQ(reader.GetFrame(-1)[0], 0.0f);
}

TEST_P(CompressedMp3Cases, AJumpPreRollsAndGivesTheSameSamplesAsReadingInOrder) {
    const Mp3Case& c = GetParam();
    std::string error;
    auto data = CompressedMp3::Create(bytes_, error, nullptr);
    ASSERT_TRUE(data) << error;
    std::vector<float> pcm;
    int32_t channels = 0;
    int32_t rate = 0;
    ASSERT_TRUE(CompressedMp3::DecodeAll(bytes_, pcm, channels, rate, error, nullptr));
    CompressedMp3FrameReader reader(data);
    const int64_t perFrame = c.samplesPerFrame;
    // 5 starts afresh; 16 is more than 8 frames past 6 (reset); 17 follows; 25 is 8
    // frames past 17 (the skipped ones are decoded); 0 is behind; 1 follows.
    struct Jump {
        int64_t frame;
        int64_t resets;  // after the read
    } jumps[] = {{5, 1}, {16, 2}, {17, 2}, {25, 2}, {0, 3}, {1, 3}};
    for (const Jump& jump : jumps) {
        const int64_t sample = jump.frame * perFrame + 7;
        const float* frame = reader.GetFrame(sample);
        EXPECT_EQ(reader.ResetCount(), jump.resets) << "frame " << jump.frame;
        for (int ch = 0; ch < c.channels; ++ch)
            EXPECT_EQ(frame[ch], pcm[static_cast<size_t>(sample) * c.channels + ch]) << "frame " << jump.frame;
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, CompressedMp3Cases, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Mp3Case>& info) { return std::string(info.param.name); });

class CompressedMp3Failures : public testing::Test {
protected:
    void SetUp() override {
        if (!LameSound::Available()) GTEST_SKIP() << LameSound::kMissing;
        bytes_ = Mp3Of(kCases[0]);
        ASSERT_FALSE(bytes_.empty());
    }
    std::vector<uint8_t> bytes_;
};

TEST(CompressedMp3Input, EmptyOrFramelessBytesFailWithTheirReasons) {
    struct Case {
        std::vector<uint8_t> bytes;
        const char* error;
    } cases[] = {
        {{}, "the sound contains no usable MP3 frames"},
        {std::vector<uint8_t>(3000, 0x55), "no MP3 frame could be decoded"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(CompressedMp3::Create(c.bytes, error, nullptr), nullptr);
        EXPECT_EQ(error, c.error);
        std::vector<float> pcm{1.0f};
        int32_t channels = -1;
        int32_t rate = -1;
        EXPECT_FALSE(CompressedMp3::DecodeAll(c.bytes, pcm, channels, rate, error, nullptr));
        EXPECT_EQ(error, c.error);
        EXPECT_TRUE(pcm.empty());
    }
}

TEST_F(CompressedMp3Failures, ALayerTwoFrameAnywhereFailsTheWholeSound) {
    // Twelve MPEG-1 Layer II frames (160 kbit/s, 44.1 kHz: 522 bytes) after ten frames:
    // enough for the decoder to lock on to them.
    std::vector<uint8_t> layer2;
    for (int i = 0; i < 12; ++i) {
        std::vector<uint8_t> frame(522, 0);
        frame[0] = 0xFF;
        frame[1] = 0xFD;
        frame[2] = 0x90;
        layer2.insert(layer2.end(), frame.begin(), frame.end());
    }
    int64_t cut = 0;
    for (int i = 0; i < 10; ++i) cut += Audio::Mp3FrameScan::FrameLength(bytes_, cut);
    std::vector<uint8_t> bytes(bytes_.begin(), bytes_.begin() + cut);
    bytes.insert(bytes.end(), layer2.begin(), layer2.end());
    bytes.insert(bytes.end(), bytes_.begin() + cut, bytes_.end());
    std::string error;
    EXPECT_EQ(CompressedMp3::Create(bytes, error, nullptr), nullptr);
    EXPECT_EQ(error, "the sound holds MPEG layer 2 frames");
}

TEST_F(CompressedMp3Failures, ASetCancelFlagAbortsAtTheNextFrame) {
    std::atomic<bool> cancel{true};
    std::string error;
    EXPECT_EQ(CompressedMp3::Create(bytes_, error, &cancel), nullptr);
    EXPECT_EQ(error, "the decode was aborted");
}

TEST_F(CompressedMp3Failures, TrailingJunkEndsTheWalkQuietlyInAnEntryWithoutSamples) {
    std::vector<uint8_t> bytes = bytes_;
    bytes.insert(bytes.end(), 700, 0x11);
    std::string error;
    auto junk = CompressedMp3::Create(bytes, error, nullptr);
    ASSERT_TRUE(junk) << error;
    // The entries tile the bytes, and the junk is in the last one, which has no samples.
    int64_t end = 0;
    for (const Mp3FrameEntry& entry : junk->Frames()) {
        ASSERT_EQ(entry.offset, end);
        end += entry.length;
    }
    EXPECT_EQ(end, static_cast<int64_t>(bytes.size()));
    EXPECT_EQ(junk->Frames().back().samples, 0);
    EXPECT_GE(junk->Frames().back().length, 700);
    const Mp3FrameEntry& last = junk->Frames()[static_cast<size_t>(junk->SampleFrames().back())];
    EXPECT_EQ(junk->TotalSamples(), last.start + last.samples);
}

using CompressedClips = MixerTest;

TEST_F(CompressedClips, AClipOfMp3DataReadsAndPlaysItsDecodedSamples) {
    if (!LameSound::Available()) GTEST_SKIP() << LameSound::kMissing;
    const std::vector<uint8_t>& bytes = Mp3Of(kCases[0]);
    ASSERT_FALSE(bytes.empty());
    std::string error;
    auto data = CompressedMp3::Create(bytes, error, nullptr);
    ASSERT_TRUE(data) << error;
    std::vector<float> pcm;
    int32_t channels = 0;
    int32_t rate = 0;
    ASSERT_TRUE(CompressedMp3::DecodeAll(bytes, pcm, channels, rate, error, nullptr));

    auto clip = AudioClip::CreateCompressed("mp3", data);
    EXPECT_EQ(clip->GetLoadType(), AudioClip::LoadTypeCompressed);
    EXPECT_EQ(clip->GetLengthFrames(), data->TotalSamples());
    EXPECT_EQ(clip->GetChannels(), 2);
    EXPECT_EQ(clip->GetFrequency(), 44100);
    EXPECT_EQ(clip->GetStorageBytes(), 0);

    // GetData from an offset beyond the length starts at offset mod length.
    const int32_t length = clip->GetLengthFrames();
    std::vector<float> span(2 * 300);
    ASSERT_TRUE(clip->GetData(span, length + 5000));
    for (size_t i = 0; i < span.size(); ++i) ASSERT_EQ(span[i], pcm[2 * 5000 + i]) << i;
    EXPECT_FALSE(clip->SetData(span, 0));
    // Past the last frame the read wraps to the first.
    std::vector<float> wrap(2 * 20);
    ASSERT_TRUE(clip->GetData(wrap, length - 10));
    for (size_t i = 0; i < 20; ++i) {
        ASSERT_EQ(wrap[i], pcm[2 * static_cast<size_t>(length - 10) + i]) << i;
        ASSERT_EQ(wrap[20 + i], pcm[i]) << i;
    }

    // At the clip's own rate the sampler reads whole frames: the mix is the decode.
    AudioMixer::Instance().SetOutputRate(44100);
    auto source = Source(clip);
    source->Play();
    for (int block = 0; block < 3; ++block) {
        auto out = Render(1000, 44100);
        for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], pcm[2000 * block + i]) << "block " << block << " " << i;
    }
    // A second source reads the same clip elsewhere with its own reader.
    auto other = Source(clip);
    other->SetTimeSamples(40000);
    source->Stop();
    other->Play();
    auto out = Render(200, 44100);
    for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], pcm[2 * 40000 + i]) << i;

    clip->Destroy();
    EXPECT_FALSE(clip->GetData(span, 0));
    Render(16, 44100);
    EXPECT_FALSE(other->IsPlaying());
}

TEST(CompressedClipCreation, NeedsDataWithSamples) {
    try {
        AudioClip::CreateCompressed("none", nullptr);
        FAIL() << "no exception";
    } catch (const ArgumentException& e) {
        EXPECT_STREQ(e.what(), "Length of created clip must be larger than 0.");
    }
}

}  // namespace
