#include "render/bitmaps/BitmapDecoding.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <span>

#include "base/core/Exception.h"
#include "display/bitmap/BitmapLimits.h"
#include "display/bitmap/PixelFormat.h"
#include "display/bitmap/SwfBitmapSurface.h"
#include "display/bitmap/TextureRegistry.h"
#include "display/codecs/JpegDecoder.h"
#include "display/codecs/PngDecoder.h"
#include "gfx/Graphics.h"
#include "gfx/Texture.h"
#include "swf/compress/Inflate.h"
#include "swf/media/SwfBitmapCharacter.h"

namespace {

const char* const CorruptZlibMessage = "The bitmap's zlib data is corrupt.";

uint32_t BigEndian16(const uint8_t* p) { return uint32_t(p[0]) << 8 | p[1]; }
uint32_t BigEndian32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

bool StartsJpeg(const std::vector<uint8_t>& data) {
    return data.size() >= 2 && data[0] == 0xFF && (data[1] == 0xD8 || data[1] == 0xD9);
}

bool IsPngSignature(const std::vector<uint8_t>& data) {
    static constexpr uint8_t Signature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    return data.size() >= 8 && std::memcmp(data.data(), Signature, 8) == 0;
}

Color32 Unpremultiply(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    const StoredBytes s = PixelFormat::UnpremultiplyPixel(r, g, b, a);
    return Color32{s.r, s.g, s.b, s.a};
}

// Top-down decoder rows (4 bytes a pixel, r, g, b first) to bottom-up opaque pixels.
std::vector<Color32> JpegRowsToPixels(const JpegImage& image) {
    const size_t width = size_t(image.width);
    const size_t height = size_t(image.height);
    std::vector<Color32> pixels(width * height);
    for (size_t y = 0; y < height; ++y) {
        const uint8_t* row = image.pixels.data() + y * width * 4;
        Color32* out = pixels.data() + (height - 1 - y) * width;
        for (size_t x = 0; x < width; ++x) out[x] = Color32{row[x * 4], row[x * 4 + 1], row[x * 4 + 2], 255};
    }
    return pixels;
}

std::string TooLargeMessage(uint16_t id, int32_t width, int32_t height) {
    return "Bitmap " + std::to_string(id) + " (" + std::to_string(width) + "x" + std::to_string(height) +
           ") is too large to hold.";
}

bool DecodeJpegImage(const std::vector<uint8_t>& bytes, JpegImage& image) {
    if (bytes.size() > size_t(INT32_MAX)) return false;
    std::string error;
    if (!JpegDecoder::Decode(bytes.data(), int32_t(bytes.size()), image, error)) return false;
    return image.width > 0 && image.height > 0 &&
           image.pixels.size() >= size_t(image.width) * size_t(image.height) * 4;
}

}  // namespace

bool IsJpegSignature(const uint8_t* data, size_t length) {
    return data != nullptr && length > 3 && data[0] == 0xFF && (data[1] == 0xD8 || data[1] == 0xD9);
}

std::vector<uint8_t> RepairJpegStream(const std::vector<uint8_t>& data) {
    std::vector<uint8_t> result = data;
    const size_t size = data.size();
    auto isPair = [&](size_t p) {
        return p + 3 < size && data[p] == 0xFF && data[p + 1] == 0xD9 && data[p + 2] == 0xFF && data[p + 3] == 0xD8;
    };
    if (size > 3 && isPair(0)) {
        result.erase(result.begin(), result.begin() + 4);
    } else if (size > 3) {
        size_t p = 0;
        while (true) {
            if (isPair(p)) {
                result.erase(result.begin() + ptrdiff_t(p), result.begin() + ptrdiff_t(p + 4));
                break;
            }
            // Never walk into the entropy-coded data of a baseline frame.
            if (data[p] != 0xFF || data[p + 1] == 0xC0) break;
            const uint8_t marker = data[p + 1];
            size_t length = 2;
            if (marker < 0xD0 || marker > 0xD9) {
                if (p + 3 >= size) break;
                length = 2 + BigEndian16(&data[p + 2]);
            }
            if (p + length > size) break;
            p += length;
            if (p + 3 >= size) break;
        }
    }
    if (result.size() < 2 || result[result.size() - 2] != 0xFF || result.back() != 0xD9) {
        result.push_back(0xFF);
        result.push_back(0xD9);
    }
    return result;
}

