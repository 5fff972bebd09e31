#include <gtest/gtest.h>

#include <cmath>

#include "display/object/DisplayTypes.h"
#include "tests/display/pixelops/PixelOpsTestSupport.h"

using namespace PixelOpsTest;

namespace {

SwfMatrix Translate(float txTwips, float tyTwips) { return {1, 0, 0, 1, txTwips, tyTwips}; }

// One channel composited in a blend mode, restated from the blend formulas.
uint32_t ReferenceBlend(uint32_t s, uint32_t d, uint32_t as8, uint32_t ad8, uint32_t ao, int mode) {
    const double sp = Premul(s, as8) / 255.0, dp = Premul(d, ad8) / 255.0, as = as8 / 255.0, ad = ad8 / 255.0;
    const double cs = as8 ? sp / as : 0, cb = ad8 ? dp / ad : 0;
    double r;
    if (mode <= 2) {
        r = dp * (1 - as) + sp;
    } else if (mode == 4) {
        r = dp * (1 - sp) + sp;
    } else if (mode == 8) {
        r = std::min(dp + sp, 1.0);
    } else if (mode == 9) {
        r = std::max(dp - sp, 0.0);
    } else {
        const double b = mode == 3    ? cb * cs
                         : mode == 5  ? std::max(cb, cs)
                         : mode == 6  ? std::min(cb, cs)
                         : mode == 7  ? std::fabs(cs - cb)
                         : mode == 10 ? 1 - cb
                         : mode == 13 ? (cb <= 0.5 ? 2 * cs * cb : 1 - 2 * (1 - cs) * (1 - cb))
                         : mode == 14 ? (cs <= 0.5 ? 2 * cs * cb : 1 - 2 * (1 - cs) * (1 - cb))
                                      : cs;
        r = (1 - ad) * sp + (1 - as) * dp + ad * as * b;
    }
    const uint32_t q = std::min(uint32_t(std::clamp(r * 255 + 0.5, 0.0, 255.0)), ao);
    if (ao >= 255) return q;
    return ao == 0 || q == 0 ? 0 : Straight(q, ao);
}

// The whole draw of a translated or linear source, pixel by pixel, nearest sampling.
uint32_t ReferenceDrawPixel(uint32_t s, uint32_t d, bool transparent, int mode) {
    if (A(s) == 0) return d;
    if (A(s) == 255) {
        if (A(d) == 255 && mode == 8)
            return Stored(std::min(255u, R(s) + R(d)), std::min(255u, G(s) + G(d)), std::min(255u, B(s) + B(d)), 255);
        if (mode <= 2) return s;
    }
    uint32_t ad = A(d), ao = 255;
    if (transparent) {
        ao = uint32_t(std::clamp((ad / 255.0 * (1 - A(s) / 255.0) + A(s) / 255.0) * 255 + 0.5, 0.0, 255.0));
        if (ao == 0) return 0;
    } else {
        ad = 255;
    }
    return Stored(ReferenceBlend(R(s), R(d), A(s), ad, ao, mode), ReferenceBlend(G(s), G(d), A(s), ad, ao, mode),
                  ReferenceBlend(B(s), B(d), A(s), ad, ao, mode), ao);
}

}  // namespace

TEST(SurfaceDraw, EveryBlendModeCompositesEdgeAlphasAsTheFormulasSay) {
    for (bool transparent : {true, false}) {
        for (int mode : {0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 13, 14, 15}) {
            auto source = SurfaceOf(16, 4, true, [](int x, int y) {
                return (Sample(x * 3 + y * 17) & 0xFFFFFFu) | EdgeAlphas[size_t(x) / 4] << 24;
            });
            auto destination = SurfaceOf(16, 4, transparent, [](int x, int y) {
                return (Sample(x * 7 + y * 5 + 2) & 0xFFFFFFu) | EdgeAlphas[size_t(x) % 4] << 24;
            });
            std::vector<uint32_t> before;
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 16; ++x) before.push_back(At(*destination, x, y));
            destination->DrawSurfaceAvm2(source, Translate(0, 0), ColorTransform{}, SwfBlendMode(mode), std::nullopt,
                                         false);
            for (int y = 0; y < 4; ++y) {
                for (int x = 0; x < 16; ++x) {
                    const uint32_t expected = ReferenceDrawPixel(At(*source, x, y), before[size_t(y * 16 + x)], transparent, mode);
                    ASSERT_EQ(At(*destination, x, y), expected) << "mode " << mode << " transparent " << transparent
                                                                << " at " << x << "," << y;
                }
            }
        }
    }
}

