#pragma once
// Finding the MPEG audio Layer III frames in MP3 data from their headers alone, without
// decoding: the seek-samples field of DefineSound data, ID3 tags, junk and broken frames are
// cut away before the bytes reach a decoder. Pure functions of their inputs, any thread.

#include <cstdint>
#include <vector>

namespace Audio {

class Mp3FrameScan {
public:
    // Length of the Layer III frame whose header starts at `position`; 0 when the bytes
    // there are no usable header (free format, Layer I and II, reserved fields included).
    // The byte count is taken as a 32-bit number.
    static int32_t FrameLength(const std::vector<uint8_t>& bytes, int64_t position);
    static int32_t FrameLength(const uint8_t* bytes, int32_t count, int64_t position);

    // The first run of two or more frames at or after `start` (or, failing that, the first
    // single frame that ends exactly at the end of the bytes); empty when there is none.
    static std::vector<uint8_t> ExtractFrames(const std::vector<uint8_t>& bytes, int32_t start);
    // The frames of DefineSound MP3 data, after its two-byte seek-samples field.
    static std::vector<uint8_t> ExtractSoundFrames(const std::vector<uint8_t>& bytes);
    // Seconds of the frames that follow each other from position 0.
    static double Duration(const std::vector<uint8_t>& bytes);

    // Samples per channel of the frame whose usable header starts at `position`: 1152 for
    // MPEG-1, 576 for MPEG-2 and 2.5. Its sampling rate in Hz through `rate`.
    static int32_t FrameSamples(const uint8_t* header, int32_t& rate);

private:
    static int32_t ByteCount(const std::vector<uint8_t>& bytes);
};

}  // namespace Audio
