#include "avm1/objects/Avm1SlotStorage.h"

#include <algorithm>
#include <mutex>

#include "avm1/context/Avm1Context.h"
#include "base/core/Exception.h"
#include "base/gc/GcHeap.h"
#include "base/gc/GcTracer.h"
#include "base/text/SwfCaseMapping.h"

#if defined(VORBELIN_ASAN)
#include <sanitizer/lsan_interface.h>
// Transition shapes hang off the pinned empty shape for the life of the process, and the
// leak checker does not look into the managed arena: what they own is not a leak.
#define PROCESS_LIFETIME_ALLOCATIONS() __lsan::ScopedDisabler lifetimeAllocations
#else
#define PROCESS_LIFETIME_ALLOCATIONS() ((void)0)
#endif

namespace {

int32_t TransitionShapes = 0;

size_t GrownSize(size_t current, size_t wanted) {
    size_t size = std::max<size_t>(4, current * 2);
    while (size < wanted) size *= 2;
    return size;
}

}  // namespace

// ---- shapes ----

Avm1Shape* Avm1Shape::Empty() {
    static Avm1Shape* const empty = [] {
        Avm1Shape* shape = GcNew<Avm1Shape>();
        GcHeap::Instance().AddRoot(shape);
        return shape;
    }();
    return empty;
}

int32_t Avm1Shape::TransitionShapeCount() noexcept { return TransitionShapes; }

void Avm1Shape::Trace(GcTracer& tracer) {
    GcObject::Trace(tracer);
    tracer.Mark(parent);
    tracer.Mark(lastTransition);
    if (transitions)
        for (const auto& [name, shape] : *transitions) tracer.Mark(shape);
}

Avm1Shape* Avm1Shape::AddTransition(const std::u16string& name) {
    PROCESS_LIFETIME_ALLOCATIONS();
    Avm1Shape* result = nullptr;
    if (lastTransition && lastTransitionName == name) {
        result = lastTransition;
    } else if (Avm1Shape* const* found = transitions ? transitions->FindValue(name) : nullptr) {
        result = *found;
    } else {
        result = GcNew<Avm1Shape>();
        result->parent = this;
        result->addedName = name;
        result->hasAddedName = true;
        result->slotCount = slotCount + 1;
        ++TransitionShapes;
        // A shape's first transition lives only in the one-entry cache; the table is made
        // when the shape branches.
        if (lastTransition) {
            if (!transitions) transitions = std::make_unique<Dictionary<std::u16string, Avm1Shape*>>();
            transitions->Set(lastTransitionName, lastTransition);
            transitions->Set(name, result);
        }
    }
    lastTransitionName = name;
    lastTransition = result;
    return result;
}

Avm1Shape::SlotIndex& Avm1Shape::GetSlotIndex() {
    if (slotIndex) return *slotIndex;
    PROCESS_LIFETIME_ALLOCATIONS();
    std::vector<const std::u16string*> names(static_cast<size_t>(slotCount), nullptr);
    for (Avm1Shape* at = this; at && at->hasAddedName; at = at->parent)
        names[static_cast<size_t>(at->slotCount - 1)] = &at->addedName;
    auto index = std::make_shared<SlotIndex>();
    if (slotCount > 0) index->Initialize(static_cast<size_t>(slotCount));
    for (int32_t i = 0; i < slotCount; ++i)
        if (names[static_cast<size_t>(i)]) index->Set(*names[static_cast<size_t>(i)], i);
    slotIndex = std::move(index);
    return *slotIndex;
}

Avm1Shape* Avm1Shape::CloneToDictionaryMode() {
    Avm1Shape* clone = GcNew<Avm1Shape>();
    clone->dictionaryMode = true;
    clone->slotCount = slotCount;
    clone->slotIndex = std::make_shared<SlotIndex>(GetSlotIndex());
    return clone;
}

Avm1Shape* Avm1Shape::CreateDictionaryShape(int32_t count) {
    Avm1Shape* shape = GcNew<Avm1Shape>();
    shape->dictionaryMode = true;
    shape->slotCount = count;
    shape->slotIndex = slotIndex;
    return shape;
}

// ---- slot storage ----

Avm1SlotStorage::Avm1SlotStorage(int32_t capacity) : shape(Avm1Shape::Empty()) {
    if (capacity > 0) values.resize(static_cast<size_t>(capacity));
}

