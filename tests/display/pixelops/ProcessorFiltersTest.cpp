#include <gtest/gtest.h>

#include <cmath>

#include "base/core/Exception.h"
#include "display/bitmap/BitmapObject.h"
#include "display/object/DisplayObjectContainer.h"
#include "tests/display/pixelops/PixelOpsTestSupport.h"

using namespace PixelOpsTest;

namespace {

// Mean of each byte over every pixel within the radius, read one by one.
std::vector<uint32_t> NaiveBoxBlur(const std::vector<uint32_t>& in, int w, int h, int rx, int ry) {
    auto pass = [&](const std::vector<uint32_t>& src, bool horizontal, int radius) {
        std::vector<uint32_t> out(src.size());
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                uint32_t word = 0;
                for (int c = 0; c < 4; ++c) {
                    uint32_t sum = 0, count = 0;
                    for (int t = -radius; t <= radius; ++t) {
                        const int sx = horizontal ? x + t : x, sy = horizontal ? y : y + t;
                        if (sx < 0 || sy < 0 || sx >= w || sy >= h) continue;
                        sum += src[size_t(sy * w + sx)] >> (8 * c) & 0xFF;
                        ++count;
                    }
                    word |= sum / count << (8 * c);
                }
                out[size_t(y * w + x)] = word;
            }
        }
        return out;
    };
    return pass(pass(in, true, rx), false, ry);
}

// Straight source-over of one stored word onto a transparent or opaque destination.
uint32_t ReferenceComposite(uint32_t s, uint32_t d, bool transparent) {
    if (A(s) == 0) return d;
    if (A(s) == 255 || !transparent) return (s & 0xFFFFFFu) | (transparent ? A(s) : 255u) << 24;
    return PixelFormat::BlendOverStraight(s, d, true);
}

std::vector<uint32_t> Region(SwfBitmapSurface& s) {
    std::vector<uint32_t> out;
    for (int y = 0; y < s.Height(); ++y)
        for (int x = 0; x < s.Width(); ++x) out.push_back(At(s, x, y));
    return out;
}

// A soft blob on transparent black: alpha falls off from the middle.
std::shared_ptr<SwfBitmapSurface> Blob(int w, int h) {
    return SurfaceOf(w, h, true, [=](int x, int y) {
        const int dx = x - w / 2, dy = y - h / 2;
        const int a = std::max(0, 255 - 40 * (dx * dx + dy * dy));
        return a == 0 ? 0u : Stored(uint32_t(200 + x) & 0xFF, uint32_t(30 * y) & 0xFF, 90, uint32_t(a));
    });
}

}  // namespace

TEST(ProcessorFilters, BoxBlurMatchesNaiveMeansAndRoundsHalfToEven) {
    const struct {
        float bx, by;
        int rx, ry;
    } cases[] = {{1, 3, 0, 2}, {3, 1, 2, 0}, {100, 5, 32, 2}, {4.9f, 6, 2, 3}, {NAN, -7, 0, 0}, {2, 9, 1, 4}};
    const int w = 11, h = 7;
    std::vector<uint32_t> image(size_t(w * h));
    for (int i = 0; i < w * h; ++i) image[size_t(i)] = Sample(i * 29 + 5);
    for (const auto& c : cases) {
        EXPECT_EQ(FilterKernels::BoxBlur(image, w, h, c.bx, c.by), NaiveBoxBlur(image, w, h, c.rx, c.ry))
            << c.bx << "/" << c.by;
    }
    EXPECT_EQ(FilterKernels::BoxBlur(image, 0, h, 9, 9), image);
}

TEST(ProcessorFilters, GlowAgreesWithItsComposition) {
    const struct {
        float strength;
        bool inner, knockout, transparent;
    } cases[] = {{1, false, false, true}, {2.5f, false, true, true}, {0.7f, true, false, true},
                 {1, false, false, false}, {0, false, false, true}, {-3, true, true, false}, {NAN, false, false, true}};
    const uint32_t color = Stored(10, 250, 40, 200);
    for (const auto& c : cases) {
        auto source = Blob(9, 7);
        auto destination = SurfaceOf(9, 7, c.transparent, [](int x, int y) { return Sample(x + y * 9) | (y == 3 ? 0xFF000000u : 0); });
        std::vector<uint32_t> expected = Region(*destination);
        const std::vector<uint32_t> r = Region(*source);
        const std::vector<uint32_t> blurred = NaiveBoxBlur(r, 9, 7, 2, 3);
        std::vector<uint32_t> glow(r.size());
        for (size_t i = 0; i < r.size(); ++i) {
            float s = std::isnan(c.strength) ? 0 : std::max(c.strength, 0.0f);
            float v = std::isnan(c.strength) ? 0 : float(A(blurred[i])) / 255.0f * (float(A(color)) / 255.0f) * s * 255.0f;
            uint32_t a = uint32_t(std::min(255.0f, v));
            if (c.inner) a = uint32_t(float(a) * (float(A(r[i])) / 255.0f));
            glow[i] = (color & 0xFFFFFFu) | a << 24;
        }
        auto over = [&](const std::vector<uint32_t>& layer) {
            for (size_t i = 0; i < layer.size(); ++i) expected[i] = ReferenceComposite(layer[i], expected[i], c.transparent);
        };
        if (c.knockout) {
            over(glow);
        } else if (c.inner) {
            over(r), over(glow);
        } else {
            over(glow), over(r);
        }
        destination->ApplyGlow(source, {0, 0, 9, 7}, {0, 0}, color, 4, 6, c.strength, c.inner, c.knockout);
        EXPECT_EQ(Region(*destination), expected) << c.strength << " " << c.inner << c.knockout << c.transparent;
    }
}

