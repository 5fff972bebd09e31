#pragma once
// A pin: keeps one managed object (and what it reaches) alive while native code
// outside the heap holds it across collections. Any thread may create, copy and
// destroy roots.

#include <cstddef>
#include <utility>

#include "base/gc/GcHeap.h"

template<class T>
class GcRoot {
public:
    GcRoot() noexcept = default;
    GcRoot(std::nullptr_t) noexcept {}
    // Explicit, so a raw pointer never turns into a pin by accident.
    explicit GcRoot(T* target) : target_(target) { GcHeap::Instance().AddRoot(target_); }
    GcRoot(const GcRoot& other) : target_(other.target_) { GcHeap::Instance().AddRoot(target_); }
    // The pin moves along with the pointer.
    GcRoot(GcRoot&& other) noexcept : target_(std::exchange(other.target_, nullptr)) {}
    ~GcRoot() { Clear(); }

    GcRoot& operator=(const GcRoot& other) {
        Reset(other.target_);
        return *this;
    }
    GcRoot& operator=(GcRoot&& other) noexcept {
        if (this != &other) {
            T* old = std::exchange(target_, std::exchange(other.target_, nullptr));
            GcHeap::Instance().RemoveRoot(old);
        }
        return *this;
    }

    // Pins the new target before unpinning the old one, so re-pointing a root
    // at the same object never leaves it unpinned for a moment.
    void Reset(T* target) {
        GcHeap::Instance().AddRoot(target);
        T* old = std::exchange(target_, target);
        GcHeap::Instance().RemoveRoot(old);
    }
    void Clear() {
        T* old = std::exchange(target_, nullptr);
        if (old) GcHeap::Instance().RemoveRoot(old);
    }

    T* Get() const noexcept { return target_; }
    T* operator->() const noexcept { return target_; }
    T& operator*() const noexcept { return *target_; }
    explicit operator bool() const noexcept { return target_ != nullptr; }

private:
    T* target_ = nullptr;
};
