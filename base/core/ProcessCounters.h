#pragma once
// Process-wide counters that one area writes and others read once per frame.

#include <atomic>
#include <cstdint>

// Movie frames run by every runtime since start; the application compares it between
// frames to tell whether the movie advanced (the heap's pacing waits otherwise).
inline std::atomic<uint64_t> MovieFramesRun{0};

// Bitmap memory of the frame statistics: capacity of the surfaces' processor pixel
// vectors, and bytes of their textures and render targets on the graphics layer.
// Signed so that a transiently unbalanced add/subtract order reads as such.
inline std::atomic<int64_t> ProcessorBitmapBytes{0};
inline std::atomic<int64_t> GpuBitmapBytes{0};
