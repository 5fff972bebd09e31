#include "audio/SwfAudioManager.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "audio/mixer/AudioMixer.h"
#include "audio/movie/SwfSoundEnvelopeFilter.h"
#include "base/core/DescribeException.h"
#include "base/core/Exception.h"
#include "host/log/Log.h"
#include "player/diagnostics/SwfDiagnostics.h"
#include "swf/SwfMovie.h"
#include "swf/SwfTimeline.h"
#include "swf/media/SwfSoundRecords.h"

namespace {

// Read by a static initialiser: the switch holds from program start.
std::atomic<bool> audioTrace{SwfAudioManager::AudioTraceSwitchOn(std::getenv("VORBELIN_AUDIO_TRACE"))};
std::atomic<float> musicGain{1.0f};
std::atomic<float> effectGain{1.0f};
// Raised by every change of the two gains; each manager reapplies when it differs.
std::atomic<int32_t> gainCounter{0};

float Clamp01(float value) { return std::clamp(value, 0.0f, 1.0f); }

bool Alive(const SwfAudioManager::VoiceRef& voice) { return voice && voice->IsAlive(); }

const char* BoolText(bool value) { return value ? "True" : "False"; }

void DestroyClip(const std::shared_ptr<AudioClip>& clip) {
    if (clip && clip->IsAlive()) clip->Destroy();
}

std::shared_ptr<SwfSoundCharacter> FindSound(const std::shared_ptr<SwfMovie>& movie, uint16_t id) {
    if (!movie) return nullptr;
    return std::dynamic_pointer_cast<SwfSoundCharacter>(movie->GetCharacter(id));
}

std::string TrimmedVolume(float volume) {
    std::string text = SwfAudioManager::FormatFixed(volume, 3);
    while (!text.empty() && text.back() == '0') text.pop_back();
    if (!text.empty() && text.back() == '.') text.pop_back();
    return text;
}

}  // namespace

// ================================================================ channel

SwfSoundChannel::SwfSoundChannel(SwfAudioManager* manager, uint16_t soundId, float startOffsetSeconds, int32_t loops,
                                 float volume, float pan, GcObject* target, std::u16string targetPath,
                                 int32_t targetKey)
    : manager(manager),
      volume(std::isnan(volume) ? 0.0f : Clamp01(volume)),
      pan(std::isnan(pan) ? 0.0f : std::clamp(pan, -1.0f, 1.0f)),
      soundId(soundId),
      startOffsetSeconds(startOffsetSeconds > 0 ? startOffsetSeconds : 0.0f),
      loops(loops < 1 ? 1 : loops),
      target(target),
      targetPath(target ? std::move(targetPath) : std::u16string()),
      targetKey(target ? targetKey : -1) {}

void SwfSoundChannel::Trace(GcTracer& tracer) {
    GcObject::Trace(tracer);
    tracer.Mark(manager);
    tracer.Mark(target);
    tracer.Mark(retainedObjects);
}

bool SwfSoundChannel::IsPlaying() const noexcept {
    if (!active) return false;
    if (waitingForClip) return true;
    if (!Alive(voice)) return false;
    return manager ? manager->IsVoiceBusy(voice) : voice->IsPlaying();
}

double SwfSoundChannel::GetPositionMs() const {
    double virtualMs = 0;
    if (manager && manager->GetVirtualPositionMs(voice, virtualMs))
        return durationMs > 0 ? std::min(virtualMs, durationMs) : virtualMs;
    if (!Alive(voice)) return finalPositionMs;
    const std::shared_ptr<AudioClip> clip = voice->GetClip();
    if (!clip || !clip->IsAlive()) return finalPositionMs;
    double lead = 0;
    if (manager && manager->mp3Loader && clip->GetFrequency() > 0)
        lead = static_cast<double>(manager->mp3Loader->GetLeadInSamples(clip)) / clip->GetFrequency();
    const double position = SwfAudioManager::RoundMilliseconds(std::max(voice->GetTime() - lead, 0.0) * 1000.0);
    return durationMs > 0 ? std::min(position, durationMs) : position;
}

