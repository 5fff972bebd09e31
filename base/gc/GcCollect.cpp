// Collection: marking (single-threaded pipeline or parallel), the ephemeron
// fixpoint, weak slots, sweeping and destruction (at once or spread over
// frames), and the once-per-frame pacing that decides when to collect.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>

#include "base/core/ProcessorInfo.h"
#include "base/gc/GcArena.h"
#include "base/gc/GcHeap.h"
#include "base/gc/GcWeakTable.h"
#include "base/threading/Threading.h"
#include "host/log/Log.h"

namespace {

int64_t SteadyNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::atomic<GcClock> g_clock{&SteadyNanoseconds};

constexpr size_t CollectorStackReserve = 65536;
constexpr size_t WorkerStackReserve = 16384;
constexpr size_t ShareThreshold = 513;  // a stack this deep gives half to an idle thread
constexpr int MaxMarkThreads = 4;
constexpr size_t SweepBatch = 1024;
constexpr size_t DestroyBatch = 256;
constexpr size_t SweepPrefetchDistance = 16;
constexpr int64_t MemoryProbeSpacingNs = 250000000;
constexpr int64_t MemoryTriggerMinBytes = 0x3000000;  // 48 MiB
constexpr uint64_t PacedMinRegistrations = 2000;
constexpr double PacedMinIntervalSeconds = 10;
constexpr double InteractionQuietSeconds = 0.75;
constexpr double StalledFrameWaitSeconds = 0.1;

// The same switch as parallel loops and read-ahead, read once for all of them.
bool ReadAllCoresSwitch() { return !Threading::LimitHelperCores(); }

bool ReadGcLogSwitch() {
    static const bool on = GcHeap::GcLogSwitchOn(std::getenv("VORBELIN_GC_LOG"));
    return on;
}

// Shared state of one parallel marking phase.
struct ParallelMark {
    std::mutex mutex;
    std::condition_variable wake;
    std::vector<std::vector<GcObject*>> chunks;
    std::atomic<int32_t> idle{0};
    int32_t threads = 0;
    bool done = false;
};

// Clears the collecting flag however Collect leaves (a root callback may throw),
// so one failed collection does not disable collection for the rest of the run.
struct CollectingScope {
    uint8_t& flag;
    explicit CollectingScope(uint8_t& f) : flag(f) { flag = 1; }
    ~CollectingScope() { flag = 0; }
};

}  // namespace

int64_t GcHeap::NowNanoseconds() noexcept { return g_clock.load(std::memory_order_relaxed)(); }

void GcHeap::SetClockForTesting(GcClock clock) noexcept {
    g_clock.store(clock ? clock : &SteadyNanoseconds, std::memory_order_relaxed);
}

void GcHeap::ResetPacingForTesting() {
    suspended_ = 0;
    pendingTriggerTime_ = -1;
    collectionRequested_ = 0;
    memoryProbe_ = nullptr;
    interactionProbe_ = nullptr;
    lastInteraction_ = -1;
    memoryBaseline_ = -1;
    lastCollection_ = -1;
    markMicros_ = sweepMicros_ = freeMicros_ = 0;
    lastMemoryProbeNs_ = 0;
}

bool GcHeap::AllCoresSwitchOn(const char* value) noexcept { return Threading::AllCoresValueEnables(value); }

bool GcHeap::GcLogSwitchOn(const char* value) noexcept { return value && value[0] == '1'; }

int GcHeap::MarkThreadCount(bool allCores, unsigned hardwareThreads, uint64_t liveObjects, bool stackEmpty) noexcept {
    if (!allCores || liveObjects < ParallelMarkMinLive || stackEmpty) return 1;
    int threads = static_cast<int>(std::min<unsigned>(hardwareThreads, MaxMarkThreads));
    return threads >= 2 ? threads : 1;
}

// ---- Tracing ----------------------------------------------------------------

void GcTracer::Drain() {
    if (singleThreadMode_) {
        DrainPipelined();
        return;
    }
    while (!stack_.empty()) {
        GcObject* obj = stack_.back();
        stack_.pop_back();
        obj->Trace(*this);
    }
}

