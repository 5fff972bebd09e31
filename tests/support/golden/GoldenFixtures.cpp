#include "tests/support/golden/GoldenFixtures.h"

#include <cmath>
#include <cstdint>
#include <utility>
#include <variant>
#include <vector>

namespace Golden {
namespace {

using TestSwf::FillStyle;
using TestSwf::Gradient;
using TestSwf::GradientStop;
using TestSwf::LineStyle;
using TestSwf::Matrix;

// Large shapes on a small stage: antialiasing differences stay a small share of the pixels.
constexpr int32_t kWidth = 200;
constexpr int32_t kHeight = 150;

constexpr int32_t Px(int32_t pixels) { return pixels * 20; }

Matrix Rotation(double degrees, double scale, int32_t x, int32_t y) {
    const double r = degrees * 3.14159265358979 / 180.0;
    Matrix m;
    m.hasScale = true;
    m.scaleX = m.scaleY = static_cast<int32_t>(std::lround(std::cos(r) * scale * 65536));
    m.hasRotate = true;
    m.rotateSkew0 = static_cast<int32_t>(std::lround(std::sin(r) * scale * 65536));
    m.rotateSkew1 = -m.rotateSkew0;
    m.translateX = x;
    m.translateY = y;
    return m;
}

TestSwf::ColorTransform Tint(int32_t rMult, int32_t gMult, int32_t bMult, int32_t aMult, int32_t rAdd = 0, int32_t gAdd = 0,
                    int32_t bAdd = 0) {
    TestSwf::ColorTransform cx;
    cx.hasMult = true;
    cx.mult[0] = rMult;
    cx.mult[1] = gMult;
    cx.mult[2] = bMult;
    cx.mult[3] = aMult;
    if (rAdd != 0 || gAdd != 0 || bAdd != 0) {
        cx.hasAdd = true;
        cx.add[0] = rAdd;
        cx.add[1] = gAdd;
        cx.add[2] = bAdd;
    }
    return cx;
}

Shape OneFill(FillStyle fill, std::vector<Path> paths) {
    Shape shape;
    shape.fills.push_back(std::move(fill));
    shape.paths = std::move(paths);
    return shape;
}

// Fills of one shape do not overlap (their order among themselves is the renderer's
// choice); the translucent rectangle is a second object above the first.
Scene SolidFills() {
    Scene scene(kWidth, kHeight, Rgba{240, 236, 220});
    Shape shape;
    shape.fills = {FillStyle::Solid(Rgba{200, 30, 40}), FillStyle::Solid(Rgba{30, 160, 60})};
    shape.paths.push_back(Path::Rectangle(Px(10), Px(10), Px(90), Px(70), 1));
    Path lens = Path::Start(Px(110), Px(120), 2);
    lens.CurveTo(Px(150), Px(20), Px(190), Px(120)).CurveTo(Px(150), Px(145), Px(110), Px(120));
    shape.paths.push_back(lens);
    scene.Root().PlaceNew(1, scene.AddShape(shape));
    const uint16_t glass = scene.AddShape(OneFill(FillStyle::Solid(Rgba{20, 90, 200, 160}),
                                                  {Path::Rectangle(Px(60), Px(50), Px(100), Px(60), 1)}));
    scene.Root().PlaceNew(2, glass, Rotation(8, 1.0, Px(5), Px(-5)));
    return scene;
}

Gradient Stops(uint8_t spread, std::vector<GradientStop> stops) {
    Gradient g;
    g.spread = spread;
    g.stops = std::move(stops);
    return g;
}

Scene LinearGradients() {
    Scene scene(kWidth, kHeight, Rgba{255, 255, 255});
    const std::vector<GradientStop> stops = {{0, Rgba{220, 20, 20}}, {128, Rgba{250, 220, 40}}, {255, Rgba{20, 40, 200}}};
    Shape shape;
    // A gradient square 180 px wide over the top band; narrow rotated ones that spread.
    shape.fills.push_back(FillStyle::GradientFill(0x10, Matrix::Scale(180 * 20 / 32768.0, 1, Px(100), Px(25)),
                                                  Stops(0, stops)));
    Matrix rotated;
    rotated.hasScale = true;
    rotated.scaleX = rotated.scaleY = static_cast<int32_t>(std::lround(40 * 20 / 32768.0 * 0.8 * 65536));
    rotated.hasRotate = true;
    rotated.rotateSkew0 = static_cast<int32_t>(std::lround(40 * 20 / 32768.0 * 0.6 * 65536));
    rotated.rotateSkew1 = -rotated.rotateSkew0;
    rotated.translateX = Px(50);
    rotated.translateY = Px(100);
    shape.fills.push_back(FillStyle::GradientFill(0x10, rotated, Stops(1, stops)));
    Matrix narrow = Matrix::Scale(30 * 20 / 32768.0, 30 * 20 / 32768.0, Px(150), Px(100));
    shape.fills.push_back(FillStyle::GradientFill(0x10, narrow, Stops(2, stops)));
    shape.fills.push_back(FillStyle::GradientFill(0x10, Matrix::Scale(30 * 20 / 32768.0, 1, Px(100), Px(140)),
                                                  Stops(0, stops)));
    shape.paths.push_back(Path::Rectangle(Px(10), Px(5), Px(180), Px(40), 1));
    shape.paths.push_back(Path::Rectangle(Px(5), Px(55), Px(90), Px(75), 2));
    shape.paths.push_back(Path::Rectangle(Px(105), Px(55), Px(90), Px(75), 3));
    shape.paths.push_back(Path::Rectangle(Px(10), Px(133), Px(180), Px(14), 4));
    scene.Root().PlaceNew(1, scene.AddShape(shape));
    return scene;
}

Scene RadialGradients() {
    Scene scene(kWidth, kHeight, Rgba{30, 30, 40});
    const std::vector<GradientStop> stops = {
        {0, Rgba{255, 250, 200}}, {90, Rgba{250, 120, 30}}, {200, Rgba{120, 20, 120}}, {255, Rgba{10, 10, 80}}};
    Shape shape;
    shape.fills.push_back(FillStyle::GradientFill(0x12, Matrix::Scale(120 * 20 / 32768.0, 120 * 20 / 32768.0,
                                                                      Px(50), Px(70)),
                                                  Stops(0, stops)));
    Gradient focal = Stops(0, stops);
    focal.focalPoint = -160;  // -0.625
    shape.fills.push_back(FillStyle::GradientFill(0x13, Matrix::Scale(100 * 20 / 32768.0, 80 * 20 / 32768.0,
                                                                      Px(150), Px(70)),
                                                  focal));
    // Small rings that reflect and repeat (their translation is where Flash rounds).
    shape.fills.push_back(FillStyle::GradientFill(0x12, Matrix::Scale(24 * 20 / 32768.0, 24 * 20 / 32768.0,
                                                                      Px(50), Px(135)),
                                                  Stops(1, stops)));
    shape.fills.push_back(FillStyle::GradientFill(0x12, Matrix::Scale(24 * 20 / 32768.0, 24 * 20 / 32768.0,
                                                                      Px(150), Px(135)),
                                                  Stops(2, stops)));
    shape.paths.push_back(Path::Rectangle(Px(5), Px(10), Px(90), Px(110), 1));
    shape.paths.push_back(Path::Rectangle(Px(105), Px(10), Px(90), Px(110), 2));
    shape.paths.push_back(Path::Rectangle(Px(5), Px(124), Px(90), Px(24), 3));
    shape.paths.push_back(Path::Rectangle(Px(105), Px(124), Px(90), Px(24), 4));
    scene.Root().PlaceNew(1, scene.AddShape(shape));
    return scene;
}

// Smooth colour ramps (so that filtering differences stay small) with a hard-edged
// checker in the middle. Seamless: the ramps are tents whose first and last rows and
// columns are equal, so a repeating fill wrapped by the filter shows no seam (rsvg
// filters each pattern tile on its own, clamped at the tile's edges).
Bitmap TestBitmap(int32_t width, int32_t height) {
    Bitmap bitmap{width, height, {}};
    const auto tent = [](int32_t i, int32_t n) { return std::abs(2 * i - (n - 1)) * 255 / (n - 1); };
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            const int32_t u = tent(x, width);
            const int32_t v = tent(y, height);
            Rgba p{static_cast<uint8_t>(40 + 200 * u / 255), static_cast<uint8_t>(40 + 200 * v / 255),
                   static_cast<uint8_t>(200 - 150 * (u + v) / 510), 255};
            if (x >= 2 && x < width - 2 && y >= 2 && y < height - 2 && ((x + y) & 1) != 0)
                p = Rgba{250, 250, 250, 255};
            bitmap.pixels.push_back(p);
        }
    return bitmap;
}

Scene BitmapFills() {
    Scene scene(kWidth, kHeight, Rgba{255, 255, 255});
    const uint16_t bitmap = scene.AddBitmap(TestBitmap(8, 6));
    Shape shape;
    // 8x6 bitmap pixels magnified 5 times (100 twips a bitmap pixel), tiled over
    // the top half; the bottom half shows one copy, clipped, smoothed and not.
    const double scale = 5 * 20;
    shape.fills.push_back(FillStyle::Bitmap(0x40, bitmap, Matrix::Scale(scale, scale, Px(5), Px(5))));
    shape.fills.push_back(FillStyle::Bitmap(0x42, bitmap, Matrix::Scale(scale, scale, Px(105), Px(5))));
    shape.fills.push_back(FillStyle::Bitmap(0x41, bitmap, Matrix::Scale(scale * 2, scale * 2, Px(10), Px(80))));
    shape.fills.push_back(FillStyle::Bitmap(0x43, bitmap, Matrix::Scale(scale * 2, scale * 2, Px(110), Px(80))));
    shape.paths.push_back(Path::Rectangle(Px(5), Px(5), Px(90), Px(65), 1));
    shape.paths.push_back(Path::Rectangle(Px(105), Px(5), Px(90), Px(65), 2));
    shape.paths.push_back(Path::Rectangle(Px(10), Px(80), Px(80), Px(60), 3));
    shape.paths.push_back(Path::Rectangle(Px(110), Px(80), Px(80), Px(60), 4));
    scene.Root().PlaceNew(1, scene.AddShape(shape));
    return scene;
}

// Gradient and bitmap fills under colour transforms (multipliers, offsets, alpha),
// moved but not scaled.
Scene ColourTransformedFills() {
    Scene scene(kWidth, kHeight, Rgba{250, 250, 250});
    const std::vector<GradientStop> stops = {{0, Rgba{220, 20, 20}}, {255, Rgba{20, 40, 200}}};
    const uint16_t ramp = scene.AddShape(OneFill(
        FillStyle::GradientFill(0x10, Matrix::Scale(80 * 20 / 32768.0, 1, Px(40), 0), Stops(0, stops)),
        {Path::Rectangle(0, 0, Px(80), Px(60), 1)}));
    const uint16_t bitmap = scene.AddBitmap(TestBitmap(8, 6));
    const uint16_t picture = scene.AddShape(OneFill(FillStyle::Bitmap(0x42, bitmap, Matrix::Scale(200, 200)),
                                                    {Path::Rectangle(0, 0, Px(80), Px(60), 1)}));
    scene.Root().PlaceNew(1, ramp, Matrix::Translate(Px(10), Px(10)), Tint(200, 256, 128, 256, 40, -20, 60));
    scene.Root().PlaceNew(2, ramp, Matrix::Translate(Px(110), Px(10)) , Tint(256, 256, 256, 128));
    scene.Root().PlaceNew(3, picture, Matrix::Translate(Px(10), Px(80)), Tint(128, 256, 200, 256, 100, 0, -40));
    scene.Root().PlaceNew(4, picture, Matrix::Translate(Px(110), Px(80)), Tint(256, 256, 256, 160));
    return scene;
}

LineStyle Line(uint16_t width, Rgba colour, uint8_t cap, uint8_t join) {
    LineStyle line;
    line.width = width;
    line.color = colour;
    line.startCap = line.endCap = cap;
    line.joinStyle = join;
    return line;
}

// Gradient fills and hairlines inside a sprite, rotated and scaled on the stage: the
// gradient matrices concatenate with the placements; hairlines stay one pixel wide.
Scene TransformedGradientsAndHairlines() {
    Scene scene(kWidth, kHeight, Rgba{245, 245, 250});
    const std::vector<GradientStop> stops = {{0, Rgba{250, 240, 120}}, {120, Rgba{230, 80, 40}}, {255, Rgba{40, 30, 120}}};
    Shape shape;
    shape.fills.push_back(FillStyle::GradientFill(0x12, Matrix::Scale(60 * 20 / 32768.0, 60 * 20 / 32768.0, 0, 0),
                                                  Stops(0, stops)));
    shape.fills.push_back(FillStyle::GradientFill(0x10, Matrix::Scale(50 * 20 / 32768.0, 1, Px(50), 0),
                                                  Stops(1, stops)));
    shape.lines.push_back(Line(0, Rgba{0, 0, 0}, 0, 0));
    shape.paths.push_back(Path::Rectangle(Px(-30), Px(-30), Px(60), Px(60), 1, 1));
    shape.paths.push_back(Path::Rectangle(Px(35), Px(-30), Px(30), Px(60), 2));
    Timeline sprite;
    sprite.PlaceNew(1, scene.AddShape(shape));
    const uint16_t spriteId = scene.AddSprite(sprite);
    scene.Root().PlaceNew(1, spriteId, Rotation(20, 1.2, Px(55), Px(70)));
    scene.Root().PlaceNew(2, spriteId, Rotation(-35, 0.8, Px(145), Px(80)), Tint(256, 200, 256, 256, 0, 0, 30));
    return scene;
}


Scene Strokes() {
    Scene scene(kWidth, kHeight, Rgba{250, 250, 245});
    Shape shape;
    const Rgba colours[3] = {Rgba{180, 30, 30}, Rgba{30, 120, 40}, Rgba{30, 50, 170}};
    // Zigzags: one per join (round, bevel, miter) and cap (round, none, square).
    for (uint8_t i = 0; i < 3; ++i) {
        shape.lines.push_back(Line(static_cast<uint16_t>(Px(8 + 2 * i)), colours[i], i, i));
        const int32_t x = Px(20 + 60 * i);
        Path zigzag = Path::Start(x, Px(70), 0, i + 1u);
        zigzag.LineTo(x + Px(15), Px(20)).LineTo(x + Px(30), Px(70)).LineTo(x + Px(40), Px(25));
        shape.paths.push_back(zigzag);
    }
    // A closed outline with miter corners around a fill, a curve, and hairlines.
    shape.fills.push_back(FillStyle::Solid(Rgba{250, 210, 120}));
    shape.lines.push_back(Line(Px(4), Rgba{60, 40, 20}, 0, 2));
    shape.lines.push_back(Line(0, Rgba{0, 0, 0}, 0, 0));
    shape.lines.push_back(Line(Px(6), Rgba{120, 30, 140}, 1, 0));
    shape.paths.push_back(Path::Rectangle(Px(20), Px(95), Px(60), Px(40), 1, 4));
    Path curve = Path::Start(Px(100), Px(135), 0, 6);
    curve.CurveTo(Px(130), Px(80), Px(160), Px(135)).CurveTo(Px(175), Px(100), Px(190), Px(95));
    shape.paths.push_back(curve);
    // Hairlines run along pixel centres (unscaled: see the scene's hairline rule).
    Path hairline = Path::Start(Px(10) + 10, Px(88) + 10, 0, 5);
    hairline.LineTo(Px(190) + 10, Px(88) + 10).LineTo(Px(190) + 10, Px(145) + 10).LineTo(Px(90) + 10, Px(145) + 10);
    shape.paths.push_back(hairline);
    scene.Root().PlaceNew(1, scene.AddShape(shape));
    return scene;
}

Scene NestedSprites() {
    Scene scene(kWidth, kHeight, Rgba{235, 240, 245});
    Shape square;
    square.fills = {FillStyle::Solid(Rgba{200, 60, 40}), FillStyle::Solid(Rgba{40, 60, 200})};
    square.paths.push_back(Path::Rectangle(Px(-20), Px(-20), Px(40), Px(40), 1));
    square.paths.push_back(Path::Rectangle(Px(-8), Px(-8), Px(16), Px(16), 2));
    const uint16_t squareId = scene.AddShape(square);
    Timeline inner;
    inner.PlaceNew(1, squareId, Rotation(30, 1.0, 0, 0));
    inner.PlaceNew(2, squareId, Matrix::Scale(0.5, 0.5, Px(25), Px(10)), Tint(128, 256, 256, 256, 0, 80, 0));
    const uint16_t innerId = scene.AddSprite(inner);
    Timeline outer;
    outer.PlaceNew(1, innerId, Matrix::Translate(Px(-30), 0));
    outer.PlaceNew(2, innerId, Matrix::Scale(0.8, 1.2, Px(35), Px(0)), Tint(256, 256, 256, 160));
    const uint16_t outerId = scene.AddSprite(outer);
    scene.Root().PlaceNew(1, outerId, Matrix::Translate(Px(60), Px(70)));
    scene.Root().PlaceNew(2, outerId, Rotation(-20, 1.1, Px(140), Px(80)), Tint(200, 140, 256, 256, 40, 0, -30));
    return scene;
}

Scene Masks() {
    Scene scene(kWidth, kHeight, Rgba{255, 255, 255});
    Shape stripes;
    stripes.fills = {FillStyle::Solid(Rgba{220, 40, 40}), FillStyle::Solid(Rgba{40, 40, 220})};
    for (int32_t i = 0; i < 10; ++i)
        stripes.paths.push_back(Path::Rectangle(Px(20 * i), 0, Px(20), Px(150), 1u + (i & 1)));
    const uint16_t stripesId = scene.AddShape(stripes);
    Shape disc;
    disc.fills = {FillStyle::Solid(Rgba{0, 0, 0})};
    Path circle = Path::Start(Px(60), 0, 1);
    circle.CurveTo(Px(60), Px(60), 0, Px(60))
        .CurveTo(Px(-60), Px(60), Px(-60), 0)
        .CurveTo(Px(-60), Px(-60), 0, Px(-60))
        .CurveTo(Px(60), Px(-60), Px(60), 0);
    disc.paths.push_back(circle);
    const uint16_t discId = scene.AddShape(disc);
    Shape bar = OneFill(FillStyle::Solid(Rgba{30, 150, 60}), {Path::Rectangle(Px(0), Px(60), Px(200), Px(30), 1)});
    const uint16_t barId = scene.AddShape(bar);
    TestSwf::Place mask;
    mask.depth = 1;
    mask.characterId = discId;
    mask.matrix = Matrix::Scale(1.2, 0.9, Px(90), Px(75));
    mask.clipDepth = 3;
    scene.Root().Place(mask);
    scene.Root().PlaceNew(2, stripesId);
    scene.Root().PlaceNew(3, barId, Matrix::Translate(0, Px(10)));
    // Above the masked depths: drawn whole.
    scene.Root().PlaceNew(4, barId, Matrix::Scale(0.3, 0.5, Px(140), Px(80)));
    return scene;
}

Scene Morphs() {
    Scene scene(kWidth, kHeight, Rgba{245, 245, 235});
    Morph morph;
    morph.startFill = Rgba{220, 40, 40};
    morph.endFill = Rgba{40, 80, 230};
    morph.hasLine = true;
    morph.startLineWidth = Px(2);
    morph.endLineWidth = Px(6);
    morph.startLine = Rgba{20, 20, 20};
    morph.endLine = Rgba{120, 20, 120};
    // A square that becomes a bulging diamond.
    Path start = Path::Start(0, 0, 1, 1);
    start.CurveTo(Px(25), Px(0), Px(50), 0)
        .CurveTo(Px(50), Px(35), Px(50), Px(70))
        .CurveTo(Px(25), Px(70), 0, Px(70))
        .CurveTo(0, Px(35), 0, 0);
    Path end = Path::Start(Px(25), Px(-5), 1, 1);
    end.CurveTo(Px(55), Px(5), Px(55), Px(35))
        .CurveTo(Px(55), Px(70), Px(25), Px(75))
        .CurveTo(Px(-5), Px(70), Px(-5), Px(35))
        .CurveTo(Px(-5), Px(5), Px(25), Px(-5));
    morph.start = {start};
    morph.end = {end};
    const uint16_t id = scene.AddMorph(morph);
    const uint16_t ratios[3] = {0, 21845, 65535};
    for (uint16_t i = 0; i < 3; ++i) {
        TestSwf::Place place;
        place.depth = i + 1u;
        place.characterId = id;
        place.matrix = Matrix::Translate(Px(15 + 65 * i), Px(40));
        place.ratio = ratios[i];
        scene.Root().Place(place);
    }
    return scene;
}

// Blocky capitals in 20480-unit em outlines: an "L", an "O" with its counter, a "V".
Font BlockFont() {
    Font font;
    Glyph l;
    Path lPath = Path::Start(1600, -14400, 1);
    lPath.LineTo(4800, -14400).LineTo(4800, -3200).LineTo(11200, -3200).LineTo(11200, 0).LineTo(1600, 0).LineTo(1600,
                                                                                                                -14400);
    l.contours = {lPath};
    l.advance = 12800;
    Glyph o;
    Path outer = Path::Start(7200, -14400, 1);
    outer.CurveTo(13600, -14400, 13600, -7200).CurveTo(13600, 0, 7200, 0).CurveTo(800, 0, 800, -7200).CurveTo(
        800, -14400, 7200, -14400);
    Path inner = Path::Start(7200, -11200, 1);
    inner.CurveTo(4000, -11200, 4000, -7200).CurveTo(4000, -3200, 7200, -3200).CurveTo(10400, -3200, 10400, -7200)
        .CurveTo(10400, -11200, 7200, -11200);
    o.contours = {outer, inner};
    o.advance = 14400;
    Glyph v;
    Path vPath = Path::Start(400, -14400, 1);
    vPath.LineTo(3800, -14400).LineTo(6800, -4000).LineTo(9800, -14400).LineTo(13200, -14400).LineTo(8600, 0)
        .LineTo(5000, 0)
        .LineTo(400, -14400);
    v.contours = {vPath};
    v.advance = 13600;
    font.glyphs = {l, o, v};
    return font;
}

Scene StaticText() {
    Scene scene(kWidth, kHeight, Rgba{255, 255, 255});
    const uint16_t fontId = scene.AddFont(BlockFont());
    Text text;
    text.runs.push_back(TextRun{fontId, static_cast<uint16_t>(Px(48)), Rgba{20, 30, 120}, static_cast<int16_t>(Px(8)),
                                static_cast<int16_t>(Px(60)), {1, 0, 2, 1}});
    text.runs.push_back(TextRun{fontId, static_cast<uint16_t>(Px(30)), Rgba{180, 30, 30}, static_cast<int16_t>(Px(20)),
                                static_cast<int16_t>(Px(110)), {0, 1, 2}});
    const uint16_t textId = scene.AddText(text);
    scene.Root().PlaceNew(1, textId);
    scene.Root().PlaceNew(2, textId, Rotation(-10, 0.8, Px(95), Px(55)), Tint(256, 256, 256, 256, 120, 100, 0));
    return scene;
}

Scene Buttons() {
    Scene scene(kWidth, kHeight, Rgba{240, 240, 240});
    const uint16_t body = scene.AddShape(OneFill(FillStyle::Solid(Rgba{40, 120, 200}),
                                                 {Path::Rectangle(Px(-40), Px(-20), Px(80), Px(40), 1)}));
    const uint16_t label = scene.AddShape(OneFill(FillStyle::Solid(Rgba{250, 250, 250}),
                                                  {Path::Rectangle(Px(-25), Px(-5), Px(50), Px(10), 1)}));
    const uint16_t other = scene.AddShape(OneFill(FillStyle::Solid(Rgba{230, 40, 40}),
                                                  {Path::Rectangle(Px(-50), Px(-30), Px(100), Px(60), 1)}));
    Button button;
    button.parts.push_back(ButtonPart{0x1, label, 2, Matrix{}, {}});
    button.parts.push_back(ButtonPart{0x1, body, 1, Matrix{}, {}});
    button.parts.push_back(ButtonPart{0x2 | 0x4, other, 3, Matrix{}, {}});  // over and down only
    button.parts.push_back(ButtonPart{0x8, other, 4, Matrix{}, {}});        // hit area
    button.parts.push_back(ButtonPart{0x1, body, 5, Matrix::Scale(0.3, 0.3, Px(30), Px(12)), Tint(256, 128, 64, 256, 0, 0, 0)});
    const uint16_t id = scene.AddButton(button);
    scene.Root().PlaceNew(1, id, Matrix::Translate(Px(60), Px(50)));
    scene.Root().PlaceNew(2, id, Rotation(15, 1.2, Px(130), Px(105)));
    return scene;
}

// Three frames: placed, then moved and recoloured, then one removed and one added.
Scene MultipleFrames() {
    Scene scene(kWidth, kHeight, Rgba{250, 245, 240});
    const uint16_t red = scene.AddShape(OneFill(FillStyle::Solid(Rgba{210, 40, 40}),
                                                {Path::Rectangle(0, 0, Px(60), Px(50), 1)}));
    const uint16_t blue = scene.AddShape(OneFill(FillStyle::Solid(Rgba{40, 60, 210}),
                                                 {Path::Rectangle(0, 0, Px(50), Px(80), 1)}));
    Timeline& root = scene.Root();
    root.Frame().PlaceNew(1, red, Matrix::Translate(Px(10), Px(10))).PlaceNew(2, blue, Matrix::Translate(Px(120), Px(20)));
    TestSwf::Place move;
    move.depth = 1;
    move.move = true;
    move.matrix = Matrix::Translate(Px(70), Px(60));
    move.colorTransform = Tint(128, 256, 256, 256, 0, 100, 0);
    root.Frame().Place(move);
    root.Frame().Remove(2).PlaceNew(3, blue, Matrix::Scale(2.0, 0.5, Px(10), Px(100)));
    // A sprite playing alongside: its square moves right and turns green frame by frame.
    const uint16_t square = scene.AddShape(OneFill(FillStyle::Solid(Rgba{230, 160, 20}),
                                                   {Path::Rectangle(0, 0, Px(30), Px(30), 1)}));
    Timeline clip;
    clip.Frame().PlaceNew(1, square);
    for (int32_t step = 1; step < 3; ++step) {
        TestSwf::Place move;
        move.depth = 1;
        move.move = true;
        move.matrix = Matrix::Translate(Px(25 * step), 0);
        move.colorTransform = Tint(256 - 100 * step, 256, 256 - 60 * step, 256);
        clip.Frame().Place(move);
    }
    const uint16_t clipId = scene.AddSprite(clip);
    const TestSwf::Place placeClip{.depth = 4, .characterId = clipId, .matrix = Matrix::Translate(Px(100), Px(110))};
    root.frames[0].emplace_back(std::in_place_type<TestSwf::Place>, placeClip);
    return scene;
}


}  // namespace

const std::vector<Fixture>& Fixtures() {
    static const std::vector<Fixture> fixtures = {
        {"SolidFills", SolidFills},
        {"LinearGradients", LinearGradients},
        {"RadialGradients", RadialGradients},
        {"BitmapFills", BitmapFills},
        {"ColourTransformedFills", ColourTransformedFills},
        {"Strokes", Strokes},
        {"TransformedGradientsAndHairlines", TransformedGradientsAndHairlines},
        {"NestedSprites", NestedSprites},
        {"Masks", Masks},
        {"Morphs", Morphs},
        {"StaticText", StaticText},
        {"Buttons", Buttons},
        {"MultipleFramesAtFrameOne", MultipleFrames, 1},
        {"MultipleFramesAtFrameTwo", MultipleFrames, 2},
        {"MultipleFramesAtFrameThree", MultipleFrames, 3},
    };
    return fixtures;
}

}  // namespace Golden