void SwfSoundChannel::Finish(bool natural, double positionMs) {
    if (!active) return;
    if (natural) {
        finalPositionMs = durationMs > 0 ? durationMs : SwfAudioManager::RoundMilliseconds(positionMs);
        endedAtDeclaredLength = declaredDurationMs > 0;
    } else {
        finalPositionMs = 0;
        endedAtDeclaredLength = false;
    }
    waitingForClip = false;
    active = false;
    voice.reset();
    manager = nullptr;
    target = nullptr;
    if (natural) completed.Invoke(this);
}

void SwfSoundChannel::Stop() {
    if (manager) manager->StopChannel(this);
    else Finish(false, 0);
}

void SwfSoundChannel::SetVolume(float value) {
    volume = std::isnan(value) ? 0.0f : Clamp01(value);
    if (manager) manager->ApplyChannelGains(this);
}

void SwfSoundChannel::SetPan(float value) {
    pan = std::isnan(value) ? 0.0f : std::clamp(value, -1.0f, 1.0f);
    if (manager) manager->ApplyChannelGains(this);
}

// ================================================================ process-wide switches

bool SwfAudioManager::AudioTraceSwitchOn(const char* value) noexcept {
    return value != nullptr && std::strcmp(value, "1") == 0;
}

bool SwfAudioManager::AudioTraceEnabled() noexcept { return audioTrace.load(std::memory_order_relaxed); }

void SwfAudioManager::EnableAudioTrace() noexcept { audioTrace.store(true); }

float SwfAudioManager::MusicGain() noexcept { return musicGain.load(std::memory_order_relaxed); }
float SwfAudioManager::EffectGain() noexcept { return effectGain.load(std::memory_order_relaxed); }
int32_t SwfAudioManager::GainChanges() noexcept { return gainCounter.load(); }

std::pair<float, float> SwfAudioManager::SetMusicAndEffectGains(float music, float effect) {
    music = std::isnan(music) ? 0.0f : Clamp01(music);
    effect = std::isnan(effect) ? 0.0f : Clamp01(effect);
    if (music != MusicGain() || effect != EffectGain()) {
        musicGain.store(music);
        effectGain.store(effect);
        gainCounter.fetch_add(1);
    }
    return {music, effect};
}

std::string SwfAudioManager::FormatFixed(double value, unsigned decimals) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", static_cast<int>(decimals), value);
    return buffer;
}

double SwfAudioManager::RoundMilliseconds(double x) {
    if (std::isnan(x) || x <= 0) return 0;
    if (std::isinf(x)) return std::numeric_limits<double>::max();
    return std::floor(x + 0.5);
}

// ================================================================ lifecycle

SwfAudioManager::SwfAudioManager(std::shared_ptr<SwfMovie> movie, std::shared_ptr<SwfDiagnostics> diagnostics)
    : movie(std::move(movie)), diagnostics(std::move(diagnostics)), gainGeneration(gainCounter.load()) {
    if (!AudioTraceEnabled() && AudioTraceSwitchOn(std::getenv("VORBELIN_AUDIO_TRACE"))) EnableAudioTrace();
    rootObject = GameObject::Create("VorbelinAudio");
    mp3Loader = std::make_unique<Audio::SwfMp3Loader>(this->diagnostics);
    mp3Loader->streamLongSounds = this->movie != nullptr;
    clipReadySubscription = mp3Loader->clipReady.Add(
        [this](uint16_t id, std::shared_ptr<AudioClip> clip) { OnLoaderClip(id, clip); });
    heldStartSubscription = mp3Loader->heldStart.Add(
        [this](uint16_t id, std::shared_ptr<SwfSoundInfo> info) { StartTimelineSound(id, info); });
    decodeFailedSubscription = mp3Loader->decodeFailed.Add(
        [this](uint16_t id, const Audio::SwfMp3Loader::HeldStarts* held) { OnDecodeFailed(id, held); });
}

SwfAudioManager::~SwfAudioManager() {
    if (mp3Loader) {
        mp3Loader->clipReady = {};
        mp3Loader->heldStart = {};
        mp3Loader->decodeFailed = {};
        mp3Loader->Dispose();
    }
    if (rootObject && rootObject->IsAlive()) rootObject->Destroy();
}

void SwfAudioManager::Trace(GcTracer& tracer) {
    GcObject::Trace(tracer);
    for (SwfSoundChannel* channel : liveChannels) tracer.Mark(channel);
    for (const auto& [voice, channel] : channelByVoice) tracer.Mark(channel);
    for (const auto& [id, list] : waitingChannels) tracer.Mark(list);
    for (const auto& [clip, voice] : streamVoices) tracer.Mark(clip);
}

