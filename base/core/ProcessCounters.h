#pragma once
// Process-wide counters that one area writes and others read once per frame.

#include <atomic>
#include <cstdint>

// Movie frames run by every runtime since start; the application compares it between
// frames to tell whether the movie advanced (the heap's pacing waits otherwise).
inline std::atomic<uint64_t> MovieFramesRun{0};
