#pragma once
// An ActionScript 3 object. The object model proper is not built yet: this holds
// only what the movie runtime stores and traces.

#include <vector>

#include "base/gc/GcHeap.h"

class Avm2Object : public GcObject {
public:
    // A plain object, registered with the heap.
    static Avm2Object* New();

    void Trace(GcTracer& tracer) override;

    // Objects this one refers to (its slots, until the object model exists).
    std::vector<GcObject*> references;
};