std::vector<uint8_t> MergeJpegTables(const std::vector<uint8_t>* tables, const std::vector<uint8_t>& image) {
    if (tables == nullptr || tables->size() <= 2) return image;
    size_t tableLength = tables->size();
    if ((*tables)[tableLength - 2] == 0xFF && (*tables)[tableLength - 1] == 0xD9) tableLength -= 2;
    const size_t skip = image.size() >= 2 && image[0] == 0xFF && image[1] == 0xD8 ? 2 : 0;
    std::vector<uint8_t> result;
    result.reserve(tableLength + image.size() - skip);
    result.insert(result.end(), tables->begin(), tables->begin() + ptrdiff_t(tableLength));
    result.insert(result.end(), image.begin() + ptrdiff_t(skip), image.end());
    return result;
}

bool ReadImageSize(const std::vector<uint8_t>& data, int32_t& width, int32_t& height) {
    width = 0;
    height = 0;
    const size_t size = data.size();
    if (size >= 24 && data[0] == 0x89 && data[1] == 'P' && data[12] == 'I' && data[13] == 'H') {
        const uint32_t w = BigEndian32(&data[16]);
        const uint32_t h = BigEndian32(&data[20]);
        if (w < 1 || w > uint32_t(INT32_MAX) || h == 0 || h > 2147483647u) return false;
        width = int32_t(w);
        height = int32_t(h);
        return true;
    }
    if (!StartsJpeg(data)) return false;
    size_t p = 2;
    while (p + 9 <= size) {
        if (data[p] != 0xFF) {
            ++p;
            continue;
        }
        const uint8_t marker = data[p + 1];
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD9)) {
            p += 2;
        } else if (marker == 0xFF) {
            p += 1;
        } else if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            const int32_t h = int32_t(BigEndian16(&data[p + 5]));
            const int32_t w = int32_t(BigEndian16(&data[p + 7]));
            if (w == 0 || h <= 0) return false;
            width = w;
            height = h;
            return true;
        } else {
            p += 2 + BigEndian16(&data[p + 2]);
        }
    }
    return false;
}

std::vector<uint8_t> InflateBitmapData(const std::vector<uint8_t>* compressed, int32_t expectedSize) {
    if (compressed == nullptr || compressed->size() <= 2) return {};
    const size_t count = std::min<size_t>(compressed->size() - 2, size_t(INT32_MAX) - 2);
    int32_t status = 0;
    std::vector<uint8_t> result = Inflate::Decompress(std::span<const uint8_t>(*compressed), 2, int32_t(count),
                                                      std::max(expectedSize, 1024), 0, status);
    if (status == Inflate::StatusCorrupt) throw InvalidDataException(CorruptZlibMessage);
    return result;
}

