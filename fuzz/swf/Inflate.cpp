// Inflate on arbitrary bytes. Besides sanitizer findings, it checks that the entry
// points agree: the growing vector (from the default capacity and from 1 byte), the
// fixed buffer and the history form must produce the same bytes, and a limit must
// cut the same output at exactly the limit.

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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2 || size > 1 << 20)
        return 0;
    // First byte: a limit for the limited runs (1-256); the rest is the stream.
    const int32_t smallLimit = data[0] + 1;
    const std::span<const uint8_t> bytes(data + 1, size - 1);
    const int32_t count = static_cast<int32_t>(bytes.size());
    // Output beyond 4 MiB is not needed to reach any decoder state.
    constexpr int32_t kCap = 4 << 20;

    int32_t status = -1;
    const std::vector<uint8_t> full = Inflate::Decompress(bytes, 0, count, 0, kCap, status);
    Check(status >= 0 && status <= 3);
    Check(full.size() <= static_cast<size_t>(kCap));

    int32_t statusFromOne = -1;
    const std::vector<uint8_t> fromOne = Inflate::Decompress(bytes, 0, count, 1, kCap, statusFromOne);
    Check(statusFromOne == status && fromOne == full);

    // A fixed buffer of exactly the produced size gives the same bytes; a stream
    // that completed still completes.
    std::vector<uint8_t> fixed(full.size() + 1);
    int32_t fixedStatus = -1;
    const int32_t written = Inflate::DecompressInto(bytes, 0, count, fixed.data(),
                                                    static_cast<int32_t>(full.size()), 0, fixedStatus);
    Check(static_cast<size_t>(written) == full.size());
    Check(std::memcmp(fixed.data(), full.data(), full.size()) == 0);
    if (status == Inflate::StatusComplete)
        Check(fixedStatus == Inflate::StatusComplete);

    // A small limit cuts the same output.
    int32_t limitedStatus = -1;
    const std::vector<uint8_t> limited = Inflate::Decompress(bytes, 0, count, 0, smallLimit, limitedStatus);
    if (full.size() > static_cast<size_t>(smallLimit)) {
        Check(limitedStatus == Inflate::StatusLimit && limited.size() == static_cast<size_t>(smallLimit));
    } else {
        Check(limited.size() == full.size());
    }
    Check(std::memcmp(limited.data(), full.data(), limited.size()) == 0);

    // History that nothing refers to changes nothing; references into it are allowed.
    static const uint8_t history[64] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    std::vector<uint8_t> withHistory(full.size() + 300);
    int32_t historyStatus = -1;
    const int32_t newBytes = Inflate::DecompressWithHistory(bytes, 0, count, history, withHistory.data(),
                                                            static_cast<int32_t>(withHistory.size()), 0,
                                                            historyStatus);
    Check(newBytes >= 0 && static_cast<size_t>(newBytes) <= withHistory.size());
    if (status == Inflate::StatusComplete)
        Check(historyStatus == Inflate::StatusComplete && static_cast<size_t>(newBytes) == full.size() &&
              std::memcmp(withHistory.data(), full.data(), full.size()) == 0);
    return 0;
}
