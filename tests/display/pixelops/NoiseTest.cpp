#include <gtest/gtest.h>

#include <cmath>

#include "base/core/Exception.h"
#include "tests/display/pixelops/PixelOpsTestSupport.h"

using namespace PixelOpsTest;

namespace {

// The documented sequence: state' = 16807 * state mod (2^31 - 1).
struct MinimalStandard {
    int64_t state;
    int64_t Next() { return state = state * 16807 % 2147483647; }
};

// Perlin noise of one pixel restated from the feTurbulence definition, with the
// four gradient sets and the channel slots. Answers ARGB before storing.
struct ReferencePerlin {
    int perm[514];
    double grad[4][514][2];
    double fx, fy;
    int stitchW = 0, stitchH = 0, wrapX = 0, wrapY = 0;

    ReferencePerlin(int64_t seed, double baseX, double baseY, int w, int h, bool stitch) {
        if (seed < 1) seed = 1 - seed % 2147483646;
        MinimalStandard random{std::min<int64_t>(seed, 2147483646)};
        for (int k = 0; k < 4; ++k) {
            for (int i = 0; i < 256; ++i) {
                perm[i] = i;
                const double gx = double(random.Next() % 512 - 256) / 256;
                const double gy = double(random.Next() % 512 - 256) / 256;
                const double len = std::sqrt(gx * gx + gy * gy);
                grad[k][i][0] = gx / (len == 0 ? 1 : len);
                grad[k][i][1] = gy / (len == 0 ? 1 : len);
            }
        }
        for (int i = 255; i > 0; --i) std::swap(perm[i], perm[random.Next() % 256]);
        for (int i = 0; i < 258; ++i) {
            perm[256 + i] = perm[i];
            for (int k = 0; k < 4; ++k) grad[k][256 + i][0] = grad[k][i][0], grad[k][256 + i][1] = grad[k][i][1];
        }
        fx = baseX != 0 ? 1 / std::fabs(baseX) : 0;
        fy = baseY != 0 ? 1 / std::fabs(baseY) : 0;
        if (stitch) {
            auto adjust = [](double f, int size) {
                const double lo = std::floor(f * size) / size, hi = std::ceil(f * size) / size;
                return lo != 0 && hi / f > f / lo ? lo : hi;
            };
            fx = adjust(fx, w);
            fy = adjust(fy, h);
            stitchW = int(fx * w + 0.5);
            stitchH = int(fy * h + 0.5);
            wrapX = stitchW + 4096;
            wrapY = stitchH + 4096;
        }
    }

    double Noise(int k, double tx, double ty, int sw, int sh, int wx, int wy, bool stitch) const {
        int bx0 = int(tx), by0 = int(ty);
        const double rx = tx - bx0, ry = ty - by0;
        int bx1 = bx0 + 1, by1 = by0 + 1;
        if (stitch) {
            if (bx0 >= wx) bx0 -= sw;
            if (bx1 >= wx) bx1 -= sw;
            if (by0 >= wy) by0 -= sh;
            if (by1 >= wy) by1 -= sh;
        }
        bx0 &= 255, bx1 &= 255, by0 &= 255, by1 &= 255;
        const int i = perm[bx0], j = perm[bx1];
        const int b00 = perm[i + by0], b10 = perm[j + by0], b01 = perm[i + by1], b11 = perm[j + by1];
        const double sx = (3 - 2 * rx) * (rx * rx), sy = (3 - 2 * ry) * (ry * ry);
        auto dot = [&](int b, double qx, double qy) { return qx * grad[k][b][0] + qy * grad[k][b][1]; };
        const double a = dot(b00, rx, ry) + sx * (dot(b10, rx - 1, ry) - dot(b00, rx, ry));
        const double b = dot(b01, rx, ry - 1) + sx * (dot(b11, rx - 1, ry - 1) - dot(b01, rx, ry - 1));
        return a + sy * (b - a);
    }

