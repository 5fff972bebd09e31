#include "avm1/objects/Avm1BitmapDataObject.h"

#include "display/bitmap/SwfBitmapSurface.h"

Avm1BitmapDataObject::Avm1BitmapDataObject(std::shared_ptr<SwfBitmapSurface> pixels, Avm1Object* prototype)
    : surface(std::move(pixels)) {
    SetPrototype(prototype);
}

Avm1BitmapDataObject::~Avm1BitmapDataObject() { surface.reset(); }

void Avm1BitmapDataObject::Dispose() {
    disposed = true;
    if (!surface) return;
    surface->Dispose();
}
