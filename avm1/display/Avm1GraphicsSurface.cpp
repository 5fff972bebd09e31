#include "avm1/display/Avm1GraphicsSurface.h"

#include "base/gc/GcHeap.h"
#include "base/gc/GcTracer.h"
#include "display/shape/ShapeObject.h"

void Avm1GraphicsSurface::Trace(GcTracer& tracer) {
    GcObject::Trace(tracer);
    tracer.Mark(shape);
}

Avm1GraphicsSurface* Avm1GraphicsSurface::CloneOnto(ShapeObject* target) const {
    auto* copy = GcNew<Avm1GraphicsSurface>(target);
    copy->legacy = legacy;
    return copy;
}
