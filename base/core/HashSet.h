#pragma once
// The set form of Dictionary: the same arrays, chains and free list, with a
// one-byte placeholder for the value. Iteration yields the keys in entry order.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <utility>

#include "base/core/DefaultHash.h"
#include "base/core/Dictionary.h"

template <class T, class H = DefaultHash<T>, class E = std::equal_to<T>>
class HashSet {
    using Map = Dictionary<T, uint8_t, H, E>;

public:
    using KeyType = T;

    class Iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = const T*;
        using reference = const T&;

        Iterator() = default;
        explicit Iterator(typename Map::const_iterator at) noexcept : at_(at) {}

        reference operator*() const noexcept { return at_->key; }
        pointer operator->() const noexcept { return &at_->key; }
        Iterator& operator++() noexcept {
            ++at_;
            return *this;
        }
        Iterator operator++(int) noexcept {
            Iterator before = *this;
            ++at_;
            return before;
        }
        friend bool operator==(const Iterator& a, const Iterator& b) noexcept { return a.at_ == b.at_; }

    private:
        typename Map::const_iterator at_;
    };
    using iterator = Iterator;
    using const_iterator = Iterator;

    HashSet() = default;
    explicit HashSet(const H& hash, const E& equal = E()) : map_(hash, equal) {}

    void Initialize(size_t capacity) { map_.Initialize(capacity); }

    // Inserts a missing key; returns whether it was new (a present key is left as is).
    bool Add(const T& key) { return map_.TryInsert(key, uint8_t(0), InsertionBehavior::KeepExisting); }
    bool Add(T&& key) { return map_.TryInsert(std::move(key), uint8_t(0), InsertionBehavior::KeepExisting); }

    bool Contains(const T& key) const { return map_.FindEntry(key) >= 0; }
    int32_t FindEntry(const T& key) const { return map_.FindEntry(key); }
    bool Remove(const T& key) { return map_.Remove(key); }
    void Clear() { map_.Clear(); }
    void Resize(size_t size) { map_.Resize(size); }

    int32_t Count() const noexcept { return map_.Count(); }
    bool IsEmpty() const noexcept { return map_.IsEmpty(); }
    int32_t BucketCount() const noexcept { return map_.BucketCount(); }
    int32_t UsedCount() const noexcept { return map_.UsedCount(); }
    int32_t FreeCount() const noexcept { return map_.FreeCount(); }
    // The key at an index given by FindEntry.
    const T& KeyAt(int32_t index) const noexcept { return map_.EntryAt(index).key; }

    Iterator begin() const noexcept { return Iterator(map_.begin()); }
    Iterator end() const noexcept { return Iterator(map_.end()); }

private:
    Map map_;
};