void SwfAudioManager::Dispose() {
    StopAllSounds();
    if (mp3Loader) {
        mp3Loader->clipReady.Remove(clipReadySubscription);
        mp3Loader->heldStart.Remove(heldStartSubscription);
        mp3Loader->Dispose();
    }
    for (const auto& [id, clip] : decodedClips) DestroyClip(clip);
    decodedClips.Clear();
    for (const auto& clip : ownedClips) DestroyClip(clip);
    ownedClips.Clear();
    failedSoundIds.Clear();
    musicVoices.Clear();
    for (const auto& [key, asset] : streamAssets)
        if (asset) DestroyClip(asset->clip);
    streamVoices.Clear();
    streamAssets.Clear();
    voices.clear();
    claimedVoices.Clear();
    voicesBySoundId.Clear();
    channelByVoice.Clear();
    liveChannels.Clear();
    waitingChannels.Clear();
    if (rootObject && rootObject->IsAlive()) rootObject->Destroy();
    disposed = true;
}

void SwfAudioManager::OnDecodeFailed(uint16_t soundId, const Audio::SwfMp3Loader::HeldStarts* held) {
    if (!rootObject || !rootObject->IsAlive()) return;
    asyncFailedSoundIds.Add(soundId);
    const std::shared_ptr<AudioClip> clip = GetSoundClip(soundId, false);
    if (!clip) return;
    StartWaitingChannels(soundId, clip);
    if (held)
        for (const auto& record : *held) StartTimelineSound(soundId, record);
}

void SwfAudioManager::Warn(const std::string& text) const {
    if (diagnostics) diagnostics->ReportWarning(SwfDiagnostics::Category::Audio, text);
}

int32_t SwfAudioManager::LeadIn(const std::shared_ptr<AudioClip>& clip) const {
    return mp3Loader ? mp3Loader->GetLeadInSamples(clip) : 0;
}

// ================================================================ queries

bool SwfAudioManager::IsUsableClip(const std::shared_ptr<AudioClip>& clip) {
    return clip && clip->IsAlive() && clip->GetLengthFrames() >= 1 && clip->GetChannels() >= 1 &&
           clip->GetFrequency() >= 1 && clip->GetLength() > 0;
}

bool SwfAudioManager::IsVoiceBusy(const VoiceRef& voice) const {
    if (!Alive(voice)) return false;
    if (!useVirtualTime) return voice->IsPlaying();
    return voiceStates.ContainsKey(voice);
}

int32_t SwfAudioManager::CountPlayingVoices() const {
    int32_t count = 0;
    for (const VoiceRef& voice : voices)
        if (Alive(voice) && voice->IsPlaying()) ++count;
    for (const auto& [clip, stream] : streamVoices)
        if (stream && Alive(stream->voice) && stream->voice->IsPlaying()) ++count;
    return count;
}

// ================================================================ voice pool

SwfAudioManager::VoiceRef SwfAudioManager::CreateVoice() {
    auto object = GameObject::Create("VorbelinAudioVoice", rootObject);
    VoiceRef voice = GameObject::AddAudioSource(object);
    voice->SetPlayOnAwake(false);
    voice->SetSpatialBlend(0);
    return voice;
}

SwfAudioManager::VoiceRef SwfAudioManager::AcquireVoice() {
    for (const VoiceRef& voice : voices) {
        if (!Alive(voice) || IsVoiceBusy(voice) || claimedVoices.Contains(voice)) continue;
        const VoiceRef chosen = voice;
        claimedVoices.Add(chosen);
        ReleaseVoice(chosen, true, GetVoiceSoundLengthMs(chosen));
        claimedVoices.Remove(chosen);
        return chosen;
    }
    if (static_cast<int32_t>(voices.size()) < VoiceLimit) {
        VoiceRef voice = CreateVoice();
        voices.push_back(voice);
        return voice;
    }
    const std::string prefix = "All " + std::to_string(VoiceLimit);
    if (VoiceRef voice = FindVoiceToRecycle()) {
        const double length = GetVoiceSoundLengthMs(voice);
        claimedVoices.Add(voice);
        voice->Stop();
        ReleaseVoice(voice, true, length);
        Warn(prefix + " audio voices were in use; the playback nearest completion was recycled for the new sound.");
        claimedVoices.Remove(voice);
        return voice;
    }
    Warn(prefix + " audio voices are in use and none can be recycled; the new sound was dropped.");
    return nullptr;
}

