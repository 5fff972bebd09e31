#include <gtest/gtest.h>

#include <climits>

#include "base/core/Exception.h"
#include "tests/display/pixelops/PixelOpsTestSupport.h"

using namespace PixelOpsTest;

namespace {

// Source over destination on stored bytes, restated from the rule of merged copies.
uint32_t ExpectedOver(uint32_t s, uint32_t d, bool transparent) {
    const uint32_t sa = A(s), k = 256 - sa;
    const uint32_t sc[3] = {R(s), G(s), B(s)}, dc[3] = {R(d), G(d), B(d)};
    uint32_t out[3];
    if (!transparent) {
        for (int i = 0; i < 3; ++i) out[i] = std::min<uint32_t>(255, Premul(sc[i], sa) + ((dc[i] * k) >> 8));
        return Stored(out[0], out[1], out[2], 255);
    }
    const uint32_t l = sa + ((A(d) * k) >> 8);
    const uint32_t alpha = std::min<uint32_t>(l, 255);
    if (alpha == 0) return 0;
    for (int i = 0; i < 3; ++i) {
        const uint32_t c = Premul(sc[i], sa) + ((Premul(dc[i], A(d)) * k) >> 8);
        out[i] = l < 255 ? (c == 0 ? 0 : Straight(std::min<uint32_t>(c, 255), alpha)) : std::min<uint32_t>(c, 255);
    }
    return Stored(out[0], out[1], out[2], alpha);
}

uint32_t Destination(int32_t i) { return Sample(i * 7 + 3) ^ 0x00A0C0E0u; }

}  // namespace

TEST(PixelCopies, CopyPixelsRefusesRectanglesOutsideEitherSurface) {
    const struct {
        SurfaceRect rect;
        SurfacePoint point;
        bool copies;
    } cases[] = {
        {{0, 0, 4, 4}, {0, 0}, true},          {{0, 0, 5, 4}, {0, 0}, false},       // one past the right edge
        {{-1, 0, 2, 2}, {0, 0}, false},        {{0, 0, 2, 2}, {-1, 0}, false},      // negative origins
        {{0, 0, 2, 2}, {3, 0}, false},         {{0, 0, 0, 2}, {0, 0}, false},       // past the destination, empty
        {{INT_MAX, 0, 2, 2}, {0, 0}, false},   {{0, 0, INT_MAX, INT_MAX}, {0, 0}, false},
        {{2, 2, 2, 2}, {INT_MAX, 0}, false},   {{1, 1, 2, 3}, {2, 1}, true},
    };
    for (const auto& c : cases) {
        auto source = SurfaceOf(4, 4, true, [](int x, int y) { return Sample(x + 4 * y); });
        auto destination = std::make_shared<SwfBitmapSurface>(4, 4, true, 0);
        const uint32_t before = destination->Version();
        destination->CopyPixels(source, c.rect, c.point);
        EXPECT_EQ(destination->Version() != before, c.copies) << c.rect.x << "," << c.rect.width;
        if (!c.copies) continue;
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 4; ++x) {
                const int sx = x - c.point.x + c.rect.x, sy = y - c.point.y + c.rect.y;
                const bool inside = x >= c.point.x && y >= c.point.y && x < c.point.x + c.rect.width &&
                                    y < c.point.y + c.rect.height;
                EXPECT_EQ(At(*destination, x, y), inside ? Sample(sx + 4 * sy) : 0u) << x << "," << y;
            }
        }
    }
}

TEST(PixelCopies, CopyOntoItselfShiftsExactlyDownRightAndSmearsDownLeft) {
    auto pattern = [](int x, int y) { return Stored(uint32_t(x), uint32_t(y), 0, 255); };
    auto right = SurfaceOf(4, 4, true, pattern);
    right->CopyPixels(right, {0, 0, 3, 3}, {1, 1});
    for (int y = 1; y < 4; ++y)
        for (int x = 1; x < 4; ++x) EXPECT_EQ(At(*right, x, y), pattern(x - 1, y - 1));
    // Rows go first to last here, so a row already written is read again.
    auto left = SurfaceOf(4, 4, true, pattern);
    left->CopyPixels(left, {1, 0, 3, 3}, {0, 1});
    uint32_t grid[4][4];
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) grid[y][x] = pattern(x, y);
    for (int m = 0; m < 3; ++m)
        for (int j = 0; j < 3; ++j) grid[1 + m][j] = grid[m][1 + j];
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(At(*left, x, y), grid[y][x]) << x << "," << y;
    EXPECT_EQ(At(*left, 2, 2), pattern(3, 1));  // row 1 was read after it was written
}

