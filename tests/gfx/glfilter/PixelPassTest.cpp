// The passes that work on one image pixel by pixel or along one axis: blur,
// colour matrix, alpha mask, and the two layer passes (composite and
// destination blend) under the stencil.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "tests/gfx/glfilter/FilterFixture.h"

namespace {

using namespace GlFilterTest;

// Distinct bytes per pixel and channel, so a misplaced tap shows.
Image Varied(int32_t width, int32_t height)
{
    return MakeImage(width, height, [](int32_t x, int32_t y) {
        return Color32{static_cast<uint8_t>((x * 53 + y * 29 + 11) % 256), static_cast<uint8_t>((x * 17 + y * 71 + 5) % 256),
                       static_cast<uint8_t>((x * 97 + y * 13 + 200) % 256), static_cast<uint8_t>((x * 31 + y * 41 + 90) % 256)};
    });
}

class PixelPass : public FilterFixture {};

TEST_F(PixelPass, BlurAveragesABoxAlongOneAxisAndCutsToEightBitSteps)
{
    struct Case {
        double size;
        int32_t dx, dy;
    };
    // 1 and below copy; even widths take two half-weighted end pixels; 300 is 255.
    const Case cases[] = {{0.5, 1, 0}, {1, 1, 0}, {2, 1, 0}, {3, 1, 0}, {4, 0, 1}, {5, 0, 1}, {2.5, 1, 0}, {300, 1, 0}, {7, 0, 1}};
    const Image image = Varied(9, 5);
    auto source = Upload(image);
    SetSourceSize(image.width, image.height);
    for (const Case& c : cases) {
        SetFloat("_BlurSize", c.size);
        SetVector("_BlurDirection", c.dx, c.dy);
        const auto pixels = Run(Gfx::kFilterPassBlur, source.get(), image.width, image.height);
        const double full = std::clamp(c.size, 1.0, 255.0);
        const double radius = (full - 1) * 0.5;
        ExpectImage(pixels, image.width, image.height,
                    [&](int32_t x, int32_t y) {
                        Rgba total = image.Get(x, y);
                        double weights = 1;
                        for (int tap = 1; tap <= 127; ++tap) {
                            const double w = Clamp01(radius - (tap - 1));
                            if (w <= 0) break;
                            total = total + (image.Get(x - tap * c.dx, y - tap * c.dy) + image.Get(x + tap * c.dx, y + tap * c.dy)) * w;
                            weights += 2 * w;
                        }
                        // Byte sums with half weights are exact in double; only the division rounds.
                        const Rgba bytes = total * (255.0 / weights);
                        auto cut = [](double v) { return std::floor(v + 1e-9) / 255.0; };
                        return Rgba{cut(bytes.r), cut(bytes.g), cut(bytes.b), cut(bytes.a)};
                    },
                    0, "blur size " + std::to_string(c.size));
    }
}

TEST_F(PixelPass, BlurOfAFlatColourGivesThatColourBackAtEveryWidth)
{
    const Color32 flat{100, 7, 254, 173};
    const Image image = MakeImage(6, 3, [&](int32_t, int32_t) { return flat; });
    auto source = Upload(image);
    SetSourceSize(6, 3);
    for (double size : {3.0, 6.0, 7.0, 100.0, 255.0}) {
        SetFloat("_BlurSize", size);
        SetVector("_BlurDirection", 1, 0);
        const auto pixels = Run(Gfx::kFilterPassBlur, source.get(), 6, 3);
        for (const Color32& p : pixels) ASSERT_TRUE(Near(p, flat, 0)) << size << ": " << Text(p);
    }
}

TEST_F(PixelPass, BlurNeverRoundsAHalfStepUp)
{
    // Width 2 over 255, 0, 255, 0: every pixel averages to 127.5 (or 191.25 at the ends).
    const Image image = MakeImage(4, 1, [](int32_t x, int32_t) {
        const uint8_t v = x % 2 == 0 ? 255 : 0;
        return Color32{v, v, v, v};
    });
    auto source = Upload(image);
    SetSourceSize(4, 1);
    SetFloat("_BlurSize", 2);
    SetVector("_BlurDirection", 1, 0);
    const auto pixels = Run(Gfx::kFilterPassBlur, source.get(), 4, 1);
    EXPECT_EQ(pixels[1].r, 127);
    EXPECT_EQ(pixels[2].a, 127);
    EXPECT_EQ(pixels[3].g, 63);  // (0 + 0 + 255 / 2) / 2 = 63.75 at the clamped right end
}

TEST_F(PixelPass, ColorMatrixWorksOnStraightColourAndPremultipliesTheResult)
{
    struct Case {
        const char* label;
        std::array<std::array<double, 4>, 4> rows;
        std::array<double, 4> offset;
        bool keepClear;
    };
    const Case cases[] = {
        {"identity with offsets", {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}}, {0.1, -0.2, 0, 0}, false},
        {"swap and halve alpha", {{{0, 0, 1, 0}, {1, 0, 0, 0}, {0.3, 0.6, 0.1, 0}, {0, 0, 0, 0.5}}}, {0, 0, 0, 0}, true},
        {"transparent stays clear", {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}}, {0.2, 0.4, 0.6, 0.5}, true},
        {"transparent takes offsets", {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}}, {0.2, 0.4, 0.6, 0.5}, false},
        {"alpha from red", {{{2, 0, 0, 0}, {0, 1, 0, 0.5}, {0, 0, -1, 1}, {1, 0, 0, 0}}}, {0, 0, 0, 0.1}, false},
    };
    // Premultiplied pixels, one fully transparent.
    const Image image = MakeImage(3, 2, [](int32_t x, int32_t y) {
        const Color32 pixels[] = {{0, 0, 0, 0}, {100, 50, 20, 128}, {255, 0, 128, 255},
                                  {10, 200, 30, 200}, {3, 2, 1, 4}, {60, 60, 0, 90}};
        return pixels[y * 3 + x];
    });
    auto source = Upload(image);
    for (const Case& c : cases) {
        for (int i = 0; i < 4; ++i) {
            const std::string name = "_ColorMatrix" + std::to_string(i);
            SetVector(name.c_str(), c.rows[i][0], c.rows[i][1], c.rows[i][2], c.rows[i][3]);
        }
        SetVector("_ColorMatrixOffset", c.offset[0], c.offset[1], c.offset[2], c.offset[3]);
        SetFloat("_ColorMatrixKeepClear", c.keepClear ? 1 : 0);
        const auto pixels = Run(Gfx::kFilterPassColorMatrix, source.get(), 3, 2, Color32{9, 9, 9, 9});
        ExpectImage(pixels, 3, 2,
                    [&](int32_t x, int32_t y) {
                        const Rgba p = image.Get(x, y);
                        if (c.keepClear && p.a <= 0) return Rgba{};
                        const Rgba s = Straight(p);
                        const double in[4] = {s.r, s.g, s.b, s.a};
                        double out[4];
                        for (int row = 0; row < 4; ++row) {
                            out[row] = c.offset[row];
                            for (int k = 0; k < 4; ++k) out[row] += c.rows[row][k] * in[k];
                        }
                        return Premultiply(Rgba{out[0], out[1], out[2], out[3]});
                    },
                    1, c.label);
    }
}

