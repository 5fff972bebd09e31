#pragma once
// Raw LZMA (LZMA1) streams: range coder, lc/lp/pb literal and position contexts,
// four repeat distances, optional end marker. Also the small encoder behind
// ByteArray compress "lzma", which writes the 13-byte-header form.
//
// The decoder writes into the output vector and uses it as its dictionary, so the
// caller must know the output size in advance (movie header, ByteArray size field);
// the dictionary size of the property block is not needed and is ignored.

#include <cstdint>
#include <vector>

// How far a decode got, for callers that must tell a complete stream from a cut one.
struct LzmaDecodeReport {
    // Input bytes read from `start`, the five range-coder start bytes included.
    int32_t bytesConsumed = 0;
    // True only when exactly outputSize bytes came out with no end marker, no match cut
    // at the output end and no zero byte supplied past the declared input end.
    bool clean = false;
};

class Lzma {
public:
    // Decodes the stream in input[start, start + length) into at most outputSize bytes.
    // Reads past start + length supply zero bytes (so a stream missing its last range-coder
    // bytes still decodes); after more than four of them decoding stops. The vector is cut
    // to the bytes produced when an end marker or the zero supply ends it early.
    // Throws SwfReadException for format faults (properties, distances) and
    // IndexOutOfRangeException when the window claims bytes the array does not have.
    static std::vector<uint8_t> Decode(const uint8_t* properties, int32_t propertiesLength,
                                       const uint8_t* input, int32_t inputLength, int32_t start,
                                       int32_t length, int32_t outputSize,
                                       LzmaDecodeReport* report = nullptr);

    static std::vector<uint8_t> DecodeVector(const std::vector<uint8_t>& properties,
                                             const std::vector<uint8_t>& input, int32_t start,
                                             int32_t length, int32_t outputSize);

    // Size of the header that Encode writes: properties byte, dictionary size, and the
    // uncompressed size as a little-endian uint64.
    static constexpr int32_t EncodedHeaderSize = 13;

    // Compresses bytes[offset, offset + count) of an array of `length` bytes into
    // properties 0x5D (lc 3, lp 0, pb 2), a 1 MiB dictionary size, the count, and the
    // range-coder data with no end marker: greedy matches over hash chains, no repeat
    // matches. A null array with a non-zero length throws ArgumentNullException; a
    // window outside the array throws ArgumentOutOfRangeException.
    static std::vector<uint8_t> Encode(const uint8_t* bytes, int32_t length, int32_t offset,
                                       int32_t count);

    static std::vector<uint8_t> EncodeVector(const std::vector<uint8_t>& bytes, int32_t offset,
                                             int32_t count);
};
