#pragma once
// The sound service of one movie: turns the movie's sound characters, its timeline
// StartSound records and stream sound, and clips made from outside data into voices of
// the audio layer. Event sounds play on a pool of at most 32 voices; every script-visible
// playback gets a SwfSoundChannel, which ends exactly once (completion or stop). Once per
// frame Update polices what the voices play: loop passes, ends, completions.
//
// Main thread only; the audio layer takes the audio lock inside its calls.

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "audio/mixer/AudioClip.h"
#include "audio/mixer/AudioSource.h"
#include "audio/movie/SwfMp3Loader.h"
#include "audio/codecs/SwfStreamingSound.h"
#include "base/core/Dictionary.h"
#include "base/core/HashSet.h"
#include "base/core/MulticastEvent.h"
#include "base/gc/GcHeap.h"

class SwfAudioManager;
class SwfDiagnostics;
class SwfMovie;
class SwfTimeline;
struct SwfSoundEnvelopePoint;
struct SwfSoundInfo;

class SwfSoundChannel : public GcObject {
public:
    // Volume and pan are clamped, a negative offset becomes 0 and loops below 1 become 1.
    // The target is only compared; its path and key identify it once it is replaced.
    explicit SwfSoundChannel(SwfAudioManager* manager = nullptr, uint16_t soundId = 0, float startOffsetSeconds = 0,
                             int32_t loops = 1, float volume = 1.0f, float pan = 0.0f, GcObject* target = nullptr,
                             std::u16string targetPath = {}, int32_t targetKey = -1);
    void Trace(GcTracer& tracer) override;

    static bool IsPlaying(const SwfSoundChannel* channel) noexcept { return channel && channel->IsPlaying(); }
    bool IsPlaying() const noexcept;
    double GetPositionMs() const;
    // Ends the channel once: a natural end reports the known length and fires completed.
    void Finish(bool natural, double positionMs);
    void Stop();
    void SetVolume(float value);
    void SetPan(float value);

    double virtualStartTime = std::numeric_limits<double>::quiet_NaN();
    MulticastEvent<SwfSoundChannel*> completed;
    std::vector<GcObject*> retainedObjects;
    SwfAudioManager* manager = nullptr;
    std::shared_ptr<AudioSource> voice;
    float volume = 1.0f;
    float pan = 0.0f;
    double durationMs = 0;
    double finalPositionMs = 0;
    double declaredDurationMs = 0;
    bool endedAtDeclaredLength = false;
    bool waitingForClip = true;
    bool active = true;
    uint16_t soundId = 0;
    float startOffsetSeconds = 0;
    int32_t loops = 1;
    GcObject* target = nullptr;
    std::u16string targetPath;
    int32_t targetKey = -1;
};

class SwfAudioManager : public GcObject {
public:
    static constexpr int32_t VoiceLimit = 32;

    // The playback state of a voice that plays an event sound.
    struct EventVoiceState {
        int32_t startSample = 0;
        int32_t endSample = 0;
        int32_t playsLeft = 1;
        int32_t lastSample = 0;
        double scheduledEnd = 0;
        double virtualStart = 0;
        double segmentSeconds = 0;
        int32_t loops = 1;
        bool constantEnvelope = false;
        float constantGain = 1.0f;
        std::vector<double> envelopeTimes;
        std::vector<float> envelopeLeft;
        std::vector<float> envelopeRight;
        double envelopeTimeBase = 0;
    };
    struct StreamAsset {
        std::shared_ptr<SwfStreamingSound> source;
        std::shared_ptr<AudioClip> clip;
    };
    struct StreamVoice {
        std::shared_ptr<StreamAsset> asset;
        std::shared_ptr<AudioSource> voice;
    };
    using VoiceRef = std::shared_ptr<AudioSource>;

    // Both may be absent: without a movie only clips made from outside data play.
    explicit SwfAudioManager(std::shared_ptr<SwfMovie> movie = nullptr,
                             std::shared_ptr<SwfDiagnostics> diagnostics = nullptr);
    ~SwfAudioManager() override;
    void Trace(GcTracer& tracer) override;

    // The process-wide sound trace ("[audio] " lines): on when VORBELIN_AUDIO_TRACE is
    // exactly "1" at start-up or at a manager's construction, or once EnableAudioTrace
    // was called (the page parameter "audiotrace"). Nothing turns it off.
    static bool AudioTraceEnabled() noexcept;
    static void EnableAudioTrace() noexcept;
    // The variable's rule: exactly "1" (null for an unset variable).
    static bool AudioTraceSwitchOn(const char* value) noexcept;

