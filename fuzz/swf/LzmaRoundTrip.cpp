// Lzma::Encode on arbitrary bytes: every encoding must decode back, sized from its own
// header, to exactly the range it was made from, cleanly and reading every byte.

#include "swf/compress/Lzma.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

void Check(bool ok)
{
    if (!ok)
        std::abort();
}

void RoundTrip(const uint8_t* bytes, int32_t length, int32_t offset, int32_t count)
{
    const std::vector<uint8_t> encoded = Lzma::Encode(bytes, length, offset, count);
    Check(encoded.size() >= static_cast<size_t>(Lzma::EncodedHeaderSize) + 5);
    uint64_t size = 0;
    for (int i = 0; i < 8; ++i)
        size |= static_cast<uint64_t>(encoded[5 + i]) << (8 * i);
    Check(size == static_cast<uint64_t>(count));
    const int32_t streamLength = static_cast<int32_t>(encoded.size()) - Lzma::EncodedHeaderSize;
    LzmaDecodeReport report;
    const std::vector<uint8_t> back =
        Lzma::Decode(encoded.data(), 5, encoded.data(), static_cast<int32_t>(encoded.size()),
                     Lzma::EncodedHeaderSize, streamLength, count, &report);
    Check(report.clean);
    // A size of 0 is answered before any input is read.
    Check(report.bytesConsumed == (count == 0 ? 0 : streamLength));
    Check(back.size() == static_cast<size_t>(count));
    Check(count == 0 || std::memcmp(back.data(), bytes + offset, back.size()) == 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 20)
        return 0;
    const int32_t count = static_cast<int32_t>(size);
    RoundTrip(size == 0 ? nullptr : data, count, 0, count);
    // A window that starts and ends inside the bytes, chosen by the first two bytes.
    if (size >= 2) {
        const int32_t offset = data[0] % count;
        const int32_t length = (count - offset) - data[1] % (count - offset);
        RoundTrip(data, count, offset, length);
    }
    // Long inputs, to reach long matches and far distances cheaply: the bytes repeated
    // with a growing prefix between copies.
    if (size >= 4 && data[0] == 0xFF) {
        std::vector<uint8_t> big;
        for (size_t i = 0; big.size() < 150000; ++i) {
            big.insert(big.end(), data, data + size);
            big.push_back(static_cast<uint8_t>(i));
        }
        RoundTrip(big.data(), static_cast<int32_t>(big.size()), 0, static_cast<int32_t>(big.size()));
    }
    return 0;
}