TEST(PixelCopies, CopyIntoAnOpaqueSurfaceLeavesAlpha255Everywhere) {
    auto source = SurfaceOf(2, 2, true, [](int x, int y) { return Sample(x + 2 * y); });
    auto destination = std::make_shared<SwfBitmapSurface>(3, 3, false, 0xFF102030u);
    destination->EnsurePixels()[0] = Stored(1, 2, 3, 9);  // an alpha that only a full fix-up repairs
    destination->CopyPixels(source, {0, 0, 2, 2}, {1, 1});
    for (uint32_t word : destination->EnsurePixels()) EXPECT_EQ(A(word), 255u);
    EXPECT_EQ(At(*destination, 1, 1), Sample(0) | 0xFF000000u);
    EXPECT_TRUE(destination->IsAlphaKnownOpaque());
}

TEST(PixelCopies, MergedCopyCompositesEveryEdgeAlphaPair) {
    for (bool transparent : {true, false}) {
        // 16 pixels: every source edge alpha over every destination edge alpha.
        auto source = SurfaceOf(16, 1, true, [](int x, int) {
            return (Sample(x * 5 + 1) & 0x00FFFFFFu) | EdgeAlphas[size_t(x) / 4] << 24;
        });
        auto destination = SurfaceOf(16, 1, transparent, [](int x, int) {
            return (Destination(x) & 0x00FFFFFFu) | EdgeAlphas[size_t(x) % 4] << 24;
        });
        std::vector<uint32_t> s(16), d(16);
        for (int x = 0; x < 16; ++x) s[size_t(x)] = At(*source, x, 0), d[size_t(x)] = At(*destination, x, 0);
        ASSERT_TRUE(destination->MergeCopyAvm2(source, {0, 0, 16, 1}, {0, 0}));
        for (int x = 0; x < 16; ++x) {
            const uint32_t sw = s[size_t(x)], dw = d[size_t(x)];
            uint32_t expected = dw;
            if (A(sw) > 0) {
                expected = A(sw) == 255 || (transparent && A(dw) == 0) ? sw : ExpectedOver(sw, dw, transparent);
            } else if (transparent && A(dw) == 0) {
                expected = 0;
            }
            if (!transparent) expected |= 0xFF000000u;
            EXPECT_EQ(At(*destination, x, 0), expected) << "transparent " << transparent << " pixel " << x;
        }
    }
    auto self = std::make_shared<SwfBitmapSurface>(2, 2, true, 0);
    EXPECT_FALSE(self->MergeCopyAvm2(self, {0, 0, 1, 1}, {1, 1}));
}

TEST(PixelCopies, OverOfHalfRedOnOpaqueWhiteKeepsRedAndHalvesTheRest) {
    EXPECT_EQ(OverAvm2(Stored(255, 0, 0, 128), Stored(255, 255, 255, 255), false), Stored(255, 127, 127, 255));
    for (uint32_t sa : EdgeAlphas) {
        for (uint32_t da : EdgeAlphas) {
            const uint32_t s = Stored(200, 1, 77, sa), d = Stored(3, 254, 128, da);
            EXPECT_EQ(OverAvm2(s, d, true), ExpectedOver(s, d, true)) << sa << " " << da;
        }
    }
}

