#pragma once
// PNG (ISO/IEC 15948) to straight-alpha RGBA pixels.
//
// Lenient by design: chunk CRCs and the zlib checksum are never verified, ancillary
// chunks are ignored, and image data that runs short leaves the missing pixels
// transparent black while the decode still succeeds. Only a missing or invalid
// header fails. Keeps no state between calls, so any thread may decode.

#include "display/codecs/ImageCodec.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

class InflateReader;

class PngDecoder {
public:
    // Largest accepted width x height; larger images are refused before any
    // allocation. 64M pixels is 256 MiB of output.
    static constexpr int64_t MaxPixels = 64000000;

    // The sample layout of one image and the tables derived from it once per decode.
    struct Format {
        int32_t colourType = 0;
        int32_t bitDepth = 0;
        std::span<const uint8_t> palette;
        std::span<const uint8_t> transparency;
        // Colour of every possible sample for grey and palette images of depth 8 or
        // less (the sample is the index); unused otherwise.
        Color32 lookup[256] = {};
        bool hasLookup = false;
    };

    // The decoded image; pixels are stored bottom-up, width x height of them.
    struct Target {
        Color32* pixels = nullptr;
        int32_t width = 0;
        int32_t height = 0;
    };

    // width and height are set as soon as an IHDR is read, also when the decode then
    // fails. pixels is emptied on entry and holds width x height values on success.
    static bool Decode(const uint8_t* data, int32_t length, int32_t& width, int32_t& height,
                       std::vector<Color32>& pixels);

    // Decodes the rows of one pass (the whole image when not interlaced) from the
    // inflated data, which runs on from pass to pass. A row that runs past the data
    // is decoded as far as it goes and ends the data.
    static void DecodePass(InflateReader& inflated, int32_t passWidth, int32_t passHeight, int32_t bitsPerPixel,
                           int32_t filterDistance, const Format& format, const Target& output, int32_t xOrigin,
                           int32_t yOrigin, int32_t xStep, int32_t yStep);

    // Undoes one row's filter in place. previous holds at least byteCount bytes (zeros
    // for the first row of a pass). Types 0 and above 4 leave the row as it is.
    static void Unfilter(int32_t filterType, uint8_t* row, const uint8_t* previous, int32_t filterDistance,
                         size_t byteCount);

    // The pixel whose samples start at bitOffset of an unfiltered row.
    static Color32 ReadPixel(const uint8_t* row, uint64_t bitOffset, int32_t colourType, int32_t bitDepth,
                             std::span<const uint8_t> palette, std::span<const uint8_t> transparency);

    // Fills format.lookup where the colour type and depth allow it.
    static void PrepareFormat(Format& format);

    // Converts count pixels of an unfiltered row, writing every step-th element of out.
    static void ConvertRow(const Format& format, const uint8_t* row, int32_t count, Color32* out, ptrdiff_t step);
};
