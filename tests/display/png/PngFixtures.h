#pragma once
// PNG files for the decoder's tests and benchmark: encoded with libpng, decoded with
// libpng as the oracle, or laid out byte by byte when a file must be damaged or
// unusual in a way libpng refuses to write. Never linked into the product.

#include "display/codecs/ImageCodec.h"

#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace pngfix {

// The description of one image to encode with libpng.
struct Image {
    int32_t width = 1;
    int32_t height = 1;
    int32_t colourType = PNG_COLOR_TYPE_RGB;
    int32_t bitDepth = 8;
    bool interlaced = false;
    // Top-down rows of raw samples, RowBytes() each.
    std::vector<uint8_t> samples;
    std::vector<png_color> palette;
    std::vector<uint8_t> paletteAlpha;  // tRNS of a palette image
    bool hasTransparentColour = false;  // tRNS of a grey or RGB image
    png_color_16 transparentColour{};
    bool gamma = false;                 // adds gAMA and cHRM, which the decoder ignores
    int32_t compression = -1;           // libpng default when negative

    int32_t Channels() const
    {
        switch (colourType) {
        case PNG_COLOR_TYPE_RGB: return 3;
        case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
        case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
        default: return 1;
        }
    }
    size_t RowBytes() const { return (size_t(width) * Channels() * bitDepth + 7) / 8; }
};

inline void WriteToVector(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

inline void FlushNothing(png_structp) {}

inline void ThrowOnError(png_structp, png_const_charp message) { throw std::runtime_error(message); }
inline void IgnoreWarning(png_structp, png_const_charp) {}

inline std::vector<uint8_t> Encode(const Image& image)
{
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, ThrowOnError, IgnoreWarning);
    png_infop info = png_create_info_struct(png);
    try {
        png_set_write_fn(png, &out, WriteToVector, FlushNothing);
        if (image.compression >= 0)
            png_set_compression_level(png, image.compression);
        png_set_IHDR(png, info, image.width, image.height, image.bitDepth, image.colourType,
                     image.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        if (!image.palette.empty())
            png_set_PLTE(png, info, image.palette.data(), static_cast<int>(image.palette.size()));
        if (!image.paletteAlpha.empty())
            png_set_tRNS(png, info, image.paletteAlpha.data(), static_cast<int>(image.paletteAlpha.size()), nullptr);
        if (image.hasTransparentColour) {
            png_color_16 colour = image.transparentColour;
            png_set_tRNS(png, info, nullptr, 0, &colour);
        }
        if (image.gamma) {
            png_set_gAMA(png, info, 0.2);
            png_set_cHRM(png, info, 0.3127, 0.329, 0.64, 0.33, 0.3, 0.6, 0.15, 0.06);
        }
        png_write_info(png, info);
        const int passes = png_set_interlace_handling(png);
        for (int pass = 0; pass < passes; ++pass)
            for (int32_t y = 0; y < image.height; ++y)
                png_write_row(png, image.samples.data() + size_t(y) * image.RowBytes());
        png_write_end(png, info);
    } catch (...) {
        png_destroy_write_struct(&png, &info);
        throw;
    }
    png_destroy_write_struct(&png, &info);
    return out;
}

struct ReadCursor {
    const uint8_t* data;
    size_t size;
    size_t position;
};

inline void ReadFromCursor(png_structp png, png_bytep data, png_size_t length)
{
    auto* cursor = static_cast<ReadCursor*>(png_get_io_ptr(png));
    if (length > cursor->size - cursor->position)
        png_error(png, "read past the end");
    std::memcpy(data, cursor->data + cursor->position, length);
    cursor->position += length;
}

// libpng's decode in the decoder's output form: 8-bit straight RGBA, low depths
// widened by bit replication, 16-bit samples cut to their high byte, tRNS turned
// into alpha, gamma left alone. Rows are top-down.
struct Decoded {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<Color32> pixels;
};

inline Decoded DecodeWithLibpng(const uint8_t* data, size_t size)
{
    Decoded result;
    ReadCursor cursor{data, size, 0};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, ThrowOnError, IgnoreWarning);
    png_infop info = png_create_info_struct(png);
    try {
        png_set_read_fn(png, &cursor, ReadFromCursor);
        png_read_info(png, info);
        png_set_expand(png);
        png_set_strip_16(png);
        png_set_gray_to_rgb(png);
        png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
        png_set_interlace_handling(png);
        png_read_update_info(png, info);
        result.width = static_cast<int32_t>(png_get_image_width(png, info));
        result.height = static_cast<int32_t>(png_get_image_height(png, info));
        if (png_get_rowbytes(png, info) != size_t(result.width) * 4)
            throw std::runtime_error("libpng row is not RGBA8");
        result.pixels.resize(size_t(result.width) * result.height);
        std::vector<png_bytep> rows(result.height);
        for (int32_t y = 0; y < result.height; ++y)
            rows[y] = reinterpret_cast<png_bytep>(result.pixels.data() + size_t(y) * result.width);
        png_read_image(png, rows.data());
        png_read_end(png, nullptr);
    } catch (...) {
        png_destroy_read_struct(&png, &info, nullptr);
        throw;
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return result;
}

// Bottom-up (the decoder's order) to top-down.
inline std::vector<Color32> FlipRows(const std::vector<Color32>& pixels, int32_t width, int32_t height)
{
    std::vector<Color32> out(pixels.size());
    for (int32_t y = 0; y < height; ++y)
        std::memcpy(out.data() + size_t(y) * width, pixels.data() + size_t(height - 1 - y) * width,
                    size_t(width) * sizeof(Color32));
    return out;
}

// A smooth gradient with noise, like a photograph as far as the filters and the
// compressor are concerned. RGB or RGBA at depth 8.
inline std::vector<uint8_t> PhotoLikeSamples(int32_t width, int32_t height, int32_t channels, uint32_t seed)
{
    std::mt19937 random(seed);
    std::vector<uint8_t> samples(size_t(width) * height * channels);
    size_t i = 0;
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            const int32_t noise = static_cast<int32_t>(random() % 9) - 4;
            const int32_t base[4] = {x * 255 / width, y * 255 / height, (x + y) * 127 / (width + height) + 64,
                                     255 - (x ^ y) % 64};
            for (int32_t c = 0; c < channels; ++c)
                samples[i++] = static_cast<uint8_t>(std::clamp(base[c] + noise, 0, 255));
        }
    }
    return samples;
}

