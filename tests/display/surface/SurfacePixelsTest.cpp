#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <vector>

#include "base/core/ProcessCounters.h"
#include "display/bitmap/SwfBitmapSurface.h"
#include "tests/display/surface/SurfaceTestValues.h"

using namespace SurfaceTest;

namespace {

std::shared_ptr<SwfBitmapSurface> MakeSurface(int w, int h, bool transparent, uint32_t fill = 0) {
    return std::make_shared<SwfBitmapSurface>(w, h, transparent, fill);
}

}  // namespace

TEST(SurfacePixels, EveryColourAndAlphaReadsBackWithThePremultipliedRounding) {
    // One pixel per (channel, alpha) pair: x is the channel, y the alpha.
    auto surface = MakeSurface(256, 256, true);
    for (uint32_t a = 0; a < 256; ++a) {
        for (uint32_t c = 0; c < 256; ++c) {
            surface->SetPixel32(int(c), int(a), Argb(a, c, 255 - c, c ^ 0xA5));
        }
    }
    for (uint32_t a = 0; a < 256; ++a) {
        for (uint32_t c = 0; c < 256; ++c) {
            const uint32_t written = Argb(a, c, 255 - c, c ^ 0xA5);
            ASSERT_EQ(surface->GetPixel32(int(c), int(a)), ExpectedScriptValue(written))
                << "alpha " << a << " channel " << c;
            // Stored straight, without rounding.
            ASSERT_EQ(surface->ReadStoredPixel(int64_t(c) + int64_t(255 - a) * 256), Stored(c, 255 - c, c ^ 0xA5, a));
        }
    }
}

TEST(SurfacePixels, ConvertPixelAnswersWhatAWriteAndReadWouldGive) {
    for (uint32_t a = 0; a < 256; ++a) {
        for (uint32_t c = 0; c < 256; ++c) {
            const uint32_t value = Argb(a, 255 - c, c, c / 3);
            ASSERT_EQ(SwfBitmapSurface::ConvertPixel(value), ExpectedScriptValue(value))
                << "alpha " << a << " channel " << c;
        }
    }
}

TEST(SurfacePixels, DocumentedExamplesOfTransparentRounding) {
    auto filled = MakeSurface(3, 2, true, Argb(128, 255, 128, 64));
    EXPECT_EQ(filled->GetPixel32(2, 1), Argb(128, 255, 127, 64));

    auto surface = MakeSurface(2, 2, true);
    surface->SetPixel32(0, 0, Argb(1, 2, 3, 4));
    EXPECT_EQ(surface->GetPixel32(0, 0), Argb(1, 0, 0, 0));
    EXPECT_EQ(surface->ReadStoredPixel(2), Stored(2, 3, 4, 1));
}

TEST(SurfacePixels, OpaqueSurfacesStoreAlpha255AndAnswerColoursUnrounded) {
    auto surface = MakeSurface(4, 4, false);
    surface->SetPixel32(1, 1, Argb(0, 10, 20, 30));
    EXPECT_EQ(surface->GetPixel32(1, 1), Argb(255, 10, 20, 30));
    surface->SetPixel32(2, 1, Argb(1, 255, 128, 64));
    EXPECT_EQ(surface->GetPixel32(2, 1), Argb(255, 255, 128, 64));
    EXPECT_EQ(surface->ReadStoredPixel(1 + 2 * 4), Stored(10, 20, 30, 255));

    // SetPixel keeps a transparent pixel's alpha and writes 255 on an opaque one.
    surface->SetPixel(3, 3, Argb(0x12, 1, 2, 3));
    EXPECT_EQ(surface->GetPixel32(3, 3), Argb(255, 1, 2, 3));
    auto clear = MakeSurface(4, 4, true);
    clear->SetPixel32(3, 3, Argb(255, 9, 9, 9));
    clear->SetPixel32(2, 3, Argb(77, 9, 9, 9));
    clear->SetPixel(3, 3, Argb(0, 1, 2, 3));
    clear->SetPixel(2, 3, Argb(200, 4, 5, 6));
    EXPECT_EQ(clear->ReadStoredPixel(3), Stored(1, 2, 3, 255));
    EXPECT_EQ(clear->ReadStoredPixel(2), Stored(4, 5, 6, 77));
}

TEST(SurfacePixels, ScriptPixelZeroZeroIsTheFirstWordOfTheLastStoredRow) {
    auto surface = MakeSurface(3, 4, true);
    surface->SetPixel32(0, 0, Argb(255, 1, 2, 3));
    surface->SetPixel32(2, 3, Argb(255, 4, 5, 6));
    const std::vector<uint32_t>& words = surface->EnsurePixels();
    EXPECT_EQ(words[3 * 3], Stored(1, 2, 3, 255));
    EXPECT_EQ(words[2], Stored(4, 5, 6, 255));
}

TEST(SurfacePixels, AccessOutsideTheSurfaceReadsZeroAndWritesNothing) {
    auto surface = MakeSurface(5, 3, true, Argb(255, 1, 1, 1));
    const struct {
        int x, y;
    } outside[] = {{-1, 0}, {5, 0}, {0, -1}, {0, 3}, {INT_MIN, INT_MIN}, {INT_MAX, 1}, {1, INT_MAX}};
    for (const auto& p : outside) {
        EXPECT_EQ(surface->GetPixel32(p.x, p.y), 0u) << p.x << "," << p.y;
        surface->SetPixel32(p.x, p.y, Argb(255, 9, 9, 9));
        surface->SetPixel(p.x, p.y, Argb(255, 9, 9, 9));
    }
    EXPECT_EQ(surface->Version(), 1u);
    EXPECT_TRUE(surface->HasPendingFill());
    EXPECT_EQ(surface->ReadStoredPixel(-1), 0u);
    EXPECT_EQ(surface->ReadStoredPixel(15), 0u);
    EXPECT_EQ(surface->ReadStoredPixel(14), Stored(1, 1, 1, 255));
}

