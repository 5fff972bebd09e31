// Typed text arrives as UTF-8 bytes from the window system; any byte string must
// decode within bounds to valid scalar values.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "host/linux/LinuxInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    for (uint32_t codePoint : LinuxInput::DecodeTextCodePoints(text)) {
        if (codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) std::abort();
    }
    return 0;
}
