#pragma once
// Nellymoser Asao, the speech codec of Flash microphones: 64-byte blocks without any
// framing, each 256 mono samples from two sets of MDCT coefficients. The bit allocation is
// shared with the encoder, which must produce exactly what this reads.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audio/codecs/SwfSoundDecoding.h"

namespace SwfNellymoserDecoder {

inline constexpr int32_t kBlockBytes = 64;
inline constexpr int32_t kBlockSamples = 256;
inline constexpr int32_t kCoefficients = 128;
inline constexpr int32_t kCodedCoefficients = 124;
inline constexpr int32_t kBands = 23;
inline constexpr int32_t kSetBits = 198;

// One continuous stream: the overlap of the transform, the noise generator and the bytes of
// an incomplete block carry from call to call. One thread at a time.
class Stream {
public:
    Stream();

    // 256 samples for every block that completes in this call; an incomplete block waits.
    std::vector<float> Decode(const std::vector<uint8_t>& bytes, int32_t offset, int32_t count);
    std::vector<float> Decode(const uint8_t* bytes, int32_t length, int32_t offset, int32_t count);

    std::array<float, kCoefficients> overlap{};
    std::array<float, kCoefficients> bandValues{};
    std::array<float, kCoefficients> amplitudes{};
    std::array<int32_t, kCoefficients> codeSizes{};
    std::array<float, kCoefficients> coefficients{};
    std::array<float, kBlockSamples> transformOutput{};
    std::array<uint8_t, kBlockBytes> pendingBytes{};
    int32_t pendingCount = 0;
    uint32_t randomState = 0x2545F491u;
};

// Decodes the block at offset (64 bytes must be there), appending 256 samples.
void DecodeBlock(const uint8_t* bytes, int32_t length, int32_t offset, Stream& stream, std::vector<float>& output);
// Code sizes of 0 to 6 bits for the 124 coded coefficients (0 past them), 198 bits at most.
void AllocateBits(const std::array<float, kCoefficients>& bandValues, std::array<int32_t, kCoefficients>& codeSizes);
// The total code size that an offset gives.
int32_t SumBits(const int16_t* shiftedValues, int32_t shift, int16_t offset);
// A whole sound body; a trailing partial block is ignored. Rate 0 or less means 8000 Hz.
std::shared_ptr<DecodedSound> DecodeAll(const uint8_t* bytes, int32_t length, int32_t rate, std::string& error);

}  // namespace SwfNellymoserDecoder
