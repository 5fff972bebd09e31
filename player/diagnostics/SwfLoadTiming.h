#pragma once
// Load-phase timing of movie loads, switched on by the environment variable
// VORBELIN_LOAD_TIMING (any value, the empty one included). The variable is looked at
// once per process; later changes of the environment are not seen.

#include <cstdint>

class SwfLoadTiming {
public:
    static bool IsLoadTimingEnabled();

    // Monotonic clock; only differences between readings mean anything.
    static int64_t NowNanoseconds() noexcept;

    // When timing is on: logs "[Vorbelin load] <phase> <ms> ms" at information level with
    // the time since mark, and moves mark to now. Otherwise does nothing.
    static void LogLoadPhase(int64_t& markNanoseconds, const char* phase);
};