std::optional<std::vector<Color32>> DecodeLosslessPixels(const SwfBitmapCharacter& character,
                                                         const BitmapWarningSink& warnings) {
    const int32_t width = character.width;
    const int32_t height = character.height;
    if (width < 1 || height < 1 || int64_t(width) * height > MaxLosslessPixels) return std::nullopt;
    const size_t w = size_t(width);
    const size_t h = size_t(height);
    const std::vector<uint8_t>* data = character.data.get();
    const int32_t format = character.losslessFormat;

    if (format == SwfLosslessFormat::Rgb32) {
        std::vector<Color32> pixels(w * h);
        size_t produced = 0;
        if (data != nullptr && data->size() > 2) {
            const size_t count = std::min<size_t>(data->size() - 2, size_t(INT32_MAX) - 2);
            const int32_t room = int32_t(w * h * 4);
            int32_t status = 0;
            const int32_t written = Inflate::DecompressInto(std::span<const uint8_t>(*data), 2, int32_t(count),
                                                            reinterpret_cast<uint8_t*>(pixels.data()), room, room,
                                                            status);
            if (status == Inflate::StatusCorrupt) throw InvalidDataException(CorruptZlibMessage);
            produced = size_t(std::max(written, 0)) / 4;
        }
        for (size_t i = 0; i < pixels.size(); ++i) {
            if (i >= produced) {
                pixels[i] = Color32{};
                continue;
            }
            const Color32 stored = pixels[i];  // bytes a, r, g, b as the file holds them
            const uint8_t a = stored.r;
            if (!character.hasAlpha || a == 255) {
                pixels[i] = Color32{stored.g, stored.b, stored.a, 255};
            } else if (a == 0) {
                pixels[i] = Color32{};
            } else {
                pixels[i] = Unpremultiply(stored.g, stored.b, stored.a, a);
            }
        }
        for (size_t y = 0; y < h / 2; ++y) {
            std::swap_ranges(pixels.begin() + ptrdiff_t(y * w), pixels.begin() + ptrdiff_t((y + 1) * w),
                             pixels.begin() + ptrdiff_t((h - 1 - y) * w));
        }
        return pixels;
    }

    if (format != SwfLosslessFormat::ColorMapped && format != SwfLosslessFormat::Rgb15) {
        if (warnings) {
            warnings("Bitmap " + std::to_string(character.id) + " uses lossless format " + std::to_string(format) +
                     ", which is not defined.");
        }
        return std::nullopt;
    }

    const std::vector<uint8_t> inflated = InflateBitmapData(data, int32_t(std::min<int64_t>(
                                                                      int64_t(w * h) * 4 + 1024, INT32_MAX)));
    const size_t length = inflated.size();
    std::vector<Color32> pixels(w * h);

    if (format == SwfLosslessFormat::ColorMapped) {
        // The table size comes from a byte of the tag; anything else is held to a sane range.
        const float declared = character.parameter;
        const size_t entries =
            std::isfinite(declared) ? size_t(std::clamp<double>(std::trunc(double(declared)), 1.0, 65536.0)) : 1;
        const size_t entrySize = character.hasAlpha ? 4 : 3;
        if (length < entrySize * entries) return std::nullopt;
        std::vector<Color32> table(std::min<size_t>(entries, 256));
        for (size_t i = 0; i < table.size(); ++i) {
            const uint8_t* e = inflated.data() + i * entrySize;
            table[i] = character.hasAlpha ? Unpremultiply(e[0], e[1], e[2], e[3]) : Color32{e[0], e[1], e[2], 255};
        }
        const size_t stride = (w + 3) & ~size_t(3);
        const size_t start = entrySize * entries;
        for (size_t y = 0; y < h; ++y) {
            Color32* out = pixels.data() + (h - 1 - y) * w;
            for (size_t x = 0; x < w; ++x) {
                const size_t at = start + y * stride + x;
                const size_t index = at < length ? inflated[at] : 0;
                out[x] = index < entries && index < table.size() ? table[index] : Color32{};
            }
        }
        return pixels;
    }

    const size_t stride = (2 * w + 3) & ~size_t(3);
    auto expand = [](uint32_t five) { return uint8_t((five * 255 + 15) / 31); };
    for (size_t y = 0; y < h; ++y) {
        Color32* out = pixels.data() + (h - 1 - y) * w;
        for (size_t x = 0; x < w; ++x) {
            const size_t at = y * stride + 2 * x;
            if (at + 1 >= length) break;
            const uint32_t v = BigEndian16(&inflated[at]);
            out[x] = Color32{expand(v >> 10 & 31), expand(v >> 5 & 31), expand(v & 31), 255};
        }
    }
    return pixels;
}

