#pragma once
// The plain members of one object: a vector of slot values and a shape that maps member
// names to slot numbers. Objects that gain the same names in the same order share one
// transition shape, so a member cache verifies a hit with one pointer comparison; the first
// removal (or the 65th member, or too many shapes in the process) moves an object to shapes
// of its own (dictionary mode) for good.
//
// The contract the member caches rely on: adding a plain member always replaces the shape,
// removing one replaces it by a fresh dictionary-mode shape, overwriting a value never
// changes it. Whatever else a lookup sees lives outside the shape and is announced by the
// object's member version.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "avm1/values/Avm1Value.h"
#include "base/core/Dictionary.h"
#include "base/gc/GcObject.h"

class Avm1Context;
class GcTracer;

class Avm1Shape : public GcObject {
public:
    using SlotIndex = Dictionary<std::u16string, int32_t>;

    // Beyond these an object's shapes stop being shared.
    static constexpr int32_t MaxTransitionSlots = 64;
    static constexpr int32_t MaxTransitionShapes = 0x40000;

    // The process-wide empty shape, pinned for the life of the process.
    static Avm1Shape* Empty();
    // Transition shapes made so far in the process.
    static int32_t TransitionShapeCount() noexcept;

    void Trace(GcTracer& tracer) override;

    // The shape reached by adding the name.
    Avm1Shape* AddTransition(const std::u16string& name);
    // Name to slot number, built on first use.
    SlotIndex& GetSlotIndex();
    // A shape of one object with a private copy of this index.
    Avm1Shape* CloneToDictionaryMode();
    // A dictionary-mode shape sharing this shape's index.
    Avm1Shape* CreateDictionaryShape(int32_t slotCount);

    int32_t slotCount = 0;
    bool dictionaryMode = false;
    Avm1Shape* parent = nullptr;
    std::u16string addedName;
    bool hasAddedName = false;
    std::shared_ptr<SlotIndex> slotIndex;
    std::u16string lastTransitionName;
    Avm1Shape* lastTransition = nullptr;
    std::unique_ptr<Dictionary<std::u16string, Avm1Shape*>> transitions;
};

class Avm1SlotStorage {
public:
    explicit Avm1SlotStorage(int32_t capacity = 0);

    bool Contains(const std::u16string& name) const { return FindSlot(name) >= 0; }
    // The slot number of the name, or -1.
    int32_t FindSlot(const std::u16string& name) const;
    bool TryGetValue(const std::u16string& name, Avm1Value& value) const;
    // Raises ArgumentException "The given key was not present in the dictionary." when absent.
    const Avm1Value& GetValue(const std::u16string& name) const;
    // Overwrites or adds.
    void Set(const std::u16string& name, const Avm1Value& value);
    bool Remove(const std::u16string& name);
    void ReserveValues(int32_t count);
    void Trace(GcTracer& tracer) const;
    // Every slot empties and the shape becomes the empty shape; capacities stay.
    void Reset();
    int32_t Count() const { return shape->slotCount == 0 ? 0 : shape->GetSlotIndex().Count(); }
    // Every member in the insertion order of the shape's index.
    std::vector<std::pair<std::u16string, Avm1Value>> ListMembers() const;

    Avm1Shape* GetShape() const noexcept { return shape; }
    const Avm1Value& ValueAt(int32_t slot) const noexcept { return values[static_cast<size_t>(slot)]; }
    Avm1Value& ValueAt(int32_t slot) noexcept { return values[static_cast<size_t>(slot)]; }

    // The stored form of a member's name: the name itself from SWF 7 on (or without a
    // context); before SWF 7 the first name of `slotOrder` (then of the shape's index) that
    // equals it ignoring case. False and empty when there is none.
    static bool FindCanonicalName(const Avm1SlotStorage* storage, const std::vector<std::u16string>* slotOrder,
                                  const std::u16string& name, Avm1Context* context, std::u16string& canonical);

    Avm1Shape* shape = nullptr;
    std::vector<Avm1Value> values;
    std::vector<int32_t> freeSlots;
    int32_t freeCount = 0;
};
