#pragma once
// The script object of a BitmapData: the object base plus the pixel surface it draws into.
// Disposal is one-way: the surface stays attached without its pixels.

#include <memory>

#include "avm1/objects/Avm1Object.h"

class SwfBitmapSurface;

class Avm1BitmapDataObject : public Avm1Object {
public:
    Avm1BitmapDataObject(std::shared_ptr<SwfBitmapSurface> surface, Avm1Object* prototype);
    ~Avm1BitmapDataObject() override;

    std::u16string GetClassName() const override { return u"BitmapData"; }
    bool IsBuiltinInstance() const noexcept override { return true; }

    // Marks the object disposed and disposes the surface (which marks itself).
    void Dispose();

    std::shared_ptr<SwfBitmapSurface> surface;
    bool disposed = false;
};
