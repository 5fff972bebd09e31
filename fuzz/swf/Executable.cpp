// SwfExecutable::FindEmbeddedSwf over the input as a whole file, then ExtractSwf on a
// copy. Whatever the trailers claim, the movie found must lie inside the file, pass the
// signature test, and be exactly what extraction leaves; a miss must leave the bytes
// alone. The input lives in an allocation of exactly its size, so any read past the end
// is caught.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "swf/exe/SwfExecutable.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    size_t offset = 0;
    size_t length = 0;
    const bool found = SwfExecutable::FindEmbeddedSwf(data, size, offset, length);
    if (found) {
        Check(offset < size && length <= size - offset);
        Check(length >= 8);
        Check(offset > 0 || length < size);
        const uint8_t* movie = data + offset;
        Check((movie[0] == 'F' || movie[0] == 'C' || movie[0] == 'Z') && movie[1] == 'W' && movie[2] == 'S');
        Check(movie[3] >= 1 && movie[3] <= 60);
    }

    std::vector<uint8_t> bytes(data, data + size);
    const bool extracted = SwfExecutable::ExtractSwf(bytes);
    Check(extracted == found);
    if (extracted) {
        Check(bytes.size() == length && std::memcmp(bytes.data(), data + offset, length) == 0);
    } else {
        Check(bytes.size() == size && (size == 0 || std::memcmp(bytes.data(), data, size) == 0));
    }
    return 0;
}
