#pragma once
// The component that plays sound: a main clip with a position, loop flag, volume
// and pan, optionally started or stopped at times of the mixer's DSP clock, plus
// one-shot segments that play other clips once over it. It joins the mixer's
// playing list when it starts and leaves it once stopped with no one-shots left.
//
// Every operation that touches playback state takes AudioMixer::Lock (recursive,
// so filters may call them from inside a render pass). Starting needs a shared
// owner (std::bad_weak_ptr otherwise); sources are made by GameObject::AddAudioSource.

#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "audio/mixer/AudioClip.h"
#include "audio/mixer/AudioObjects.h"

class AudioSource : public Component {
public:
    AudioSource() = default;

    void Play();
    // DSP time in seconds; NaN starts at the next block, a non-positive time is
    // already past (next block too).
    void PlayScheduled(double time);
    // Nothing for a missing or destroyed clip; NaN or non-positive scale is 0.
    void PlayOneShot(const std::shared_ptr<AudioClip>& clip, float volumeScale = 1.0f);
    void Stop();
    // Only while playing; NaN is ignored.
    void SetScheduledEndTime(double time);
    bool IsPlaying() const;

    // A different clip stops a playing source and resets the position.
    void SetClip(const std::shared_ptr<AudioClip>& clip);
    std::shared_ptr<AudioClip> GetClip() const;
    void SetTimeSamples(int32_t frames);
    void SetTime(float seconds);
    int32_t GetTimeSamples() const;
    float GetTime() const;

    // NaN or negative becomes 0, above 1 becomes 1.
    void SetVolume(float volume);
    float GetVolume() const;
    // NaN becomes 0; clamped to [-1, 1]. Pan attenuates only the opposite side.
    void SetPanStereo(float pan);
    float GetPanStereo() const;
    // Stored only: every source is mixed without spatial processing.
    void SetSpatialBlend(float blend);
    float GetSpatialBlend() const;
    void SetLoop(bool loop);
    bool GetLoop() const;
    // Keeps playing while the listener is paused, at normal speed whatever the
    // mixer's speed factor.
    void SetIgnoreListenerPause(bool ignore);
    bool GetIgnoreListenerPause() const;
    // Stored only: adding a source plays nothing by itself.
    void SetPlayOnAwake(bool playOnAwake);
    bool GetPlayOnAwake() const;
    float GetPitch() const { return pitch_; }
    bool GetMute() const { return mute_; }
    int32_t GetPriority() const { return priority_; }

    // Rebuilds the filter list from the owner's components (IAudioFilter ones that
    // are alive, in order); the mixer uses the new list from its next block.
    void RefreshFilters(const std::vector<std::shared_ptr<Component>>& components);
    void Destroy() override;

    // Caller holds the lock.
    void StartPlayback(double scheduledStart);
    void StopPlayback();
    void SeekSamples(double frames);

private:
    friend class AudioMixer;

    struct OneShot {
        std::shared_ptr<AudioClip> clip;
        std::unique_ptr<AudioClipReader> reader;
        double position = 0;
        float volumeScale = 1.0f;
    };
    struct FilterRecord {
        std::shared_ptr<Component> component;
        MonoBehaviour* behaviour = nullptr;  // none when the component is not one
        IAudioFilter* filter = nullptr;
    };

    // The main clip stops without touching one-shots or registration.
    void StopMainClip();
    bool IsPlayingOrHoldsOneShots() const { return playState_ == 1 || !oneShots_.empty(); }

    std::shared_ptr<AudioClip> clip_;
    std::unique_ptr<AudioClipReader> reader_;
    int32_t playState_ = 0;  // 0 stopped, 1 playing
    double position_ = 0;    // frames of the clip
    bool seekSet_ = false;
    double scheduledStart_ = -1;
    double scheduledEnd_ = std::numeric_limits<double>::infinity();
    bool started_ = false;
    std::vector<OneShot> oneShots_;
    std::vector<FilterRecord> filters_;
    bool loop_ = false;
    float volume_ = 1.0f;
    float pitch_ = 1.0f;
    float panStereo_ = 0.0f;
    bool mute_ = false;
    bool ignoreListenerPause_ = false;
    bool ignoreListenerVolume_ = false;
    int32_t priority_ = 128;
    bool bypassEffects_ = false;
    float spatialBlend_ = 0.0f;
    bool playOnAwake_ = true;
    // Mixer bookkeeping.
    float lastLeftGain_ = 0.0f;
    float lastRightGain_ = 0.0f;
    bool gainsSet_ = false;
    bool registered_ = false;
    bool virtual_ = false;
};
