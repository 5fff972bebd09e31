#include "audio/mixer/AudioMixer.h"

#include <algorithm>
#include <cmath>

namespace {

// Nearest integer, ties to even (the default rounding mode).
double Nearest(double value) { return std::nearbyint(value); }

}  // namespace

AudioMixer& AudioMixer::Instance() {
    // Never destroyed: the audio thread may still render while statics go away.
    static AudioMixer* const mixer = new AudioMixer();
    return *mixer;
}

AudioMixer::Lock::Lock() { Instance().lock_.lock(); }
AudioMixer::Lock::~Lock() { Instance().lock_.unlock(); }

void AudioMixer::Register(const std::shared_ptr<AudioSource>& source) {
    if (!source || source->registered_) return;
    source->registered_ = true;
    playing_.push_back(source);
    if (ranking_.capacity() < playing_.capacity()) ranking_.reserve(playing_.capacity());
}

void AudioMixer::Unregister(AudioSource* source) {
    if (rendering_ || !source || !source->registered_) return;
    if (!source->IsDestroyed() && source->IsPlayingOrHoldsOneShots()) return;
    auto it = std::find_if(playing_.begin(), playing_.end(),
                           [source](const std::shared_ptr<AudioSource>& s) { return s.get() == source; });
    source->registered_ = false;
    source->virtual_ = false;
    if (it != playing_.end()) playing_.erase(it);
}

void AudioMixer::AdoptRate(int32_t rate) {
    dspClock_ = static_cast<int64_t>(Nearest(static_cast<double>(dspClock_) * rate / outputRate_));
    outputRate_ = rate;
}

void AudioMixer::SetOutputSampleRate(int32_t rate) {
    if (rate < 1) return;
    std::lock_guard<std::recursive_mutex> hold(lock_);
    if (rate != outputRate_) AdoptRate(rate);
}

int32_t AudioMixer::GetOutputSampleRate() const {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    return outputRate_;
}

void AudioMixer::SetSpeed(double speed) {
    if (!(speed > 0)) speed = 1.0;
    speed_.store(std::clamp(speed, 0.1, 10.0), std::memory_order_release);
}

void AudioMixer::SetPaused(bool paused) { paused_.store(paused, std::memory_order_release); }

void AudioMixer::SetTap(AudioTap* tap) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    tap_ = tap;
}

void AudioMixer::SetCaptureClock(bool on) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    captureClock_ = on;
}

double AudioMixer::GetDspTime() const {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    return outputRate_ > 0 ? static_cast<double>(dspClock_) / outputRate_ : 0.0;
}

AudioMixerConfiguration AudioMixer::GetConfiguration() const {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    return {2, lastBlockSize_, outputRate_, RealVoices, VirtualVoices};
}

void AudioMixer::RenderForCapture(int32_t sampleRate, float* buffer, int32_t frames) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    inCaptureRender_ = true;
    Render(sampleRate, buffer, frames);
    inCaptureRender_ = false;
}

