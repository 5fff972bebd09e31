// Decoded frames to RGBA: packed RGB, BT.601 YUV 4:2:0 in fixed point, alpha capping and
// the layout checks that keep a faulty decoder's frame from being read out of bounds.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "media/video/IVideoDecoder.h"
#include "media/video/VideoFrame.h"

namespace {

// A YUV frame filled with one colour; strides may exceed the row length.
VideoFrame Flat(int32_t w, int32_t h, uint8_t y, uint8_t u, uint8_t v, int32_t stridePad = 0) {
    VideoFrame f;
    f.width = w;
    f.height = h;
    f.lumaStride = w + stridePad;
    f.chromaStride = (w + 1) / 2 + stridePad;
    f.yPlane.assign(size_t(f.lumaStride) * h, y);
    f.uPlane.assign(size_t(f.chromaStride) * ((h + 1) / 2), u);
    f.vPlane.assign(size_t(f.chromaStride) * ((h + 1) / 2), v);
    return f;
}

std::vector<uint8_t> Convert(const VideoFrame& f) {
    std::vector<uint8_t> out(size_t(f.width) * f.height * 4, 0xCD);
    f.ToRgba(out.data(), out.size());
    return out;
}

std::array<uint8_t, 4> Pixel(const std::vector<uint8_t>& rgba, int32_t width, int32_t x, int32_t y) {
    const size_t o = (size_t(y) * width + x) * 4;
    return {rgba[o], rgba[o + 1], rgba[o + 2], rgba[o + 3]};
}

int32_t Studio(double v) { return int32_t(std::lround(std::clamp(v, 0.0, 255.0))); }

}  // namespace

TEST(VideoFrameToRgba, RgbFramesCopyTheirBytesWithOpaqueAlpha) {
    VideoFrame f;
    f.width = 2;
    f.height = 2;
    f.rgbPixels = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const auto out = Convert(f);
    EXPECT_EQ(out, (std::vector<uint8_t>{1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255, 10, 11, 12, 255}));
}

TEST(VideoFrameToRgba, StudioRangeBlackAndWhiteMapToTheFullRange) {
    EXPECT_EQ(Pixel(Convert(Flat(1, 1, 16, 128, 128)), 1, 0, 0), (std::array<uint8_t, 4>{0, 0, 0, 255}));
    EXPECT_EQ(Pixel(Convert(Flat(1, 1, 235, 128, 128)), 1, 0, 0), (std::array<uint8_t, 4>{255, 255, 255, 255}));
}

TEST(VideoFrameToRgba, ColoursOutOfRangeAreClamped) {
    // Y 235 with V 240 computes red far above 255; Y 16 with U 16 computes blue below 0.
    const auto hot = Pixel(Convert(Flat(1, 1, 235, 128, 240)), 1, 0, 0);
    EXPECT_EQ(hot[0], 255);
    const auto cold = Pixel(Convert(Flat(1, 1, 16, 16, 128)), 1, 0, 0);
    EXPECT_EQ(cold[2], 0);
}

TEST(VideoFrameToRgba, FixedPointMatchesTheBt601EquationsWithinOneStep) {
    for (int32_t y = 0; y < 256; y += 17) {
        for (int32_t u = 0; u < 256; u += 15) {
            for (int32_t v = 0; v < 256; v += 15) {
                const auto px = Pixel(Convert(Flat(1, 1, uint8_t(y), uint8_t(u), uint8_t(v))), 1, 0, 0);
                const double yy = 1.164 * (y - 16);
                const int32_t r = Studio(yy + 1.596 * (v - 128));
                const int32_t g = Studio(yy - 0.813 * (v - 128) - 0.391 * (u - 128));
                const int32_t b = Studio(yy + 2.018 * (u - 128));
                ASSERT_NEAR(px[0], r, 1) << y << " " << u << " " << v;
                ASSERT_NEAR(px[1], g, 1) << y << " " << u << " " << v;
                ASSERT_NEAR(px[2], b, 1) << y << " " << u << " " << v;
                ASSERT_EQ(px[3], 255);
            }
        }
    }
}

