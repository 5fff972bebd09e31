#pragma once
// The link type of the sweep tessellator. Every link between mesh elements, active
// regions and dictionary nodes goes through Ref, so a broken mesh (degenerate or
// hostile input) surfaces as an exception that the tessellation dispatch catches,
// never as a null dereference.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/core/Exception.h"

namespace LibTessDotNet {

// Distinct from the top-level NullReferenceException: the dispatch tells the two apart.
class NullReferenceException : public ::SystemException {
public:
    NullReferenceException() : ::SystemException(ExceptionText::NullReference) {}
    explicit NullReferenceException(const std::string& message) : ::SystemException(message) {}
    NullReferenceException(const NullReferenceException&) = default;
    const char* TypeName() const noexcept override { return "NullReferenceException"; }
};

[[noreturn]] void ThrowNullReference();
[[noreturn]] void ThrowIndexOutOfRange();

// Non-owning, nullable; the pools, the region storage and the dictionaries own the targets.
template <class T>
class Ref {
public:
    constexpr Ref() noexcept = default;
    constexpr Ref(std::nullptr_t) noexcept {}
    constexpr Ref(T* p) noexcept : p_(p) {}

    T* operator->() const {
        if (p_ == nullptr) ThrowNullReference();
        return p_;
    }
    T& operator*() const {
        if (p_ == nullptr) ThrowNullReference();
        return *p_;
    }
    T* Get() const noexcept { return p_; }
    bool IsNull() const noexcept { return p_ == nullptr; }
    explicit operator bool() const noexcept { return p_ != nullptr; }

    friend bool operator==(Ref a, Ref b) noexcept { return a.p_ == b.p_; }

private:
    T* p_ = nullptr;
};

// Bounds-tested element access for the arrays of the tessellator.
template <class V>
inline auto& CheckedAt(V& v, int64_t index) {
    if (index < 0 || static_cast<uint64_t>(index) >= v.size()) ThrowIndexOutOfRange();
    return v[static_cast<size_t>(index)];
}

}  // namespace LibTessDotNet