// Hides memory latency: each object is prefetched when popped, gets its
// Prefetch call once 16 are buffered, and is traced after 8 later objects had
// theirs. A Trace that pushes new objects refills the pipeline.
void GcTracer::DrainPipelined() {
    constexpr unsigned PoppedRing = 16;
    constexpr unsigned PrefetchedRing = 8;
    GcObject* popped[PoppedRing];
    GcObject* prefetched[PrefetchedRing];
    unsigned poppedHead = 0, poppedCount = 0;
    unsigned prefetchedHead = 0, prefetchedCount = 0;
    for (;;) {
        while (poppedCount < PoppedRing && !stack_.empty()) {
            GcObject* obj = stack_.back();
            stack_.pop_back();
            if (!GcMarking::InArena(obj)) {
                if (obj->mark_) continue;  // pushed more than once before its first pop
                obj->mark_ = 1;
            }
            __builtin_prefetch(obj);
            popped[(poppedHead + poppedCount) % PoppedRing] = obj;
            poppedCount++;
        }
        if (poppedCount) {
            GcObject* obj = popped[poppedHead];
            poppedHead = (poppedHead + 1) % PoppedRing;
            poppedCount--;
            obj->Prefetch();
            if (prefetchedCount == PrefetchedRing) {
                GcObject* oldest = prefetched[prefetchedHead];
                prefetchedHead = (prefetchedHead + 1) % PrefetchedRing;
                prefetchedCount--;
                oldest->Trace(*this);
            }
            prefetched[(prefetchedHead + prefetchedCount) % PrefetchedRing] = obj;
            prefetchedCount++;
            continue;
        }
        if (!prefetchedCount) return;
        GcObject* oldest = prefetched[prefetchedHead];
        prefetchedHead = (prefetchedHead + 1) % PrefetchedRing;
        prefetchedCount--;
        oldest->Trace(*this);
    }
}

namespace {

void MarkWorkerLoop(GcTracer& tracer, std::vector<GcObject*>& stack, ParallelMark& shared) {
    for (;;) {
        while (!stack.empty()) {
            GcObject* obj = stack.back();
            stack.pop_back();
            obj->Trace(tracer);
            if (stack.size() >= ShareThreshold && shared.idle.load(std::memory_order_relaxed) > 0) {
                size_t half = stack.size() / 2;
                std::vector<GcObject*> chunk(stack.begin(), stack.begin() + static_cast<std::ptrdiff_t>(half));
                stack.erase(stack.begin(), stack.begin() + static_cast<std::ptrdiff_t>(half));
                {
                    std::lock_guard<std::mutex> lock(shared.mutex);
                    shared.chunks.push_back(std::move(chunk));
                }
                shared.wake.notify_one();
            }
        }
        std::unique_lock<std::mutex> lock(shared.mutex);
        shared.idle.fetch_add(1, std::memory_order_relaxed);
        for (;;) {
            if (!shared.chunks.empty()) {
                stack = std::move(shared.chunks.back());
                shared.chunks.pop_back();
                shared.idle.fetch_sub(1, std::memory_order_relaxed);
                break;
            }
            if (shared.done) return;
            if (shared.idle.load(std::memory_order_relaxed) >= shared.threads) {
                shared.done = true;
                shared.wake.notify_all();
                return;
            }
            shared.wake.wait(lock);
        }
    }
}

}  // namespace

void GcHeap::MarkParallel(GcTracer& tracer) {
    int threads = MarkThreadCount(ReadAllCoresSwitch(), static_cast<unsigned>(ProcessorCount()), liveObjects_,
                                  tracer.stack_.empty());
    if (threads < 2) {
        lastMarkThreads_ = 1;
        tracer.Drain();
        return;
    }
    if (tracer.singleThreadMode_) {
        // Objects outside the arena were pushed unmarked; mark them now, keeping one copy.
        std::vector<GcObject*> taken;
        taken.swap(tracer.stack_);
        tracer.singleThreadMode_ = 0;
        tracer.stack_.reserve(taken.size());
        for (GcObject* obj : taken) {
            if (GcMarking::InArena(obj) || !TryMark(obj, false)) tracer.stack_.push_back(obj);
        }
    }
    ParallelMark shared;
    shared.threads = threads;
    shared.chunks.push_back(std::move(tracer.stack_));
    tracer.stack_.clear();
    std::vector<std::unique_ptr<GcTracer>> tracers;
    for (int i = 0; i < threads; ++i) {
        tracers.push_back(std::make_unique<GcTracer>());
        tracers.back()->atomicMode_ = 1;
        tracers.back()->stack_.reserve(WorkerStackReserve);
    }
    std::vector<std::thread> workers;
    for (int i = 1; i < threads; ++i) {
        try {
            GcTracer* own = tracers[static_cast<size_t>(i)].get();
            workers.emplace_back([own, &shared] { MarkWorkerLoop(*own, own->stack_, shared); });
        } catch (const std::system_error&) {
            std::lock_guard<std::mutex> lock(shared.mutex);
            shared.threads--;
            shared.wake.notify_all();
        }
    }
    MarkWorkerLoop(*tracers[0], tracers[0]->stack_, shared);
    for (std::thread& worker : workers) worker.join();
    lastMarkThreads_ = shared.threads;
}

