#pragma once
// MP3 test input: generated 16-bit sound encoded by Debian's lame into the process's own
// temp folder. Tests that need it skip with a message when lame is missing.

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/audio/LameEncoder.h"

namespace LameSound {

inline const char* kMissing = "Debian's lame is not installed at /usr/bin/lame; no MP3 input can be made";

inline bool Available() { return LameEncoder::Available(); }

// Two tones a little apart per channel, at most 0.5 of full scale, so a decoded sound
// never needs limiting.
inline std::vector<int16_t> Tones(int rate, int channels, int frames) {
    std::vector<int16_t> pcm;
    pcm.reserve(static_cast<size_t>(frames) * channels);
    for (int i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / rate;
        for (int c = 0; c < channels; ++c) {
            const double value = 0.3 * std::sin(2 * M_PI * (330.0 + 110.0 * c) * t) + 0.15 * std::sin(2 * M_PI * 1250.0 * t);
            pcm.push_back(static_cast<int16_t>(std::lround(value * 32767)));
        }
    }
    return pcm;
}

// Constant bit rate, simple stereo or mono, the input rate kept, no Info tag (every frame
// carries sound). Empty on failure.
inline std::vector<uint8_t> Encode(const std::vector<int16_t>& pcm, int rate, int channels, int kbps,
                                   const std::string& name) {
    return LameEncoder::Encode(pcm, rate, channels,
                               {"--cbr", "-b", std::to_string(kbps), "-m", channels == 1 ? "m" : "s"}, name);
}

}  // namespace LameSound
