#pragma once
// The program's hash map: chained entries in one array, insertion ordered.
//
// Layout invariants (tests and the heap census read them):
// - buckets and entries have the same power-of-two length once initialised;
//   a bucket holds 1 + the index of its first entry, 0 when empty.
// - an entry in use has next >= -1 (-1 ends its chain); a free entry has
//   next = -3 - (index of the next free entry), so -2 ends the free list.
// - entries [0, used) have been used at least once; later insertions take the
//   most recently freed entry first, then never-used ones, so iteration is in
//   insertion order until something is removed.
// References and pointers to values stay valid until the next insertion that
// grows the arrays, or a Clear or Resize. During iteration only Remove is allowed.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/core/DefaultHash.h"
#include "base/core/Exception.h"

// What TryInsert does when the key is already present.
enum class InsertionBehavior : int32_t {
    KeepExisting = 0,       // change nothing, return false
    OverwriteExisting = 1,  // replace the value, return true
    ThrowOnExisting = 2,    // throw ArgumentException, change nothing
};

// One slot of the entry array. Iteration yields these; they unpack as
// `auto& [key, value]` with the key read-only. Never write `key` through an
// iterator: the entry's chain position depends on it.
template <class K, class V>
struct DictionaryEntry {
    uint64_t hash = 0;
    int32_t next = -1;
    K key{};
    V value{};

    template <size_t I>
    decltype(auto) get() & noexcept {
        if constexpr (I == 0) return static_cast<const K&>(key);
        else return static_cast<V&>(value);
    }
    template <size_t I>
    decltype(auto) get() const& noexcept {
        if constexpr (I == 0) return static_cast<const K&>(key);
        else return static_cast<const V&>(value);
    }
};

template <class K, class V>
struct std::tuple_size<DictionaryEntry<K, V>> : std::integral_constant<size_t, 2> {};
template <class K, class V>
struct std::tuple_element<0, DictionaryEntry<K, V>> {
    using type = const K;
};
template <class K, class V>
struct std::tuple_element<1, DictionaryEntry<K, V>> {
    using type = V;
};

template <class K, class V, class H = DefaultHash<K>, class E = std::equal_to<K>>
class Dictionary {
public:
    using Entry = DictionaryEntry<K, V>;
    using KeyType = K;
    using ValueType = V;

    // Entry indices are int32_t and a growth doubles, so the arrays stop here.
    static constexpr int32_t MaxSize = int32_t(1) << 30;
    static constexpr int32_t MinSize = 4;

    template <bool Const>
    class Iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = Entry;
        using difference_type = std::ptrdiff_t;
        using pointer = std::conditional_t<Const, const Entry*, Entry*>;
        using reference = std::conditional_t<Const, const Entry&, Entry&>;

        Iterator() = default;
        Iterator(pointer at, pointer end) noexcept : at_(at), end_(end) { SkipFree(); }
        // An iterator converts to its const form.
        template <bool OtherConst>
            requires(Const && !OtherConst)
        Iterator(const Iterator<OtherConst>& other) noexcept : at_(other.at_), end_(other.end_) {}

        reference operator*() const noexcept { return *at_; }
        pointer operator->() const noexcept { return at_; }
        Iterator& operator++() noexcept {
            ++at_;
            SkipFree();
            return *this;
        }
        Iterator operator++(int) noexcept {
            Iterator before = *this;
            ++*this;
            return before;
        }
        friend bool operator==(const Iterator& a, const Iterator& b) noexcept { return a.at_ == b.at_; }

    private:
        template <bool>
        friend class Iterator;