// ---- Collection -------------------------------------------------------------

uint64_t GcHeap::Collect(bool deferSweep) {
    if (collecting_) return 0;
    SweepStep(0);
    GcArena& arena = GcArena::Instance();
    // Pages the last collection emptied and nothing reused since are not needed.
    arena.ReleasePendingDecommits();
    checksSinceCollection_ = 0;
    arena.ClearMarkBitmap();
    CollectingScope scope(collecting_);
    collectionRequested_ = 0;
    collections_++;
    const int64_t start = NowNanoseconds();

    GcTracer tracer;
    tracer.singleThreadMode_ = 1;
    tracer.stack_.reserve(CollectorStackReserve);

    {
        std::lock_guard<std::mutex> lock(rootLock_);
        size_t kept = 0;
        for (GcObject* obj : rootList_) {
            if (obj->rootCount_.load(std::memory_order_acquire) == 0) {
                obj->inRootList_ = 0;
                continue;
            }
            rootList_[kept++] = obj;
            tracer.Mark(obj);
        }
        rootList_.resize(kept);
    }

    std::vector<RootCallback> callbacks = rootCallbacks_;
    for (RootCallback& entry : callbacks) entry.callback(tracer);

    markEpoch_++;
    MarkParallel(tracer);

    for (;;) {
        tracer.Drain();
        if (weakTables_.empty()) break;
        bool progress = false;
        for (size_t i = 0; i < weakTables_.size(); ++i) progress |= weakTables_[i]->MarkStep(tracer, markEpoch_);
        if (!progress) break;
    }
    // Index loop: a value's destructor may unregister tables.
    for (size_t i = 0; i < weakTables_.size(); ++i) weakTables_[i]->SweepDead();

    {
        size_t kept = 0;
        for (GcObject** slot : weakSlots_) {
            GcObject* target = *slot;
            if (target && !IsMarked(target)) *slot = target = nullptr;
            if (target) weakSlots_[kept++] = slot;
        }
        weakSlots_.resize(kept);
    }
    const int64_t markEnd = NowNanoseconds();
    int64_t sweepEnd = markEnd;
    int64_t end = markEnd;
    uint64_t freed = 0;

    if (deferSweep) {
        sweeping_ = 1;
        sweepCursor_ = 0;
        sweepKept_ = 0;
        sweepEnd_ = objects_.size();
    } else {
        // The previous collection's list, kept for its capacity: a large fresh
        // list would cost a page fault per 512 dead objects.
        std::vector<GcObject*> dead = std::move(sweepScratch_);
        dead.clear();
        Sweep(dead);
        liveObjects_ -= dead.size();
        sweepEnd = NowNanoseconds();
        DestroyDeadStep(0);
        {
            GcDeferredFreeScope frees;
            for (GcObject* obj : dead) delete obj;
        }
        freed = dead.size();
        end = NowNanoseconds();
        dead.clear();
        sweepScratch_ = std::move(dead);
    }

    markMicros_ = (markEnd - start) / 1000;
    sweepMicros_ = (sweepEnd - markEnd) / 1000;
    freeMicros_ = (end - sweepEnd) / 1000;
    registrationsSinceCollection_ = 0;
    collectionThreshold_ = std::max<uint64_t>(MinCollectionThreshold, 2 * liveObjects_);
    return freed;
}

