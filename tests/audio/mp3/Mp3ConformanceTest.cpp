// The decoder's accuracy: MPEG audio conformance asks a full-accuracy decoder for an RMS
// difference to the reference below 2^-15/sqrt(12) of full scale and a peak difference
// below 2^-14. libmpg123's float decoding is the reference here, over files of every MPEG
// version and sample rate that lame makes from generated sound. Neither decoder trims
// encoder or decoder delay (no Info tag is written and libmpg123's gapless mode is off),
// so both outputs start with the first frame's first sample.

#include <gtest/gtest.h>

#include "audio/codecs/Mp3Header.h"
#include "tests/audio/mp3/Mp3TestMedia.h"

namespace {

using namespace Mp3Test;

const double kRmsLimit = std::pow(2.0, -15) / std::sqrt(12.0);
const double kPeakLimit = std::pow(2.0, -14);

// lame can't write intensity stereo, so intensity frames are made from its joint-stereo
// frames by setting the header's intensity bit (and the joint mode on left/right frames):
// in MPEG-1 that changes no bit of the side information or scale factors, only their
// meaning (the right channel's scale factors become intensity positions above its last
// coded band). In MPEG-2 the right channel's scale factors are read differently with
// intensity stereo, so only frames whose right channel has scalefac_compress 0 (no
// scale-factor bits either way) are changed. Returns how many frames were changed.
int SetIntensityStereo(std::vector<uint8_t>& bytes) {
    using namespace Audio::Mp3Header;
    auto decoder = std::make_unique<Audio::Mp3Decoder>();
    const int32_t length = static_cast<int32_t>(bytes.size());
    int changed = 0;
    for (int32_t position = 0; position < length;) {
        Audio::Mp3FrameInfo info;
        decoder->Decode(bytes.data(), length, position, length - position, nullptr, info);
        if (info.frameBytes <= 0) break;
        uint8_t* h = bytes.data() + position + info.frameOffset;
        position += info.frameBytes;
        if (info.channels != 2) continue;
        if (!IsMpeg1(h)) {
            const int32_t left = length - static_cast<int32_t>(h - bytes.data());
            Audio::Mp3BitReader side{h, left, 4, 0, (info.frameBytes - info.frameOffset - 4) * 8};
            if (HasCrc(h)) side.Read(16);
            side.Read(8 + 2);                 // main_data_begin, private bits
            side.Read(12 + 9 + 8 + 9);        // the left channel: lengths, gain, scalefac_compress
            side.Read(1 + 22 + 2);            // window switching, tables or blocks, scale, count1
            side.Read(12 + 9 + 8);
            if (side.Read(9) != 0) continue;  // the right channel's scalefac_compress
        }
        const int mode = h[3] >> 6;
        if (mode == 0) {
            h[3] = static_cast<uint8_t>((h[3] & 0x0F) | 0x50);  // joint stereo, intensity only
        } else if (mode == 1) {
            h[3] |= 0x10;
        } else {
            continue;
        }
        ++changed;
    }
    return changed;
}

struct Case {
    const char* name;
    int rate;
    int channels;
    std::vector<std::string> options;
    enum Sound { Mixed, IntensityFromMidSide, IntensityFromLeftRight } sound = Mixed;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class Mp3Conformance : public testing::TestWithParam<Case> {};

TEST_P(Mp3Conformance, MatchesTheReferenceWithinFullAccuracyLimits) {
    if (!HaveLame()) GTEST_SKIP() << "lame is not installed at " << kLame << "; the test makes its MP3 files with it";
    const Case& c = GetParam();
    std::vector<int16_t> pcm;
    std::vector<std::string> options = c.options;
    if (c.sound == Case::Mixed) {
        pcm = MakeSound(c.rate, c.channels, 0.6, static_cast<uint32_t>(c.rate + c.channels));
    } else {
        pcm = MakeIntensitySound(c.rate, 0.6, c.sound == Case::IntensityFromMidSide);
        options.push_back("--lowpass");
        options.push_back(std::to_string(std::min(10.0, c.rate * 0.4 / 1000)));
        options.push_back("-m");
        options.push_back(c.sound == Case::IntensityFromMidSide ? "f" : "s");
    }
    std::vector<uint8_t> mp3 = Encode(pcm, c.rate, c.channels, options, c.name);
    ASSERT_FALSE(mp3.empty()) << "lame could not encode " << c.name;
    if (c.sound != Case::Mixed) {
        const int changed = SetIntensityStereo(mp3);
        ASSERT_GE(changed, 3) << "too few intensity-stereo frames to test";
    }

    const Decoded ours = DecodeOurs(mp3);
    const Decoded reference = DecodeReference(mp3);
    ASSERT_GT(ours.frames, 10);
    EXPECT_EQ(ours.silentFrames, 0);
    EXPECT_EQ(ours.rate, c.rate);
    EXPECT_EQ(ours.channels, c.channels);
    EXPECT_EQ(reference.rate, ours.rate);
    EXPECT_EQ(reference.channels, ours.channels);
    ASSERT_EQ(ours.samples.size(), reference.samples.size());
    const Difference d = Compare(ours.samples, reference.samples);
    EXPECT_LT(d.rms, kRmsLimit);
    EXPECT_LT(d.peak, kPeakLimit);
}

INSTANTIATE_TEST_SUITE_P(
    Mp3Files, Mp3Conformance,
    testing::Values(
        // MPEG-1
        Case{"mpeg1_44100_joint_cbr", 44100, 2, {"-b", "128"}},
        Case{"mpeg1_48000_stereo_vbr", 48000, 2, {"-m", "s", "-V", "2"}},
        Case{"mpeg1_32000_mono_cbr", 32000, 1, {"-b", "64"}},
        Case{"mpeg1_44100_midside_crc", 44100, 2, {"-m", "f", "-b", "192", "-p"}},
        Case{"mpeg1_44100_free_format", 44100, 2, {"--freeformat", "-b", "160"}},
        Case{"mpeg1_48000_mono_vbr", 48000, 1, {"-V", "4"}},
        // MPEG-2
        Case{"mpeg2_22050_joint_cbr", 22050, 2, {"-b", "64"}},
        Case{"mpeg2_24000_mono_vbr", 24000, 1, {"-V", "5"}},
        Case{"mpeg2_16000_stereo_cbr", 16000, 2, {"-m", "s", "-b", "48"}},
        // MPEG-2.5
        Case{"mpeg25_11025_joint_cbr", 11025, 2, {"-b", "32"}},
        Case{"mpeg25_12000_mono_cbr", 12000, 1, {"-b", "24"}},
        Case{"mpeg25_8000_stereo_vbr", 8000, 2, {"-V", "6", "-b", "8"}},
        // Intensity stereo, with and without mid/side
        Case{"intensity_mpeg1_44100_midside", 44100, 2, {"-b", "128"}, Case::IntensityFromMidSide},
        Case{"intensity_mpeg1_48000_alone", 48000, 2, {"-b", "128"}, Case::IntensityFromLeftRight},
        Case{"intensity_mpeg1_32000_alone", 32000, 2, {"-b", "96"}, Case::IntensityFromLeftRight},
        Case{"intensity_mpeg2_22050_midside", 22050, 2, {"-b", "64"}, Case::IntensityFromMidSide},
        Case{"intensity_mpeg2_16000_alone", 16000, 2, {"-b", "48"}, Case::IntensityFromLeftRight},
        Case{"intensity_mpeg25_11025_alone", 11025, 2, {"-b", "32"}, Case::IntensityFromLeftRight}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
