#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tests/gfx/glvector/VectorFixture.h"

namespace {

using namespace GlVectorTest;

// A texture and its texels (row 0 at the bottom, as GL reads it).
struct Bitmap {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<Color32> texels;

    Color32 At(int32_t x, int32_t y, bool repeat) const
    {
        if (repeat) {
            x = ((x % width) + width) % width;
            y = ((y % height) + height) % height;
        } else {
            x = std::clamp(x, 0, width - 1);
            y = std::clamp(y, 0, height - 1);
        }
        return texels[static_cast<size_t>(y) * width + x];
    }
};

// The sampled straight colour at uv before the 8-bit rule.
Rgba Sample(const Bitmap& bitmap, double u, double v, bool repeat, bool nearest)
{
    const double tx = u * bitmap.width - 0.5, ty = v * bitmap.height - 0.5;
    if (nearest) return FromBytes(bitmap.At(static_cast<int>(std::floor(tx + 0.5)), static_cast<int>(std::floor(ty + 0.5)), repeat));
    const int bx = static_cast<int>(std::floor(tx)), by = static_cast<int>(std::floor(ty));
    const double wx = tx - bx, wy = ty - by;
    Rgba sum;
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 2; ++i) {
            const Rgba c = FromBytes(bitmap.At(bx + i, by + j, repeat));
            const double w = (i ? wx : 1 - wx) * (j ? wy : 1 - wy);
            sum.r += c.r * c.a * w;
            sum.g += c.g * c.a * w;
            sum.b += c.b * c.a * w;
            sum.a += c.a * w;
        }
    if (sum.a <= 0) return Rgba{};
    return Rgba{sum.r / sum.a, sum.g / sum.a, sum.b / sum.a, sum.a};
}

// Flash's 8-bit premultiplied pixel for a straight colour with alpha below 1.
Rgba EightBit(Rgba c)
{
    if (c.a >= 1) return c;
    const double a8 = std::floor(c.a * 255 + 0.5);
    auto channel = [a8](double v) {
        if (a8 <= 0) return 0.0;
        return std::floor((std::floor(v * 255 + 0.5) * a8 + 127) / 255) / a8;
    };
    return Rgba{channel(c.r), channel(c.g), channel(c.b), c.a};
}

std::shared_ptr<Gfx::Texture2D> MakeTexture(const Bitmap& bitmap, bool bilinear, bool repeat)
{
    auto texture = std::make_shared<Gfx::Texture2D>(bitmap.width, bitmap.height, Gfx::TextureFormat::RGBA8, false, false);
    texture->SetPixels32(bitmap.texels);
    texture->Apply(false);
    texture->SetFilterMode(bilinear ? Gfx::FilterMode::Bilinear : Gfx::FilterMode::Point);
    texture->SetWrapMode(repeat ? Gfx::WrapMode::Repeat : Gfx::WrapMode::Clamp);
    return texture;
}

class BitmapTest : public VectorFixture {
protected:
    std::shared_ptr<Gfx::Material> BitmapMaterial(const Bitmap& bitmap, bool repeat, int mode, bool avm2 = false)
    {
        auto material = MakeVector(avm2);
        material->EnableKeyword("VORBELIN_TEXTURE");
        texture_ = MakeTexture(bitmap, mode != 0, repeat);
        material->SetTexture(Gfx::Shader::PropertyToID("_MainTex"), texture_);
        SetVector(*material, "_BitmapSampling", repeat ? 1 : 0, mode, 0, 0);
        return material;
    }

    // Every pixel against the reference sampled at its centre mapped into uv
    // by the quad (axis-aligned quads only).
    void ExpectBitmap(const Bitmap& bitmap, const Quad& quad, bool repeat, bool nearest, int tolerance)
    {
        const std::vector<Color32> pixels = Read();
        int misses = 0;
        for (int32_t y = 0; y < height_; ++y)
            for (int32_t x = 0; x < width_; ++x) {
                const double cx = x + 0.5, cy = y + 0.5;
                Color32 want{0, 0, 0, 0};
                if (cx > quad.x0 && cx < quad.x1 && cy > quad.y0 && cy < quad.y1) {
                    const double u = quad.u0 + (cx - quad.x0) / (quad.x1 - quad.x0) * (quad.u1 - quad.u0);
                    const double v = quad.v0 + (cy - quad.y0) / (quad.y1 - quad.y0) * (quad.v1 - quad.v0);
                    want = Premultiplied(EightBit(Sample(bitmap, u, v, repeat, nearest)));
                }
                const Color32 got = At(pixels, x, y);
                if (!Near(got, want, tolerance) && ++misses <= 4)
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << Text(got) << ", expected " << Text(want);
            }
        EXPECT_EQ(misses, 0);
    }

    std::shared_ptr<Gfx::Texture2D> texture_;
};

Bitmap Opaque4x4()
{
    Bitmap bitmap{4, 4, {}};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            bitmap.texels.push_back(Color32{static_cast<uint8_t>(30 + 60 * x), static_cast<uint8_t>(20 + 70 * y),
                                            static_cast<uint8_t>(200 - 15 * (x + y)), 255});
    return bitmap;
}

