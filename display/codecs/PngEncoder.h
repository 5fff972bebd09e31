#pragma once
// 32-bit pixels to a PNG file (ISO/IEC 15948): 8-bit truecolour, with or without
// alpha, not interlaced, every row unfiltered, one IDAT chunk.
//
// Used for screenshots, shortcut icons and texture export. Keeps no state, so any
// thread may encode.

#include "display/codecs/ImageCodec.h"

#include <cstdint>
#include <span>
#include <vector>

class PngEncoder {
public:
    // pixels are bottom-up (element 0 is the bottom-left pixel), as Texture2D keeps
    // them; colour bytes are written unchanged (straight alpha). With alpha false
    // the A bytes are dropped (colour type 2), else kept (colour type 6).
    // Returns an empty vector when width or height is not positive, when pixels
    // holds fewer than width x height entries, or when the image is too large for
    // one compressed stream (about 2 GiB of raw rows).
    static std::vector<uint8_t> Encode(std::span<const Color32> pixels, int32_t width, int32_t height,
                                       bool alpha);
};
