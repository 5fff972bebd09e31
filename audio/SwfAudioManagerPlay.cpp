// The sound manager's start, scheduling, per-frame and stop paths, and the clips it makes.

#include <algorithm>
#include <cmath>

#include "audio/SwfAudioManager.h"
#include "audio/mixer/AudioMixer.h"
#include "base/core/DescribeException.h"
#include "base/core/Exception.h"
#include "host/log/Log.h"
#include "player/diagnostics/SwfDiagnostics.h"
#include "swf/SwfMovie.h"
#include "swf/SwfTimeline.h"
#include "swf/media/SwfSoundRecords.h"

namespace {

bool Alive(const SwfAudioManager::VoiceRef& voice) { return voice && voice->IsAlive(); }

void DestroyClip(const std::shared_ptr<AudioClip>& clip) {
    if (clip && clip->IsAlive()) clip->Destroy();
}

std::shared_ptr<SwfSoundCharacter> FindSound(const std::shared_ptr<SwfMovie>& movie, uint16_t id) {
    if (!movie) return nullptr;
    return std::dynamic_pointer_cast<SwfSoundCharacter>(movie->GetCharacter(id));
}

std::string Id(uint16_t id) { return std::to_string(id); }

// Music plays at least 8 seconds, or at least 3 seconds when looped.
bool IsMusic(double seconds, int32_t loops) { return seconds >= 8.0 || (loops > 1 && seconds >= 3.0); }

// One mixing block at 44100 Hz: a virtual-time sound ends that much early, on the frame
// where the device would have ended it.
constexpr double kVirtualEndSlack = 2048.0 / 44100.0 + 0.000000001;

// The duration of the last application frame, which bounds how far a looping voice may
// have wrapped between two updates.
double lastFrameSeconds = 1.0 / 30.0;

}  // namespace

// ================================================================ clips of sound characters

std::shared_ptr<AudioClip> SwfAudioManager::GetSoundClip(uint16_t soundId, bool allowStreaming) {
    (void)allowStreaming;  // the streaming routes of short MP3 sounds are not built: they decode whole
    if (std::shared_ptr<AudioClip>* cached = decodedClips.FindValue(soundId)) {
        std::shared_ptr<AudioClip> clip = *cached;
        if (IsUsableClip(clip)) return clip;
        decodedClips.Remove(soundId);
        DestroyClip(clip);
        failedSoundIds.Add(soundId);
        return nullptr;
    }
    if (failedSoundIds.Contains(soundId)) return nullptr;
    const std::shared_ptr<SwfSoundCharacter> sound = FindSound(movie, soundId);
    if (!sound) {
        failedSoundIds.Add(soundId);
        return nullptr;
    }
    const bool mp3 = sound->format == SwfSoundFormat::Mp3;
    const auto beginBackground = [&] {
        if (!mp3Loader->IsDecoding(soundId) && !mp3Loader->BeginSound(sound)) failedSoundIds.Add(soundId);
    };
    if (mp3 && sound->sampleRate > 0 && sound->sampleCount != 0 &&
        static_cast<double>(sound->sampleCount) / sound->sampleRate > 8.0 && !asyncFailedSoundIds.Contains(soundId)) {
        beginBackground();
        return nullptr;
    }
    std::string reason;
    std::shared_ptr<DecodedSound> decoded;
    try {
        decoded = SwfSoundDecoding::DecodeSound(sound.get(), reason);
    } catch (const std::exception& error) {
        failedSoundIds.Add(soundId);
        Warn("Sound " + Id(soundId) + " failed to decode: " + DescribeException(error) + ": " + error.what());
        return nullptr;
    }
    if (!decoded) {
        if (mp3 && !asyncFailedSoundIds.Contains(soundId)) {
            beginBackground();
            return nullptr;
        }
        failedSoundIds.Add(soundId);
        Warn("Sound " + Id(soundId) + " was not played because " + reason + ".");
        return nullptr;
    }
    const auto sampleCount = static_cast<int32_t>(std::min<size_t>(decoded->samples.size(), INT32_MAX));
    const int32_t frames = decoded->channels >= 1 ? sampleCount / decoded->channels : 0;
    if (decoded->channels < 1 || frames < 1 || decoded->sampleRate < 1 ||
        static_cast<int64_t>(decoded->channels) * frames > sampleCount) {
        failedSoundIds.Add(soundId);
        Warn("Sound " + Id(soundId) + " decoded to no usable PCM samples.");
        return nullptr;
    }
    std::vector<float> samples = std::move(decoded->samples);
    samples.resize(static_cast<size_t>(decoded->channels) * frames);
    std::shared_ptr<AudioClip> clip;
    try {
        clip = AudioClip::CreateFromFloat("SwfSound" + Id(soundId), std::move(samples), decoded->channels,
                                          decoded->sampleRate);
        if (!IsUsableClip(clip)) throw InvalidOperationException("the decoded PCM samples were rejected.");
    } catch (const std::exception& error) {
        DestroyClip(clip);
        failedSoundIds.Add(soundId);
        Warn("Sound " + Id(soundId) + " could not create an AudioClip: " + error.what());
        return nullptr;
    }
    decodedClips.Set(soundId, clip);
    return clip;
}

