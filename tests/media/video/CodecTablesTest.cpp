// Tables the video codecs share: the 8 x 8 zig-zag scan and the inter coded-block-pattern
// codes of H.264, and the forward DCT matrix of the Spark encoder.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>
#include <set>

#include "media/h264/H264Tables.h"
#include "media/video/SparkForwardDct.h"

namespace {

TEST(VideoCodecTables, TheZigZagScanWalksTheAntiDiagonalsInTurn) {
    uint8_t positions[64];
    Media::H264::ZigZagScan8x8(positions);
    const uint8_t start[] = {0, 1, 8, 16, 9, 2, 3, 10, 17, 24, 32, 25, 18, 11, 4, 5};
    for (size_t i = 0; i < std::size(start); ++i) EXPECT_EQ(positions[i], start[i]) << i;
    EXPECT_EQ(positions[62], 62);
    EXPECT_EQ(positions[63], 63);
    EXPECT_EQ(positions[28], 7);  // the longest diagonal runs from the top right...
    EXPECT_EQ(positions[35], 56);  // ...to the bottom left
    EXPECT_EQ(std::set<uint8_t>(positions, positions + 64).size(), 64u);
    // Neighbours in the scan are neighbours in the block (a step along a diagonal or an edge).
    for (int i = 1; i < 64; ++i) {
        const int dr = std::abs(positions[i] / 8 - positions[i - 1] / 8);
        const int dc = std::abs(positions[i] % 8 - positions[i - 1] % 8);
        EXPECT_TRUE(dr <= 1 && dc <= 1) << i;
    }
    const auto& table = Media::H264::FrameScan8x8();
    EXPECT_TRUE(std::equal(table.begin(), table.end(), positions));
}

TEST(VideoCodecTables, InterCodedBlockPatternCodesInvertTheStandardMapping) {
    const auto& codes = Media::H264::InterCodedBlockPatternCodes();
    const struct {
        int pattern, code;
    } known[] = {{0, 0}, {16, 1}, {1, 2}, {2, 3}, {47, 12}, {31, 19}, {41, 47}, {38, 46}};
    for (const auto& k : known) EXPECT_EQ(codes[static_cast<size_t>(k.pattern)], k.code) << k.pattern;
    EXPECT_EQ(std::set<uint8_t>(codes.begin(), codes.end()).size(), 48u);
}

TEST(VideoCodecTables, TheSparkForwardDctIsOrthonormal) {
    const auto& m = Media::SparkForwardDct();
    EXPECT_DOUBLE_EQ(m[0], 0.3535533905932738);
    EXPECT_DOUBLE_EQ(m[1 * 8 + 0], 0.5 * std::cos(std::numbers::pi / 16));
    for (int u = 0; u < 8; ++u) {
        for (int v = 0; v < 8; ++v) {
            double dot = 0;
            for (int i = 0; i < 8; ++i) dot += m[static_cast<size_t>(u * 8 + i)] * m[static_cast<size_t>(v * 8 + i)];
            EXPECT_NEAR(dot, u == v ? 1.0 : 0.0, 1e-12) << u << " " << v;
        }
    }
}

}  // namespace
