#pragma once
// The process-wide managed heap: object memory, the list of live objects, pins,
// root callbacks, weak handles and tables, and mark-and-sweep collection with
// per-frame pacing.
//
// Threads: Allocate, Free, AddRoot, RemoveRoot, RegisterTypeSize and TypeSize
// may be called from any thread. Everything else (creating objects, weak
// handles and tables, root callbacks, probes, collection) belongs to the one
// thread that runs the frame loop or holds the script turn.

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include "base/gc/GcArena.h"
#include "base/gc/GcObject.h"
#include "base/gc/GcTracer.h"

class GcEphemeronTable;

// Monotonic nanoseconds; replaceable so pacing and budgets can be driven by tests.
using GcClock = int64_t (*)();

class GcHeap {
public:
    static constexpr uint64_t MinCollectionThreshold = 100000;
    static constexpr uint64_t ParallelMarkMinLive = 100000;
    static constexpr int64_t FrameBudgetMicroseconds = 1500;
    // Pacing checks after a collection past which pages its destruction emptied
    // are released even if no collection follows (10 s at 60 frames a second).
    static constexpr uint64_t RetainedPagesFrames = 600;

    static GcHeap& Instance() {
        if (GcHeap* heap = instance_.load(std::memory_order_acquire)) [[likely]] return *heap;
        return CreateInstance();
    }

    // Managed class sizes, for the heap census and the memory profiler.
    static bool RegisterTypeSize(const std::type_info& type, size_t size);
    static size_t TypeSize(const std::type_info& type);

    // Object memory, not cleared. Up to 2048 bytes from the arena, larger (or
    // when the arena cannot serve) from operator new; std::bad_alloc on failure.
    static void* Allocate(size_t n) {
        // The common case without a call: a block from this thread's cache.
        if (GcThreadCache* cache = GcThreadCache::Current(); cache && n <= GcArena::MaxBlockSize) [[likely]] {
            if (void* block = cache->Allocate(GcArena::SizeClassOf(n))) [[likely]] return block;
        }
        return AllocateSlow(n);
    }
    static void Free(void* p);

    // Enters a freshly constructed object in the object list.
    void Register(GcObject* obj) {
        obj->registered_ = 1;
        objects_.push_back(obj);
        liveObjects_++;
        registrationsSinceCollection_++;
        registrations_++;
    }

    void AddRoot(GcObject* obj);
    void RemoveRoot(GcObject* obj);

    // Ids start at 1 and are never reused.
    int32_t AddRootCallback(std::function<void(GcTracer&)> callback);
    void RemoveRootCallback(int32_t id);

    void SetInteractionProbe(std::function<bool()> probe);
    void SetMemoryProbe(std::function<int64_t()> probe);

    // Finishes any incremental sweep, then visits every registered object in list order.
    void ForEachObject(const std::function<void(const GcObject*, bool pinned)>& visit);

    // One full collection; returns the objects it freed (0 when the sweep is
    // deferred, or when a collection is already running).
    uint64_t Collect(bool deferSweep);
    // The pacing check, once per host frame; returns whether it started a collection.
    bool MaybeCollect(bool frameAdvanced);

    // Steps of a collection. A budget of 0 or less runs to the end.
    void SweepStep(int64_t budgetMicroseconds);
    bool DestroyDeadStep(int64_t budgetMicroseconds);  // whether destruction work remains
    void Sweep(std::vector<GcObject*>& dead);
    void MarkParallel(GcTracer& tracer);

    static bool TryMark(GcObject* obj, bool atomic) noexcept { return GcTracer::TryMarkObject(obj, atomic); }
    static bool IsMarked(const GcObject* obj) noexcept { return GcTracer::IsObjectMarked(obj); }

    // Weak tables (GcWeakTable registers itself) and weak slots (GcWeak).
    void RegisterWeakTable(GcEphemeronTable* table);
    void UnregisterWeakTable(GcEphemeronTable* table);
    void AddWeakSlot(GcObject** slot);
    void RemoveWeakSlot(GcObject** slot);

    // Flags other parts set: a collection at the next pacing check; no paced
    // collection while an input record replays.
    void RequestCollection() noexcept { collectionRequested_ = 1; }
    bool IsCollectionRequested() const noexcept { return collectionRequested_ != 0; }
    void SetSuspended(bool suspended) noexcept { suspended_ = suspended ? 1 : 0; }
    bool IsSuspended() const noexcept { return suspended_ != 0; }

    uint64_t LiveObjects() const noexcept { return liveObjects_; }
    uint64_t Collections() const noexcept { return collections_; }
    uint64_t RegistrationsSinceCollection() const noexcept { return registrationsSinceCollection_; }
    // Every object registered since the process began; callers take differences.
    uint64_t Registrations() const noexcept { return registrations_; }
    uint64_t CollectionThreshold() const noexcept { return collectionThreshold_; }
    bool IsSweeping() const noexcept { return sweeping_ != 0; }
    bool IsCollecting() const noexcept { return collecting_ != 0; }
    uint32_t MarkEpoch() const noexcept { return markEpoch_; }
    size_t DeadObjectsPending() const noexcept { return deadObjects_.size() - destroyCursor_.load(std::memory_order_acquire); }
    int64_t MarkMicroseconds() const noexcept { return markMicros_; }
    int64_t SweepMicroseconds() const noexcept { return sweepMicros_; }
    int64_t FreeMicroseconds() const noexcept { return freeMicros_; }
    int LastMarkThreadCount() const noexcept { return lastMarkThreads_; }
    size_t RootListSize();
    size_t WeakSlotCount() const noexcept { return weakSlots_.size(); }
    size_t WeakTableCount() const noexcept { return weakTables_.size(); }