TEST(SurfacePixels, EveryWriteFollowsTheWriteProtocol) {
    auto surface = MakeSurface(8, 8, false, Argb(255, 1, 2, 3));
    surface->SetAlphaKnownOpaque(true);
    const uint32_t before = surface->Version();

    surface->SetPixel32(0, 0, Argb(255, 0, 0, 0));
    EXPECT_EQ(surface->Version(), before + 1);
    EXPECT_FALSE(surface->HasPendingFill());
    EXPECT_FALSE(surface->IsAlphaKnownOpaque());
    EXPECT_TRUE(surface->IsUploadStale());
    EXPECT_TRUE(surface->IsTouched());
    EXPECT_TRUE(surface->HasPixels());

    surface->SetPixel(1, 0, Argb(0, 5, 5, 5));
    EXPECT_EQ(surface->Version(), before + 2);
}

TEST(SurfacePixels, ReadsDoNotChangeTheVersion) {
    auto surface = MakeSurface(8, 8, true, Argb(128, 1, 2, 3));
    (void)surface->GetPixel32(3, 3);
    (void)surface->ReadStoredPixel(0);
    EXPECT_EQ(surface->Version(), 1u);
    EXPECT_TRUE(surface->HasPendingFill());
}

TEST(SurfacePixels, SetAllPixelsReplacesContentOnlyForTheExactWordCount) {
    auto surface = MakeSurface(3, 2, true, Argb(255, 7, 7, 7));
    for (size_t count : {size_t(5), size_t(7), size_t(0)}) {
        surface->SetAllPixels(std::vector<uint32_t>(count, Stored(1, 2, 3, 4)));
        EXPECT_EQ(surface->Version(), 1u) << count << " words";
        EXPECT_TRUE(surface->HasPendingFill());
    }
    EXPECT_EQ(surface->GetPixel32(0, 0), Argb(255, 7, 7, 7));

    std::vector<uint32_t> words(6);
    for (uint32_t i = 0; i < 6; ++i) {
        words[i] = Stored(i, 2 * i, 3 * i, 255);
    }
    surface->SetAllPixels(words);
    EXPECT_EQ(surface->Version(), 2u);
    EXPECT_FALSE(surface->HasPendingFill());
    EXPECT_TRUE(surface->IsUploadStale());
    EXPECT_FALSE(surface->IsGpuResident());
    EXPECT_EQ(surface->EnsurePixels(), words);
    EXPECT_EQ(surface->GetPixel32(2, 0), Argb(255, 5, 10, 15));
}

TEST(SurfacePixels, ProcessorBytesFollowThePixelVectorsAndReturnToZero) {
    const int64_t baseline = ProcessorBitmapBytes.load();
    {
        auto a = MakeSurface(100, 10, true);
        auto b = MakeSurface(7, 7, false);
        EXPECT_EQ(ProcessorBitmapBytes.load(), baseline) << "nothing is allocated before the first access";
        a->EnsurePixels();
        b->SetPixel32(0, 0, 0);
        EXPECT_EQ(a->ProcessorBytesAccounted(), int64_t(a->EnsurePixels().capacity() * 4));
        EXPECT_GE(a->ProcessorBytesAccounted(), 4000);
        EXPECT_EQ(ProcessorBitmapBytes.load(), baseline + a->ProcessorBytesAccounted() + b->ProcessorBytesAccounted());
        auto c = a->Clone();
        EXPECT_EQ(ProcessorBitmapBytes.load(), baseline + a->ProcessorBytesAccounted() +
                                                   b->ProcessorBytesAccounted() + c->ProcessorBytesAccounted());
    }
    EXPECT_EQ(ProcessorBitmapBytes.load(), baseline);
}

TEST(SurfacePixels, TouchedMarksEveryAccessThatMaterialisesOrWritesThePixels) {
    auto surface = MakeSurface(4, 4, true, Argb(255, 1, 2, 3));
    const struct {
        const char* access;
        void (*run)(SwfBitmapSurface&);
    } accesses[] = {
        {"GetPixel32", [](SwfBitmapSurface& s) { (void)s.GetPixel32(1, 1); }},
        {"ReadStoredPixel", [](SwfBitmapSurface& s) { (void)s.ReadStoredPixel(3); }},
        {"SetPixel32", [](SwfBitmapSurface& s) { s.SetPixel32(0, 0, 0); }},
        {"SetPixel", [](SwfBitmapSurface& s) { s.SetPixel(0, 0, 0); }},
        {"SetAllPixels", [](SwfBitmapSurface& s) { s.SetAllPixels(std::vector<uint32_t>(16, 0)); }},
        {"EnsurePixels", [](SwfBitmapSurface& s) { (void)s.EnsurePixels(); }},
    };
    for (const auto& a : accesses) {
        surface->UpkeepOne(0);  // the upkeep clears touched
        ASSERT_FALSE(surface->IsTouched()) << a.access;
        a.run(*surface);
        EXPECT_TRUE(surface->IsTouched()) << a.access;
    }
    // Reads outside the surface touch nothing.
    surface->UpkeepOne(0);
    (void)surface->GetPixel32(-1, 0);
    surface->SetPixel32(4, 0, 0);
    EXPECT_FALSE(surface->IsTouched());
}