std::shared_ptr<AudioClip> SwfAudioManager::CreateClipFromPcm16(uint16_t soundId, std::vector<int16_t> pcm,
                                                                int32_t channels, int32_t rate) {
    std::shared_ptr<AudioClip> clip;
    try {
        clip = AudioClip::CreateFromPcm16("SwfSound" + Id(soundId), std::move(pcm), channels, rate);
        if (!IsUsableClip(clip)) throw InvalidOperationException("the decoded PCM samples were rejected.");
    } catch (const std::exception& error) {
        DestroyClip(clip);
        failedSoundIds.Add(soundId);
        Warn("Sound " + Id(soundId) + " could not create an AudioClip: " + error.what());
        return nullptr;
    }
    decodedClips.Set(soundId, clip);
    return clip;
}

void SwfAudioManager::OnLoaderClip(uint16_t soundId, const std::shared_ptr<AudioClip>& clip) {
    if (rootObject && rootObject->IsAlive() && IsUsableClip(clip)) {
        decodedClips.Set(soundId, clip);
        StartWaitingChannels(soundId, clip);
        return;
    }
    DestroyClip(clip);
    failedSoundIds.Add(soundId);
    Warn("Sound " + Id(soundId) + " decoded to an empty or invalid clip.");
}

double SwfAudioManager::GetDeclaredSoundLengthMs(uint16_t soundId) const {
    const std::shared_ptr<SwfSoundCharacter> sound = FindSound(movie, soundId);
    double x = 0;
    if (sound && sound->sampleRate > 0 && sound->sampleCount != 0)
        x = static_cast<double>(sound->sampleCount) * 1000.0 / sound->sampleRate;
    return RoundMilliseconds(x);
}

double SwfAudioManager::GetSoundLengthMs(uint16_t soundId) {
    const double declared = GetDeclaredSoundLengthMs(soundId);
    if (declared > 0) return declared;
    const std::shared_ptr<AudioClip> clip = GetSoundClip(soundId, false);
    if (IsUsableClip(clip)) return RoundMilliseconds(static_cast<double>(clip->GetLength()) * 1000.0);
    return GetDeclaredSoundLengthMs(soundId);
}

// ================================================================ clips from outside data

std::shared_ptr<IDisposableHandle> SwfAudioManager::BeginDecodeExternalMp3(
    const std::vector<uint8_t>& bytes, std::function<void(std::shared_ptr<AudioClip>)> onDecoded,
    std::function<void(const std::string&)> onError) {
    if (!onDecoded) {
        if (onError) onError("no completion callback was supplied");
        return nullptr;
    }
    if (!rootObject || !rootObject->IsAlive()) {
        if (onError) onError("the audio manager is unavailable");
        return nullptr;
    }
    const std::string name = "external_" + std::to_string(++externalClipCounter);
    auto completion = [this, onDecoded, onError](std::shared_ptr<AudioClip> clip) {
        if (rootObject && rootObject->IsAlive() && IsUsableClip(clip)) {
            ownedClips.Add(clip);
            if (onDecoded) onDecoded(clip);
            return;
        }
        DestroyClip(clip);
        const std::string reason = "decoded to an empty or invalid AudioClip";
        Warn("An externally loaded MP3 " + reason + ".");
        if (onError) onError(reason);
    };
    return mp3Loader->DecodeRaw(name, bytes, completion, onError);
}

std::shared_ptr<AudioClip> SwfAudioManager::CreatePcmClip(std::vector<float> samples, int32_t channels,
                                                          int32_t frequency) {
    if (!rootObject || !rootObject->IsAlive() || samples.empty() || channels < 1 || frequency < 1) return nullptr;
    const size_t frames = samples.size() / static_cast<size_t>(channels);
    if (frames < 1 || frames > INT32_MAX) return nullptr;
    samples.resize(frames * static_cast<size_t>(channels));
    auto clip = AudioClip::Create("Vorbelin NetStream audio", static_cast<int32_t>(frames), channels, frequency, false);
    clip->SetData(samples, 0);
    ownedClips.Add(clip);
    return clip;
}

