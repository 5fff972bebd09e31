#pragma once
// The plain members of one object: names and values in definition order. This is the
// storage's least form; shared shapes (one layout object for every object that gained the
// same names in the same order, so member caches can verify a hit with one comparison) take
// its place behind the same operations.

#include <string>
#include <utility>
#include <vector>

#include "avm1/values/Avm1Value.h"
#include "base/core/Dictionary.h"

class Avm1Context;
class GcTracer;

class Avm1SlotStorage {
public:
    explicit Avm1SlotStorage(int32_t capacity = 0) {
        if (capacity > 0) values_.Initialize(static_cast<size_t>(capacity));
    }

    bool Contains(const std::u16string& name) const { return values_.ContainsKey(name); }
    bool TryGetValue(const std::u16string& name, Avm1Value& value) const;
    // Raises ArgumentException "The given key was not present in the dictionary." when absent.
    const Avm1Value& GetValue(const std::u16string& name) const;
    // Overwrites or adds.
    void Set(const std::u16string& name, const Avm1Value& value) { values_.Set(name, value); }
    bool Remove(const std::u16string& name) { return values_.Remove(name); }
    int32_t Count() const noexcept { return values_.Count(); }
    void Trace(GcTracer& tracer) const;
    // Every member in definition order.
    std::vector<std::pair<std::u16string, Avm1Value>> ListMembers() const;

    // The stored form of a member's name: the name itself from SWF 7 on (or without a
    // context); before SWF 7 the first name of `slotOrder` (then of the storage) that equals
    // it ignoring case. False and empty when there is none.
    static bool FindCanonicalName(const Avm1SlotStorage* storage, const std::vector<std::u16string>* slotOrder,
                                  const std::u16string& name, Avm1Context* context, std::u16string& canonical);

private:
    Dictionary<std::u16string, Avm1Value> values_;
};
