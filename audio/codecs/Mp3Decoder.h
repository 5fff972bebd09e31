#pragma once

#include <cstdint>

namespace Audio {

// What one call of Mp3Decoder::Decode found. Zeroed at the start of every call.
struct Mp3FrameInfo {
    // Bytes the caller advances by: the bytes skipped before the frame plus the frame.
    // Without a complete frame, the bytes that can be discarded (0: keep them and stop).
    int32_t frameBytes = 0;
    int32_t frameOffset = 0;  // bytes skipped before the frame
    int32_t channels = 0;     // 1 for the single-channel mode, else 2
    int32_t sampleRate = 0;   // Hz
    int32_t layer = 0;        // 1, 2 or 3
    int32_t bitrateKbps = 0;  // 0 for free format
};

// Side information of one channel of one granule; the names are the standard's.
struct Mp3GranuleInfo {
    const uint8_t* bandTable = nullptr;  // scale-factor band widths in lines, zero-terminated
    int32_t part2_3_length = 0;
    int32_t big_values = 0;
    int32_t scalefac_compress = 0;
    int32_t global_gain = 0;
    int32_t block_type = 0;
    int32_t mixed_block_flag = 0;
    int32_t longBands = 0;
    int32_t shortBands = 0;  // each short band counted once per window
    int32_t table_select[3] = {};
    int32_t region_count[3] = {};
    int32_t subblock_gain[3] = {};
    int32_t preflag = 0;
    int32_t scalefac_scale = 0;
    int32_t count1table_select = 0;
    int32_t scfsi = 0;
};

// A most-significant-bit-first reader over a byte buffer. Reads past the limit return 0
// (the position still advances, so an overrun can be seen); bytes at or past the buffer's
// length read as 0, so no read leaves the buffer.
struct Mp3BitReader {
    const uint8_t* buffer = nullptr;
    int32_t length = 0;
    int32_t start = 0;     // byte offset of bit position 0
    int32_t position = 0;  // bits from start
    int32_t limit = 0;     // bits from start

    uint32_t Read(int bits);
};

// One MPEG audio stream's Layer III decoder (MPEG-1, MPEG-2 low sampling frequencies and
// MPEG-2.5). It finds frames in a byte range, skipping junk, recognises Layer I and II
// frames without decoding them, and decodes one Layer III frame per call into 32-bit
// float PCM. It never throws and never allocates: every scratch buffer lives in the object,
// which is why it is large (about 30 KiB) and should not live on a small stack.
// One thread at a time.
class Mp3Decoder {
public:
    static constexpr int kMaxSamplesPerFrame = 1152;
    static constexpr int kPcmBufferFloats = kMaxSamplesPerFrame * 2;

    Mp3Decoder();

    // Returns to the state of a new decoder, for decoding from another position of a stream.
    void Reset();

    // Decodes the next frame in data[offset, offset + byteCount); dataLength bounds every
    // read. pcm (kPcmBufferFloats floats, interleaved by channel) may be null to only find
    // the frame. Returns the samples per channel written (with pcm null, the frame's samples
    // per channel), 0 when the frame gave none; info says what was consumed.
    int32_t Decode(const uint8_t* data, int32_t dataLength, int32_t offset, int32_t byteCount,
                   float* pcm, Mp3FrameInfo& info);

private:
    static constexpr int kReservoirBytes = 511;
    static constexpr int kMaxFrameBytes = 2304;
    static constexpr int kMainDataBytes = kReservoirBytes + kMaxFrameBytes;  // 2815
    static constexpr int kMainDataPadding = 16;                              // always zero
    static constexpr int kSynthesisHistory = 15;                             // blocks kept
    static constexpr int kSynthesisBlock = 64;  // filter inputs of one channel per time slot

    int32_t FindFrame(const uint8_t* bytes, int32_t byteCount, int32_t& frameLength);
    bool ReadSideInfo(const uint8_t* header, Mp3BitReader& reader, int32_t& mainDataBegin);
    void ReadScaleFactors(Mp3GranuleInfo& granule, int channel, const uint8_t* header);
    void ComputeBandMultipliers(const Mp3GranuleInfo& granule, const uint8_t* header);
    void DecodeHuffman(const Mp3GranuleInfo& granule, float* lines, int32_t endBit);
    void SaveReservoir();

    // The granule's second half: stereo processing, reordering, antialiasing, inverse MDCT,
    // frequency inversion and synthesis into pcm (Mp3Synthesis.cpp).
    void SynthesizeGranule(const Mp3GranuleInfo* granules, int channels, const uint8_t* header,
                           float* pcm);
    void IntensityStereo(const Mp3GranuleInfo& left, const Mp3GranuleInfo& right,
                         const uint8_t* header);
    void ReorderShortBlocks(const Mp3GranuleInfo& granule, float* lines, int longSubbands);
    void InverseTransform(const Mp3GranuleInfo& granule, float* lines, float* overlap,
                          int longSubbands);
    void Synthesize(const float* subbands, int channel, int channels, float* pcm);

    // State carried from frame to frame.
    // Overlap-add halves of the inverse MDCT, windowed with their own block's window.
    float overlap_[2][32 * 18];
    // Filter inputs of the last kSynthesisHistory time slots, per channel.
    float synthesisState_[2][kSynthesisHistory * kSynthesisBlock];
    int32_t reservoirCount_ = 0;
    int32_t freeFormatSize_ = 0;
    uint8_t lastHeader_[4] = {};
    uint8_t reservoir_[kReservoirBytes];

    // Scratch of one call.
    Mp3BitReader mainReader_;
    uint8_t mainData_[kMainDataBytes + kMainDataPadding];
    Mp3GranuleInfo granules_[4];
    float spectrum_[2][576];
    float bandMultipliers_[40];
    float synthesisScratch_[(kSynthesisHistory + 18) * kSynthesisBlock];
    // Per channel: the scale factors of the last granule (reused through scfsi); for the
    // right channel also the intensity positions (255 marks an illegal one).
    uint8_t intensityPositions_[2][39];
    uint8_t scaleFactors_[40];
};

}  // namespace Audio
