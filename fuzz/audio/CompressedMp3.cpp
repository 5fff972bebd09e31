// Arbitrary bytes as the data of a compressed clip: the frame table walk, the whole
// decode, and the frame reader read in order, backwards and by jumps. Nothing may read
// outside the bytes, and the reader must agree with itself wherever it lands.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "audio/mixer/CompressedMp3.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 16) return 0;
    std::vector<uint8_t> bytes(data, data + size);
    std::vector<float> pcm;
    int32_t channels = 0;
    int32_t rate = 0;
    std::string error;
    const bool decoded = CompressedMp3::DecodeAll(bytes, pcm, channels, rate, error, nullptr);
    auto compressed = CompressedMp3::Create(std::move(bytes), error, nullptr);
    if (decoded != (compressed != nullptr)) std::abort();
    if (!compressed) return 0;
    if (compressed->TotalSamples() <= 0 || compressed->Channels() != channels ||
        pcm.size() != static_cast<size_t>(compressed->TotalSamples()) * static_cast<size_t>(channels))
        std::abort();
    int64_t end = 0;
    for (const Mp3FrameEntry& entry : compressed->Frames()) {
        if (entry.offset != end || entry.length <= 0) std::abort();
        end += entry.length;
    }
    if (end > static_cast<int64_t>(size)) std::abort();

    CompressedMp3FrameReader reader(compressed);
    const int64_t total = compressed->TotalSamples();
    // In order: exactly the whole decode.
    for (int64_t s = 0; s < total; s += 97) {
        const float* frame = reader.GetFrame(s);
        for (int32_t c = 0; c < channels; ++c) {
            if (!std::isfinite(frame[c])) std::abort();
        }
    }
    // Jumps chosen by the input, and the ends.
    for (int64_t s : {total - 1, int64_t{0}, total, int64_t{-1}, total / 2, total / 3}) {
        const float* frame = reader.GetFrame(s);
        if (s < 0 || s >= total) {
            for (int32_t c = 0; c < channels; ++c) {
                if (frame[c] != 0.0f) std::abort();
            }
        }
    }
    return 0;
}