TEST(SurfaceDraw, RejectedDrawsLeaveTheDestinationAndItsVersion) {
    auto source = SurfaceOf(4, 4, true, [](int x, int y) { return Sample(x + 4 * y) | 0xFF000000u; });
    const struct {
        SwfMatrix matrix;
        std::optional<SurfaceClip> clip;
        int mode;
    } cases[] = {
        {{0, 0, 0, 1, 0, 0}, std::nullopt, 0},          // determinant 0
        {{NAN, 0, 0, 1, 0, 0}, std::nullopt, 0},        // not finite
        {{1, 0, 0, 1, INFINITY, 0}, std::nullopt, 0},
        {Translate(0, 0), SurfaceClip{0, 0, 0, 4}, 0},  // clip without width
        {Translate(0, 0), SurfaceClip{0, 0, NAN, 4}, 0},
        {Translate(0, 0), std::nullopt, 11},            // alpha and erase draw nothing
        {Translate(0, 0), std::nullopt, 12},
        {Translate(200, 0), std::nullopt, 0},           // entirely right of the destination
        {{1, 0, 0, 1, -4.0e10f, 3.0e10f}, std::nullopt, 0},
    };
    for (const auto& c : cases) {
        auto destination = std::make_shared<SwfBitmapSurface>(4, 4, true, 0);
        const uint32_t before = destination->Version();
        destination->DrawSurfaceAvm2(source, c.matrix, ColorTransform{}, SwfBlendMode(c.mode), c.clip, false);
        EXPECT_EQ(destination->Version(), before) << c.matrix.a << " " << c.mode;
    }
}

TEST(SurfaceDraw, HalfPixelPlacementFollowsTheEdgeTieRule) {
    auto source = SurfaceOf(4, 1, true, [](int x, int) { return Stored(uint32_t(60 * x + 10), 0, 0, 255); });
    // Multiply is not snapped: the left edge falls on pixel 0's centre and is covered,
    // the right edge on pixel 4's centre and is not, so exactly 4 pixels change.
    auto multiplied = std::make_shared<SwfBitmapSurface>(6, 1, false, 0xFFFFFFFFu);
    multiplied->DrawSurfaceAvm2(source, Translate(10, 0), ColorTransform{}, SwfBlendMode::Multiply, std::nullopt, false);
    for (int x = 0; x < 6; ++x) EXPECT_EQ(At(*multiplied, x, 0) != 0xFFFFFFFFu, x < 4) << x;
    EXPECT_EQ(R(At(*multiplied, 0, 0)), 10u);
    // Normal snaps to whole pixels and copies exactly.
    auto normal = std::make_shared<SwfBitmapSurface>(6, 1, false, 0xFFFFFFFFu);
    normal->DrawSurfaceAvm2(source, Translate(10, 0), ColorTransform{}, SwfBlendMode::Normal, std::nullopt, true);
    for (int x = 0; x < 4; ++x) EXPECT_EQ(At(*normal, x, 0), At(*source, x, 0));
    EXPECT_EQ(At(*normal, 4, 0), 0xFFFFFFFFu);
}

