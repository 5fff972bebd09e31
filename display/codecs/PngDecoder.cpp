#include "display/codecs/PngDecoder.h"

#include "swf/compress/Inflate.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

namespace {

constexpr uint32_t kTypeIhdr = 0x49484452;
constexpr uint32_t kTypePlte = 0x504C5445;
constexpr uint32_t kTypeTrns = 0x74524E53;
constexpr uint32_t kTypeIdat = 0x49444154;
constexpr uint32_t kTypeIend = 0x49454E44;

// Deflate cannot expand by more than about 1032:1, so an inflate buffer sized by this
// ratio is never larger than what the compressed data could actually fill.
constexpr int64_t kMaxInflateRatio = 1032;

constexpr int32_t kAdam7XOrigin[7] = {0, 4, 0, 2, 0, 1, 0};
constexpr int32_t kAdam7YOrigin[7] = {0, 0, 4, 0, 2, 0, 1};
constexpr int32_t kAdam7XStep[7] = {8, 8, 4, 4, 2, 2, 1};
constexpr int32_t kAdam7YStep[7] = {8, 8, 8, 4, 4, 2, 2};

uint32_t ReadBig32(const uint8_t* p)
{
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

int32_t ChannelCount(int32_t colourType)
{
    switch (colourType) {
    case 2: return 3;
    case 4: return 2;
    case 6: return 4;
    default: return 1;
    }
}

uint32_t ReadSample(const uint8_t* row, uint64_t bit, int32_t depth)
{
    const uint8_t* p = row + (bit >> 3);
    switch (depth) {
    case 16: return (uint32_t{p[0]} << 8) | p[1];
    case 8: return *p;
    default: return (uint32_t{*p} >> (8 - depth - static_cast<int32_t>(bit & 7))) & ((1u << depth) - 1);
    }
}

uint8_t SampleToByte(uint32_t sample, int32_t depth)
{
    switch (depth) {
    case 16: return static_cast<uint8_t>(sample >> 8);
    case 8: return static_cast<uint8_t>(sample);
    default: return static_cast<uint8_t>(sample * 255 / ((1u << depth) - 1));
    }
}

uint32_t TransparencyValue(std::span<const uint8_t> transparency, size_t index)
{
    return (uint32_t{transparency[2 * index]} << 8) | transparency[2 * index + 1];
}

uint8_t Paeth(uint8_t a, uint8_t b, uint8_t c)
{
    const int32_t pa = std::abs(int32_t{b} - c);
    const int32_t pb = std::abs(int32_t{a} - c);
    const int32_t pc = std::abs(int32_t{a} + b - 2 * int32_t{c});
    if (pa <= pb && pa <= pc)
        return a;
    return pb <= pc ? b : c;
}

template <int32_t D>
void UnfilterPaeth(uint8_t* row, const uint8_t* previous, size_t count)
{
    // With a and c both zero the predictor is b for every b (and 0 when b is 0).
    const size_t head = std::min<size_t>(D, count);
    for (size_t i = 0; i < head; ++i)
        row[i] = static_cast<uint8_t>(row[i] + previous[i]);
    for (size_t i = D; i < count; ++i)
        row[i] = static_cast<uint8_t>(row[i] + Paeth(row[i - D], previous[i], previous[i - D]));
}

template <int32_t D>
void UnfilterAverage(uint8_t* row, const uint8_t* previous, size_t count)
{
    const size_t head = std::min<size_t>(D, count);
    for (size_t i = 0; i < head; ++i)
        row[i] = static_cast<uint8_t>(row[i] + (previous[i] >> 1));
    for (size_t i = D; i < count; ++i)
        row[i] = static_cast<uint8_t>(row[i] + ((uint32_t{row[i - D]} + previous[i]) >> 1));
}

template <int32_t D>
void UnfilterSub(uint8_t* row, size_t count)
{
    for (size_t i = D; i < count; ++i)
        row[i] = static_cast<uint8_t>(row[i] + row[i - D]);
}

template <int32_t D>
void UnfilterWithDistance(int32_t filterType, uint8_t* row, const uint8_t* previous, size_t count)
{
    switch (filterType) {
    case 1: UnfilterSub<D>(row, count); break;
    case 2:
        for (size_t i = 0; i < count; ++i)
            row[i] = static_cast<uint8_t>(row[i] + previous[i]);
        break;
    case 3: UnfilterAverage<D>(row, previous, count); break;
    case 4: UnfilterPaeth<D>(row, previous, count); break;
    default: break;
    }
}

} // namespace

void PngDecoder::Unfilter(int32_t filterType, uint8_t* row, const uint8_t* previous, int32_t filterDistance,
                          size_t byteCount)
{
    // Bits per pixel is at most 64, so the distance is 1 to 8.
    switch (filterDistance) {
    case 1: UnfilterWithDistance<1>(filterType, row, previous, byteCount); break;
    case 2: UnfilterWithDistance<2>(filterType, row, previous, byteCount); break;
    case 3: UnfilterWithDistance<3>(filterType, row, previous, byteCount); break;
    case 4: UnfilterWithDistance<4>(filterType, row, previous, byteCount); break;
    case 6: UnfilterWithDistance<6>(filterType, row, previous, byteCount); break;
    case 8: UnfilterWithDistance<8>(filterType, row, previous, byteCount); break;
    default: {
        // Not produced by any valid header; kept general for direct callers.
        const size_t d = static_cast<size_t>(std::max(1, filterDistance));
        for (size_t i = 0; i < byteCount; ++i) {
            const uint8_t a = i >= d ? row[i - d] : 0;
            const uint8_t b = previous[i];
            const uint8_t c = i >= d ? previous[i - d] : 0;
            switch (filterType) {
            case 1: row[i] = static_cast<uint8_t>(row[i] + a); break;
            case 2: row[i] = static_cast<uint8_t>(row[i] + b); break;
            case 3: row[i] = static_cast<uint8_t>(row[i] + ((a + b) >> 1)); break;
            case 4: row[i] = static_cast<uint8_t>(row[i] + Paeth(a, b, c)); break;
            default: return;
            }
        }
        break;
    }
    }
}

Color32 PngDecoder::ReadPixel(const uint8_t* row, uint64_t bitOffset, int32_t colourType, int32_t bitDepth,
                              std::span<const uint8_t> palette, std::span<const uint8_t> transparency)
{
    const auto sample = [&](int32_t k) { return ReadSample(row, bitOffset + uint64_t(k) * bitDepth, bitDepth); };
    switch (colourType) {
    case 0: {
        const uint32_t s = sample(0);
        const uint8_t v = SampleToByte(s, bitDepth);
        const bool clear = transparency.size() >= 2 && s == TransparencyValue(transparency, 0);
        return {v, v, v, static_cast<uint8_t>(clear ? 0 : 255)};
    }
    case 2: {
        const uint32_t r = sample(0), g = sample(1), b = sample(2);
        const bool clear = transparency.size() >= 6 && r == TransparencyValue(transparency, 0) &&
                           g == TransparencyValue(transparency, 1) && b == TransparencyValue(transparency, 2);
        return {SampleToByte(r, bitDepth), SampleToByte(g, bitDepth), SampleToByte(b, bitDepth),
                static_cast<uint8_t>(clear ? 0 : 255)};
    }
    case 3: {
        const size_t i = sample(0);
        if (3 * i + 2 >= palette.size())
            return {0, 0, 0, 255};
        const uint8_t a = transparency.size() > i ? transparency[i] : 255;
        return {palette[3 * i], palette[3 * i + 1], palette[3 * i + 2], a};
    }
    case 4: {
        const uint8_t v = SampleToByte(sample(0), bitDepth);
        return {v, v, v, SampleToByte(sample(1), bitDepth)};
    }
    default:
        return {SampleToByte(sample(0), bitDepth), SampleToByte(sample(1), bitDepth),
                SampleToByte(sample(2), bitDepth), SampleToByte(sample(3), bitDepth)};
    }
}

void PngDecoder::PrepareFormat(Format& format)
{
    format.hasLookup = (format.colourType == 0 || format.colourType == 3) && format.bitDepth <= 8;
    if (!format.hasLookup)
        return;
    const uint32_t count = 1u << format.bitDepth;
    for (uint32_t s = 0; s < count; ++s) {
        // A one-byte row holding the sample in its top bits reads back as s.
        const uint8_t row[1] = {static_cast<uint8_t>(s << (8 - format.bitDepth))};
        format.lookup[s] =
            ReadPixel(row, 0, format.colourType, format.bitDepth, format.palette, format.transparency);
    }
}

void PngDecoder::ConvertRow(const Format& format, const uint8_t* row, int32_t count, Color32* out, ptrdiff_t step)
{
    const int32_t depth = format.bitDepth;
    if (format.hasLookup) {
        if (depth == 8) {
            for (int32_t j = 0; j < count; ++j)
                out[j * step] = format.lookup[row[j]];
        } else {
            const uint32_t mask = (1u << depth) - 1;
            const int32_t perByte = 8 / depth;
            for (int32_t j = 0; j < count; ++j) {
                const int32_t shift = 8 - depth * (j % perByte + 1);
                out[j * step] = format.lookup[(row[j / perByte] >> shift) & mask];
            }
        }
        return;
    }
    if (depth == 8 && format.colourType == 6) {
        if (step == 1) {
            std::memcpy(out, row, size_t(count) * 4);
        } else {
            for (int32_t j = 0; j < count; ++j, row += 4)
                out[j * step] = {row[0], row[1], row[2], row[3]};
        }
        return;
    }
    if (depth == 8 && format.colourType == 2 && format.transparency.size() < 6) {
        for (int32_t j = 0; j < count; ++j, row += 3)
            out[j * step] = {row[0], row[1], row[2], 255};
        return;
    }
    if (depth == 8 && format.colourType == 4) {
        for (int32_t j = 0; j < count; ++j, row += 2)
            out[j * step] = {row[0], row[0], row[0], row[1]};
        return;
    }
    if (depth == 16 && format.colourType == 6) {
        for (int32_t j = 0; j < count; ++j, row += 8)
            out[j * step] = {row[0], row[2], row[4], row[6]};
        return;
    }
    if (depth == 16 && format.colourType == 2 && format.transparency.size() < 6) {
        for (int32_t j = 0; j < count; ++j, row += 6)
            out[j * step] = {row[0], row[2], row[4], 255};
        return;
    }
    const uint64_t bitsPerPixel = uint64_t(depth) * ChannelCount(format.colourType);
    for (int32_t j = 0; j < count; ++j)
        out[j * step] = ReadPixel(row, uint64_t(j) * bitsPerPixel, format.colourType, depth, format.palette,
                                  format.transparency);
}

void PngDecoder::DecodePass(std::span<uint8_t> inflated, size_t& readPosition, int32_t passWidth, int32_t passHeight,
                            int32_t bitsPerPixel, int32_t filterDistance, const Format& format, const Target& output,
                            int32_t xOrigin, int32_t yOrigin, int32_t xStep, int32_t yStep)
{
    const size_t rowBytes = static_cast<size_t>((int64_t{passWidth} * bitsPerPixel + 7) / 8);
    // The first row of a pass is unfiltered against zeros; later rows against the
    // previous row, which stays in the inflated buffer already unfiltered.
    std::vector<uint8_t> zeros(std::min(rowBytes, inflated.size() - std::min(readPosition, inflated.size())));
    const uint8_t* previous = zeros.data();

    for (int32_t i = 0; i < passHeight; ++i) {
        const int64_t y = int64_t{yOrigin} + int64_t{yStep} * i;
        Color32* const out = y < output.height
                                 ? output.pixels + (int64_t{output.height} - 1 - y) * output.width + xOrigin
                                 : nullptr;
        const size_t remaining = inflated.size() - std::min(readPosition, inflated.size());
        if (remaining < rowBytes + 1) {
            if (remaining >= 2) {
                const size_t n = remaining - 1;
                const int32_t filterType = inflated[readPosition];
                uint8_t* const row = inflated.data() + readPosition + 1;
                Unfilter(filterType, row, previous, filterDistance, n);
                const int64_t whole = static_cast<int64_t>(n) * 8 / bitsPerPixel;
                const int32_t count = static_cast<int32_t>(std::min<int64_t>(whole, passWidth));
                if (out != nullptr && count > 0)
                    ConvertRow(format, row, count, out, xStep);
            }
            readPosition = inflated.size();
            return;
        }
        const int32_t filterType = inflated[readPosition];
        uint8_t* const row = inflated.data() + readPosition + 1;
        Unfilter(filterType, row, previous, filterDistance, rowBytes);
        if (out != nullptr)
            ConvertRow(format, row, passWidth, out, xStep);
        previous = row;
        readPosition += rowBytes + 1;
    }
}

bool PngDecoder::Decode(const uint8_t* data, int32_t length, int32_t& width, int32_t& height,
                        std::vector<Color32>& pixels)
{
    width = 0;
    height = 0;
    pixels.clear();
    if (data == nullptr || length <= 32 || data[0] != 0x89 || data[1] != 'P' || data[2] != 'N' || data[3] != 'G')
        return false;
    const int64_t size = length;

    int32_t bitDepth = 0;
    int32_t colourType = -1;
    int32_t interlace = 0;
    bool hasPalette = false;
    std::span<const uint8_t> palette;
    std::span<const uint8_t> transparency;
    std::vector<std::span<const uint8_t>> idatChunks;
    size_t idatBytes = 0;

    int64_t offset = 8;
    while (offset + 8 <= size) {
        const uint32_t chunkLength = ReadBig32(data + offset);
        if (chunkLength & 0x80000000u)
            break;
        const uint32_t type = ReadBig32(data + offset + 4);
        const int64_t dataStart = offset + 8;
        const size_t available = static_cast<size_t>(std::min<int64_t>(chunkLength, size - dataStart));
        const std::span<const uint8_t> body(data + dataStart, available);
        if (type == kTypeIhdr) {
            if (available >= 13) {
                width = static_cast<int32_t>(ReadBig32(body.data()));
                height = static_cast<int32_t>(ReadBig32(body.data() + 4));
                bitDepth = body[8];
                colourType = body[9];
                interlace = body[12];
            }
        } else if (type == kTypePlte) {
            palette = body;
            hasPalette = true;
        } else if (type == kTypeTrns) {
            transparency = body;
        } else if (type == kTypeIdat) {
            idatChunks.push_back(body);
            idatBytes += body.size();
        } else if (type == kTypeIend) {
            break;
        }
        // chunkLength < 2^31, so these sums stay far inside 64 bits.
        if (offset + int64_t{chunkLength} + 20 > size)
            break;
        offset += int64_t{chunkLength} + 12;
    }

    if (colourType != 0 && colourType != 2 && colourType != 3 && colourType != 4 && colourType != 6)
        return false;
    if (width <= 0 || height <= 0 || int64_t{width} * height > MaxPixels)
        return false;
    if (bitDepth != 1 && bitDepth != 2 && bitDepth != 4 && bitDepth != 8 && bitDepth != 16)
        return false;
    if (colourType == 3 && !hasPalette)
        return false;

    const int32_t bitsPerPixel = bitDepth * ChannelCount(colourType);
    const int32_t filterDistance = std::max(1, bitsPerPixel / 8);

    struct Pass {
        int32_t xOrigin, yOrigin, xStep, yStep, width, height;
    };
    Pass passes[7];
    int32_t passCount = 0;
    if (interlace == 0) {
        passes[passCount++] = {0, 0, 1, 1, width, height};
    } else {
        for (int32_t p = 0; p < 7; ++p) {
            const int32_t pw = static_cast<int32_t>(
                (int64_t{width} + kAdam7XStep[p] - kAdam7XOrigin[p] - 1) / kAdam7XStep[p]);
            const int32_t ph = static_cast<int32_t>(
                (int64_t{height} + kAdam7YStep[p] - kAdam7YOrigin[p] - 1) / kAdam7YStep[p]);
            if (pw > 0 && ph > 0)
                passes[passCount++] = {kAdam7XOrigin[p], kAdam7YOrigin[p], kAdam7XStep[p], kAdam7YStep[p], pw, ph};
        }
    }

    // Bytes past the last row are never read, so inflating stops there: a small file
    // cannot make the decoder hold more than the image needs. With at most 64M pixels
    // of 8 bytes plus filter bytes, the total stays below 2^31.
    int64_t needed = 0;
    for (int32_t p = 0; p < passCount; ++p)
        needed += ((int64_t{passes[p].width} * bitsPerPixel + 7) / 8 + 1) * passes[p].height;
    pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), Color32{});

    // Left uninitialised: only the bytes the inflater produced are ever read.
    std::unique_ptr<uint8_t[]> inflatedStore;
    size_t inflatedSize = 0;
    // A single IDAT is inflated where it stands; several are joined first.
    std::vector<uint8_t> joined;
    std::span<const uint8_t> compressed;
    if (idatChunks.size() == 1) {
        compressed = idatChunks.front();
    } else {
        joined.reserve(idatBytes);
        for (const auto& chunk : idatChunks)
            joined.insert(joined.end(), chunk.begin(), chunk.end());
        compressed = joined;
    }
    if (compressed.size() > 2) {
        const int64_t compressedSize = static_cast<int64_t>(compressed.size());
        const int64_t capacity = std::min(needed, compressedSize * kMaxInflateRatio + 1024);
        inflatedStore.reset(new uint8_t[static_cast<size_t>(capacity)]);
        // Damaged or short data keeps what was produced; the status is not needed.
        int32_t status = 0;
        const int32_t produced =
            Inflate::DecompressInto(compressed, 2, static_cast<int32_t>(compressedSize - 2), inflatedStore.get(),
                                    static_cast<int32_t>(capacity), 0, status);
        inflatedSize = static_cast<size_t>(produced);
    }
    joined = {};
    const std::span<uint8_t> inflated(inflatedStore.get(), inflatedSize);

    Format format;
    format.colourType = colourType;
    format.bitDepth = bitDepth;
    format.palette = palette;
    format.transparency = transparency;
    PrepareFormat(format);
    const Target target{pixels.data(), width, height};

    size_t readPosition = 0;
    for (int32_t p = 0; p < passCount; ++p)
        DecodePass(inflated, readPosition, passes[p].width, passes[p].height, bitsPerPixel, filterDistance, format,
                   target, passes[p].xOrigin, passes[p].yOrigin, passes[p].xStep, passes[p].yStep);
    return true;
}
