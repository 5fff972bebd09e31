#include "swf/compress/Deflate.h"

#include "base/core/Exception.h"
#include "swf/compress/DeflateTables.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

namespace {

// Match finder geometry: a 32 KiB window (the format's largest distance), 3-byte
// hashes of 15 bits, and a bound on the chain walk so repetitive data stays linear.
constexpr int32_t kWindowSize = 32768;
constexpr int32_t kWindowMask = kWindowSize - 1;
constexpr int32_t kHashSize = 32768;
constexpr int32_t kHashMask = kHashSize - 1;
constexpr int32_t kMaxChainCandidates = 128;
constexpr int32_t kMinMatch = 3;
constexpr int32_t kMaxMatch = 258;
constexpr int32_t kStoredHeaderSize = 5;  // header byte, LEN, NLEN

using DeflateTables::kDistanceBase;
using DeflateTables::kDistanceExtra;
using DeflateTables::kLengthBase;
using DeflateTables::kLengthExtra;

constexpr uint32_t ReverseBits(uint32_t code, int32_t length)
{
    uint32_t reversed = 0;
    for (int32_t i = 0; i < length; ++i) {
        reversed = (reversed << 1) | (code & 1);
        code >>= 1;
    }
    return reversed;
}

// A Huffman code ready for the least-significant-first bit writer: the code's bits
// reversed, so its first (most significant) bit goes out first.
struct FixedCode {
    uint16_t bits = 0;
    uint8_t length = 0;
};

// Fixed literal/length code of RFC 1951 3.2.6 for symbols 0-287.
constexpr std::array<FixedCode, 288> MakeFixedLiteralCodes()
{
    std::array<FixedCode, 288> codes{};
    for (int32_t symbol = 0; symbol < 288; ++symbol) {
        uint32_t code = 0;
        int32_t length = 0;
        if (symbol < 144) {
            code = 0x30 + symbol;
            length = 8;
        } else if (symbol < 256) {
            code = 0x190 + (symbol - 144);
            length = 9;
        } else if (symbol < 280) {
            code = symbol - 256;
            length = 7;
        } else {
            code = 0xC0 + (symbol - 280);
            length = 8;
        }
        codes[symbol] = {static_cast<uint16_t>(ReverseBits(code, length)), static_cast<uint8_t>(length)};
    }
    return codes;
}

constexpr std::array<FixedCode, 288> kLiteralCodes = MakeFixedLiteralCodes();

// Length 3..258 -> its length symbol index (0..28, symbol 257 + index).
constexpr std::array<uint8_t, kMaxMatch + 1> MakeLengthIndex()
{
    std::array<uint8_t, kMaxMatch + 1> index{};
    for (int32_t i = 0; i < 29; ++i) {
        const int32_t last = i == 28 ? kMaxMatch : kLengthBase[i] + (1 << kLengthExtra[i]) - 1;
        for (int32_t length = kLengthBase[i]; length <= last && length <= kMaxMatch; ++length)
            index[length] = static_cast<uint8_t>(i);
    }
    // 258 has a code of its own; 227 + 31 would otherwise claim it with symbol 284.
    index[kMaxMatch] = 28;
    return index;
}

constexpr std::array<uint8_t, kMaxMatch + 1> kLengthIndex = MakeLengthIndex();

int32_t DistanceIndex(int32_t distance)
{
    // 30 codes: a binary search is shorter than a 32 KiB table and fast enough here.
    const uint16_t* end = kDistanceBase + 30;
    const uint16_t* it = std::upper_bound(kDistanceBase, end, static_cast<uint16_t>(distance));
    return static_cast<int32_t>(it - kDistanceBase) - 1;
}

class BitWriter {
public:
    explicit BitWriter(size_t capacity) { out_.reserve(capacity); }

    // Up to 32 bits, least significant first.
    void Write(uint32_t value, int32_t length)
    {
        buffer_ |= static_cast<uint64_t>(value) << count_;
        count_ += length;
        if (count_ >= 32) {
            // The vector's own growth doubles its capacity when full.
            for (int32_t i = 0; i < 4; ++i) {
                out_.push_back(static_cast<uint8_t>(buffer_));
                buffer_ >>= 8;
            }
            count_ -= 32;
        }
    }

