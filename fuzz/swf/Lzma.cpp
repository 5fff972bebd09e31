// Fuzz input: [properties byte][output size, 2 bytes LE][window mode][stream...].
// The window mode moves the declared end before, at or past the array's end, so the zero
// supply and the short-array fault are both reached.

#include "swf/compress/Lzma.h"
#include "swf/SwfReadException.h"

#include "base/core/Exception.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4 || size > (1u << 20))
        return 0;
    const uint8_t properties[5] = {data[0], 0x00, 0x00, 0x10, 0x00};
    // At most 64 KiB of output: room for every match length, small enough for many runs.
    const int32_t outputSize = int32_t(data[1] | (data[2] << 8));
    const uint8_t mode = data[3];
    // The stream in an array of exactly its size, so any read past it is caught.
    const std::vector<uint8_t> stream(data + 4, data + size);
    const int32_t n = int32_t(stream.size());
    int32_t length = n;
    switch (mode & 3) {
    case 1: length = n - (mode >> 2) % 8; break;   // missing tail: zero supply
    case 2: length = n + 1 + (mode >> 5); break;   // window longer than the array
    default: break;
    }

    LzmaDecodeReport report;
    try {
        const std::vector<uint8_t> out = Lzma::Decode(properties, 5, stream.data(), n, 0, length, outputSize, &report);
        if (out.size() > size_t(outputSize) || report.bytesConsumed < 0 || report.bytesConsumed > n)
            std::abort();
        if (report.clean && out.size() != size_t(outputSize))
            std::abort();
    } catch (const SwfReadException&) {
    } catch (const IndexOutOfRangeException&) {
        if (length <= n)
            std::abort();  // only a window past the array may claim missing bytes
    }
    return 0;
}