void SwfAudioManager::DecodeStreamAsset(const std::shared_ptr<StreamAsset>& asset) {
    if (!asset || !asset->source) return;
    const SwfStreamingSound& source = *asset->source;
    const int32_t format = source.streamHeader ? source.streamHeader->format : SwfSoundFormat::UncompressedNativeEndian;
    if (format == SwfSoundFormat::Mp3) {
        const std::string name = "t" + std::to_string(streamAssets.Count());
        std::weak_ptr<StreamAsset> weak = asset;
        mp3Loader->DecodeRaw(name, *source.streamBytes, [this, weak](std::shared_ptr<AudioClip> clip) {
            std::shared_ptr<StreamAsset> target = weak.lock();
            if (target && rootObject && rootObject->IsAlive() && IsUsableClip(clip)) {
                target->clip = clip;
                return;
            }
            DestroyClip(clip);
            Warn("A streaming MP3 decoded to an empty or invalid clip.");
        }, nullptr);
        return;
    }
    std::string reason;
    std::shared_ptr<DecodedSound> decoded = source.decodedSound;
    if (!decoded) {
        SwfSoundCharacter sound(0);
        if (source.streamHeader) {
            sound.format = source.streamHeader->format;
            sound.sampleRate = source.streamHeader->sampleRate;
            sound.is16Bit = source.streamHeader->is16Bit;
            sound.isStereo = source.streamHeader->isStereo;
        }
        sound.sampleCount = static_cast<uint32_t>(std::max(source.totalSamples, 0));
        sound.data = source.streamBytes;
        decoded = SwfSoundDecoding::DecodeSound(&sound, reason);
    }
    if (!decoded || decoded->channels < 1 || decoded->samples.size() < static_cast<size_t>(decoded->channels) ||
        decoded->sampleRate < 1) {
        Warn("A streaming soundtrack could not be decoded: " + reason + ".");
        return;
    }
    const size_t frames = decoded->samples.size() / static_cast<size_t>(decoded->channels);
    std::shared_ptr<AudioClip> clip;
    try {
        if (frames > INT32_MAX) throw InvalidOperationException("the decoded stream samples were rejected.");
        clip = AudioClip::Create("SwfStream", static_cast<int32_t>(frames), decoded->channels, decoded->sampleRate, false);
        const std::span<const float> samples(decoded->samples.data(), frames * decoded->channels);
        if (!IsUsableClip(clip) || !clip->SetData(samples, 0))
            throw InvalidOperationException("the decoded stream samples were rejected.");
        asset->clip = clip;
    } catch (const std::exception& error) {
        DestroyClip(clip);
        Warn(std::string("A streaming soundtrack could not create an AudioClip: ") + error.what());
    }
}

// ================================================================ starting

int32_t SwfAudioManager::ToClipSamples(uint32_t position44, int32_t rate) {
    if (position44 == 0 || rate <= 0) return 0;
    const int64_t value = static_cast<int64_t>(position44) * rate / 44100;
    return value >= INT32_MAX ? INT32_MAX : static_cast<int32_t>(value);
}

void SwfAudioManager::StartTimelineSound(uint16_t soundId, const std::shared_ptr<SwfSoundInfo>& info) {
    if (!soundEnabled) return;
    if (info && info->syncStop) {
        StopSoundId(soundId);
        return;
    }
    if (info && info->syncNoMultiple) {
        if (const std::vector<VoiceRef>* list = voicesBySoundId.FindValue(soundId))
            for (const VoiceRef& voice : *list)
                if (IsVoiceBusy(voice)) return;
        if (mp3Loader->HasHeldStarts(soundId)) return;
    }
    const std::shared_ptr<AudioClip> clip = GetSoundClip(soundId, true);
    if (!clip) {
        if (mp3Loader->IsDecoding(soundId)) mp3Loader->HoldStart(soundId, info);
        return;
    }
    int32_t loops = 1;
    if (info && info->hasLoops) loops = info->loopCount;
    if (loops == 0) return;
    const int32_t lead = LeadIn(clip);
    const bool alive = clip->IsAlive();
    const int32_t rate = alive ? clip->GetFrequency() : 0;
    int64_t first = lead + (info && info->hasInPoint ? ToClipSamples(info->inPoint, rate) : 0);
    int64_t last = info && info->hasOutPoint ? static_cast<int64_t>(ToClipSamples(info->outPoint, rate)) + lead
                                             : GetSoundEndSample(soundId, clip);
    const int64_t top = std::max(static_cast<int64_t>(alive ? clip->GetLengthFrames() : 0) - 1, int64_t{0});
    first = std::clamp<int64_t>(first, 0, top);
    last = std::clamp<int64_t>(last, 0, top);
    if (last < first) return;
    const VoiceRef voice = AcquireVoice();
    if (!voice) return;
    voice->SetClip(clip);
    bool music = false;
    if (alive && rate >= 1) music = IsMusic(static_cast<double>(last - first + 1) / rate, loops);
    SetVoiceMusic(voice, music);
    voice->SetVolume(BaseGain(voice));
    voice->SetPanStereo(masterPan);
    const std::vector<SwfSoundEnvelopePoint>* envelope = info && info->envelope ? &*info->envelope : nullptr;
    StartVoice(soundId, voice, static_cast<int32_t>(first), static_cast<int32_t>(last), loops, false, envelope,
               std::numeric_limits<double>::quiet_NaN());
}

