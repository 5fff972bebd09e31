#include "base/core/PerfZone.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>

namespace {

constexpr const char* kZoneNames[PerfZone::KindCount] = {
    "Vorbelin.RuntimeUpdate", "Vorbelin.Avm1Script",   "Vorbelin.StageRender",
    "Vorbelin.ShapePrefetch", "Vorbelin.MeshBuild",    "Vorbelin.BitmapDraw",
    "Vorbelin.BitmapDecode",  "Vorbelin.FilterRender", "Vorbelin.TextRender",
};

// Nesting counts and totals are touched by the profiling thread only.
struct PerfZoneState {
    std::atomic<uint32_t> profilingThread{0};
    int32_t nesting[PerfZone::KindCount] = {};
    int64_t totals[PerfZone::KindCount] = {};
    std::atomic<PerfZoneHook> hook{nullptr};
};

PerfZoneState& State() noexcept {
    static PerfZoneState state;
    return state;
}

uint32_t CurrentThreadId() noexcept {
    thread_local const uint32_t id = static_cast<uint32_t>(::syscall(SYS_gettid));
    return id;
}

int64_t NowNanoseconds() noexcept {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool ValidZone(int32_t zone) noexcept {
    return zone >= 0 && zone < PerfZone::KindCount;
}

}  // namespace

PerfZone::PerfZone(int32_t zone) noexcept : active_(true), zone_(zone), start_(0) {
    if (!ValidZone(zone)) {
        active_ = false;
        return;
    }
    PerfZoneState& state = State();
    if (PerfZoneHook hook = state.hook.load(std::memory_order_acquire)) hook(kZoneNames[zone], true);
    const uint32_t profiling = state.profilingThread.load(std::memory_order_relaxed);
    if (profiling == 0 || profiling != CurrentThreadId()) return;
    const int32_t depth = state.nesting[zone]++;
    start_ = depth == 0 ? NowNanoseconds() : -1;
    // A clock reading of exactly 0 would read as "not timed".
    if (start_ == 0) start_ = 1;
}

void PerfZone::End() noexcept {
    if (!active_) return;
    active_ = false;
    PerfZoneState& state = State();
    if (PerfZoneHook hook = state.hook.load(std::memory_order_acquire)) hook(kZoneNames[zone_], false);
    if (start_ == 0) return;
    if (state.nesting[zone_] > 0) --state.nesting[zone_];
    if (start_ < 1) return;
    state.totals[zone_] += NowNanoseconds() - start_;
}

const char* PerfZone::Name(int32_t zone) noexcept {
    return ValidZone(zone) ? kZoneNames[zone] : "";
}

void PerfZone::SetHook(PerfZoneHook hook) noexcept {
    State().hook.store(hook, std::memory_order_release);
}

void PerfZone::SetProfilingThread() noexcept {
    State().profilingThread.exchange(CurrentThreadId());
}

int64_t PerfZone::Total(int32_t zone) noexcept {
    return ValidZone(zone) ? State().totals[zone] : 0;
}

void PerfZone::ResetTotals() noexcept {
    for (int64_t& total : State().totals) total = 0;
}
