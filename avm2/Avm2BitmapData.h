#pragma once
// The native side of an AS3 BitmapData: its pixel surface and whether it was disposed.

#include <memory>

#include "avm2/Avm2Object.h"

class SwfBitmapSurface;

class Avm2BitmapData : public Avm2Object {
public:
    static Avm2BitmapData* New();

    bool disposed = false;
    // Shared with the Bitmap objects that show it.
    std::shared_ptr<SwfBitmapSurface> surface;
};