SwfSoundChannel* SwfAudioManager::NewChannel(uint16_t soundId, float offset, int32_t loops, float volume, float pan,
                                             GcObject* target, std::function<void()> completion) {
    SwfSoundChannel* channel = GcNew<SwfSoundChannel>(this, soundId, offset, loops, volume, pan, target);
    if (completion) channel->completed.Add([completion](SwfSoundChannel*) { completion(); });
    liveChannels.Add(channel);
    return channel;
}

SwfSoundChannel* SwfAudioManager::PlaySoundById(uint16_t soundId, float startOffsetSeconds, int32_t loops,
                                                float volume, float pan, GcObject* target,
                                                std::function<void()> completion) {
    SwfSoundChannel* channel = NewChannel(soundId, startOffsetSeconds, loops, volume, pan, target, std::move(completion));
    if (useVirtualTime) channel->virtualStartTime = virtualClock;
    if (soundEnabled && loops > 0) {
        if (const std::shared_ptr<AudioClip> clip = GetSoundClip(soundId, true)) {
            PlayChannelClip(channel, clip);
            return channel;
        }
        if (mp3Loader->IsDecoding(soundId)) {
            waitingChannels.GetOrAddDefault(soundId).push_back(channel);
            return channel;
        }
    }
    FinishChannel(channel, false, 0);
    return channel;
}

SwfSoundChannel* SwfAudioManager::StartSound(const std::shared_ptr<AudioClip>& clip, float startOffsetSeconds,
                                             int32_t loops, float volume, float pan, GcObject* target,
                                             std::function<void()> completion) {
    SwfSoundChannel* channel = NewChannel(0, startOffsetSeconds, loops, volume, pan, target, std::move(completion));
    if (soundEnabled && loops > 0 && clip && ownedClips.Contains(clip) && IsUsableClip(clip))
        PlayChannelClip(channel, clip);
    else
        FinishChannel(channel, false, 0);
    return channel;
}

int32_t SwfAudioManager::CountWaitingChannels() const {
    int32_t count = 0;
    for (const auto& [id, list] : waitingChannels) count += static_cast<int32_t>(list.size());
    return count;
}

void SwfAudioManager::DropOrphanedWaitingChannels() {
    if (waitingChannels.IsEmpty()) return;
    std::vector<uint16_t> orphaned;
    for (const auto& [id, list] : waitingChannels)
        if (!mp3Loader->IsDecoding(id) && !decodedClips.ContainsKey(id)) orphaned.push_back(id);
    for (uint16_t id : orphaned) {
        std::vector<SwfSoundChannel*> list;
        if (std::vector<SwfSoundChannel*>* found = waitingChannels.FindValue(id)) list = std::move(*found);
        waitingChannels.Remove(id);
        for (SwfSoundChannel* channel : list) FinishChannel(channel, false, 0);
    }
}

// ================================================================ scheduling

void SwfAudioManager::TrackSoundVoice(uint16_t soundId, const VoiceRef& voice) {
    voicesBySoundId.GetOrAddDefault(soundId).push_back(voice);
}

void SwfAudioManager::ForgetVoiceInSoundTable(const VoiceRef& voice) {
    std::vector<uint16_t> emptied;
    for (auto& [id, list] : voicesBySoundId) {
        list.erase(std::remove(list.begin(), list.end(), voice), list.end());
        if (list.empty()) emptied.push_back(id);
    }
    for (uint16_t id : emptied) voicesBySoundId.Remove(id);
}