    // Switch rules, read once per process from VORBELIN_ALL_CORES and VORBELIN_GC_LOG.
    static bool AllCoresSwitchOn(const char* value) noexcept;
    static bool GcLogSwitchOn(const char* value) noexcept;
    // Marking threads for one collection; 1 means single-threaded.
    static int MarkThreadCount(bool allCores, unsigned hardwareThreads, uint64_t liveObjects, bool stackEmpty) noexcept;

    struct CollectionLogFields {
        uint64_t collections = 0;
        bool memoryTrigger = false;
        bool pacedTrigger = false;
        uint64_t liveBefore = 0, liveAfter = 0, freed = 0, allocated = 0;
        int64_t memoryBefore = 0, memoryAfter = 0;  // bytes
        int64_t markMicros = 0, sweepMicros = 0, freeMicros = 0;
    };
    // The "[Vorbelin GC] #..." line of a paced collection.
    static std::string FormatCollectionLog(const CollectionLogFields& fields);

    // Test support: a replacement clock (null restores the steady clock), and
    // the pacing state as at start-up (probes and flags included).
    static void SetClockForTesting(GcClock clock) noexcept;
    void ResetPacingForTesting();

private:
    friend class GcObject;
    friend class GcDeferredFreeScope;

    struct RootCallback {
        int32_t id;
        std::function<void(GcTracer&)> callback;
    };

    GcHeap() = default;
    static GcHeap& CreateInstance();
    static inline std::atomic<GcHeap*> instance_{nullptr};
    static void* AllocateSlow(size_t n);
    static int64_t NowNanoseconds() noexcept;
    void OnObjectDestroyed(GcObject* obj) noexcept;
    void DropDestroyedFromWeakSlots(GcObject* obj) noexcept;

    uint8_t suspended_ = 0;
    uint8_t sweeping_ = 0;
    double pendingTriggerTime_ = -1;
    uint64_t sweepCursor_ = 0, sweepEnd_ = 0, sweepKept_ = 0;
    std::vector<GcObject*> objects_;
    uint64_t liveObjects_ = 0;
    uint64_t registrationsSinceCollection_ = 0;
    uint64_t registrations_ = 0;
    uint64_t collectionThreshold_ = MinCollectionThreshold;
    int32_t nextRootCallbackId_ = 1;
    std::vector<RootCallback> rootCallbacks_;
    std::vector<GcObject**> weakSlots_;
    std::vector<GcEphemeronTable*> weakTables_;
    std::vector<GcObject*> rootList_;
    std::mutex rootLock_;
    std::vector<GcObject*> deadObjects_;
    std::vector<GcObject*> sweepScratch_;
    std::atomic<uint64_t> destroyCursor_{0};
    uint32_t markEpoch_ = 0;
    uint64_t collections_ = 0;
    uint8_t collecting_ = 0;
    uint8_t collectionRequested_ = 0;
    std::function<int64_t()> memoryProbe_;
    std::function<bool()> interactionProbe_;
    double lastInteraction_ = -1;
    int64_t memoryBaseline_ = -1;
    double lastCollection_ = -1;
    int64_t markMicros_ = 0, sweepMicros_ = 0, freeMicros_ = 0;
    int64_t lastMemoryProbeNs_ = 0;
    int lastMarkThreads_ = 0;
    uint64_t checksSinceCollection_ = 0;
};

// While one exists on a thread, arena blocks freed on that thread go back to the
// arena in groups, one lock acquisition per group, when it fills and when the
// outermost scope ends. Pages emptied meanwhile stay backed until the next
// collection starts (or RetainedPagesFrames frames pass without one), so the
// allocations in between reuse them without page faults. The collector
// destroys objects inside one.
class GcDeferredFreeScope {
public:
    GcDeferredFreeScope();
    ~GcDeferredFreeScope();
    GcDeferredFreeScope(const GcDeferredFreeScope&) = delete;
    GcDeferredFreeScope& operator=(const GcDeferredFreeScope&) = delete;

private:
    friend class GcHeap;
    static constexpr size_t Capacity = 256;
    void Flush();
    void* blocks_[Capacity];
    size_t count_ = 0;
    bool active_ = false;
};

// Creates a managed object: registers the class size once, allocates, constructs,
// registers. Nothing may collect in between. A throwing constructor leaves
// nothing registered and returns the memory.
template<class T, class... Args>
T* GcNew(Args&&... args) {
    static_assert(std::is_base_of_v<GcObject, T>, "GcNew creates managed objects only");
    static_assert(alignof(T) <= 16, "arena blocks are 16-byte aligned");
    static const bool sizeRegistered = GcHeap::RegisterTypeSize(typeid(T), sizeof(T));
    (void)sizeRegistered;
    void* memory = GcHeap::Allocate(sizeof(T));
    T* obj;
    try {
        obj = ::new (memory) T(std::forward<Args>(args)...);
    } catch (...) {
        GcHeap::Free(memory);
        throw;
    }
    GcHeap::Instance().Register(obj);
    return obj;
}