SwfAudioManager::VoiceRef SwfAudioManager::FindVoiceToRecycle() {
    double best = std::numeric_limits<double>::infinity();
    VoiceRef candidate;
    for (const VoiceRef& voice : voices) {
        if (!Alive(voice) || !voice->IsPlaying() || claimedVoices.Contains(voice)) continue;
        const std::shared_ptr<AudioClip> clip = voice->GetClip();
        if (!clip) continue;
        const bool clipAlive = clip->IsAlive();
        double remaining = 0;
        const std::shared_ptr<EventVoiceState>* state = voiceStates.FindValue(voice);
        if (state && *state) {
            const int64_t s = (*state)->startSample;
            const int64_t e = (*state)->endSample;
            const int64_t p = std::clamp<int64_t>(voice->GetTimeSamples(), s, std::max(s, e));
            remaining = static_cast<double>(std::max<int64_t>(0, (*state)->playsLeft - 1)) *
                            static_cast<double>(std::max<int64_t>(1, e - s + 1)) +
                        static_cast<double>(std::max<int64_t>(0, e - p + 1));
        } else {
            remaining = clipAlive ? std::max<int64_t>(0, clip->GetLengthFrames() - voice->GetTimeSamples()) : 0;
        }
        const double seconds = remaining / std::max(1, clipAlive ? clip->GetFrequency() : 0);
        if (seconds < best) {
            best = seconds;
            candidate = voice;
        }
    }
    return candidate;
}

double SwfAudioManager::GetVoiceSoundLengthMs(const VoiceRef& voice) const {
    if (!Alive(voice)) return 0;
    const std::shared_ptr<AudioClip> clip = voice->GetClip();
    if (!clip || !clip->IsAlive() || clip->GetFrequency() < 1) return 0;
    const std::shared_ptr<EventVoiceState>* state = voiceStates.FindValue(voice);
    if (state && *state)
        return (static_cast<double>((*state)->endSample) + 1 - LeadIn(clip)) / clip->GetFrequency() * 1000.0;
    return static_cast<double>(clip->GetLength()) * 1000.0;
}

int32_t SwfAudioManager::GetSoundEndSample(uint16_t soundId, const std::shared_ptr<AudioClip>& clip) const {
    const bool alive = clip && clip->IsAlive();
    int32_t last = alive ? clip->GetLengthFrames() - 1 : -1;
    if (soundId == 0 || !alive || clip->GetFrequency() <= 0) return last;
    const std::shared_ptr<SwfSoundCharacter> sound = FindSound(movie, soundId);
    if (!sound || sound->sampleRate <= 0 || sound->sampleCount == 0) return last;
    const double scaled = std::nearbyint(static_cast<double>(sound->sampleCount) * clip->GetFrequency() /
                                         sound->sampleRate);
    const int64_t candidate = static_cast<int64_t>(scaled) + LeadIn(clip) - 1;
    if (candidate > 0 && candidate < last) last = static_cast<int32_t>(candidate);
    return last;
}

// ================================================================ channels and gains

void SwfAudioManager::FinishChannel(SwfSoundChannel* channel, bool natural, double positionMs) {
    if (!channel) return;
    liveChannels.Remove(channel);
    channel->Finish(natural, positionMs);
}

float SwfAudioManager::BaseGain(const VoiceRef& voice) const {
    return (musicVoices.Contains(voice) ? MusicGain() : EffectGain()) * Clamp01(masterVolume * volumeFactor);
}

float SwfAudioManager::GetVoiceGain(const VoiceRef& voice) const { return BaseGain(voice); }

void SwfAudioManager::ApplyChannelGains(SwfSoundChannel* channel) {
    if (!channel || !Alive(channel->voice)) return;
    const float m = Clamp01(masterVolume * volumeFactor);
    const float g = musicVoices.Contains(channel->voice) ? MusicGain() : EffectGain();
    std::array<float, 2> target{1.0f, 0.0f};
    if (channel->target && targetGainQuery) target = targetGainQuery(channel->target);
    channel->voice->SetVolume(Clamp01(g * m * channel->volume * target[0]));
    channel->voice->SetPanStereo(std::clamp(masterPan + channel->pan + target[1], -1.0f, 1.0f));
}

