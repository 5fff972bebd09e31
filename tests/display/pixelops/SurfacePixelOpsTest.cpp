#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "base/core/Exception.h"
#include "tests/display/pixelops/PixelOpsTestSupport.h"

using namespace PixelOpsTest;

namespace {

// The blur restated without running sums: every tap added up at every position.
void ReferenceBoxLine(std::vector<uint32_t>& line, float blur) {
    const float r = (blur - 1.0f) / 2.0f;
    const int f = std::min(127, int(std::ceil(r)));
    const float d = r - float(f - 1);
    const float g = d < 1.0f ? std::floor(d * 255.0f) / 255.0f : 1.0f;
    const int e = g < 1.0f ? f - 1 : f;
    const int n = int(line.size());
    auto at = [&](int k, int c) { return line[size_t(std::clamp(k, 0, n - 1))] >> (8 * c) & 0xFF; };
    std::vector<uint32_t> out(line.size());
    for (int k = 0; k < n; ++k) {
        uint32_t word = 0;
        for (int c = 0; c < 4; ++c) {
            int sum = 0;
            for (int t = -e; t <= e; ++t) sum += int(at(k + t, c));
            float total = float(sum);
            if (g < 1.0f) total = total + g * float(at(k - f, c)) + g * float(at(k + f, c));
            word |= uint32_t(std::min(255.0f, total / std::max(1.0f, blur) + 0.0001f)) << (8 * c);
        }
        out[size_t(k)] = word;
    }
    line = out;
}

// Blur of a whole transparent w x h image (stored words, top row first) into itself.
std::vector<uint32_t> ReferenceBlur(std::vector<uint32_t> image, int w, int h, float bx, float by, int q) {
    for (uint32_t& s : image) s = Stored(Premul(R(s), A(s)), Premul(G(s), A(s)), Premul(B(s), A(s)), A(s));
    auto rows = [&]() {
        for (int y = 0; y < h; ++y) {
            std::vector<uint32_t> line(image.begin() + y * w, image.begin() + (y + 1) * w);
            ReferenceBoxLine(line, bx);
            std::copy(line.begin(), line.end(), image.begin() + y * w);
        }
    };
    auto columns = [&]() {
        for (int x = 0; x < w; ++x) {
            std::vector<uint32_t> line(static_cast<size_t>(h));
            for (int y = 0; y < h; ++y) line[size_t(y)] = image[size_t(y * w + x)];
            ReferenceBoxLine(line, by);
            for (int y = 0; y < h; ++y) image[size_t(y * w + x)] = line[size_t(y)];
        }
    };
    for (int i = 0; i < q; ++i) {
        if (bx > 1) rows();
        if (by > 1) columns();
    }
    for (uint32_t& s : image) {
        const StoredBytes b = PixelFormat::UnpremultiplyPixel(uint8_t(R(s)), uint8_t(G(s)), uint8_t(B(s)), uint8_t(A(s)));
        s = Stored(b.r, b.g, b.b, b.a);
    }
    return image;
}

uint32_t ReferenceMultiplyAlpha(uint32_t s, uint32_t m) {
    if (m == 255) return s;
    if (A(s) * m < 256) return 0;
    const uint32_t n = (A(s) * m) >> 8;
    auto channel = [&](uint32_t c) {
        const uint32_t p = (Premul(c, A(s)) * m) >> 8;
        return p == 0 ? 0 : Straight(p, n);
    };
    return Stored(channel(R(s)), channel(G(s)), channel(B(s)), n);
}

uint32_t Pattern(int x, int y) { return Sample(x * 3 + y * 11); }

}  // namespace

TEST(SurfacePixelOps, FillOfTheWholeSurfaceStaysAPendingFill) {
    auto surface = std::make_shared<SwfBitmapSurface>(3, 2, false, 0);
    surface->FillRect({-5, -5, 100, 100}, Argb(9, 1, 2, 3));
    EXPECT_FALSE(surface->HasPixels());
    EXPECT_TRUE(surface->HasPendingFill());
    EXPECT_TRUE(surface->IsAlphaKnownOpaque());
    EXPECT_EQ(surface->GetPixel32(2, 1), Argb(255, 1, 2, 3));
    EXPECT_TRUE(surface->HasPixels());
    surface->SetPixel32(0, 0, 0);
    EXPECT_FALSE(surface->IsAlphaKnownOpaque());
}

