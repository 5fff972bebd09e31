#pragma once
// Whole SWF sounds into float samples: the uncompressed and ADPCM formats, MP3 frames cut
// to their played part, and the dispatch to the speech codecs. Failures come back as no
// sound with a message in words, never as an exception, because the sound service calls
// this on worker threads and treats a missing sound as one that cannot play.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class SwfSoundCharacter;

// One whole decoded sound: floats interleaved by channel (left, right), nominal -1..1.
struct DecodedSound {
    std::vector<float> samples;
    int32_t channels = 0;
    int32_t sampleRate = 0;

    int32_t FrameCount() const noexcept {
        return channels > 0 ? static_cast<int32_t>(samples.size() / static_cast<size_t>(channels)) : 0;
    }
    // Cuts the sound to the part a DefineSound plays: seek and sample count are given at
    // headerRate, which may differ from the rate of the MP3 frames. A played part that
    // would be empty leaves the sound whole.
    void ApplySeekAndLength(int32_t seekSamples, uint32_t sampleCount, int32_t headerRate);
};

namespace SwfSoundDecoding {

// Empties error; none with a message in error when the sound cannot be decoded.
std::shared_ptr<DecodedSound> DecodeSound(const SwfSoundCharacter* character, std::string& error);
std::shared_ptr<DecodedSound> DecodePcm(const SwfSoundCharacter& character);
std::shared_ptr<DecodedSound> DecodeAdpcm(const SwfSoundCharacter& character);
// The MP3 frames of a sound, without the two-byte seek field of a DefineSound.
std::shared_ptr<DecodedSound> DecodeMp3Frames(const uint8_t* bytes, int32_t count, std::string& error);

// The same, over the bytes the caller already holds (the character's own, or a copy of its
// window into the movie).
std::shared_ptr<DecodedSound> DecodePcm(const SwfSoundCharacter& character, const uint8_t* bytes, int32_t count);
std::shared_ptr<DecodedSound> DecodeAdpcm(const SwfSoundCharacter& character, const uint8_t* bytes, int32_t count);

}  // namespace SwfSoundDecoding
