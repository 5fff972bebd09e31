#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/gfx/glvector/VectorFixture.h"

namespace {

using namespace GlVectorTest;

// sRGB byte <-> linear light, for the linear-RGB interpolated ramp.
double ToLinear(double c)
{
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}
double ToSrgb(double c)
{
    return c <= 0.0031308 ? c * 12.92 : 1.055 * std::pow(c, 1 / 2.4) - 0.055;
}

// A 256-entry ramp from `from` (entry 0) to `to` (entry 255), mixed in sRGB
// bytes or in linear light; alpha mixed linearly.
std::vector<Color32> Ramp(Color32 from, Color32 to, bool linearRgb)
{
    std::vector<Color32> ramp(256);
    for (int i = 0; i < 256; ++i) {
        const double f = i / 255.0;
        auto channel = [&](uint8_t a, uint8_t b) {
            if (!linearRgb) return ToByte((a + (b - a) * f) / 255.0);
            const double la = ToLinear(a / 255.0), lb = ToLinear(b / 255.0);
            return ToByte(ToSrgb(la + (lb - la) * f));
        };
        ramp[static_cast<size_t>(i)] = Color32{channel(from.r, to.r), channel(from.g, to.g), channel(from.b, to.b),
                                               ToByte((from.a + (to.a - from.a) * f) / 255.0)};
    }
    return ramp;
}

// A ramp whose entries all differ, so that a neighbouring entry shows.
std::vector<Color32> DistinctRamp()
{
    std::vector<Color32> ramp(256);
    for (int i = 0; i < 256; ++i)
        ramp[static_cast<size_t>(i)] = Color32{static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i),
                                               static_cast<uint8_t>((i * 37) & 255), 255};
    return ramp;
}

std::shared_ptr<Gfx::Texture2D> RampTexture(const std::vector<Color32>& ramp)
{
    auto texture = std::make_shared<Gfx::Texture2D>(256, 1, Gfx::TextureFormat::RGBA8, false, false);
    texture->SetPixels32(ramp);
    texture->Apply(false);
    texture->SetFilterMode(Gfx::FilterMode::Bilinear);
    texture->SetWrapMode(Gfx::WrapMode::Clamp);
    return texture;
}

double Spread(double t, int spread)
{
    if (spread == 0) return std::clamp(t, 0.0, 1.0);
    if (spread == 1) {
        double f = (t * 0.5 - std::floor(t * 0.5)) * 2;
        return f > 1 ? 2 - f : f;
    }
    return t - std::floor(t);
}

class GradientTest : public VectorFixture {
protected:
    std::shared_ptr<Gfx::Material> GradientMaterial(const std::vector<Color32>& ramp, int kind, int spread,
                                                    double focal = 0)
    {
        auto material = MakeVector();
        material->EnableKeyword("VORBELIN_GRADIENT");
        ramp_ = RampTexture(ramp);
        material->SetTexture(Gfx::Shader::PropertyToID("_MainTex"), ramp_);
        material->SetFloat("_GradKind", static_cast<float>(kind));
        material->SetFloat("_GradSpread", static_cast<float>(spread));
        material->SetFloat("_GradFocal", static_cast<float>(focal));
        return material;
    }

    // Compares each pixel with the ramp entry of t(x, y) spread; where t lies
    // within rounding of an entry boundary both neighbours are accepted.
    template <typename TOf>
    void ExpectEntries(const std::vector<Color32>& ramp, int spread, double bias, TOf tOf)
    {
        const std::vector<Color32> pixels = Read();
        int misses = 0;
        for (int32_t y = 0; y < height_; ++y)
            for (int32_t x = 0; x < width_; ++x) {
                const double scaled = Spread(tOf(x, y), spread) * 256 + bias;
                const int low = std::min(static_cast<int>(std::floor(scaled - 1e-3)), 255);
                const int high = std::min(static_cast<int>(std::floor(scaled + 1e-3)), 255);
                const Color32 got = At(pixels, x, y);
                if (got != ramp[static_cast<size_t>(std::max(low, 0))] && got != ramp[static_cast<size_t>(std::max(high, 0))] &&
                    ++misses <= 4)
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << Text(got) << ", expected entry "
                                  << std::max(high, 0) << " " << Text(ramp[static_cast<size_t>(std::max(high, 0))]);
            }
        EXPECT_EQ(misses, 0);
    }

    std::shared_ptr<Gfx::Texture2D> ramp_;
};

// The quad spans u from -1 to 2 over 48 pixels; the read point is the
// pixel's left edge less 1/64 pixel, and entries carry a 1/64 bias.
TEST_F(GradientTest, LinearGradientReadsOneEntryAtThePixelsLeftEdgeForEverySpread)
{
    const std::vector<Color32> ramp = DistinctRamp();
    for (int spread : {0, 1, 2}) {
        MakeCanvas(48, 2);
        Draw(*GradientMaterial(ramp, 0, spread), Quad{0, 0, 48, 2, -1, 0, 2, 1});
        SCOPED_TRACE("spread " + std::to_string(spread));
        ExpectEntries(ramp, spread, 1.0 / 64, [](int x, int) { return -1 + (x - 1.0 / 64) * 3 / 48; });
    }
}

// One ramp entry per pixel: each pixel's read point falls exactly on the
// boundary below entry x, which the bias resolves to entry x itself.
TEST_F(GradientTest, LinearPositionOnAnEntryBoundaryTakesTheHigherEntry)
{
    const std::vector<Color32> ramp = DistinctRamp();
    MakeCanvas(64, 1);
    Draw(*GradientMaterial(ramp, 0, 0), Quad{0, 0, 64, 1, 0, 0, 0.25f, 1});
    const std::vector<Color32> pixels = Read();
    for (int x = 0; x < 64; ++x)
        EXPECT_EQ(At(pixels, x, 0), ramp[static_cast<size_t>(x)]) << "pixel " << x << " " << Text(At(pixels, x, 0));
}