void GcHeap::Sweep(std::vector<GcObject*>& dead) {
    const size_t count = objects_.size();
    size_t kept = 0;
    for (size_t i = 0; i < count; ++i) {
        if (i + SweepPrefetchDistance < count) {
            GcObject* ahead = objects_[i + SweepPrefetchDistance];
            if (!GcMarking::InArena(ahead) || !IsMarked(ahead)) __builtin_prefetch(ahead);
        }
        GcObject* obj = objects_[i];
        if (IsMarked(obj)) {
            if (!GcMarking::InArena(obj)) obj->mark_ = 0;
            objects_[kept++] = obj;
        } else {
            obj->registered_ = 0;
            dead.push_back(obj);
        }
    }
    objects_.resize(kept);
}

void GcHeap::SweepStep(int64_t budgetMicroseconds) {
    if (!sweeping_) return;
    const int64_t start = budgetMicroseconds > 0 ? NowNanoseconds() : 0;
    uint64_t found = 0;
    while (sweepCursor_ < sweepEnd_) {
        const uint64_t batchEnd = std::min<uint64_t>(sweepCursor_ + SweepBatch, sweepEnd_);
        for (uint64_t i = sweepCursor_; i < batchEnd; ++i) {
            if (i + SweepPrefetchDistance < sweepEnd_) {
                GcObject* ahead = objects_[i + SweepPrefetchDistance];
                if (!GcMarking::InArena(ahead) || !IsMarked(ahead)) __builtin_prefetch(ahead);
            }
            GcObject* obj = objects_[i];
            if (IsMarked(obj)) {
                if (!GcMarking::InArena(obj)) obj->mark_ = 0;
                objects_[sweepKept_++] = obj;
            } else {
                obj->registered_ = 0;
                deadObjects_.push_back(obj);
                found++;
            }
        }
        sweepCursor_ = batchEnd;
        if (budgetMicroseconds > 0 && NowNanoseconds() - start >= budgetMicroseconds * 1000) break;
    }
    liveObjects_ -= found;
    if (sweepCursor_ < sweepEnd_) return;
    // Objects registered since the collection were not judged by it; they follow the survivors.
    const size_t total = objects_.size();
    std::copy(objects_.begin() + static_cast<std::ptrdiff_t>(sweepEnd_), objects_.end(),
              objects_.begin() + static_cast<std::ptrdiff_t>(sweepKept_));
    objects_.resize(sweepKept_ + (total - sweepEnd_));
    sweeping_ = 0;
    collectionThreshold_ = std::max<uint64_t>(MinCollectionThreshold, 2 * liveObjects_);
}

bool GcHeap::DestroyDeadStep(int64_t budgetMicroseconds) {
    if (destroyCursor_.load(std::memory_order_relaxed) >= deadObjects_.size()) return false;
    const int64_t start = budgetMicroseconds > 0 ? NowNanoseconds() : 0;
    GcDeferredFreeScope frees;
    // Each entry is taken and passed before its destructor runs, and the list is
    // re-read afterwards: a destructor may finish a sweep (appending here) or run
    // a whole nested collection (destroying the rest and emptying the list).
    for (;;) {
        const uint64_t batchEnd = destroyCursor_.load(std::memory_order_relaxed) + DestroyBatch;
        for (;;) {
            const uint64_t i = destroyCursor_.load(std::memory_order_relaxed);
            if (i >= std::min<uint64_t>(batchEnd, deadObjects_.size())) break;
            GcObject* obj = std::exchange(deadObjects_[i], nullptr);
            destroyCursor_.store(i + 1, std::memory_order_release);
            delete obj;
        }
        if (destroyCursor_.load(std::memory_order_relaxed) >= deadObjects_.size()) break;
        if (budgetMicroseconds > 0 && NowNanoseconds() - start >= budgetMicroseconds * 1000) return true;
    }
    deadObjects_.clear();
    destroyCursor_.store(0, std::memory_order_release);
    return false;
}

// ---- Pacing -----------------------------------------------------------------