TEST(SurfacePixelOps, FillRectClipsScriptRectangles) {
    const struct {
        SurfaceRect rect;
        int left, top, right, bottom;  // filled pixels; right <= left means none
    } cases[] = {
        {{1, 1, 2, 1}, 1, 1, 3, 2},        {{3, 2, -2, -1}, 1, 1, 3, 2},    {{-1, -1, 2, 2}, 0, 0, 1, 1},
        {{INT_MAX, 0, 5, 5}, 0, 0, 0, 0},  {{INT_MIN, INT_MIN, INT_MAX, INT_MAX}, 0, 0, 0, 0},
        {{2, 0, INT_MAX, 1}, 2, 0, 4, 1},  {{0, 0, 0, 3}, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        auto surface = std::make_shared<SwfBitmapSurface>(4, 3, true, 0x01020304u);
        const uint32_t before = surface->Version();
        surface->FillRect(c.rect, Argb(254, 10, 20, 30));
        EXPECT_EQ(surface->Version() != before, c.right > c.left) << c.rect.x << "," << c.rect.width;
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 4; ++x) {
                const bool filled = x >= c.left && x < c.right && y >= c.top && y < c.bottom;
                EXPECT_EQ(At(*surface, x, y), filled ? Stored(10, 20, 30, 254) : Stored(2, 3, 4, 1));
            }
        }
    }
}

TEST(SurfacePixelOps, FloodFillMatchesAllFourStoredBytes) {
    // A ring of the target colour; one neighbour differs only in alpha.
    auto surface = SurfaceOf(4, 3, true, [](int x, int y) {
        if (x == 3 && y == 0) return Stored(5, 5, 5, 254);
        return x == 2 && y == 1 ? Stored(9, 9, 9, 255) : Stored(5, 5, 5, 255);
    });
    surface->FloodFill(0, 0, Argb(1, 7, 8, 9));
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 4; ++x) {
            uint32_t expected = Stored(7, 8, 9, 1);
            if (x == 3 && y == 0) expected = Stored(5, 5, 5, 254);
            if (x == 2 && y == 1) expected = Stored(9, 9, 9, 255);
            EXPECT_EQ(At(*surface, x, y), expected) << x << "," << y;
        }
    }
    const uint32_t before = surface->Version();
    surface->FloodFill(0, 0, Argb(1, 7, 8, 9));
    surface->FloodFill(-1, 0, 0);
    surface->FloodFill(0, INT_MAX, 0);
    EXPECT_EQ(surface->Version(), before);
}

TEST(SurfacePixelOps, ScrollMovesRowsAndColumnsWithoutLosingSources) {
    const struct {
        int dx, dy;
    } cases[] = {{1, 0}, {-1, 0}, {0, 1}, {0, -2}, {2, 1}, {-3, -1}, {4, 0}, {0, 3}, {INT_MAX, 1}, {1, INT_MIN + 1}};
    for (const auto& c : cases) {
        auto surface = SurfaceOf(4, 3, true, Pattern);
        const uint32_t before = surface->Version();
        surface->Scroll(c.dx, c.dy);
        EXPECT_EQ(surface->Version(), before + 1);
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 4; ++x) {
                const int64_t sx = int64_t(x) - c.dx, sy = int64_t(y) - c.dy;
                const bool moved = sx >= 0 && sx < 4 && sy >= 0 && sy < 3;
                EXPECT_EQ(At(*surface, x, y), moved ? Pattern(int(sx), int(sy)) : Pattern(x, y))
                    << c.dx << "," << c.dy << " at " << x << "," << y;
            }
        }
    }
    auto surface = std::make_shared<SwfBitmapSurface>(2, 2, true, 0);
    try {
        surface->Scroll(INT_MIN, 0);
        ADD_FAILURE() << "no overflow";
    } catch (const OverflowException& e) {
        EXPECT_STREQ(e.what(), "Negating the minimum value of a twos complement number is invalid.");
    }
    EXPECT_THROW(surface->Scroll(1, INT_MIN), OverflowException);
    EXPECT_NO_THROW(surface->Scroll(5, INT_MIN));  // dy is not looked at once dx moved everything out
}

