#pragma once
// Process-wide sound memory figures for the memory report. Kept by the audio
// clips (count, PCM bytes) and by the sound manager's predecoder.

#include <atomic>
#include <cstdint>

struct SoundMemoryCounters {
    // Live AudioClip objects: up at construction, down at destruction.
    static inline std::atomic<int64_t> clipCount{0};
    // Sample storage bytes (float plus 16-bit arrays) of all live clips.
    static inline std::atomic<int64_t> pcmBytes{0};
    // Bytes of predecoded PCM held by the sound managers.
    static inline std::atomic<int64_t> predecodedBytes{0};
};