TEST(SurfaceDraw, StraightResultsComeBackThroughTheStoredStraightTable) {
    auto half = SurfaceOf(1, 1, true, [](int, int) { return Stored(255, 0, 0, 128); });
    auto empty = std::make_shared<SwfBitmapSurface>(1, 1, true, 0);
    empty->DrawSurfaceAvm2(half, Translate(0, 0), ColorTransform{}, SwfBlendMode::Normal, std::nullopt, false);
    EXPECT_EQ(At(*empty, 0, 0), Stored(255, 0, 0, 128));
    auto red = SurfaceOf(1, 1, false, [](int, int) { return Stored(200, 0, 0, 255); });
    auto onto = SurfaceOf(1, 1, false, [](int, int) { return Stored(100, 0, 0, 255); });
    onto->DrawSurfaceAvm2(red, Translate(0, 0), ColorTransform{}, SwfBlendMode::Add, std::nullopt, false);
    EXPECT_EQ(At(*onto, 0, 0), Stored(255, 0, 0, 255));
    EXPECT_EQ(SwfBitmapSurface::StoredStraight(300, 128), 255);
    EXPECT_EQ(SwfBitmapSurface::StoredStraight(77, 255), 77);
    EXPECT_EQ(SwfBitmapSurface::StoredStraight(1, 1), 128);
    EXPECT_EQ(SwfBitmapSurface::StoredStraight(-4, 9), 0);
}

TEST(SurfaceDraw, ColourTransformTruncatesAndSkipsSamplesItMakesTransparent) {
    auto source = SurfaceOf(2, 1, true, [](int x, int) { return Stored(100, 200, 3, x ? 255 : 254); });
    ColorTransform ct;
    ct.redMultiplier = 1.5f;
    ct.greenOffset = 0.2f;
    ct.alphaMultiplier = 1.0f;
    ct.alphaOffset = -254.5f / 255.0f;  // 254 becomes 0 (skipped), 255 becomes 0.5 -> 0 too
    auto destination = std::make_shared<SwfBitmapSurface>(2, 1, true, 0x12345678u);
    const uint32_t before = destination->Version();
    destination->DrawSurfaceAvm2(source, Translate(0, 0), ct, SwfBlendMode::Normal, std::nullopt, false);
    EXPECT_EQ(destination->Version(), before);
    ct.alphaOffset = 0;
    destination->DrawSurfaceAvm2(source, Translate(0, 0), ct, SwfBlendMode::Normal, std::nullopt, false);
    EXPECT_EQ(At(*destination, 1, 0), Stored(150, uint32_t(std::min(255.0f, 200.0f + 0.2f * 255.0f)), 3, 255));
}

TEST(SurfaceDraw, DrawingASurfaceIntoItselfReadsTheContentFromBefore) {
    auto pattern = [](int x, int y) { return Stored(uint32_t(x * 40), uint32_t(y * 40), 7, 255); };
    auto surface = SurfaceOf(5, 5, true, pattern);
    surface->DrawSurfaceAvm2(surface, Translate(20, 20), ColorTransform{}, SwfBlendMode::Normal, std::nullopt, false);
    for (int y = 1; y < 5; ++y)
        for (int x = 1; x < 5; ++x) EXPECT_EQ(At(*surface, x, y), pattern(x - 1, y - 1));
}