    uint32_t Pixel(int x, int y, int octaves, bool stitch, bool fractal, int options, bool gray, bool transparent,
                   const std::vector<std::pair<float, float>>& offsets) const {
        int slot[4] = {-1, -1, -1, -1}, computed = 0;
        if (gray) {
            slot[0] = slot[1] = slot[2] = computed++;
            if (options & 8) slot[3] = computed++;
        } else {
            for (int c = 0; c < 4; ++c)
                if (options & (1 << c)) slot[c] = computed++;
        }
        double sum[4] = {0, 0, 0, 0};
        int sw = stitchW, sh = stitchH, wx = wrapX, wy = wrapY;
        double m = 1;
        for (int l = 0; l < octaves; ++l) {
            const double ox = size_t(l) < offsets.size() ? offsets[size_t(l)].first : 0;
            const double oy = size_t(l) < offsets.size() ? offsets[size_t(l)].second : 0;
            for (int k = 0; k < computed; ++k) {
                const double n = Noise(k, (x + ox) * fx * m + 4096, (y + oy) * fy * m + 4096, sw, sh, wx, wy, stitch);
                sum[k] += (fractal ? n : std::fabs(n)) / m;
            }
            m *= 2;
            if (stitch) sw *= 2, sh *= 2, wx = 2 * wx - 4096, wy = 2 * wy - 4096;
        }
        uint32_t out = 0;
        for (int c = 0; c < 4; ++c) {
            const double v = slot[c] >= 0 ? sum[slot[c]] : (c == 3 ? 1 : -1);
            const double yv = fractal ? (v * 255 + 255 + 0.5) * 0.5 : v * 255 + 0.5;
            uint32_t byte = yv >= 255 ? 255 : (yv > 0 ? uint32_t(yv) : 0);
            if (c == 3 && !transparent) byte = 255;
            out |= byte << (c == 3 ? 24 : 16 - 8 * c);
        }
        return out;
    }
};

uint32_t StoredOfPremultiplied(uint32_t v) {
    const StoredBytes s = PixelFormat::UnpremultiplyPixel(uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v), uint8_t(v >> 24));
    return Stored(s.r, s.g, s.b, s.a);
}

}  // namespace

TEST(SurfaceNoise, NoiseDrawsTheMinimalStandardSequenceInChannelOrder) {
    const struct {
        int32_t seed;
        uint8_t low, high;
        int32_t options;
        bool gray, transparent;
    } cases[] = {
        {0, 0, 255, 7, false, false}, {1, 0, 255, 7, false, true},   {-5, 10, 20, 15, false, true},
        {12345, 0, 255, 10, false, true}, {77, 3, 3, 8, true, true}, {INT32_MIN, 0, 100, 5, false, false},
        {9, 200, 100, 15, false, true},  // negative range: low + state, truncated
    };
    for (const auto& c : cases) {
        auto surface = std::make_shared<SwfBitmapSurface>(5, 3, c.transparent, 0);
        const uint32_t before = surface->Version();
        surface->Noise(c.seed, c.low, c.high, c.options, c.gray);
        EXPECT_EQ(surface->Version(), before + 15);
        MinimalStandard random{c.seed > 0 ? c.seed : 1 - int64_t(c.seed)};
        const uint32_t range = uint32_t(int32_t(c.high) - int32_t(c.low) + 1);
        auto draw = [&] { return uint32_t(c.low + uint64_t(random.Next()) % range) & 0xFF; };
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 5; ++x) {
                uint32_t r = 0, g = 0, b = 0;
                if (c.gray) {
                    r = g = b = draw();
                } else {
                    if (c.options & 1) r = draw();
                    if (c.options & 2) g = draw();
                    if (c.options & 4) b = draw();
                }
                const uint32_t a = c.transparent && (c.options & 8) ? draw() : 255;
                ASSERT_EQ(At(*surface, x, y), Stored(r, g, b, a)) << c.seed << " at " << x << "," << y;
            }
        }
    }
    auto zero = std::make_shared<SwfBitmapSurface>(4, 4, false, 0);
    auto one = std::make_shared<SwfBitmapSurface>(4, 4, false, 0);
    zero->Noise(0, 0, 255, 7, false);
    one->Noise(1, 0, 255, 7, false);
    EXPECT_EQ(zero->EnsurePixels(), one->EnsurePixels());
}