void SwfAudioManager::ApplyEnvelopeGains(const VoiceRef& voice, const EventVoiceState& state) {
    double t = state.envelopeTimeBase;
    if (Alive(voice)) {
        const std::shared_ptr<AudioClip> clip = voice->GetClip();
        if (clip && clip->IsAlive() && clip->GetFrequency() > 0)
            t += std::max(0, voice->GetTimeSamples() - state.startSample) / static_cast<double>(clip->GetFrequency());
    }
    ApplyEnvelopeGainsAt(voice, state, t);
}

void SwfAudioManager::ApplyEnvelopeGainsAt(const VoiceRef& voice, const EventVoiceState& state, double t) {
    const size_t count = state.envelopeTimes.size();
    if (!Alive(voice) || count == 0) return;
    size_t i = 0;
    while (i < count && state.envelopeTimes[i] < t) ++i;
    float left = 0;
    float right = 0;
    if (i == 0) {
        left = state.envelopeLeft[0];
        right = state.envelopeRight[0];
    } else if (i >= count) {
        left = state.envelopeLeft[count - 1];
        right = state.envelopeRight[count - 1];
    } else {
        const double gap = state.envelopeTimes[i] - state.envelopeTimes[i - 1];
        const float f = gap > 0 ? static_cast<float>((t - state.envelopeTimes[i - 1]) / gap) : 1.0f;
        left = state.envelopeLeft[i - 1] + (state.envelopeLeft[i] - state.envelopeLeft[i - 1]) * f;
        right = state.envelopeRight[i - 1] + (state.envelopeRight[i] - state.envelopeRight[i - 1]) * f;
    }
    voice->SetVolume(Clamp01(BaseGain(voice) * std::max(left, right)));
    const float pan = right + left > 0 ? (right - left) / (right + left) : 0.0f;
    voice->SetPanStereo(std::clamp(pan + masterPan, -1.0f, 1.0f));
}

void SwfAudioManager::ApplyEnvelope(const VoiceRef& voice, const std::vector<SwfSoundEnvelopePoint>* points,
                                    EventVoiceState* state) {
    if (!voice) return;
    const std::shared_ptr<GameObject> object = voice->IsAlive() ? voice->GetGameObject() : nullptr;
    std::shared_ptr<SwfSoundEnvelopeFilter> filter =
        object && object->IsAlive() ? SwfSoundEnvelopeFilter::Find(object) : nullptr;
    if (!points || points->empty()) {
        if (filter) filter->Reset();
        return;
    }
    float volume = 0;
    if (points->size() == 1 && (*points)[0].leftLevel == (*points)[0].rightLevel) {
        const float level = std::max(0.0f, (*points)[0].leftLevel / 32768.0f);
        if (state) {
            state->constantEnvelope = true;
            state->constantGain = level;
        }
        if (filter) filter->Reset();
        volume = Clamp01(BaseGain(voice) * level);
    } else {
        if (!filter) {
            if (!object || !object->IsAlive()) return;
            filter = SwfSoundEnvelopeFilter::Add(object);
        }
        int32_t rate = AudioMixer::Instance().GetOutputSampleRate();
        if (rate < 1) {
            const std::shared_ptr<AudioClip> clip = voice->GetClip();
            rate = clip ? (clip->IsAlive() ? clip->GetFrequency() : 0) : 44100;
        }
        filter->SetEnvelope(points, rate);
        volume = BaseGain(voice);
    }
    voice->SetVolume(volume);
    voice->SetPanStereo(masterPan);
}

void SwfAudioManager::SetVoiceMusic(const VoiceRef& voice, bool music) {
    if (!voice) return;
    const bool changed = music ? musicVoices.Add(voice) : musicVoices.Remove(voice);
    if (!AudioTraceEnabled() || !changed) return;
    std::string line = std::string("[audio] voice is ") + (music ? "music" : "an effect");
    if (const std::shared_ptr<AudioClip> clip = voice->GetClip())
        line += " (clip " + FormatFixed(clip->GetLength(), 2) + " s)";
    Log(0, line);
}

