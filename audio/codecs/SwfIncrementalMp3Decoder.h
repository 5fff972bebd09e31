#pragma once
// A long MP3 DefineSound decoded a few frames at a time under a deadline, into 16-bit
// samples, with the same seek and sample-count rules as the whole-sound decoding. It can
// also write straight into a clip's storage, so that a sound plays while it decodes.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class SwfSoundCharacter;

namespace Audio {
class Mp3Decoder;
}

class SwfIncrementalMp3Decoder {
public:
    explicit SwfIncrementalMp3Decoder(const SwfSoundCharacter& character);
    ~SwfIncrementalMp3Decoder();
    SwfIncrementalMp3Decoder(const SwfIncrementalMp3Decoder&) = delete;
    SwfIncrementalMp3Decoder& operator=(const SwfIncrementalMp3Decoder&) = delete;

    // deadline: nanoseconds of the steady clock. At least minimumFrames frames are handled
    // before the clock is looked at. True once decoding has ended (also by failure).
    bool DecodeSome(int64_t deadline, int32_t minimumFrames);
    // Samples per channel at the MP3 rate when the frames are known to cover the declared
    // count, else -1.
    int64_t KnownLength() const;
    // Decoding writes into the caller's buffer (which stays the caller's) from now on.
    void SetOutputBuffer(int16_t* buffer, int64_t capacity);
    void Finish();
    void Fail(const std::string& message);

    // The steady clock in nanoseconds, the clock of DecodeSome's deadline.
    static int64_t NowNanoseconds();

    std::vector<int16_t> samples;
    int32_t channels = 0;
    int32_t sampleRate = 0;
    std::string error;
    bool finished = false;
    int64_t outputPosition = 0;

private:
    double Ratio() const;
    void Deliver(const float* frame, int64_t first, int64_t count, bool silent);

    std::vector<uint8_t> mp3Bytes_;
    std::unique_ptr<Audio::Mp3Decoder> decoder_;
    std::vector<float> frameBuffer_;
    int32_t readOffset_ = 0;
    int32_t framesDecoded_ = 0;
    int32_t seekSamples_ = 0;
    uint32_t sampleCount_ = 0;
    int32_t headerRate_ = 0;
    int64_t skip_ = 0;
    uint64_t produced_ = 0;
    int16_t* outputBuffer_ = nullptr;
    int64_t outputCapacity_ = 0;
};