void AudioMixer::Render(int32_t deviceRate, float* buffer, int32_t frames) {
    if (!buffer || frames < 1) return;
    const size_t floats = 2 * static_cast<size_t>(frames);
    std::fill_n(buffer, floats, 0.0f);

    std::lock_guard<std::recursive_mutex> hold(lock_);
    if (captureClock_ && !inCaptureRender_) return;
    if (deviceRate >= 1 && deviceRate != outputRate_) AdoptRate(deviceRate);
    const int32_t rate = outputRate_;
    lastBlockSize_ = frames;
    if (scratch_.size() < floats) scratch_.resize(floats, 0.0f);

    const int64_t startClock = dspClock_;
    const double speed = speed_.load(std::memory_order_acquire);
    const bool paused = paused_.load(std::memory_order_acquire);
    const float listenerVolume = listenerVolume_;
    rendering_ = true;

    ranking_.clear();
    for (const auto& source : playing_) {
        AudioSource& s = *source;
        if (s.IsDestroyed() || !s.IsPlayingOrHoldsOneShots() || (paused && !s.ignoreListenerPause_)) {
            s.virtual_ = false;
            continue;
        }
        float g = s.mute_ ? 0.0f : s.volume_ * (s.ignoreListenerVolume_ ? 1.0f : listenerVolume);
        float left = s.panStereo_ > 0 ? 1.0f - s.panStereo_ : 1.0f;
        float right = s.panStereo_ < 0 ? 1.0f + s.panStereo_ : 1.0f;
        if (ranking_.size() < ranking_.capacity()) ranking_.push_back({&s, s.priority_, std::max(g * left, g * right)});
    }
    if (ranking_.size() > static_cast<size_t>(RealVoices)) {
        std::stable_sort(ranking_.begin(), ranking_.end(), [](const Ranking& x, const Ranking& y) {
            if (x.priority != y.priority) return x.priority < y.priority;
            return x.audibility > y.audibility;
        });
    }
    for (size_t k = 0; k < ranking_.size(); ++k) {
        if (k < static_cast<size_t>(VirtualVoices)) ranking_[k].source->virtual_ = k >= static_cast<size_t>(RealVoices);
        else ranking_[k].source->StopPlayback();
    }

    // By index, re-reading the length: a source a filter starts is mixed in this pass.
    for (size_t i = 0; i < playing_.size(); ++i) {
        std::shared_ptr<AudioSource> source = playing_[i];
        MixSource(*source, buffer, frames, startClock, rate, speed, paused, listenerVolume);
    }

    std::erase_if(playing_, [](const std::shared_ptr<AudioSource>& source) {
        if (!source->IsDestroyed() && source->IsPlayingOrHoldsOneShots()) return false;
        source->registered_ = false;
        source->virtual_ = false;
        return true;
    });
    rendering_ = false;

    int64_t advance;
    if (speed == 1.0) {
        advance = frames;
        clockFraction_ = 0;
    } else {
        double x = frames * speed + clockFraction_;
        double whole = std::floor(x);
        advance = static_cast<int64_t>(whole);
        clockFraction_ = x - whole;
    }
    dspClock_ = startClock + advance;

    for (size_t i = 0; i < floats; ++i) buffer[i] = std::min(1.0f, std::max(-1.0f, buffer[i]));
    if (tap_) tap_->Receive(buffer, frames, rate);
}

