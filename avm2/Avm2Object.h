#pragma once
// An ActionScript 3 object. The object model proper is not built yet: this holds
// only what the movie runtime stores and traces.

#include <string>
#include <vector>

#include "avm2/Avm2Value.h"
#include "base/core/Dictionary.h"
#include "base/gc/GcHeap.h"

class Avm2Class;

class Avm2Object : public GcObject {
public:
    // A plain object, registered with the heap.
    static Avm2Object* New();

    void Trace(GcTracer& tracer) override;

    // Undefined for a property never set.
    virtual Avm2Value GetPublicProperty(const std::u16string& name) const;
    virtual void SetPublicProperty(const std::u16string& name, const Avm2Value& value);
    // A plain object always; a class instance when its class is declared dynamic.
    virtual bool IsDynamic() const;

    // Objects this one refers to (its slots, until the object model exists).
    std::vector<GcObject*> references;
    // Null for a plain object.
    Avm2Class* instanceClass = nullptr;
    Dictionary<std::u16string, Avm2Value> publicProperties;
};