TEST(SurfacePixelOps, ColorTransformScalesEveryStoredChannelAndTruncates) {
    auto opaque = std::make_shared<SwfBitmapSurface>(2, 1, false, Argb(255, 10, 20, 30));
    opaque->EnsurePixels()[0] = Stored(10, 20, 30, 100);
    opaque->ColorTransformRect({0, 0, 1, 1}, 1, 1, 1, 2, 0, 0, 0, 0);
    EXPECT_EQ(At(*opaque, 0, 0), Stored(10, 20, 30, 200));
    const float mul[4] = {0.5f, 1.7f, -1.0f, 1.0f}, off[4] = {0.4f, -3.0f, 300.0f, NAN};
    auto surface = SurfaceOf(4, 1, true, [](int x, int) { return Sample(x); });
    surface->ColorTransformRect({0, 0, 4, 1}, mul[0], mul[1], mul[2], mul[3], off[0], off[1], off[2], off[3]);
    for (int x = 0; x < 4; ++x) {
        const uint32_t s = Sample(x);
        uint32_t expected = 0;
        for (int c = 0; c < 4; ++c) {
            const float v = float(s >> (8 * c) & 0xFF) * mul[c] + off[c];
            expected |= uint32_t(v > 0 ? std::min(v, 255.0f) : 0.0f) << (8 * c);
        }
        EXPECT_EQ(At(*surface, x, 0), expected);
    }
    EXPECT_TRUE(ColorTransform::IsNearIdentity(1.001f, 1, 1, 1, 0, 0, 0, 0));
    EXPECT_FALSE(ColorTransform::IsNearIdentity(1.004f, 1, 1, 1, 0, 0, 0, 0));
    EXPECT_FALSE(ColorTransform::IsNearIdentity(NAN, 1, 1, 1, 0, 0, 0, 0));
    EXPECT_FALSE(ColorTransform::IsNearIdentity(1, 1, 1, 1, 0, 0, 0, 1));
}

TEST(SurfacePixelOps, BlurAgreesWithASumOfEveryTap) {
    const struct {
        float bx, by;
        int q;
    } cases[] = {{4, 4, 1}, {2, 7, 2}, {3, 1, 3}, {1, 5, 1}, {9.5f, 2.25f, 2}, {300, 300, 1}, {-1, 6, 15}};
    const int w = 13, h = 9;
    std::vector<uint32_t> image(size_t(w * h));
    for (int i = 0; i < w * h; ++i) image[size_t(i)] = Sample(i * 13 + i / 5);
    auto source = SurfaceOf(w, h, true, [&](int x, int y) { return image[size_t(y * w + x)]; });
    for (const auto& c : cases) {
        auto destination = std::make_shared<SwfBitmapSurface>(w, h, true, 0);
        destination->ApplyBlur(source, {0, 0, w, h}, {0, 0}, c.bx, c.by, c.q);
        const std::vector<uint32_t> expected =
            ReferenceBlur(image, w, h, std::clamp(c.bx, 0.0f, 255.0f), std::clamp(c.by, 0.0f, 255.0f), c.q);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                ASSERT_EQ(At(*destination, x, y), expected[size_t(y * w + x)]) << c.bx << "/" << c.by << " " << x << "," << y;
    }
}

TEST(SurfacePixelOps, BlurOfARectangleSeesMarginPixelsOnlyInItsFirstHorizontalPass) {
    // A single bright column just left of the rectangle bleeds in through the first pass.
    auto source = SurfaceOf(8, 1, true, [](int x, int) { return x == 2 ? Stored(255, 255, 255, 255) : Stored(0, 0, 0, 255); });
    auto destination = std::make_shared<SwfBitmapSurface>(8, 1, true, 0);
    destination->ApplyBlur(source, {3, 0, 3, 1}, {0, 0}, 3, 0, 1);
    EXPECT_EQ(At(*destination, 0, 0), Stored(85, 85, 85, 255));  // (255 + 0 + 0) / 3
    EXPECT_EQ(At(*destination, 1, 0), Stored(0, 0, 0, 255));
    EXPECT_EQ(At(*destination, 3, 0), 0u);  // outside the rectangle's target
    // Quality 0 is a plain copy.
    auto copy = std::make_shared<SwfBitmapSurface>(8, 1, true, 0);
    copy->ApplyBlur(source, {0, 0, 8, 1}, {0, 0}, 50, 50, 0);
    for (int x = 0; x < 8; ++x) EXPECT_EQ(At(*copy, x, 0), At(*source, x, 0));
}

