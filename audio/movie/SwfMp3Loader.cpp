#include "audio/movie/SwfMp3Loader.h"

#include <chrono>
#include <cmath>
#include <cstring>

#include "audio/codecs/Mp3FrameScan.h"
#include "audio/mixer/AudioClipRequest.h"
#include "audio/codecs/SwfSoundDecoding.h"
#include "base/core/DescribeException.h"
#include "base/core/Exception.h"
#include "player/diagnostics/SwfDiagnostics.h"
#include "swf/media/SwfSoundRecords.h"

namespace Audio {

namespace {

double SteadySeconds() {
    static const auto start = std::chrono::steady_clock::now();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

bool Usable(const std::shared_ptr<AudioClip>& clip) {
    return clip && clip->IsAlive() && clip->GetLengthFrames() >= 1 && clip->GetChannels() >= 1 &&
           clip->GetFrequency() >= 1 && clip->GetLength() > 0;
}

void DestroyClip(const std::shared_ptr<AudioClip>& clip) {
    if (clip && clip->IsAlive()) clip->Destroy();
}

std::string Describe(const std::exception& error) { return DescribeException(error) + ": " + error.what(); }

std::shared_ptr<DodadWebRequest> MakeRequest(const std::vector<uint8_t>& frames, bool stream) {
    auto request = DodadWebRequest::CreateForAudioClip(frames, DodadWebRequest::AudioTypeMpeg);
    if (auto handler = std::dynamic_pointer_cast<DownloadHandlerAudioClip>(request->GetDownloadHandler()))
        handler->stream = stream;
    return request;
}

}  // namespace

std::function<double()> SwfMp3Loader::frameClock = SteadySeconds;

SwfMp3Loader::SwfMp3Loader(std::shared_ptr<SwfDiagnostics> diagnostics)
    : diagnostics(std::move(diagnostics)), lifetimeToken(std::make_shared<SwfMp3Loader*>(this)) {}

SwfMp3Loader::~SwfMp3Loader() {
    lifetimeToken.reset();
    if (!disposed) Dispose();
}

void SwfMp3Loader::Warn(const std::string& text) const {
    if (diagnostics) diagnostics->ReportWarning(SwfDiagnostics::Category::Audio, text);
}

bool SwfMp3Loader::BeginSound(const std::shared_ptr<SwfSoundCharacter>& sound) {
    if (disposed || !sound) return false;
    if (sound->ByteCount() < 1) return false;
    const SwfByteBlock bytes = sound->GetData();
    if (!bytes) return false;
    const uint16_t id = sound->id;
    if (!soundsInFlight.Add(id)) return false;
    std::vector<uint8_t> frames;
    if (bytes->size() >= 3) frames = Mp3FrameScan::ExtractFrames(*bytes, 2);
    if (frames.empty()) {
        soundsInFlight.Remove(id);
        Warn("Sound " + std::to_string(id) + " contains no usable MP3 frames.");
        return false;
    }
    const auto seek = static_cast<int16_t>((*bytes)[0] | ((*bytes)[1] << 8));
    const int32_t seekSamples = seek < 0 ? 0 : seek;
    const int32_t sampleCount =
        sound->sampleCount > INT32_MAX ? INT32_MAX : static_cast<int32_t>(sound->sampleCount);
    const double duration = sound->sampleRate >= 1 ? static_cast<double>(sound->sampleCount) / sound->sampleRate
                                                   : Mp3FrameScan::Duration(frames);
    const bool streamAudio = streamLongSounds && duration >= 4.0;
    StartSoundJob(id, std::move(frames), streamAudio, sound->sampleRate, seekSamples, sampleCount);
    return true;
}

void SwfMp3Loader::StartSoundJob(uint16_t id, std::vector<uint8_t> frames, bool streamAudio, int32_t rate,
                                 int32_t seek, int32_t count) {
    auto request = MakeRequest(frames, streamAudio);
    liveRequests.Add(request);
    try {
        request->Send();
    } catch (const std::exception& error) {
        liveRequests.Remove(request);
        soundsInFlight.Remove(id);
        request->Dispose();
        Warn("Sound " + std::to_string(id) + " could not start MP3 decoding: " + Describe(error));
        return;
    }
    auto job = std::make_shared<DecodeJob>();
    job->request = request;
    job->label = "Sound " + std::to_string(id);
    job->clipName = "SwfMp3_" + std::to_string(id);
    job->soundId = id;
    job->isSound = true;
    job->startTime = frameClock();
    job->declaredRate = rate;
    job->seekSamples = seek;
    job->sampleCount = count;
    job->streamAudio = streamAudio;
    jobs.push_back(std::move(job));
}

void SwfMp3Loader::HoldStart(uint16_t id, const std::shared_ptr<SwfSoundInfo>& info) {
    if (soundsInFlight.Contains(id)) heldStarts.GetOrAddDefault(id).push_back(info);
}

bool SwfMp3Loader::HasHeldStarts(uint16_t id) const {
    const HeldStarts* held = heldStarts.FindValue(id);
    return held && !held->empty();
}

int32_t SwfMp3Loader::GetLeadInSamples(const std::shared_ptr<AudioClip>& clip) const {
    if (!clip) return 0;
    const int32_t* lead = leadIns.FindValue(clip);
    return lead ? *lead : 0;
}

std::shared_ptr<IDisposableHandle> SwfMp3Loader::DecodeRaw(const std::string& name, const std::vector<uint8_t>& bytes,
                                                           std::function<void(std::shared_ptr<AudioClip>)> onDecoded,
                                                           std::function<void(const std::string&)> onError) {
    const std::string label = "Stream '" + name + "'";
    if (disposed) {
        if (onError) onError("the audio decoder is disposed");
        return nullptr;
    }
    if (!onDecoded) return nullptr;
    if (bytes.empty()) {
        Warn(label + " contains no audio data.");
        if (onError) onError("contains no audio data");
        return nullptr;
    }
    std::vector<uint8_t> frames = Mp3FrameScan::ExtractFrames(bytes, 0);
    if (frames.empty()) {
        Warn(label + " contains no usable MP3 frames.");
        if (onError) onError("contains no usable MP3 frames");
        return nullptr;
    }
    auto request = MakeRequest(frames, streamLongSounds && Mp3FrameScan::Duration(frames) >= 4.0);
    liveRequests.Add(request);
    try {
        request->Send();
    } catch (const std::exception& error) {
        liveRequests.Remove(request);
        request->Dispose();
        const std::string message = "could not start MP3 decoding: " + Describe(error);
        Warn(label + " " + message + ".");
        if (onError) onError(message);
        return nullptr;
    }
    auto job = std::make_shared<DecodeJob>();
    job->request = request;
    job->label = label;
    job->clipName = "SwfStream_" + name;
    job->mp3Frames = std::move(frames);
    job->onDecoded = std::move(onDecoded);
    job->onError = std::move(onError);
    job->startTime = frameClock();
    jobs.push_back(job);
    return std::make_shared<RawDecodeCancellation>(lifetimeToken, job);
}

void SwfMp3Loader::Update() {
    if (disposed) return;
    const double now = frameClock();
    const size_t count = jobs.size();
    for (size_t i = count; i-- > 0;) {
        if (i >= jobs.size()) continue;
        const std::shared_ptr<DecodeJob> job = jobs[i];
        const bool timedOut = now - job->startTime >= JobTimeLimitSeconds;
        DodadWebRequest& request = *job->request;
        if (!request.IsDone()) {
            if (timedOut) FailJob(job, "timed out after 30 seconds");
            continue;
        }
        if (request.GetResult() != DodadWebRequest::Success) {
            FailJob(job, "failed to decode as MP3: " + request.GetError());
            continue;
        }
        if (!job->clip) {
            try {
                job->clip = DownloadHandlerAudioClip::GetContent(job->request);
            } catch (const std::exception&) {
                job->clip = nullptr;
            }
        }
        if (!job->clip) {
            if (timedOut) FailJob(job, "completed without producing an AudioClip");
            continue;
        }
        if (job->clip->GetLoadState() == 2 && Usable(job->clip)) CompleteJob(job);
        else if (timedOut) FailJob(job, "decoded to an empty clip");
    }
}

void SwfMp3Loader::CompleteJob(const std::shared_ptr<DecodeJob>& job) {
    std::shared_ptr<AudioClip> clip = job->clip;
    HeldStarts held;
    bool found = false;
    if (job->isSound) {
        if (const HeldStarts* entry = heldStarts.FindValue(job->soundId)) {
            held = *entry;
            found = true;
        }
    }
    RemoveJob(job, false);
    if (job->isSound && job->declaredRate > 0) clip = CutClip(*job, clip);
    clip->SetName(job->clipName);
    if (job->isSound) {
        clipReady.Invoke(job->soundId, clip);
        if (found) {
            heldStarts.Remove(job->soundId);
            for (const auto& record : held) heldStart.Invoke(job->soundId, record);
        }
    } else if (job->onDecoded) {
        job->onDecoded(clip);
    }
}

void SwfMp3Loader::SetLeadIn(const std::shared_ptr<AudioClip>& clip, int32_t start, int32_t length) {
    if (start > 0) leadIns.Set(clip, start);
    clip->playWindowStart = std::max(start, 0);
    clip->playWindowFrames = length;
}

std::shared_ptr<AudioClip> SwfMp3Loader::CutClip(const DecodeJob& job, std::shared_ptr<AudioClip> clip) {
    const bool alive = clip->IsAlive();
    const int64_t frequency = alive ? clip->GetFrequency() : 0;
    const int64_t samples = alive ? clip->GetLengthFrames() : 0;
    const double ratio = static_cast<double>(frequency) / job.declaredRate;
    int64_t start = std::llrint(job.seekSamples * ratio);
    start = std::min(start, samples - 1);
    int64_t length = std::llrint(job.sampleCount * ratio);
    if (length < 1) length = samples - start;
    else length = std::min(length, samples - start);
    if (start < 1 && length >= samples) return clip;
    if (job.streamAudio) {
        SetLeadIn(clip, static_cast<int32_t>(start), static_cast<int32_t>(length));
        return clip;
    }
    std::shared_ptr<AudioClip> cut;
    try {
        cut = AudioClip::CreateSilent16(clip->GetName(), static_cast<int32_t>(length), clip->GetChannels(),
                                        static_cast<int32_t>(frequency));
        const int32_t channels = clip->GetChannels();
        std::vector<float> buffer;
        for (int64_t offset = 0; offset < length; offset += 65536) {
            const int64_t block = std::min<int64_t>(65536, length - offset);
            buffer.resize(static_cast<size_t>(block * channels));
            if (!clip->GetData(buffer, static_cast<int32_t>(start + offset)) ||
                !cut->SetData(buffer, static_cast<int32_t>(offset)))
                throw InvalidOperationException("its samples could not be copied");
        }
        if (!Usable(cut)) throw InvalidOperationException("the cut clip is unusable");
        DestroyClip(clip);
        return cut;
    } catch (const std::exception& error) {
        DestroyClip(cut);
        Warn(job.label + " plays uncut: " + error.what() + ".");
        SetLeadIn(clip, static_cast<int32_t>(start), static_cast<int32_t>(length));
        return clip;
    }
}

std::shared_ptr<AudioClip> SwfMp3Loader::DecodeFallback(const std::vector<uint8_t>& frames, const std::string& name) {
    std::string reason;
    std::shared_ptr<DecodedSound> sound =
        SwfSoundDecoding::DecodeMp3Frames(frames.data(), static_cast<int32_t>(frames.size()), reason);
    if (!sound || sound->channels < 1) return nullptr;
    const auto count = static_cast<int64_t>(sound->samples.size());
    const int64_t length = count / sound->channels;
    if (length < 1 || length > INT32_MAX) return nullptr;
    std::shared_ptr<AudioClip> clip;
    try {
        clip = AudioClip::Create(name, static_cast<int32_t>(length), sound->channels, sound->sampleRate, false);
    } catch (const std::exception&) {
        return nullptr;
    }
    sound->samples.resize(static_cast<size_t>(length * sound->channels));
    if (Usable(clip) && clip->SetData(sound->samples, 0)) return clip;
    DestroyClip(clip);
    return nullptr;
}

void SwfMp3Loader::FailJob(const std::shared_ptr<DecodeJob>& job, const std::string& message) {
    if (!job->isSound && !job->mp3Frames.empty() && job->onDecoded) {
        if (std::shared_ptr<AudioClip> clip = DecodeFallback(job->mp3Frames, job->clipName)) {
            DestroyClip(job->clip);
            RemoveJob(job, false);
            job->onDecoded(clip);
            return;
        }
    }
    HeldStarts held;
    bool found = false;
    if (job->isSound) {
        if (const HeldStarts* entry = heldStarts.FindValue(job->soundId)) {
            held = *entry;
            found = true;
        }
    }
    DestroyClip(job->clip);
    RemoveJob(job, true);
    if (job->isSound && decodeFailed.HasSubscribers()) {
        try {
            decodeFailed.Invoke(job->soundId, found ? &held : nullptr);
        } catch (const std::exception& error) {
            Warn(job->label + " fallback threw " + Describe(error));
        }
    }
    Warn(job->label + " " + message + ".");
    if (job->onError) {
        try {
            job->onError(message);
        } catch (const std::exception& error) {
            Warn(job->label + " failure callback threw " + Describe(error));
        }
    }
}

void SwfMp3Loader::RemoveJob(const std::shared_ptr<DecodeJob>& job, bool dropHeld) {
    for (auto it = jobs.begin(); it != jobs.end(); ++it) {
        if (*it == job) {
            jobs.erase(it);
            break;
        }
    }
    if (job->request) liveRequests.Remove(job->request);
    if (job->isSound) {
        soundsInFlight.Remove(job->soundId);
        if (dropHeld) heldStarts.Remove(job->soundId);
    }
    if (job->request) job->request->Dispose();
}

void SwfMp3Loader::CancelRawJob(const std::shared_ptr<DecodeJob>& job) {
    if (job->isSound) return;
    bool listed = false;
    for (const auto& each : jobs) listed = listed || each == job;
    if (!listed) return;
    try {
        job->request->Abort();
    } catch (const std::exception&) {
    }
    DestroyClip(job->clip);
    RemoveJob(job, false);
}

void SwfMp3Loader::RawDecodeCancellation::Dispose() {
    std::shared_ptr<DecodeJob> job = std::move(job_);
    if (!job) return;
    if (std::shared_ptr<SwfMp3Loader*> loader = loader_.lock()) (*loader)->CancelRawJob(job);
}

void SwfMp3Loader::Dispose() {
    disposed = true;
    leadIns.Clear();
    std::vector<std::shared_ptr<DodadWebRequest>> requests;
    for (const auto& request : liveRequests) requests.push_back(request);
    for (const auto& request : requests) {
        try {
            request->Abort();
        } catch (const std::exception&) {
        }
        request->Dispose();
    }
    for (const auto& job : jobs) DestroyClip(job->clip);
    jobs.clear();
    liveRequests.Clear();
    soundsInFlight.Clear();
    heldStarts.Clear();
    clipReady = {};
    heldStart = {};
}

}  // namespace Audio
