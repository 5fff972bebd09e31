#pragma once
// Weak tables: hash tables keyed weakly by managed objects, with ephemeron
// semantics. An entry's value is traced only while its key is reachable from
// elsewhere, and the entry goes away with its key. Native state attached to
// script objects lives in such tables, so it dies with its object.
//
// A table is owned by native code (never by the heap) and is registered with
// the heap for its whole life. Mutator thread only; not during marking.
//
// How a value is traced: a pointer to a managed class is marked; any other value
// type must either have a GcTraceValue(GcTracer&, const V&) overload (found by
// argument-dependent lookup) or declare that it holds nothing managed by
// specialising GcHoldsNoManagedObjects. A value type with neither does not compile.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <unordered_map>

#include "base/gc/GcHeap.h"
#include "base/gc/GcWeak.h"

template<class V>
struct GcHoldsNoManagedObjects : std::false_type {};
template<>
struct GcHoldsNoManagedObjects<bool> : std::true_type {};
template<>
struct GcHoldsNoManagedObjects<std::u16string> : std::true_type {};
template<class T>
struct GcHoldsNoManagedObjects<GcWeak<T>> : std::true_type {};
// A shared pointer holds what its target holds.
template<class T>
struct GcHoldsNoManagedObjects<std::shared_ptr<T>> : GcHoldsNoManagedObjects<T> {};

template<class T>
    requires std::is_base_of_v<GcObject, T>
void GcTraceValue(GcTracer& tracer, T* const& value) {
    tracer.Mark(value);
}

class GcEphemeronTable {
public:
    GcEphemeronTable() = default;
    GcEphemeronTable(const GcEphemeronTable&) = delete;
    GcEphemeronTable& operator=(const GcEphemeronTable&) = delete;
    virtual ~GcEphemeronTable() = default;

    // Traces the value of every entry not yet stamped with epoch whose key is
    // marked, stamping it; returns whether any entry was stamped.
    virtual bool MarkStep(GcTracer& tracer, uint32_t epoch) = 0;
    // Erases every entry whose key is unmarked (after the marking fixpoint).
    virtual void SweepDead() = 0;
    // Erases the entry of obj, if any (obj is being destroyed outside a collection).
    virtual void RemoveKey(GcObject* obj) = 0;

private:
    friend class GcHeap;
    uint64_t index_ = 0;  // position in the heap's weak-table list
};

template<class K, class V>
class GcWeakTable final : public GcEphemeronTable {
public:
    static_assert(std::is_base_of_v<GcObject, K>, "weak tables are keyed by managed objects");

    struct Entry {
        V value{};
        int32_t epoch = 0;  // mark epoch that last traced the value; 0 = never
    };
    using Map = std::unordered_map<K*, Entry>;

    GcWeakTable() { GcHeap::Instance().RegisterWeakTable(this); }
    ~GcWeakTable() override {
        GcHeap::Instance().UnregisterWeakTable(this);
        map_.clear();
    }

    // Get-or-add: the value of an existing entry, else a new value-initialised one.
    V& operator[](K* key) {
        NoteKey(key);
        return map_[key].value;
    }

    bool TryGetValue(K* key, V& out) const {
        auto it = map_.find(key);
        if (it == map_.end()) {
            out = V{};
            return false;
        }
        out = it->second.value;
        return true;
    }

    V* Find(K* key) {
        auto it = map_.find(key);
        return it == map_.end() ? nullptr : &it->second.value;
    }
    bool Contains(K* key) const { return map_.find(key) != map_.end(); }
    bool Remove(K* key) { return map_.erase(key) != 0; }
    void Clear() { map_.clear(); }
    size_t Count() const noexcept { return map_.size(); }
    bool Empty() const noexcept { return map_.empty(); }

    typename Map::iterator begin() { return map_.begin(); }
    typename Map::iterator end() { return map_.end(); }
    typename Map::const_iterator begin() const { return map_.begin(); }
    typename Map::const_iterator end() const { return map_.end(); }

    bool MarkStep(GcTracer& tracer, uint32_t epoch) override {
        const int32_t stamp = static_cast<int32_t>(epoch);
        bool progress = false;
        for (auto& [key, entry] : map_) {
            if (entry.epoch == stamp || !GcHeap::IsMarked(key)) continue;
            entry.epoch = stamp;
            if constexpr (!GcHoldsNoManagedObjects<V>::value) GcTraceValue(tracer, entry.value);
            progress = true;
        }
        return progress;
    }

    void SweepDead() override {
        for (auto it = map_.begin(); it != map_.end();) {
            if (GcHeap::IsMarked(it->first)) ++it;
            else it = map_.erase(it);
        }
    }

    void RemoveKey(GcObject* obj) override {
        if (map_.empty() || baseOffset_ < 0) return;
        // obj is already down to its GcObject part, so it cannot be cast back to
        // K; the key's address is rebuilt from the base offset seen on insertion.
        auto address = reinterpret_cast<uintptr_t>(obj) - static_cast<uintptr_t>(baseOffset_);
        map_.erase(reinterpret_cast<K*>(address));
    }

private:
    void NoteKey(K* key) {
        if (baseOffset_ < 0 && key)
            baseOffset_ = reinterpret_cast<uintptr_t>(static_cast<GcObject*>(key)) - reinterpret_cast<uintptr_t>(key);
    }

    Map map_;
    std::ptrdiff_t baseOffset_ = -1;
};
