// The passes that read around or away from the pixel: convolution,
// displacement map, the destination blends, and reads past the edge of an
// image that fills only part of a pooled temporary.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "gfx/RenderTexture.h"
#include "tests/gfx/glfilter/FilterFixture.h"

namespace {

using namespace GlFilterTest;

Image PremultipliedSource(int32_t width, int32_t height)
{
    return MakeImage(width, height, [](int32_t x, int32_t y) {
        const int a = (x * 67 + y * 101 + 40) % 256;
        return Color32{static_cast<uint8_t>(a * ((x * 90 + 30) % 256) / 255), static_cast<uint8_t>(a * ((y * 70 + 200) % 256) / 255),
                       static_cast<uint8_t>(a * ((x * y * 50 + 80) % 256) / 255), static_cast<uint8_t>(a)};
    });
}

class SamplingPass : public FilterFixture {};

TEST_F(SamplingPass, ConvolutionWeighsStraightNeighboursWithTopRowFirstKernels)
{
    struct Case {
        const char* label;
        int32_t width, height, count;
        std::vector<float> weights;  // row 0 is the top row
        double divisor, bias;
        bool clamp, preserveAlpha;
    };
    const Case cases[] = {
        {"3x3 with default colour outside", 3, 3, 9, {1, 2, 0, -1, 3, 0.5f, 0, 1, -2}, 4, 0.1, false, false},
        {"3x3 clamped to the edge", 3, 3, 9, {1, 2, 0, -1, 3, 0.5f, 0, 1, -2}, 4, 0.1, true, false},
        {"row kernel, divisor 0 acts as 1", 3, 1, 3, {0.25f, 0.5f, 0.5f}, 0, -0.05, true, true},
        {"column kernel", 1, 3, 3, {1, 0, 0}, 1, 0, false, false},
        {"only the first entries count", 3, 3, 4, {0.5f, 0.5f, 0.5f, 0.5f, 9, 9, 9, 9, 9}, 1, 0, true, false},
        {"single centre weight copies", 1, 1, 1, {1}, 1, 0, false, false},
    };
    const Rgba defaultColour{0.2, 0.4, 0.6, 0.5};
    const Image image = PremultipliedSource(5, 4);
    auto source = Upload(image);
    SetSourceSize(5, 4);
    SetColour("_KernelDefaultColor", defaultColour);
    for (const Case& c : cases) {
        SetTexture("_KernelTex", UploadWeights(c.width, c.height, c.weights));
        SetVector("_KernelInfo", c.width, c.height, c.count);
        SetVector("_KernelDivisorBias", c.divisor, c.bias);
        SetVector("_KernelFlags", c.clamp, c.preserveAlpha);
        const auto pixels = Run(Gfx::kFilterPassConvolution, source.get(), 5, 4);
        ExpectImage(pixels, 5, 4,
                    [&](int32_t px, int32_t py) {
                        Rgba sum;
                        for (int32_t i = 0; i < c.count; ++i) {
                            // Kernel x runs right; kernel rows run down the picture, rows here run up.
                            const int32_t sx = px + i % c.width - (c.width - 1) / 2;
                            const int32_t sy = py - (i / c.width - (c.height - 1) / 2);
                            const Rgba tap = image.Inside(sx, sy) || c.clamp ? Straight(image.Get(sx, sy)) : defaultColour;
                            sum = sum + tap * c.weights[static_cast<size_t>(i)];
                        }
                        const double divisor = c.divisor == 0 ? 1 : c.divisor;
                        Rgba result = sum * (1 / divisor) + Rgba{c.bias, c.bias, c.bias, c.bias};
                        if (c.preserveAlpha) result.a = image.Get(px, py).a;
                        return Premultiply(result);
                    },
                    1, c.label);
    }
}

TEST_F(SamplingPass, ConvolutionWithAnEmptyOrNegativeKernelSizeDrawsOnlyTheBias)
{
    const Image image = PremultipliedSource(3, 2);
    auto source = Upload(image);
    SetSourceSize(3, 2);
    SetTexture("_KernelTex", UploadWeights(3, 3, std::vector<float>(9, 1.0f)));
    SetVector("_KernelDivisorBias", 1, 0.3);
    SetVector("_KernelFlags", 0, 0);
    const std::array<double, 3> infos[] = {{0, 3, 9}, {3, 0, 9}, {3, 3, -5}, {-3, -3, 9}};
    for (const auto& info : infos) {
        SetVector("_KernelInfo", info[0], info[1], info[2]);
        const auto pixels = Run(Gfx::kFilterPassConvolution, source.get(), 3, 2);
        ExpectImage(pixels, 3, 2, [](int32_t, int32_t) { return Premultiply(Rgba{0.3, 0.3, 0.3, 0.3}); }, 1,
                    "kernel " + std::to_string(info[0]) + " x " + std::to_string(info[1]) + " count " + std::to_string(info[2]));
    }
}

// A 3 x 3 map whose upper-left corner sits at pixel (1, 0) of a 4 x 4 image;
// channel values given in Flash order (row 0 at the top).
const std::array<Color32, 9> kMap = {{
    {192, 128, 255, 64},  {64, 192, 128, 128}, {160, 96, 0, 200},
    {128, 128, 128, 128}, {0, 255, 90, 30},    {200, 60, 128, 255},
    {96, 160, 220, 100},  {255, 0, 40, 128},   {128, 200, 170, 0},
}};

double Channel(Color32 c, int code)
{
    switch (code) {
    case 1: return c.r;
    case 2: return c.g;
    case 4: return c.b;
    case 8: return c.a;
    default: return 128;
    }
}

TEST_F(SamplingPass, DisplacementMapMovesTheReadByTheMapChannelsInEveryMode)
{
    constexpr int32_t kSize = 4;
    struct Case {
        const char* label;
        int32_t mode;
        int codeX, codeY;
    };
    const Case cases[] = {
        {"wrap red green", 0, 1, 2}, {"clamp blue alpha", 1, 4, 8}, {"ignore red green", 2, 1, 2},
        {"colour green red", 3, 2, 1}, {"unknown code stays", 0, 3, 4},
    };
    const Image image = MakeImage(kSize, kSize, [](int32_t x, int32_t y) {
        return Color32{static_cast<uint8_t>(x * 60 + 10), static_cast<uint8_t>(y * 70 + 5), static_cast<uint8_t>(200 - x * y * 10), 255};
    });
    const Image map = MakeImage(3, 3, [](int32_t x, int32_t y) { return kMap[static_cast<size_t>((2 - y) * 3 + x)]; });
    auto source = Upload(image);
    SetTexture("_DisplacementMapTex", Upload(map));
    SetSourceSize(kSize, kSize);
    // 64 map units move the read by one pixel.
    const double sx = 1.0 / (64 * kSize), sy = 1.0 / (64 * kSize);
    SetVector("_DisplacementMapInfo", 3, 3, 1, 0);
    SetVector("_DisplacementScale", sx, sy, kSize, kSize);
    const Rgba colour{0.2, 0.4, 0.6, 0.5};
    SetColour("_DisplacementColor", colour);

    auto wrapped = [&](double u, double v) {
        const double px = u * kSize - 0.5, py = v * kSize - 0.5;
        const double bx = std::floor(px), by = std::floor(py);
        auto texel = [&](double x, double y) {
            const auto ix = static_cast<int32_t>(x - std::floor(x / kSize) * kSize);
            const auto iy = static_cast<int32_t>(y - std::floor(y / kSize) * kSize);
            return image.Get(ix, iy);
        };
        const double fx = px - bx, fy = py - by;
        const Rgba bottom = texel(bx, by) * (1 - fx) + texel(bx + 1, by) * fx;
        const Rgba top = texel(bx, by + 1) * (1 - fx) + texel(bx + 1, by + 1) * fx;
        return bottom * (1 - fy) + top * fy;
    };
    for (const Case& c : cases) {
        SetFloat("_DisplacementMode", c.mode);
        SetVector("_DisplacementComponents", c.codeX, c.codeY);
        const auto pixels = Run(Gfx::kFilterPassDisplacementMap, source.get(), kSize, kSize);
        ExpectImage(pixels, kSize, kSize,
                    [&](int32_t x, int32_t y) {
                        const int32_t mapX = x - 1, mapY = (kSize - 1 - y) - 0;
                        Color32 m{128, 128, 128, 128};
                        if (mapX >= 0 && mapX < 3 && mapY >= 0 && mapY < 3) m = kMap[static_cast<size_t>(mapY * 3 + mapX)];
                        const double u = (x + 0.5) / kSize, v = (y + 0.5) / kSize;
                        const double du = u + (Channel(m, c.codeX) - 128) * sx;
                        const double dv = v - (Channel(m, c.codeY) - 128) * sy;
                        const bool outside = du < 0 || dv < 0 || du > 1 || dv > 1;
                        switch (c.mode) {
                        case 0: return wrapped(du, dv);
                        case 1: return wrapped(Clamp01(du), Clamp01(dv));
                        case 2: return outside ? wrapped(u, v) : wrapped(du, dv);
                        default: return outside ? Premultiply(colour) : wrapped(du, dv);
                        }
                    },
                    1, c.label);
    }
}

TEST_F(SamplingPass, DestinationBlendsMixStraightColoursAndReplaceTheTarget)
{
    const Image src = MakeImage(4, 2, [](int32_t x, int32_t y) {
        const Color32 pixels[] = {{0, 0, 0, 0},   {100, 50, 20, 128}, {250, 10, 128, 255}, {10, 200, 30, 200},
                                  {3, 2, 1, 4},   {60, 60, 0, 90},    {90, 90, 90, 255},   {120, 30, 110, 120}};
        return pixels[y * 4 + x];
    });
    const Image dst = MakeImage(4, 2, [](int32_t x, int32_t y) {
        const Color32 pixels[] = {{40, 160, 220, 255}, {0, 0, 0, 0},    {100, 100, 100, 200}, {20, 180, 60, 255},
                                  {200, 100, 50, 255}, {70, 10, 90, 100}, {255, 128, 0, 255},   {5, 6, 7, 30}};
        return pixels[y * 4 + x];
    });
    auto source = Upload(src);
    SetTexture("_DstCopyTex", Upload(dst));
    SetVector("_DstCopySize", 4, 2);
    using Blend = double (*)(double cs, double cd);
    const std::pair<double, Blend> kinds[] = {
        {0, [](double cs, double cd) { return cd < 0.5 ? 2 * cs * cd : 1 - 2 * (1 - cs) * (1 - cd); }},
        {1, [](double cs, double cd) { return cs < 0.5 ? 2 * cs * cd : 1 - 2 * (1 - cs) * (1 - cd); }},
        {2, [](double cs, double cd) { return std::abs(cs - cd); }},
        {3, [](double cs, double cd) { return std::min(cs, cd); }},
        {4, [](double cs, double cd) { return std::max(cs, cd); }},
        {5, [](double cs, double cd) { return cs * cd; }},
        {9, [](double cs, double cd) { return cs * cd; }},
    };
    for (const auto& entry : kinds) {
        const double kind = entry.first;
        const Blend blend = entry.second;
        SetFloat("_DstBlendKind", kind);
        const auto pixels = Run(Gfx::kFilterPassBlendDestination, source.get(), 4, 2, Color32{1, 2, 3, 4});
        ExpectImage(pixels, 4, 2,
                    [&](int32_t x, int32_t y) {
                        const Rgba s = src.Get(x, y), d = dst.Get(x, y);
                        const double sa = s.a, da = d.a;
                        const Rgba cs = sa > 0 ? Saturate(s * (1 / sa)) : Rgba{};
                        const Rgba cd = da > 0 ? Saturate(d * (1 / da)) : Rgba{};
                        auto channel = [&](double a, double b) {
                            return sa * (1 - da) * a + sa * da * blend(a, b) + (1 - sa) * da * b;
                        };
                        return Rgba{channel(cs.r, cd.r), channel(cs.g, cd.g), channel(cs.b, cd.b), sa + da * (1 - sa)};
                    },
                    1, "kind " + std::to_string(kind));
        // A transparent destination gives the source, a transparent source the destination.
        EXPECT_TRUE(Near(pixels[1], src.At(1, 0), 1)) << Text(pixels[1]);
        EXPECT_TRUE(Near(pixels[0], dst.At(0, 0), 1)) << Text(pixels[0]);
    }
}

TEST_F(SamplingPass, ReadsPastTheImageEdgeTakeTheEdgeNotThePaddingOfAPooledTemporary)
{
    const Image image = PremultipliedSource(3, 2);
    auto pixels = Upload(image);
    Gfx::RenderTextureDescriptor descriptor(3, 2);
    auto padded = Gfx::RenderTexture::GetTemporary(descriptor, true);
    ASSERT_GT(padded->GetStorageWidth(), 3);
    ASSERT_GT(padded->GetStorageHeight(), 2);
    // Loud padding: the whole storage cleared, then the image copied into its corner.
    Gfx::OpenGl::Graphics::SetRenderTarget(padded.get());
    Gfx::OpenGl::Graphics::SetViewport(0, 0, static_cast<float>(padded->GetStorageWidth()),
                                       static_cast<float>(padded->GetStorageHeight()));
    Gfx::OpenGl::GL::Clear(Gfx::OpenGl::ClearColor, Gfx::Color{1, 0, 1, 1}, 1.0f, 0);
    Gfx::OpenGl::Graphics::CopyTexture(pixels.get(), 0, 0, 0, 0, 3, 2, padded.get(), 0, 0, 0, 0);

    SetSourceSize(3, 2);
    SetFloat("_BlurSize", 5);
    for (const auto& direction : {std::array<int32_t, 2>{1, 0}, std::array<int32_t, 2>{0, 1}}) {
        SetVector("_BlurDirection", direction[0], direction[1]);
        const auto result = Run(Gfx::kFilterPassBlur, padded.get(), 3, 2);
        ExpectImage(result, 3, 2,
                    [&](int32_t x, int32_t y) {
                        Rgba total;
                        for (int32_t t = -2; t <= 2; ++t) total = total + image.Get(x + t * direction[0], y + t * direction[1]);
                        auto cut = [](double v) { return std::floor(v * 255 / 5 + 1e-9) / 255; };
                        return Rgba{cut(total.r), cut(total.g), cut(total.b), cut(total.a)};
                    },
                    0, "blur direction " + std::to_string(direction[0]));
    }
    Gfx::RenderTexture::ReleaseTemporary(padded);
}

}  // namespace
