#include "player/diagnostics/SwfLoadTiming.h"

#include <chrono>
#include <cstdlib>

#include "host/log/Log.h"

bool SwfLoadTiming::IsLoadTimingEnabled() {
    static const bool enabled = std::getenv("VORBELIN_LOAD_TIMING") != nullptr;
    return enabled;
}

int64_t SwfLoadTiming::NowNanoseconds() noexcept {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void SwfLoadTiming::LogLoadPhase(int64_t& markNanoseconds, const char* phase) {
    if (!IsLoadTimingEnabled()) return;
    const int64_t now = NowNanoseconds();
    LogInfo("[Vorbelin load] %s %.1f ms", phase, static_cast<double>(now - markNanoseconds) * 1000.0 / 1e9);
    markNanoseconds = now;
}
