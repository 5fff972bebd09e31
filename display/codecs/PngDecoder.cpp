#include "display/codecs/PngDecoder.h"

#include "swf/compress/Inflate.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr uint32_t kTypeIhdr = 0x49484452;
constexpr uint32_t kTypePlte = 0x504C5445;
constexpr uint32_t kTypeTrns = 0x74524E53;
constexpr uint32_t kTypeIdat = 0x49444154;
constexpr uint32_t kTypeIend = 0x49454E44;

// Deflate cannot expand by more than about 1032:1, so limiting the inflated data by
// this ratio never cuts real data, and row buffers sized by that limit are never
// larger than what the compressed data could actually fill.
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

#if defined(__SSE2__)
// Pixels of 3 to 8 bytes are unfiltered one pixel per step in 16-bit lanes, forming
// the predictors of all its channels at once.

// Assembled from whole loads in registers: copying D bytes into a variable goes
// through memory and stalls the load that reads it back.
template <int32_t D>
__m128i LoadPixel(const uint8_t* p)
{
    static_assert(D == 3 || D == 4 || D == 6 || D == 8, "distances of wide pixels");
    uint64_t v;
    if constexpr (D == 8) {
        std::memcpy(&v, p, 8);
    } else if constexpr (D == 3) {
        uint16_t low;
        std::memcpy(&low, p, 2);
        v = low | uint64_t{p[2]} << 16;
    } else {
        uint32_t low;
        std::memcpy(&low, p, 4);
        v = low;
        if constexpr (D == 6) {
            uint16_t high;
            std::memcpy(&high, p + 4, 2);
            v |= uint64_t{high} << 32;
        }
    }
    return _mm_unpacklo_epi8(_mm_cvtsi64_si128(static_cast<long long>(v)), _mm_setzero_si128());
}

// Lanes hold values below 256.
template <int32_t D>
void StorePixel(uint8_t* p, __m128i pixel)
{
    const uint64_t v = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_packus_epi16(pixel, pixel)));
    if constexpr (D == 8) {
        std::memcpy(p, &v, 8);
    } else if constexpr (D == 3) {
        const uint16_t low = static_cast<uint16_t>(v);
        std::memcpy(p, &low, 2);
        p[2] = static_cast<uint8_t>(v >> 16);
    } else {
        const uint32_t low = static_cast<uint32_t>(v);
        std::memcpy(p, &low, 4);
        if constexpr (D == 6) {
            const uint16_t high = static_cast<uint16_t>(v >> 32);
            std::memcpy(p + 4, &high, 2);
        }
    }
}

__m128i Abs16(__m128i x) { return _mm_max_epi16(x, _mm_sub_epi16(_mm_setzero_si128(), x)); }

__m128i Select(__m128i mask, __m128i yes, __m128i no)
{
    return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}

// Returns the bytes done: whole pixels only.
template <int32_t D>
size_t UnfilterPaethWide(uint8_t* row, const uint8_t* previous, size_t count)
{
    __m128i a = _mm_setzero_si128();
    __m128i c = a;
    size_t i = 0;
    for (; i + D <= count; i += D) {
        const __m128i b = LoadPixel<D>(previous + i);
        const __m128i bc = _mm_sub_epi16(b, c);
        const __m128i ac = _mm_sub_epi16(a, c);
        const __m128i pa = Abs16(bc);
        const __m128i pb = Abs16(ac);
        const __m128i pc = Abs16(_mm_add_epi16(bc, ac));
        const __m128i smallest = _mm_min_epi16(pc, _mm_min_epi16(pa, pb));
        const __m128i predictor =
            Select(_mm_cmpeq_epi16(pa, smallest), a, Select(_mm_cmpeq_epi16(pb, smallest), b, c));
        // Byte-wise addition wraps modulo 256 and leaves the zero high bytes zero.
        a = _mm_add_epi8(LoadPixel<D>(row + i), predictor);
        StorePixel<D>(row + i, a);
        c = b;
    }
    return i;
}

template <int32_t D>
size_t UnfilterAverageWide(uint8_t* row, const uint8_t* previous, size_t count)
{
    __m128i a = _mm_setzero_si128();
    size_t i = 0;
    for (; i + D <= count; i += D) {
        const __m128i b = LoadPixel<D>(previous + i);
        a = _mm_add_epi8(LoadPixel<D>(row + i), _mm_srli_epi16(_mm_add_epi16(a, b), 1));
        StorePixel<D>(row + i, a);
    }
    return i;
}
#endif

