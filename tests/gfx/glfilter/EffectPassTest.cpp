// Glow, bevel and their gradient forms: the effect comes from a blurred alpha
// (_AuxTex) read at an offset, and is placed inside, outside or over the source.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/gfx/glfilter/FilterFixture.h"

namespace {

using namespace GlFilterTest;

constexpr int32_t kWidth = 5;
constexpr int32_t kHeight = 4;

struct Flags {
    bool inner = false, knockout = false, composite = true, full = false;
};

std::string Label(const char* what, const Flags& f)
{
    return std::string(what) + (f.inner ? " inner" : " outer") + (f.knockout ? " knockout" : "") +
           (f.composite ? " composite" : " hidden") + (f.full ? " full" : "");
}

class EffectPass : public FilterFixture {
protected:
    void SetUp() override
    {
        FilterFixture::SetUp();
        if (IsSkipped()) return;
        // Premultiplied source with transparent, partial and opaque pixels.
        source_ = MakeImage(kWidth, kHeight, [](int32_t x, int32_t y) {
            const int a = std::min(255, (x * 70 + y * 45) % 300);
            return Color32{static_cast<uint8_t>(a * 200 / 255), static_cast<uint8_t>(a * (x * 40 % 256) / 255),
                           static_cast<uint8_t>(a * 90 / 255), static_cast<uint8_t>(a)};
        });
        aux_ = MakeImage(kWidth, kHeight, [](int32_t x, int32_t y) {
            return Color32{0, 0, 0, static_cast<uint8_t>((x * 83 + y * 37 + 19) % 256)};
        });
        sourceTexture_ = Upload(source_);
        SetTexture("_AuxTex", Upload(aux_));
        // One pixel right and one pixel down (Flash y), so some reads leave the image.
        SetVector("_EffectOffset", 1.0 / kWidth, -1.0 / kHeight);
    }

    double AuxAlpha(int32_t x, int32_t y) const { return aux_.Inside(x, y) ? aux_.Get(x, y).a : 0.0; }
    void SetFlags(const Flags& f) { SetVector("_FilterFlags", f.inner, f.knockout, f.composite, f.full); }
    std::vector<Color32> Draw(int32_t pass) { return Run(pass, sourceTexture_.get(), kWidth, kHeight, Color32{7, 7, 7, 7}); }