        void SkipFree() noexcept {
            while (at_ != end_ && at_->next < -1) ++at_;
        }
        pointer at_ = nullptr;
        pointer end_ = nullptr;
    };
    using iterator = Iterator<false>;
    using const_iterator = Iterator<true>;

    Dictionary() = default;
    explicit Dictionary(const H& hash, const E& equal = E()) : hash_(hash), equal_(equal) {}
    Dictionary(const Dictionary&) = default;
    Dictionary& operator=(const Dictionary&) = default;
    // A moved-from dictionary is empty and uninitialised.
    Dictionary(Dictionary&& other) noexcept
        : buckets_(std::move(other.buckets_)),
          entries_(std::move(other.entries_)),
          used_(other.used_),
          freeHead_(other.freeHead_),
          freeCount_(other.freeCount_),
          shift_(other.shift_),
          hash_(std::move(other.hash_)),
          equal_(std::move(other.equal_)) {
        other.ForgetStorage();
    }
    Dictionary& operator=(Dictionary&& other) noexcept {
        if (this != &other) {
            buckets_ = std::move(other.buckets_);
            entries_ = std::move(other.entries_);
            used_ = other.used_;
            freeHead_ = other.freeHead_;
            freeCount_ = other.freeCount_;
            shift_ = other.shift_;
            hash_ = std::move(other.hash_);
            equal_ = std::move(other.equal_);
            other.ForgetStorage();
        }
        return *this;
    }
    ~Dictionary() = default;

    // Sizes the arrays for `capacity` keys (a power of two, at least 4). On a
    // dictionary that already holds entries this only grows, keeping them.
    void Initialize(size_t capacity) {
        const int32_t size = SizeFor(capacity < 1 ? 1 : capacity);
        if (used_ != 0) {
            if (size > static_cast<int32_t>(entries_.size())) Resize(static_cast<size_t>(size));
            return;
        }
        std::vector<uint64_t> buckets(static_cast<size_t>(size), 0);
        std::vector<Entry> entries(static_cast<size_t>(size));
        buckets_ = std::move(buckets);
        entries_ = std::move(entries);
        freeHead_ = -1;
        freeCount_ = 0;
        shift_ = ShiftFor(size);
    }

    // Inserts a missing key and returns true; a present key is handled by `behavior`.
    template <class VArg = V>
    bool TryInsert(const K& key, VArg&& value, InsertionBehavior behavior) {
        return TryInsertImpl(key, std::forward<VArg>(value), behavior);
    }
    template <class VArg = V>
    bool TryInsert(K&& key, VArg&& value, InsertionBehavior behavior) {
        return TryInsertImpl(std::move(key), std::forward<VArg>(value), behavior);
    }

    // Insertion that treats a present key as an error (ArgumentException).
    template <class VArg = V>
    void Add(const K& key, VArg&& value) {
        TryInsertImpl(key, std::forward<VArg>(value), InsertionBehavior::ThrowOnExisting);
    }
    template <class VArg = V>
    void Add(K&& key, VArg&& value) {
        TryInsertImpl(std::move(key), std::forward<VArg>(value), InsertionBehavior::ThrowOnExisting);
    }

    // Insertion that overwrites the value of a present key.
    template <class VArg = V>
    void Set(const K& key, VArg&& value) {
        TryInsertImpl(key, std::forward<VArg>(value), InsertionBehavior::OverwriteExisting);
    }
    template <class VArg = V>
    void Set(K&& key, VArg&& value) {
        TryInsertImpl(std::move(key), std::forward<VArg>(value), InsertionBehavior::OverwriteExisting);
    }

    // Index of the key's entry, or -1.
    int32_t FindEntry(const K& key) const {
        if (buckets_.empty()) return -1;  // never hash, never allocate, before the first insertion
        return FindEntryWithHash(key, HashOf(key));
    }

    // As FindEntry, with `hash` already computed by this dictionary's hash functor.
    int32_t FindEntryWithHash(const K& key, uint64_t hash) const {
        if (buckets_.empty()) return -1;
        int32_t index = static_cast<int32_t>(buckets_[BucketOf(hash)]) - 1;
        while (index >= 0) {
            const Entry& entry = entries_[static_cast<size_t>(index)];
            if (entry.hash == hash && KeysEqual(entry.key, key)) return index;
            index = entry.next;
        }
        return -1;
    }

    bool ContainsKey(const K& key) const { return FindEntry(key) >= 0; }

    // Copies the value out; a missing key gives a value-initialised V and false.
    bool TryGetValue(const K& key, V& value) const {
        const int32_t index = FindEntry(key);
        if (index < 0) {
            value = V();
            return false;
        }
        value = entries_[static_cast<size_t>(index)].value;
        return true;
    }

    V* FindValue(const K& key) {
        const int32_t index = FindEntry(key);
        return index < 0 ? nullptr : &entries_[static_cast<size_t>(index)].value;
    }
    const V* FindValue(const K& key) const {
        const int32_t index = FindEntry(key);
        return index < 0 ? nullptr : &entries_[static_cast<size_t>(index)].value;
    }

    // The key's value, inserting a value-initialised one first when missing.
    V& GetOrAddDefault(const K& key) { return GetOrAddDefaultImpl(key); }
    V& GetOrAddDefault(K&& key) { return GetOrAddDefaultImpl(std::move(key)); }

    // Returns whether the key was present. Safe while iterating, also for the
    // entry the iteration stands on (and with `key` referring into that entry).
    bool Remove(const K& key) {
        if (buckets_.empty()) return false;
        const uint64_t hash = HashOf(key);
        uint64_t& bucket = buckets_[BucketOf(hash)];
        int32_t previous = -1;
        int32_t index = static_cast<int32_t>(bucket) - 1;
        while (index >= 0) {
            Entry& entry = entries_[static_cast<size_t>(index)];
            if (entry.hash == hash && KeysEqual(entry.key, key)) {
                if (previous < 0) bucket = static_cast<uint64_t>(entry.next + 1);
                else entries_[static_cast<size_t>(previous)].next = entry.next;
                // `key` may refer to entry.key: it is not read after this point.
                entry.key = K();
                entry.value = V();
                entry.next = -3 - freeHead_;
                freeHead_ = index;
                ++freeCount_;
                return true;
            }
            previous = index;
            index = entry.next;
        }
        return false;
    }

    // Empties the dictionary; the arrays keep their size.
    void Clear() {
        if (used_ == 0) return;
        std::fill(buckets_.begin(), buckets_.end(), uint64_t(0));
        for (int32_t i = 0; i < used_; ++i) entries_[static_cast<size_t>(i)] = Entry();
        used_ = 0;
        freeCount_ = 0;
        freeHead_ = -1;
    }

    // Sets both arrays to `size` (a power of two, at least 4 and at least the
    // entries ever used, so that no entry in use or on the free list is cut off)
    // and relinks the entries in use. Anything else is ArgumentOutOfRangeException.
    void Resize(size_t size) {
        if (size < static_cast<size_t>(MinSize) || size > static_cast<size_t>(MaxSize) || !std::has_single_bit(size) ||
            size < static_cast<size_t>(used_)) {
            throw ArgumentOutOfRangeException(ExceptionText::ArgumentOutOfRange);
        }
        std::vector<uint64_t> buckets(size, 0);
        entries_.resize(size);
        buckets_ = std::move(buckets);
        shift_ = ShiftFor(static_cast<int32_t>(size));
        Relink();
    }

    int32_t Count() const noexcept { return used_ - freeCount_; }
    bool IsEmpty() const noexcept { return Count() == 0; }
    // Length of the bucket and entry arrays (0 before the first insertion).
    int32_t BucketCount() const noexcept { return static_cast<int32_t>(buckets_.size()); }
    // Entries ever used since the last Clear (in use or free).
    int32_t UsedCount() const noexcept { return used_; }
    int32_t FreeCount() const noexcept { return freeCount_; }
    int32_t FreeHead() const noexcept { return freeHead_; }
    int32_t Shift() const noexcept { return shift_; }
    // The entry at an index given by FindEntry (or below UsedCount()).
    const Entry& EntryAt(int32_t index) const noexcept { return entries_[static_cast<size_t>(index)]; }
    Entry& EntryAt(int32_t index) noexcept { return entries_[static_cast<size_t>(index)]; }
    // The first entry index of a bucket's chain, or -1.
    int32_t BucketHead(int32_t bucket) const noexcept { return static_cast<int32_t>(buckets_[static_cast<size_t>(bucket)]) - 1; }
    int32_t BucketOf(uint64_t hash) const noexcept {
        return static_cast<int32_t>((hash * FibonacciMultiplier) >> shift_);
    }
    uint64_t HashOf(const K& key) const noexcept(noexcept(std::declval<const H&>()(key))) {
        return static_cast<uint64_t>(hash_(key));
    }

    iterator begin() noexcept { return iterator(entries_.data(), entries_.data() + used_); }
    iterator end() noexcept { return iterator(entries_.data() + used_, entries_.data() + used_); }
    const_iterator begin() const noexcept { return const_iterator(entries_.data(), entries_.data() + used_); }
    const_iterator end() const noexcept {
        return const_iterator(entries_.data() + used_, entries_.data() + used_);
    }

