#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "gfx/shaders/UtilityPrograms.h"
#include "tests/gfx/glutility/UtilityFixture.h"

namespace {

using namespace GlUtilityTest;

struct Flags {
    double rootAspect = 1;
    bool hasArtwork = false;
    bool hasPausedFrame = false;
    double browsing = 0;
    double dark = 0;
};

Rgb Linear(Color32 c)
{
    return Rgb{SrgbToLinear(c.r / 255.0), SrgbToLinear(c.g / 255.0), SrgbToLinear(c.b / 255.0)};
}

Color32 Display(const Rgb& c, double alpha = 1.0)
{
    return Color32{ToByte(LinearToSrgb(c.r)), ToByte(LinearToSrgb(c.g)), ToByte(LinearToSrgb(c.b)), ToByte(alpha)};
}

// Pass 0 at (u, v) with the documented glows, cover mapping and shading.
Color32 Scene(const Image& picture, const Flags& f, double u, double v)
{
    const double bx = (u - 0.82) * 1.6, by = (v - 0.76) * 1.2;
    const double vx = (u - 0.25) * 2.0, vy = (v - 0.13) * 2.0;
    const double blue = std::exp(-4.0 * (bx * bx + by * by));
    const double violet = std::exp(-4.0 * (vx * vx + vy * vy));
    Rgb c{0.009 + blue * 0.01 + violet * 0.025, 0.012 + blue * 0.028 + violet * 0.01,
          0.022 + blue * 0.078 + violet * 0.041};
    if (f.hasArtwork || f.hasPausedFrame) {
        const double aspect = picture.width / std::max(1.0, static_cast<double>(picture.height));
        double cu = u, cv = v;
        if (aspect > f.rootAspect)
            cu = (u - 0.5) * f.rootAspect / aspect + 0.5;
        else
            cv = (v - 0.5) * aspect / f.rootAspect + 0.5;
        const Color32 texel = picture.At(cu, cv);
        if (f.hasPausedFrame) {
            const double shade = Mix(0.27, 0.76, Smoothstep(0.03, 0.85, u));
            const Rgb l = Linear(texel);
            c = Rgb{l.r * shade, l.g * shade, l.b * shade};
            const double luminance = c.r * 0.2126 + c.g * 0.7152 + c.b * 0.0722;
            const double k = std::min(1.0, 0.12 / std::max(0.0001, luminance));
            c = Rgb{c.r * k, c.g * k, c.b * k};
        } else {
            const double shade = Mix(0.12, 0.65, Smoothstep(0.05, 0.95, u)) * Mix(1.0, 0.55, f.browsing);
            const Rgb s = RgbOf(texel);
            c = Rgb{Mix(c.r, s.r * shade, 0.85), Mix(c.g, s.g * shade, 0.85), Mix(c.b, s.b * shade, 0.85)};
        }
    }
    const double dim = Mix(1.0, 0.42, f.dark);
    return Display(Rgb{c.r * dim, c.g * dim, c.b * dim});
}

// Pass 3: shading colour with the shade in alpha.
Color32 Overlay(const Flags& f, double u, double v)
{
    if (f.hasPausedFrame) {
        const double left = Mix(0.34, 0.03, Smoothstep(0.1, 0.9, u));
        const double bottom = 0.42 * (1.0 - Smoothstep(0.0, 0.35, v));
        return Display(Rgb{0.018, 0.026, 0.053}, std::max(left, bottom));
    }
    const double horizontal = Mix(0.98, 0.06, Smoothstep(0.18, 0.94, u));
    const double bottom = 0.94 * (1.0 - Smoothstep(0.0, 0.42, v));
    return Display(Rgb{Mix(0.018, 0.004, f.dark), Mix(0.026, 0.005, f.dark), Mix(0.053, 0.008, f.dark)},
                   std::max(horizontal, bottom));
}

class LibraryGlassTest : public UtilityFixture {
protected:
    void SetUp() override
    {
        UtilityFixture::SetUp();
        if (IsSkipped()) return;
        material_ = MaterialOf(Gfx::kLibraryGlassShaderName);
    }

