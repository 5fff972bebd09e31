// Partial read-backs of GPU content: single pixels, rectangles, their per-version
// limits and the region cache.

#include <thread>

#include "tests/display/surfacegpu/SurfaceGpuFixtures.h"

using namespace SurfaceGpuTest;

namespace {

class Readback : public GpuSurfaceTest {};

std::shared_ptr<SwfBitmapSurface> DrawnSurface(int w, int h, const std::vector<uint32_t>& words,
                                               bool premultiplied = false) {
    auto surface = MakeSurface(w, h, true, 0);
    PaintTarget(*surface->BeginGpuDraw(false, premultiplied), words);
    surface->EndGpuDraw();
    return surface;
}

TEST_F(Readback, FourSinglePixelReadsPerVersionThenTheWholeSurfaceComesBack) {
    const std::vector<uint32_t> words = Pattern(32, 32);
    auto surface = DrawnSurface(32, 32, words);
    const int points[5][2] = {{0, 0}, {31, 0}, {0, 31}, {17, 9}, {3, 4}};

    for (int i = 0; i < 4; ++i) {
        const auto [x, y] = points[i];
        EXPECT_EQ(surface->GetPixel32(x, y), PixelFormat::SwapRedBlue(words[Index(*surface, x, y)]));
        EXPECT_TRUE(surface->IsGpuResident()) << i;
        EXPECT_FALSE(surface->HasPixels());
    }
    EXPECT_EQ(BitmapReadbackStats::Reads.load(), 4);
    EXPECT_EQ(BitmapReadbackStats::Pixels.load(), 4);

    EXPECT_EQ(surface->GetPixel32(3, 4), PixelFormat::SwapRedBlue(words[Index(*surface, 3, 4)]));
    EXPECT_FALSE(surface->IsGpuResident());
    EXPECT_EQ(surface->EnsurePixels(), words);
    EXPECT_EQ(BitmapReadbackStats::Reads.load(), 5);
    EXPECT_EQ(BitmapReadbackStats::Pixels.load(), 4 + 1024);
}

TEST_F(Readback, ANewVersionAllowsFourMoreSinglePixelReads) {
    auto surface = DrawnSurface(32, 32, Pattern(32, 32));
    uint32_t stored = 0;
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(surface->ReadPixelFromGpu(i, 0, stored));
    EXPECT_FALSE(surface->ReadPixelFromGpu(0, 0, stored));
    surface->BeginGpuDraw(false, false);
    surface->EndGpuDraw();
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(surface->ReadPixelFromGpu(i, 0, stored));
    EXPECT_FALSE(surface->ReadPixelFromGpu(0, 0, stored));
}

TEST_F(Readback, SurfacesBelow1024PixelsAndOversizedOnesNeverReadSinglePixels) {
    for (const auto& [w, h] : {std::pair{31, 33}, std::pair{1, 1023}}) {
        BitmapReadbackStats::Reset();
        auto surface = DrawnSurface(w, h, Pattern(w, h));
        uint32_t stored = 0;
        EXPECT_FALSE(surface->ReadPixelFromGpu(0, 0, stored)) << w << "x" << h;
        EXPECT_EQ(BitmapReadbackStats::Reads.load(), 0);
        surface->GetPixel32(0, 0);
        EXPECT_FALSE(surface->IsGpuResident());
    }
}

TEST_F(Readback, OversizedSurfacesKeepTheirDrawsOnTheProcessor) {
    auto oversized = MakeSurface(5000, 1, true, 0x80FFFFFF);
    ASSERT_TRUE(oversized->IsOversized());
    const uint32_t version = oversized->Version();
    EXPECT_EQ(oversized->BeginGpuDraw(false, false), nullptr);
    EXPECT_EQ(oversized->BeginGpuDraw(true, true), nullptr);
    oversized->EndGpuDraw();
    EXPECT_FALSE(oversized->IsGpuResident());
    EXPECT_EQ(oversized->Version(), version);
    EXPECT_EQ(oversized->GetPixel32(4999, 0), SwfBitmapSurface::ConvertPixel(0x80FFFFFF));
    uint32_t stored = 0;
    EXPECT_FALSE(oversized->ReadPixelFromGpu(0, 0, stored));
    int stride = 0;
    EXPECT_EQ(oversized->ReadRegionFromGpu(0, 0, 1, 1, stride), nullptr);
}

TEST_F(Readback, SinglePixelsOfPremultipliedContentComeBackStraight) {
    std::vector<uint32_t> premultiplied(32 * 32, PixelFormat::MakeStored(64, 0, 128, 128));
    auto surface = DrawnSurface(32, 32, premultiplied, true);
    uint32_t stored = 0;
    ASSERT_TRUE(surface->ReadPixelFromGpu(0, 0, stored));
    const StoredBytes straight = PixelFormat::UnpremultiplyPixel(64, 0, 128, 128);
    EXPECT_EQ(stored, PixelFormat::MakeStored(straight.r, straight.g, straight.b, straight.a));
    // (128 x 127 + 127) / 255 = 64: the exact search lands on 127, not the estimate 128.
    EXPECT_EQ(PixelFormat::StoredR(stored), 127);
}

TEST_F(Readback, RegionReadsPointIntoTheThreadBufferBottomRowFirst) {
    const std::vector<uint32_t> words = Pattern(100, 80);
    auto surface = DrawnSurface(100, 80, words);
    int stride = 0;
    const uint32_t* rows = surface->ReadRegionFromGpu(10, 20, 30, 15, stride);
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(stride, 30);
    for (int i = 0; i < 15; ++i) {
        for (int j = 0; j < 30; ++j) {
            // Row i of the answer is script row 20 + 15 - 1 - i.
            ASSERT_EQ(rows[i * stride + j], words[Index(*surface, 10 + j, 34 - i)]) << i << "," << j;
        }
    }
    EXPECT_TRUE(surface->IsGpuResident());
    EXPECT_EQ(BitmapReadbackStats::Pixels.load(), 30 * 15);
}

TEST_F(Readback, RegionsInsideTheCachedOneAreAnsweredWithoutReading) {
    const std::vector<uint32_t> words = Pattern(100, 80);
    auto surface = DrawnSurface(100, 80, words);
    int stride = 0;
    ASSERT_NE(surface->ReadRegionFromGpu(10, 20, 30, 15, stride), nullptr);

    const uint32_t* inner = surface->ReadRegionFromGpu(12, 25, 5, 4, stride);
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(stride, 30);
    EXPECT_EQ(BitmapReadbackStats::Reads.load(), 1);
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 5; ++j) ASSERT_EQ(inner[i * stride + j], words[Index(*surface, 12 + j, 28 - i)]);
    }

    // Outside the cached rectangle: a second read, then the limit of two per version.
    ASSERT_NE(surface->ReadRegionFromGpu(0, 0, 5, 5, stride), nullptr);
    EXPECT_EQ(BitmapReadbackStats::Reads.load(), 2);
    EXPECT_EQ(surface->ReadRegionFromGpu(50, 50, 5, 5, stride), nullptr);
    // The buffer now holds the second read, so the first rectangle is no longer cached.
    EXPECT_EQ(surface->ReadRegionFromGpu(12, 25, 5, 4, stride), nullptr);
    const uint32_t* again = surface->ReadRegionFromGpu(1, 1, 2, 2, stride);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(stride, 5);

    // A new version neither hits the cache nor inherits the count.
    surface->BeginGpuDraw(false, false);
    surface->EndGpuDraw();
    EXPECT_NE(surface->ReadRegionFromGpu(1, 1, 2, 2, stride), nullptr);
    EXPECT_EQ(BitmapReadbackStats::Reads.load(), 3);
}

