// InflateReader on arbitrary bytes. Besides sanitizer findings, it checks that the
// reader agrees with the one-shot decoder: the same bytes and the same final status,
// whatever the read sizes, the limit and the split of the input into pieces, and that
// no read writes past the size it asked for.

#include "swf/compress/Inflate.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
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
    if (size < 3 || size > 1 << 20)
        return 0;
    // Byte 0: read size (1 to 256, or large); byte 1: limit (small, or none);
    // byte 2: how the input is split. The rest is the stream.
    const int32_t readSize = data[0] < 200 ? data[0] + 1 : 65536;
    // Output beyond 4 MiB is not needed to reach any decoder state.
    constexpr int32_t kCap = 4 << 20;
    const int32_t limit = data[1] < 128 ? kCap : 1 + data[1] * 1024 + data[1];
    const uint8_t split = data[2];
    const std::span<const uint8_t> bytes(data + 3, size - 3);
    const int32_t count = static_cast<int32_t>(bytes.size());

    int32_t status = -1;
    const std::vector<uint8_t> expected = Inflate::Decompress(bytes, 0, count, 0, limit, status);

    std::vector<std::span<const uint8_t>> pieces;
    if (split != 0) {
        // Piece sizes from 0 to 15 taken from the split byte's bits, cycling.
        size_t pos = 0;
        for (unsigned i = 0; pos < bytes.size(); ++i) {
            const size_t n = std::min<size_t>((split >> (i % 5)) & 15u, bytes.size() - pos);
            pieces.push_back(bytes.subspan(pos, n));
            pos += n;
        }
    }
    const std::unique_ptr<InflateReader> owned = split != 0 ? std::make_unique<InflateReader>(pieces, limit)
                                                            : std::make_unique<InflateReader>(bytes, 0, count, limit);
    InflateReader& reader = *owned;

    std::vector<uint8_t> got;
    std::vector<uint8_t> buffer(static_cast<size_t>(readSize) + 1);
    for (;;) {
        buffer.back() = 0x5A;
        const int32_t n = reader.Read(buffer.data(), readSize);
        Check(n >= 0 && n <= readSize && buffer.back() == 0x5A);
        got.insert(got.end(), buffer.begin(), buffer.begin() + n);
        Check(reader.Position() == static_cast<int64_t>(got.size()));
        Check(got.size() <= expected.size());
        if (n < readSize)
            break;
    }
    Check(reader.Status() == status);
    Check(got == expected);
    return 0;
}