template <int32_t D>
void UnfilterPaeth(uint8_t* row, const uint8_t* previous, size_t count)
{
#if defined(__SSE2__)
    if constexpr (D >= 3) {
        // A partial last pixel (a row cut short) is finished byte by byte.
        for (size_t i = UnfilterPaethWide<D>(row, previous, count); i < count; ++i) {
            const uint8_t a = i >= D ? row[i - D] : 0;
            const uint8_t c = i >= D ? previous[i - D] : 0;
            row[i] = static_cast<uint8_t>(row[i] + Paeth(a, previous[i], c));
        }
        return;
    }
#endif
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
#if defined(__SSE2__)
    if constexpr (D >= 3) {
        for (size_t i = UnfilterAverageWide<D>(row, previous, count); i < count; ++i) {
            const uint32_t a = i >= D ? row[i - D] : 0;
            row[i] = static_cast<uint8_t>(row[i] + ((a + previous[i]) >> 1));
        }
        return;
    }
#endif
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

void PngDecoder::DecodePass(InflateReader& inflated, int32_t passWidth, int32_t passHeight, int32_t bitsPerPixel,
                            int32_t filterDistance, const Format& format, const Target& output, int32_t xOrigin,
                            int32_t yOrigin, int32_t xStep, int32_t yStep)
{
    // Below 2^30: width x height is at most 64M pixels of at most 8 bytes.
    const size_t rowBytes = static_cast<size_t>((int64_t{passWidth} * bitsPerPixel + 7) / 8);
    // A filter-type byte and a row; one larger than the data that can still come
    // would always be partial, so the buffers never exceed that data.
    const size_t left = static_cast<size_t>(inflated.Limit() - inflated.Position());
    if (left == 0)
        return;
    const size_t slot = std::min(rowBytes + 1, left);
    // The current row and the previous one, unfiltered; the first row of a pass is
    // unfiltered against zeros.
    std::vector<uint8_t> rows(2 * slot);
    uint8_t* current = rows.data();
    uint8_t* previous = rows.data() + slot;

    for (int32_t i = 0; i < passHeight; ++i) {
        const int64_t y = int64_t{yOrigin} + int64_t{yStep} * i;
        Color32* const out = y < output.height
                                 ? output.pixels + (int64_t{output.height} - 1 - y) * output.width + xOrigin
                                 : nullptr;
        const size_t got = static_cast<size_t>(inflated.Read(current, static_cast<int32_t>(slot)));
        if (got < rowBytes + 1) {
            if (got >= 2) {
                const size_t n = got - 1;
                uint8_t* const row = current + 1;
                Unfilter(current[0], row, previous + 1, filterDistance, n);
                const int64_t whole = static_cast<int64_t>(n) * 8 / bitsPerPixel;
                const int32_t count = static_cast<int32_t>(std::min<int64_t>(whole, passWidth));
                if (out != nullptr && count > 0)
                    ConvertRow(format, row, count, out, xStep);
            }
            return;
        }
        uint8_t* const row = current + 1;
        Unfilter(current[0], row, previous + 1, filterDistance, rowBytes);
        if (out != nullptr)
            ConvertRow(format, row, passWidth, out, xStep);
        std::swap(current, previous);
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

    // Bytes past the last row are never read, so inflating stops there. With at most
    // 64M pixels of 8 bytes plus filter bytes, the total stays below 2^31.
    int64_t needed = 0;
    for (int32_t p = 0; p < passCount; ++p)
        needed += ((int64_t{passes[p].width} * bitsPerPixel + 7) / 8 + 1) * passes[p].height;
    pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), Color32{});

    // The IDAT chunks are inflated where they stand, as one stream. The zlib header
    // is skipped unread (with 2 bytes or fewer there is no data); damaged or short
    // data keeps what was produced, so the status is not needed.
    std::vector<std::span<const uint8_t>> pieces;
    pieces.reserve(idatChunks.size());
    size_t headerLeft = 2;
    for (std::span<const uint8_t> chunk : idatChunks) {
        const size_t skip = std::min(headerLeft, chunk.size());
        headerLeft -= skip;
        if (chunk.size() > skip)
            pieces.push_back(chunk.subspan(skip));
    }
    // needed is at least 2 (one row and its filter byte), so the limit is positive.
    const int64_t limit = std::min(needed, static_cast<int64_t>(idatBytes) * kMaxInflateRatio + 1024);
    InflateReader inflated(pieces, static_cast<int32_t>(limit));

    Format format;
    format.colourType = colourType;
    format.bitDepth = bitDepth;
    format.palette = palette;
    format.transparency = transparency;
    PrepareFormat(format);
    const Target target{pixels.data(), width, height};

    for (int32_t p = 0; p < passCount; ++p)
        DecodePass(inflated, passes[p].width, passes[p].height, bitsPerPixel, filterDistance, format, target,
                   passes[p].xOrigin, passes[p].yOrigin, passes[p].xStep, passes[p].yStep);
    return true;
}