void ApplyAlphaPlane(std::vector<Color32>& pixels, int32_t width, int32_t height, const std::vector<uint8_t>& alpha) {
    if (width < 1 || height < 1) return;
    const size_t w = size_t(width);
    const size_t h = size_t(height);
    const size_t count = std::min({alpha.size(), pixels.size(), w * h});
    for (size_t i = 0; i < count; ++i) {
        Color32& pixel = pixels[(h - 1 - i / w) * w + i % w];
        const uint32_t a = alpha[i];
        if (a == 0) {
            pixel = Color32{};
        } else if (a == 255) {
            pixel.a = 255;
        } else {
            auto divide = [a](uint8_t c) { return uint8_t(std::min<uint32_t>(255, (c * 255u + a / 2) / a)); };
            pixel = Color32{divide(pixel.r), divide(pixel.g), divide(pixel.b), uint8_t(a)};
        }
    }
    // Pixels past the plane are opaque; the decoders already gave them alpha 255.
}

bool DecodeImageBytes(const std::vector<uint8_t>& bytes, DecodedBitmap& image) {
    image = DecodedBitmap{};
    if (bytes.size() > size_t(INT32_MAX)) return false;
    if (IsPngSignature(bytes)) {
        int32_t width = 0;
        int32_t height = 0;
        std::vector<Color32> pixels;
        if (!PngDecoder::Decode(bytes.data(), int32_t(bytes.size()), width, height, pixels)) return false;
        if (width < 1 || height < 1 || pixels.size() != size_t(width) * size_t(height)) return false;
        image.width = width;
        image.height = height;
        image.pixels = std::move(pixels);
        return true;
    }
    if (!StartsJpeg(bytes)) return false;
    JpegImage jpeg;
    if (!DecodeJpegImage(bytes, jpeg)) return false;
    image.width = jpeg.width;
    image.height = jpeg.height;
    image.pixels = JpegRowsToPixels(jpeg);
    return true;
}

bool LoadImageTexture(Gfx::Texture2D& texture, const std::vector<uint8_t>& bytes, bool makeNoLongerReadable) {
    DecodedBitmap image;
    if (!DecodeImageBytes(bytes, image)) return false;
    if (!texture.Reinitialize(image.width, image.height, Gfx::TextureFormat::RGBA8, false)) return false;
    texture.SetPixels32(image.pixels);
    texture.Apply(false, makeNoLongerReadable);
    return true;
}

std::optional<DecodedBitmap> DecodeImagePixels(const SwfBitmapCharacter& character, const SwfByteBlock& tables) {
    if (!character.data || character.data->empty()) return std::nullopt;
    std::vector<uint8_t> stream = character.format == SwfBitmapFormat::JpegWithTables
                                      ? MergeJpegTables(tables.get(), *character.data)
                                      : *character.data;
    if (StartsJpeg(stream)) stream = RepairJpegStream(stream);
    DecodedBitmap image;
    if (!DecodeImageBytes(stream, image)) return std::nullopt;
    const int limit = BitmapLimits::MaxTextureSize();
    if (image.width > limit || image.height > limit) return std::nullopt;
    if (character.format == SwfBitmapFormat::JpegWithAlpha && character.alphaData) {
        const std::vector<uint8_t> alpha =
            InflateBitmapData(character.alphaData.get(), int32_t(int64_t(image.width) * image.height));
        ApplyAlphaPlane(image.pixels, image.width, image.height, alpha);
    }
    return image;
}

std::shared_ptr<Gfx::Texture2D> NewBitmapTexture(int32_t width, int32_t height) {
    auto texture = std::make_shared<Gfx::Texture2D>(width, height, Gfx::TextureFormat::RGBA8, false, true);
    texture->SetWrapMode(Gfx::WrapMode::Clamp);
    texture->SetFilterMode(Gfx::FilterMode::Bilinear);
    return texture;
}

