#pragma once
// Image files loaded where a movie is expected (loadMovie, MovieClipLoader): the
// signature test and the decoding into a texture that a bitmap in the target shows.
// Every failure answers null; the callers report it.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace Gfx {
class Texture2D;
}

namespace LoadedImage {

// A GIF (10 bytes at least), JPEG XR (8), PNG (8) or JPEG (2) signature at the start.
bool IsSupported(const uint8_t* bytes, size_t length) noexcept;
// GIF first, then JPEG XR (no decoder in this build: null), then PNG, then JPEG. Textures
// are RGBA8, bottom row first, labelled "AVM1 MovieClipLoader image" ("... GIF" for GIF).
std::shared_ptr<Gfx::Texture2D> DecodeToTexture(const uint8_t* bytes, size_t length);
// Partly transparent colours take the value that premultiplying by alpha and dividing
// again gives, as the player's own premultiplied storage would.
void RoundToPremultiplied(Gfx::Texture2D& texture);

}  // namespace LoadedImage
