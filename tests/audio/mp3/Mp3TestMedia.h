#pragma once
// Test media for the MP3 decoder: generated sound, encoded by Debian's lame into the test's
// temp folder, and the two decodings compared (ours and libmpg123's).

#include <fcntl.h>
#include <mpg123.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "audio/codecs/Mp3Decoder.h"
#include "tests/support/audio/LameEncoder.h"

namespace Mp3Test {

using LameEncoder::kLame;
inline bool HaveLame() { return LameEncoder::Available(); }

// Sound for the encoder to work on: tones, a chirp and bursts of noise (the bursts make it
// switch to short blocks). `channels` interleaved 16-bit samples.
inline std::vector<int16_t> MakeSound(int rate, int channels, double seconds, uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> noise(-1.0, 1.0);
    const int frames = static_cast<int>(rate * seconds);
    std::vector<int16_t> pcm;
    pcm.reserve(static_cast<size_t>(frames) * channels);
    const double nyquist = rate / 2.0;
    for (int i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / rate;
        const bool burst = (i / (rate / 10)) % 4 == 1 && (i % (rate / 10)) < rate / 40;
        for (int c = 0; c < channels; ++c) {
            const double tone = 0.25 * std::sin(2 * M_PI * (220.0 + 110.0 * c) * t);
            const double chirp = 0.15 * std::sin(2 * M_PI * (100.0 + 0.3 * nyquist * t / seconds) * t);
            const double hiss = (burst ? 0.6 : 0.02) * noise(random);
            const double value = std::clamp(tone + chirp + hiss, -1.0, 1.0);
            pcm.push_back(static_cast<int16_t>(std::lround(value * 32000)));
        }
    }
    return pcm;
}

// Stereo sound for intensity-stereo frames. With `sameHighs` both channels carry the same
// tones above 3 kHz, so the side channel of mid/side frames is silent there; otherwise the
// right channel stops at 2 kHz, so its left/right frames are silent there.
inline std::vector<int16_t> MakeIntensitySound(int rate, double seconds, bool sameHighs) {
    const int frames = static_cast<int>(rate * seconds);
    std::vector<int16_t> pcm;
    pcm.reserve(static_cast<size_t>(frames) * 2);
    const double highs[] = {3500, 4200, 5100, 6300, 7000, 8100};
    for (int i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / rate;
        double high = 0;
        for (int k = 0; k < 6; ++k) {
            if (highs[k] < rate * 0.4) high += (0.02 + 0.01 * k) * std::sin(2 * M_PI * highs[k] * t);
        }
        const double lowLeft = 0.3 * std::sin(2 * M_PI * 300 * t) + 0.1 * std::sin(2 * M_PI * 1100 * t);
        const double lowRight = 0.25 * std::sin(2 * M_PI * 500 * t + 1) + 0.1 * std::sin(2 * M_PI * 1700 * t);
        const double left = lowLeft + high;
        const double right = sameHighs ? lowRight + high : lowRight;
        pcm.push_back(static_cast<int16_t>(std::lround(left * 32000)));
        pcm.push_back(static_cast<int16_t>(std::lround(right * 32000)));
    }
    return pcm;
}

using LameEncoder::Encode;
using LameEncoder::ReadFile;

struct Decoded {
    std::vector<float> samples;
    int channels = 0;
    int rate = 0;
    int frames = 0;
    int silentFrames = 0;  // frames that gave no samples
};

// Our decoder, used as its users do: advance by frameBytes, and put a frame of silence
// where a Layer III frame gave no samples.
inline Decoded DecodeOurs(const std::vector<uint8_t>& bytes) {
    Decoded result;
    auto decoder = std::make_unique<Audio::Mp3Decoder>();
    std::vector<float> pcm(Audio::Mp3Decoder::kPcmBufferFloats);
    const int32_t length = static_cast<int32_t>(bytes.size());
    int32_t position = 0;
    while (position < length) {
        Audio::Mp3FrameInfo info;
        const int32_t samples = decoder->Decode(bytes.data(), length, position, length - position, pcm.data(), info);
        if (info.frameBytes <= 0) break;
        position += info.frameBytes;
        if (info.layer != 3) continue;
        ++result.frames;
        result.channels = info.channels;
        result.rate = info.sampleRate;
        if (samples > 0) {
            result.samples.insert(result.samples.end(), pcm.begin(), pcm.begin() + samples * info.channels);
        } else {
            ++result.silentFrames;
            result.samples.insert(result.samples.end(), (info.sampleRate < 32000 ? 576 : 1152) * info.channels, 0.0f);
        }
    }
    return result;
}

// libmpg123's float decoding, with its gapless trimming off so that, like ours, it gives
// every sample of every frame from the first on.
inline Decoded DecodeReference(const std::vector<uint8_t>& bytes) {
    Decoded result;
    static const bool initialised = mpg123_init() == MPG123_OK;
    if (!initialised) return result;
    int error = 0;
    mpg123_handle* handle = mpg123_new(nullptr, &error);
    if (handle == nullptr) return result;
    mpg123_param(handle, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0);
    mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
    mpg123_format_none(handle);
    for (long rate : {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000}) {
        mpg123_format(handle, rate, MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);
    }
    mpg123_open_feed(handle);
    mpg123_feed(handle, bytes.data(), bytes.size());
    std::vector<unsigned char> block(1 << 16);
    for (;;) {
        size_t done = 0;
        const int rc = mpg123_read(handle, block.data(), block.size(), &done);
        const float* floats = reinterpret_cast<const float*>(block.data());
        result.samples.insert(result.samples.end(), floats, floats + done / sizeof(float));
        if (rc == MPG123_NEW_FORMAT) {
            long rate = 0;
            int channels = 0;
            int encoding = 0;
            mpg123_getformat(handle, &rate, &channels, &encoding);
            result.rate = static_cast<int>(rate);
            result.channels = channels;
            continue;
        }
        if (rc != MPG123_OK) break;
    }
    mpg123_delete(handle);
    return result;
}

struct Difference {
    double rms = 0;
    double peak = 0;
};

inline Difference Compare(const std::vector<float>& a, const std::vector<float>& b) {
    Difference d;
    const size_t n = std::min(a.size(), b.size());
    double sum = 0;
    for (size_t i = 0; i < n; ++i) {
        const double e = static_cast<double>(a[i]) - b[i];
        sum += e * e;
        d.peak = std::max(d.peak, std::fabs(e));
    }
    d.rms = n ? std::sqrt(sum / n) : 0;
    return d;
}

}  // namespace Mp3Test
