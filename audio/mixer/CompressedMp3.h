#pragma once
// MP3 bytes kept as the data of a compressed AudioClip, with a table of their frames so
// that any sample can be found and decoded on its own, and the routine that walks all
// frames of MP3 bytes (to build that table, or to decode a sound whole).

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Audio {
class Mp3Decoder;
}

// One step of the decoder over the bytes.
struct Mp3FrameEntry {
    int32_t offset = 0;   // into the bytes
    int32_t length = 0;   // bytes skipped before the frame plus the frame
    int32_t samples = 0;  // per channel; 0 for a step that gave no usable frame
    int64_t start = 0;    // the sound's sample index of its first sample
};
static_assert(sizeof(Mp3FrameEntry) == 24);

// Read-only after Create; shared between a clip and all its readers.
class CompressedMp3 {
public:
    // Walks every frame of `bytes`. With `pcm`, appends the interleaved samples at the
    // first frame's channel count (a frame that decodes to nothing, such as one whose
    // reservoir bytes precede the data, still takes its time as silence). With `table`,
    // appends one entry per step. `cancel` is read once per frame. False with `error`.
    static bool DecodeFrames(const std::vector<uint8_t>& bytes, std::vector<float>* pcm,
                             std::vector<Mp3FrameEntry>* table, int32_t& channels, int32_t& sampleRate,
                             std::string& error, const std::atomic<bool>* cancel);
    // The whole sound; `pcm` is empty on failure.
    static bool DecodeAll(const std::vector<uint8_t>& bytes, std::vector<float>& pcm, int32_t& channels,
                          int32_t& sampleRate, std::string& error, const std::atomic<bool>* cancel);
    // Takes the bytes (released on failure too); none with `error` set on failure.
    static std::shared_ptr<CompressedMp3> Create(std::vector<uint8_t> bytes, std::string& error,
                                                 const std::atomic<bool>* cancel);

    const std::vector<uint8_t>& Bytes() const { return bytes_; }
    const std::vector<Mp3FrameEntry>& Frames() const { return frames_; }
    const std::vector<int32_t>& SampleFrames() const { return sampleFrames_; }
    int32_t Channels() const { return channels_; }
    int32_t SampleRate() const { return sampleRate_; }
    // Samples per channel of the whole sound.
    int64_t TotalSamples() const { return totalSamples_; }

private:
    std::vector<uint8_t> bytes_;
    std::vector<Mp3FrameEntry> frames_;
    std::vector<int32_t> sampleFrames_;  // indices into frames_ of the entries with samples
    int32_t channels_ = 0;
    int32_t sampleRate_ = 0;
    int64_t totalSamples_ = 0;
};

// Gives any sample frame of compressed data by decoding the MP3 frame that holds it.
// Reading forward decodes each MP3 frame once; a jump back or far ahead resets the decoder
// and decodes a few frames before the wanted one so that the bit reservoir and the
// overlap and filter state are right again. Never fails: what cannot be decoded is
// silence. Used by one thread at a time (its owner's lock guards it).
class CompressedMp3FrameReader {
public:
    static constexpr int32_t kBufferFloats = 2304;

    explicit CompressedMp3FrameReader(std::shared_ptr<const CompressedMp3> data);
    ~CompressedMp3FrameReader();
    CompressedMp3FrameReader(const CompressedMp3FrameReader&) = delete;
    CompressedMp3FrameReader& operator=(const CompressedMp3FrameReader&) = delete;

    // The interleaved samples (channels floats) of sample frame `sample`.
    const float* GetFrame(int64_t sample);
    void DecodeFrame(int32_t frame);

    // How many MP3 frames were decoded, and how many decoder resets happened (for tests).
    int64_t DecodedFrameCount() const { return decodedFrames_; }
    int64_t ResetCount() const { return resets_; }

private:
    bool DecodeRange(int32_t first, int32_t target);

    std::shared_ptr<const CompressedMp3> data_;
    std::unique_ptr<Audio::Mp3Decoder> decoder_;
    std::vector<float> frameBuffer_;
    std::vector<float> preRollBuffer_;
    std::vector<float> silentFrame_;
    int32_t decodedFrame_ = -1;
    int32_t nextFrame_ = -1;
    int64_t windowStart_ = 0;
    int32_t windowLength_ = 0;
    int64_t decodedFrames_ = 0;
    int64_t resets_ = 0;
};