    // ---- lifecycle ----
    void Dispose();

    // ---- starting and stopping ----
    void StartTimelineSound(uint16_t soundId, const std::shared_ptr<SwfSoundInfo>& info);
    SwfSoundChannel* PlaySoundById(uint16_t soundId, float startOffsetSeconds, int32_t loops, float volume, float pan,
                                   GcObject* target, std::function<void()> completion);
    SwfSoundChannel* StartSound(const std::shared_ptr<AudioClip>& clip, float startOffsetSeconds, int32_t loops,
                                float volume, float pan, GcObject* target, std::function<void()> completion);
    void StopSound(const std::shared_ptr<AudioClip>& clip);
    void StopChannel(SwfSoundChannel* channel);
    void StopSoundId(uint16_t soundId);
    // Channels of the target, or of a replaced target with the same key and path.
    void StopTargetSounds(GcObject* target, const std::u16string& targetPath = {}, int32_t targetKey = -1);
    void StopAllSounds();
    int32_t CountWaitingChannels() const;
    void DropOrphanedWaitingChannels();
    static int32_t ToClipSamples(uint32_t position44, int32_t rate);

    // ---- stream sound of timelines ----
    // Registers the clip's stream voice; clips of one timeline share one decoded clip.
    void StartStreamVoice(GcObject* clip, const std::shared_ptr<const SwfTimeline>& timeline);
    void PlayStreamAtFrame(GcObject* clip, int32_t frame);
    void StopStreamVoice(GcObject* clip);
    // Seconds by which the clip's stream voice is ahead of the frame's time, or NaN.
    double GetStreamLag(GcObject* clip, int32_t frame) const;
    bool HasStreamVoice(GcObject* clip) const { return streamVoices.ContainsKey(clip); }

    // ---- clips ----
    std::shared_ptr<AudioClip> GetSoundClip(uint16_t soundId, bool allowStreaming);
    std::shared_ptr<AudioClip> CreateClipFromPcm16(uint16_t soundId, std::vector<int16_t> pcm, int32_t channels,
                                                   int32_t rate);
    void OnLoaderClip(uint16_t soundId, const std::shared_ptr<AudioClip>& clip);
    double GetSoundLengthMs(uint16_t soundId);
    double GetDeclaredSoundLengthMs(uint16_t soundId) const;
    bool HasPendingMp3Decodes() const { return mp3Loader && mp3Loader->HasJobs(); }
    std::shared_ptr<IDisposableHandle> BeginDecodeExternalMp3(const std::vector<uint8_t>& bytes,
                                                              std::function<void(std::shared_ptr<AudioClip>)> onDecoded,
                                                              std::function<void(const std::string&)> onError);
    std::shared_ptr<AudioClip> CreatePcmClip(std::vector<float> samples, int32_t channels, int32_t frequency);
    void DecodeStreamAsset(const std::shared_ptr<StreamAsset>& asset);
    static bool IsUsableClip(const std::shared_ptr<AudioClip>& clip);

    // ---- voices ----
    VoiceRef AcquireVoice();
    VoiceRef CreateVoice();
    VoiceRef FindVoiceToRecycle();
    double GetVoiceSoundLengthMs(const VoiceRef& voice) const;
    int32_t CountPlayingVoices() const;
    bool IsVoiceBusy(const VoiceRef& voice) const;
    int32_t GetSoundEndSample(uint16_t soundId, const std::shared_ptr<AudioClip>& clip) const;

    // ---- scheduling ----
    void PlayChannelClip(SwfSoundChannel* channel, const std::shared_ptr<AudioClip>& clip);
    void StartVoice(uint16_t soundId, const VoiceRef& voice, int32_t startSample, int32_t endSample, int32_t loops,
                    bool forceState, const std::vector<SwfSoundEnvelopePoint>* envelope,
                    double requestedVirtualStart);
    void StartWaitingChannels(uint16_t soundId, const std::shared_ptr<AudioClip>& clip);
    void ReleaseVoice(const VoiceRef& voice, bool natural, double positionMs);
    bool GetVirtualPositionMs(const VoiceRef& voice, double& positionMs) const;
    static double RoundMilliseconds(double x);

    // ---- per frame ----
    void Update(float dt);
    void UpdateVoices();