TEST(VideoFrameToRgba, AlphaPlaneCapsEachColourAtItsCoverage) {
    VideoFrame f = Flat(3, 1, 235, 128, 128);
    f.alphaStride = 3;
    f.alphaPlane = {0, 128, 255};
    const auto out = Convert(f);
    EXPECT_EQ(Pixel(out, 3, 0, 0), (std::array<uint8_t, 4>{0, 0, 0, 0}));
    EXPECT_EQ(Pixel(out, 3, 1, 0), (std::array<uint8_t, 4>{128, 128, 128, 128}));
    EXPECT_EQ(Pixel(out, 3, 2, 0), (std::array<uint8_t, 4>{255, 255, 255, 255}));
}

TEST(VideoFrameToRgba, OddSizesUseTheChromaSampleAboveAndLeftAndHonourStrides) {
    // 3 x 3 luma over 2 x 2 chroma, rows padded by 5 bytes. Each chroma sample gets its own
    // U and V, so each pixel's colour tells which sample it read.
    VideoFrame f = Flat(3, 3, 126, 0, 0, 5);
    const uint8_t us[2][2] = {{40, 90}, {140, 190}}, vs[2][2] = {{60, 110}, {160, 210}};
    for (int32_t cy = 0; cy < 2; ++cy) {
        for (int32_t cx = 0; cx < 2; ++cx) {
            f.uPlane[size_t(f.chromaStride) * cy + cx] = us[cy][cx];
            f.vPlane[size_t(f.chromaStride) * cy + cx] = vs[cy][cx];
        }
    }
    const auto out = Convert(f);
    for (int32_t y = 0; y < 3; ++y) {
        for (int32_t x = 0; x < 3; ++x) {
            const auto expected = Pixel(Convert(Flat(1, 1, 126, us[y / 2][x / 2], vs[y / 2][x / 2])), 1, 0, 0);
            EXPECT_EQ(Pixel(out, 3, x, y), expected) << x << "," << y;
        }
    }
}

TEST(VideoFrameToRgba, FramesWhosePlanesDoNotCoverTheirSizeAreRefused) {
    struct Case {
        const char* what;
        void (*spoil)(VideoFrame&);
    };
    const Case cases[] = {
        {"short luma plane", [](VideoFrame& f) { f.yPlane.pop_back(); }},
        {"short U plane", [](VideoFrame& f) { f.uPlane.pop_back(); }},
        {"short V plane", [](VideoFrame& f) { f.vPlane.clear(); }},
        {"luma stride below the width", [](VideoFrame& f) { f.lumaStride = 3; }},
        {"negative chroma stride", [](VideoFrame& f) { f.chromaStride = -2; }},
        {"short alpha plane", [](VideoFrame& f) { f.alphaStride = 4; f.alphaPlane.assign(15, 255); }},
        {"short RGB pixels", [](VideoFrame& f) { f.rgbPixels.assign(4 * 4 * 3 - 1, 1); }},
        {"negative width", [](VideoFrame& f) { f.width = -4; }},
        {"width past the cap", [](VideoFrame& f) { f.width = VideoFrame::MaxDimension + 1; }},
    };
    for (const Case& c : cases) {
        VideoFrame f = Flat(4, 4, 100, 100, 100);
        c.spoil(f);
        std::vector<uint8_t> out(4 * 4 * 4);
        EXPECT_THROW(f.ToRgba(out.data(), out.size()), VideoDecodeException) << c.what;
    }
}

TEST(VideoFrameToRgba, ADestinationSmallerThanTheFrameIsRefused) {
    const VideoFrame f = Flat(4, 4, 100, 100, 100);
    std::vector<uint8_t> out(4 * 4 * 4 - 1);
    EXPECT_THROW(f.ToRgba(out.data(), out.size()), ArgumentException);
}

TEST(VideoFrameToRgba, AnEmptyFrameWritesNothing) {
    VideoFrame f;
    uint8_t sentinel = 7;
    f.ToRgba(&sentinel, 0);
    EXPECT_EQ(sentinel, 7);
}
