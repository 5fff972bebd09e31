#pragma once
// Script-free scenes written twice: as a SWF movie (through the test SWF writer) and
// as an SVG picture of the same stage after a given frame, for comparison against an
// independent rasteriser. Coordinates are twips throughout; the SVG draws inside one
// scale(1/20) group, so shape, gradient and bitmap matrices carry over unchanged.
//
// What the SVG side knows how to draw is deliberately narrow (a fixture outside it
// throws std::logic_error): simple contours filled on the right-hand side of travel
// (clockwise on screen), fills of one shape that do not overlap, sprites that have not
// looped, one level of shape masks, solid morph fills, static text in DefineFont3
// outlines. Fills and then lines are drawn in style order. Three pixel rules of the
// player (and of Flash) are followed: gradients are sampled at the stage pixel's corner,
// a reflecting or repeating radial gradient has its translation scaled by 255/256, and
// hairlines are one stage pixel wide (exactly so under uniform scales and rotations).

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "tests/support/swfwriter/ShapeWriter.h"
#include "tests/support/swfwriter/SwfBuilder.h"

namespace Golden {

using TestSwf::ColorTransform;
using TestSwf::FillStyle;
using TestSwf::LineStyle;
using TestSwf::Matrix;
using TestSwf::Rgba;

struct Edge {
    bool curve = false;
    int32_t controlX = 0;
    int32_t controlY = 0;
    int32_t x = 0;
    int32_t y = 0;
};

// One contour, absolute twips. Styles are 1-based indices into the shape's lists (0: none).
struct Path {
    int32_t x = 0;
    int32_t y = 0;
    std::vector<Edge> edges{};
    uint32_t fill = 0;
    uint32_t line = 0;

    static Path Start(int32_t x, int32_t y, uint32_t fill, uint32_t line = 0);
    // Clockwise on screen (right, down, left, up), ending where it began.
    static Path Rectangle(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t fill, uint32_t line = 0);
    Path& LineTo(int32_t toX, int32_t toY);
    Path& CurveTo(int32_t cx, int32_t cy, int32_t toX, int32_t toY);
    bool Closed() const;
};

struct Shape {
    std::vector<FillStyle> fills{};
    std::vector<LineStyle> lines{};
    std::vector<Path> paths{};
};

// Opaque pixels, top row first.
struct Bitmap {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<Rgba> pixels{};
};

// Outlines in DefineFont3 units (20480 to the em), baseline at y = 0.
struct Glyph {
    std::vector<Path> contours{};
    int16_t advance = 0;
};

struct Font {
    std::vector<Glyph> glyphs{};
};

// One text record: the glyphs are laid out from (x, y) by the font's advances.
struct TextRun {
    uint16_t fontId = 0;
    uint16_t height = 240;
    Rgba color{};
    int16_t x = 0;
    int16_t y = 0;
    std::vector<uint32_t> glyphs{};
};

struct Text {
    Matrix matrix{};
    std::vector<TextRun> runs{};
};

// Start and end outlines with the same structure; one solid fill and at most one line.
struct Morph {
    Rgba startFill{};
    Rgba endFill{};
    bool hasLine = false;
    uint16_t startLineWidth = 20;
    uint16_t endLineWidth = 20;
    Rgba startLine{};
    Rgba endLine{};
    std::vector<Path> start{};
    std::vector<Path> end{};
};

struct ButtonPart {
    uint8_t states = 0x1;  // up 1, over 2, down 4, hit 8
    uint16_t characterId = 0;
    uint16_t depth = 1;
    Matrix matrix{};
    ColorTransform colorTransform{};
};

struct Button {
    std::vector<ButtonPart> parts{};
};

struct Remove {
    uint16_t depth = 1;
};

using Op = std::variant<TestSwf::Place, Remove>;

struct Timeline {
    std::vector<std::vector<Op>> frames{};

    // Starts a new frame; later ops go into it.
    Timeline& Frame();
    Timeline& Place(const TestSwf::Place& place);
    Timeline& PlaceNew(uint16_t depth, uint16_t characterId, const Matrix& matrix = {},
                       const std::optional<ColorTransform>& colorTransform = {});
    Timeline& Remove(uint16_t depth);
};

class Scene {
public:
    Scene(int32_t widthPixels, int32_t heightPixels, Rgba background);

    // Characters get ids 1, 2, ... in the order they are added; a character may refer
    // only to ones added before it.
    uint16_t AddShape(Shape shape);
    uint16_t AddBitmap(Bitmap bitmap);
    uint16_t AddFont(Font font);
    uint16_t AddText(Text text);
    uint16_t AddMorph(Morph morph);
    uint16_t AddButton(Button button);
    // Sprites play from the frame they are placed in; one that would have looped by
    // the frame drawn is outside what the SVG side draws.
    uint16_t AddSprite(Timeline sprite);

    Timeline& Root() { return root_; }
    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    int32_t FrameCount() const { return static_cast<int32_t>(root_.frames.size()); }

    std::vector<uint8_t> Swf() const;
    // The stage after the root's frame-th frame (1-based).
    std::string Svg(int32_t frame) const;

private:
    using Character = std::variant<Shape, Bitmap, Font, Text, Morph, Button, Timeline>;
    struct Emitter;

    int32_t width_;
    int32_t height_;
    Rgba background_;
    std::vector<Character> characters_;
    Timeline root_;
};

// Base64 (RFC 4648, padded) for data: URIs.
std::string Base64(const std::vector<uint8_t>& bytes);

}  // namespace Golden
