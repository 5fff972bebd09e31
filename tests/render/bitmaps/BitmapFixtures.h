#pragma once
// Hand-made inputs for the bitmap decoding tests: zlib streams of stored (uncompressed)
// deflate blocks, PNG files built from them, and bitmap characters.

#include <cstdint>
#include <memory>
#include <vector>

#include "swf/media/SwfBitmapCharacter.h"

namespace bitmapfixtures {

// zlib header, stored blocks of up to 65535 bytes, a dummy Adler-32 (never checked).
inline std::vector<uint8_t> Zlib(const std::vector<uint8_t>& raw) {
    std::vector<uint8_t> out = {0x78, 0x01};
    size_t at = 0;
    do {
        const size_t n = std::min<size_t>(65535, raw.size() - at);
        const bool last = at + n == raw.size();
        out.push_back(last ? 1 : 0);
        out.push_back(uint8_t(n));
        out.push_back(uint8_t(n >> 8));
        out.push_back(uint8_t(~n));
        out.push_back(uint8_t(~n >> 8));
        out.insert(out.end(), raw.begin() + ptrdiff_t(at), raw.begin() + ptrdiff_t(at + n));
        at += n;
    } while (at < raw.size());
    out.insert(out.end(), {0, 0, 0, 0});
    return out;
}

// A zlib header then a block of the reserved type 3: corrupt deflate data.
inline std::vector<uint8_t> CorruptZlib() { return {0x78, 0x01, 0x07, 0x00, 0x00}; }

inline void BigEndian32(std::vector<uint8_t>& out, uint32_t v) {
    out.insert(out.end(), {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
}

inline void Chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& body) {
    BigEndian32(out, uint32_t(body.size()));
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), body.begin(), body.end());
    BigEndian32(out, 0);  // CRC, not checked by the decoder
}

// An 8-bit greyscale PNG whose pixel (x, y) has the grey value shade(x, y).
template <typename Shade>
std::vector<uint8_t> GreyPng(uint32_t width, uint32_t height, Shade shade) {
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    std::vector<uint8_t> header;
    BigEndian32(header, width);
    BigEndian32(header, height);
    header.insert(header.end(), {8, 0, 0, 0, 0});
    Chunk(png, "IHDR", header);
    std::vector<uint8_t> raw;
    raw.reserve(size_t(width + 1) * height);
    for (uint32_t y = 0; y < height; ++y) {
        raw.push_back(0);
        for (uint32_t x = 0; x < width; ++x) raw.push_back(shade(x, y));
    }
    Chunk(png, "IDAT", Zlib(raw));
    Chunk(png, "IEND", {});
    return png;
}

inline SwfByteBlock Block(std::vector<uint8_t> bytes) {
    return std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
}

inline SwfBitmapCharacter Lossless(int32_t format, int32_t width, int32_t height, bool hasAlpha,
                                   const std::vector<uint8_t>& compressed, float tableSize = 0) {
    SwfBitmapCharacter c(7);
    c.format = SwfBitmapFormat::Lossless;
    c.losslessFormat = format;
    c.width = width;
    c.height = height;
    c.hasAlpha = hasAlpha;
    c.parameter = tableSize;
    c.data = Block(compressed);
    return c;
}

}  // namespace bitmapfixtures
