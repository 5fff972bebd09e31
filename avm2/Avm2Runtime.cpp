#include "avm2/Avm2Runtime.h"

Avm2Runtime::~Avm2Runtime() {
    if (onTeardown) onTeardown();
}

void Avm2Runtime::Trace(GcTracer& tracer) { tracer.MarkAll(heldObjects); }