    // Pads the last byte with zero bits and hands over the bytes.
    std::vector<uint8_t> Finish()
    {
        for (; count_ > 0; count_ -= 8) {
            out_.push_back(static_cast<uint8_t>(buffer_));
            buffer_ >>= 8;
        }
        count_ = 0;
        return std::move(out_);
    }

private:
    std::vector<uint8_t> out_;
    uint64_t buffer_ = 0;
    int32_t count_ = 0;
};

inline int32_t Hash(const uint8_t* p)
{
    return ((p[0] << 10) ^ (p[1] << 5) ^ p[2]) & kHashMask;
}

std::vector<uint8_t> CompressFixed(const uint8_t* data, int32_t count)
{
    BitWriter writer(static_cast<size_t>(count) / 2 + 64);
    writer.Write(1, 1);  // BFINAL
    writer.Write(1, 2);  // BTYPE 01: fixed Huffman codes

    std::vector<int32_t> head(kHashSize, -1);
    std::vector<int32_t> chain(kWindowSize, -1);
    // Positions are relative to data, so the chain index is position mod window.
    auto insert = [&](int32_t position) {
        const int32_t h = Hash(data + position);
        chain[position & kWindowMask] = head[h];
        head[h] = position;
    };

    int32_t p = 0;
    while (p < count) {
        const int32_t remaining = count - p;
        int32_t bestLength = 0;
        int32_t bestDistance = 0;
        if (remaining >= kMinMatch) {
            const int32_t maxLength = std::min(remaining, kMaxMatch);
            int32_t candidate = head[Hash(data + p)];
            for (int32_t tries = 0; candidate != -1 && tries < kMaxChainCandidates && p - candidate <= kWindowSize;
                 ++tries) {
                // Only a candidate that agrees at the first byte past the best match
                // can beat it.
                if (data[candidate + bestLength] == data[p + bestLength]) {
                    int32_t length = 0;
                    while (length < maxLength && data[candidate + length] == data[p + length])
                        ++length;
                    if (length > bestLength) {
                        bestLength = length;
                        bestDistance = p - candidate;
                        if (bestLength >= maxLength)
                            break;
                    }
                }
                const int32_t next = chain[candidate & kWindowMask];
                // An entry not below the candidate was overwritten by a position a
                // window further on: the chain ends here.
                if (next >= candidate)
                    break;
                candidate = next;
            }
        }

        if (bestLength >= kMinMatch) {
            const int32_t li = kLengthIndex[bestLength];
            const FixedCode& lc = kLiteralCodes[257 + li];
            writer.Write(lc.bits, lc.length);
            if (kLengthExtra[li] != 0)
                writer.Write(static_cast<uint32_t>(bestLength - kLengthBase[li]), kLengthExtra[li]);
            const int32_t di = DistanceIndex(bestDistance);
            writer.Write(ReverseBits(static_cast<uint32_t>(di), 5), 5);
            if (kDistanceExtra[di] != 0)
                writer.Write(static_cast<uint32_t>(bestDistance - kDistanceBase[di]), kDistanceExtra[di]);
            const int32_t end = p + bestLength;
            const int32_t lastHashable = count - kMinMatch;
            for (int32_t q = p; q < end && q <= lastHashable; ++q)
                insert(q);
            p = end;
        } else {
            const FixedCode& code = kLiteralCodes[data[p]];
            writer.Write(code.bits, code.length);
            if (remaining >= kMinMatch)
                insert(p);
            ++p;
        }
    }
    writer.Write(0, 7);  // end of block, symbol 256
    return writer.Finish();
}

std::vector<uint8_t> CompressStored(const uint8_t* data, int32_t count)
{
    const int64_t blocks = std::max<int64_t>(1, (static_cast<int64_t>(count) + Deflate::MaxStoredBlock - 1) /
                                                    Deflate::MaxStoredBlock);
    const int64_t total = static_cast<int64_t>(count) + blocks * kStoredHeaderSize;
    if (total > std::numeric_limits<int32_t>::max())
        throw OverflowException(ExceptionText::Overflow);
    std::vector<uint8_t> out(static_cast<size_t>(total));
    uint8_t* w = out.data();
    int32_t left = count;
    for (int64_t block = 0; block < blocks; ++block) {
        const int32_t size = std::min(left, Deflate::MaxStoredBlock);
        const bool last = block == blocks - 1;
        w[0] = last ? 1 : 0;
        w[1] = static_cast<uint8_t>(size);
        w[2] = static_cast<uint8_t>(size >> 8);
        w[3] = static_cast<uint8_t>(~size);
        w[4] = static_cast<uint8_t>(~size >> 8);
        w += kStoredHeaderSize;
        if (size > 0)
            std::memcpy(w, data, static_cast<size_t>(size));
        w += size;
        data += size;
        left -= size;
    }
    return out;
}

}  // namespace

std::vector<uint8_t> Deflate::Compress(std::span<const uint8_t> bytes, int32_t offset, int32_t count)
{
    if (offset < 0 || count < 0 || static_cast<uint64_t>(offset) + static_cast<uint64_t>(count) > bytes.size())
        throw ArgumentOutOfRangeException(ExceptionText::ArgumentOutOfRange);
    const uint8_t* data = bytes.data() + offset;

    std::vector<uint8_t> fixed = CompressFixed(data, count);
    // Stored blocks cost 5 bytes per 65535; the fixed block keeps its place unless it
    // is longer than that allowance plus one header.
    const int64_t allowance =
        static_cast<int64_t>(count) + kStoredHeaderSize * (count / MaxStoredBlock) + kStoredHeaderSize;
    if (static_cast<int64_t>(fixed.size()) <= allowance)
        return fixed;
    return CompressStored(data, count);
}

std::vector<uint8_t> Deflate::CompressRange(const std::vector<uint8_t>& bytes, int32_t offset, int32_t count)
{
    if (offset < 0 || count < 0 || static_cast<uint64_t>(offset) + static_cast<uint64_t>(count) > bytes.size())
        throw ArgumentOutOfRangeException(ExceptionText::ArgumentOutOfRange);
    return Compress(bytes, offset, count);
}
