#pragma once
// Decoding the sounds of a movie into float samples: DefineSound characters and the
// stream sound of a timeline. Uncompressed PCM (8- and 16-bit, mono and stereo) and MP3
// decode; the other SWF sound formats are refused with a reason the caller reports.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/core/Dictionary.h"
#include "swf/media/SwfSoundRecords.h"

class SwfTimeline;

struct DecodedSound {
    std::vector<float> samples;  // interleaved
    int32_t channels = 0;
    int32_t frequency = 0;
};

class SwfSoundDecoding {
public:
    // None with `reason` filled when the sound cannot be decoded. Corrupt MP3 data never
    // throws; it decodes as far as it goes.
    static std::shared_ptr<DecodedSound> DecodeSound(const SwfSoundCharacter& sound, std::string& reason);
    // MP3 frames (no seek-samples field) decoded whole on the calling thread.
    static std::shared_ptr<DecodedSound> DecodeMp3(const std::vector<uint8_t>& frames, std::string& reason);
    // The name used in the reason of a format that is not decoded.
    static const char* FormatName(int32_t format) noexcept;
};

// The stream sound of one timeline: its header, the concatenated block data (MP3 blocks
// without their sample-count and seek fields) and where each frame's samples begin.
class SwfStreamingSound {
public:
    // None when the timeline has no stream header.
    static std::shared_ptr<SwfStreamingSound> FromTimeline(const SwfTimeline& timeline);

    std::shared_ptr<const SwfSoundStreamHeader> header;
    // Samples per channel of all blocks.
    int32_t sampleCount = 0;
    std::vector<uint8_t> blockBytes;
    // 0-based frame index -> offset in samples per channel of the frame's first sample.
    Dictionary<int32_t, int32_t> frameOffsets;
    std::shared_ptr<DecodedSound> decoded;

    // Seconds from the stream's start to the frame's first sample; false when the frame
    // carries no block or the rate is below 1.
    bool GetFrameTime(int32_t frame, float& seconds) const;
    int32_t Rate() const noexcept { return header ? header->sampleRate : 44100; }
};
