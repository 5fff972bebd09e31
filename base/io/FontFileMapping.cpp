#include "base/io/FontFileMapping.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>

namespace Platform {

namespace {

// Font readers address their bytes with signed 32-bit positions.
constexpr uint64_t kLargestFontFile = INT32_MAX;

}  // namespace

FontFileMapping::~FontFileMapping() {
    if (data) ::munmap(const_cast<uint8_t*>(data), static_cast<size_t>(length));
}

std::shared_ptr<const FontFileMapping> MapFontFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0 ||
        static_cast<uint64_t>(info.st_size) > kLargestFontFile) {
        ::close(fd);
        return nullptr;
    }
    const size_t size = static_cast<size_t>(info.st_size);
    void* mapping = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);  // the mapping keeps the pages reachable
    if (mapping == MAP_FAILED) return nullptr;
    try {
        return std::make_shared<const FontFileMapping>(static_cast<const uint8_t*>(mapping), size);
    } catch (...) {
        ::munmap(mapping, size);
        throw;
    }
}

}  // namespace Platform
