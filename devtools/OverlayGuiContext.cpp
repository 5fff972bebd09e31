#include "devtools/OverlayGuiContext.h"

int32_t OverlayGuiContext::NewEntry(uint8_t kind)
{
    if (entryCount < entries.size()) {
        entries[entryCount].Reset();
    } else {
        entries.emplace_back();
    }
    entries[entryCount].kind = kind;
    return static_cast<int32_t>(entryCount++);
}
