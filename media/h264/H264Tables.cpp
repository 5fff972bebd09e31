#include "media/h264/H264Tables.h"

namespace Media::H264 {

namespace {

// Coded block pattern of each code number for inter macroblocks (chroma formats 1, 2).
constexpr uint8_t InterPatternOfCode[48] = {
    0,  16, 1,  2,  4,  8,  32, 3,  5,  10, 12, 15, 47, 7,  11, 13, 14, 6,  9,  31, 35, 37, 42, 44,
    33, 34, 36, 40, 39, 43, 45, 46, 17, 18, 20, 24, 19, 21, 26, 28, 23, 27, 29, 30, 22, 25, 38, 41,
};

}  // namespace

void ZigZagScan8x8(uint8_t (&positions)[64]) {
    // Walk the anti-diagonals d = row + column, alternating direction: even ones run
    // up and to the right, odd ones down and to the left.
    int next = 0;
    for (int d = 0; d < 15; ++d) {
        const int low = d < 8 ? 0 : d - 7;
        const int high = d < 8 ? d : 7;
        for (int i = low; i <= high; ++i) {
            const int row = d % 2 == 0 ? d - i : i;
            const int column = d - row;
            positions[next++] = static_cast<uint8_t>(row * 8 + column);
        }
    }
}

const std::array<uint8_t, 64>& FrameScan8x8() {
    static const std::array<uint8_t, 64> table = [] {
        uint8_t positions[64];
        ZigZagScan8x8(positions);
        std::array<uint8_t, 64> out{};
        for (int i = 0; i < 64; ++i) out[static_cast<size_t>(i)] = positions[i];
        return out;
    }();
    return table;
}

const std::array<uint8_t, 48>& InterCodedBlockPatternCodes() {
    static const std::array<uint8_t, 48> table = [] {
        std::array<uint8_t, 48> codes{};
        for (uint8_t code = 0; code < 48; ++code) codes[InterPatternOfCode[code]] = code;
        return codes;
    }();
    return table;
}

}  // namespace Media::H264