bool GcHeap::MaybeCollect(bool frameAdvanced) {
    SweepStep(FrameBudgetMicroseconds);
    DestroyDeadStep(FrameBudgetMicroseconds);
    if (++checksSinceCollection_ >= RetainedPagesFrames) GcArena::Instance().ReleasePendingDecommits();
    if (suspended_) {
        pendingTriggerTime_ = -1;
        return false;
    }
    const int64_t nowNs = NowNanoseconds();
    const double now = static_cast<double>(nowNs) / 1e9;

    bool memoryTrigger = false;
    if (memoryProbe_ && nowNs - lastMemoryProbeNs_ >= MemoryProbeSpacingNs) {
        lastMemoryProbeNs_ = nowNs;
        int64_t reading = memoryProbe_();
        if (memoryBaseline_ < 0) memoryBaseline_ = reading;
        int64_t growth;
        if (__builtin_sub_overflow(reading, memoryBaseline_, &growth)) growth = reading > 0 ? INT64_MAX : INT64_MIN;
        memoryTrigger = growth > std::max<int64_t>(MemoryTriggerMinBytes, memoryBaseline_ / 4);
    }
    if (lastCollection_ < 0) lastCollection_ = now;

    // The interval is a count of seconds: at least 10, and twice the last mark's
    // milliseconds, so a heap that takes long to mark is paced less often.
    const double interval = std::max(PacedMinIntervalSeconds, 2.0 * static_cast<double>(markMicros_) / 1000.0);
    const bool pacedTrigger = registrationsSinceCollection_ >= std::max<uint64_t>(PacedMinRegistrations, liveObjects_ / 8) &&
                              now - lastCollection_ >= interval;
    if (interactionProbe_ && interactionProbe_()) lastInteraction_ = now;
    const bool deferred = pacedTrigger && now - lastInteraction_ < InteractionQuietSeconds &&
                          3 * interval > now - lastCollection_;
    const bool due = registrationsSinceCollection_ >= collectionThreshold_ || memoryTrigger || collectionRequested_ ||
                     (pacedTrigger && !deferred);
    if (!due) {
        pendingTriggerTime_ = -1;
        return false;
    }
    if (!frameAdvanced) {
        if (pendingTriggerTime_ < 0) pendingTriggerTime_ = now;
        if (now - pendingTriggerTime_ < StalledFrameWaitSeconds) return false;
    }

    pendingTriggerTime_ = -1;
    lastCollection_ = now;
    collectionRequested_ = 0;
    const int64_t memoryBefore = memoryProbe_ ? memoryProbe_() : 0;
    const uint64_t liveBefore = liveObjects_;
    const uint64_t allocated = registrationsSinceCollection_;
    const uint64_t freed = Collect(true);
    if (memoryProbe_) memoryBaseline_ = memoryProbe_();

    if (ReadGcLogSwitch()) {
        CollectionLogFields fields;
        fields.collections = collections_;
        fields.memoryTrigger = memoryTrigger;
        fields.pacedTrigger = pacedTrigger;
        fields.liveBefore = liveBefore;
        fields.liveAfter = liveObjects_;
        fields.freed = freed;
        fields.allocated = allocated;
        fields.memoryBefore = memoryBefore;
        fields.memoryAfter = memoryBaseline_;
        fields.markMicros = markMicros_;
        fields.sweepMicros = sweepMicros_;
        fields.freeMicros = freeMicros_;
        LogInfo("%s", FormatCollectionLog(fields).c_str());
    }
    return true;
}

std::string GcHeap::FormatCollectionLog(const CollectionLogFields& f) {
    auto milliseconds = [](int64_t micros) {
        char text[64];
        std::snprintf(text, sizeof text, "%f", static_cast<double>(micros) / 1000.0);
        return std::string(text).substr(0, 5);
    };
    const char* reason = f.memoryTrigger ? " (memory)" : f.pacedTrigger ? " (paced)" : "";
    char text[512];
    std::snprintf(text, sizeof text,
                  "[Vorbelin GC] #%llu%s objects %llu -> %llu (freed %llu, allocated %llu) memory %lld -> %lld MB; "
                  "mark/sweep/free %s/%s/%s ms",
                  static_cast<unsigned long long>(f.collections), reason, static_cast<unsigned long long>(f.liveBefore),
                  static_cast<unsigned long long>(f.liveAfter), static_cast<unsigned long long>(f.freed),
                  static_cast<unsigned long long>(f.allocated), static_cast<long long>(f.memoryBefore >> 20),
                  static_cast<long long>(f.memoryAfter >> 20), milliseconds(f.markMicros).c_str(),
                  milliseconds(f.sweepMicros).c_str(), milliseconds(f.freeMicros).c_str());
    return text;
}
