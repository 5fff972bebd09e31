#include "avm2/Avm2Object.h"

Avm2Object* Avm2Object::New() { return GcNew<Avm2Object>(); }

void Avm2Object::Trace(GcTracer& tracer) {
    GcObject::Trace(tracer);
    tracer.MarkAll(references);
}
