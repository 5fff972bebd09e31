#pragma once
// The on-screen keyboard of a movie: whether it is shown and for which object.

#include "base/gc/GcHeap.h"

class DisplayObject;

class SwfSoftKeyboard : public GcObject {
public:
    void Trace(GcTracer& tracer) override;

    bool shown = false;
    DisplayObject* target = nullptr;
};