TEST(ProcessorFilters, DropShadowIsOffsetAlongItsAngleUnlessInner) {
    auto dot = SurfaceOf(3, 3, true, [](int x, int y) { return x == 1 && y == 1 ? Stored(255, 0, 0, 255) : 0u; });
    const uint32_t black = Stored(0, 0, 0, 255);
    auto outer = std::make_shared<SwfBitmapSurface>(8, 8, true, 0);
    outer->ApplyDropShadow(dot, {0, 0, 3, 3}, {0, 0}, black, 0, 0, 4, 45, 1, false, false, false);
    EXPECT_EQ(At(*outer, 1, 1), Stored(255, 0, 0, 255));
    EXPECT_EQ(At(*outer, 4, 4), black);  // cos 45 x 4 = 2.83 rounds to 3
    EXPECT_EQ(At(*outer, 3, 3), 0u);
    auto hidden = std::make_shared<SwfBitmapSurface>(8, 8, true, 0);
    hidden->ApplyDropShadow(dot, {0, 0, 3, 3}, {0, 0}, black, 0, 0, 4, 45, 1, false, false, true);
    EXPECT_EQ(At(*hidden, 1, 1), 0u);
    EXPECT_EQ(At(*hidden, 4, 4), black);
    auto inner = std::make_shared<SwfBitmapSurface>(8, 8, true, 0);
    inner->ApplyDropShadow(dot, {0, 0, 3, 3}, {0, 0}, black, 0, 0, 4, 45, 1, true, false, false);
    EXPECT_EQ(At(*inner, 1, 1), black);
    EXPECT_EQ(At(*inner, 4, 4), 0u);
    // Huge distances move the shadow out of sight instead of wrapping around.
    auto far = std::make_shared<SwfBitmapSurface>(8, 8, true, 0);
    far->ApplyDropShadow(dot, {0, 0, 3, 3}, {0, 0}, black, 0, 0, 3.0e9f, 0, 1, false, true, false);
    EXPECT_EQ(far->EnsurePixels(), std::vector<uint32_t>(64, 0u));
}

TEST(ProcessorFilters, PartialShadowAlphaReplacesOpaqueAndBlendsTransparentDestinations) {
    auto dot = SurfaceOf(1, 1, true, [](int, int) { return Stored(0, 0, 0, 255); });
    for (bool transparent : {true, false}) {
        auto destination = SurfaceOf(1, 1, transparent, [](int, int) { return Stored(200, 100, 50, 255); });
        destination->ApplyGlow(dot, {0, 0, 1, 1}, {0, 0}, Stored(0, 0, 255, 128), 0, 0, 1, false, true);
        const uint32_t glowAlpha = uint32_t(std::min(255.0f, 255.0f / 255.0f * (128.0f / 255.0f) * 1.0f * 255.0f));
        const uint32_t glow = Stored(0, 0, 255, glowAlpha);
        EXPECT_EQ(At(*destination, 0, 0),
                  transparent ? PixelFormat::BlendOverStraight(glow, Stored(200, 100, 50, 255), true)
                              : Stored(0, 0, 255, 255));
    }
}

