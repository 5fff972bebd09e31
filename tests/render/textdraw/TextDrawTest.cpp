// Static text and text-field frames drawn by the display renderers, read back and
// compared with colours and positions worked out here.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "base/gc/GcHeap.h"
#include "display/stage/Stage.h"
#include "display/text/StaticTextObject.h"
#include "display/text/TextFieldObject.h"
#include "render/renderer/SwfRendererBase.h"
#include "swf/font/SwfFontCharacter.h"
#include "swf/text/SwfTextCharacter.h"
#include "tests/support/render/RendererScene.h"

namespace {

using namespace RenderScene;
using Rendering::StencilMode;
using Rendering::SwfRendererBase;

constexpr uint32_t kClear = Rgba(0, 0, 0, 0);
constexpr uint16_t kFontId = 40;
// Glyph space of the test font: one em is 1024 units; text 200 twips high makes it 10 pixels.
constexpr float kEm = 1024.0f;
constexpr int32_t kTextHeight = 200;

SwfShapeEdge Straight(float x0, float y0, float x1, float y1)
{
    SwfShapeEdge edge;
    edge.startX = x0;
    edge.startY = y0;
    edge.endX = x1;
    edge.endY = y1;
    edge.controlX = (x0 + x1) / 2;
    edge.controlY = (y0 + y1) / 2;
    edge.fillStyle1 = 0;
    return edge;
}

// A glyph outline through the points (clockwise on screen, glyph units, y down, baseline 0).
std::shared_ptr<SwfGlyph> Glyph(const std::vector<std::pair<float, float>>& points, int16_t advance = 0)
{
    auto shape = std::make_shared<SwfShapeData>();
    auto white = std::make_shared<SwfFillStyle>();
    white->type = SwfFillStyle::Solid;
    white->color = 0xFFFFFFFFu;
    shape->fillStyles.push_back(white);
    for (size_t i = 0; i < points.size(); ++i) {
        const auto& a = points[i];
        const auto& b = points[(i + 1) % points.size()];
        shape->edges.push_back(Straight(a.first, a.second, b.first, b.second));
    }
    shape->bounds = shape->ComputeEdgeBounds();
    shape->edgeBounds = shape->bounds;
    auto glyph = std::make_shared<SwfGlyph>();
    glyph->shape = shape;
    glyph->bounds = shape->bounds;
    glyph->advance = advance;
    return glyph;
}

// Glyph 0: a square one em wide standing on the baseline. Glyph 1: the right triangle
// with its right angle at the origin, legs one em along the baseline and up.
std::shared_ptr<SwfFontCharacter> SquareTriangleFont(uint16_t id = kFontId)
{
    auto font = std::make_shared<SwfFontCharacter>(id);
    font->unitsPerEm = kEm;
    font->glyphs.push_back(Glyph({{0, -kEm}, {kEm, -kEm}, {kEm, 0}, {0, 0}}));
    font->glyphs.push_back(Glyph({{0, 0}, {0, -kEm}, {kEm, 0}}));
    return font;
}

struct RecordSpec {
    bool hasFont = false;
    uint16_t fontId = 0;
    bool hasColor = false;
    uint32_t color = 0;
    bool hasX = false;
    int16_t x = 0;
    bool hasY = false;
    int16_t y = 0;
    std::vector<SwfGlyphEntry> glyphs;
};

std::shared_ptr<SwfTextRecord> Record(const RecordSpec& spec)
{
    auto record = std::make_shared<SwfTextRecord>();
    record->hasFont = spec.hasFont;
    record->fontId = spec.fontId;
    record->textHeight = kTextHeight;
    record->hasColor = spec.hasColor;
    record->color = {static_cast<uint8_t>(spec.color), static_cast<uint8_t>(spec.color >> 8),
                     static_cast<uint8_t>(spec.color >> 16), static_cast<uint8_t>(spec.color >> 24)};
    record->hasXOffset = spec.hasX;
    record->xOffset = spec.x;
    record->hasYOffset = spec.hasY;
    record->yOffset = spec.y;
    record->glyphs = spec.glyphs;
    return record;
}

// Figures in target pixels the tests expect to be filled.
struct Figure {
    std::vector<std::pair<float, float>> points;  // convex, any winding
    uint32_t color = 0;
};

Figure Box(float x, float y, float w, float h, uint32_t color)
{
    return {{{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}}, color};
}

// Signed distance of p to the figure's boundary: positive inside.
double InsideDistance(const Figure& f, double px, double py)
{
    double area = 0;
    for (size_t i = 0; i < f.points.size(); ++i) {
        const auto& a = f.points[i];
        const auto& b = f.points[(i + 1) % f.points.size()];
        area += a.first * b.second - b.first * a.second;
    }
    const double orient = area > 0 ? 1.0 : -1.0;
    double best = 1e9;
    for (size_t i = 0; i < f.points.size(); ++i) {
        const auto& a = f.points[i];
        const auto& b = f.points[(i + 1) % f.points.size()];
        const double ex = b.first - a.first, ey = b.second - a.second;
        const double len = std::hypot(ex, ey);
        const double cross = (ex * (py - a.second) - ey * (px - a.first)) / len * orient;
        best = std::min(best, cross);
    }
    return best;
}

// Every pixel whose centre lies clearly inside a figure has its colour (the last figure
// that covers it wins); every pixel clearly outside all figures is clear. Pixels within
// 0.6 of an edge are not judged.
void ExpectFigures(const Picture& picture, const std::vector<Figure>& figures, const std::string& what)
{
    int judgedInside = 0;
    for (int32_t y = 0; y < picture.height; ++y) {
        for (int32_t x = 0; x < picture.width; ++x) {
            bool unsure = false;
            const Figure* cover = nullptr;
            for (const Figure& f : figures) {
                const double d = InsideDistance(f, x + 0.5, y + 0.5);
                if (std::fabs(d) < 0.6) unsure = true;
                if (d > 0) cover = &f;
            }
            if (unsure) continue;
            const uint32_t want = cover != nullptr ? cover->color : kClear;
            judgedInside += cover != nullptr;
            const Color32 got = picture.Pixel(x, y);
            const Color32 w = ToColor32(want);
            ASSERT_TRUE(std::abs(got.r - w.r) <= 2 && std::abs(got.g - w.g) <= 2 && std::abs(got.b - w.b) <= 2 &&
                        std::abs(got.a - w.a) <= 2)
                << what << ": pixel (" << x << ", " << y << ") is " << int(got.r) << "," << int(got.g) << ","
                << int(got.b) << "," << int(got.a) << ", expected " << int(w.r) << "," << int(w.g) << ","
                << int(w.b) << "," << int(w.a);
        }
    }
    EXPECT_GT(judgedInside, 0) << what << ": no pixel was judged inside a figure";
}

class StaticTextDrawing : public RendererScene {
protected:
    Display::StaticTextObject* MakeText(std::vector<std::shared_ptr<SwfTextRecord>> records)
    {
        auto character = std::make_shared<SwfTextCharacter>(NextId());
        character->records = std::move(records);
        auto* text = GcNew<Display::StaticTextObject>();
        text->character = character;
        return text;
    }