void SwfAudioManager::ReapplyVoiceGains() {
    const float m = Clamp01(volumeFactor * masterVolume);
    for (const VoiceRef& voice : voices) {
        if (!Alive(voice) || !voice->IsPlaying()) continue;
        SwfSoundChannel* channel = nullptr;
        if (channelByVoice.TryGetValue(voice, channel)) {
            ApplyChannelGains(channel);
            continue;
        }
        const std::shared_ptr<EventVoiceState>* state = voiceStates.FindValue(voice);
        if (state && *state && !(*state)->envelopeTimes.empty()) {
            ApplyEnvelopeGains(voice, **state);
            continue;
        }
        float volume = (musicVoices.Contains(voice) ? MusicGain() : EffectGain()) * m;
        if (state && *state && (*state)->constantEnvelope) volume = Clamp01(volume * (*state)->constantGain);
        voice->SetVolume(volume);
        voice->SetPanStereo(masterPan);
    }
    for (const auto& [clip, stream] : streamVoices) {
        if (!stream || !Alive(stream->voice)) continue;
        stream->voice->SetVolume(m * MusicGain());
        stream->voice->SetPanStereo(masterPan);
    }
}

void SwfAudioManager::SetSoundEnabled(bool enabled) {
    if (enabled == soundEnabled) return;
    soundEnabled = enabled;
    if (!enabled) StopAllSounds();
}

void SwfAudioManager::SetVolumeFactor(float value) {
    if (std::isnan(value)) return;
    volumeFactor = Clamp01(value);
    ReapplyVoiceGains();
}

void SwfAudioManager::SetMasterVolume(float value) {
    if (std::isnan(value)) return;
    masterVolume = Clamp01(value);
    ReapplyVoiceGains();
}

void SwfAudioManager::SetMasterPan(float value) {
    if (std::isnan(value)) return;
    masterPan = std::clamp(value, -1.0f, 1.0f);
    ReapplyVoiceGains();
}

// ================================================================ trace

void SwfAudioManager::LogVoiceState(const std::string& message, const VoiceRef& voice) const {
    const bool alive = Alive(voice);
    AudioMixer& mixer = AudioMixer::Instance();
    std::string line = "[audio] " + message + ": playing=" + BoolText(alive && voice->IsPlaying());
    line += " vol=" + (alive ? TrimmedVolume(voice->GetVolume()) : std::string());
    line += std::string(" mute=") + (alive ? BoolText(voice->GetMute()) : "");
    line += std::string(" listenerPause=") + BoolText(mixer.IsPaused());
    line += " listenerVol=" + FormatFixed(mixer.GetListenerVolume(), 2);
    int32_t playing = CountPlayingVoices();
    line += " ourPlaying=" + std::to_string(playing) + "/" +
            std::to_string(static_cast<int32_t>(voices.size()) + streamVoices.Count());
    line += " realVoices=" + std::to_string(mixer.GetConfiguration().realVoices);
    line += std::string(" ignorePause=") + (alive ? BoolText(voice->GetIgnoreListenerPause()) : "");
    line += " mode=";
    line += " prio=" + (alive ? std::to_string(voice->GetPriority()) : std::string());
    line += " clip=";
    const std::shared_ptr<AudioClip> clip = alive ? voice->GetClip() : nullptr;
    if (clip && clip->IsAlive())
        line += clip->GetName() + " " + std::to_string(clip->GetLengthFrames()) + "@" +
                std::to_string(clip->GetFrequency()) + " Loaded";
    else
        line += " @ ";
    std::shared_ptr<GameObject> object = alive ? voice->GetGameObject() : nullptr;
    line += std::string(" active=") + (alive ? BoolText(object && object->IsAlive()) : "");
    Log(0, line);
}

// ================================================================ output snapshot

void SwfAudioManager::AddRecentOutput(std::span<float> left, std::span<float> right) {
    const auto n = static_cast<int32_t>(std::min(left.size(), right.size()));
    if (n < 1) return;
    for (const VoiceRef& voice : voices) {
        if (!Alive(voice) || !voice->GetClip()) continue;
        const std::shared_ptr<EventVoiceState>* state = voiceStates.FindValue(voice);
        const bool takesPart = useVirtualTime ? state != nullptr : voice->IsPlaying();
        if (takesPart) AddVoiceRecentOutput(voice, state ? state->get() : nullptr, left, right, n);
    }
    for (const auto& [clip, stream] : streamVoices)
        if (stream && Alive(stream->voice) && stream->voice->GetClip() && stream->voice->IsPlaying())
            AddVoiceRecentOutput(stream->voice, nullptr, left, right, n);
}

