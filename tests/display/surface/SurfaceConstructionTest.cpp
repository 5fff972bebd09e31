#include <gtest/gtest.h>

#include <memory>

#include "display/bitmap/BitmapLimits.h"
#include "display/bitmap/SwfBitmapSurface.h"
#include "tests/display/surface/SurfaceTestValues.h"

using namespace SurfaceTest;

TEST(BitmapLimits, TheGraphicsLayersSizeIsClampedTo2048Through16384) {
    const struct {
        int reported, expected;
    } cases[] = {{0, 4096}, {-5, 4096}, {1, 2048}, {2047, 2048}, {2048, 2048}, {8192, 8192},
                 {16384, 16384}, {16385, 16384}, {1 << 30, 16384}};
    for (const auto& c : cases) {
        EXPECT_EQ(BitmapLimits::ClampMaxTextureSize(c.reported), c.expected) << c.reported;
    }
}

TEST(BitmapLimits, BeforeTheGraphicsLayerStartsTheLimitIs4096AndStaysFixed) {
    EXPECT_EQ(BitmapLimits::MaxTextureSize(), 4096);
    EXPECT_EQ(BitmapLimits::MaxTextureSize(), 4096);
}

TEST(BitmapLimits, DownscaleFactorCoversTheLongerEdge) {
    ASSERT_EQ(BitmapLimits::MaxTextureSize(), 4096);
    const struct {
        int w, h, factor;
    } cases[] = {{1, 1, 1}, {4096, 4096, 1}, {4097, 1, 2}, {8000, 100, 2}, {100, 8192, 2}, {8193, 5, 3}, {0, 0, 1}};
    for (const auto& c : cases) {
        EXPECT_EQ(BitmapLimits::DownscaleFactor(c.w, c.h), c.factor) << c.w << " x " << c.h;
    }
}

TEST(SurfaceConstruction, RequestedSizesAreKeptClampedOrMarkedOversized) {
    ASSERT_EQ(BitmapLimits::MaxTextureSize(), 4096);
    const struct {
        int w, h;
        int expectedW, expectedH;
        bool oversized;
    } cases[] = {
        {0, 0, 1, 1, false},
        {-7, 3, 1, 3, false},
        {4096, 4096, 4096, 4096, false},
        {4097, 1, 4097, 1, true},
        {5000, 100, 5000, 100, true},
        {8192, 16384, 8192, 16384, true},      // exactly 134,217,728 pixels
        {8193, 16384, 4096, 4096, false},      // one column more is clamped
        {5000, 30000, 4096, 4096, false},
        {100, 2000000, 100, 4096, false},      // only the long edge exceeds the limit
        {INT32_MAX, INT32_MAX, 4096, 4096, false},
    };
    for (const auto& c : cases) {
        // No pixel vector is allocated, so even the largest requests are cheap.
        SwfBitmapSurface surface(c.w, c.h, true, 0);
        EXPECT_EQ(surface.Width(), c.expectedW) << c.w << " x " << c.h;
        EXPECT_EQ(surface.Height(), c.expectedH) << c.w << " x " << c.h;
        EXPECT_EQ(surface.IsOversized(), c.oversized) << c.w << " x " << c.h;
        EXPECT_FALSE(surface.HasPixels());
    }
}

TEST(SurfaceConstruction, ANewSurfaceIsAPendingFillAtVersionOne) {
    auto surface = std::make_shared<SwfBitmapSurface>(4, 3, true, Argb(0x80, 0x11, 0x22, 0x33));
    EXPECT_EQ(surface->Version(), 1u);
    EXPECT_TRUE(surface->IsTouched());
    EXPECT_TRUE(surface->IsUploadStale());
    EXPECT_TRUE(surface->HasPendingFill());
    EXPECT_FALSE(surface->HasPixels());
    EXPECT_FALSE(surface->IsGpuResident());
    EXPECT_FALSE(surface->IsTracked());
    EXPECT_FALSE(surface->IsAlphaKnownOpaque());
    EXPECT_FALSE(surface->IsDemoted());
    EXPECT_EQ(surface->SourceTexture(), nullptr);
    EXPECT_EQ(surface->FillColor(), Stored(0x11, 0x22, 0x33, 0x80));
    EXPECT_NE(surface->Gpu(), nullptr);

    auto opaque = std::make_shared<SwfBitmapSurface>(4, 3, false, Argb(0x00, 0x11, 0x22, 0x33));
    EXPECT_EQ(opaque->FillColor(), Stored(0x11, 0x22, 0x33, 0xFF));
}

TEST(SurfaceConstruction, TheFirstAccessMaterialisesTheFillAndKeepsItPending) {
    auto surface = std::make_shared<SwfBitmapSurface>(4, 3, true, Argb(0x80, 0x11, 0x22, 0x33));
    EXPECT_EQ(surface->GetPixel32(3, 2), SwfBitmapSurface::ConvertPixel(Argb(0x80, 0x11, 0x22, 0x33)));
    ASSERT_TRUE(surface->HasPixels());
    EXPECT_TRUE(surface->HasPendingFill());
    const std::vector<uint32_t>& words = surface->EnsurePixels();
    ASSERT_EQ(words.size(), 12u);
    for (uint32_t word : words) {
        EXPECT_EQ(word, Stored(0x11, 0x22, 0x33, 0x80));
    }
    EXPECT_EQ(surface->Version(), 1u);

    auto black = std::make_shared<SwfBitmapSurface>(2, 2, true, 0);
    EXPECT_EQ(black->EnsurePixels(), std::vector<uint32_t>(4, 0u));
}
