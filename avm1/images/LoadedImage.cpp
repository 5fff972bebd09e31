#include "avm1/images/LoadedImage.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "display/codecs/GifDecoder.h"
#include "display/codecs/JpegDecoder.h"
#include "display/codecs/PngDecoder.h"
#include "gfx/Texture.h"

namespace LoadedImage {

namespace {

constexpr const char* ImageLabel = "AVM1 MovieClipLoader image";
// JPEG results go to one texture; a side the graphics layer could not hold is refused.
constexpr int32_t MaxJpegSide = 16384;

bool IsGif(const uint8_t* bytes, size_t length) noexcept {
    return length >= 10 && std::memcmp(bytes, "GIF8", 4) == 0 && (bytes[4] == '7' || bytes[4] == '9') &&
           bytes[5] == 'a';
}
bool IsJpegXr(const uint8_t* bytes, size_t length) noexcept {
    return length >= 8 && bytes[0] == 0x49 && bytes[1] == 0x49 && bytes[2] == 0xBC;
}
bool IsPng(const uint8_t* bytes, size_t length) noexcept {
    return length >= 8 && bytes[0] == 0x89 && bytes[1] == 0x50 && bytes[2] == 0x4E && bytes[3] == 0x47;
}
bool IsJpeg(const uint8_t* bytes, size_t length) noexcept {
    return length >= 2 && bytes[0] == 0xFF && bytes[1] == 0xD8;
}

std::shared_ptr<Gfx::Texture2D> MakeTexture(int32_t width, int32_t height, const std::vector<Color32>& pixels) {
    auto texture = std::make_shared<Gfx::Texture2D>(width, height, Gfx::TextureFormat::RGBA8, false, true);
    texture->SetWrapMode(Gfx::WrapMode::Clamp);
    texture->SetFilterMode(Gfx::FilterMode::Bilinear);
    texture->SetName(ImageLabel);
    texture->SetPixels32(pixels);
    texture->Apply(false, false);
    return texture;
}

std::shared_ptr<Gfx::Texture2D> DecodePng(const uint8_t* bytes, size_t length) {
    if (length > static_cast<size_t>(std::numeric_limits<int32_t>::max())) return nullptr;
    int32_t width = 0;
    int32_t height = 0;
    std::vector<Color32> pixels;
    if (!PngDecoder::Decode(bytes, static_cast<int32_t>(length), width, height, pixels) || width < 1 || height < 1)
        return nullptr;
    auto texture = MakeTexture(width, height, pixels);
    RoundToPremultiplied(*texture);
    return texture;
}

std::shared_ptr<Gfx::Texture2D> DecodeJpeg(const uint8_t* bytes, size_t length) {
    if (length > static_cast<size_t>(std::numeric_limits<int32_t>::max())) return nullptr;
    JpegImage image;
    std::string error;
    if (!JpegDecoder::Decode(bytes, static_cast<int32_t>(length), image, error)) return nullptr;
    if (image.width < 1 || image.height < 1 || image.width > MaxJpegSide || image.height > MaxJpegSide) return nullptr;
    const auto width = static_cast<size_t>(image.width);
    const auto height = static_cast<size_t>(image.height);
    if (image.pixels.size() < width * height * 4) return nullptr;
    std::vector<Color32> pixels(width * height);
    // The decoder's rows run top-down; textures here start at the bottom row.
    for (size_t y = 0; y < height; ++y) {
        const uint8_t* row = image.pixels.data() + (height - 1 - y) * width * 4;
        for (size_t x = 0; x < width; ++x)
            pixels[y * width + x] = Color32{row[x * 4], row[x * 4 + 1], row[x * 4 + 2], 255};
    }
    return MakeTexture(image.width, image.height, pixels);
}

}  // namespace

bool IsSupported(const uint8_t* bytes, size_t length) noexcept {
    if (!bytes || length == 0) return false;
    return IsGif(bytes, length) || IsJpegXr(bytes, length) || IsPng(bytes, length) || IsJpeg(bytes, length);
}

std::shared_ptr<Gfx::Texture2D> DecodeToTexture(const uint8_t* bytes, size_t length) {
    if (!IsSupported(bytes, length)) return nullptr;
    if (IsGif(bytes, length)) return GifDecoder::DecodeFirstImage(bytes, length);
    if (IsJpegXr(bytes, length)) return nullptr;
    try {
        if (IsPng(bytes, length)) return DecodePng(bytes, length);
        return DecodeJpeg(bytes, length);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
        return nullptr;
    }
}

void RoundToPremultiplied(Gfx::Texture2D& texture) {
    if (texture.GetFormat() != Gfx::TextureFormat::RGBA8) return;
    std::vector<Color32> pixels = texture.GetPixels32();
    bool changed = false;
    for (Color32& pixel : pixels) {
        const int32_t alpha = pixel.a;
        if (alpha <= 0 || alpha >= 255) continue;
        for (uint8_t* channel : {&pixel.r, &pixel.g, &pixel.b}) {
            const int32_t value = std::min(255, (alpha / 2 + (*channel * alpha / 255) * 255) / alpha);
            if (value != *channel) {
                *channel = static_cast<uint8_t>(value);
                changed = true;
            }
        }
    }
    if (!changed) return;
    texture.SetPixels32(pixels);
    texture.Apply(false, false);
}

}  // namespace LoadedImage