std::shared_ptr<Gfx::Texture2D> DecodeJpegToTexture(const std::vector<uint8_t>& bytes) {
    JpegImage jpeg;
    if (!DecodeJpegImage(bytes, jpeg)) return nullptr;
    const int32_t deviceLimit = Gfx::GraphicsDeviceInfo::GetMaxTextureSize();
    if (jpeg.width > deviceLimit || jpeg.height > deviceLimit) return nullptr;
    const std::vector<Color32> pixels = JpegRowsToPixels(jpeg);
    std::shared_ptr<Gfx::Texture2D> texture = NewBitmapTexture(jpeg.width, jpeg.height);
    texture->SetPixels32(pixels);
    texture->Apply(false, false);
    return texture;
}

std::shared_ptr<Gfx::Texture2D> MakeReducedTexture(SwfBitmapSurface& surface) {
    const int32_t width = surface.Width();
    const int32_t height = surface.Height();
    const int32_t factor = BitmapLimits::DownscaleFactor(width, height);
    const int32_t columns = (width + factor - 1) / factor;
    const int32_t rows = (height + factor - 1) / factor;
    // The surface keeps the point-sampled copy its own GPU side uploads.
    const std::vector<uint32_t>& reduced = surface.DownsampledPixels();
    std::shared_ptr<Gfx::Texture2D> texture =
        Gfx::Texture2D::CreateWithoutCpuCopy(columns, rows, Gfx::TextureFormat::RGBA8, false, true);
    texture->SetWrapMode(Gfx::WrapMode::Clamp);
    texture->SetFilterMode(Gfx::FilterMode::Bilinear);
    texture->UploadRgba32(reduced.data(), reduced.size());
    TextureRegistry::Register(texture, width, height);
    return texture;
}

// ---- texture cache steps ----

std::shared_ptr<Gfx::Texture2D> SwfBitmapTextureDecoder::DecodeJpegOrPng(SwfBitmapCharacter& character,
                                                                          std::vector<uint8_t> bytes) {
    if (bytes.empty()) return nullptr;
    if (StartsJpeg(bytes)) bytes = RepairJpegStream(bytes);
    int32_t width = 0;
    int32_t height = 0;
    const int limit = BitmapLimits::MaxTextureSize();
    if (ReadImageSize(bytes, width, height) && (width > limit || height > limit)) {
        return DecodeOversized(character, bytes);
    }
    std::shared_ptr<Gfx::Texture2D> texture = NewBitmapTexture(2, 2);
    if (!LoadImageTexture(*texture, bytes, false)) {
        texture = IsJpegSignature(bytes.data(), bytes.size()) ? DecodeJpegToTexture(bytes) : nullptr;
        if (!texture) {
            Warn("Bitmap " + std::to_string(character.id) + " is not decodable as JPEG or PNG.");
            return nullptr;
        }
    }
    character.width = texture->GetWidth();
    character.height = texture->GetHeight();
    return texture;
}