    void Apply(const Flags& f)
    {
        SetFloat(*material_, "_RootAspect", f.rootAspect);
        SetFloat(*material_, "_HasArtwork", f.hasArtwork ? 1 : 0);
        SetFloat(*material_, "_HasPausedFrame", f.hasPausedFrame ? 1 : 0);
        SetFloat(*material_, "_Browsing", f.browsing);
        SetFloat(*material_, "_Dark", f.dark);
    }

    std::vector<Color32> Draw(const Image& source, const Flags& f, int32_t pass, int32_t width, int32_t height)
    {
        auto texture = Upload(source);
        Apply(f);
        MakeCanvas(width, height);
        DrawPass(*texture, *material_, pass);
        return Read();
    }

    std::shared_ptr<Gfx::Material> material_;
};

TEST_F(LibraryGlassTest, SceneWithoutPicturesDrawsOnlyTheTwoGlowsOnNearBlack)
{
    const Image black{1, 1, {Color32{0, 0, 0, 255}}};
    for (const double dark : {0.0, 1.0}) {
        SCOPED_TRACE(dark);
        Flags f;
        f.dark = dark;
        const std::vector<Color32> pixels = Draw(black, f, 0, 20, 12);
        ExpectPicture(pixels, 20, 12, [&](int32_t x, int32_t y) {
            return Scene(black, f, CentreU(x, 20), CentreU(y, 12));
        }, 1);
        // The blue glow sits top right, the violet one bottom left.
        const Color32 topRight = pixels[8 * 20 + 16], bottomLeft = pixels[1 * 20 + 5], topLeft = pixels[11 * 20 + 0];
        EXPECT_GT(topRight.b, topLeft.b + 5) << Text(topRight) << " " << Text(topLeft);
        EXPECT_GT(bottomLeft.r, topLeft.r + 5) << Text(bottomLeft) << " " << Text(topLeft);
    }
}

TEST_F(LibraryGlassTest, SceneCoversTheAreaWithThePausedFrameOrTheArtwork)
{
    struct Case {
        const char* what;
        int32_t width, height;  // of the picture
        Flags flags;
    };
    // 8 x 8 targets with root aspect 1: a wide picture is cut left and right,
    // a tall one top and bottom; the sizes keep every sample off texel edges.
    const Case cases[] = {
        {"paused frame, wide", 8, 2, {1, false, true, 0, 0}},
        {"paused frame, tall, dark", 2, 8, {1, false, true, 0, 1}},
        {"paused frame wins over artwork", 8, 2, {1, true, true, 1, 0}},
        {"artwork, wide", 8, 2, {1, true, false, 0, 0}},
        {"artwork while browsing, tall", 2, 8, {1, true, false, 1, 0}},
        {"artwork, dark, half browsing", 8, 2, {1, true, false, 0.5, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Image picture = MakeImage(c.width, c.height, Colourful);
        ExpectPicture(Draw(picture, c.flags, 0, 8, 8), 8, 8, [&](int32_t x, int32_t y) {
            return Scene(picture, c.flags, CentreU(x, 8), CentreU(y, 8));
        }, 1);
    }
}

TEST_F(LibraryGlassTest, BlurTakesFiveWeightedTapsInLinearLightAlongTheAxis)
{
    // Point sampling makes each tap one texel: offsets 1.38 and 3.23 texels
    // (paused frame) or 2.5 times that reach texels x +- 1, 3 or x +- 3, 8.
    struct Case {
        const char* what;
        bool alongX;
        bool pausedFrame;
    };
    const Case cases[] = {{"x, paused", true, true}, {"x", true, false}, {"y, paused", false, true}, {"y", false, false}};
    constexpr int32_t kLong = 24, kShort = 3;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int32_t width = c.alongX ? kLong : kShort, height = c.alongX ? kShort : kLong;
        const Image image = MakeImage(width, height, Colourful);
        SetVector(*material_, "_BlurAxis", c.alongX ? 1.0 / width : 0.0, c.alongX ? 0.0 : 1.0 / height, 0, 0);
        Flags f;
        f.hasPausedFrame = c.pausedFrame;
        const std::vector<Color32> pixels = Draw(image, f, 1, width, height);
        const double scale = c.pausedFrame ? 1.0 : 2.5;
        ExpectPicture(pixels, width, height, [&](int32_t x, int32_t y) {
            const double u = CentreU(x, width), v = CentreU(y, height);
            const double ax = (c.alongX ? 1.0 / width : 0.0) * scale, ay = (c.alongX ? 0.0 : 1.0 / height) * scale;
            const double offsets[5] = {0, 1.384615, -1.384615, 3.230769, -3.230769};
            const double weights[5] = {0.227027, 0.316216, 0.316216, 0.070270, 0.070270};
            Rgb sum;
            for (int i = 0; i < 5; ++i) {
                const Rgb l = Linear(image.At(u + offsets[i] * ax, v + offsets[i] * ay));
                sum.r += weights[i] * l.r;
                sum.g += weights[i] * l.g;
                sum.b += weights[i] * l.b;
            }
            return Display(sum);
        }, 1);
    }
}

TEST_F(LibraryGlassTest, TintMixesTowardsTheThemeColourWithinTheGrainsReach)
{
    const Image image = MakeImage(16, 8, Colourful);
    for (const double dark : {0.0, 1.0}) {
        SCOPED_TRACE(dark);
        Flags f;
        f.dark = dark;
        const std::vector<Color32> pixels = Draw(image, f, 2, 16, 8);
        const Rgb tint{Mix(0.072, 0.016, dark), Mix(0.084, 0.018, dark), Mix(0.11, 0.024, dark)};
        const double amount = Mix(0.28, 0.5, dark);
        int misses = 0;
        for (int32_t y = 0; y < 8; ++y)
            for (int32_t x = 0; x < 16; ++x) {
                const Rgb l = Linear(image.texels[static_cast<size_t>(y) * 16 + x]);
                const double base[3] = {Mix(l.r, tint.r, amount), Mix(l.g, tint.g, amount), Mix(l.b, tint.b, amount)};
                const Color32 got = pixels[static_cast<size_t>(y) * 16 + x];
                const int channels[3] = {got.r, got.g, got.b};
                for (int k = 0; k < 3; ++k) {
                    // The grain moves a channel by at most 0.0015 in linear light.
                    const int low = ToByte(LinearToSrgb(base[k] - 0.0015)) - 1;
                    const int high = ToByte(LinearToSrgb(base[k] + 0.0015)) + 1;
                    if ((channels[k] < low || channels[k] > high) && ++misses <= 4)
                        ADD_FAILURE() << "pixel (" << x << ", " << y << ") channel " << k << " is " << channels[k]
                                      << ", expected " << low << " to " << high;
                }
                if (got.a != 255 && ++misses <= 4) ADD_FAILURE() << "alpha " << int(got.a);
            }
        EXPECT_EQ(misses, 0);
    }
}

TEST_F(LibraryGlassTest, OverlayCarriesTheShadeInItsAlpha)
{
    const Image black{1, 1, {Color32{0, 0, 0, 255}}};
    const Flags cases[] = {{1, false, true, 0, 0}, {1, false, false, 0, 0}, {1, false, false, 0, 1}};
    for (const Flags& f : cases) {
        SCOPED_TRACE(testing::Message() << "paused " << f.hasPausedFrame << " dark " << f.dark);
        ExpectPicture(Draw(black, f, 3, 20, 12), 20, 12, [&](int32_t x, int32_t y) {
            return Overlay(f, CentreU(x, 20), CentreU(y, 12));
        }, 1);
    }
}

}  // namespace
