#pragma once
// Draws the utility programs into small render textures and reads the pixels
// back. Expected colours come from the documented arithmetic, redone here in
// double precision with point-sampled, edge-clamped texture reads.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gfx/Material.h"
#include "gfx/RenderTexture.h"
#include "gfx/Shader.h"
#include "gfx/Texture.h"
#include "gfx/gl/Blits.h"
#include "gfx/gl/DrawCalls.h"  // before BlitFixture.h, which uses GL::Clear
#include "tests/gfx/glblit/BlitFixture.h"

namespace GlUtilityTest {

using GlBlitTest::ExpectPicture;
using GlBlitTest::Near;
using GlBlitTest::Pattern;
using GlBlitTest::Text;

struct Rgb {
    double r = 0, g = 0, b = 0;
};

inline uint8_t ToByte(double v)
{
    return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0));
}

inline Color32 Opaque(const Rgb& c)
{
    return Color32{ToByte(c.r), ToByte(c.g), ToByte(c.b), 255};
}

inline Rgb RgbOf(Color32 c)
{
    return Rgb{c.r / 255.0, c.g / 255.0, c.b / 255.0};
}

inline double Mix(double a, double b, double t)
{
    return a + (b - a) * t;
}

inline double Smoothstep(double edge0, double edge1, double x)
{
    const double t = std::clamp((x - edge0) / (edge1 - edge0), 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

inline double Saturate(double v)
{
    return std::clamp(v, 0.0, 1.0);
}

// sRGB curve, decoding: display value to linear.
inline double SrgbToLinear(double v)
{
    return v < 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

// sRGB curve, encoding: linear to display value (negative values read as 0).
inline double LinearToSrgb(double v)
{
    v = std::max(v, 0.0);
    return v < 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
}

// A texture's texels as the tests know them (row 0 at the bottom).
struct Image {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<Color32> texels;

    // Point sample at normalised (u, v), clamped to the edges.
    Color32 At(double u, double v) const
    {
        const int32_t x = std::clamp(static_cast<int32_t>(std::floor(u * width)), 0, width - 1);
        const int32_t y = std::clamp(static_cast<int32_t>(std::floor(v * height)), 0, height - 1);
        return texels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
    }
};

inline Image MakeImage(int32_t width, int32_t height, const Pattern& pattern)
{
    return Image{width, height, GlBlitTest::Fill(width, height, pattern)};
}

// A point-filtered, edge-clamped GL texture of an image.
inline std::shared_ptr<Gfx::Texture2D> Upload(const Image& image, Gfx::WrapMode wrap = Gfx::WrapMode::Clamp)
{
    auto texture = std::make_shared<Gfx::Texture2D>(image.width, image.height, Gfx::TextureFormat::RGBA8, false, false);
    texture->SetPixels32(image.texels);
    texture->Apply(false);
    texture->SetFilterMode(Gfx::FilterMode::Point);
    texture->SetWrapMode(wrap);
    EXPECT_NE(texture->GetNativeTexturePtr(), 0u);
    return texture;
}

// A fixed scatter of mid-range values, so that neighbours differ.
inline uint8_t Scatter(int32_t x, int32_t y, int32_t salt, int32_t low = 0, int32_t high = 255)
{
    uint32_t h = static_cast<uint32_t>(x) * 73856093u ^ static_cast<uint32_t>(y) * 19349663u ^
                 static_cast<uint32_t>(salt) * 83492791u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return static_cast<uint8_t>(low + static_cast<int32_t>(h % static_cast<uint32_t>(high - low + 1)));
}

// Opaque texels of scattered colours.
inline Color32 Colourful(int32_t x, int32_t y)
{
    return Color32{Scatter(x, y, 5), Scatter(x, y, 6), Scatter(x, y, 7), 255};
}

// Centre of pixel (x, y) of a width x height target, in 0..1.
inline double CentreU(int32_t x, int32_t width)
{
    return (x + 0.5) / width;
}

class UtilityFixture : public GlBlitTest::GlBlitFixture {
protected:
    void TearDown() override
    {
        target_.reset();
        GlBlitFixture::TearDown();
    }

    static std::shared_ptr<Gfx::Material> MaterialOf(std::string_view program)
    {
        auto shader = Gfx::Shader::Find(program);
        EXPECT_NE(shader, nullptr) << program;
        return shader ? Gfx::MakeMaterial(shader) : nullptr;
    }

    static void SetFloat(Gfx::Material& material, const char* name, double value)
    {
        material.SetFloat(Gfx::Shader::PropertyToID(name), static_cast<float>(value));
    }

    static void SetVector(Gfx::Material& material, const char* name, double x, double y, double z, double w)
    {
        material.SetVector(Gfx::Shader::PropertyToID(name), Gfx::Vector4{static_cast<float>(x), static_cast<float>(y),
                                                                         static_cast<float>(z), static_cast<float>(w)});
    }

    // A fresh target cleared to a colour no program writes by accident.
    void MakeCanvas(int32_t width, int32_t height)
    {
        width_ = width;
        height_ = height;
        target_ = GlBlitTest::MakeTarget(width, height);
        ClearTarget(target_.get(), Color32{13, 250, 7, 99});
    }

    // One pass over the whole canvas through the blit quad, source as _MainTex.
    void DrawPass(Gfx::Texture& source, Gfx::Material& material, int32_t pass)
    {
        Gfx::OpenGl::Graphics::BlitWithMaterial(&source, target_.get(), material, pass);
    }

    std::vector<Color32> Read() { return GlBlitTest::ReadAll(*target_); }

    std::shared_ptr<Gfx::RenderTexture> target_;
    int32_t width_ = 0;
    int32_t height_ = 0;
};

}  // namespace GlUtilityTest
