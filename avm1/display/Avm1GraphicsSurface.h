#pragma once
// The drawing-API surface of a clip: the shape at depth -16384 that moveTo, lineTo and the
// fills draw into. Least form: the shape and the legacy flag (clips of movies before SWF 8
// draw with the older stroke rules); the drawing operations come with the MovieClip
// drawing builtins.

#include "base/gc/GcObject.h"

class ShapeObject;

class Avm1GraphicsSurface : public GcObject {
public:
    explicit Avm1GraphicsSurface(ShapeObject* target) : shape(target) {}

    void Trace(GcTracer& tracer) override;

    // A copy that draws into the given shape (duplicateMovieClip).
    Avm1GraphicsSurface* CloneOnto(ShapeObject* target) const;

    ShapeObject* shape = nullptr;
    bool legacy = false;
};