TEST(PixelCopies, MergeBlendsScriptValuesByMultiplier) {
    auto source = SurfaceOf(4, 1, true, [](int x, int) { return Sample(x); });
    const struct {
        int32_t multiplier;
        bool takesSource;
    } extremes[] = {{256, true}, {0, false}, {300, true}, {-5, false}};
    for (const auto& c : extremes) {
        auto destination = SurfaceOf(4, 1, true, [](int x, int) { return Destination(x); });
        std::vector<uint32_t> wanted(4);
        for (int x = 0; x < 4; ++x)
            wanted[size_t(x)] = SwfBitmapSurface::ConvertPixel(
                c.takesSource ? source->GetPixel32(x, 0) : destination->GetPixel32(x, 0));
        destination->Merge(source, {0, 0, 4, 1}, {0, 0}, c.multiplier, c.multiplier, c.multiplier, c.multiplier);
        for (int x = 0; x < 4; ++x) EXPECT_EQ(destination->GetPixel32(x, 0), wanted[size_t(x)]) << c.multiplier;
    }
    // Per-channel mix, with clipping of a negative origin.
    auto destination = SurfaceOf(4, 1, false, [](int x, int) { return Destination(x) | 0xFF000000u; });
    std::vector<uint32_t> f(4), g(4);
    for (int x = 0; x < 4; ++x) f[size_t(x)] = source->GetPixel32(x, 0), g[size_t(x)] = destination->GetPixel32(x, 0);
    destination->Merge(source, {-1, 0, 4, 1}, {0, 0}, 100, 17, 255, 1);
    // The negative source origin moves the destination origin right by one.
    for (int x = 0; x < 4; ++x) {
        const uint32_t fw = x > 0 ? f[size_t(x - 1)] : 0, gw = g[size_t(x)];
        uint32_t expected = gw;
        if (x > 0) {
            const uint32_t ms[4] = {1, 100, 17, 255};
            expected = 0;
            for (int c = 0; c < 4; ++c) {
                const int shift = 24 - 8 * c;
                expected |= ((ms[c] * (fw >> shift & 0xFF) + (256 - ms[c]) * (gw >> shift & 0xFF)) >> 8) << shift;
            }
            expected |= 0xFF000000u;
        }
        EXPECT_EQ(destination->GetPixel32(x, 0), expected) << x;
    }
}

TEST(PixelCopies, ThresholdComparesMaskedValuesByOperation) {
    EXPECT_EQ(ThresholdOperation::Parse("=="), 0);
    EXPECT_EQ(ThresholdOperation::Parse(">="), 5);
    EXPECT_EQ(ThresholdOperation::Parse("=<"), -1);
    // Alphas 0, 1, 254, 255 and then 128 twice: "<" 0x80000000 under an alpha mask.
    auto source = SurfaceOf(6, 1, true, [](int x, int) {
        return Stored(10, 20, 30, x < 4 ? EdgeAlphas[size_t(x)] : 128);
    });
    const struct {
        const char* op;
        int32_t passed;
    } cases[] = {{"<", 2}, {"<=", 4}, {"==", 2}, {"!=", 4}, {">", 2}, {">=", 4}, {"=<", 0}};
    for (const auto& c : cases) {
        auto destination = std::make_shared<SwfBitmapSurface>(6, 1, true, 0x11223344u);
        const uint32_t before = destination->Version();
        EXPECT_EQ(destination->Threshold(source, {0, 0, 6, 1}, {0, 0}, c.op, 0x80000000u, 0xFFABCDEFu, 0xFF000000u,
                                         false),
                  c.passed)
            << c.op;
        EXPECT_EQ(destination->Version() != before, c.passed > 0) << c.op;
    }
    auto destination = std::make_shared<SwfBitmapSurface>(6, 1, true, 0);
    destination->Threshold(source, {0, 0, 6, 1}, {0, 0}, "<", 0x80000000u, 0xFFABCDEFu, 0xFF000000u, true);
    EXPECT_EQ(At(*destination, 0, 0), Stored(0xAB, 0xCD, 0xEF, 0xFF));
    EXPECT_EQ(At(*destination, 1, 0), Stored(0xAB, 0xCD, 0xEF, 0xFF));
    // A failing pixel copied with copySource carries the script-visible rounding.
    const uint32_t q = Stored(10, 20, 30, 254);
    EXPECT_EQ(At(*destination, 2, 0), PixelFormat::ToStored(PixelFormat::RoundTripStored(q), true));
    EXPECT_EQ(At(*destination, 3, 0), Stored(10, 20, 30, 255));
}

