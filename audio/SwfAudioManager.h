#pragma once
// The sound service of one movie context. The sound manager that would start movie
// sounds on the mixer is not built yet: this keeps the master settings and the
// channels it hands out, so callers and their bookkeeping work while nothing is heard.

#include <vector>

#include "base/gc/GcHeap.h"

class SwfSoundChannel : public GcObject {
public:
    static bool IsPlaying(const SwfSoundChannel* channel) noexcept { return channel && channel->playing; }
    bool playing = false;
    double positionMs = 0;
    float volume = 1.0f;
    float pan = 0.0f;
    // Identity of the object the channel belongs to; compared, never dereferenced.
    const void* owner = nullptr;
};

class SwfAudioManager : public GcObject {
public:
    // Looks at VORBELIN_AUDIO_TRACE again while the trace is off, so a variable set
    // after start-up still counts for later movies.
    SwfAudioManager();
    void Trace(GcTracer& tracer) override;

    // The process-wide sound trace ("[audio] " lines): on when VORBELIN_AUDIO_TRACE is
    // exactly "1" at start-up or at a manager's construction, or once EnableAudioTrace
    // was called (the page parameter "audiotrace"). Nothing turns it off.
    static bool AudioTraceEnabled() noexcept;
    static void EnableAudioTrace() noexcept;
    // The variable's rule: exactly "1" (null for an unset variable).
    static bool AudioTraceSwitchOn(const char* value) noexcept;

    // Clamped to 0..1; NaN keeps the current value.
    void SetMasterVolume(float volume) noexcept;
    // Clamped to -1..1; NaN keeps the current value.
    void SetMasterPan(float pan) noexcept;
    // Stops every channel owned by `owner`.
    void StopSoundsOf(const void* owner) noexcept;
    // Clamped to 0..1; NaN keeps the current value.
    void SetVolume(float value) noexcept;
    // Switching sound off stops every sound.
    void SetSoundEnabled(bool enabled) noexcept;
    void StopAllSounds() noexcept;
    // Stops everything and lets go of the channels; the manager hands out nothing after.
    void Dispose() noexcept;

    float volume = 1.0f;
    bool soundEnabled = true;
    bool disposed = false;
    float masterVolume = 1.0f;
    float masterPan = 0.0f;
    bool updateMode = false;
    std::vector<SwfSoundChannel*> channels;
};
