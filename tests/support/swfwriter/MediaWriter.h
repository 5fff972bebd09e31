#pragma once
// Tag bodies of the media tags for tests: the DefineBits family (with small JPEG, PNG and
// GIF streams whose headers carry a chosen size), DefineSound, SOUNDINFO, StartSound and
// StartSound2, the stream headers, DefineVideoStream and VideoFrame. Bit fields are
// written at their file widths from the values given, so out-of-range values are
// truncated the way a careless writer would, and offsets and counts can be overridden to
// make malformed records.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/swfwriter/BitWriter.h"
#include "tests/support/swfwriter/SwfBuilder.h"

namespace TestSwf {

namespace TagCode {
inline constexpr uint16_t StartSound2 = 89;
inline constexpr uint16_t DefineBitsJpeg4 = 90;
}  // namespace TagCode

// ---- Image streams (headers that give a size; the pixel data is filler) ----

struct JpegStream {
    uint16_t width = 1;
    uint16_t height = 1;
    // Start-of-frame marker byte: 0xC0 baseline, 0xC2 progressive, ...
    uint8_t frameMarker = 0xC0;
    // Segments written between SOI and the frame header.
    bool withJfifHeader = true;
    bool withQuantTable = true;
    bool withHuffmanTable = false;  // FF C4 before the frame
    // Starts with FF D9 FF D8 FF D8, the erroneous header of some DefineBits streams.
    bool erroneousHeader = false;
    // No frame header at all (a tables-only or broken stream).
    bool withoutFrame = false;
    // The stream ends right after this many bytes of the frame segment (counted from
    // its FF), when engaged.
    std::optional<size_t> cutFrameAfter{};
};
std::vector<uint8_t> MakeJpeg(const JpegStream& jpeg);
// Signature, IHDR (with its CRC) and IEND.
std::vector<uint8_t> MakePng(uint32_t width, uint32_t height);
// "GIF89a", the logical screen descriptor and the trailer.
std::vector<uint8_t> MakeGif(uint16_t width, uint16_t height);

// ---- Bitmap tag bodies ----

// DefineBits and DefineBitsJPEG2: id, then the image bytes.
std::vector<uint8_t> DefineBitsBody(uint16_t id, const std::vector<uint8_t>& image);

// DefineBitsJPEG3 (no deblocking) and DefineBitsJPEG4 (with deblocking).
struct JpegWithAlpha {
    uint16_t id = 1;
    std::vector<uint8_t> image{};
    std::vector<uint8_t> alpha{};  // written as given (a zlib stream in real files)
    // AlphaDataOffset in place of the image size.
    std::optional<uint32_t> alphaOffset{};
    std::optional<int16_t> deblocking{};  // 8.8; engaged for DefineBitsJPEG4
};
std::vector<uint8_t> DefineBitsJpegWithAlphaBody(const JpegWithAlpha& bitmap);

struct Lossless {
    uint16_t id = 1;
    uint8_t format = 5;  // 3 colour-mapped, 4 15-bit, 5 32-bit
    uint16_t width = 0;
    uint16_t height = 0;
    // BitmapColorTableSize (entries - 1); written only for format 3.
    uint8_t colorTableSize = 0;
    std::vector<uint8_t> zlibData{};  // written as given
};
std::vector<uint8_t> DefineBitsLosslessBody(const Lossless& bitmap);

// ---- Sound tag bodies ----

struct Sound {
    uint16_t id = 1;
    uint8_t format = 0;    // 4 bits
    uint8_t rateBits = 0;  // 2 bits
    bool is16Bit = false;
    bool isStereo = false;
    uint32_t sampleCount = 0;
    std::vector<uint8_t> data{};
};
std::vector<uint8_t> DefineSoundBody(const Sound& sound);

struct StreamHead {
    uint8_t playbackRateBits = 3;  // the advisory playback fields
    bool playback16Bit = true;
    bool playbackStereo = false;
    uint8_t format = 0;  // 4 bits
    uint8_t rateBits = 0;
    bool is16Bit = false;
    bool isStereo = false;
    uint16_t sampleCount = 0;
    std::optional<int16_t> latencySeek{};  // written whatever the format when engaged
};
// SoundStreamHead and SoundStreamHead2 have the same body.
std::vector<uint8_t> SoundStreamHeadBody(const StreamHead& head);

struct EnvelopePoint {
    uint32_t position44 = 0;
    uint16_t leftLevel = 0;
    uint16_t rightLevel = 0;
};

struct SoundInfo {
    bool syncStop = false;
    bool syncNoMultiple = false;
    std::optional<uint32_t> inPoint{};
    std::optional<uint32_t> outPoint{};
    std::optional<uint16_t> loopCount{};
    std::optional<std::vector<EnvelopePoint>> envelope{};
    // EnvPoints in place of the number of points written.
    std::optional<uint8_t> declaredEnvelopePoints{};
};
void WriteSoundInfo(BitWriter& w, const SoundInfo& info);
std::vector<uint8_t> StartSoundBody(uint16_t soundId, const SoundInfo& info);
std::vector<uint8_t> StartSound2Body(const std::string& className, const SoundInfo& info);

// ---- Video tag bodies ----

struct VideoStream {
    uint16_t id = 1;
    uint16_t frameCount = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    uint8_t deblocking = 0;  // 3 bits
    bool smoothing = false;
    uint8_t codecId = 2;
};
std::vector<uint8_t> DefineVideoStreamBody(const VideoStream& video);
std::vector<uint8_t> VideoFrameBody(uint16_t streamId, uint16_t frameNumber, const std::vector<uint8_t>& payload);

}  // namespace TestSwf
