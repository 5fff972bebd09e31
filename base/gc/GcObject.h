#pragma once
// Base of every object the managed heap collects.
//
// Layout contract (string and property fast paths read the kind tag directly):
// vtable pointer, then one 8-byte header word that the constructor clears.
// Managed objects are created only through GcNew (GcHeap.h) and destroyed only
// by the heap; users never copy or delete them.

#include <atomic>
#include <cstddef>
#include <cstdint>

class GcTracer;
class GcHeap;
class GcArena;

class GcObject {
public:
    // Kind tags, tested instead of a dynamic cast.
    static constexpr uint8_t KindOrdinary = 0;
    static constexpr uint8_t KindString = 1;
    static constexpr uint8_t KindAvm2Rope = 2;
    static constexpr uint8_t KindResolvedTraitCache = 3;

    GcObject() noexcept : rootCount_(0), mark_(0), registered_(0), inRootList_(0), kindTag_(0) {}
    GcObject(const GcObject&) = delete;
    GcObject& operator=(const GcObject&) = delete;

    // The heap-side cleanup runs only for objects still known to the heap; the
    // collector unlinks what it frees beforehand, so its destructions stay cheap.
    virtual ~GcObject() {
        if (inRootList_ | registered_) DetachFromHeap();
    }

    // Marks every managed object this object references. An override that marks
    // anything calls its base class's Trace first. Runs concurrently with other
    // objects' Trace during parallel marking: read only this object, call only
    // GcTracer::Mark.
    virtual void Trace(GcTracer& tracer) {}

    // Cache hint issued shortly before Trace: prefetch at most the first 256 bytes
    // of out-of-line data that Trace will read, in 64-byte steps.
    virtual void Prefetch() const {}

    uint8_t KindTag() const noexcept { return kindTag_; }
    uint32_t RootCount() const noexcept { return rootCount_.load(std::memory_order_relaxed); }
    bool IsRegistered() const noexcept { return registered_ != 0; }
    bool IsInRootList() const noexcept { return inRootList_ != 0; }

    // Managed memory comes from GcHeap::Allocate through GcNew; a plain new
    // expression would bypass registration, so it does not compile.
    static void* operator new(size_t) = delete;
    static void* operator new[](size_t) = delete;
    static void operator delete[](void*) = delete;
    // The deleting destructor returns the block to the heap.
    static void operator delete(void* p) noexcept;

protected:
    // Set right after the base constructor by classes that have a kind.
    void SetKindTag(uint8_t kind) noexcept { kindTag_ = kind; }

private:
    friend class GcHeap;
    friend class GcTracer;

    void DetachFromHeap() noexcept;

    std::atomic<uint32_t> rootCount_;  // pins; never below 0
    uint8_t mark_;                     // mark of objects outside the arena only
    uint8_t registered_;               // in the heap's object list
    uint8_t inRootList_;               // in the heap's root list (guarded by the root lock)
    uint8_t kindTag_;
};

static_assert(sizeof(GcObject) == 16, "GcObject is a vtable pointer and one header word");
