#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "gfx/Matrix4x4.h"
#include "gfx/gl/DrawCalls.h"
#include "gfx/gl/RenderTargets.h"
#include "gfx/shaders/UtilityPrograms.h"
#include "tests/gfx/glutility/UtilityFixture.h"

namespace {

using namespace GlUtilityTest;

struct Settings {
    double taps = 1;
    double sharpen = 0;
    bool flipY = false;
    bool encodeLinear = false;
};

using Rgba = std::array<double, 4>;

Rgba Sample(const Image& image, double u, double v)
{
    const Color32 c = image.At(u, v);
    return {c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0};
}

// The documented screen pixel: one sample, or the mean of n x n taps spread
// over one destination pixel.
Rgba ScreenPixel(const Image& image, const Settings& s, double u, double v, double dx, double dy)
{
    if (s.taps < 1.5) return Sample(image, u, v);
    Rgba sum{};
    for (int y = 0; y < 4 && y < s.taps; ++y)
        for (int x = 0; x < 4 && x < s.taps; ++x) {
            const Rgba t = Sample(image, u + ((x + 0.5) / s.taps - 0.5) * dx, v + ((y + 0.5) / s.taps - 0.5) * dy);
            for (int k = 0; k < 4; ++k) sum[static_cast<size_t>(k)] += t[static_cast<size_t>(k)];
        }
    for (double& k : sum) k /= s.taps * s.taps;
    return sum;
}

Color32 Expected(const Image& image, const Settings& s, int32_t x, int32_t y, int32_t width, int32_t height)
{
    const double dx = 1.0 / width, dy = 1.0 / height;
    const double u = CentreU(x, width);
    double v = CentreU(y, height);
    if (s.flipY) v = 1.0 - v;
    Rgba colour = Sample(image, u, v);
    if (s.sharpen > 0) {
        const Rgba c = ScreenPixel(image, s, u, v, dx, dy);
        const Rgba n = ScreenPixel(image, s, u, v - dy, dx, dy);
        const Rgba so = ScreenPixel(image, s, u, v + dy, dx, dy);
        const Rgba w = ScreenPixel(image, s, u - dx, v, dx, dy);
        const Rgba e = ScreenPixel(image, s, u + dx, v, dx, dy);
        for (size_t k = 0; k < 3; ++k) {
            const double low = std::min({c[k], n[k], so[k], w[k], e[k]});
            const double high = std::max({c[k], n[k], so[k], w[k], e[k]});
            const double amount = std::sqrt(Saturate(std::min(low, 1.0 - high) / std::max(high, 1.0 / 1024.0)));
            const double weight = amount * (-1.0 / Mix(8.0, 5.0, s.sharpen));
            colour[k] = Saturate((c[k] + (n[k] + so[k] + w[k] + e[k]) * weight) / (1.0 + 4.0 * weight));
        }
    } else if (s.taps > 1.5) {
        const Rgba c = ScreenPixel(image, s, u, v, dx, dy);
        for (size_t k = 0; k < 3; ++k) colour[k] = c[k];
    }
    if (s.encodeLinear) {
        for (size_t k = 0; k < 3; ++k) {
            const double c = Saturate(colour[k]);
            colour[k] = c <= 0.04045 ? c / 12.92 : std::pow((std::max(c, 0.04045) + 0.055) / 1.055, 2.4);
        }
    }
    return Color32{ToByte(colour[0]), ToByte(colour[1]), ToByte(colour[2]), ToByte(colour[3])};
}

Color32 MidRange(int32_t x, int32_t y)
{
    return Color32{Scatter(x, y, 1, 30, 225), Scatter(x, y, 2, 30, 225), Scatter(x, y, 3, 30, 225),
                   Scatter(x, y, 4, 60, 255)};
}

// With an even ratio the centre of a destination pixel falls on a texel
// corner, where a point sample may take any of four texels: alpha (the one
// plain sample) is then made the same across each block. With an odd ratio
// the centre is a texel centre and alpha varies freely.
Pattern BlockAlpha(int32_t ratio)
{
    return [ratio](int32_t x, int32_t y) {
        Color32 c = MidRange(x, y);
        if (ratio % 2 == 0) c.a = Scatter(x / ratio, y / ratio, 4, 60, 255);
        return c;
    };
}

class PresentationCopyTest : public UtilityFixture {
protected:
    void Present(Gfx::Texture& source, const Settings& s)
    {
        auto material = MaterialOf(Gfx::kPresentationCopyShaderName);
        ASSERT_NE(material, nullptr);
        material->SetTexture(Gfx::Shader::PropertyToID("_MainTex"), &source);
        SetFloat(*material, "_Taps", s.taps);
        SetFloat(*material, "_Sharpen", s.sharpen);
        SetFloat(*material, "_FlipY", s.flipY ? 1 : 0);
        SetFloat(*material, "_EncodeLinear", s.encodeLinear ? 1 : 0);
        SetVector(*material, "_DestTexel", 1.0 / width_, 1.0 / height_, 0, 0);
        Gfx::OpenGl::Graphics::SetRenderTarget(target_.get());
        Gfx::OpenGl::Graphics::SetViewport(0, 0, static_cast<float>(width_), static_cast<float>(height_));
        ASSERT_TRUE(material->SetPass(0, nullptr, Matrix4x4::Identity()));
        Gfx::OpenGl::Graphics::DrawProceduralNow(Gfx::MeshTopology::Triangles, 3);
    }
};

TEST_F(PresentationCopyTest, OneTapWithoutSharpeningIsAPlainCopyAndFlipYReversesTheRows)
{
    const Image image = MakeImage(7, 5, MidRange);
    auto source = Upload(image);
    for (const bool flip : {false, true}) {
        MakeCanvas(7, 5);
        Present(*source, Settings{1, 0, flip, false});
        ExpectPicture(Read(), 7, 5, [&](int32_t x, int32_t y) {
            return image.texels[static_cast<size_t>(flip ? 4 - y : y) * 7 + static_cast<size_t>(x)];
        });
    }
}

TEST_F(PresentationCopyTest, TheDocumentedDefaultsCopyWithoutAnyUniformSet)
{
    const Image image = MakeImage(4, 3, MidRange);
    auto source = Upload(image);
    MakeCanvas(4, 3);
    auto material = MaterialOf(Gfx::kPresentationCopyShaderName);
    material->SetTexture(Gfx::Shader::PropertyToID("_MainTex"), source.get());
    Gfx::OpenGl::Graphics::SetRenderTarget(target_.get());
    ASSERT_TRUE(material->SetPass(0, nullptr, Matrix4x4::Identity()));
    Gfx::OpenGl::Graphics::DrawProceduralNow(Gfx::MeshTopology::Triangles, 3);
    ExpectPicture(Read(), 4, 3, [&](int32_t x, int32_t y) { return image.texels[static_cast<size_t>(y) * 4 + x]; });
}

struct Case {
    const char* what;
    int32_t ratio;  // source pixels per destination pixel along each axis
    Settings settings;
    int tolerance;
};

TEST_F(PresentationCopyTest, TapsSharpeningAndLinearEncodingFollowTheDocumentedArithmetic)
{
    const Case cases[] = {
        {"two taps average each 2x2 block", 2, {2, 0, false, false}, 1},
        {"three taps average each 3x3 block", 3, {3, 0, false, false}, 1},
        {"four taps average each 4x4 block", 4, {4, 0, false, false}, 1},
        {"sharpening one tap", 1, {1, 0.8, false, false}, 1},
        {"sharpening two taps, flipped", 2, {2, 0.8, true, false}, 1},
        {"a gentler sharpening", 1, {1, 0.3, false, false}, 1},
        {"linear encoding", 1, {1, 0, false, true}, 1},
        {"everything", 2, {2, 0.8, true, true}, 1},
    };
    constexpr int32_t kWidth = 6, kHeight = 5;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Image image = MakeImage(kWidth * c.ratio, kHeight * c.ratio, BlockAlpha(c.ratio));
        auto source = Upload(image);
        MakeCanvas(kWidth, kHeight);
        Present(*source, c.settings);
        const auto expected = [&](int32_t x, int32_t y) { return Expected(image, c.settings, x, y, kWidth, kHeight); };
        ExpectPicture(Read(), kWidth, kHeight, expected, c.tolerance);

        // The case must tell the feature from a plain copy of the nearest texel.
        Settings plain = c.settings;
        plain.taps = 1;
        plain.sharpen = 0;
        int differing = 0;
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x)
                if (!Near(expected(x, y), Expected(image, plain, x, y, kWidth, kHeight), 3) ||
                    (c.settings.encodeLinear && !Near(expected(x, y), image.At(CentreU(x, kWidth), CentreU(y, kHeight)), 3)))
                    ++differing;
        EXPECT_GT(differing, kWidth * kHeight / 2);
    }
}