    Picture DrawText(SwfRendererBase& renderer, Display::StaticTextObject* text, int32_t width = 48,
                     int32_t height = 32, const Matrix4x4& matrix = Matrix4x4::Identity())
    {
        return Draw(width, height, [&](Gfx::CommandBuffer& commands, const Gfx::RenderTargetIdentifier&) {
            renderer.DrawStaticText(&commands, text, matrix, ColorTransform{}, 0, StencilMode::Content, 0);
        });
    }
};

TEST_F(StaticTextDrawing, GlyphsAreDrawnInTheirRecordColourAtTheirPenPositions)
{
    if (IsSkipped()) return;
    Assets().AddCharacter(SquareTriangleFont());
    const uint32_t red = Rgba(220, 30, 20);
    const uint32_t blue = Rgba(20, 40, 200);
    // Pen at (2, 20) px; square then triangle, 15 px apart; then a record without a font
    // id keeps the font and the pen, in blue.
    Display::StaticTextObject* text = MakeText({
        Record({.hasFont = true, .fontId = kFontId, .hasColor = true, .color = red, .hasX = true, .x = 40,
                .hasY = true, .y = 400, .glyphs = {{0, 300}, {1, 300}}}),
        Record({.hasColor = true, .color = blue, .glyphs = {{0, 200}}}),
    });
    const std::vector<Figure> expected = {
        Box(2, 10, 10, 10, red),
        {{{17, 20}, {17, 10}, {27, 20}}, red},
        Box(32, 10, 10, 10, blue),
    };
    ExpectFigures(DrawText(Avm1(), text), expected, "AVM1");
    ExpectFigures(DrawText(Avm2(), text), expected, "AVM2");
    // Glyph meshes are kept in the movie's mesh cache under (font id << 32) | index | bit 62.
    EXPECT_TRUE(Assets().HasMeshKey((int64_t{kFontId} << 32) | 0 | (int64_t{1} << 62)));
    EXPECT_TRUE(Assets().HasMeshKey((int64_t{kFontId} << 32) | 1 | (int64_t{1} << 62)));
    EXPECT_EQ(Assets().MeshKeys().size(), 2u);
}

TEST_F(StaticTextDrawing, TheTextMatrixAndTheLeafMatrixPlaceTheGlyphs)
{
    if (IsSkipped()) return;
    Assets().AddCharacter(SquareTriangleFont());
    const uint32_t green = Rgba(10, 200, 60);
    Display::StaticTextObject* text = MakeText({Record({.hasFont = true, .fontId = kFontId, .hasColor = true,
                                                        .color = green, .hasY = true, .y = 200, .glyphs = {{0, 0}}})});
    // Text matrix: scale 2 and a shift of (3, 4) px; leaf: a shift of (5, 1) px.
    text->character->matrix = SwfMatrix{2, 0, 0, 2, 60, 80};
    const Picture picture = DrawText(Avm1(), text, 48, 40, Matrix4x4::Translation(5, 1, 0));
    // Square 10 px at (0, 0)-(10, 10) in text space (baseline 10), doubled, moved by (8, 5).
    ExpectFigures(picture, {Box(8, 5, 20, 20, green)}, "scaled");
}

TEST_F(StaticTextDrawing, AFontThatDoesNotResolveDrawsNothingButItsAdvancesMoveThePen)
{
    if (IsSkipped()) return;
    Assets().AddCharacter(SquareTriangleFont());
    const uint32_t red = Rgba(200, 0, 0);
    Display::StaticTextObject* text = MakeText({
        // Font 99 is not in the movie; the following record has no font id, so no font either.
        Record({.hasFont = true, .fontId = 99, .hasColor = true, .color = red, .hasX = true, .x = 40,
                .hasY = true, .y = 400, .glyphs = {{0, 200}, {0, 200}}}),
        Record({.glyphs = {{1, 100}}}),
        Record({.hasFont = true, .fontId = kFontId, .glyphs = {{0, 200}}}),
    });
    // 40 + 200 + 200 + 100 twips = 27 px.
    ExpectFigures(DrawText(Avm1(), text), {Box(27, 10, 10, 10, red)}, "after unresolved font");
}

TEST_F(StaticTextDrawing, SelectedGlyphsGetAHighlightAsWideAsTheirAdvanceOrTheGlyph)
{
    if (IsSkipped()) return;
    const uint32_t red = Rgba(200, 0, 0);
    const uint32_t highlight = Rgba(250, 230, 10);
    struct Case {
        const char* name;
        int16_t glyphAdvance;
        SwfRect glyphBounds;
        int32_t entryAdvance;
        float width;  // pixels of highlight
    } cases[] = {
        {"entry advance", 0, {0, 1024, -1024, 0}, 120, 6},
        {"glyph advance", 1536, {0, 1024, -1024, 0}, 0, 15},
        {"glyph bounds", 0, {0, 1024, -1024, 0}, 0, 10},
        {"half an em", 0, {5, 4, 0, 0}, 0, 5},
    };
    for (const Case& c : cases) {
        auto font = SquareTriangleFont();
        font->hasLayout = true;
        font->ascent = 1024;  // 10 px
        font->descent = 512;  // 5 px
        // The highlighted glyph is an empty glyph so only the highlight shows.
        auto empty = std::make_shared<SwfGlyph>();
        empty->shape = std::make_shared<SwfShapeData>();
        empty->advance = c.glyphAdvance;
        empty->bounds = c.glyphBounds;
        font->glyphs.push_back(empty);
        assets_ = std::make_unique<FakeMovieAssets>();
        Assets().AddCharacter(font);
        Display::StaticTextObject* text = MakeText({Record({.hasFont = true, .fontId = kFontId, .hasColor = true,
                                                            .color = red, .hasX = true, .x = 40, .hasY = true,
                                                            .y = 400, .glyphs = {{0, 300}, {2, c.entryAdvance}}})});
        text->SetGlyphSelected(1, true);
        text->SetSelectionColor(0xFAE60A);
        // Square unselected at 2..12; the highlight from x 17, from 10 above to 5 below the baseline.
        ExpectFigures(DrawText(Avm1(), text), {Box(2, 10, 10, 10, red), Box(17, 10, c.width, 15, highlight)},
                      c.name);
    }
}

TEST_F(StaticTextDrawing, NoHighlightWithoutLayoutOrWhileDrawingAMask)
{
    if (IsSkipped()) return;
    auto font = SquareTriangleFont();
    Assets().AddCharacter(font);
    const uint32_t red = Rgba(200, 0, 0);
    Display::StaticTextObject* text = MakeText({Record({.hasFont = true, .fontId = kFontId, .hasColor = true,
                                                        .color = red, .hasX = true, .x = 40, .hasY = true, .y = 400,
                                                        .glyphs = {{0, 300}}})});
    text->SetGlyphSelected(0, true);
    // The font has no layout table.
    ExpectFigures(DrawText(Avm1(), text), {Box(2, 10, 10, 10, red)}, "no layout");

    font->hasLayout = true;
    font->ascent = 1024;
    const int32_t before = Avm1().GetDrawCount();
    Draw(48, 32, [&](Gfx::CommandBuffer& commands, const Gfx::RenderTargetIdentifier&) {
        Avm1().DrawStaticText(&commands, text, Matrix4x4::Identity(), ColorTransform{}, 0, StencilMode::MaskWrite, 0);
    });
    // Only the glyph's one fill is recorded as a mask, no highlight.
    EXPECT_EQ(Avm1().GetDrawCount() - before, 1);
}

// ---- text fields ----

class TestField : public TextFieldObject {
public:
    void CommitLayout() override { ++commits; }
    void InvalidateLayout() override { ++invalidations; }
    bool HasUnderlines() const override { return !underlines.empty(); }
    void GetUnderlineSegments(std::vector<std::array<float, 4>>& rects, std::vector<uint32_t>& colors) override
    {
        rects.clear();
        colors.clear();
        for (const auto& u : underlines) {
            rects.push_back({u.first[0], u.first[1], u.first[2], 0});
            colors.push_back(u.second);
        }
    }