TEST(SurfaceNoise, AnEmptyRangeFailsOnTheFirstDraw) {
    auto surface = std::make_shared<SwfBitmapSurface>(2, 2, true, 0);
    try {
        surface->Noise(3, 10, 9, 7, false);
        ADD_FAILURE() << "no error";
    } catch (const DotNet::DivideByZeroException& e) {
        EXPECT_STREQ(e.what(), "Attempted to divide by zero.");
    }
    EXPECT_NO_THROW(surface->Noise(3, 10, 9, 0, false));  // nothing is drawn
}

TEST(SurfaceNoise, PerlinNoiseReproducesTheTurbulenceSequence) {
    const struct {
        int w, h;
        double bx, by;
        int octaves;
        int64_t seed;
        bool stitch, fractal;
        int options;
        bool gray, transparent;
        std::vector<std::pair<float, float>> offsets;
    } cases[] = {
        {16, 9, 8, 5, 1, 1, false, false, 7, false, false, {}},
        {16, 9, 8.5, 4, 3, 42, false, true, 15, false, true, {{1.5f, -2}, {0, 7.25f}}},
        {12, 12, 100, 100, 2, -7, true, true, 7, false, false, {}},
        {256, 2, 100, 3, 1, 5, true, false, 9, false, true, {}},
        {10, 10, 0, 4, 2, 0, false, false, 8, true, true, {{3, 3}}},
        {70, 70, 20, 10, 2, 99, false, true, 6, false, false, {}},  // enough pixels for helper rows
        {6, 6, 3, 3, 0, 8, false, true, 15, false, true, {}},
    };
    for (const auto& c : cases) {
        auto surface = std::make_shared<SwfBitmapSurface>(c.w, c.h, c.transparent, 0);
        surface->PerlinNoise(c.bx, c.by, c.octaves, c.seed, c.stitch, c.fractal, c.options, c.gray, c.offsets);
        const ReferencePerlin reference(c.seed, c.bx, c.by, c.w, c.h, c.stitch);
        for (int y = 0; y < c.h; ++y) {
            for (int x = 0; x < c.w; ++x) {
                const uint32_t v =
                    reference.Pixel(x, y, c.octaves, c.stitch, c.fractal, c.options, c.gray, c.transparent, c.offsets);
                const uint32_t expected = c.transparent ? StoredOfPremultiplied(v) : Stored(v >> 16 & 0xFF, v >> 8 & 0xFF, v & 0xFF, 255);
                ASSERT_EQ(At(*surface, x, y), expected) << "seed " << c.seed << " at " << x << "," << y;
            }
        }
    }
}

TEST(SurfaceNoise, PerlinChannelsTakeGradientSetsBySlot) {
    auto red = std::make_shared<SwfBitmapSurface>(8, 8, false, 0);
    auto green = std::make_shared<SwfBitmapSurface>(8, 8, false, 0);
    red->PerlinNoise(4, 4, 2, 11, false, true, 1, false, {});
    green->PerlinNoise(4, 4, 2, 11, false, true, 2, false, {});
    bool varied = false;
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            const uint32_t r = At(*red, x, y), g = At(*green, x, y);
            EXPECT_EQ(G(g), R(r));
            EXPECT_EQ(R(g), 0u);
            EXPECT_EQ(B(g), 0u);
            varied |= R(r) != R(At(*red, 0, 0));
        }
    }
    EXPECT_TRUE(varied);
    auto flat = std::make_shared<SwfBitmapSurface>(3, 3, false, 0);
    flat->PerlinNoise(4, 4, 0, 11, false, true, 7, false, {});
    EXPECT_EQ(At(*flat, 1, 1), Stored(127, 127, 127, 255));
    // The cache answers a repeated request; an absurd octave count stays bounded.
    SwfBitmapSurface::ClearPerlinNoiseCache();
    auto big = std::make_shared<SwfBitmapSurface>(2, 1, true, 0);
    big->PerlinNoise(4, 4, INT32_MAX, 11, true, false, 15, false, {{NAN, 1}});
}
