#include "avm1/Avm1Requests.h"

#include "base/gc/GcTracer.h"
#include "display/object/DisplayObject.h"

void Avm1DataRequest::Trace(GcTracer& tracer) {
    GcObject::Trace(tracer);
    tracer.Mark(target);
}