TEST(ProcessorFilters, BevelPlacesHighlightAndShadowOppositely) {
    auto source = Blob(7, 7);
    const uint32_t light = Stored(255, 255, 255, 255), dark = Stored(0, 0, 0, 180);
    auto destination = std::make_shared<SwfBitmapSurface>(7, 7, true, 0);
    destination->ApplyBevel(source, {0, 0, 7, 7}, {0, 0}, light, dark, 2, 2, 1, 0, 1.5f, true);
    const std::vector<uint32_t> r = Region(*source);
    const std::vector<uint32_t> blurred = NaiveBoxBlur(r, 7, 7, 1, 1);
    std::vector<uint32_t> expected(49, 0u);
    auto alpha = [&](uint32_t color, size_t i) {
        const float v = float(A(color)) / 255.0f * (float(A(blurred[i])) / 255.0f * 1.5f) * 255.0f * (float(A(r[i])) / 255.0f);
        return uint32_t(std::min(255.0f, v));
    };
    for (int pass = 0; pass < 2; ++pass) {
        const int shift = pass == 0 ? 1 : -1;
        const uint32_t color = pass == 0 ? light : dark;
        for (int y = 0; y < 7; ++y) {
            for (int x = 0; x < 7; ++x) {
                const int tx = x + shift;
                if (tx < 0 || tx >= 7) continue;
                const size_t i = size_t(y * 7 + x);
                expected[size_t(y * 7 + tx)] =
                    ReferenceComposite((color & 0xFFFFFFu) | alpha(color, i) << 24, expected[size_t(y * 7 + tx)], true);
            }
        }
    }
    EXPECT_EQ(Region(*destination), expected);
}

TEST(ProcessorFilters, ColorMatrixAppliesRowsToScriptVisibleValues) {
    const std::vector<float> identity = {1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0};
    const std::vector<float> mix = {0.5f, 0.25f, 0, 0, 10, 0, 0, 2, 0, -20, -1, 0, 0, 1, 0, 0.1f, 0.2f, 0.3f, 0.4f, 0};
    for (bool transparentTarget : {true, false}) {
        for (const auto* m : {&identity, &mix}) {
            auto source = SurfaceOf(4, 4, true, [](int x, int y) { return Sample(x * 5 + y); });
            auto destination = std::make_shared<SwfBitmapSurface>(4, 4, transparentTarget, 0);
            destination->ApplyColorMatrix(source, {1, 0, 3, 4}, {0, 1}, *m);
            for (int y = 0; y < 4; ++y) {
                for (int x = 0; x < 4; ++x) {
                    if (x > 2 || y < 1) {
                        EXPECT_EQ(At(*destination, x, y), transparentTarget ? 0u : 0xFF000000u);
                        continue;
                    }
                    const uint32_t word = At(*source, x + 1, y - 1);
                    const uint32_t v = A(word) < 255 ? PixelFormat::RoundTripStored(word) : PixelFormat::SwapRedBlue(word);
                    const float in[4] = {float(v >> 16 & 0xFF), float(v >> 8 & 0xFF), float(v & 0xFF), float(v >> 24)};
                    uint32_t out[4];
                    for (int row = 0; row < 4; ++row) {
                        const float* f = m->data() + row * 5;
                        const float sum = in[0] * f[0] + in[1] * f[1] + in[2] * f[2] + in[3] * f[3] + f[4];
                        out[row] = sum > 0 ? (sum >= 255 ? 255 : uint32_t(sum)) : 0;
                    }
                    if (!transparentTarget) out[3] = 255;
                    EXPECT_EQ(At(*destination, x, y), Stored(out[0], out[1], out[2], out[3])) << x << "," << y;
                }
            }
        }
    }
    auto destination = std::make_shared<SwfBitmapSurface>(2, 2, true, 0);
    const uint32_t before = destination->Version();
    destination->ApplyColorMatrix(destination, {0, 0, 2, 2}, {0, 0}, std::vector<float>(19, 1.0f));
    EXPECT_EQ(destination->Version(), before);
}

TEST(ProcessorFilters, ConvolutionAveragesWithMissingTapsCountingZero) {
    auto source = SurfaceOf(4, 3, true, [](int x, int y) { return Sample(x + 4 * y); });
    const std::vector<float> ones(9, 1.0f);
    const struct {
        float divisor, bias;
        bool preserveAlpha, clamp;
    } cases[] = {{9, 0, false, false}, {0, 0, false, true}, {9, 20, true, false}, {-3, 1.5f, false, true}};
    for (const auto& c : cases) {
        auto destination = std::make_shared<SwfBitmapSurface>(4, 3, true, 0);
        destination->ApplyConvolution(source, {0, 0, 4, 3}, {0, 0}, ones, 3, 3, c.divisor, c.bias, c.preserveAlpha,
                                      c.clamp);
        const float divisor = c.divisor == 0 ? 1 : c.divisor;
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 4; ++x) {
                float sum[4] = {0, 0, 0, 0};
                for (int i = -1; i <= 1; ++i) {
                    for (int j = -1; j <= 1; ++j) {
                        int sx = x + j, sy = y + i;
                        if (c.clamp) {
                            sx = std::clamp(sx, 0, 3), sy = std::clamp(sy, 0, 2);
                        } else if (sx < 0 || sy < 0 || sx > 3 || sy > 2) {
                            continue;
                        }
                        const uint32_t word = Sample(sx + 4 * sy);
                        for (int ch = 0; ch < 4; ++ch) sum[ch] += float(word >> (8 * ch) & 0xFF);
                    }
                }
                uint32_t out[4];
                for (int ch = 0; ch < 4; ++ch) {
                    const float v = sum[ch] / divisor + c.bias;
                    out[ch] = v > 0 ? (v >= 255 ? 255 : uint32_t(v)) : 0;
                }
                if (c.preserveAlpha) out[3] = A(Sample(x + 4 * y));
                EXPECT_EQ(At(*destination, x, y), Stored(out[0], out[1], out[2], out[3])) << x << "," << y;
            }
        }
    }
}