// Red, clear (but green), half blue, white.
Bitmap WithClearTexel()
{
    return Bitmap{2, 2, {{255, 0, 0, 255}, {0, 255, 0, 0}, {0, 0, 255, 128}, {255, 255, 255, 255}}};
}

TEST_F(BitmapTest, NearestSamplingRepeatsOrClampsBeyondTheBitmap)
{
    const Bitmap bitmap = Opaque4x4();
    for (bool repeat : {true, false}) {
        MakeCanvas(12, 12);
        const Quad quad{0, 0, 12, 12, -1, -1, 2, 2};
        Draw(*BitmapMaterial(bitmap, repeat, 0), quad);
        SCOPED_TRACE(repeat ? "repeat" : "clamp");
        ExpectBitmap(bitmap, quad, repeat, true, 0);
    }
}

TEST_F(BitmapTest, SmoothingBlendsPremultipliedTexelsSoAClearTexelAddsNoColour)
{
    const Bitmap bitmap = WithClearTexel();
    for (bool repeat : {true, false}) {
        MakeCanvas(8, 8);
        const Quad quad{0, 0, 8, 8, 0, 0, 1, 1};
        Draw(*BitmapMaterial(bitmap, repeat, 1), quad);
        SCOPED_TRACE(repeat ? "repeat" : "clamp");
        ExpectBitmap(bitmap, quad, repeat, false, 2);
        for (const Color32& pixel : Read()) EXPECT_LE(pixel.g, pixel.r) << Text(pixel);  // only white brings green
    }
}

TEST_F(BitmapTest, SmoothedClampedOpaqueBitmapMatchesTheBilinearBlend)
{
    const Bitmap bitmap = Opaque4x4();
    MakeCanvas(12, 12);
    const Quad quad{0, 0, 12, 12, 0, 0, 1, 1};
    Draw(*BitmapMaterial(bitmap, false, 1), quad);
    ExpectBitmap(bitmap, quad, false, false, 2);
}

// Quads placed a quarter pixel off the grid: nearest and smoothed differ.
TEST_F(BitmapTest, ShapeFillDrawnTexelForPixelIsReadNearestAndOtherwiseSmoothed)
{
    const Bitmap bitmap = Opaque4x4();
    struct Case {
        const char* name;
        int mode;
        float scale;
        bool nearest;
    };
    for (const Case& c : {Case{"shape fill one to one", 2, 1, true}, Case{"smoothed one to one", 1, 1, false},
                          Case{"shape fill scaled", 2, 2, false}, Case{"nearest scaled", 0, 2, true}}) {
        MakeCanvas(12, 12);
        const Quad quad{0.25f, 0, 0.25f + 4 * c.scale, 4 * c.scale, 0, 0, 1, 1};
        Draw(*BitmapMaterial(bitmap, false, c.mode), quad);
        SCOPED_TRACE(c.name);
        ExpectBitmap(bitmap, quad, false, c.nearest, 2);
    }
}

TEST_F(BitmapTest, ShapeFillRotatedIsSmoothed)
{
    const Bitmap bitmap = Opaque4x4();
    MakeCanvas(8, 8);
    // A quarter turn about (4, 4), then the same quarter-pixel offset.
    Matrix4x4 rotation = Matrix4x4::Identity();
    rotation[0] = 0;
    rotation[1] = 1;
    rotation[4] = -1;
    rotation[5] = 0;
    const Matrix4x4 toWorld = Matrix4x4::Multiply(
        Matrix4x4::Translation(4.25f, 4, 0), Matrix4x4::Multiply(rotation, Matrix4x4::Translation(-4, -4, 0)));
    Draw(*BitmapMaterial(bitmap, false, 2), Quad{4, 4, 8, 8, 0, 0, 1, 1}, toWorld);
    // Object point (x, y) lands on world (8.25 - y, x); invert to find uv.
    const std::vector<Color32> pixels = Read();
    int misses = 0;
    for (int py = 4; py < 8; ++py)
        for (int px = 1; px < 4; ++px) {
            const double wx = px + 0.5, wy = py + 0.5;
            const double ox = wy, oy = 8.25 - wx;
            const Color32 want = Premultiplied(Sample(bitmap, (ox - 4) / 4, (oy - 4) / 4, false, false));
            if (!Near(At(pixels, px, py), want, 2) && ++misses <= 4)
                ADD_FAILURE() << px << "," << py << ": " << Text(At(pixels, px, py)) << " vs " << Text(want);
        }
    EXPECT_EQ(misses, 0);
}

struct TexelCase {
    const char* name;
    Color32 texel;
    Rgba sampling;  // z, w of _BitmapSampling
    Rgba textCsm;
    Color32 vertex;
    Rgba add;
    Rgba expected;  // straight colour after the transform
};