    int32_t commits = 0;
    int32_t invalidations = 0;
    std::vector<std::pair<std::array<float, 3>, uint32_t>> underlines;
};

class TextFieldFrames : public RendererScene {
protected:
    // A field of width x height pixels at its origin.
    TestField* MakeField(float width, float height, bool embedded)
    {
        auto* field = GcNew<TestField>();
        field->rect = {0, static_cast<int32_t>(width * 20), 0, static_cast<int32_t>(height * 20)};
        field->useEmbeddedFonts = embedded ? 1 : 0;
        if (embedded) field->embeddedFont = SquareTriangleFont();
        return field;
    }

    Picture DrawField(SwfRendererBase& renderer, TextFieldObject* field, const Matrix4x4& matrix,
                      const ColorTransform& transform = {}, int32_t width = 40, int32_t height = 32)
    {
        return Draw(width, height, [&](Gfx::CommandBuffer& commands, const Gfx::RenderTargetIdentifier&) {
            renderer.DrawTextField(&commands, field, matrix, transform, 0, StencilMode::Content, 0);
        });
    }
};

TEST_F(TextFieldFrames, BorderAndBackgroundWithAFainterBottomRightCornerPerRenderer)
{
    if (IsSkipped()) return;
    const uint32_t background = Rgba(240, 220, 200);
    const uint32_t border = Rgba(0, 0, 255);
    for (const bool avm2 : {false, true}) {
        TestField* field = MakeField(20, 20, true);
        field->background = 1;
        field->backgroundColor = background;
        field->border = 1;
        field->borderColor = border;
        SwfRendererBase& renderer = avm2 ? static_cast<SwfRendererBase&>(Avm2()) : Avm1();
        const Picture picture = DrawField(renderer, field, Matrix4x4::Translation(10, 5, 0));
        const char* name = avm2 ? "AVM2" : "AVM1";
        // Strips: top row 5 over x 10..30, bottom row 25 over x 10..29, left column 10,
        // right column 30 over y 6..24; the corner (30, 25) alone is fainter.
        const uint8_t cornerAlpha = avm2 ? 255 * 9 / 16 : 255 * 10 / 16;
        const Color32 corner{0, 0, cornerAlpha, cornerAlpha};
        for (int32_t y = 0; y < picture.height; ++y) {
            for (int32_t x = 0; x < picture.width; ++x) {
                const bool onBorder = (y == 5 && x >= 10 && x <= 30) || (y == 25 && x >= 10 && x <= 29) ||
                                      (x == 10 && y >= 5 && y <= 25) || (x == 30 && y >= 5 && y <= 24);
                const bool inside = x > 10 && x < 30 && y > 5 && y < 25;
                if (x == 30 && y == 25) {
                    ExpectPixel(picture, x, y, corner, 1);
                    continue;
                }
                const uint32_t want = onBorder ? border : inside ? background : kClear;
                ExpectPixel(picture, x, y, want, 1);
                if (HasFailure()) FAIL() << name << " at (" << x << ", " << y << ")";
            }
        }
        EXPECT_EQ(field->commits, 1) << name;
        EXPECT_EQ(field->invalidations, avm2 ? 1 : 0) << name;
        EXPECT_EQ(field->drawnOnce, avm2 ? 1 : 0) << name;
    }
}

TEST_F(TextFieldFrames, ASecondAvm2DrawDoesNotInvalidateTheLayoutAgain)
{
    if (IsSkipped()) return;
    TestField* field = MakeField(10, 10, true);
    DrawField(Avm2(), field, Matrix4x4::Identity());
    DrawField(Avm2(), field, Matrix4x4::Identity());
    EXPECT_EQ(field->invalidations, 1);
    EXPECT_EQ(field->commits, 2);
}

TEST_F(TextFieldFrames, TheFrameSnapsToWholePixelsWithHalvesRoundingDown)
{
    if (IsSkipped()) return;
    const uint32_t background = Rgba(30, 160, 90);
    struct Case {
        float x;
        int32_t firstColumn;
    } cases[] = {{10.5f, 10}, {10.51f, 11}, {10.49f, 10}, {9.5f, 9}};
    for (const Case& c : cases) {
        TestField* field = MakeField(10, 10, true);
        field->background = 1;
        field->backgroundColor = background;
        const Picture picture = DrawField(Avm1(), field, Matrix4x4::Translation(c.x, 3, 0));
        for (int32_t x = 0; x < picture.width; ++x) {
            const bool inside = x >= c.firstColumn && x < c.firstColumn + 10;
            ExpectPixel(picture, x, 8, inside ? background : kClear, 1);
        }
        if (HasFailure()) FAIL() << "field at x = " << c.x;
    }
}

TEST_F(TextFieldFrames, MirroredFieldsExtendToTheOtherSideOfTheirOrigin)
{
    if (IsSkipped()) return;
    const uint32_t background = Rgba(200, 100, 0);
    TestField* field = MakeField(8, 6, true);
    field->rect = {200, 360, 100, 220};  // x 10..18, y 5..11 px
    field->mirrorX = 1;
    field->mirrorY = 1;
    field->background = 1;
    field->backgroundColor = background;
    // Mirrored: x 2..10, y -1..5, cut by the target's top.
    ExpectFigures(DrawField(Avm1(), field, Matrix4x4::Identity()), {Box(2, -1, 8, 6, background)}, "mirrored");
}

TEST_F(TextFieldFrames, AFieldWithAnInvertedRectangleDrawsNothing)
{
    if (IsSkipped()) return;
    TestField* field = MakeField(8, 6, true);
    field->rect = {100, 50, 0, 100};
    field->background = 1;
    field->border = 1;
    const int32_t before = Avm1().GetDrawCount();
    DrawField(Avm1(), field, Matrix4x4::Identity());
    EXPECT_EQ(Avm1().GetDrawCount(), before);
}

TEST_F(TextFieldFrames, ARotatedEmbeddedFontFieldGetsAnOutlineInsteadOfStrips)
{
    if (IsSkipped()) return;
    TestField* field = MakeField(10, 10, true);
    field->border = 1;
    field->borderColor = Rgba(255, 0, 0);
    Matrix4x4 rotated = Matrix4x4::Translation(16, 2, 0);
    const float a = static_cast<float>(M_PI / 4);
    Matrix4x4 turn;
    turn[0] = std::cos(a);
    turn[1] = std::sin(a);
    turn[4] = -std::sin(a);
    turn[5] = std::cos(a);
    rotated = Matrix4x4::Multiply(rotated, turn);
    const int32_t before = Avm1().GetDrawCount();
    const Picture picture = DrawField(Avm1(), field, rotated);
    // Four one-pixel lines, no corner strip.
    EXPECT_EQ(Avm1().GetDrawCount() - before, 4);
    // The field's centre (5, 5) lands at (16, 2 + 5 * sqrt 2) and stays clear; the top edge
    // runs down-right from (16, 2) and passes through the middle of pixel (20, 6).
    ExpectPixel(picture, 16, 9, kClear, 0);
    ExpectPixel(picture, 20, 6, Rgba(255, 0, 0), 1);
}

TEST_F(TextFieldFrames, DeviceTextIsOpaqueOnScreenButKeepsItsAlphaInALayer)
{
    if (IsSkipped()) return;
    ColorTransform half;
    half.alphaMultiplier = 0.5f;
    const uint32_t background = Rgba(0, 200, 100);
    struct Case {
        const char* name;
        bool embedded;
        int32_t layerLevel;
        uint8_t alpha;
    } cases[] = {
        {"device text on screen", false, 0, 255},
        {"device text in a layer", false, 1, 128},
        {"embedded font on screen", true, 0, 128},
    };
    for (const Case& c : cases) {
        TestField* field = MakeField(10, 10, c.embedded);
        field->background = 1;
        field->backgroundColor = background;
        Avm1().TargetState().layerLevel = c.layerLevel;
        const Picture picture = DrawField(Avm1(), field, Matrix4x4::Translation(2, 2, 0), half);
        Avm1().TargetState().layerLevel = 0;
        const double a = c.alpha / 255.0;
        const Color32 want{static_cast<uint8_t>(std::lround(0 * a)), static_cast<uint8_t>(std::lround(200 * a)),
                           static_cast<uint8_t>(std::lround(100 * a)), c.alpha};
        ExpectPixel(picture, 6, 6, want, 2);
        if (HasFailure()) FAIL() << c.name;
    }
}

TEST_F(TextFieldFrames, DeviceTextDrawsNothingIntoAMaskButAnEmbeddedFontFieldDoes)
{
    if (IsSkipped()) return;
    for (const bool embedded : {false, true}) {
        TestField* field = MakeField(10, 10, embedded);
        field->background = 1;
        const int32_t before = Avm1().GetDrawCount();
        Draw(16, 16, [&](Gfx::CommandBuffer& commands, const Gfx::RenderTargetIdentifier&) {
            Avm1().DrawTextField(&commands, field, Matrix4x4::Identity(), ColorTransform{}, 0, StencilMode::MaskWrite,
                                 0);
        });
        EXPECT_EQ(Avm1().GetDrawCount() - before, embedded ? 1 : 0) << (embedded ? "embedded" : "device");
        EXPECT_EQ(field->commits, embedded ? 1 : 0);
    }
}

TEST_F(TextFieldFrames, AnUnusableEmbeddedFontStillDrawsTheFrameButNoUnderlines)
{
    if (IsSkipped()) return;
    const uint32_t background = Rgba(100, 100, 250);
    const uint32_t underline = Rgba(250, 0, 0);
    struct Case {
        const char* name;
        std::shared_ptr<SwfFontCharacter> font;
        bool usable;
    } cases[] = {
        {"usable", SquareTriangleFont(), true},
        {"missing", nullptr, false},
        {"no outlines", std::make_shared<SwfFontCharacter>(kFontId), false},
        {"no em size", [] {
             auto f = SquareTriangleFont();
             f->unitsPerEm = 0;
             return f;
         }(), false},
    };
    for (const Case& c : cases) {
        TestField* field = MakeField(20, 12, true);
        field->embeddedFont = c.font;
        field->background = 1;
        field->backgroundColor = background;
        // One underline 10 px wide at (2, 8) of the field.
        field->underlines.push_back({{2, 8, 10}, underline});
        const Picture picture = DrawField(Avm1(), field, Matrix4x4::Translation(4, 3, 0));
        EXPECT_EQ(field->embeddedFontUnusable, c.usable ? 0 : 1) << c.name;
        EXPECT_EQ(field->commits, 1) << c.name;
        ExpectPixel(picture, 8, 6, background, 1);
        // The underline row is 11 (3 + 8), one pixel high, x 6..15.
        for (int32_t x = 4; x < 24; ++x) {
            const bool under = c.usable && x >= 6 && x < 16;
            ExpectPixel(picture, x, 11, under ? underline : background, 1);
            ExpectPixel(picture, x, 10, background, 1);
            ExpectPixel(picture, x, 12, background, 1);
        }
        if (HasFailure()) FAIL() << c.name;
    }
}

TEST_F(TextFieldFrames, UnderlinesAreOneDevicePixelHighUnderAScaledMatrix)
{
    if (IsSkipped()) return;
    const uint32_t underline = Rgba(0, 120, 240);
    TestField* field = MakeField(10, 8, true);
    field->underlines.push_back({{1, 5, 6}, underline});
    // Scale 2: the segment covers x 2..14 at row 10 and is still one pixel high.
    const Picture picture = DrawField(Avm1(), field, Matrix4x4::Scale(2, 2, 1));
    for (int32_t x = 0; x < 20; ++x) {
        ExpectPixel(picture, x, 10, x >= 2 && x < 14 ? underline : kClear, 1);
        ExpectPixel(picture, x, 11, kClear, 1);
        ExpectPixel(picture, x, 9, kClear, 1);
    }
}

TEST_F(TextFieldFrames, TheStageSelectionOverlayDrawsHighlightsAndCaretInFieldSpace)
{
    if (IsSkipped()) return;
    const uint32_t background = Rgba(255, 255, 255);
    const uint32_t selection = Rgba(40, 60, 200);
    const uint32_t caret = Rgba(0, 0, 0);
    Stage* stage = MakeStage(40, 32, background);
    TestField* field = MakeField(30, 20, true);
    field->background = 1;
    field->backgroundColor = background;
    stage->AddChild(field);
    auto overlay = std::make_shared<TextSelectionOverlay>();
    overlay->selectionRects = {{2, 2, 6, 4}, {2, 8, 10, 4}};
    overlay->selectionColor = selection;
    overlay->selectedFirst = 1;
    overlay->selectedEnd = 5;
    overlay->caretVisible = true;
    overlay->caretRect = {20, 2, 1, 10};
    overlay->caretColor = caret;
    int32_t asked = 0;
    stage->textSelectionProvider = [&](TextFieldObject& asker) -> std::shared_ptr<const TextSelectionOverlay> {
        ++asked;
        return &asker == field ? overlay : nullptr;
    };
    // The field sits at (5, 4): field space (x, y) shows at (x + 5, y + 4).
    const std::vector<Figure> expected = {
        Box(5, 4, 30, 20, background),
        Box(7, 6, 6, 4, selection),
        Box(7, 12, 10, 4, selection),
        Box(25, 6, 1, 10, caret),
    };
    ExpectFigures(DrawField(Avm1(), field, Matrix4x4::Translation(5, 4, 0)), expected, "overlay");
    EXPECT_EQ(asked, 1);

    // No selection is asked for while the field draws into a mask.
    Draw(40, 32, [&](Gfx::CommandBuffer& commands, const Gfx::RenderTargetIdentifier&) {
        Avm1().DrawTextField(&commands, field, Matrix4x4::Identity(), ColorTransform{}, 0, StencilMode::MaskWrite, 0);
    });
    EXPECT_EQ(asked, 1);

    // Without an overlay only the background shows.
    overlay.reset();
    ExpectFigures(DrawField(Avm1(), field, Matrix4x4::Translation(5, 4, 0)), {Box(5, 4, 30, 20, background)},
                  "no overlay");
}

TEST_F(TextFieldFrames, DeviceTextSelectionInvertsThroughTheStencilOnlyBelowTheDepthLimit)
{
    if (IsSkipped()) return;
    Stage* stage = MakeStage(40, 32, Rgba(255, 255, 255));
    TestField* field = MakeField(20, 10, false);
    stage->AddChild(field);
    auto overlay = std::make_shared<TextSelectionOverlay>();
    overlay->selectionRects = {{1, 1, 5, 5}};
    stage->textSelectionProvider = [&](TextFieldObject&) { return overlay; };
    // The highlight, then a stencil write and clear per rectangle below depth 197.
    for (const auto& [depth, draws] : std::vector<std::pair<int32_t, int32_t>>{{0, 3}, {196, 3}, {197, 1}}) {
        const int32_t before = Avm1().GetDrawCount();
        Draw(40, 32, [&](Gfx::CommandBuffer& commands, const Gfx::RenderTargetIdentifier&) {
            Avm1().DrawTextField(&commands, field, Matrix4x4::Identity(), ColorTransform{}, depth,
                                 StencilMode::Content, 0);
        });
        EXPECT_EQ(Avm1().GetDrawCount() - before, draws) << "depth " << depth;
    }
}

TEST(TextFieldFonts, DeviceFieldsUseTheSharedEmptyFontReference)
{
    auto& field = *GcNew<TextFieldObject>();
    field.embeddedFont = SquareTriangleFont();
    EXPECT_EQ(field.GetFontReference(), TextFieldObject::NoEmbeddedFont());
    EXPECT_EQ(TextFieldObject::NoEmbeddedFont(), nullptr);
    EXPECT_FALSE(field.HasUnusableEmbeddedFont());
    field.useEmbeddedFonts = 1;
    EXPECT_EQ(field.GetFontReference(), field.embeddedFont);
    EXPECT_FALSE(field.HasUnusableEmbeddedFont());
    field.embeddedFont.reset();
    EXPECT_TRUE(field.HasUnusableEmbeddedFont());

    // A DefineFont4 font carries its outlines as CFF data.
    auto cff = std::make_shared<SwfFontCharacter>(3);
    EXPECT_FALSE(TextFieldObject::IsUsableFont(cff.get()));
    cff->fontData = std::make_shared<const std::vector<uint8_t>>(std::vector<uint8_t>{1, 2, 3});
    EXPECT_TRUE(TextFieldObject::IsUsableFont(cff.get()));
}

}  // namespace