TEST_F(PresentationCopyTest, TwoTapsTakeTheMeanOfFourSamplesAQuarterPixelAroundTheCentre)
{
    // Two source columns per destination pixel, made of known values.
    const Image image = MakeImage(4, 2, [](int32_t x, int32_t y) {
        const uint8_t values[2][4] = {{0, 100, 40, 200}, {20, 80, 60, 252}};
        const uint8_t v = values[y][x];
        return Color32{v, static_cast<uint8_t>(255 - v), 10, 255};
    });
    auto source = Upload(image);
    MakeCanvas(2, 1);
    Present(*source, Settings{2, 0, false, false});
    const std::vector<Color32> pixels = Read();
    // (0 + 100 + 20 + 80) / 4 = 50 and (40 + 200 + 60 + 252) / 4 = 138.
    EXPECT_TRUE(Near(pixels[0], Color32{50, 205, 10, 255})) << Text(pixels[0]);
    EXPECT_TRUE(Near(pixels[1], Color32{138, 117, 10, 255})) << Text(pixels[1]);
}

}  // namespace

namespace {

using namespace GlUtilityTest;

TEST_F(PresentationCopyTest, OutOfRangeTapsAndSharpeningActAsTheNearestAllowedValue)
{
    // Without the limits, six taps would sum 16 samples over 36, 2.4 taps 9
    // over 5.76, and a strength of 1.4 would divide by a zero or negative
    // denominator.
    struct Case {
        const char* what;
        double taps, sharpen;  // as passed
        int32_t ratio;
        Settings as;  // the allowed settings they act as
    };
    const Case cases[] = {
        {"six taps act as four", 6, 0, 4, {4, 0, false, false}},
        {"2.4 taps act as two", 2.4, 0, 2, {2, 0, false, false}},
        {"1.6 taps act as two", 1.6, 0, 2, {2, 0, false, false}},
        {"strength 1.4 acts as 1", 1, 1.4, 1, {1, 1, false, false}},
    };
    constexpr int32_t kWidth = 6, kHeight = 5;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Image image = MakeImage(kWidth * c.ratio, kHeight * c.ratio, BlockAlpha(c.ratio));
        auto source = Upload(image);
        MakeCanvas(kWidth, kHeight);
        Present(*source, Settings{c.taps, c.sharpen, false, false});
        ExpectPicture(Read(), kWidth, kHeight,
                      [&](int32_t x, int32_t y) { return Expected(image, c.as, x, y, kWidth, kHeight); }, 1);
    }
}

}  // namespace
