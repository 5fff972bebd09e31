#pragma once
// The marker that GcObject::Trace, root callbacks and weak-table mark steps
// report references to. One tracer per marking thread; a tracer in visitor mode
// only hands each reference to its visitor (walks of the object graph that must
// not disturb the marks).

#include <atomic>
#include <cstdint>
#include <functional>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/gc/GcArena.h"
#include "base/gc/GcObject.h"

template<class T>
class GcWeak;

class GcTracer {
public:
    // A plain tracer: marks with ordinary writes, traces in stack order.
    GcTracer() = default;
    // A visitor-mode tracer: Mark calls the visitor and changes nothing.
    explicit GcTracer(std::function<void(GcObject*)> visitor) : visitor_(std::move(visitor)), visitorMode_(1) {}
    GcTracer(const GcTracer&) = delete;
    GcTracer& operator=(const GcTracer&) = delete;

    // Marks obj and queues it for tracing if it was not marked yet; null is ignored.
    void Mark(GcObject* obj);

    void MarkAll(const std::vector<GcObject*>& objects) {
        for (GcObject* obj : objects) Mark(obj);
    }
    template<class T>
        requires std::is_base_of_v<GcObject, T>
    void Mark(const std::vector<T*>& objects) {
        for (T* obj : objects) Mark(obj);
    }
    // A weak reference is never a reason to keep its target; say NotTraced instead.
    template<class T>
    void Mark(const GcWeak<T>&) = delete;

    // Documents a reference that Trace leaves out on purpose (a weak back
    // pointer, an object some other owner reports), so every omission is a choice.
    template<class T>
    void NotTraced(const T&) const noexcept {}

    // Traces until the mark stack is empty.
    void Drain();

    bool IsVisitorMode() const noexcept { return visitorMode_ != 0; }
    size_t PendingCount() const noexcept { return stack_.size(); }

private:
    friend class GcHeap;

    // Test-and-set of obj's mark: its bitmap bit inside the arena, its mark
    // byte outside. Returns whether it was set before.
    static bool TryMarkObject(GcObject* obj, bool atomic) noexcept;
    static bool IsObjectMarked(const GcObject* obj) noexcept;
    void DrainPipelined();
    void Push(GcObject* obj) { stack_.push_back(obj); }

    std::vector<GcObject*> stack_;
    std::function<void(GcObject*)> visitor_;
    uint8_t visitorMode_ = 0;
    // The collector's own tracer until any parallel phase: arena marks are plain
    // bitmap writes, and objects outside the arena are marked when popped.
    uint8_t singleThreadMode_ = 0;
    // Tracers of parallel marking threads: marks are set atomically.
    uint8_t atomicMode_ = 0;
};

inline bool GcTracer::TryMarkObject(GcObject* obj, bool atomic) noexcept {
    uint64_t offset = reinterpret_cast<uintptr_t>(obj) - GcMarking::ArenaBase;
    if (offset < GcMarking::ArenaSize) {
        uint64_t& word = GcMarking::Bitmap[offset >> 10];
        uint64_t bit = uint64_t{1} << ((offset >> 4) & 63);
        if (atomic) {
            std::atomic_ref<uint64_t> shared(word);
            if (shared.load(std::memory_order_relaxed) & bit) return true;
            return (shared.fetch_or(bit, std::memory_order_relaxed) & bit) != 0;
        }
        bool was = (word & bit) != 0;
        word |= bit;
        return was;
    }
    if (atomic) return std::atomic_ref<uint8_t>(obj->mark_).exchange(1, std::memory_order_relaxed) != 0;
    bool was = obj->mark_ != 0;
    obj->mark_ = 1;
    return was;
}

inline bool GcTracer::IsObjectMarked(const GcObject* obj) noexcept {
    uint64_t offset = reinterpret_cast<uintptr_t>(obj) - GcMarking::ArenaBase;
    if (offset < GcMarking::ArenaSize)
        return (GcMarking::Bitmap[offset >> 10] >> ((offset >> 4) & 63)) & 1;
    return obj->mark_ != 0;
}

inline void GcTracer::Mark(GcObject* obj) {
    if (!obj) return;
    if (visitorMode_) {
        visitor_(obj);
        return;
    }
    if (singleThreadMode_) {
        uint64_t offset = reinterpret_cast<uintptr_t>(obj) - GcMarking::ArenaBase;
        if (offset < GcMarking::ArenaSize) {
            uint64_t& word = GcMarking::Bitmap[offset >> 10];
            uint64_t bit = uint64_t{1} << ((offset >> 4) & 63);
            if (word & bit) return;
            word |= bit;
        }
        // Outside the arena the mark waits until the object is popped, where
        // Drain drops duplicates; that keeps this path free of object writes.
        stack_.push_back(obj);
        return;
    }
    if (!TryMarkObject(obj, atomicMode_ != 0)) stack_.push_back(obj);
}
