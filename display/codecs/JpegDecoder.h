#pragma once
// JPEG decoding (T.81 baseline, extended sequential and progressive; Huffman coding,
// 8-bit samples) with JFIF and Adobe APP14 colour conventions.
//
// Two stages: the marker loop entropy-decodes every scan into per-component arrays of
// quantised coefficients; Finish then runs the inverse DCT, upsamples and converts
// colour. A frame that claims more blocks than the bits after its header could code
// fails at once, so the memory and work of a decode grow with its data, not with the
// size a header claims. The decoder keeps no state between calls and is safe on
// several threads.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

// The decoded picture: rows top-down, each pixel R, G, B, A with A always 255.
struct JpegImage {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> pixels;
};

struct JpegHuffmanTable {
    // Index 1..16 by code length; index 17 is a sentinel above any code.
    int32_t maxCode[18] = {};
    int32_t valueOffset[18] = {};
    uint8_t values[256] = {};
    // Indexed by the next 9 bits: symbol (bits 0-7), code length (8-15), present (16).
    uint32_t lookup[512] = {};

    static constexpr uint32_t PresentBit = 1u << 16;
};

struct JpegFreeDeleter {
    void operator()(void* p) const noexcept { std::free(p); }
};

struct JpegComponent {
    int32_t id = 0;
    int32_t horizontalFactor = 1;
    int32_t verticalFactor = 1;
    int32_t quantTableIndex = 0;
    int32_t dcTableIndex = 0;
    int32_t acTableIndex = 0;
    int32_t blocksAcross = 0;
    int32_t blocksDown = 0;
    int32_t componentWidth = 0;
    int32_t componentHeight = 0;
    // 64 values per block, blocks row-major, each block in natural order. Allocated
    // zeroed with calloc so that untouched pages of large images cost nothing.
    std::unique_ptr<int16_t[], JpegFreeDeleter> coefficients;
    int32_t dcPredictor = 0;
    // Made by Finish over the memory of the coefficients, which it takes over.
    std::unique_ptr<uint8_t[], JpegFreeDeleter> samples;
    int32_t sampleStride = 0;
    int64_t sampleSize = 0;
};

struct JpegDecoderState {
    const uint8_t* data = nullptr;
    int32_t length = 0;
    int32_t position = 0;

    uint16_t quantTables[4][64] = {};
    bool quantDefined[4] = {};
    std::unique_ptr<JpegHuffmanTable> dcTables[4];
    std::unique_ptr<JpegHuffmanTable> acTables[4];

    std::vector<std::unique_ptr<JpegComponent>> components;
    bool frameRead = false;
    bool progressive = false;
    int32_t width = 0;
    int32_t height = 0;
    int32_t maxHorizontalFactor = 1;
    int32_t maxVerticalFactor = 1;
    int32_t mcuColumns = 0;
    int32_t mcuRows = 0;
    int32_t restartInterval = 0;
    bool jfifSeen = false;
    int32_t adobeTransform = -1;

    // Bits are taken from the most significant end. The buffer is wider than a refill
    // needs so that most symbols decode without touching the input; it never reads
    // past a marker, so positions seen by the marker loop are those of a byte-wise reader.
    uint64_t bitBuffer = 0;
    int32_t bitCount = 0;
    bool markerReached = false;
    int32_t endOfBandRun = 0;
};

class JpegDecoder {
public:
    // Largest byte array (sample plane or result) the decoder makes.
    static constexpr int64_t MaxArrayBytes = 2147483591;

    static bool Decode(const uint8_t* data, int32_t length, JpegImage& image, std::string& error);
    static bool LooksLikeJpeg(const uint8_t* data, int32_t length);

    // Second stage; throws on failure (Decode turns the throw into its message).
    static void Finish(JpegDecoderState& state, JpegImage& image);
    static void InverseDct(const int16_t* coefficients, size_t blockIndex, const uint16_t* quantTable,
                           uint8_t* plane, size_t offset, int32_t stride);
    static std::vector<uint8_t> Upsample(const JpegDecoderState& state, const JpegComponent& component);
    static void YccToRgb(int32_t y, int32_t cb, int32_t cr, uint8_t* destination, size_t offset);
};