void SwfAudioManager::PlayChannelClip(SwfSoundChannel* channel, const std::shared_ptr<AudioClip>& clip) {
    if (!channel || !channel->active || !IsUsableClip(clip)) {
        FinishChannel(channel, false, 0);
        return;
    }
    const int32_t lead = LeadIn(clip);
    const int32_t end = GetSoundEndSample(channel->soundId, clip);
    const float frequency = static_cast<float>(clip->GetFrequency());
    const auto offset = static_cast<int64_t>(std::nearbyint(frequency * channel->startOffsetSeconds));
    const int64_t start =
        std::clamp<int64_t>(lead + offset, 0, std::max<int64_t>(clip->GetLengthFrames() - 1, 0));
    if (frequency * channel->startOffsetSeconds >= static_cast<float>(end - lead + 1)) {
        FinishChannel(channel, true, static_cast<double>(clip->GetLength()) * 1000.0);
        return;
    }
    const VoiceRef voice = AcquireVoice();
    if (!voice) {
        FinishChannel(channel, false, 0);
        return;
    }
    voice->SetClip(clip);
    channel->voice = voice;
    channel->waitingForClip = false;
    const std::shared_ptr<SwfSoundCharacter> sound = channel->soundId ? FindSound(movie, channel->soundId) : nullptr;
    if (sound && sound->sampleRate > 0 && sound->sampleCount != 0) {
        channel->declaredDurationMs = static_cast<double>(sound->sampleCount) * 1000.0 / sound->sampleRate;
        channel->durationMs = std::floor(channel->declaredDurationMs + 0.5);
    } else if (clip->IsAlive()) {
        channel->durationMs = RoundMilliseconds(static_cast<double>(clip->GetLength()) * 1000.0);
    }
    channelByVoice.Set(voice, channel);
    const double seconds = static_cast<double>(end - start + 1) / clip->GetFrequency();
    SetVoiceMusic(voice, IsMusic(seconds, channel->loops));
    ApplyChannelGains(channel);
    StartVoice(channel->soundId, voice, static_cast<int32_t>(start), end, channel->loops, true, nullptr,
               channel->virtualStartTime);
}

void SwfAudioManager::StartVoice(uint16_t soundId, const VoiceRef& voice, int32_t startSample, int32_t endSample,
                                 int32_t loops, bool forceState, const std::vector<SwfSoundEnvelopePoint>* envelope,
                                 double requestedVirtualStart) {
    const std::shared_ptr<AudioClip> clip = voice->GetClip();
    const bool hasEnvelope = envelope && !envelope->empty();
    const bool needState = forceState || useVirtualTime || loops > 1 || hasEnvelope ||
                           (clip && endSample < clip->GetLengthFrames() - 1);
    std::shared_ptr<EventVoiceState> state;
    if (needState) {
        state = std::make_shared<EventVoiceState>();
        state->startSample = startSample;
        state->endSample = endSample;
        state->loops = std::max(loops, 1);
        state->playsLeft = loops;
        state->lastSample = startSample;
        state->virtualStart = std::isnan(requestedVirtualStart) || requestedVirtualStart > virtualClock
                                  ? virtualClock
                                  : requestedVirtualStart;
        const int64_t span = static_cast<int64_t>(endSample) - startSample + 1;
        if (span > 0 && clip && clip->IsAlive() && clip->GetFrequency() >= 1)
            state->segmentSeconds = static_cast<double>(span) / clip->GetFrequency();
        voiceStates.Set(voice, state);
        if (AudioTraceEnabled()) {
            std::string rate = clip ? std::to_string(clip->IsAlive() ? clip->GetFrequency() : 0) : std::string();
            Log(0, "[audio] start sound " + Id(soundId) + " samples " + std::to_string(startSample) + ".." +
                       std::to_string(endSample) + " @" + rate + " plays " + std::to_string(loops) + " virtual " +
                       FormatFixed(state->virtualStart, 4) + " now " + FormatFixed(virtualClock, 4) + " segment " +
                       FormatFixed(state->segmentSeconds, 4));
        }
    }
    ApplyEnvelope(voice, envelope, state.get());
    voice->SetLoop(loops > 1);
    voice->SetTimeSamples(startSample);
    const bool constantEnvelope = !hasEnvelope || (state && state->constantEnvelope);
    const float pitch = voice->GetPitch();
    if (loops < 2 || startSample != 0 || !clip) {
        voice->Play();
    } else if (static_cast<int64_t>(endSample) + 1 == clip->GetLengthFrames() && pitch > 0 && std::isfinite(pitch) &&
               constantEnvelope && clip->GetFrequency() > 0) {
        const double now = AudioMixer::Instance().GetDspTime();
        const double end = now + static_cast<double>(loops) * clip->GetLengthFrames() /
                                     (static_cast<double>(clip->GetFrequency()) * pitch);
        voice->PlayScheduled(now);
        voice->SetScheduledEndTime(end);
        if (state) state->scheduledEnd = end;
    } else {
        voice->Play();
    }
    if (AudioTraceEnabled()) LogVoiceState("played sound " + Id(soundId) + " from " + std::to_string(startSample), voice);
    TrackSoundVoice(soundId, voice);
}

