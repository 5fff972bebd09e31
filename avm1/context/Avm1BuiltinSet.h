#pragma once
// One complete set of AVM1 global objects: `_global`, the class prototypes, the ASnative
// table and the AsBroadcaster functions. A context has one set for code of SWF 6 and earlier
// (kind 0) and one for SWF 7 and later (kind 1). Plain structure owned by the context; the
// managed objects it points to belong to the heap, and the context's trace marks them.

#include <cstdint>
#include <functional>
#include <memory>

#include "avm1/natives/Avm1NativeCategory.h"

class Avm1Object;
class DisplayObject;
class GcTracer;

struct Avm1BuiltinSet {
    int32_t kind = 0;
    Avm1Object* global = nullptr;
    Avm1Object* objectPrototype = nullptr;
    Avm1Object* functionPrototype = nullptr;
    Avm1Object* arrayPrototype = nullptr;
    Avm1Object* stringPrototype = nullptr;
    Avm1Object* stringFunction = nullptr;
    Avm1Object* numberPrototype = nullptr;
    Avm1Object* booleanPrototype = nullptr;
    Avm1Object* movieClipPrototype = nullptr;
    Avm1Object* buttonPrototype = nullptr;
    Avm1Object* textFieldPrototype = nullptr;
    Avm1Object* videoPrototype = nullptr;
    Avm1Object* textFormatPrototype = nullptr;
    Avm1Object* textExtentFunction = nullptr;
    std::shared_ptr<Avm1NativeTableData> nativeTable;
    Avm1Object* addListener = nullptr;
    Avm1Object* removeListener = nullptr;
    Avm1Object* broadcastMessage = nullptr;
    // The AVM1 Stage object, which the resize handler broadcasts to even after a script
    // dropped the global member.
    Avm1Object* stageObject = nullptr;
    std::function<void()> stageResizedHandler;
    std::function<void(DisplayObject*, DisplayObject*)> focusChangedHandler;
    int32_t stageResizedSubscription = 0;
    int32_t focusChangedSubscription = 0;

    // Marks the global object, every prototype and class function, the three broadcaster
    // functions and the objects kept by the native table's categories.
    void Trace(GcTracer& tracer) const;
};