TEST(SurfaceDraw, RotatedSmoothDrawsSampleBilinearlyInEveryRow) {
    // A quarter turn with a scale, big enough for the rows to go to helper threads.
    const int w = 40, h = 30;
    auto source = SurfaceOf(w, h, true, [](int x, int y) { return Sample(x * 13 + y * 7) | 0x80000000u; });
    auto destination = std::make_shared<SwfBitmapSurface>(90, 90, true, 0);
    const SwfMatrix m{0, 1.5f, -1.5f, 0, 80 * 20, 5 * 20};
    destination->DrawSurfaceAvm2(source, m, ColorTransform{}, SwfBlendMode::Normal, std::nullopt, true);
    const std::vector<uint32_t>& words = source->EnsurePixels();
    const double det = 0 * 0 - (-1.5) * 1.5;
    int drawn = 0;
    for (int y = 0; y < 90; ++y) {
        for (int x = 0; x < 90; ++x) {
            const double dx = x + 0.5 - 80, dy = y + 0.5 - 5;
            const double u = dx * (0 / det) - dy * (-1.5 / det), v = -dx * (1.5 / det) + dy * (0 / det);
            uint32_t expected = 0;
            if (u > 1e-3 && v > 1e-3 && u < w - 1e-3 && v < h - 1e-3) {
                // Bilinear, alpha-weighted: restated.
                const double fu = u - 0.5, fv = v - 0.5;
                const int iu = int(std::floor(fu)), iv = int(std::floor(fv));
                const double tu = fu - iu, tv = fv - iv;
                const int cs[2] = {std::clamp(iu, 0, w - 1), std::clamp(iu + 1, 0, w - 1)};
                const int rs[2] = {std::clamp(iv, 0, h - 1), std::clamp(iv + 1, 0, h - 1)};
                double wsum = 0, sums[3] = {0, 0, 0};
                for (int k = 0; k < 4; ++k) {
                    const uint32_t t = words[size_t(cs[k & 1] + (h - 1 - rs[k >> 1]) * w)];
                    const double wt = A(t) * ((k & 1) ? tu : 1 - tu) * ((k >> 1) ? tv : 1 - tv);
                    wsum += wt;
                    sums[0] += R(t) * wt, sums[1] += G(t) * wt, sums[2] += B(t) * wt;
                }
                auto ch = [&](double v2) { return uint32_t(std::clamp(v2 + 0.5, 0.0, 255.0)); };
                const uint32_t sample = Stored(ch(sums[0] / wsum), ch(sums[1] / wsum), ch(sums[2] / wsum), ch(wsum));
                expected = ReferenceDrawPixel(sample, 0, true, 0);
                ++drawn;
            } else if (u > -1e-3 && v > -1e-3 && u < w + 1e-3 && v < h + 1e-3) {
                continue;  // on an edge: left to the tie rule
            }
            ASSERT_EQ(At(*destination, x, y), expected) << x << "," << y;
        }
    }
    EXPECT_GT(drawn, 2000);
}

TEST(SurfaceDraw, AlphaMaskScalesOrErasesAlpha) {
    auto surface = SurfaceOf(4, 1, true, [](int x, int) { return Stored(200, 100, 50, EdgeAlphas[size_t(x)]); });
    auto full = SurfaceOf(4, 1, true, [](int, int) { return Stored(0, 0, 0, 255); });
    const uint32_t before = surface->Version();
    surface->ApplyAlphaMask(full, false);
    EXPECT_EQ(surface->Version(), before);
    surface->ApplyAlphaMask(full, true);
    EXPECT_EQ(At(*surface, 0, 0), Stored(200, 100, 50, 0));  // alpha 0 keeps its bytes
    for (int x = 1; x < 4; ++x) EXPECT_EQ(At(*surface, x, 0), 0u);
    auto half = SurfaceOf(4, 1, true, [](int, int) { return Stored(0, 0, 0, 128); });
    auto scaled = SurfaceOf(4, 1, true, [](int x, int) { return Stored(200, 100, 50, EdgeAlphas[size_t(x)]); });
    scaled->ApplyAlphaMask(half, false);
    for (int x = 1; x < 4; ++x) {
        const uint32_t a = EdgeAlphas[size_t(x)], na = (128 * a + 127) / 255;
        auto ch = [&](uint32_t c) {
            const uint32_t q = (128 * Premul(c, a) + 127) / 255;
            return na == 0 || q == 0 ? 0 : Straight(q, na);
        };
        EXPECT_EQ(At(*scaled, x, 0), na == 0 ? 0u : Stored(ch(200), ch(100), ch(50), na)) << x;
    }
    auto opaque = std::make_shared<SwfBitmapSurface>(4, 1, false, 0);
    const uint32_t opaqueBefore = opaque->Version();
    opaque->ApplyAlphaMask(half, true);
    EXPECT_EQ(opaque->Version(), opaqueBefore);
}