TEST_F(GradientTest, RgbAndLinearRgbRampsAreReadEntryForEntry)
{
    for (bool linear : {false, true}) {
        const std::vector<Color32> ramp = Ramp(Color32{255, 0, 0, 255}, Color32{0, 0, 255, 255}, linear);
        MakeCanvas(64, 1);
        Draw(*GradientMaterial(ramp, 0, 0), Quad{0, 0, 64, 1, 0, 0, 1, 1});
        SCOPED_TRACE(linear ? "linear RGB" : "RGB");
        ExpectEntries(ramp, 0, 1.0 / 64, [](int x, int) { return (x - 1.0 / 64) / 64; });
    }
    // The two ramps differ in the middle, so the check above tells them apart.
    EXPECT_NE(Ramp(Color32{255, 0, 0, 255}, Color32{0, 0, 255, 255}, false)[128],
              Ramp(Color32{255, 0, 0, 255}, Color32{0, 0, 255, 255}, true)[128]);
}

TEST_F(GradientTest, FlippedProjectionStillReadsAtTheFlashLeftEdge)
{
    const std::vector<Color32> ramp = DistinctRamp();
    MakeCanvas(48, 2, Color32{0, 0, 0, 0}, true);
    Draw(*GradientMaterial(ramp, 0, 0), Quad{0, 0, 48, 2, 0, 0, 1, 1});
    ExpectEntries(ramp, 0, 1.0 / 64, [](int x, int) { return (x - 1.0 / 64) / 48; });
}

// Radial gradients are read at the pixel's corner of smaller x and y
// (Flash's top left; here the projection keeps y up), without the bias.
TEST_F(GradientTest, RadialGradientReadsTheDistanceAtThePixelCornerForEverySpread)
{
    const std::vector<Color32> ramp = DistinctRamp();
    for (int spread : {0, 1, 2}) {
        MakeCanvas(32, 32);
        // u, v from -0.5 to 1.5: the unit circle covers the middle half.
        Draw(*GradientMaterial(ramp, 1, spread), Quad{0, 0, 32, 32, -0.5f, -0.5f, 1.5f, 1.5f});
        SCOPED_TRACE("spread " + std::to_string(spread));
        ExpectEntries(ramp, spread, 0, [](int x, int y) {
            const double u = -0.5 + x * 2.0 / 32, v = -0.5 + y * 2.0 / 32;
            return std::hypot(u * 2 - 1, v * 2 - 1);
        });
    }
}

double FocalT(double dx, double dy, double focal)
{
    const double f = std::clamp(focal, -0.98, 0.98);
    const double rx = dx - f, ry = dy;
    const double len = std::max(std::hypot(rx, ry), 1e-5);
    const double ux = rx / len;
    const double b = f * ux;
    const double c = f * f - 1;
    const double s = -b + std::sqrt(std::max(b * b - c, 0.0));
    return len / std::max(s, 1e-5);
}

TEST_F(GradientTest, FocalGradientRunsFromTheFocalPointToTheCircleWithTheRatioContained)
{
    // The reference itself: centre at ratio 0.5 reads 1/3, the circle reads 1.
    EXPECT_NEAR(FocalT(0, 0, 0.5), 1.0 / 3, 1e-9);
    EXPECT_NEAR(FocalT(0, 1, 0.5), 1.0, 1e-9);
    EXPECT_NEAR(FocalT(-1, 0, 0.5), 1.0, 1e-9);
    const std::vector<Color32> ramp = DistinctRamp();
    for (double focal : {0.5, -0.25, 1.0, -1.0}) {
        MakeCanvas(32, 32);
        Draw(*GradientMaterial(ramp, 2, 0, focal), Quad{0, 0, 32, 32, 0, 0, 1, 1});
        SCOPED_TRACE("focal " + std::to_string(focal));
        ExpectEntries(ramp, 0, 0, [focal](int x, int y) { return FocalT(x / 16.0 - 1, y / 16.0 - 1, focal); });
    }
}

TEST_F(GradientTest, VertexColourAndColourTransformApplyToTheRampEntry)
{
    const std::vector<Color32> ramp = DistinctRamp();
    MakeCanvas(16, 1);
    auto material = GradientMaterial(ramp, 0, 0);
    SetVector(*material, "_CxMul", 0.5, 1, 1, 0.5);
    SetVector(*material, "_CxAdd", 0, 0.25, 0, 0);
    const Color32 vertex{255, 128, 255, 255};
    Draw(*material, Quad{0, 0, 16, 1, 0, 0, 1, 1, vertex});
    const std::vector<Color32> pixels = Read();
    for (int x = 0; x < 16; ++x) {
        const int entry = static_cast<int>(std::floor((x - 1.0 / 64) / 16 * 256 + 1.0 / 64));
        const Rgba e = FromBytes(ramp[static_cast<size_t>(std::clamp(entry, 0, 255))]);
        const Rgba v = FromBytes(vertex);
        const Rgba c{std::clamp(e.r * v.r * 0.5, 0.0, 1.0), std::clamp(e.g * v.g + 0.25, 0.0, 1.0),
                     std::clamp(e.b * v.b, 0.0, 1.0), std::clamp(e.a * v.a * 0.5, 0.0, 1.0)};
        EXPECT_TRUE(Near(At(pixels, x, 0), Premultiplied(c))) << x << ": " << Text(At(pixels, x, 0)) << " vs "
                                                              << Text(Premultiplied(c));
    }
}

}  // namespace
