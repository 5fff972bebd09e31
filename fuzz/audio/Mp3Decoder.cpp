// Arbitrary bytes through the MP3 decoder as its users call it: frame after frame from the
// start, advancing by what each call consumed, then again from a position inside the data
// (a seek) with the decoder's state as it stands.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "audio/codecs/Mp3Decoder.h"

namespace {

void DecodeFrom(Audio::Mp3Decoder& decoder, const uint8_t* data, int32_t length, int32_t position) {
    static float pcm[Audio::Mp3Decoder::kPcmBufferFloats];
    int calls = 0;
    while (position < length) {
        Audio::Mp3FrameInfo info;
        const int32_t samples = decoder.Decode(data, length, position, length - position, (calls & 3) == 3 ? nullptr : pcm, info);
        if (info.frameBytes <= 0) break;
        if (info.frameBytes > length - position || samples < 0 || samples > 1152) std::abort();
        if (samples > 0 && (calls & 3) != 3) {
            for (int i = 0; i < samples * info.channels; ++i) {
                if (!std::isfinite(pcm[i])) std::abort();
            }
        }
        position += info.frameBytes;
        ++calls;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1 << 20)) return 0;
    static auto decoder = std::make_unique<Audio::Mp3Decoder>();
    decoder->Reset();
    const int32_t length = static_cast<int32_t>(size);
    DecodeFrom(*decoder, data, length, 0);
    if (length > 8) DecodeFrom(*decoder, data, length, static_cast<int32_t>(data[0] | data[1] << 8) % length);
    return 0;
}
