// Appended resource bundles and resource index texts from untrusted bytes: every
// directory the reader accepts must lie inside the input, and an index must list and
// normalise without fault.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "host/linux/Resources.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ResourceBundle bundle;
    std::string error;
    BundleParseResult result = ParseResourceBundle(data, size, bundle, error);
    if (result == BundleParseResult::Read) {
        volatile uint8_t sink = 0;
        for (const ResourceBundleEntry& entry : bundle.entries) {
            if (entry.offset > size || entry.size > size - entry.offset) std::abort();
            if (entry.size > 0) sink = sink ^ data[entry.offset] ^ data[entry.offset + entry.size - 1];
        }
        if (bundle.start > size) std::abort();
    } else if (result == BundleParseResult::Damaged && error.empty()) {
        std::abort();
    }

    ResourceIndex index;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    ParseResourceIndex(text, index);
    for (const auto& [key, entry] : index)
        if (NormalizeResourcePath(entry.indexPath) != key) std::abort();
    ListIndexedResources(index, "");
    if (!index.empty()) {
        const std::string& first = index.begin()->first;
        ListIndexedResources(index, first.substr(0, first.find('/')));
    }
    return 0;
}
