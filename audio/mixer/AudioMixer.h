#pragma once
// The one process-wide software mixer beneath the audio layer. The host's audio
// thread asks for blocks of interleaved stereo floats (Render); the mixer ranks the
// playing sources against a voice budget, reads each one's clips resampled to the
// output rate, runs its filters, applies volume and pan with a short gain ramp,
// sums, advances its DSP clock, limits to [-1, 1] and hands the block to the tap.
//
// The audio lock is the mixer's only lock, recursive, and held for a whole render
// pass; code holding it must never wait for another thread that needs it.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "audio/mixer/AudioClip.h"
#include "audio/mixer/AudioObjects.h"
#include "audio/mixer/AudioSource.h"
#include "audio/mixer/SoundMemoryCounters.h"

struct AudioMixerConfiguration {
    int32_t speakerMode = 2;  // always stereo
    int32_t blockSize = 0;    // frames of the last block
    int32_t sampleRate = 0;
    int32_t realVoices = 0;
    int32_t virtualVoices = 0;
};

class AudioMixer {
public:
    static constexpr int32_t DefaultOutputRate = 48000;
    static constexpr int32_t RealVoices = 32;
    static constexpr int32_t VirtualVoices = 512;
    static constexpr int32_t GainRampFrames = 64;

    // Created on first use (thread-safe), never torn down.
    static AudioMixer& Instance();

    // A scoped hold of the audio lock.
    class Lock {
    public:
        Lock();
        ~Lock();
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;
    };

    // Caller holds the lock. Register grows the ranking list so a pass never
    // allocates for it; Unregister is a no-op during a pass (the pass drops it).
    void Register(const std::shared_ptr<AudioSource>& source);
    void Unregister(AudioSource* source);

    // Writes exactly frames x 2 floats (nothing at all for no buffer or frames < 1).
    // A device rate >= 1 that differs from the output rate is adopted first.
    void Render(int32_t deviceRate, float* buffer, int32_t frames);
    void RenderForCapture(int32_t sampleRate, float* buffer, int32_t frames);
    // While on, only RenderForCapture renders; device blocks are silent and
    // advance nothing.
    void SetCaptureClock(bool on);

    // Ignored below 1. A changed rate rescales the DSP clock (nearest, ties to
    // even) so DSP time stays continuous.
    void SetOutputSampleRate(int32_t rate);
    void SetOutputRate(int32_t rate) { SetOutputSampleRate(rate); }
    int32_t GetOutputSampleRate() const;

    // Not above 0 (NaN too) becomes 1, then clamped to [0.1, 10].
    void SetSpeed(double speed);
    double GetSpeed() const { return speed_.load(std::memory_order_acquire); }
    // The listener pause: paused sources keep their place.
    void SetPaused(bool paused);
    bool IsPaused() const { return paused_.load(std::memory_order_acquire); }
    // Not owned; none clears it.
    void SetTap(AudioTap* tap);
    // DSP clock / output rate, in seconds.
    double GetDspTime() const;
    float GetListenerVolume() const { return listenerVolume_; }
    AudioMixerConfiguration GetConfiguration() const;

private:
    struct Ranking {
        AudioSource* source;
        int32_t priority;
        float audibility;
    };

    AudioMixer() = default;
    void AdoptRate(int32_t rate);  // caller holds the lock
    void MixSource(AudioSource& source, float* buffer, int32_t frames, int64_t startClock, int32_t rate,
                   double speed, bool paused, float listenerVolume);

    mutable std::recursive_mutex lock_;
    std::vector<std::shared_ptr<AudioSource>> playing_;
    std::vector<Ranking> ranking_;
    std::vector<float> scratch_;
    bool rendering_ = false;
    int32_t outputRate_ = DefaultOutputRate;
    int64_t dspClock_ = 0;
    std::atomic<double> speed_{1.0};
    double clockFraction_ = 0;
    int32_t lastBlockSize_ = 0;
    float listenerVolume_ = 1.0f;
    std::atomic<bool> paused_{false};
    bool captureClock_ = false;
    bool inCaptureRender_ = false;
    AudioTap* tap_ = nullptr;
};
