// Any bytes handed to loadMovie: the embedded-movie search answers the input or a slice
// of it that starts with a file signature, and the loadable test agrees with it.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "player/runtime/SwfRuntime.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto bytes = std::make_shared<const std::vector<uint8_t>>(data, data + size);
    const Core::SwfRuntime::Bytes found = Core::SwfRuntime::FindEmbeddedMovie(bytes);
    if (!found) std::abort();
    if (found != bytes) {
        if (found->size() < 8 || found->size() > size) std::abort();
        const uint8_t kind = (*found)[0];
        if ((kind != 'F' && kind != 'C' && kind != 'Z') || (*found)[1] != 'W' || (*found)[2] != 'S') std::abort();
        // The slice is a piece of the input.
        bool inside = false;
        for (size_t at = 0; at + found->size() <= size && !inside; ++at)
            inside = std::memcmp(data + at, found->data(), found->size()) == 0;
        if (!inside) std::abort();
        if (!Core::SwfRuntime::IsAvm1LoadableContent(bytes)) std::abort();
    }
    (void)Core::SwfRuntime::IsAvm1LoadableContent(bytes);
    return 0;
}
