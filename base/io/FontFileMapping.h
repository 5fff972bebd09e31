#pragma once
// Read-only memory mappings of whole font files, so that font readers work on the file's
// pages in place instead of copies. Any thread may map; a mapping is immutable and is
// released with its last reference.

#include <cstdint>
#include <memory>
#include <string>

namespace Platform {

struct FontFileMapping {
    const uint8_t* data = nullptr;
    uint64_t length = 0;

    FontFileMapping(const uint8_t* bytes, uint64_t size) : data(bytes), length(size) {}
    ~FontFileMapping();
    FontFileMapping(const FontFileMapping&) = delete;
    FontFileMapping& operator=(const FontFileMapping&) = delete;
};

// The whole file (UTF-8 path) mapped read-only, or null when it cannot be opened, is not
// a regular file, is empty, is larger than 2147483647 bytes or cannot be mapped.
std::shared_ptr<const FontFileMapping> MapFontFile(const std::string& path);

}  // namespace Platform
