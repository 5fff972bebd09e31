// Shape fills drawn by DrawShape, read back and compared with colours worked out here:
// solid colours under matrices and colour transforms, the three gradient kinds with
// their spreads, and bitmap fills repeated or clipped, smoothed or not.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "display/shape/ShapeObject.h"
#include "tests/support/render/RendererScene.h"

namespace {

using namespace RenderScene;

struct Straight {
    double r = 0, g = 0, b = 0, a = 1;
};

Straight Channels(uint32_t rgba)
{
    return {(rgba & 0xFF) / 255.0, ((rgba >> 8) & 0xFF) / 255.0, ((rgba >> 16) & 0xFF) / 255.0, (rgba >> 24) / 255.0};
}

uint8_t Byte(double v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); }

Color32 Opaque(const Straight& c) { return Color32{Byte(c.r), Byte(c.g), Byte(c.b), 255}; }

// Entry i of a two-stop ramp (ratios 0 and 255) is the colour at i / 255.
Color32 RampEntry(uint32_t from, uint32_t to, double t)
{
    const int entry = std::clamp(static_cast<int>(std::floor(t * 256.0)), 0, 255);
    const Straight a = Channels(from), b = Channels(to);
    const double f = entry / 255.0;
    return Opaque({a.r + (b.r - a.r) * f, a.g + (b.g - a.g) * f, a.b + (b.b - a.b) * f, 1});
}

double Spread(double t, int spread)
{
    switch (spread) {
    case 1: {  // reflect
        const double period = std::fmod(std::fabs(t), 2.0);
        return period > 1.0 ? 2.0 - period : period;
    }
    case 2: return t - std::floor(t);  // repeat
    default: return std::clamp(t, 0.0, 1.0);
    }
}

class ShapeFill : public RendererScene {};

constexpr uint32_t kBackground = Rgba(0, 0, 0);
constexpr uint32_t kRed = Rgba(255, 0, 0);
constexpr uint32_t kBlue = Rgba(0, 0, 255);

