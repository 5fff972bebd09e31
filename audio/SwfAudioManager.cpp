#include "audio/SwfAudioManager.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Read by a static initialiser: the switch holds from program start.
std::atomic<bool> audioTrace{SwfAudioManager::AudioTraceSwitchOn(std::getenv("VORBELIN_AUDIO_TRACE"))};

}  // namespace

bool SwfAudioManager::AudioTraceSwitchOn(const char* value) noexcept {
    return value != nullptr && std::strcmp(value, "1") == 0;
}

bool SwfAudioManager::AudioTraceEnabled() noexcept { return audioTrace.load(std::memory_order_relaxed); }

void SwfAudioManager::EnableAudioTrace() noexcept { audioTrace.store(true); }

SwfAudioManager::SwfAudioManager() {
    if (!AudioTraceEnabled() && AudioTraceSwitchOn(std::getenv("VORBELIN_AUDIO_TRACE"))) EnableAudioTrace();
}

void SwfAudioManager::Trace(GcTracer& tracer) {
    GcObject::Trace(tracer);
    tracer.Mark(channels);
}

void SwfAudioManager::SetMasterVolume(float volume) noexcept {
    if (!std::isnan(volume)) masterVolume = std::clamp(volume, 0.0f, 1.0f);
}

void SwfAudioManager::SetMasterPan(float pan) noexcept {
    if (!std::isnan(pan)) masterPan = std::clamp(pan, -1.0f, 1.0f);
}

void SwfAudioManager::StopSoundsOf(const void* owner) noexcept {
    for (SwfSoundChannel* channel : channels)
        if (channel && channel->owner == owner) channel->playing = false;
}

void SwfAudioManager::SetVolume(float value) noexcept {
    if (!std::isnan(value)) volume = std::clamp(value, 0.0f, 1.0f);
}

void SwfAudioManager::SetSoundEnabled(bool enabled) noexcept {
    soundEnabled = enabled;
    if (!enabled) StopAllSounds();
}

void SwfAudioManager::StopAllSounds() noexcept {
    for (SwfSoundChannel* channel : channels)
        if (channel) channel->playing = false;
}

void SwfAudioManager::Dispose() noexcept {
    StopAllSounds();
    channels.clear();
    disposed = true;
}
