#include <gtest/gtest.h>

#include <cmath>

#include "gfx/Material.h"
#include "gfx/Shader.h"
#include "tests/gfx/textures/GfxTestSupport.h"

using namespace Gfx;
using namespace GfxTest;

namespace {

class AlphaConvertTest : public GfxFixture {
protected:
    // Every (colour, alpha) pair: pixel (c, a) holds red c, green 255 - c,
    // blue (c * 7) mod 256 and alpha a.
    static Color32 Input(int c, int a)
    {
        return {static_cast<uint8_t>(c), static_cast<uint8_t>(255 - c), static_cast<uint8_t>((c * 7) & 255),
                static_cast<uint8_t>(a)};
    }

    void SetUp() override
    {
        source_ = std::make_unique<Texture2D>(256, 256, TextureFormat::RGBA8, false, false);
        for (int a = 0; a < 256; ++a)
            for (int c = 0; c < 256; ++c) source_->SetPixel32(c, a, Input(c, a));
        source_->Apply(false, false);
        material_ = std::make_unique<Material>(Shader::Find(kAlphaConvertShaderName));
        ASSERT_TRUE(material_->GetShader());
        ASSERT_EQ(material_->GetPassCount(), 2);
    }

    std::vector<Color32> Run(int pass)
    {
        RenderTexture target(256, 256, 0);
        Graphics::BlitWithMaterial(source_.get(), &target, *material_, pass);
        return ReadAll(target);
    }

    std::unique_ptr<Texture2D> source_;
    std::unique_ptr<Material> material_;
};

// Pass 0 in the program's float terms: alpha and colour rounded to bytes, then
// unless alpha is 255 colour = floor((colour x alpha + 127) / 255).
uint8_t Premultiplied(int c, int a)
{
    const int alpha = static_cast<int>(std::floor(a / 255.0 * 255 + 0.5));
    const int colour = static_cast<int>(std::floor(c / 255.0 * 255 + 0.5));
    return static_cast<uint8_t>(alpha == 255 ? colour : (colour * alpha + 127) / 255);
}

// Pass 1: colour / alpha clamped to 0..1, stored as the nearest byte; 0 where alpha is 0.
uint8_t Straight(int c, int a)
{
    if (a == 0) return 0;
    const double v = std::fmin(static_cast<double>(c) / a, 1.0);
    return static_cast<uint8_t>(std::floor(v * 255.0 + 0.5));
}

TEST_F(AlphaConvertTest, PassZeroPremultipliesEveryColourAndAlpha)
{
    const auto out = Run(0);
    for (int a = 0; a < 256; ++a) {
        for (int c = 0; c < 256; ++c) {
            const Color32 in = Input(c, a);
            const Color32 expected{Premultiplied(in.r, a), Premultiplied(in.g, a), Premultiplied(in.b, a), in.a};
            ASSERT_EQ(out[static_cast<size_t>(a * 256 + c)], expected) << "c=" << c << " a=" << a;
        }
    }
}

TEST_F(AlphaConvertTest, PassOneUnpremultipliesEveryColourAndAlpha)
{
    const auto out = Run(1);
    for (int a = 0; a < 256; ++a) {
        for (int c = 0; c < 256; ++c) {
            const Color32 in = Input(c, a);
            const Color32 expected = a == 0 ? Color32{} : Color32{Straight(in.r, a), Straight(in.g, a), Straight(in.b, a), in.a};
            ASSERT_EQ(out[static_cast<size_t>(a * 256 + c)], expected) << "c=" << c << " a=" << a;
        }
    }
}

TEST_F(AlphaConvertTest, ConvertingBackAndForthKeepsPremultipliedColours)
{
    // Premultiplied input (colour <= alpha) survives pass 1 then pass 0.
    Texture2D premultiplied(256, 256, TextureFormat::RGBA8, false, false);
    for (int a = 0; a < 256; ++a)
        for (int c = 0; c < 256; ++c) {
            const auto v = static_cast<uint8_t>(std::min(c, a));
            premultiplied.SetPixel32(c, a, {v, v, v, static_cast<uint8_t>(a)});
        }
    RenderTexture straight(256, 256, 0), back(256, 256, 0);
    Graphics::BlitWithMaterial(&premultiplied, &straight, *material_, 1);
    Graphics::BlitWithMaterial(&straight, &back, *material_, 0);
    EXPECT_EQ(ReadAll(back), premultiplied.GetPixels32());
}

TEST_F(AlphaConvertTest, EveryPassRunsInOrderForANegativePass)
{
    // Each pass reads the source, so the last pass decides the picture.
    EXPECT_EQ(Run(-1), Run(1));
    // A pass the program does not have draws nothing.
    RenderTexture target(256, 256, 0);
    RenderTexture::SetActive(&target);
    Graphics::ClearRenderTarget(false, true, {0, 0, 1, 1});
    Graphics::BlitWithMaterial(source_.get(), &target, *material_, 2);
    EXPECT_EQ(ReadAll(target), std::vector<Color32>(256 * 256, Color32{0, 0, 255, 255}));
}

}  // namespace
