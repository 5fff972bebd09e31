#pragma once
// A piece of sound with a fixed length in frames, a channel count and a rate.
// Load type 0 holds PCM in memory (float or 16-bit samples), 1 keeps MP3 data that is
// decoded frame by frame while it is read, 2 is streamed: no samples are held and a
// reader callback produces them on demand.
//
// Clips may be created on any thread and are read by the mixer on the audio
// thread; the sample arrays are guarded by AudioMixer::Lock.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "audio/mixer/AudioObjects.h"
#include "audio/mixer/CompressedMp3.h"

class AudioClipReader;

class AudioClip : public AudioCompat::Object {
public:
    static constexpr int32_t LoadTypePcm = 0;
    static constexpr int32_t LoadTypeCompressed = 1;
    static constexpr int32_t LoadTypeStreamed = 2;

    // Fills the span with the next interleaved samples.
    using ReaderCallback = std::function<void(std::span<float> samples)>;
    using SetPositionCallback = std::function<void(int32_t frame)>;

    // Without the stream flag: float storage, filled from the reader callback (when
    // given) in blocks of at most 4096 frames; its exceptions reach the caller.
    static std::shared_ptr<AudioClip> Create(std::string name, int32_t length, int32_t channels,
                                             int32_t frequency, bool stream,
                                             ReaderCallback reader = {},
                                             SetPositionCallback setPosition = {});
    static std::shared_ptr<AudioClip> CreateSilent16(std::string name, int32_t length, int32_t channels,
                                                     int32_t frequency);
    // length = samples / channels; a trailing partial frame is dropped.
    static std::shared_ptr<AudioClip> CreateFromPcm16(std::string name, std::vector<int16_t> samples,
                                                      int32_t channels, int32_t frequency);
    // Stored as 16-bit samples (half the memory of floats).
    static std::shared_ptr<AudioClip> CreateFromFloat(std::string name, std::vector<float> samples,
                                                      int32_t channels, int32_t frequency);
    // Length, channels and rate come from the data, which must hold 1 to 2^31 - 1 samples.
    static std::shared_ptr<AudioClip> CreateCompressed(std::string name,
                                                       std::shared_ptr<const CompressedMp3> data);
    // ArgumentException when channels, length or frequency (tested in that order)
    // is not positive.
    static void CheckCreateArguments(int32_t length, int32_t channels, int32_t frequency);

    static float SampleToFloat(int16_t value) { return static_cast<float>(value) * (1.0f / 32768.0f); }
    // Saturating, rounding half away from zero; NaN gives -32768.
    static int16_t SampleToInt16(float value);

    ~AudioClip() override;

    // Copies from frame (offset mod length), wrapping at the end. False for a
    // destroyed or empty clip, a negative offset, or a streamed clip.
    bool GetData(std::span<float> samples, int32_t offset);
    // The reverse, for PCM clips only.
    bool SetData(std::span<const float> samples, int32_t offset);
    // Seconds; 0 once destroyed or when the frequency is not positive.
    float GetLength() const;
    // 2 while alive, 0 once destroyed.
    int32_t GetLoadState() const { return IsAlive() ? 2 : 0; }
    void Destroy() override;

    // The mixer's only way of reading a clip: interpolating sampler that adds
    // `frames` stereo frames x gain to `destination`, from `position` advancing by
    // `step`. Returns the frames produced; `ended` is set when the clip ran out
    // (the position is then 0). Caller holds AudioMixer::Lock.
    int32_t MixInto(AudioClipReader* reader, double& position, double step, bool loop, float gain,
                    float* destination, int32_t frames, bool& ended);

    int32_t GetLengthFrames() const { return length_; }
    int32_t GetChannels() const { return channels_; }
    int32_t GetFrequency() const { return frequency_; }
    int32_t GetLoadType() const { return loadType_; }
    bool IsStream() const { return stream_; }
    int64_t GetStorageBytes() const { return storageBytes_; }
    std::shared_ptr<const CompressedMp3> GetCompressedData() const;

    // The play window: the audio layer never reads it; cutters and sound code do.
    int32_t playWindowStart = 0;
    int32_t playWindowFrames = -1;  // -1: to the end of the clip

private:
    friend class AudioClipReader;
    AudioClip(int32_t length, int32_t channels, int32_t frequency);
    static std::shared_ptr<AudioClip> Make(std::string name, int32_t length, int32_t channels,
                                           int32_t frequency);
    void UpdateStorageBytes();
    bool CopyPcm(float* samples, size_t count, int32_t offset, bool write);

    int32_t length_;
    int32_t channels_;
    int32_t frequency_;
    int32_t loadType_ = LoadTypePcm;
    bool stream_ = false;
    std::vector<float> floatSamples_;
    bool is16Bit_ = false;
    std::vector<int16_t> samples16_;
    ReaderCallback reader_;
    SetPositionCallback setPosition_;
    std::shared_ptr<const CompressedMp3> compressed_;
    // Guards only compressedReader_; taken after the mixer lock, never before it.
    std::mutex clipLock_;
    std::unique_ptr<CompressedMp3FrameReader> compressedReader_;  // made by the first GetData
    int64_t storageBytes_ = 0;
};

// One playing use of a streamed or compressed clip. A streamed clip's reader callback
// is pulled 4096 frames at a time into a block sized once, keeping the last frame of
// the previous block so the sampler can read frame n and n + 1 across a block
// boundary; a compressed clip is read through the reader's own frame reader, so
// several sources can play one clip at different places. Used on the audio thread
// under the mixer lock.
class AudioClipReader {
public:
    static constexpr int32_t BlockFrames = 4096;

    // A reader for a streamed or compressed clip; none for PCM clips or no clip.
    static std::unique_ptr<AudioClipReader> Create(const std::shared_ptr<AudioClip>& clip);
    explicit AudioClipReader(std::shared_ptr<AudioClip> clip);

    // The next read refills (and seeks unless it continues the stream).
    void Reset();
    // Frames outside the clip read as silence; a mono clip gives both sides.
    void GetFrame(int64_t index, float& left, float& right);

private:
    void FillBlock(int64_t start, bool continuation);

    std::shared_ptr<AudioClip> clip_;
    int32_t channels_ = 0;
    int64_t length_ = 0;
    std::vector<float> block_;
    int64_t blockStart_ = 0;
    int32_t blockFrames_ = 0;
    int64_t nextExpectedFrame_ = -1;
    std::unique_ptr<CompressedMp3FrameReader> compressed_;
};
