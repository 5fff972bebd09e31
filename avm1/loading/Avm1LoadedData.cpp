#include "avm1/loading/Avm1LoadedData.h"

#include <cstring>

bool IsImageData(const uint8_t* bytes, size_t length) noexcept {
    if (!bytes) return false;
    if (length >= 8 && bytes[0] == 0x89 && bytes[1] == 'P' && bytes[2] == 'N' && bytes[3] == 'G') return true;
    if (length >= 2 && bytes[0] == 0xFF && bytes[1] == 0xD8) return true;
    if (length >= 10 && (std::memcmp(bytes, "GIF87a", 6) == 0 || std::memcmp(bytes, "GIF89a", 6) == 0)) return true;
    return length > 7 && bytes[0] == 'I' && bytes[1] == 'I' && bytes[2] == 0xBC;
}
