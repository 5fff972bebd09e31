#include "avm2/Avm2Runtime.h"

#include "display/movieclip/MovieClip.h"
#include "display/stage/Stage.h"

Avm2Runtime::~Avm2Runtime() {
    if (onTeardown) onTeardown();
}

void Avm2Runtime::Trace(GcTracer& tracer) {
    tracer.MarkAll(heldObjects);
    tracer.Mark(stage);
    tracer.Mark(rootClip);
}
