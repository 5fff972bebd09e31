#include "player/services/SwfSoftKeyboard.h"

#include "display/object/DisplayObject.h"

void SwfSoftKeyboard::Trace(GcTracer& tracer) {
    GcObject::Trace(tracer);
    tracer.Mark(target);
}