TEST_F(BitmapTest, TexelConversionsAndColourTransformGiveTheDocumentedColour)
{
    auto srgb = [](double c) { return c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1 / 2.4) - 0.055; };
    const Color32 white{255, 255, 255, 255};
    const TexelCase cases[] = {
        // 200 at alpha 128 stands for premultiplied byte 100: 100 / 128.
        {"8-bit premultiplied", {200, 200, 200, 128}, {}, {}, white, {0, 0, 0, 1}, {100 / 128.0, 100 / 128.0, 100 / 128.0, 1}},
        {"8-bit premultiplied, low alpha", {100, 50, 255, 3}, {}, {}, white, {0, 0, 0, 1}, {1 / 3.0, 1 / 3.0, 1, 1}},
        {"clear texel stays clear", {50, 60, 70, 0}, {}, {}, white, {0.5, 0.5, 0.5, 1}, {0, 0, 0, 0}},
        {"premultiplied source", {64, 32, 16, 128}, {0, 0, 0, 1}, {}, white, {0, 0, 0, 1}, {0.5, 0.25, 0.125, 1}},
        {"decoded from sRGB", {50, 100, 200, 255}, {0, 0, 1, 0}, {}, white, {0, 0, 0, 0},
         {srgb(50 / 255.0), srgb(100 / 255.0), srgb(200 / 255.0), 1}},
        {"device text", {10, 20, 30, 200}, {}, {0, 0, 0, 1}, {255, 0, 128, 255}, {0, 0, 0, 0}, {1, 0, 128 / 255.0, 200 / 255.0}},
        {"vertex colour multiplies", {200, 100, 50, 255}, {}, {}, {128, 255, 0, 255}, {0, 0, 0.25, 0},
         {200 / 255.0 * 128 / 255.0, 100 / 255.0, 0.25, 1}},
    };
    for (const TexelCase& c : cases) {
        MakeCanvas(2, 2);
        auto material = BitmapMaterial(Bitmap{1, 1, {c.texel}}, false, 0);
        SetVector(*material, "_BitmapSampling", 0, 0, c.sampling.b, c.sampling.a);
        SetVector(*material, "_TextCsm", c.textCsm.r, c.textCsm.g, c.textCsm.b, c.textCsm.a);
        SetVector(*material, "_CxAdd", c.add.r, c.add.g, c.add.b, c.add.a);
        Draw(*material, Quad{0, 0, 2, 2, 0, 0, 1, 1, c.vertex});
        const Color32 want = Premultiplied(c.expected);
        EXPECT_TRUE(Near(At(Read(), 0, 0), want)) << c.name << ": " << Text(At(Read(), 0, 0)) << " vs " << Text(want);
    }
}

TEST_F(BitmapTest, ReadabilityAntiAliasingReshapesAlphaWithContainedSettings)
{
    struct Case {
        double thickness, sharpness;
    };
    for (const Case& c : {Case{0, 0}, Case{150, 300}, Case{-1000, 5000}}) {
        MakeCanvas(2, 2);
        auto material = BitmapMaterial(Bitmap{1, 1, {Color32{255, 255, 255, 110}}}, false, 0);
        SetVector(*material, "_TextCsm", 1, c.thickness, c.sharpness, 1);
        Draw(*material, Quad{0, 0, 2, 2, 0, 0, 1, 1});
        const double threshold = 0.5 - std::clamp(c.thickness, -200.0, 200.0) / 1000;
        const double sharpness = (std::clamp(c.sharpness, -400.0, 400.0) + 400) / 800;
        const double half = 0.30 + (0.035 - 0.30) * sharpness;
        const double x = std::clamp((110 / 255.0 - (threshold - half)) / (2 * half), 0.0, 1.0);
        const double a = x * x * (3 - 2 * x);
        const Color32 want = Premultiplied(Rgba{1, 1, 1, a});
        EXPECT_TRUE(Near(At(Read(), 0, 0), want)) << c.thickness << "/" << c.sharpness << ": " << Text(At(Read(), 0, 0));
    }
}

// AVM2 perspective texturing divides the interpolated (u T, v T) by T; a T
// of zero is taken as 1e-6, so every pixel reads the texel at uv 0.
TEST_F(BitmapTest, PerspectiveUvtDividesByTAndContainsAZeroT)
{
    const Bitmap bitmap = Opaque4x4();
    struct Case {
        bool perspective;
        float t;
        bool collapsed;
    };
    for (const Case& c : {Case{true, 2, false}, Case{true, 0, true}, Case{false, 0, false}}) {
        MakeCanvas(8, 8);
        auto material = BitmapMaterial(bitmap, false, 0, true);
        if (c.perspective) material->EnableKeyword("VORBELIN_PERSPECTIVE_UVT");
        Quad quad{0, 0, 8, 8, 0, 0, 1, 1};
        quad.t = c.t;
        Draw(*material, quad);
        SCOPED_TRACE(std::to_string(c.perspective) + " T " + std::to_string(c.t));
        if (c.collapsed) {
            for (const Color32& pixel : Read()) EXPECT_EQ(pixel, bitmap.texels[0]) << Text(pixel);
        } else {
            ExpectBitmap(bitmap, quad, false, true, 0);
        }
    }
}

}  // namespace
