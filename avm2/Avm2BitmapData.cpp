#include "avm2/Avm2BitmapData.h"

#include "display/bitmap/SwfBitmapSurface.h"

Avm2BitmapData* Avm2BitmapData::New() { return GcNew<Avm2BitmapData>(); }