void SwfAudioManager::StartWaitingChannels(uint16_t soundId, const std::shared_ptr<AudioClip>& clip) {
    std::vector<SwfSoundChannel*>* found = waitingChannels.FindValue(soundId);
    if (!found) return;
    const std::vector<SwfSoundChannel*> list = *found;
    waitingChannels.Remove(soundId);
    for (SwfSoundChannel* channel : list)
        if (channel && channel->active) PlayChannelClip(channel, clip);
}

void SwfAudioManager::ReleaseVoice(const VoiceRef& voice, bool natural, double positionMs) {
    if (!voice) return;
    std::shared_ptr<EventVoiceState> state;
    voiceStates.TryGetValue(voice, state);
    if (AudioTraceEnabled() && state) {
        const std::shared_ptr<AudioClip> clip = voice->GetClip();
        Log(0, "[audio] release voice " + (clip ? clip->GetName() : std::string("-")) +
                   " natural=" + (natural ? "True" : "False") + " deferred=False at " +
                   std::to_string(voice->IsAlive() ? voice->GetTimeSamples() : -1) + " of " +
                   std::to_string(state->startSample) + ".." + std::to_string(state->endSample));
    }
    voiceStates.Remove(voice);
    ForgetVoiceInSoundTable(voice);
    SwfSoundChannel* channel = nullptr;
    if (channelByVoice.TryGetValue(voice, channel)) {
        channelByVoice.Remove(voice);
        if (channel) {
            liveChannels.Remove(channel);
            channel->Finish(natural, positionMs);
        }
    }
}

bool SwfAudioManager::GetVirtualPositionMs(const VoiceRef& voice, double& positionMs) const {
    positionMs = 0;
    if (!Alive(voice)) return false;
    const std::shared_ptr<AudioClip> clip = voice->GetClip();
    if (!clip || !clip->IsAlive() || clip->GetFrequency() <= 0) return false;
    const std::shared_ptr<EventVoiceState>* found = voiceStates.FindValue(voice);
    if (!found || !*found || !useVirtualTime) return false;
    const EventVoiceState& state = **found;
    const double elapsed = std::max(virtualClock - state.virtualStart, 0.0);
    double phase = 0;
    if (state.segmentSeconds > 0)
        phase = std::fmod(std::min(state.loops * state.segmentSeconds, elapsed), state.segmentSeconds);
    positionMs = RoundMilliseconds(
        (static_cast<double>(state.startSample - LeadIn(clip)) / clip->GetFrequency() + phase) * 1000.0);
    return true;
}

// ================================================================ per frame

void SwfAudioManager::Update(float dt) {
    if (dt > 0) lastFrameSeconds = dt;
    if (useVirtualTime && dt > 0) virtualClock += dt;
    mp3Loader->Update();
    DropOrphanedWaitingChannels();
    UpdateVoices();
    const int32_t generation = GainChanges();
    if (generation != gainGeneration) {
        gainGeneration = generation;
        ReapplyVoiceGains();
    }
}