void SwfAudioManager::AddVoiceRecentOutput(const VoiceRef& voice, const EventVoiceState* state, std::span<float> left,
                                           std::span<float> right, int32_t n) {
    const std::shared_ptr<AudioClip> clip = voice->GetClip();
    const bool alive = clip && clip->IsAlive();
    const int32_t rate = alive ? clip->GetFrequency() : 0;
    const int32_t channels = std::max(alive ? clip->GetChannels() : 0, 1);
    const int32_t frames = alive ? clip->GetLengthFrames() : 0;
    if (rate < 1 || frames < 1) return;
    if (outputPositions.size() < static_cast<size_t>(n)) outputPositions.resize(static_cast<size_t>(n));
    const double none = std::numeric_limits<double>::quiet_NaN();
    const bool loop = voice->GetLoop();
    const double step = rate / 44100.0;
    const int32_t k = voice->GetTimeSamples();
    const double low = state ? state->startSample : 0;
    const double high = state ? std::min(frames - 1, state->endSample) : frames - 1;
    for (int32_t j = 0; j < n; ++j) {
        double position = none;
        if (useVirtualTime && state) {
            const double t = virtualClock - state->virtualStart - (n - 1 - j) / 44100.0;
            if (t >= 0 && state->segmentSeconds > 0 && t < state->loops * state->segmentSeconds)
                position = rate * std::fmod(t, state->segmentSeconds) + state->startSample;
        } else {
            position = k - step * (n - 1 - j);
            if (position < low && loop) position = (high + 1) - (low - position);
            if (position < low) position = none;
        }
        outputPositions[static_cast<size_t>(j)] = position;
    }
    const float volume = voice->GetVolume();
    const float pan = voice->GetPanStereo();
    const float leftGain = volume * (pan > 0 ? 1 - pan : 1);
    const float rightGain = volume * (pan < 0 ? 1 + pan : 1);
    std::vector<float> samples;
    int32_t j = 0;
    while (j < n) {
        if (std::isnan(outputPositions[static_cast<size_t>(j)])) {
            ++j;
            continue;
        }
        const int32_t runStart = j;
        const double firstPosition = outputPositions[static_cast<size_t>(j)];
        ++j;
        while (j < n) {
            const double x = outputPositions[static_cast<size_t>(j)];
            if (std::isnan(x) || x < outputPositions[static_cast<size_t>(j - 1)] || x >= firstPosition + 16384) break;
            ++j;
        }
        const auto first = static_cast<int32_t>(std::max(std::floor(firstPosition), 0.0));
        const auto last = static_cast<int32_t>(
            std::min(std::floor(outputPositions[static_cast<size_t>(j - 1)]) + 1, static_cast<double>(frames - 1)));
        if (last < first) continue;
        samples.resize(static_cast<size_t>(channels) * (last - first + 1));
        if (!clip->GetData(samples, first)) continue;
        for (int32_t at = runStart; at < j; ++at) {
            const double x = outputPositions[static_cast<size_t>(at)];
            const int32_t i = static_cast<int32_t>(std::floor(x)) - first;
            if (i < 0 || i > last - first) continue;
            const int32_t i2 = std::min(i + 1, last - first);
            const auto t = static_cast<float>(x - std::floor(x));
            const auto sample = [&](int32_t frame, int32_t channel) {
                return samples[static_cast<size_t>(frame) * channels + channel];
            };
            const float s0 = sample(i, 0) + (sample(i2, 0) - sample(i, 0)) * t;
            if (channels == 1) {
                left[static_cast<size_t>(at)] += s0 * leftGain;
                right[static_cast<size_t>(at)] += s0 * rightGain;
            } else {
                const float s1 = sample(i, 1) + (sample(i2, 1) - sample(i, 1)) * t;
                left[static_cast<size_t>(at)] += s0 * leftGain;
                right[static_cast<size_t>(at)] += s1 * rightGain;
            }
        }
    }
}
