#pragma once
// Draws one pass of the filter program over a small render texture and reads
// the pixels back. Expected colours are worked out here, in double precision,
// from the arithmetic each pass is documented to do; images are given bottom
// row first (the layout GL reads back).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gfx/Material.h"
#include "gfx/Shader.h"
#include "gfx/Texture.h"
#include "gfx/gl/Blits.h"
#include "gfx/gl/DrawCalls.h"
#include "gfx/shaders/FilterProgram.h"
#include "tests/gfx/glblit/BlitFixture.h"

namespace GlFilterTest {

using GlBlitTest::Near;
using GlBlitTest::Text;

// Channel values in 0..1 (premultiplied or straight, as the caller says).
struct Rgba {
    double r = 0, g = 0, b = 0, a = 0;
    Rgba operator+(const Rgba& o) const { return {r + o.r, g + o.g, b + o.b, a + o.a}; }
    Rgba operator*(double s) const { return {r * s, g * s, b * s, a * s}; }
};

inline Rgba FromBytes(Color32 c) { return Rgba{c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0}; }
inline double Clamp01(double v) { return std::clamp(v, 0.0, 1.0); }
inline Rgba Saturate(const Rgba& c) { return {Clamp01(c.r), Clamp01(c.g), Clamp01(c.b), Clamp01(c.a)}; }
// GL stores a normalised float as the nearest byte.
inline Color32 ToBytes(const Rgba& c)
{
    auto byte = [](double v) { return static_cast<uint8_t>(std::lround(Clamp01(v) * 255.0)); };
    return Color32{byte(c.r), byte(c.g), byte(c.b), byte(c.a)};
}
inline Rgba Straight(const Rgba& p)
{
    if (p.a <= 0.000001) return Rgba{0, 0, 0, p.a};
    return Rgba{p.r / p.a, p.g / p.a, p.b / p.a, p.a};
}
inline Rgba Premultiply(Rgba c)
{
    c = Saturate(c);
    return Rgba{c.r * c.a, c.g * c.a, c.b * c.a, c.a};
}

struct Image {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<Color32> pixels;  // bottom row first

    Color32 At(int32_t x, int32_t y) const
    {
        x = std::clamp(x, 0, width - 1);
        y = std::clamp(y, 0, height - 1);
        return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
    }
    Rgba Get(int32_t x, int32_t y) const { return FromBytes(At(x, y)); }
    bool Inside(int32_t x, int32_t y) const { return x >= 0 && y >= 0 && x < width && y < height; }
};

inline Image MakeImage(int32_t width, int32_t height, const std::function<Color32(int32_t, int32_t)>& pattern)
{
    Image image{width, height, {}};
    image.pixels = GlBlitTest::Fill(width, height, pattern);
    return image;
}

// A point-sampled, edge-clamped texture of the image.
inline std::shared_ptr<Gfx::Texture2D> Upload(const Image& image)
{
    auto texture = GlBlitTest::MakeSource(image.width, image.height, [&](int32_t x, int32_t y) { return image.At(x, y); });
    texture->SetWrapMode(Gfx::WrapMode::Clamp);
    return texture;
}

// A one-channel float texture (kernel weights), row 0 first.
inline std::shared_ptr<Gfx::Texture2D> UploadWeights(int32_t width, int32_t height, const std::vector<float>& weights)
{
    auto texture = std::make_shared<Gfx::Texture2D>(width, height, Gfx::TextureFormat::R32F, false, false);
    std::vector<Gfx::Color> pixels;
    for (float w : weights) pixels.push_back(Gfx::Color{w, 0, 0, 1});
    texture->SetPixels(pixels);
    texture->Apply(false);
    texture->SetFilterMode(Gfx::FilterMode::Point);
    texture->SetWrapMode(Gfx::WrapMode::Clamp);
    EXPECT_NE(texture->GetNativeTexturePtr(), 0u);
    return texture;
}

using Expected = std::function<Rgba(int32_t x, int32_t y)>;

// Compares every pixel with the expected premultiplied colour; reports the first few misses.
inline void ExpectImage(const std::vector<Color32>& actual, int32_t width, int32_t height, const Expected& expected,
                        int tolerance, const std::string& label)
{
    ASSERT_EQ(actual.size(), static_cast<size_t>(width) * static_cast<size_t>(height)) << label;
    int misses = 0;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            const Color32 got = actual[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
            const Color32 want = ToBytes(expected(x, y));
            if (!Near(got, want, tolerance) && ++misses <= 4)
                ADD_FAILURE() << label << ": pixel (" << x << ", " << y << ") is " << Text(got) << ", expected "
                              << Text(want);
        }
    EXPECT_EQ(misses, 0) << label;
}

class FilterFixture : public GlBlitTest::GlBlitFixture {
protected:
    void SetUp() override
    {
        GlBlitFixture::SetUp();
        if (IsSkipped()) return;
        auto shader = Gfx::Shader::Find(Gfx::kFilterShaderName);
        ASSERT_NE(shader, nullptr);
        material_ = Gfx::MakeMaterial(shader);
    }
    void TearDown() override
    {
        material_.reset();
        target_.reset();
        GlBlitFixture::TearDown();
    }

    void SetFloat(const char* name, double value)
    {
        material_->SetFloat(Gfx::Shader::PropertyToID(name), static_cast<float>(value));
    }
    void SetVector(const char* name, double x, double y = 0, double z = 0, double w = 0)
    {
        material_->SetVector(Gfx::Shader::PropertyToID(name), Gfx::Vector4{static_cast<float>(x), static_cast<float>(y),
                                                                           static_cast<float>(z), static_cast<float>(w)});
    }
    void SetColour(const char* name, const Rgba& c) { SetVector(name, c.r, c.g, c.b, c.a); }
    void SetTexture(const char* name, std::shared_ptr<Gfx::Texture> texture)
    {
        material_->SetTexture(Gfx::Shader::PropertyToID(name), std::move(texture));
    }
    // (1/width, 1/height, width, height) of the source.
    void SetSourceSize(int32_t width, int32_t height)
    {
        SetVector("_SourceTexelSize", 1.0 / width, 1.0 / height, width, height);
    }

    // Draws the pass with source as _MainTex into a fresh target of the given
    // size (cleared to clear first) and reads it back.
    std::vector<Color32> Run(int32_t pass, Gfx::Texture* source, int32_t width, int32_t height,
                             Color32 clear = Color32{0, 0, 0, 0})
    {
        target_ = GlBlitTest::MakeTarget(width, height);
        ClearTarget(target_.get(), clear);
        Gfx::OpenGl::Graphics::BlitWithMaterial(source, target_.get(), *material_, pass);
        return GlBlitTest::ReadAll(*target_);
    }

    std::shared_ptr<Gfx::Material> material_;
    std::shared_ptr<Gfx::RenderTexture> target_;
};

}  // namespace GlFilterTest
