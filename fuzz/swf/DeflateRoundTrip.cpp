// Deflate::Compress on arbitrary bytes: every stream must inflate back to exactly
// the range it was made from, complete, and never outgrow the stored-block size.

#include "swf/compress/Deflate.h"
#include "swf/compress/Inflate.h"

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

void RoundTrip(std::span<const uint8_t> bytes, int32_t offset, int32_t count)
{
    const std::vector<uint8_t> stream = Deflate::Compress(bytes, offset, count);
    const int64_t allowance = int64_t{count} + 5 * (count / Deflate::MaxStoredBlock) + 5;
    Check(static_cast<int64_t>(stream.size()) <= allowance);
    int32_t status = -1;
    const std::vector<uint8_t> back =
        Inflate::Decompress(stream, 0, static_cast<int32_t>(stream.size()), 0, 0, status);
    Check(status == Inflate::StatusComplete);
    Check(back.size() == static_cast<size_t>(count));
    Check(count == 0 || std::memcmp(back.data(), bytes.data() + offset, back.size()) == 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 20)
        return 0;
    const std::span<const uint8_t> bytes(data, size);
    const int32_t count = static_cast<int32_t>(size);
    RoundTrip(bytes, 0, count);
    // A window that starts and ends inside the bytes, chosen by the first two bytes.
    if (size >= 2) {
        const int32_t offset = data[0] % count;
        const int32_t length = (count - offset) - data[1] % (count - offset);
        RoundTrip(bytes, offset, length);
    }
    // Long inputs to reach the window limit and stored blocks cheaply: the bytes
    // repeated with a growing prefix between copies.
    if (size >= 4 && data[0] == 0xFF) {
        std::vector<uint8_t> big;
        for (size_t i = 0; big.size() < 150000; ++i) {
            big.insert(big.end(), data, data + size);
            big.push_back(static_cast<uint8_t>(i));
        }
        RoundTrip(big, 0, static_cast<int32_t>(big.size()));
    }
    return 0;
}
