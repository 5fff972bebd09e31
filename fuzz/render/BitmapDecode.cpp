// The bitmap decoding steps on arbitrary bytes. The first byte picks the path; the
// rest is the character's data (and, split at a byte taken from the input, tables or
// an alpha plane). Only corrupt zlib data may throw, and only InvalidDataException.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "base/core/Exception.h"
#include "gfx/Texture.h"
#include "render/bitmaps/BitmapDecoding.h"
#include "swf/media/SwfBitmapCharacter.h"

namespace {

SwfByteBlock Block(const uint8_t* begin, const uint8_t* end) {
    return std::make_shared<const std::vector<uint8_t>>(begin, end);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    const uint8_t path = data[0] % 5;
    const uint8_t* rest = data + 4;
    const uint8_t* end = data + size;
    const size_t split = std::min<size_t>(size_t(data[1]) * 4, size_t(end - rest));
    try {
        switch (path) {
        case 0: {  // stream repair, tables and header sizes
            const std::vector<uint8_t> bytes(rest, end);
            const std::vector<uint8_t> repaired = RepairJpegStream(bytes);
            if (repaired.size() < 2 || repaired[repaired.size() - 2] != 0xFF || repaired.back() != 0xD9) std::abort();
            if (repaired.size() > bytes.size() + 2) std::abort();
            const std::vector<uint8_t> tables(rest, rest + split);
            const std::vector<uint8_t> image(rest + split, end);
            if (MergeJpegTables(&tables, image).size() > bytes.size()) std::abort();
            int32_t width = 0;
            int32_t height = 0;
            if (ReadImageSize(bytes, width, height) && (width < 1 || height < 1)) std::abort();
            break;
        }
        case 1: {  // lossless formats, small sizes
            SwfBitmapCharacter c(1);
            c.format = SwfBitmapFormat::Lossless;
            c.losslessFormat = 3 + data[1] % 4;
            c.width = data[2] % 64;
            c.height = data[3] % 64;
            c.hasAlpha = (data[1] & 0x80) != 0;
            c.parameter = float(data[2]) + 1.0f;
            c.data = Block(rest, end);
            const auto pixels = DecodeLosslessPixels(c, [](const std::string&) {});
            if (pixels && pixels->size() != size_t(c.width) * size_t(c.height)) std::abort();
            break;
        }
        case 2:
        case 3: {  // encoded images with tables or an alpha plane, pixels only
            SwfBitmapCharacter c(1);
            c.format = path == 2 ? SwfBitmapFormat::JpegWithTables : SwfBitmapFormat::JpegWithAlpha;
            c.data = Block(rest + split, end);
            const SwfByteBlock tables = Block(rest, rest + split);
            if (path == 3) c.alphaData = tables;
            const auto image = DecodeImagePixels(c, path == 2 ? tables : nullptr);
            if (image && image->pixels.size() != size_t(image->width) * size_t(image->height)) std::abort();
            break;
        }
        case 4: {  // the texture-making steps
            SwfBitmapCharacter c(1);
            c.format = SwfBitmapFormat::JpegWithAlpha;
            c.data = Block(rest + split, end);
            c.alphaData = Block(rest, rest + split);
            SwfBitmapTextureDecoder decoder([](const std::string&) {});
            const auto texture = decoder.DecodeJpegWithAlpha(c);
            if (texture && (texture->GetWidth() < 1 || texture->GetHeight() < 1)) std::abort();
            break;
        }
        }
    } catch (const InvalidDataException&) {
    }
    return 0;
}