TEST(PixelCopies, ThresholdTestsPremultipliedValuesAndWritesPremultipliedColourOnOpaque) {
    // Red 255 at alpha 1 premultiplies to 1: "==" 0x01010000 under a red-and-alpha mask.
    auto source = SurfaceOf(1, 1, true, [](int, int) { return Stored(255, 0, 0, 1); });
    auto opaque = std::make_shared<SwfBitmapSurface>(1, 1, false, 0);
    EXPECT_EQ(opaque->Threshold(source, {0, 0, 1, 1}, {0, 0}, "==", 0x01010000u, 0x80FF0000u, 0xFFFF0000u, false), 1);
    EXPECT_EQ(At(*opaque, 0, 0), Stored(128, 0, 0, 0x80));
}

TEST(PixelCopies, PixelVectorsTransferWithoutRoundingAndBoundTheirSizes) {
    auto surface = std::make_shared<SwfBitmapSurface>(3, 2, true, 0);
    surface->SetPixel32(1, 1, Argb(1, 2, 3, 4));
    EXPECT_EQ(surface->GetPixels({1, 1, 1, 1}), std::vector<uint32_t>{Argb(1, 2, 3, 4)});
    EXPECT_EQ(surface->GetPixel32(1, 1), Argb(1, 0, 0, 0));
    EXPECT_TRUE(surface->GetPixels({0, 0, 0, 5}).empty());
    EXPECT_EQ(surface->GetPixels({0, 0, 2, 5}), std::vector<uint32_t>(10, 0u));  // outside: zeros
    try {
        surface->GetPixels({0, 0, 65536, 65536});
        ADD_FAILURE() << "no overflow";
    } catch (const OverflowException& e) {
        EXPECT_STREQ(e.what(), "Arithmetic operation resulted in an overflow.");
    }
    EXPECT_THROW(surface->GetPixels({0, 0, 40000, 40000}), OutOfMemoryException);

    auto opaque = std::make_shared<SwfBitmapSurface>(2, 2, false, 0);
    opaque->SetPixels({1, 0, 1, 1}, {0x00123456u});
    EXPECT_EQ(At(*opaque, 1, 0), Stored(0x12, 0x34, 0x56, 255));
    const uint32_t before = opaque->Version();
    opaque->SetPixels({1, 0, 2, 1}, {1, 2});
    opaque->SetPixels({0, 0, 1, 1}, {});
    EXPECT_EQ(opaque->Version(), before);
}

TEST(PixelCopies, PremultipliedTransfersRoundEachEdgeAlpha) {
    auto surface = SurfaceOf(4, 3, true, [](int x, int y) { return Sample(x + 4 * y); });
    const std::vector<uint32_t> out = surface->GetPremultipliedPixels();
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 4; ++x) {
            const uint32_t s = Sample(x + 4 * y), a = A(s);
            const uint32_t expected =
                a == 255 ? s : Stored((R(s) * a + 127) / 255, (G(s) * a + 127) / 255, (B(s) * a + 127) / 255, a);
            EXPECT_EQ(out[size_t(y * 4 + x)], expected);
        }
    }
    const std::vector<uint32_t> argb = {Argb(128, 64, 0, 255), Argb(0, 9, 9, 9), Argb(1, 1, 0, 0),
                                        Argb(254, 254, 253, 1)};
    auto target = std::make_shared<SwfBitmapSurface>(4, 1, true, 0xFFFFFFFFu);
    // A reversed rectangle (negative width) covers the same columns.
    target->SetPremultipliedPixels(argb, 4, 1, {4, 0, -4, 1}, {0, 0});
    EXPECT_EQ(At(*target, 0, 0), Stored(128, 0, 255, 128));
    EXPECT_EQ(At(*target, 1, 0), 0u);
    EXPECT_EQ(At(*target, 2, 0), Stored(255, 0, 0, 1));
    EXPECT_EQ(At(*target, 3, 0), Stored(255, 254, 1, 254));
    // Pixels landing outside are skipped; a short vector changes nothing.
    const uint32_t before = target->Version();
    target->SetPremultipliedPixels(argb, 4, 2, {0, 0, 4, 1}, {0, 0});
    target->SetPremultipliedPixels(argb, 4, 1, {0, 0, 4, 1}, {INT_MAX, 0});
    EXPECT_EQ(target->Version(), before);
    target->SetPremultipliedPixels(argb, 4, 1, {0, 0, 4, 1}, {-3, 0});
    EXPECT_EQ(At(*target, 0, 0), Stored(255, 254, 1, 254));
}
