#include "audio/mixer/AudioSource.h"

#include <algorithm>
#include <cmath>

#include "audio/mixer/AudioMixer.h"

namespace {

float ClampUnit(float value) {
    if (std::isnan(value) || value < 0.0f) return 0.0f;
    return value > 1.0f ? 1.0f : value;
}

}  // namespace

void AudioSource::StartPlayback(double scheduledStart) {
    if (IsDestroyed()) return;
    if (clip_ ? clip_->IsDestroyed() : filters_.empty()) return;
    auto self = std::static_pointer_cast<AudioSource>(shared_from_this());
    playState_ = 1;
    started_ = false;
    scheduledStart_ = scheduledStart;
    scheduledEnd_ = std::numeric_limits<double>::infinity();
    if (!seekSet_) position_ = 0;
    seekSet_ = false;
    gainsSet_ = false;
    if (reader_) reader_->Reset();
    AudioMixer::Instance().Register(self);
}

void AudioSource::Play() {
    AudioMixer::Lock lock;
    StartPlayback(-1);
}

void AudioSource::PlayScheduled(double time) {
    AudioMixer::Lock lock;
    StartPlayback(std::isnan(time) ? -1.0 : (time > 0 ? time : 0.0));
}

void AudioSource::PlayOneShot(const std::shared_ptr<AudioClip>& clip, float volumeScale) {
    if (!clip || clip->IsDestroyed()) return;
    if (std::isnan(volumeScale) || volumeScale <= 0.0f) volumeScale = 0.0f;
    OneShot segment{clip, AudioClipReader::Create(clip), 0.0, volumeScale};
    AudioMixer::Lock lock;
    if (IsDestroyed()) return;  // the segment is released after the lock
    auto self = std::static_pointer_cast<AudioSource>(shared_from_this());
    if (!IsPlayingOrHoldsOneShots()) gainsSet_ = false;
    oneShots_.push_back(std::move(segment));
    AudioMixer::Instance().Register(self);
}

void AudioSource::StopMainClip() {
    playState_ = 0;
    position_ = 0;
    seekSet_ = false;
    started_ = false;
    scheduledStart_ = -1;
    scheduledEnd_ = std::numeric_limits<double>::infinity();
}

void AudioSource::StopPlayback() {
    StopMainClip();
    oneShots_.clear();
    AudioMixer::Instance().Unregister(this);
}

void AudioSource::Stop() {
    AudioMixer::Lock lock;
    StopPlayback();
}

void AudioSource::SetScheduledEndTime(double time) {
    AudioMixer::Lock lock;
    if (playState_ == 1 && !std::isnan(time)) scheduledEnd_ = time;
}

bool AudioSource::IsPlaying() const {
    AudioMixer::Lock lock;
    return IsAlive() && IsPlayingOrHoldsOneShots();
}

void AudioSource::SetClip(const std::shared_ptr<AudioClip>& clip) {
    std::unique_ptr<AudioClipReader> reader = AudioClipReader::Create(clip);
    std::shared_ptr<AudioClip> oldClip = clip;
    {
        AudioMixer::Lock lock;
        if (clip == clip_) return;
        if (playState_ == 1) StopPlayback();
        position_ = 0;
        seekSet_ = false;
        std::swap(oldClip, clip_);
        std::swap(reader, reader_);
    }
    // The old clip and reader are released here, outside the lock.
}

std::shared_ptr<AudioClip> AudioSource::GetClip() const {
    AudioMixer::Lock lock;
    return clip_;
}

void AudioSource::SeekSamples(double frames) {
    if (!clip_ || clip_->IsDestroyed() || clip_->GetLengthFrames() <= 0) return;
    position_ = std::clamp(frames, 0.0, static_cast<double>(clip_->GetLengthFrames() - 1));
    seekSet_ = true;
    if (reader_) reader_->Reset();
}

void AudioSource::SetTimeSamples(int32_t frames) {
    AudioMixer::Lock lock;
    SeekSamples(static_cast<double>(frames));
}

void AudioSource::SetTime(float seconds) {
    AudioMixer::Lock lock;
    if (!clip_ || clip_->IsDestroyed() || clip_->GetFrequency() <= 0 || std::isnan(seconds)) return;
    SeekSamples(std::floor(static_cast<double>(clip_->GetFrequency()) * seconds));
}

int32_t AudioSource::GetTimeSamples() const {
    AudioMixer::Lock lock;
    if (!clip_ || !(playState_ == 1 || seekSet_)) return 0;
    return static_cast<int32_t>(position_);
}

float AudioSource::GetTime() const {
    AudioMixer::Lock lock;
    if (!clip_ || clip_->IsDestroyed() || clip_->GetFrequency() <= 0) return 0.0f;
    double position = (playState_ == 1 || seekSet_) ? position_ : 0.0;
    return static_cast<float>(position / clip_->GetFrequency());
}

void AudioSource::SetVolume(float volume) {
    AudioMixer::Lock lock;
    volume_ = ClampUnit(volume);
}

float AudioSource::GetVolume() const {
    AudioMixer::Lock lock;
    return volume_;
}

void AudioSource::SetPanStereo(float pan) {
    AudioMixer::Lock lock;
    panStereo_ = std::isnan(pan) ? 0.0f : std::clamp(pan, -1.0f, 1.0f);
}

float AudioSource::GetPanStereo() const {
    AudioMixer::Lock lock;
    return panStereo_;
}

void AudioSource::SetSpatialBlend(float blend) {
    AudioMixer::Lock lock;
    spatialBlend_ = ClampUnit(blend);
}

float AudioSource::GetSpatialBlend() const {
    AudioMixer::Lock lock;
    return spatialBlend_;
}

void AudioSource::SetLoop(bool loop) {
    AudioMixer::Lock lock;
    loop_ = loop;
}

bool AudioSource::GetLoop() const {
    AudioMixer::Lock lock;
    return loop_;
}

void AudioSource::SetIgnoreListenerPause(bool ignore) {
    AudioMixer::Lock lock;
    ignoreListenerPause_ = ignore;
}

bool AudioSource::GetIgnoreListenerPause() const {
    AudioMixer::Lock lock;
    return ignoreListenerPause_;
}

void AudioSource::SetPlayOnAwake(bool playOnAwake) {
    AudioMixer::Lock lock;
    playOnAwake_ = playOnAwake;
}

bool AudioSource::GetPlayOnAwake() const {
    AudioMixer::Lock lock;
    return playOnAwake_;
}

void AudioSource::RefreshFilters(const std::vector<std::shared_ptr<Component>>& components) {
    std::vector<FilterRecord> filters;
    for (const auto& component : components) {
        auto* filter = dynamic_cast<IAudioFilter*>(component.get());
        if (!filter || component->IsDestroyed()) continue;
        filters.push_back({component, dynamic_cast<MonoBehaviour*>(component.get()), filter});
    }
    {
        AudioMixer::Lock lock;
        filters_.swap(filters);
    }
    // The old list is released here, outside the lock.
}

void AudioSource::Destroy() {
    if (IsDestroyed()) return;
    std::shared_ptr<AudioCompat::Object> keepAlive = weak_from_this().lock();
    std::shared_ptr<AudioClip> clip;
    std::unique_ptr<AudioClipReader> reader;
    std::vector<FilterRecord> filters;
    {
        AudioMixer::Lock lock;
        StopPlayback();
        Component::Destroy();
        AudioMixer::Instance().Unregister(this);
        clip = std::move(clip_);
        reader = std::move(reader_);
        filters = std::move(filters_);
        filters_.clear();
    }
}