private:
    static constexpr uint64_t FibonacciMultiplier = 0x9E3779B97F4A7C15ull;

    // The standard equality of UTF-16 strings compares unit by unit with
    // ordering branches; equality alone is a length test and one memcmp.
    bool KeysEqual(const K& a, const K& b) const {
        if constexpr (std::is_same_v<K, std::u16string> && std::is_same_v<E, std::equal_to<K>>) {
            return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(char16_t)) == 0;
        } else {
            return equal_(a, b);
        }
    }

    // Smallest power of two that is at least `wanted` and at least MinSize.
    static int32_t SizeFor(size_t wanted) {
        if (wanted > static_cast<size_t>(MaxSize)) throw OutOfMemoryException(ExceptionText::OutOfMemory);
        const size_t size = std::bit_ceil(wanted < static_cast<size_t>(MinSize) ? static_cast<size_t>(MinSize) : wanted);
        return static_cast<int32_t>(size);
    }
    static int32_t ShiftFor(int32_t size) noexcept { return 64 - std::countr_zero(static_cast<uint32_t>(size)); }

    void ForgetStorage() noexcept {
        buckets_.clear();
        buckets_.shrink_to_fit();
        entries_.clear();
        entries_.shrink_to_fit();
        used_ = 0;
        freeHead_ = -1;
        freeCount_ = 0;
        shift_ = 0;
    }

    // Pushes every entry in use on the front of its bucket's chain, lowest
    // index first, so each chain lists its entries from the highest index down.
    void Relink() noexcept {
        for (int32_t i = 0; i < used_; ++i) {
            Entry& entry = entries_[static_cast<size_t>(i)];
            if (entry.next < -1) continue;
            uint64_t& bucket = buckets_[static_cast<size_t>(BucketOf(entry.hash))];
            entry.next = static_cast<int32_t>(bucket) - 1;
            bucket = static_cast<uint64_t>(i) + 1;
        }
    }

    template <class KArg, class VArg>
    bool TryInsertImpl(KArg&& key, VArg&& value, InsertionBehavior behavior) {
        const uint64_t hash = HashOf(key);
        const int32_t found = FindEntryWithHash(key, hash);
        if (found >= 0) {
            switch (behavior) {
                case InsertionBehavior::OverwriteExisting:
                    entries_[static_cast<size_t>(found)].value = std::forward<VArg>(value);
                    return true;
                case InsertionBehavior::ThrowOnExisting:
                    throw ArgumentException(ExceptionText::DuplicateKey);
                default:
                    return false;
            }
        }
        Insert(hash, std::forward<KArg>(key), std::forward<VArg>(value));
        return true;
    }

    template <class KArg>
    V& GetOrAddDefaultImpl(KArg&& key) {
        const uint64_t hash = HashOf(key);
        const int32_t found = FindEntryWithHash(key, hash);
        if (found >= 0) return entries_[static_cast<size_t>(found)].value;
        return entries_[static_cast<size_t>(Insert(hash, std::forward<KArg>(key), V()))].value;
    }

    // Inserts a key known to be absent; returns its entry index.
    template <class KArg, class VArg>
    int32_t Insert(uint64_t hash, KArg&& key, VArg&& value) {
        if (buckets_.empty()) Initialize(MinSize);
        int32_t index;
        if (freeCount_ == 0) {
            index = used_;
            if (used_ == static_cast<int32_t>(entries_.size())) {
                // The key and value may refer into the entries about to move:
                // take them out before the array is reallocated.
                Entry fresh{hash, -1, K(std::forward<KArg>(key)), V(std::forward<VArg>(value))};
                Grow();
                entries_[static_cast<size_t>(index)] = std::move(fresh);
            } else {
                StoreKeyValue(index, hash, std::forward<KArg>(key), std::forward<VArg>(value));
            }
            ++used_;
        } else {
            index = freeHead_;
            StoreKeyValue(index, hash, std::forward<KArg>(key), std::forward<VArg>(value));
            freeHead_ = -3 - entries_[static_cast<size_t>(index)].next;
            --freeCount_;
        }
        Entry& entry = entries_[static_cast<size_t>(index)];
        uint64_t& bucket = buckets_[static_cast<size_t>(BucketOf(hash))];
        entry.next = static_cast<int32_t>(bucket) - 1;
        bucket = static_cast<uint64_t>(index) + 1;
        return index;
    }

    // Writes key and value into a slot not in use; if a copy throws, the slot
    // goes back to its defaults and the dictionary is as before.
    template <class KArg, class VArg>
    void StoreKeyValue(int32_t index, uint64_t hash, KArg&& key, VArg&& value) {
        Entry& entry = entries_[static_cast<size_t>(index)];
        try {
            entry.key = std::forward<KArg>(key);
            entry.value = std::forward<VArg>(value);
        } catch (...) {
            entry.key = K();
            entry.value = V();
            throw;
        }
        entry.hash = hash;
    }

    // Doubles the arrays (no entry is free when this runs) and relinks by the
    // cached hashes; keys are never hashed again.
    void Grow() {
        const int32_t size = SizeFor(static_cast<size_t>(used_) * 2);
        std::vector<uint64_t> buckets(static_cast<size_t>(size), 0);
        entries_.resize(static_cast<size_t>(size));
        buckets_ = std::move(buckets);
        shift_ = ShiftFor(size);
        Relink();
    }

    std::vector<uint64_t> buckets_;
    std::vector<Entry> entries_;
    int32_t used_ = 0;
    int32_t freeHead_ = -1;
    int32_t freeCount_ = 0;
    int32_t shift_ = 0;
    [[no_unique_address]] H hash_{};
    [[no_unique_address]] E equal_{};
};
