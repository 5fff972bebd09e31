// Readers of the DefineBits family and the header-only size probe of bitmap data.

#include <algorithm>
#include <limits>
#include <vector>

#include "swf/SwfParser.h"
#include "swf/media/SwfBitmapCharacter.h"

namespace {

// A signature test needs more than this many bytes, so that a stray "GIF" or a cut PNG
// signature at the start of a short JPEG stream is not taken for an image header.
constexpr size_t kSniffMinimumExclusive = 7;
// PNG: signature (8), IHDR length and type (8), then width and height (4 each).
constexpr size_t kPngWidthOffset = 16;
constexpr size_t kPngHeightOffset = 20;
// GIF: "GIF89a" (6), then logical screen width and height (2 each).
constexpr size_t kGifWidthOffset = 6;
constexpr size_t kGifHeightOffset = 8;

// The top bit of AlphaDataOffset marks a tag with no JPEG part at all.
constexpr uint32_t kAlphaOffsetNoImage = 0x80000000u;

SwfByteBlock ReadCopy(SwfBitReader& reader, int64_t count) {
    std::vector<uint8_t> bytes;
    reader.ReadBytes(count, bytes);
    return std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
}

SwfByteBlock CopyRest(SwfBitReader& reader) {
    reader.Align();
    return ReadCopy(reader, reader.Remaining());
}

uint32_t BigEndian32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
           p[3];
}
uint16_t BigEndian16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}
uint16_t LittleEndian16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

bool IsStartOfFrame(uint8_t marker) {
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// Marker scan from the first SOI to the first start-of-frame segment. Every step moves
// forward by at least one byte, so the scan ends on any input.
bool ScanJpegSize(const std::vector<uint8_t>& data, int32_t& width, int32_t& height) {
    const size_t size = data.size();
    size_t pos = 0;
    for (;; ++pos) {
        if (pos + 1 >= size) return false;
        if (data[pos] == 0xFF && data[pos + 1] == 0xD8) break;
    }
    pos += 2;
    while (size - pos >= 4) {
        if (data[pos] != 0xFF) {
            ++pos;
            continue;
        }
        const uint8_t marker = data[pos + 1];
        if (marker >= 0xD0 && marker <= 0xD9) {
            // Restart markers, SOI and EOI carry no length; a second SOI after an EOI (the
            // erroneous header of some DefineBits streams) is passed over the same way.
            pos += 2;
            continue;
        }
        if (IsStartOfFrame(marker)) {
            if (pos + 9 >= size) return false;
            height = BigEndian16(&data[pos + 5]);
            width = BigEndian16(&data[pos + 7]);
            return true;
        }
        const uint16_t length = BigEndian16(&data[pos + 2]);
        if (length < 2) return false;
        pos += 2 + static_cast<size_t>(length);
        if (pos > size) return false;
    }
    return false;
}

}  // namespace

int32_t SwfBitmapCharacter::SniffFormat(const SwfByteBlock& data) {
    if (!data || data->size() <= kSniffMinimumExclusive) return SwfBitmapFormat::Jpeg;
    const uint8_t* p = data->data();
    if (p[0] == 0x89 && p[1] == 'P' && p[2] == 'N' && p[3] == 'G') return SwfBitmapFormat::Png;
    if (p[0] == 'G' && p[1] == 'I' && p[2] == 'F') return SwfBitmapFormat::Gif;
    return SwfBitmapFormat::Jpeg;
}

void SwfBitmapCharacter::FindSize() {
    if (format == SwfBitmapFormat::Lossless || !data || data->empty()) return;
    const std::vector<uint8_t>& bytes = *data;
    if (format == SwfBitmapFormat::Png && bytes.size() > kPngHeightOffset + 3) {
        const uint32_t w = BigEndian32(&bytes[kPngWidthOffset]);
        const uint32_t h = BigEndian32(&bytes[kPngHeightOffset]);
        // PNG dimensions stop at 2^31 - 1; anything above is a broken header, which gives
        // no size rather than a negative one.
        constexpr uint32_t kMax = static_cast<uint32_t>(std::numeric_limits<int32_t>::max());
        if (w <= kMax && h <= kMax) {
            width = static_cast<int32_t>(w);
            height = static_cast<int32_t>(h);
        }
        return;
    }
    if (format == SwfBitmapFormat::Gif && bytes.size() > kGifHeightOffset + 1) {
        width = LittleEndian16(&bytes[kGifWidthOffset]);
        height = LittleEndian16(&bytes[kGifHeightOffset]);
        return;
    }
    int32_t w = 0;
    int32_t h = 0;
    if (ScanJpegSize(bytes, w, h)) {
        width = w;
        height = h;
    }
}

void SwfParser::DefineBitsJpeg(SwfBitReader& reader, int32_t format, bool hasAlphaOffset, bool hasDeblocking) {
    auto character = std::make_shared<SwfBitmapCharacter>(reader.ReadU16());
    character->format = format;
    if (hasAlphaOffset) {
        const uint32_t alphaOffset = reader.ReadU32();
        if (hasDeblocking) character->parameter = static_cast<float>(static_cast<int16_t>(reader.ReadU16())) / 256.0f;
        const int64_t left = reader.Remaining();
        const int64_t imageLength = (alphaOffset & kAlphaOffsetNoImage) != 0 ? 0 : std::min<int64_t>(alphaOffset, left);
        character->data = ReadCopy(reader, imageLength);
        character->alphaData = CopyRest(reader);
        const int32_t sniffed = SwfBitmapCharacter::SniffFormat(character->data);
        if (sniffed != SwfBitmapFormat::Jpeg) {
            character->format = sniffed;
            character->alphaData.reset();
        }
    } else {
        character->data = CopyRest(reader);
        if (format == SwfBitmapFormat::Jpeg) character->format = SwfBitmapCharacter::SniffFormat(character->data);
    }
    character->FindSize();
    movie->AddCharacter(character);
}

void SwfParser::DefineBitsLossless(SwfBitReader& reader, bool hasAlpha) {
    auto character = std::make_shared<SwfBitmapCharacter>(reader.ReadU16());
    character->format = SwfBitmapFormat::Lossless;
    character->hasAlpha = hasAlpha;
    character->losslessFormat = reader.ReadU8();
    character->width = reader.ReadU16();
    character->height = reader.ReadU16();
    if (character->losslessFormat == SwfLosslessFormat::ColorMapped) {
        character->parameter = static_cast<float>(reader.ReadU8()) + 1.0f;
    }
    character->data = CopyRest(reader);
    movie->AddCharacter(character);
}