void AudioMixer::MixSource(AudioSource& s, float* buffer, int32_t frames, int64_t startClock, int32_t rate,
                           double speed, bool paused, float listenerVolume) {
    const int32_t n = frames;
    const double blockSpan = speed == 1.0 ? n : Nearest(n * speed);
    const double blockEnd = static_cast<double>(startClock) + blockSpan;

    if (s.IsDestroyed()) {
        s.StopPlayback();
        return;
    }
    if (paused && !s.ignoreListenerPause_) return;
    if (!s.IsPlayingOrHoldsOneShots()) return;

    const double effectiveSpeed = s.ignoreListenerPause_ ? 1.0 : speed;
    bool mainActive = s.playState_ == 1;
    int32_t a = 0;
    int32_t z = n;

    // Scheduled times are compared in double: a far-future time must not overflow.
    if (mainActive && !s.started_) {
        double start = s.scheduledStart_ < 0 ? static_cast<double>(startClock) : Nearest(rate * s.scheduledStart_);
        if (start >= blockEnd) {
            mainActive = false;
        } else {
            double d = start - static_cast<double>(startClock);
            if (speed != 1.0) d = std::ceil(d / speed);
            a = static_cast<int32_t>(std::clamp(d, 0.0, static_cast<double>(n)));
            s.started_ = true;
        }
    }
    if (mainActive && std::isfinite(s.scheduledEnd_)) {
        double end = Nearest(rate * s.scheduledEnd_);
        double used = speed == 1.0 ? a : Nearest(a * speed);
        if (end <= static_cast<double>(startClock) + used) {
            s.StopMainClip();
            mainActive = false;
        } else if (end < blockEnd) {
            double r = end - static_cast<double>(startClock);
            if (speed != 1.0) r = std::ceil(r / speed);
            z = r > n ? n : std::max(static_cast<int32_t>(r), a);
        }
    }

    const bool hasOneShots = !s.oneShots_.empty();
    if (!mainActive && !hasOneShots) return;
    const int32_t regionStart = hasOneShots ? 0 : a;
    const int32_t regionLength = hasOneShots ? n : z - a;
    const int32_t mainAt = hasOneShots ? a : 0;
    if (regionLength <= 0) return;

    float* scratch = scratch_.data();
    std::fill_n(scratch, 2 * static_cast<size_t>(regionLength), 0.0f);

    if (mainActive) {
        bool stopped = false;
        if (s.clip_ && s.clip_->IsDestroyed()) {
            s.StopMainClip();
            stopped = true;
        } else if (s.clip_) {
            double step = s.clip_->GetFrequency() * static_cast<double>(s.pitch_) * effectiveSpeed / rate;
            bool ended = false;
            s.clip_->MixInto(s.reader_.get(), s.position_, step, s.loop_, 1.0f, scratch + 2 * static_cast<size_t>(mainAt),
                             z - a, ended);
            if (ended) {
                s.StopMainClip();
                stopped = true;
            }
        }
        if (!stopped && z < n) s.StopMainClip();
    }

    for (size_t k = 0; k < s.oneShots_.size();) {
        AudioSource::OneShot& segment = s.oneShots_[k];
        if (!segment.clip || segment.clip->IsDestroyed()) {
            s.oneShots_.erase(s.oneShots_.begin() + static_cast<ptrdiff_t>(k));
            continue;
        }
        double step = segment.clip->GetFrequency() * static_cast<double>(s.pitch_) * effectiveSpeed / rate;
        bool ended = false;
        segment.clip->MixInto(segment.reader.get(), segment.position, step, false, segment.volumeScale, scratch, n,
                              ended);
        if (ended) s.oneShots_.erase(s.oneShots_.begin() + static_cast<ptrdiff_t>(k));
        else ++k;
    }

    if (!s.virtual_ && !s.bypassEffects_) {
        // By index with a held reference: a filter may rebuild the list it sits in.
        for (size_t k = 0; k < s.filters_.size(); ++k) {
            AudioSource::FilterRecord record = s.filters_[k];
            if (record.behaviour && (!record.behaviour->IsEnabled() || record.behaviour->IsDestroyed())) continue;
            try {
                record.filter->Process(scratch, 2 * regionLength, 2);
            } catch (...) {
                std::fill_n(scratch, 2 * static_cast<size_t>(regionLength), 0.0f);
            }
        }
    }

    const float g = s.mute_ ? 0.0f : s.volume_ * (s.ignoreListenerVolume_ ? 1.0f : listenerVolume);
    const float left1 = g * (s.panStereo_ > 0 ? 1.0f - s.panStereo_ : 1.0f);
    const float right1 = g * (s.panStereo_ < 0 ? 1.0f + s.panStereo_ : 1.0f);
    if (!s.gainsSet_) {
        s.lastLeftGain_ = left1;
        s.lastRightGain_ = right1;
        s.gainsSet_ = true;
    }
    const float left0 = s.lastLeftGain_;
    const float right0 = s.lastRightGain_;
    s.lastLeftGain_ = left1;
    s.lastRightGain_ = right1;
    if (s.virtual_) return;

    const int32_t ramp = (left0 == left1 && right0 == right1) ? 0 : std::min(GainRampFrames, regionLength);
    float* out = buffer + 2 * static_cast<size_t>(regionStart);
    for (int32_t j = 0; j < regionLength; ++j) {
        float leftGain = left1;
        float rightGain = right1;
        if (j < ramp) {
            float t = static_cast<float>(j + 1) / static_cast<float>(ramp);
            leftGain = left0 + (left1 - left0) * t;
            rightGain = right0 + (right1 - right0) * t;
        }
        out[2 * j] += leftGain * scratch[2 * j];
        out[2 * j + 1] += rightGain * scratch[2 * j + 1];
    }
}
