// The ID3 tag reader, the MP3 length scan and the header-only frame scanner over
// arbitrary bytes: every read must stay inside the data and every call must end.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "audio/codecs/Id3Tag.h"
#include "audio/codecs/Mp3FrameScan.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const int32_t length = static_cast<int32_t>(size);
    Audio::Id3Tag::Fields fields = Audio::Id3Tag::Read(data, length);
    for (const auto& [id, text] : fields) {
        if (id.size() != 4) __builtin_trap();
    }
    int32_t rate = 0;
    int64_t samples = 0;
    if (Audio::Id3Tag::Locate(data, length, rate, samples) && (rate <= 0 || samples <= 0)) __builtin_trap();

    const std::vector<uint8_t> bytes(data, data + size);
    const std::vector<uint8_t> frames = Audio::Mp3FrameScan::ExtractFrames(bytes, size > 0 ? data[0] % 8 : 0);
    if (frames.size() > bytes.size()) __builtin_trap();
    // The run begins with a frame, so its duration is never 0.
    if (!frames.empty() && Audio::Mp3FrameScan::Duration(frames) <= 0) __builtin_trap();
    const std::vector<uint8_t> soundFrames = Audio::Mp3FrameScan::ExtractSoundFrames(bytes);
    if (soundFrames.size() > bytes.size()) __builtin_trap();
    return 0;
}