// --- Hand-made files -------------------------------------------------------------

inline uint32_t Crc32(const uint8_t* data, size_t size)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

inline void PutBig32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(value >> shift));
}

// A PNG file assembled chunk by chunk, with correct CRCs unless asked otherwise.
class Builder {
public:
    Builder() { bytes_ = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}; }

    Builder& Chunk(const char type[4], const std::vector<uint8_t>& body, bool breakCrc = false)
    {
        return ChunkWithLength(type, body, static_cast<uint32_t>(body.size()), breakCrc);
    }

    // Writes `length` as the chunk's declared length whatever the body holds.
    Builder& ChunkWithLength(const char type[4], const std::vector<uint8_t>& body, uint32_t length,
                             bool breakCrc = false)
    {
        PutBig32(bytes_, length);
        const size_t typeStart = bytes_.size();
        bytes_.insert(bytes_.end(), type, type + 4);
        bytes_.insert(bytes_.end(), body.begin(), body.end());
        const uint32_t crc = Crc32(bytes_.data() + typeStart, bytes_.size() - typeStart);
        PutBig32(bytes_, breakCrc ? ~crc : crc);
        return *this;
    }

    Builder& Header(int32_t width, int32_t height, int32_t depth, int32_t colourType, int32_t interlace = 0)
    {
        std::vector<uint8_t> body;
        PutBig32(body, static_cast<uint32_t>(width));
        PutBig32(body, static_cast<uint32_t>(height));
        body.insert(body.end(), {static_cast<uint8_t>(depth), static_cast<uint8_t>(colourType), 0, 0,
                                 static_cast<uint8_t>(interlace)});
        return Chunk("IHDR", body);
    }

    Builder& End() { return Chunk("IEND", {}); }

    std::vector<uint8_t> Bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
};

// A zlib stream of stored blocks holding `raw` exactly (the Adler-32 is left zero;
// the decoder never reads it).
inline std::vector<uint8_t> StoredZlib(const std::vector<uint8_t>& raw)
{
    std::vector<uint8_t> out = {0x78, 0x01};
    size_t position = 0;
    do {
        const size_t count = std::min<size_t>(raw.size() - position, 65535);
        const bool last = position + count == raw.size();
        out.push_back(last ? 1 : 0);
        out.push_back(static_cast<uint8_t>(count));
        out.push_back(static_cast<uint8_t>(count >> 8));
        out.push_back(static_cast<uint8_t>(~count));
        out.push_back(static_cast<uint8_t>(~count >> 8));
        out.insert(out.end(), raw.begin() + position, raw.begin() + position + count);
        position += count;
    } while (position < raw.size());
    PutBig32(out, 0);
    return out;
}

} // namespace pngfix
