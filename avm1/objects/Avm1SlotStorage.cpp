#include "avm1/objects/Avm1SlotStorage.h"

#include "avm1/context/Avm1Context.h"
#include "base/core/Exception.h"
#include "base/gc/GcTracer.h"
#include "base/text/SwfCaseMapping.h"

bool Avm1SlotStorage::TryGetValue(const std::u16string& name, Avm1Value& value) const {
    if (const Avm1Value* found = values_.FindValue(name)) {
        value = *found;
        return true;
    }
    value = Avm1Value::Undefined();
    return false;
}

const Avm1Value& Avm1SlotStorage::GetValue(const std::u16string& name) const {
    const Avm1Value* found = values_.FindValue(name);
    if (!found) throw ArgumentException("The given key was not present in the dictionary.");
    return *found;
}

void Avm1SlotStorage::Trace(GcTracer& tracer) const {
    for (const auto& [name, value] : values_) value.Trace(tracer);
}

std::vector<std::pair<std::u16string, Avm1Value>> Avm1SlotStorage::ListMembers() const {
    std::vector<std::pair<std::u16string, Avm1Value>> members;
    members.reserve(static_cast<size_t>(values_.Count()));
    for (const auto& [name, value] : values_) members.emplace_back(name, value);
    return members;
}

bool Avm1SlotStorage::FindCanonicalName(const Avm1SlotStorage* storage, const std::vector<std::u16string>* slotOrder,
                                        const std::u16string& name, Avm1Context* context,
                                        std::u16string& canonical) {
    canonical.clear();
    if (!storage) return false;
    if (!context || context->GetSwfVersion() >= 7) {
        if (!storage->Contains(name)) return false;
        canonical = name;
        return true;
    }
    auto matches = [&name](const std::u16string& candidate) {
        return candidate.size() == name.size() && SwfCaseMapping::IgnoreCaseEqual::Equal(candidate, name);
    };
    if (slotOrder)
        for (const std::u16string& candidate : *slotOrder)
            if (storage->Contains(candidate) && matches(candidate)) {
                canonical = candidate;
                return true;
            }
    for (const auto& [candidate, value] : storage->values_)
        if (matches(candidate)) {
            canonical = candidate;
            return true;
        }
    return false;
}
