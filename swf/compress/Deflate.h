#pragma once
// The program's DEFLATE encoder (RFC 1951): raw streams for ByteArray compress, PNG
// image data and input-record files.
//
// One strategy only: a greedy pass over 3-byte hash chains written as a single
// fixed-Huffman block, replaced by stored blocks when that block is longer than the
// input plus 5 bytes per full 65535-byte block plus 5. No levels, no lazy matching,
// no dynamic Huffman blocks. Every stream it writes is complete (final block set)
// and reads back with Inflate::Decompress.

#include <cstdint>
#include <span>
#include <vector>

class Deflate {
public:
    // Largest payload of one stored block.
    static constexpr int32_t MaxStoredBlock = 65535;

    // A raw DEFLATE stream of bytes[offset, offset + count). A window outside the
    // bytes throws ArgumentOutOfRangeException; stored output past 2^31 - 1 bytes
    // throws OverflowException.
    static std::vector<uint8_t> Compress(std::span<const uint8_t> bytes, int32_t offset, int32_t count);

    // Compress of a range of a vector, the entry point for script-supplied ranges:
    // negative or out-of-range values throw ArgumentOutOfRangeException.
    static std::vector<uint8_t> CompressRange(const std::vector<uint8_t>& bytes, int32_t offset, int32_t count);
};