TEST(ProcessorFilters, ConvolutionWithAShortMatrixStopsAtTheFirstMissingTap) {
    auto source = SurfaceOf(3, 3, true, [](int, int) { return Stored(90, 90, 90, 255); });
    auto destination = std::make_shared<SwfBitmapSurface>(3, 3, true, 0);
    const uint32_t before = destination->Version();
    try {
        // The first position already uses the tap at index 8, which the matrix lacks.
        destination->ApplyConvolution(source, {0, 0, 3, 3}, {0, 0}, std::vector<float>(8, 1.0f), 3, 3, 1, 0, false, false);
        ADD_FAILURE() << "no error";
    } catch (const IndexOutOfRangeException& e) {
        EXPECT_STREQ(e.what(), "Index was outside the bounds of the array.");
    }
    EXPECT_EQ(destination->Version(), before);
    // Taps outside the image are skipped without reading the matrix.
    auto line = SurfaceOf(3, 1, true, [](int x, int) { return Stored(uint32_t(x) * 50, 0, 0, 255); });
    auto out = std::make_shared<SwfBitmapSurface>(3, 1, true, 0);
    out->ApplyConvolution(line, {0, 0, 3, 1}, {0, 0}, {0, 1, 0}, 1, 3, 1, 0, false, false);
    EXPECT_EQ(At(*out, 2, 0), Stored(100, 0, 0, 255));
    // Huge matrix sizes with a short matrix fail fast instead of looping.
    EXPECT_THROW(out->ApplyConvolution(line, {0, 0, 3, 1}, {0, 0}, {1}, INT32_MAX, INT32_MAX, 1, 0, false, true),
                 IndexOutOfRangeException);
}

TEST(ProcessorFilters, OtherFiltersRenderAScratchBitmapThroughTheDrawHook) {
    auto source = SurfaceOf(6, 5, true, [](int x, int y) { return Sample(x + 6 * y) | 0xFF000000u; });
    auto filter = std::make_shared<DisplayFilter>();
    int calls = 0;
    // Stands in for the renderer: checks what it is handed and draws the bitmap one
    // pixel to the right, as a filter that moves pixels would.
    const SwfBitmapSurface::DrawHook hook = [&](DisplayObject* object, const std::shared_ptr<SwfBitmapSurface>& target,
                                                const SwfMatrix& matrix, const ColorTransform& ct) {
        ++calls;
        EXPECT_TRUE(matrix == SwfMatrix{});
        EXPECT_TRUE(ct.IsIdentity());
        DisplayObjectContainer* holder = object->AsContainer();
        ASSERT_NE(holder, nullptr);
        ASSERT_EQ(holder->GetNumChildren(), 1u);
        auto* bitmap = dynamic_cast<BitmapObject*>(holder->GetChildAt(0));
        ASSERT_NE(bitmap, nullptr);
        EXPECT_FALSE(bitmap->smoothing);
        ASSERT_EQ(bitmap->filters.size(), 1u);
        EXPECT_EQ(bitmap->filters[0], filter);
        const auto& shown = bitmap->GetShownSurface();
        EXPECT_EQ(shown->Width(), 3);
        EXPECT_EQ(shown->Height(), 2);
        target->CopyPixels(shown, {0, 0, 2, 2}, {1, 0});
    };
    auto destination = std::make_shared<SwfBitmapSurface>(6, 5, true, 0);
    // The rectangle starts left of the source: its clipped part lands one column in.
    destination->ApplyFilterThroughRenderer(source, {-1, 1, 4, 2}, {2, 2}, filter, hook);
    EXPECT_EQ(calls, 1);
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 6; ++x) {
            uint32_t expected = 0;
            if (y >= 2 && y < 4 && x == 4) expected = Sample(0 + 6 * (y - 1)) | 0xFF000000u;
            if (y >= 2 && y < 4 && x == 5) expected = Sample(1 + 6 * (y - 1)) | 0xFF000000u;
            EXPECT_EQ(At(*destination, x, y), expected) << x << "," << y;
        }
    }
    destination->ApplyFilterThroughRenderer(source, {7, 0, 2, 2}, {0, 0}, filter, hook);
    destination->ApplyFilterThroughRenderer(source, {0, 0, 2, 2}, {0, 0}, nullptr, hook);
    EXPECT_EQ(calls, 1);
}
