#pragma once
// zlib and LZMA through the system libraries, for making compressed fixtures and for
// checking them independently of the product's own decoders. Tests only: the product
// never links these libraries. Failures throw std::runtime_error.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace TestSwf {

// A zlib stream (RFC 1950: 2-byte header, DEFLATE data, Adler-32 trailer).
std::vector<uint8_t> ZlibCompress(std::span<const uint8_t> data, int level = 6);
// Inflates a zlib stream; the stream must be complete and its checksum right.
std::vector<uint8_t> ZlibDecompress(std::span<const uint8_t> stream);

// A raw LZMA stream as the 'Z' form of a SWF carries it: the five property bytes
// apart, the stream with no size field in front.
struct LzmaStream {
    std::array<uint8_t, 5> properties{};
    std::vector<uint8_t> stream;
};

// endMarker: whether the stream ends with the end-of-payload marker. Without it a
// decoder must be told the exact output size.
LzmaStream LzmaCompressRaw(std::span<const uint8_t> data, bool endMarker = true, uint32_t preset = 1);
// Decodes exactly outputSize bytes; an end marker right after them is accepted.
std::vector<uint8_t> LzmaDecompressRaw(std::span<const uint8_t> properties, std::span<const uint8_t> stream,
                                       size_t outputSize);

}  // namespace TestSwf