TEST_F(Readback, AnotherThreadsBufferDoesNotCountAsTheCache) {
    auto surface = DrawnSurface(100, 80, Pattern(100, 80));
    int stride = 0;
    std::thread([&] { ASSERT_NE(surface->ReadRegionFromGpu(0, 0, 10, 10, stride), nullptr); }).join();
    EXPECT_NE(surface->ReadRegionFromGpu(0, 0, 10, 10, stride), nullptr);
    EXPECT_EQ(BitmapReadbackStats::Reads.load(), 2);
}

TEST_F(Readback, UnusableRegionRequestsAnswerNull) {
    auto surface = DrawnSurface(100, 80, Pattern(100, 80));
    const int rects[][4] = {{0, 0, 0, 5},  {0, 0, 5, 0},  {-1, 0, 5, 5},         {0, -1, 5, 5},
                            {96, 0, 5, 5}, {0, 76, 5, 5}, {2147483647, 0, 1, 1}, {0, 0, 2147483647, 1}};
    int stride = 0;
    for (const auto& r : rects) EXPECT_EQ(surface->ReadRegionFromGpu(r[0], r[1], r[2], r[3], stride), nullptr);
    EXPECT_EQ(BitmapReadbackStats::Reads.load(), 0);

    auto processorOnly = MakeSurface(100, 80, true, 0);
    EXPECT_EQ(processorOnly->ReadRegionFromGpu(0, 0, 5, 5, stride), nullptr);
}

TEST_F(Readback, RegionsOfPremultipliedContentComeBackStraight) {
    auto surface = DrawnSurface(50, 50, std::vector<uint32_t>(2500, PixelFormat::MakeStored(64, 10, 0, 128)), true);
    int stride = 0;
    const uint32_t* rows = surface->ReadRegionFromGpu(0, 0, 50, 50, stride);
    ASSERT_NE(rows, nullptr);
    const StoredBytes straight = PixelFormat::UnpremultiplyPixel(64, 10, 0, 128);
    EXPECT_EQ(rows[0], PixelFormat::MakeStored(straight.r, straight.g, straight.b, straight.a));
}

TEST_F(Readback, TheBenchmarkLineReportsCountsInKilopixelsAndMilliseconds) {
    BitmapReadbackStats::Reads = 3;
    BitmapReadbackStats::Pixels = 2500;
    BitmapReadbackStats::TotalNanoseconds = 1250000;
    BitmapReadbackStats::Draws = 7;
    BitmapReadbackStats::GpuBlits = 2;
    EXPECT_EQ(BitmapReadbackStats::FormatBenchLine(),
              "VORBELIN_BENCH bitmaps readbacks=3 (2 Kpx, 1.2 ms) draws=7 gpuBlits=2");
}

TEST_F(Readback, ReadingBackADemotedSurfaceKeepsItOnTheProcessor) {
    auto surface = MakeSurface(256, 256, true, 0);
    surface->SetAllPixels(Pattern(256, 256));
    surface->GetUploadTexture();
    BitmapSurfaces::Upkeep();  // finds it touched
    clockNow += 10 * Second;
    BitmapSurfaces::Upkeep();
    ASSERT_TRUE(surface->IsDemoted());
    ASSERT_TRUE(surface->IsGpuResident());
    EXPECT_FALSE(surface->IsReadAfterDemotion());
    surface->SyncFromGpu();
    EXPECT_TRUE(surface->IsReadAfterDemotion());
}

}  // namespace
