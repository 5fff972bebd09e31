// The learned shape-order file as an earlier run (or anyone with access to the temp
// folder) left it: any text. Its ids must be unique, bounded in number, and survive a
// write and a second read unchanged.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "render/cache/SwfMeshCache.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using Rendering::SwfMeshCache;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto ids = SwfMeshCache::ParseShapeOrder(text);
    if (!ids) return 0;
    if (ids->size() > SwfMeshCache::MaxLearnedIds) std::abort();
    const auto again = SwfMeshCache::ParseShapeOrder(SwfMeshCache::FormatShapeOrder(*ids));
    if (!again || *again != *ids) std::abort();
    return 0;
}
