#pragma once
// Device fonts by name for measuring text: a process-wide store from a font request
// (name, bold, italic) to the opened system face that serves it, with a one-entry memo
// of the last request, answers by request and opened faces by file. Answers, misses
// included, are kept for the life of the process.
//
// The device-font lock (recursive) guards the whole store and the faces' own caches; it
// is taken before the catalogue's lock, never while holding it.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "base/core/Dictionary.h"
#include "display/fonts/DeviceFontNames.h"
#include "display/fonts/SwfDeviceFontProvider.h"

namespace Rendering {

class SwfOpenTypeFont;

class DeviceFontCache {
public:
    static DeviceFontCache& Instance();

    // Both with the lock held. Lookup answers a repeat of the last request (name compared
    // exactly, untrimmed) from the memo; Find goes to the stores and the catalogue.
    std::shared_ptr<SwfOpenTypeFont> Lookup(const std::u16string& name, bool bold, bool italic);
    std::shared_ptr<SwfOpenTypeFont> Find(const std::u16string& name, bool bold, bool italic);

    std::recursive_mutex lock;
    std::u16string recentName;
    int32_t recentStyle = -1;
    std::shared_ptr<SwfOpenTypeFont> recentFont;
    Dictionary<std::u16string, std::shared_ptr<SwfOpenTypeFont>, FontNameHasher, FontNameEqualTo> byName;
    Dictionary<std::u16string, std::shared_ptr<SwfOpenTypeFont>, FontNameHasher, FontNameEqualTo> byFile;
};

// An advance in font units to whole pixels, through whole twips as device text measures.
float AdvanceToPixels(int32_t units, float size, int32_t unitsPerEm);

}  // namespace Rendering
