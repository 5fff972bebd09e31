#pragma once
// Bitmap characters (DefineBits, DefineBitsJPEG2/3/4, DefineBitsLossless/2). The reader
// keeps the encoded bytes as they are in the file and finds the pixel size without
// decoding; the image codecs decode later, when a surface or texture is first needed
// (format 0 together with the movie's jpegTables).

#include <cstdint>

#include "swf/SwfByteBlock.h"
#include "swf/SwfCharacter.h"

// Values of SwfBitmapCharacter::format.
struct SwfBitmapFormat {
    enum : int32_t {
        JpegWithTables = 0,  // DefineBits: the tables are the movie's jpegTables
        Jpeg = 1,            // DefineBitsJPEG2: a complete JPEG stream
        JpegWithAlpha = 2,   // DefineBitsJPEG3/4: JPEG plus a zlib alpha plane
        Png = 3,             // PNG carried in a DefineBitsJPEG2/3/4 tag
        Gif = 4,             // GIF carried in a DefineBitsJPEG2/3/4 tag
        Lossless = 5,        // DefineBitsLossless/2: zlib-compressed pixels
    };
};

// Values of SwfBitmapCharacter::losslessFormat as the file stores them.
struct SwfLosslessFormat {
    enum : int32_t {
        ColorMapped = 3,
        Rgb15 = 4,
        Rgb32 = 5,
    };
};

class SwfBitmapCharacter : public SwfCharacter {
public:
    using SwfCharacter::SwfCharacter;

    int32_t format = SwfBitmapFormat::JpegWithTables;
    // The encoded image (JPEG, PNG or GIF stream) or the zlib-compressed lossless pixels;
    // never null once read, possibly empty.
    SwfByteBlock data;
    // DefineBitsJPEG3/4 with a JPEG image: the zlib-compressed alpha plane (possibly
    // empty). Null for every other format.
    SwfByteBlock alphaData;
    // Pixels; 0 when the data gives no size.
    int32_t width = 0;
    int32_t height = 0;
    int32_t losslessFormat = 0;
    bool hasAlpha = false;  // DefineBitsLossless2
    // DefineBitsJPEG4: deblocking strength (8.8 value / 256). Lossless format 3: colour
    // table entry count (BitmapColorTableSize + 1). 0 otherwise.
    float parameter = 0.0f;

    bool HasAlphaPlane() const noexcept { return alphaData && !alphaData->empty(); }

    // Png or Gif from the signature, else Jpeg. Only data longer than 7 bytes is looked at.
    static int32_t SniffFormat(const SwfByteBlock& data);
    // Sets width and height from data by format (PNG IHDR, GIF screen descriptor, else a
    // JPEG marker scan). Lossless characters and missing data are left alone; a stream
    // without a recognisable size leaves the current values.
    void FindSize();
};