TEST_F(ShapeFill, SolidFillsCoverTheRectangleUnderTheMatrixAndColourTransform)
{
    struct Case {
        const char* name;
        Matrix4x4 matrix;
        ColorTransform transform;
        // Covered pixel rectangle in the target.
        int x0, y0, x1, y1;
        Straight colour;
    };
    ColorTransform halfRedPlusBlue;
    halfRedPlusBlue.redMultiplier = 0.5f;
    halfRedPlusBlue.blueOffset = 0.25f;
    const std::vector<Case> cases = {
        {"identity", Matrix4x4::Identity(), {}, 4, 2, 12, 6, {0.8, 0.4, 0.2, 1}},
        {"translated", Matrix4x4::Translation(10, 3, 0), {}, 14, 5, 22, 9, {0.8, 0.4, 0.2, 1}},
        // Twice as large: a rebuilt mesh for the scale, same place.
        {"scaled by two", Matrix4x4::Scale(2, 2, 1), {}, 8, 4, 24, 12, {0.8, 0.4, 0.2, 1}},
        {"colour transform", Matrix4x4::Identity(), halfRedPlusBlue, 4, 2, 12, 6, {0.4, 0.4, 0.45, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShapeObject* shape = SolidRect(4, 2, 8, 4, Rgba(204, 102, 51));
        const Picture picture = DrawShapeDirect(Avm1(), shape, c.matrix, 32, 16, kBackground, c.transform);
        const Color32 inside = Opaque(c.colour);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 32; ++x) {
                const bool covered = x >= c.x0 && x < c.x1 && y >= c.y0 && y < c.y1;
                if (covered || x == c.x0 - 1 || x == c.x1 || y == c.y0 - 1 || y == c.y1)
                    ExpectPixel(picture, x, y, covered ? inside : ToColor32(kBackground));
            }
    }
}

TEST_F(ShapeFill, TranslucentFillsBlendOverWhatIsBeneath)
{
    ShapeObject* shape = SolidRect(0, 0, 8, 8, Rgba(255, 0, 0, 128));
    const Picture picture = DrawShapeDirect(Avm1(), shape, Matrix4x4::Identity(), 8, 8, Rgba(0, 0, 255));
    const double a = 128 / 255.0;
    ExpectPixel(picture, 3, 3, Color32{Byte(a), 0, Byte(1 - a), 255});
}

TEST_F(ShapeFill, LinearGradientsRunAcrossTheirSquareWithEachSpread)
{
    // The gradient spans x 16..48 of a 64 pixel wide rectangle, so both sides show the spread.
    for (uint8_t spread : {uint8_t{0}, uint8_t{1}, uint8_t{2}}) {
        SCOPED_TRACE("spread " + std::to_string(spread));
        ShapeBuilder builder;
        builder.Rect(0, 0, 64, 4,
                     builder.AddFill(GradientFill(SwfFillStyle::LinearGradient, 16, 0, 32, 4, {{0, kRed}, {255, kBlue}},
                                                  spread)));
        ShapeObject* shape = MakeShape(builder.Finish());
        const Picture picture = DrawShapeDirect(Avm1(), shape, Matrix4x4::Identity(), 64, 4, kBackground);
        for (int x = 0; x < 64; x += 3) {
            // Sampled a 64th of a pixel left of the pixel's left edge.
            const double t = Spread((x - 1.0 / 64 - 16) / 32.0, spread);
            ExpectPixel(picture, x, 1, RampEntry(kRed, kBlue, t), 3);
        }
    }
}

TEST_F(ShapeFill, RadialGradientsGrowFromTheCentreToTheCircle)
{
    ShapeObject* shape = GradientRect(0, 0, 32, 32, SwfFillStyle::RadialGradient, {{0, Rgba(255, 255, 255)}, {255, kBlue}});
    const Picture picture = DrawShapeDirect(Avm1(), shape, Matrix4x4::Identity(), 32, 32, kBackground);
    for (int y = 1; y < 32; y += 5)
        for (int x = 0; x < 32; x += 3) {
            // Sampled at the pixel's top-left corner.
            const double t = std::hypot(x - 16.0, y - 16.0) / 16.0;
            ExpectPixel(picture, x, y, RampEntry(Rgba(255, 255, 255), kBlue, Spread(t, 0)), 3);
        }
}

// Distance ratio along the ray from the focal point through p to the unit circle.
double FocalRatio(double px, double py, double focal)
{
    const double f = std::clamp(focal, -0.98, 0.98);
    const double rx = px - f, ry = py;
    const double length = std::max(std::hypot(rx, ry), 1e-5);
    const double b = f * rx / length;
    const double s = -b + std::sqrt(std::max(b * b - (f * f - 1), 0.0));
    return length / std::max(s, 1e-5);
}

TEST_F(ShapeFill, FocalGradientsStartAtTheFocalPoint)
{
    for (float focal : {0.5f, -0.75f}) {
        SCOPED_TRACE("focal " + std::to_string(focal));
        ShapeObject* shape = GradientRect(0, 0, 32, 32, SwfFillStyle::FocalRadialGradient,
                                          {{0, Rgba(255, 255, 255)}, {255, kRed}}, 0, focal);
        const Picture picture = DrawShapeDirect(Avm1(), shape, Matrix4x4::Identity(), 32, 32, kBackground);
        for (int y = 2; y < 32; y += 5)
            for (int x = 1; x < 32; x += 3) {
                const double t = FocalRatio((x - 16.0) / 16.0, (y - 16.0) / 16.0, focal);
                ExpectPixel(picture, x, y, RampEntry(Rgba(255, 255, 255), kRed, Spread(t, 0)), 3);
            }
        // The focal point itself shows the first stop.
        ExpectPixel(picture, static_cast<int>(16 + focal * 16), 16, Rgba(255, 255, 255), 12);
    }
}

// A 4 x 4 bitmap with a distinct opaque colour per texel, top row first.
std::vector<uint32_t> Checker4()
{
    std::vector<uint32_t> pixels;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            pixels.push_back(Rgba(static_cast<uint8_t>(30 + 60 * x), static_cast<uint8_t>(20 + 70 * y),
                                  static_cast<uint8_t>(200 - 40 * x - 10 * y)));
    return pixels;
}

TEST_F(ShapeFill, BitmapFillsRepeatOrStretchTheirEdgeTexels)
{
    const std::vector<uint32_t> texels = Checker4();
    const uint16_t bitmap = AddBitmap(4, 4, texels);
    const auto texel = [&](int x, int y) { return texels[static_cast<size_t>(y * 4 + x)]; };
    for (const bool repeat : {true, false}) {
        SCOPED_TRACE(repeat ? "repeating" : "clipped");
        // Unsmoothed, drawn one to one: every pixel is one texel.
        ShapeObject* shape = BitmapRect(0, 0, 10, 10, bitmap,
                                        repeat ? SwfFillStyle::RepeatingBitmapHard : SwfFillStyle::ClippedBitmapHard);
        const Picture picture = DrawShapeDirect(Avm1(), shape, Matrix4x4::Identity(), 12, 12, kBackground);
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 10; ++x) {
                const uint32_t expected = repeat ? texel(x % 4, y % 4) : texel(std::min(x, 3), std::min(y, 3));
                ExpectPixel(picture, x, y, expected, 1);
            }
        ExpectPixel(picture, 10, 10, kBackground, 0);
    }
}

TEST_F(ShapeFill, SmoothedBitmapFillsBlendNeighbouringTexelsWhileHardOnesDoNot)
{
    // Two texels, each drawn 8 pixels wide.
    const uint32_t left = Rgba(0, 40, 200), right = Rgba(240, 200, 0);
    const uint16_t bitmap = AddBitmap(2, 1, {left, right});
    ShapeObject* smooth = BitmapRect(0, 0, 16, 2, bitmap, SwfFillStyle::ClippedBitmap, 8);
    ShapeObject* hard = BitmapRect(0, 0, 16, 2, bitmap, SwfFillStyle::ClippedBitmapHard, 8);
    const Picture smoothed = DrawShapeDirect(Avm1(), smooth, Matrix4x4::Identity(), 16, 2, kBackground);
    const Picture nearest = DrawShapeDirect(Avm1(), hard, Matrix4x4::Identity(), 16, 2, kBackground);
    const Straight a = Channels(left), b = Channels(right);
    for (int x = 4; x < 12; ++x) {
        // Texel coordinate of the pixel centre; the weight of the right texel.
        const double w = std::clamp((x + 0.5) / 8.0 - 0.5, 0.0, 1.0);
        ExpectPixel(smoothed, x, 0, Opaque({a.r + (b.r - a.r) * w, a.g + (b.g - a.g) * w, a.b + (b.b - a.b) * w, 1}), 3);
        ExpectPixel(nearest, x, 0, x < 8 ? left : right, 1);
    }
}

}  // namespace