int32_t Avm1SlotStorage::FindSlot(const std::u16string& name) const {
    if (shape->slotCount == 0) return -1;
    const int32_t* slot = shape->GetSlotIndex().FindValue(name);
    return slot ? *slot : -1;
}

bool Avm1SlotStorage::TryGetValue(const std::u16string& name, Avm1Value& value) const {
    const int32_t slot = FindSlot(name);
    if (slot < 0) {
        value = Avm1Value::Undefined();
        return false;
    }
    value = ValueAt(slot);
    return true;
}

const Avm1Value& Avm1SlotStorage::GetValue(const std::u16string& name) const {
    const int32_t slot = FindSlot(name);
    if (slot < 0) throw ArgumentException("The given key was not present in the dictionary.");
    return ValueAt(slot);
}

void Avm1SlotStorage::ReserveValues(int32_t count) {
    if (values.size() >= static_cast<size_t>(count)) return;
    values.resize(GrownSize(values.size(), static_cast<size_t>(count)));
}

void Avm1SlotStorage::Set(const std::u16string& name, const Avm1Value& value) {
    if (const int32_t slot = FindSlot(name); slot >= 0) {
        ValueAt(slot) = value;
        return;
    }
    const bool dictionary = shape->dictionaryMode || shape->slotCount >= Avm1Shape::MaxTransitionSlots ||
                            Avm1Shape::TransitionShapeCount() >= Avm1Shape::MaxTransitionShapes;
    if (dictionary) {
        Avm1Shape* current = shape->dictionaryMode ? shape : shape->CloneToDictionaryMode();
        int32_t slot = 0;
        int32_t newCount = current->slotCount;
        if (freeCount > 0) {
            slot = freeSlots[static_cast<size_t>(--freeCount)];
        } else {
            slot = current->slotCount;
            newCount = slot + 1;
            ReserveValues(newCount);
        }
        current->GetSlotIndex().Set(name, slot);
        ValueAt(slot) = value;
        shape = current->CreateDictionaryShape(newCount);
        return;
    }
    Avm1Shape* next = shape->AddTransition(name);
    if (values.size() < static_cast<size_t>(next->slotCount))
        values.resize(GrownSize(values.size(), static_cast<size_t>(next->slotCount)));
    ValueAt(next->slotCount - 1) = value;
    shape = next;
}

bool Avm1SlotStorage::Remove(const std::u16string& name) {
    const int32_t slot = FindSlot(name);
    if (slot < 0) return false;
    Avm1Shape* current = shape->dictionaryMode ? shape : shape->CloneToDictionaryMode();
    current->GetSlotIndex().Remove(name);
    ValueAt(slot) = Avm1Value::Undefined();
    if (static_cast<size_t>(freeCount) == freeSlots.size())
        freeSlots.resize(std::max<size_t>(4, static_cast<size_t>(freeCount) * 2));
    freeSlots[static_cast<size_t>(freeCount++)] = slot;
    shape = current->CreateDictionaryShape(current->slotCount);
    return true;
}

void Avm1SlotStorage::Reset() {
    const size_t used = std::min(values.size(), static_cast<size_t>(shape->slotCount));
    for (size_t i = 0; i < used; ++i) values[i] = Avm1Value::Undefined();
    shape = Avm1Shape::Empty();
    freeCount = 0;
}

void Avm1SlotStorage::Trace(GcTracer& tracer) const {
    tracer.Mark(shape);
    const size_t used = std::min(values.size(), static_cast<size_t>(shape->slotCount));
    for (size_t i = 0; i < used; ++i) values[i].Trace(tracer);
}

std::vector<std::pair<std::u16string, Avm1Value>> Avm1SlotStorage::ListMembers() const {
    std::vector<std::pair<std::u16string, Avm1Value>> members;
    if (shape->slotCount == 0) return members;
    const Avm1Shape::SlotIndex& index = shape->GetSlotIndex();
    members.reserve(static_cast<size_t>(index.Count()));
    for (const auto& [name, slot] : index) members.emplace_back(name, ValueAt(slot));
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
            if (matches(candidate) && storage->Contains(candidate)) {
                canonical = candidate;
                return true;
            }
    if (storage->shape->slotCount == 0) return false;
    for (const auto& [candidate, slot] : storage->shape->GetSlotIndex())
        if (matches(candidate)) {
            canonical = candidate;
            return true;
        }
    return false;
}