TEST_F(PixelPass, AlphaMaskScalesBytesByTheMaskAlphaAsAnEightBitShift)
{
    const uint8_t maskAlpha[] = {0, 128, 255, 1, 64, 200, 254, 127};
    const Image image = MakeImage(8, 2, [](int32_t x, int32_t y) {
        return y == 0 ? Color32{200, 255, 17, 255} : Color32{static_cast<uint8_t>(x * 30), 99, 1, static_cast<uint8_t>(250 - x)};
    });
    const Image mask = MakeImage(8, 2, [&](int32_t x, int32_t y) {
        return Color32{0, 0, 0, maskAlpha[(x + y * 3) % 8]};
    });
    auto source = Upload(image);
    auto maskTexture = Upload(mask);
    SetTexture("_AuxTex", maskTexture);
    const auto pixels = Run(Gfx::kFilterPassAlphaMask, source.get(), 8, 2);
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 8; ++x) {
            const int a = mask.At(x, y).a;
            const Color32 c = image.At(x, y);
            auto scale = [a](int v) { return static_cast<uint8_t>(a == 255 ? v : (v * a) >> 8); };
            const Color32 want{scale(c.r), scale(c.g), scale(c.b), scale(c.a)};
            const Color32 got = pixels[static_cast<size_t>(y) * 8 + x];
            EXPECT_TRUE(Near(got, want, 0)) << "(" << x << ", " << y << ") " << Text(got) << " vs " << Text(want);
        }
    // Mask alpha 128 turns 200 into 100 and 255 into 127 (pixel (1, 0)).
    EXPECT_EQ(pixels[1].r, 100);
    EXPECT_EQ(pixels[1].g, 127);
}