TEST(SurfacePixelOps, ColorBoundsFindPixelsByForm) {
    auto surface = SurfaceOf(5, 4, true, [](int x, int y) {
        if (x == 1 && y == 1) return Stored(200, 0, 0, 1);
        if (x == 3 && y == 2) return Stored(0, 0, 0, 254);
        return 0u;
    });
    SurfaceRect bounds{};
    ASSERT_TRUE(surface->GetColorBoundsRect(false, 0xFF000000u, 0, false, bounds));
    EXPECT_EQ(bounds.x, 1);
    EXPECT_EQ(bounds.y, 1);
    EXPECT_EQ(bounds.width, 3);
    EXPECT_EQ(bounds.height, 2);
    // Red 200 at alpha 1 premultiplies to 1; the rounded form brings back 0.
    ASSERT_TRUE(surface->GetColorBoundsRect(true, 0xFFFF0000u, 0x01010000u, true, bounds));
    EXPECT_EQ(bounds.width, 1);
    EXPECT_FALSE(surface->GetColorBoundsRect(false, 0xFFFF0000u, 0x01010000u, true, bounds));
    auto filled = std::make_shared<SwfBitmapSurface>(6, 2, true, Argb(9, 1, 1, 1));
    ASSERT_TRUE(filled->GetColorBoundsRect(false, 0xFF000000u, 0x09000000u, true, bounds));
    EXPECT_EQ(bounds.width, 6);
    EXPECT_FALSE(filled->HasPixels());
    EXPECT_FALSE(filled->GetColorBoundsRect(false, 0xFF000000u, 0x09000000u, false, bounds));
}

TEST(SurfacePixelOps, MaskedCopyScalesAlphaAndLeavesUncoveredPixelsTransparent) {
    auto source = SurfaceOf(4, 4, true, [](int x, int y) { return Sample(x + 4 * y) | 0x01000000u; });
    auto mask = SurfaceOf(2, 4, true, [](int x, int y) { return Stored(0, 0, 0, EdgeAlphas[size_t(y)] ^ (x * 3)); });
    auto destination = std::make_shared<SwfBitmapSurface>(4, 4, true, 0xFFFFFFFFu);
    destination->CopyPixelsMasked(source, {0, 0, 4, 4}, {0, 0}, mask, {0, 0}, false);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            const uint32_t m = x < 2 ? A(At(*mask, x, y)) : 0;
            EXPECT_EQ(At(*destination, x, y), ReferenceMultiplyAlpha(At(*source, x, y), m)) << x << "," << y;
        }
    }
    auto opaque = std::make_shared<SwfBitmapSurface>(2, 1, false, 0);
    auto half = SurfaceOf(2, 1, true, [](int x, int) { return Stored(255, 100, 3, x ? 254 : 1); });
    opaque->CopyPixelsMasked(half, {-1, 0, 3, 1}, {-1, 0}, nullptr, {}, false);
    EXPECT_EQ(At(*opaque, 0, 0), Stored(1, 0, 0, 255));
    EXPECT_EQ(At(*opaque, 1, 0), Stored(254, 100, 3, 255));
}

TEST(SurfacePixelOps, ForEachRowHandsOutClippedRows) {
    auto surface = std::make_shared<SwfBitmapSurface>(4, 3, true, 0);
    std::vector<int> rows;
    surface->ForEachRow({-2, 1, 4, 9}, [&](int32_t row, int32_t left, int32_t right, uint32_t* pixel) {
        rows.push_back(row);
        EXPECT_EQ(left, 0);
        EXPECT_EQ(right, 2);
        pixel[1] = Stored(1, 2, 3, 4);
    });
    EXPECT_EQ(rows, (std::vector<int>{1, 2}));
    EXPECT_EQ(At(*surface, 1, 2), Stored(1, 2, 3, 4));
    EXPECT_EQ(At(*surface, 2, 2), 0u);
}
