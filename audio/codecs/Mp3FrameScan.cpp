#include "audio/codecs/Mp3FrameScan.h"

#include <algorithm>
#include <limits>

namespace Audio {

namespace {

// Layer III bit rates in kbit/s by index 1 to 14, and sampling rates by index 0 to 2.
constexpr int32_t kMpeg1Kbps[15] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
constexpr int32_t kMpeg2Kbps[15] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
constexpr int32_t kMpeg1Rates[3] = {44100, 48000, 32000};
constexpr int32_t kMpeg2Rates[3] = {22050, 24000, 16000};
constexpr int32_t kMpeg25Rates[3] = {11025, 12000, 8000};

// Version bits: 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5, 1 reserved.
bool Usable(const uint8_t* h) {
    if (h[0] != 0xFF || (h[1] & 0xE0) != 0xE0) return false;
    if (((h[1] >> 3) & 3) == 1) return false;
    if (((h[1] >> 1) & 3) != 1) return false;
    const int bitrateIndex = h[2] >> 4;
    if (bitrateIndex == 0 || bitrateIndex == 15) return false;
    return ((h[2] >> 2) & 3) != 3;
}

int32_t RateOf(const uint8_t* h) {
    const int version = (h[1] >> 3) & 3;
    const int index = (h[2] >> 2) & 3;
    return version == 3 ? kMpeg1Rates[index] : version == 2 ? kMpeg2Rates[index] : kMpeg25Rates[index];
}

}  // namespace

int32_t Mp3FrameScan::ByteCount(const std::vector<uint8_t>& bytes) {
    // Positions are 32-bit; a larger vector is seen through its first 2 GiB.
    return static_cast<int32_t>(std::min<size_t>(bytes.size(), std::numeric_limits<int32_t>::max()));
}

int32_t Mp3FrameScan::FrameSamples(const uint8_t* header, int32_t& rate) {
    rate = RateOf(header);
    return ((header[1] >> 3) & 3) == 3 ? 1152 : 576;
}

int32_t Mp3FrameScan::FrameLength(const uint8_t* bytes, int32_t count, int64_t position) {
    if (bytes == nullptr || position < 0 || position + 3 >= count) return 0;
    const uint8_t* h = bytes + position;
    if (!Usable(h)) return 0;
    const bool mpeg1 = ((h[1] >> 3) & 3) == 3;
    const int32_t kbps = (mpeg1 ? kMpeg1Kbps : kMpeg2Kbps)[h[2] >> 4];
    return (mpeg1 ? 144000 : 72000) * kbps / RateOf(h) + ((h[2] >> 1) & 1);
}

int32_t Mp3FrameScan::FrameLength(const std::vector<uint8_t>& bytes, int64_t position) {
    return FrameLength(bytes.data(), ByteCount(bytes), position);
}

std::vector<uint8_t> Mp3FrameScan::ExtractFrames(const std::vector<uint8_t>& bytes, int32_t start) {
    const int32_t count = ByteCount(bytes);
    const int64_t first = std::max(start, 0);
    if (count < 4 || first + 3 >= count) return {};
    int64_t singleStart = -1;
    int64_t singleEnd = -1;
    for (int64_t i = first; i + 3 < count;) {
        if (FrameLength(bytes, i) <= 0) {
            ++i;
            continue;
        }
        int64_t position = i;
        int32_t frames = 0;
        for (;;) {
            const int32_t length = FrameLength(bytes, position);
            if (length <= 0 || position + length > count) break;
            ++frames;
            position += length;
            if (position + 3 >= count) break;
        }
        if (frames >= 2) return std::vector<uint8_t>(bytes.begin() + i, bytes.begin() + position);
        if (frames == 1 && position == count && singleStart < 0) {
            singleStart = i;
            singleEnd = position;
        }
        if (i + 4 >= count) break;
        ++i;
    }
    if (singleStart >= 0) return std::vector<uint8_t>(bytes.begin() + singleStart, bytes.begin() + singleEnd);
    return {};
}

std::vector<uint8_t> Mp3FrameScan::ExtractSoundFrames(const std::vector<uint8_t>& bytes) {
    if (bytes.size() <= 2) return {};
    return ExtractFrames(bytes, 2);
}

double Mp3FrameScan::Duration(const std::vector<uint8_t>& bytes) {
    const int32_t count = ByteCount(bytes);
    double seconds = 0;
    int64_t position = 0;
    while (position + 3 < count) {
        const int32_t length = FrameLength(bytes, position);
        if (length <= 0) break;
        int32_t rate = 0;
        const int32_t samples = FrameSamples(bytes.data() + position, rate);
        seconds += static_cast<double>(samples) / rate;
        position += length;
    }
    return seconds;
}

}  // namespace Audio