TEST_F(PixelPass, CompositeBlendsByThePropertiesAndInvertDrawsCoverageInWhite)
{
    struct Case {
        const char* label;
        int src, dst;       // colour factors (alpha factors the same)
        double invert;
        int colourMask;
    };
    const Case cases[] = {
        {"premultiplied over", 1, 10, 0, 15},
        {"additive", 1, 1, 0, 15},
        {"invert", 4, 10, 1, 15},
        {"red and alpha only", 1, 10, 0, 8 | 1},
        {"multiply", 2, 10, 0, 15},
    };
    const Image layer = MakeImage(4, 2, [](int32_t x, int32_t y) {
        const Color32 pixels[] = {{0, 0, 0, 0}, {100, 50, 20, 128}, {255, 0, 128, 255}, {10, 200, 30, 200},
                                  {3, 2, 1, 4}, {60, 60, 0, 90},   {0, 0, 0, 255},     {120, 120, 120, 120}};
        return pixels[y * 4 + x];
    });
    const Color32 back{40, 160, 220, 200};
    auto source = Upload(layer);
    for (const Case& c : cases) {
        SetFloat("_SrcBlend", c.src);
        SetFloat("_DstBlend", c.dst);
        SetFloat("_SrcBlendA", c.src);
        SetFloat("_DstBlendA", c.dst);
        SetFloat("_InvertMode", c.invert);
        SetFloat("_ColorMask", c.colourMask);
        const auto pixels = Run(Gfx::kFilterPassComposite, source.get(), 4, 2, back);
        const Rgba d = FromBytes(back);
        ExpectImage(pixels, 4, 2,
                    [&](int32_t x, int32_t y) {
                        Rgba s = layer.Get(x, y);
                        if (c.invert > 0.5) s = Rgba{s.a, s.a, s.a, s.a};
                        const double sv[4] = {s.r, s.g, s.b, s.a}, dv[4] = {d.r, d.g, d.b, d.a};
                        double out[4];
                        for (int k = 0; k < 4; ++k) {
                            auto factor = [&](int code) {
                                switch (code) {
                                case 0: return 0.0;
                                case 1: return 1.0;
                                case 2: return dv[k];
                                case 4: return 1.0 - dv[k];
                                case 10: return 1.0 - sv[3];
                                default: ADD_FAILURE() << "factor " << code; return 0.0;
                                }
                            };
                            out[k] = Clamp01(sv[k] * factor(c.src) + dv[k] * factor(c.dst));
                            if ((c.colourMask & (8 >> k)) == 0) out[k] = dv[k];
                        }
                        return Rgba{out[0], out[1], out[2], out[3]};
                    },
                    1, c.label);
    }
}

class LayerPass : public FilterFixture {};

// Both layer passes test the stencil by their properties: a failing
// comparison leaves the target alone, the pass operation writes the
// reference, and a colour mask of 0 writes no colour.
TEST_F(LayerPass, CompositeAndDestinationBlendDrawOnlyWhereTheStencilPasses)
{
    const Image layer = MakeImage(3, 1, [](int32_t x, int32_t) {
        const Color32 pixels[] = {{100, 50, 20, 128}, {250, 10, 128, 255}, {0, 0, 0, 0}};
        return pixels[x];
    });
    const Image clear = MakeImage(3, 1, [](int32_t, int32_t) { return Color32{0, 0, 0, 0}; });
    auto source = Upload(layer);
    SetTexture("_DstCopyTex", Upload(clear));
    SetVector("_DstCopySize", 3, 1);
    const Color32 back{40, 160, 220, 255};
    for (int32_t pass : {Gfx::kFilterPassComposite, Gfx::kFilterPassBlendDestination}) {
        const std::string label = pass == Gfx::kFilterPassComposite ? "composite" : "destination blend";
        auto target = GlBlitTest::MakeTarget(3, 1, 1, 24);
        Gfx::OpenGl::Graphics::SetRenderTarget(target.get());
        Gfx::OpenGl::GL::Clear(Gfx::OpenGl::ClearColor | Gfx::OpenGl::ClearStencil,
                               Gfx::Color{back.r / 255.0f, back.g / 255.0f, back.b / 255.0f, 1}, 1.0f, 0);
        auto draw = [&](double compare, double op, double mask) {
            SetFloat("_StencilComp", compare);
            SetFloat("_StencilOp", op);
            SetFloat("_StencilRef", 1);
            SetFloat("_ColorMask", mask);
            Gfx::OpenGl::Graphics::BlitWithMaterial(source.get(), target.get(), *material_, pass);
            return GlBlitTest::ReadAll(*target);
        };
        for (const Color32& p : draw(3, 0, 15)) EXPECT_TRUE(Near(p, back, 0)) << label << " equal 1 over 0: " << Text(p);
        for (const Color32& p : draw(8, 2, 0)) EXPECT_TRUE(Near(p, back, 0)) << label << " mask 0: " << Text(p);
        const auto drawn = draw(3, 0, 15);
        for (int32_t x = 0; x < 3; ++x) {
            const Rgba s = layer.Get(x, 0), d = FromBytes(back);
            // Over for the composite; the source itself over a transparent destination copy.
            const Rgba want = pass == Gfx::kFilterPassComposite ? s + d * (1 - s.a) : s;
            EXPECT_TRUE(Near(drawn[x], ToBytes(want), 1)) << label << " (" << x << "): " << Text(drawn[x]);
        }
    }
}

}  // namespace