void SwfAudioManager::UpdateVoices() {
    if (voiceStates.IsEmpty()) return;
    std::vector<VoiceRef> ended = std::move(scratchVoices);
    ended.clear();
    const double dspNow = AudioMixer::Instance().GetDspTime();
    for (auto& [voice, statePointer] : voiceStates) {
        if (!statePointer) continue;
        EventVoiceState& state = *statePointer;
        const bool alive = Alive(voice);
        const std::shared_ptr<AudioClip> clip = alive ? voice->GetClip() : nullptr;
        if (useVirtualTime) {
            if (!alive || !clip ||
                virtualClock - state.virtualStart >= state.loops * state.segmentSeconds - kVirtualEndSlack) {
                if (AudioTraceEnabled())
                    Log(0, "[audio] end at virtual " + FormatFixed(virtualClock, 4) + " started " +
                               FormatFixed(state.virtualStart, 4));
                if (alive) voice->Stop();
                ended.push_back(voice);
            }
            continue;
        }
        if (alive && clip && voice->IsPlaying()) {
            const int32_t pos = voice->GetTimeSamples();
            const int32_t samples = clip->IsAlive() ? clip->GetLengthFrames() : 0;
            const int32_t frequency = clip->IsAlive() ? clip->GetFrequency() : 0;
            const float pitch = voice->GetPitch();
            if (state.scheduledEnd > 0) {
                const double remaining = std::max(state.scheduledEnd - dspNow, 0.0);
                const double plays =
                    samples > 0 ? std::ceil(pitch * remaining * frequency / samples) : 1.0;
                state.playsLeft = static_cast<int32_t>(std::max(1.0, std::min(plays, 2147483647.0)));
                state.lastSample = pos;
                continue;
            }
            const bool wrapped = voice->GetLoop() && pos < state.lastSample &&
                                 state.lastSample + (2 * lastFrameSeconds + 0.05) * std::fabs(pitch) * frequency >=
                                     state.endSample;
            const bool passEnded = pos > state.endSample || (wrapped && state.endSample >= samples - 1);
            if (!passEnded) {
                state.lastSample = pos;
                if (!state.envelopeTimes.empty()) ApplyEnvelopeGains(voice, state);
                continue;
            }
            if (AudioTraceEnabled())
                Log(0, "[audio] loop end of " + clip->GetName() + " read " + std::to_string(pos) + " after " +
                           std::to_string(state.lastSample) + ", plays left " + std::to_string(state.playsLeft - 1));
            state.playsLeft -= 1;
            if (state.playsLeft < 1) {
                voice->Stop();
                ended.push_back(voice);
                continue;
            }
            voice->SetTimeSamples(state.startSample);
            state.lastSample = state.startSample;
            if (!state.envelopeTimes.empty() && frequency > 0) {
                const int64_t span = static_cast<int64_t>(state.endSample) - state.startSample + 1;
                state.envelopeTimeBase += span > 0 ? static_cast<double>(span) / frequency : 0.0;
                ApplyEnvelopeGains(voice, state);
            }
            continue;
        }
        if (alive && AudioTraceEnabled())
            LogVoiceState("voice ended at sample " + std::to_string(voice->GetTimeSamples()) + " of " +
                              std::to_string(state.startSample) + ".." + std::to_string(state.endSample),
                          voice);
        ended.push_back(voice);
    }
    for (const VoiceRef& voice : ended) ReleaseVoice(voice, true, GetVoiceSoundLengthMs(voice));
    ended.clear();
    scratchVoices = std::move(ended);
}

// ================================================================ stopping

void SwfAudioManager::StopChannel(SwfSoundChannel* channel) {
    if (!channel || !channel->active) return;
    if (channel->waitingForClip) {
        if (std::vector<SwfSoundChannel*>* list = waitingChannels.FindValue(channel->soundId)) {
            list->erase(std::remove(list->begin(), list->end(), channel), list->end());
            if (list->empty()) waitingChannels.Remove(channel->soundId);
        }
    }
    if (const VoiceRef voice = channel->voice) {
        voice->Stop();
        ReleaseVoice(voice, false, 0);
        FinishChannel(channel, false, 0);  // a voice no longer linked leaves the channel to end here
    } else {
        FinishChannel(channel, false, 0);
    }
}

void SwfAudioManager::StopSoundId(uint16_t soundId) {
    mp3Loader->DropHeldStarts(soundId);
    if (std::vector<SwfSoundChannel*>* waiting = waitingChannels.FindValue(soundId)) {
        const std::vector<SwfSoundChannel*> list = *waiting;
        for (SwfSoundChannel* channel : list) StopChannel(channel);
    }
    if (std::vector<VoiceRef>* found = voicesBySoundId.FindValue(soundId)) {
        const std::vector<VoiceRef> list = *found;
        for (const VoiceRef& voice : list) {
            if (!Alive(voice)) continue;
            voice->Stop();
            ReleaseVoice(voice, false, 0);
        }
    }
    voicesBySoundId.Remove(soundId);
}

void SwfAudioManager::StopTargetSounds(GcObject* target, const std::u16string& targetPath, int32_t targetKey) {
    if (!target || liveChannels.IsEmpty()) return;
    std::vector<SwfSoundChannel*> list;
    for (SwfSoundChannel* channel : liveChannels) list.push_back(channel);
    for (SwfSoundChannel* channel : list) {
        if (!channel) continue;
        if (channel->target == target ||
            (channel->targetKey == targetKey && !channel->targetPath.empty() && channel->targetPath == targetPath))
            StopChannel(channel);
    }
}