    Image source_, aux_;
    std::shared_ptr<Gfx::Texture2D> sourceTexture_;
};

TEST_F(EffectPass, GlowPlacesTheColouredBlurInsideOrOutsideTheSource)
{
    const Rgba colour{0.9, 0.3, 0.1, 0.8};
    const double strength = 1.7;
    SetColour("_EffectColor", colour);
    SetFloat("_EffectStrength", strength);
    for (int bits = 0; bits < 8; ++bits) {
        const Flags f{(bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0, false};
        SetFlags(f);
        const auto pixels = Draw(Gfx::kFilterPassGlow);
        ExpectImage(pixels, kWidth, kHeight,
                    [&](int32_t x, int32_t y) {
                        const Rgba s = source_.Get(x, y);
                        const double blur = AuxAlpha(x + 1, y - 1);
                        Rgba effect{colour.r, colour.g, colour.b, 1};
                        if (f.inner) {
                            const double a = colour.a * Clamp01((1 - blur) * strength);
                            effect = effect * (a * s.a);
                            return f.knockout || !f.composite ? effect : effect + s * (1 - a);
                        }
                        const double a = colour.a * Clamp01(blur * strength);
                        effect = effect * a;
                        if (f.knockout) return effect * (1 - s.a);
                        return f.composite ? s + effect * (1 - s.a) : effect;
                    },
                    1, Label("glow", f));
    }
}

TEST_F(EffectPass, OuterGlowLeavesAnOpaquePixelAloneAndKnockoutClearsIt)
{
    SetColour("_EffectColor", Rgba{0, 1, 0, 1});
    SetFloat("_EffectStrength", 4);
    const int32_t x = 2, y = 3;  // opaque in the source, with blurred alpha around
    ASSERT_EQ(source_.At(x, y).a, 255);
    ASSERT_GT(AuxAlpha(x + 1, y - 1), 0.2);
    SetFlags(Flags{false, false, true, false});
    EXPECT_TRUE(Near(Draw(Gfx::kFilterPassGlow)[y * kWidth + x], source_.At(x, y), 0));
    SetFlags(Flags{false, true, true, false});
    EXPECT_TRUE(Near(Draw(Gfx::kFilterPassGlow)[y * kWidth + x], Color32{0, 0, 0, 0}, 0));
    // Hiding the object still draws the shadow in full where the object is.
    SetFlags(Flags{false, false, false, false});
    EXPECT_EQ(Draw(Gfx::kFilterPassGlow)[y * kWidth + x].g, 255);
}

// Inner only, outer only and full, placed over the source or alone.
Rgba PlaceBevel(Rgba effect, const Rgba& s, const Flags& f)
{
    const bool alone = f.knockout || !f.composite;
    if (f.full) return alone ? effect : s * (1 - effect.a) + effect;
    if (f.inner) {
        const double e = effect.a;
        effect = effect * s.a;
        return alone ? effect : effect + s * (1 - e);
    }
    effect = effect * (1 - s.a);
    return alone ? effect : s + effect;
}

const Flags kBevelCases[] = {
    {true, false, true, false}, {false, false, true, false}, {true, false, true, true},
    {false, true, true, false}, {true, false, false, false}, {false, false, true, true},
};

TEST_F(EffectPass, BevelLightsOneSideAndShadesTheOther)
{
    const Rgba highlight{1, 1, 0.8, 0.9}, shadow{0.1, 0, 0.3, 0.7};
    const double strength = 2;
    SetColour("_HighlightColor", highlight);
    SetColour("_ShadowColor", shadow);
    SetFloat("_EffectStrength", strength);
    for (const Flags& f : kBevelCases) {
        SetFlags(f);
        const auto pixels = Draw(Gfx::kFilterPassBevel);
        ExpectImage(pixels, kWidth, kHeight,
                    [&](int32_t x, int32_t y) {
                        const double left = AuxAlpha(x + 1, y - 1), right = AuxAlpha(x - 1, y + 1);
                        const Rgba effect = Premultiply(highlight) * Clamp01((left - right) * strength) +
                                            Premultiply(shadow) * Clamp01((right - left) * strength);
                        return PlaceBevel(effect, source_.Get(x, y), f);
                    },
                    1, Label("bevel", f));
    }
}

// Five straight ramp colours, point sampled: entry min(floor(level x 5), 4).
const Color32 kRamp[] = {{255, 0, 0, 200}, {0, 255, 0, 255}, {0, 0, 255, 128}, {255, 255, 0, 64}, {20, 40, 60, 255}};

Rgba RampAt(double level)
{
    const double scaled = level * 5;
    EXPECT_TRUE(level >= 1 || std::abs(scaled - std::round(scaled)) > 1e-3) << "level " << level << " sits on an entry edge";
    const Rgba c = FromBytes(kRamp[std::min(static_cast<int>(std::floor(scaled)), 4)]);
    return Rgba{c.r * c.a, c.g * c.a, c.b * c.a, c.a};
}

TEST_F(EffectPass, GradientGlowColoursTheBlurThroughTheRampAndDrawsNothingWithoutBlur)
{
    const Image ramp = MakeImage(5, 1, [](int32_t x, int32_t) { return kRamp[x]; });
    SetTexture("_RampTex", Upload(ramp));
    const double strength = 1.3;
    SetFloat("_EffectStrength", strength);
    const Flags cases[] = {{false, false, true, false}, {true, false, true, false}, {true, true, true, false},
                           {false, true, true, false},  {false, false, false, false}};
    for (const Flags& f : cases) {
        SetFlags(f);
        const auto pixels = Draw(Gfx::kFilterPassGradientGlow);
        ExpectImage(pixels, kWidth, kHeight,
                    [&](int32_t x, int32_t y) {
                        const Rgba s = source_.Get(x, y);
                        const double blur = AuxAlpha(x + 1, y - 1);
                        const double level = Clamp01((f.inner ? 1 - blur : blur) * strength);
                        Rgba r = level * 255 < 0.5 ? Rgba{} : RampAt(level);
                        if (f.inner) r = r * s.a;
                        if (f.knockout) return f.inner ? r : r * (1 - s.a);
                        if (!f.composite) return r;
                        return f.inner ? r + s * (1 - r.a) : s + r * (1 - s.a);
                    },
                    1, Label("gradient glow", f));
    }
    // Reads past the right edge have no blur at all: the opaque first entry is not drawn there.
    SetFlags(Flags{false, false, false, false});
    EXPECT_TRUE(Near(Draw(Gfx::kFilterPassGradientGlow)[kWidth - 1 + kWidth], Color32{0, 0, 0, 0}, 0));
}

TEST_F(EffectPass, GradientBevelReadsTheRampAtTheDifferenceOfBothSides)
{
    const Image ramp = MakeImage(5, 1, [](int32_t x, int32_t) { return kRamp[x]; });
    SetTexture("_RampTex", Upload(ramp));
    const double strength = 0.9;
    SetFloat("_EffectStrength", strength);
    for (const Flags& f : kBevelCases) {
        SetFlags(f);
        const auto pixels = Draw(Gfx::kFilterPassGradientBevel);
        ExpectImage(pixels, kWidth, kHeight,
                    [&](int32_t x, int32_t y) {
                        const double left = AuxAlpha(x + 1, y - 1), right = AuxAlpha(x - 1, y + 1);
                        return PlaceBevel(RampAt(Clamp01(0.5 + (left - right) * strength * 0.5)), source_.Get(x, y), f);
                    },
                    1, Label("gradient bevel", f));
    }
}

}  // namespace
