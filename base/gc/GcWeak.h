#pragma once
// A weak handle: refers to a managed object without keeping it alive and reads
// null once the object is gone (after the collection that finds it unreachable,
// or at once when the object is destroyed explicitly).
//
// The heap knows the handle by the address of its slot, listed exactly while the
// slot is non-null, so handles cost list work only on null/non-null transitions.
// Mutator thread only; not during marking.

#include "base/gc/GcHeap.h"

template<class T>
class GcWeak {
public:
    GcWeak() noexcept = default;
    explicit GcWeak(T* target) { Reset(target); }
    // A copy is a new, independently registered slot.
    GcWeak(const GcWeak& other) { Reset(other.Get()); }
    GcWeak& operator=(const GcWeak& other) {
        Reset(other.Get());
        return *this;
    }
    ~GcWeak() { Reset(nullptr); }

    void Reset(T* target) {
        GcObject* next = target;
        if (next == slot_) return;
        if (slot_ && !next) GcHeap::Instance().RemoveWeakSlot(&slot_);
        else if (!slot_ && next) GcHeap::Instance().AddWeakSlot(&slot_);
        slot_ = next;
    }

    T* Get() const noexcept { return static_cast<T*>(slot_); }
    T* operator->() const noexcept { return Get(); }
    explicit operator bool() const noexcept { return slot_ != nullptr; }

private:
    // Kept as the base pointer: the heap nulls it through a GcObject**.
    GcObject* slot_ = nullptr;
};
