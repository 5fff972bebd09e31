#include "display/codecs/PngEncoder.h"

#include "swf/compress/Deflate.h"

#include <array>
#include <cstring>
#include <limits>

namespace {

constexpr uint8_t kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
// zlib header: deflate, 32 KiB window, fastest-level flag; 0x7801 is a multiple of 31.
constexpr uint8_t kZlibHeader[2] = {0x78, 0x01};
constexpr size_t kIhdrSize = 13;
// Length, type, CRC around each chunk's data.
constexpr size_t kChunkOverhead = 12;
constexpr uint32_t kAdlerModulus = 65521;
// Largest run of bytes whose sums cannot overflow 32 bits before the modulo.
constexpr size_t kAdlerRun = 5552;

constexpr std::array<uint32_t, 256> MakeCrcTable()
{
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

constexpr std::array<uint32_t, 256> kCrcTable = MakeCrcTable();

uint32_t UpdateCrc(uint32_t crc, const uint8_t* data, size_t size)
{
    for (size_t i = 0; i < size; ++i)
        crc = kCrcTable[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return crc;
}

uint32_t Adler32(const uint8_t* data, size_t size)
{
    uint32_t a = 1;
    uint32_t b = 0;
    while (size > 0) {
        const size_t run = size < kAdlerRun ? size : kAdlerRun;
        for (size_t i = 0; i < run; ++i) {
            a += data[i];
            b += a;
        }
        a %= kAdlerModulus;
        b %= kAdlerModulus;
        data += run;
        size -= run;
    }
    return (b << 16) | a;
}

void PutBigEndian(std::vector<uint8_t>& out, uint32_t value)
{
    out.push_back(static_cast<uint8_t>(value >> 24));
    out.push_back(static_cast<uint8_t>(value >> 16));
    out.push_back(static_cast<uint8_t>(value >> 8));
    out.push_back(static_cast<uint8_t>(value));
}

// Appends one chunk; the CRC covers the type letters and the data.
void PutChunk(std::vector<uint8_t>& out, const char (&type)[5], const uint8_t* data, size_t size)
{
    PutBigEndian(out, static_cast<uint32_t>(size));
    const size_t typeAt = out.size();
    out.insert(out.end(), type, type + 4);
    if (size > 0)
        out.insert(out.end(), data, data + size);
    const uint32_t crc = UpdateCrc(0xFFFFFFFFu, out.data() + typeAt, 4 + size) ^ 0xFFFFFFFFu;
    PutBigEndian(out, crc);
}

}  // namespace

std::vector<uint8_t> PngEncoder::Encode(std::span<const Color32> pixels, int32_t width, int32_t height, bool alpha)
{
    if (width <= 0 || height <= 0)
        return {};
    const uint64_t pixelCount = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
    if (pixels.size() < pixelCount)
        return {};
    const uint64_t channels = alpha ? 4 : 3;
    const uint64_t rowSize = static_cast<uint64_t>(width) * channels + 1;
    const uint64_t rawSize = rowSize * static_cast<uint64_t>(height);
    // The whole image goes through one deflate call, whose count is a 32-bit value, and
    // the IDAT chunk, whose length may not pass 2^31 - 1: refuse images whose zlib
    // stream could pass that even as stored blocks.
    const uint64_t storedBlocks = rawSize / Deflate::MaxStoredBlock + 1;
    const uint64_t worstZlibSize = sizeof(kZlibHeader) + rawSize + 5 * storedBlocks + 4;
    if (worstZlibSize > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()))
        return {};

    std::vector<uint8_t> raw(static_cast<size_t>(rawSize));
    uint8_t* w = raw.data();
    for (int32_t y = 0; y < height; ++y) {
        // PNG rows run top-down, the pixel vector bottom-up.
        const Color32* row = pixels.data() + static_cast<size_t>(height - 1 - y) * static_cast<size_t>(width);
        *w++ = 0;  // filter type None
        if (alpha) {
            std::memcpy(w, row, static_cast<size_t>(width) * 4);
            w += static_cast<size_t>(width) * 4;
        } else {
            for (int32_t x = 0; x < width; ++x) {
                w[0] = row[x].r;
                w[1] = row[x].g;
                w[2] = row[x].b;
                w += 3;
            }
        }
    }

    const std::vector<uint8_t> deflated = Deflate::Compress(raw, 0, static_cast<int32_t>(rawSize));
    const uint32_t adler = Adler32(raw.data(), raw.size());
    raw = {};

    std::vector<uint8_t> zlib;
    zlib.reserve(deflated.size() + 6);
    zlib.insert(zlib.end(), kZlibHeader, kZlibHeader + 2);
    zlib.insert(zlib.end(), deflated.begin(), deflated.end());
    PutBigEndian(zlib, adler);

    std::vector<uint8_t> ihdr;
    ihdr.reserve(kIhdrSize);
    PutBigEndian(ihdr, static_cast<uint32_t>(width));
    PutBigEndian(ihdr, static_cast<uint32_t>(height));
    ihdr.push_back(8);              // bit depth
    ihdr.push_back(alpha ? 6 : 2);  // truecolour with or without alpha
    ihdr.push_back(0);              // compression: deflate
    ihdr.push_back(0);              // filter method: adaptive (every row uses None)
    ihdr.push_back(0);              // no interlace

    std::vector<uint8_t> out;
    out.reserve(sizeof(kSignature) + 3 * kChunkOverhead + kIhdrSize + zlib.size());
    out.insert(out.end(), kSignature, kSignature + sizeof(kSignature));
    PutChunk(out, "IHDR", ihdr.data(), ihdr.size());
    PutChunk(out, "IDAT", zlib.data(), zlib.size());
    PutChunk(out, "IEND", nullptr, 0);
    return out;
}
