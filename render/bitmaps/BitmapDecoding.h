#pragma once
// From the data of a bitmap character to pixels or a texture: repair of the JPEG
// streams SWF files carry, joining DefineBits data with the movie's JPEGTables, image
// sizes read from headers, the separate alpha plane of DefineBitsJPEG3/4, the three
// DefineBitsLossless pixel formats, and bitmaps larger than a texture may be.
//
// Pixels are Color32 rows bottom-up with straight alpha. The free functions keep no
// state and run on any thread; everything that makes a texture belongs to the
// graphics thread. Apart from allocation failure only corrupt zlib data throws
// (InvalidDataException "The bitmap's zlib data is corrupt."); truncated zlib data and
// short pixel data give partly transparent pictures; a failed image decoder gives
// nothing.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "display/codecs/ImageCodec.h"
#include "swf/SwfByteBlock.h"

namespace Gfx {
class Texture2D;
}
class SwfBitmapCharacter;
class SwfBitmapSurface;

// Receives the warnings of the decoding steps (the texture cache forwards them to its
// diagnostics as Rendering warnings). Empty: nothing is reported.
using BitmapWarningSink = std::function<void(const std::string& message)>;

// DefineBitsLossless pixels: width x height at most this many (256 MiB of output).
constexpr int64_t MaxLosslessPixels = 67108864;

// A decoded picture.
struct DecodedBitmap {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<Color32> pixels;
};

// True when the data has more than 3 bytes and starts FF D8 or FF D9.
bool IsJpegSignature(const uint8_t* data, size_t length);

// Removes the first end-of-image / start-of-image pair (FF D9 FF D8) found at the
// start or between the marker segments in front of a baseline frame, and makes the
// stream end with FF D9.
std::vector<uint8_t> RepairJpegStream(const std::vector<uint8_t>& data);

// The tables (without a final FF D9) followed by the image (without a leading FF D8);
// a copy of the image when there are no tables or they have 2 bytes or fewer.
std::vector<uint8_t> MergeJpegTables(const std::vector<uint8_t>* tables, const std::vector<uint8_t>& image);

// Width and height from a PNG IHDR or a JPEG start-of-frame marker without decoding;
// false with both 0 when neither gives a usable size.
bool ReadImageSize(const std::vector<uint8_t>& data, int32_t& width, int32_t& height);

// Inflates zlib data (the 2-byte header is skipped unexamined). Null or at most 2
// bytes give an empty result; truncated data gives what was produced.
std::vector<uint8_t> InflateBitmapData(const std::vector<uint8_t>* compressed, int32_t expectedSize);

// The pixels of a Lossless character (width x height of the character), or nothing
// for a size outside 1..MaxLosslessPixels, a colour table larger than the data or an
// undefined format (reported to warnings when given).
std::optional<std::vector<Color32>> DecodeLosslessPixels(const SwfBitmapCharacter& character,
                                                         const BitmapWarningSink& warnings = {});

// The pixels of a JpegWithTables, Jpeg, JpegWithAlpha or Png character (tables: the
// movie's JPEGTables, may be null); nothing when the data is missing, does not decode,
// or a side exceeds BitmapLimits::MaxTextureSize. Reports nothing.
std::optional<DecodedBitmap> DecodeImagePixels(const SwfBitmapCharacter& character, const SwfByteBlock& tables);

// Lays an alpha plane (one byte per pixel, rows top-down) over opaque pixels: colour
// is divided by alpha as if it had been premultiplied. Pixels past the plane keep
// their colour and become opaque.
void ApplyAlphaPlane(std::vector<Color32>& pixels, int32_t width, int32_t height, const std::vector<uint8_t>& alpha);

// Decodes PNG (by its 8-byte signature) or JPEG (FF D8 / FF D9) into bottom-up pixels;
// false when neither decodes or a side is not positive.
bool DecodeImageBytes(const std::vector<uint8_t>& bytes, DecodedBitmap& image);

// Decodes into the texture, reinitialised to the picture's size as RGBA8 without mip
// chain; the texture is left alone when decoding fails.
bool LoadImageTexture(Gfx::Texture2D& texture, const std::vector<uint8_t>& bytes, bool makeNoLongerReadable);

// JPEG only, answering null when a side exceeds the device's texture size.
std::shared_ptr<Gfx::Texture2D> DecodeJpegToTexture(const std::vector<uint8_t>& bytes);

// RGBA8 with a processor copy, no mip chain, linear; wrap Clamp, filter Bilinear.
std::shared_ptr<Gfx::Texture2D> NewBitmapTexture(int32_t width, int32_t height);

// The texture of an oversized surface: the picture reduced by the smallest whole
// factor that brings both sides within BitmapLimits::MaxTextureSize (point sampling),
// RGBA8 without a processor copy, registered with the surface's logical size.
std::shared_ptr<Gfx::Texture2D> MakeReducedTexture(SwfBitmapSurface& surface);

// The texture-making steps of the texture cache: they report to the cache's warnings
// and keep the surfaces of oversized bitmaps by character id. Main thread only.
class SwfBitmapTextureDecoder {
public:
    explicit SwfBitmapTextureDecoder(BitmapWarningSink warnings = {}) : warnings_(std::move(warnings)) {}

    std::shared_ptr<Gfx::Texture2D> DecodeJpegOrPng(SwfBitmapCharacter& character, std::vector<uint8_t> bytes);
    std::shared_ptr<Gfx::Texture2D> DecodeJpegWithAlpha(SwfBitmapCharacter& character);
    std::shared_ptr<Gfx::Texture2D> DecodeOversized(SwfBitmapCharacter& character, const std::vector<uint8_t>& bytes);
    std::shared_ptr<Gfx::Texture2D> HoldOversized(SwfBitmapCharacter& character, int32_t width, int32_t height,
                                                  const std::vector<Color32>& pixels);

    // Surfaces of oversized bitmaps by character id.
    const std::unordered_map<uint16_t, std::shared_ptr<SwfBitmapSurface>>& Oversized() const { return oversized_; }
    void ClearOversized() { oversized_.clear(); }

private:
    void Warn(const std::string& message) const {
        if (warnings_) warnings_(message);
    }

    BitmapWarningSink warnings_;
    std::unordered_map<uint16_t, std::shared_ptr<SwfBitmapSurface>> oversized_;
};