void SwfAudioManager::StopAllSounds() {
    if (AudioTraceEnabled())
        Log(0, "[audio] stop all sounds (" + std::to_string(liveChannels.Count()) + " channels, " +
                   std::to_string(voiceStates.Count()) + " voices)");
    if (mp3Loader) mp3Loader->ClearHeldStarts();
    std::vector<SwfSoundChannel*> list;
    for (SwfSoundChannel* channel : liveChannels) list.push_back(channel);
    for (SwfSoundChannel* channel : list) StopChannel(channel);
    for (const VoiceRef& voice : voices)
        if (Alive(voice)) voice->Stop();
    voicesBySoundId.Clear();
    voiceStates.Clear();
    scratchVoices.clear();
    channelByVoice.Clear();
    liveChannels.Clear();
    waitingChannels.Clear();
    for (const auto& [clip, stream] : streamVoices)
        if (stream && Alive(stream->voice)) stream->voice->Stop();
}

void SwfAudioManager::StopSound(const std::shared_ptr<AudioClip>& clip) {
    if (!clip || !ownedClips.Contains(clip)) return;
    ownedClips.Remove(clip);
    std::vector<SwfSoundChannel*> list;
    for (SwfSoundChannel* channel : liveChannels) list.push_back(channel);
    for (SwfSoundChannel* channel : list)
        if (channel && Alive(channel->voice) && channel->voice->GetClip() == clip) StopChannel(channel);
    DestroyClip(clip);
}

// ================================================================ stream sound

void SwfAudioManager::StartStreamVoice(GcObject* clip, const std::shared_ptr<const SwfTimeline>& timeline) {
    if (!clip || !timeline || !timeline->soundStreamHead || streamVoices.ContainsKey(clip)) return;
    std::shared_ptr<StreamAsset> asset;
    if (!streamAssets.TryGetValue(timeline.get(), asset) || !asset) {
        asset = std::make_shared<StreamAsset>();
        asset->source = SwfStreamingSound::Decode(timeline.get(), timeline->soundStreamHead);
        streamAssets.Set(timeline.get(), asset);
        DecodeStreamAsset(asset);
    }
    auto stream = std::make_shared<StreamVoice>();
    stream->asset = asset;
    streamVoices.Set(clip, stream);
}

void SwfAudioManager::PlayStreamAtFrame(GcObject* clip, int32_t frame) {
    std::shared_ptr<StreamVoice> stream;
    if (!soundEnabled || !clip || !streamVoices.TryGetValue(clip, stream) || !stream || !stream->asset) return;
    const std::shared_ptr<AudioClip> audio = stream->asset->clip;
    float time = 0;
    if (!IsUsableClip(audio) || !stream->asset->source || !stream->asset->source->TryGetBlockTime(frame, time)) return;
    const float length = audio->GetLength();
    if (time >= length - 0.02f) return;
    if (!stream->voice) stream->voice = CreateVoice();
    const VoiceRef& voice = stream->voice;
    if (!Alive(voice)) return;
    voice->SetClip(audio);
    voice->SetVolume(std::clamp(volumeFactor * masterVolume, 0.0f, 1.0f) * MusicGain());
    voice->SetPanStereo(masterPan);
    voice->SetLoop(false);
    voice->SetTime(std::clamp(time, 0.0f, std::max(length - 0.01f, 0.0f)));
    voice->Play();
    if (AudioTraceEnabled()) LogVoiceState("played stream at frame " + std::to_string(frame), voice);
}

void SwfAudioManager::StopStreamVoice(GcObject* clip) {
    std::shared_ptr<StreamVoice> stream;
    if (!clip || !streamVoices.TryGetValue(clip, stream)) return;
    if (stream && stream->voice) {
        stream->voice->Stop();
        if (std::shared_ptr<GameObject> object = stream->voice->GetGameObject())
            if (object->IsAlive()) object->Destroy();
    }
    streamVoices.Remove(clip);
}

double SwfAudioManager::GetStreamLag(GcObject* clip, int32_t frame) const {
    const double none = std::numeric_limits<double>::quiet_NaN();
    std::shared_ptr<StreamVoice> stream;
    if (!clip || !streamVoices.TryGetValue(clip, stream) || !stream || !Alive(stream->voice)) return none;
    float time = 0;
    if (!stream->voice->IsPlaying() || !stream->asset || !stream->asset->source ||
        !stream->asset->source->TryGetBlockTime(frame, time))
        return none;
    return static_cast<double>(stream->voice->GetTime()) - time;
}
