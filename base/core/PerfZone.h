#pragma once
// Scoped performance zones: a stretch of work of one of nine named kinds. On the
// profiling thread (the one the performance report names) the outermost zone of each
// kind adds its wall time to that kind's total; on every thread the optional hook
// hears where each zone begins and ends. Opening and ending costs a thread-id test,
// an array update and at most one clock read; nothing allocates.

#include <atomic>
#include <cstdint>

// Zone kinds; the index is what callers pass.
enum class PerfZoneKind : int32_t {
    RuntimeUpdate = 0,
    Avm1Script = 1,
    StageRender = 2,
    ShapePrefetch = 3,
    MeshBuild = 4,
    BitmapDraw = 5,
    BitmapDecode = 6,
    FilterRender = 7,
    TextRender = 8,
};

// Called with a zone's static name and true at its beginning, false at its end, from
// any thread that opens zones; the same name pointer both times.
using PerfZoneHook = void (*)(const char* name, bool begin);

class PerfZone {
public:
    static constexpr int32_t KindCount = 9;

    explicit PerfZone(int32_t zone) noexcept;
    explicit PerfZone(PerfZoneKind zone) noexcept : PerfZone(static_cast<int32_t>(zone)) {}
    ~PerfZone() { End(); }
    PerfZone(const PerfZone&) = delete;
    PerfZone& operator=(const PerfZone&) = delete;

    // Ends the zone now; later ends (the destructor's included) do nothing.
    void End() noexcept;

    // Name of a kind; "" outside 0..8.
    static const char* Name(int32_t zone) noexcept;

    // The hook is process-wide; null removes it.
    static void SetHook(PerfZoneHook hook) noexcept;
    // The thread whose zones are timed (the performance report calls this once per
    // frame); before the first call no zone is timed.
    static void SetProfilingThread() noexcept;
    // Nanoseconds in outermost zones of the kind since the last reset.
    static int64_t Total(int32_t zone) noexcept;
    static void ResetTotals() noexcept;

    int64_t StartForTesting() const noexcept { return start_; }

private:
    bool active_ = false;
    int32_t zone_ = 0;
    // Monotonic start of an outermost zone on the profiling thread; -1 nested inside a
    // zone of the same kind there; 0 opened on another thread.
    int64_t start_ = 0;
};
