#pragma once
// A boolean, number or string that has to behave as an object: member reads on a
// primitive, `with` on a primitive and the objects that new Boolean, new Number and new
// String make. The wrapped value answers valueOf and names the object's class.

#include "avm1/objects/Avm1Object.h"

class Avm1PrimitiveObject : public Avm1Object {
public:
    // A new wrapper registered with the heap, linked to `prototype` (none when null).
    static Avm1PrimitiveObject* Create(const Avm1Value& value, Avm1Object* prototype);

    Avm1PrimitiveObject(const Avm1Value& value, Avm1Object* prototype);
    ~Avm1PrimitiveObject() override;

    void Trace(GcTracer& tracer) override;
    // "Boolean", "Number" or "String" by the wrapped kind, else "Object".
    std::u16string GetClassName() const override;
    bool IsBuiltinInstance() const noexcept override { return true; }
    bool TryGetPrimitiveValue(Avm1Value& result) const override;
    // A String object is its text; the others ask their toString.
    std::u16string ToString(Avm1Context* context) override;
    // A String object never lists its "length".
    std::vector<std::u16string> GetEnumerableNames(Avm1Context* context) override;
    void AppendEnumerableNames(std::vector<std::u16string>& names, Avm1Context* context) override;

    Avm1Value value{};
};