    // ---- gains ----
    void FinishChannel(SwfSoundChannel* channel, bool natural, double positionMs);
    void ApplyChannelGains(SwfSoundChannel* channel);
    void ApplyEnvelope(const VoiceRef& voice, const std::vector<SwfSoundEnvelopePoint>* points,
                       EventVoiceState* state);
    void ApplyEnvelopeGains(const VoiceRef& voice, const EventVoiceState& state);
    void ApplyEnvelopeGainsAt(const VoiceRef& voice, const EventVoiceState& state, double t);
    void ReapplyVoiceGains();
    void SetVoiceMusic(const VoiceRef& voice, bool music);
    float GetVoiceGain(const VoiceRef& voice) const;
    void SetSoundEnabled(bool enabled);
    // Clamped to 0..1 (pan -1..1); NaN keeps the current value.
    void SetVolumeFactor(float value);
    void SetVolume(float value) { SetVolumeFactor(value); }
    void SetMasterVolume(float value);
    void SetMasterPan(float value);
    // Process-wide music and effect gains, clamped to 0..1; a change makes every manager
    // reapply its gains in its next update. Returns the stored pair.
    static std::pair<float, float> SetMusicAndEffectGains(float music, float effect);
    static float MusicGain() noexcept;
    static float EffectGain() noexcept;
    // The process-wide count of gain changes.
    static int32_t GainChanges() noexcept;

    // ---- output snapshot ----
    // Adds what the voices played over the last left.size() (or right.size()) output
    // samples at 44100 Hz, the last one being now, rebuilt from their clips.
    void AddRecentOutput(std::span<float> left, std::span<float> right);
    void AddVoiceRecentOutput(const VoiceRef& voice, const EventVoiceState* state, std::span<float> left,
                              std::span<float> right, int32_t n);

    // ---- trace ----
    void LogVoiceState(const std::string& message, const VoiceRef& voice) const;
    static std::string FormatFixed(double value, unsigned decimals);

    // ---- state ----
    bool useVirtualTime = false;
    // Volume factor and pan that the script side gives a channel's target (the sound
    // transforms of the target and its parents); empty, or a channel without a target:
    // (1, 0). ApplyChannelGains multiplies the volume in and adds the pan.
    std::function<std::array<float, 2>(GcObject* target)> targetGainQuery;
    std::shared_ptr<SwfMovie> movie;
    std::shared_ptr<SwfDiagnostics> diagnostics;
    std::shared_ptr<GameObject> rootObject;
    Dictionary<uint16_t, std::shared_ptr<AudioClip>> decodedClips;
    HashSet<std::shared_ptr<AudioClip>, SharedAddressHash> ownedClips;
    HashSet<uint16_t> failedSoundIds;
    std::vector<VoiceRef> voices;
    HashSet<VoiceRef, SharedAddressHash> claimedVoices;
    int32_t externalClipCounter = 0;
    std::unique_ptr<Audio::SwfMp3Loader> mp3Loader;
    uint32_t clipReadySubscription = 0;
    uint32_t heldStartSubscription = 0;
    uint32_t decodeFailedSubscription = 0;
    Dictionary<uint16_t, std::vector<VoiceRef>> voicesBySoundId;
    Dictionary<VoiceRef, std::shared_ptr<EventVoiceState>, SharedAddressHash> voiceStates;
    std::vector<VoiceRef> scratchVoices;
    Dictionary<VoiceRef, SwfSoundChannel*, SharedAddressHash> channelByVoice;
    HashSet<SwfSoundChannel*> liveChannels;
    Dictionary<uint16_t, std::vector<SwfSoundChannel*>> waitingChannels;
    float volumeFactor = 1.0f;
    float masterVolume = 1.0f;
    float masterPan = 0.0f;
    bool soundEnabled = true;
    int32_t gainGeneration = 0;
    HashSet<VoiceRef, SharedAddressHash> musicVoices;
    HashSet<uint16_t> asyncFailedSoundIds;
    double virtualClock = 0;
    Dictionary<const SwfTimeline*, std::shared_ptr<StreamAsset>> streamAssets;
    Dictionary<GcObject*, std::shared_ptr<StreamVoice>> streamVoices;
    std::vector<double> outputPositions;
    bool disposed = false;

private:
    void ForgetVoiceInSoundTable(const VoiceRef& voice);
    void TrackSoundVoice(uint16_t soundId, const VoiceRef& voice);
    SwfSoundChannel* NewChannel(uint16_t soundId, float offset, int32_t loops, float volume, float pan,
                                GcObject* target, std::function<void()> completion);
    void OnDecodeFailed(uint16_t soundId, const Audio::SwfMp3Loader::HeldStarts* held);
    void Warn(const std::string& text) const;
    float BaseGain(const VoiceRef& voice) const;
    int32_t LeadIn(const std::shared_ptr<AudioClip>& clip) const;
};
