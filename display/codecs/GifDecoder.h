#pragma once
// GIF (87a and 89a) reader for bitmap characters and loaded movies that carry a GIF:
// only the first image is decoded, composed onto the logical screen. Pixels the image
// does not cover, transparent indices and indices past the colour table are
// transparent black; LZW data that ends early leaves the rest of the image
// transparent. Keeps no state between calls, so any thread may decode; only the
// texture is made on the graphics thread's terms (see Gfx::Texture2D).

#include <cstdint>
#include <memory>
#include <vector>

#include "display/codecs/ImageCodec.h"

namespace Gfx {
class Texture2D;
}

class GifDecoder {
public:
    // Either side of the logical screen, and the screen's area: anything larger is
    // refused before any allocation (the area bound keeps the output under 256 MiB).
    static constexpr int32_t MaxSide = 16384;
    static constexpr int64_t MaxPixels = 64000000;

    // Screen-sized pixels, bottom-up, straight alpha. False (outputs zeroed) for data
    // shorter than 10 bytes, no "GIF" signature, a screen side of 0 or above MaxSide,
    // a screen above MaxPixels, a file without an image, an image without any colour
    // table, or a descriptor or code size the reader cannot take.
    static bool DecodeFirstImagePixels(const uint8_t* data, size_t length, int32_t& width, int32_t& height,
                                       std::vector<Color32>& pixels);

    // The same as an RGBA8 texture that keeps its processor copy; null on failure.
    static std::shared_ptr<Gfx::Texture2D> DecodeFirstImage(const std::vector<uint8_t>& bytes);
    static std::shared_ptr<Gfx::Texture2D> DecodeFirstImage(const uint8_t* data, size_t length);
};
