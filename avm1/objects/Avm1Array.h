#pragma once
// AVM1 arrays: elements by index beside the object's own members, and a length. Index
// names read and write elements, "length" reads and writes the length; growing the length
// only records it, so a script (or an AMF0 packet) that sets a huge length costs nothing.
// This is the least form the context and the AMF0 codec need; sorting, splicing and the
// move of elements into plain members come with the Array builtins.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "avm1/objects/Avm1Object.h"

class Avm1Array : public Avm1Object {
public:
    // A new array registered with the heap, without prototype.
    static Avm1Array* Create(int32_t initialLength);

    // `initialLength` undefined elements (negative counts as 0; at most MaxInitialElements
    // are stored, the length records the rest).
    explicit Avm1Array(int32_t initialLength = 0);

    void Trace(GcTracer& tracer) override;
    std::u16string GetClassName() const override { return u"Array"; }
    bool IsBuiltinInstance() const noexcept override { return true; }
    bool TryGetSpecialMember(const std::u16string& name, Avm1Context* context, Avm1Value& value) override;
    void SetMember(const std::u16string& name, const Avm1Value& value, Avm1Context* context) override;
    bool HasOwnMember(const std::u16string& name, Avm1Context* context) override;
    bool DeleteMember(const std::u16string& name, Avm1Context* context) override;
    // Own plain members newest first, then the indices from the last to the first.
    void AppendEnumerableNames(std::vector<std::u16string>& names, Avm1Context* context) override;
    std::vector<std::u16string> GetOwnMemberNames(Avm1Context* context) override;
    bool HasVirtualMembers() const noexcept override { return true; }

    // Undefined elements a constructor stores at most: the rest of a larger length is a hole.
    static constexpr int32_t MaxInitialElements = 1 << 16;

    int32_t GetLength() const noexcept { return length_; }
    // Undefined when the index holds no element.
    Avm1Value GetAt(int32_t index) const;
    bool HasElement(int32_t index) const { return elements_.count(index) != 0; }
    // Grows the length to index + 1 when needed; negative indices are ignored.
    void SetAt(int32_t index, const Avm1Value& value, Avm1Context* context = nullptr);
    // Negative counts as 0; shrinking drops the elements past the new length, growing only
    // records it.
    void SetLength(int32_t length, Avm1Context* context = nullptr);
    void Push(const Avm1Value& value);

    // The function an array answers for "constructor" while it has no own member of that name.
    GcObject* constructorLink = nullptr;

    // The index an index name stands for: 1 to 10 decimal digits without a leading zero
    // (except "0") and a value of at most 2147483646.
    static bool TryParseIndex(const std::u16string& name, int32_t& index);

private:
    std::map<int32_t, Avm1Value> elements_;
    int32_t length_ = 0;
};
