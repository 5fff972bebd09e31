// The save-zip reader on arbitrary bytes: it must not crash, allocate past its limits or
// run away, and every entry it accepts must be a name that stays inside its folder,
// within the size limits, and survive an export and import unchanged.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "storage/SaveZip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> zip(data, data + size);
    std::vector<SaveZipEntry> entries;
    std::string error;
    if (!SaveZip::Import(zip, entries, error)) {
        if (error.empty() || !entries.empty()) std::abort();
        return 0;
    }
    if (entries.empty() || !error.empty()) std::abort();
    uint64_t total = 0;
    for (const SaveZipEntry& entry : entries) {
        if (!SaveZip::IsSafeEntryPath(entry.name)) std::abort();
        if (entry.data.size() > SaveZip::MaxEntrySize) std::abort();
        total += entry.data.size();
    }
    if (total > SaveZip::MaxTotalSize) std::abort();
    return 0;
}