std::shared_ptr<Gfx::Texture2D> SwfBitmapTextureDecoder::DecodeJpegWithAlpha(SwfBitmapCharacter& character) {
    std::shared_ptr<Gfx::Texture2D> texture =
        DecodeJpegOrPng(character, character.data ? *character.data : std::vector<uint8_t>{});
    if (!texture || !character.alphaData) return texture;

    // An oversized picture's texture is a reduced copy without pixels to read: the
    // plane goes over the held surface's full-size pixels and the copy is made again.
    std::shared_ptr<SwfBitmapSurface> held;
    if (!texture->IsReadable()) {
        const auto found = oversized_.find(character.id);
        if (found == oversized_.end()) return texture;
        held = found->second;
    }
    const int32_t width = held ? held->Width() : texture->GetWidth();
    const int32_t height = held ? held->Height() : texture->GetHeight();
    std::vector<uint8_t> alpha;
    try {
        alpha = InflateBitmapData(character.alphaData.get(), int32_t(int64_t(width) * height));
    } catch (const InvalidDataException& e) {
        Warn("Bitmap " + std::to_string(character.id) + " has an unreadable alpha plane: " + e.what());
        return texture;
    }

    if (held) {
        std::vector<uint32_t>& words = held->EnsurePixels();
        std::vector<Color32> pixels(words.size());
        std::memcpy(static_cast<void*>(pixels.data()), words.data(), words.size() * sizeof(uint32_t));
        ApplyAlphaPlane(pixels, width, height, alpha);
        std::memcpy(words.data(), static_cast<const void*>(pixels.data()), words.size() * sizeof(uint32_t));
        held->MarkPixelsChanged();
        held->IncrementVersion();
        return MakeReducedTexture(*held);
    }

    std::vector<Color32> pixels = texture->GetPixels32();
    ApplyAlphaPlane(pixels, width, height, alpha);
    auto result = std::make_shared<Gfx::Texture2D>(width, height, Gfx::TextureFormat::RGBA8, false, true);
    result->SetFilterMode(texture->GetFilterMode());
    result->SetWrapModeU(texture->GetWrapModeU());
    result->SetWrapModeV(texture->GetWrapModeV());
    result->SetAnisoLevel(texture->GetAnisoLevel());
    result->SetPixels32(pixels);
    result->Apply(false, false);
    return result;
}

std::shared_ptr<Gfx::Texture2D> SwfBitmapTextureDecoder::DecodeOversized(SwfBitmapCharacter& character,
                                                                          const std::vector<uint8_t>& bytes) {
    // No surface holds more than this, so a header that asks for more is refused before
    // the decoder spends gigabytes making a picture that would be thrown away.
    int32_t declaredWidth = 0;
    int32_t declaredHeight = 0;
    if (ReadImageSize(bytes, declaredWidth, declaredHeight) &&
        int64_t(declaredWidth) * declaredHeight > BitmapLimits::MaxOversizedPixels) {
        Warn(TooLargeMessage(character.id, declaredWidth, declaredHeight));
        return nullptr;
    }
    if (bytes.size() <= size_t(INT32_MAX)) {
        int32_t width = 0;
        int32_t height = 0;
        std::vector<Color32> pixels;
        if (PngDecoder::Decode(bytes.data(), int32_t(bytes.size()), width, height, pixels) && width > 0 &&
            height > 0 && pixels.size() == size_t(width) * size_t(height)) {
            return HoldOversized(character, width, height, pixels);
        }
        JpegImage jpeg;
        if (DecodeJpegImage(bytes, jpeg)) return HoldOversized(character, jpeg.width, jpeg.height, JpegRowsToPixels(jpeg));
    }
    Warn("Bitmap " + std::to_string(character.id) + " is not decodable as JPEG or PNG.");
    return nullptr;
}

std::shared_ptr<Gfx::Texture2D> SwfBitmapTextureDecoder::HoldOversized(SwfBitmapCharacter& character, int32_t width,
                                                                        int32_t height,
                                                                        const std::vector<Color32>& pixels) {
    const int limit = BitmapLimits::MaxTextureSize();
    const bool fits = width > 0 && height > 0 && int64_t(width) * height <= BitmapLimits::MaxOversizedPixels;
    if (fits && (width > limit || height > limit) && pixels.size() == size_t(width) * size_t(height)) {
        std::vector<uint32_t> words(pixels.size());
        std::memcpy(words.data(), static_cast<const void*>(pixels.data()), pixels.size() * sizeof(uint32_t));
        std::shared_ptr<SwfBitmapSurface> surface = SwfBitmapSurface::FromPixels(width, height, words, true);
        if (surface && surface->IsOversized()) {
            oversized_[character.id] = surface;
            character.width = width;
            character.height = height;
            return MakeReducedTexture(*surface);
        }
    }
    Warn(TooLargeMessage(character.id, width, height));
    return nullptr;
}
