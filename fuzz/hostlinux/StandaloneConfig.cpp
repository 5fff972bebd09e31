// The exported player's configuration text from untrusted bytes: the reader either
// gives a configuration that keeps its documented limits or throws.

#include <cstdint>
#include <cstdlib>
#include <exception>

#include "host/linux/StandalonePackage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const uint8_t body[64] = {};
    // The first byte chooses the movie's size, so "bodySize" can match it.
    size_t bodySize = size > 0 ? data[0] % (sizeof body + 1) : 0;
    ResourceBytes config{size > 1 ? data + 1 : nullptr, size > 1 ? size - 1 : 0};
    try {
        auto result = ReadStandaloneGameConfig(config, ResourceBytes{body, bodySize});
        if (result) {
            if (result->movieBodySize != bodySize || result->width < 64 || result->width > 4096 ||
                result->height < 64 || result->height > 4096 || result->swfVersion == 0 ||
                result->saveId.empty() || result->saveId.size() > 32 || result->movieName.empty())
                std::abort();
            if (BuildStandaloneMovie(*result).size() != bodySize + 8) std::abort();
        }
    } catch (const std::exception&) {
    }
    return 0;
}
