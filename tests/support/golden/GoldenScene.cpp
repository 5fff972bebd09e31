#include "tests/support/golden/GoldenScene.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <stdexcept>
#include <utility>

#include "display/codecs/PngEncoder.h"
#include "tests/support/swfwriter/ButtonWriter.h"
#include "tests/support/swfwriter/Compress.h"
#include "tests/support/swfwriter/FontWriter.h"
#include "tests/support/swfwriter/MediaWriter.h"
#include "tests/support/swfwriter/MorphWriter.h"
#include "tests/support/swfwriter/PlaceWriter.h"
#include "tests/support/swfwriter/TextWriter.h"

namespace Golden {

namespace {

constexpr double kGlyphUnitsPerEm = 20480.0;  // DefineFont3
constexpr uint16_t kDefineFont3 = 75;

std::string Number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", std::abs(v) < 1e-12 ? 0.0 : v);
    return text;
}

// `unit` scales the linear part: gradients are drawn over a -1..1 square (unit 16384)
// because cairo keeps gradient coordinates in 16.16 fixed point, which the 32768-twip
// square overflows once magnified.
std::string SvgMatrix(const Matrix& m, double unit = 1.0, double shiftX = 0.0, double shiftY = 0.0) {
    const double a = (m.hasScale ? m.scaleX / 65536.0 : 1.0) * unit;
    const double d = (m.hasScale ? m.scaleY / 65536.0 : 1.0) * unit;
    const double b = (m.hasRotate ? m.rotateSkew0 / 65536.0 : 0.0) * unit;
    const double c = (m.hasRotate ? m.rotateSkew1 / 65536.0 : 0.0) * unit;
    return "matrix(" + Number(a) + " " + Number(b) + " " + Number(c) + " " + Number(d) + " " + Number(m.translateX + shiftX) +
           " " + Number(m.translateY + shiftY) + ")";
}

// A colour transform as multipliers and offsets on 0..255 channels, red to alpha.
struct Cx {
    double mult[4] = {1, 1, 1, 1};
    double add[4] = {0, 0, 0, 0};

    static Cx From(const ColorTransform& t) {
        Cx cx;
        for (int i = 0; i < 4; ++i) {
            if (t.hasMult) cx.mult[i] = t.mult[i] / 256.0;
            if (t.hasAdd) cx.add[i] = t.add[i];
        }
        return cx;
    }
    // This transform applied after `inner`.
    Cx After(const Cx& inner) const {
        Cx cx;
        for (int i = 0; i < 4; ++i) {
            cx.mult[i] = mult[i] * inner.mult[i];
            cx.add[i] = mult[i] * inner.add[i] + add[i];
        }
        return cx;
    }
    bool Identity() const {
        for (int i = 0; i < 4; ++i)
            if (mult[i] != 1.0 || add[i] != 0.0) return false;
        return true;
    }
    double Channel(int i, uint8_t v) const { return std::clamp(v * mult[i] + add[i], 0.0, 255.0); }
};

// fill="..." fill-opacity="..." (or stroke) for a plain colour.
std::string ColourAttributes(const char* what, Rgba c, const Cx& cx) {
    char text[96];
    std::snprintf(text, sizeof text, " %s=\"rgb(%ld,%ld,%ld)\" %s-opacity=\"%s\"", what,
                  std::lround(cx.Channel(0, c.r)), std::lround(cx.Channel(1, c.g)), std::lround(cx.Channel(2, c.b)),
                  what, Number(cx.Channel(3, c.a) / 255.0).c_str());
    return text;
}

std::string PathData(const Path& path) {
    std::string d = "M" + Number(path.x) + " " + Number(path.y);
    for (const Edge& e : path.edges) {
        if (e.curve)
            d += " Q" + Number(e.controlX) + " " + Number(e.controlY) + " " + Number(e.x) + " " + Number(e.y);
        else
            d += " L" + Number(e.x) + " " + Number(e.y);
    }
    if (path.Closed()) d += " Z";
    return d;
}

int32_t Lerp(int32_t a, int32_t b, double t) { return static_cast<int32_t>(std::lround(a + (b - a) * t)); }
uint8_t Lerp8(uint8_t a, uint8_t b, double t) { return static_cast<uint8_t>(std::lround(a + (b - a) * t)); }
Rgba LerpColour(Rgba a, Rgba b, double t) {
    return Rgba{Lerp8(a.r, b.r, t), Lerp8(a.g, b.g, t), Lerp8(a.b, b.b, t), Lerp8(a.a, b.a, t)};
}

// Shape records for paths: a style change with a move at the start of each path
// (selecting its styles when `styled`), then its edges as deltas; the end record.
void WriteRecords(TestSwf::ShapeWriter& w, const std::vector<Path>& paths, int fillBits, int lineBits, bool styled) {
    w.BeginRecords(fillBits, lineBits);
    for (const Path& path : paths) {
        TestSwf::StyleChange change;
        change.moveTo = std::make_pair(path.x, path.y);
        if (styled && fillBits > 0) change.fill1 = path.fill;
        if (styled && lineBits > 0) change.line = path.line;
        w.Change(change);
        int32_t x = path.x;
        int32_t y = path.y;
        for (const Edge& e : path.edges) {
            if (e.curve)
                w.CurvedEdge(e.controlX - x, e.controlY - y, e.x - e.controlX, e.y - e.controlY);
            else
                w.StraightEdge(e.x - x, e.y - y);
            x = e.x;
            y = e.y;
        }
    }
    w.End();
}

TestSwf::Rect Bounds(const std::vector<Path>& paths, int32_t margin) {
    if (paths.empty()) return TestSwf::Rect{};
    int32_t xMin = paths[0].x, xMax = paths[0].x, yMin = paths[0].y, yMax = paths[0].y;
    const auto take = [&](int32_t x, int32_t y) {
        xMin = std::min(xMin, x);
        xMax = std::max(xMax, x);
        yMin = std::min(yMin, y);
        yMax = std::max(yMax, y);
    };
    for (const Path& p : paths) {
        take(p.x, p.y);
        for (const Edge& e : p.edges) {
            take(e.x, e.y);
            if (e.curve) take(e.controlX, e.controlY);
        }
    }
    return TestSwf::Rect{xMin - margin, xMax + margin, yMin - margin, yMax + margin};
}

int StyleBits(size_t count) { return TestSwf::BitWriter::UnsignedBits(static_cast<uint32_t>(count)); }

const char* CapName(uint8_t cap) {
    switch (cap) {
    case 0: return "round";
    case 1: return "butt";
    case 2: return "square";
    default: throw std::logic_error("golden scene: unknown cap style");
    }
}

const char* JoinName(uint8_t join) {
    switch (join) {
    case 0: return "round";
    case 1: return "bevel";
    case 2: return "miter";
    default: throw std::logic_error("golden scene: unknown join style");
    }
}

// What a timeline shows at one depth.
struct Entry {
    uint16_t characterId = 0;
    Matrix matrix{};
    ColorTransform colorTransform{};
    uint16_t ratio = 0;
    uint16_t clipDepth = 0;
    int32_t placedFrame = 1;
};

std::map<uint16_t, Entry> DisplayListAfter(const Timeline& timeline, int32_t frame) {
    std::map<uint16_t, Entry> list;
    for (int32_t f = 0; f < frame && f < static_cast<int32_t>(timeline.frames.size()); ++f) {
        for (const Op& op : timeline.frames[static_cast<size_t>(f)]) {
            if (const auto* remove = std::get_if<Remove>(&op)) {
                list.erase(remove->depth);
                continue;
            }
            const TestSwf::Place& place = std::get<TestSwf::Place>(op);
            if (!place.move) list[place.depth] = Entry{.placedFrame = f + 1};
            auto found = list.find(place.depth);
            if (found == list.end()) continue;
            Entry& entry = found->second;
            if (place.characterId) entry.characterId = *place.characterId;
            if (place.matrix) entry.matrix = *place.matrix;
            if (place.colorTransform) entry.colorTransform = *place.colorTransform;
            if (place.ratio) entry.ratio = *place.ratio;
            if (place.clipDepth) entry.clipDepth = *place.clipDepth;
        }
    }
    return list;
}

TestSwf::TagStream TimelineTags(const Timeline& timeline) {
    TestSwf::TagStream tags;
    for (const std::vector<Op>& frame : timeline.frames) {
        for (const Op& op : frame) {
            if (const auto* remove = std::get_if<Remove>(&op))
                tags.RemoveObject2(remove->depth);
            else
                tags.PlaceObject2(std::get<TestSwf::Place>(op));
        }
        tags.ShowFrame();
    }
    tags.End();
    return tags;
}

}  // namespace

// ---- Paths and timelines ----

Path Path::Start(int32_t x, int32_t y, uint32_t fill, uint32_t line) {
    Path p;
    p.x = x;
    p.y = y;
    p.fill = fill;
    p.line = line;
    return p;
}

Path Path::Rectangle(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t fill, uint32_t line) {
    Path p = Start(x, y, fill, line);
    p.LineTo(x + width, y).LineTo(x + width, y + height).LineTo(x, y + height).LineTo(x, y);
    return p;
}

Path& Path::LineTo(int32_t toX, int32_t toY) {
    edges.push_back(Edge{false, 0, 0, toX, toY});
    return *this;
}

Path& Path::CurveTo(int32_t cx, int32_t cy, int32_t toX, int32_t toY) {
    edges.push_back(Edge{true, cx, cy, toX, toY});
    return *this;
}

bool Path::Closed() const { return !edges.empty() && edges.back().x == x && edges.back().y == y; }

Timeline& Timeline::Frame() {
    frames.emplace_back();
    return *this;
}

Timeline& Timeline::Place(const TestSwf::Place& place) {
    if (frames.empty()) Frame();
    frames.back().push_back(place);
    return *this;
}

Timeline& Timeline::PlaceNew(uint16_t depth, uint16_t characterId, const Matrix& matrix,
                             const std::optional<ColorTransform>& colorTransform) {
    TestSwf::Place place;
    place.depth = depth;
    place.characterId = characterId;
    place.matrix = matrix;
    place.colorTransform = colorTransform;
    return Place(place);
}

Timeline& Timeline::Remove(uint16_t depth) {
    if (frames.empty()) Frame();
    frames.back().push_back(Golden::Remove{depth});
    return *this;
}

// ---- Scene ----

Scene::Scene(int32_t widthPixels, int32_t heightPixels, Rgba background)
    : width_(widthPixels), height_(heightPixels), background_(background) {}

uint16_t Scene::AddShape(Shape shape) {
    characters_.emplace_back(std::move(shape));
    return static_cast<uint16_t>(characters_.size());
}
uint16_t Scene::AddBitmap(Bitmap bitmap) {
    if (bitmap.pixels.size() != static_cast<size_t>(bitmap.width) * static_cast<size_t>(bitmap.height))
        throw std::logic_error("golden scene: bitmap pixel count does not match its size");
    characters_.emplace_back(std::move(bitmap));
    return static_cast<uint16_t>(characters_.size());
}
uint16_t Scene::AddFont(Font font) {
    characters_.emplace_back(std::move(font));
    return static_cast<uint16_t>(characters_.size());
}
uint16_t Scene::AddText(Text text) {
    characters_.emplace_back(std::move(text));
    return static_cast<uint16_t>(characters_.size());
}
uint16_t Scene::AddMorph(Morph morph) {
    if (morph.start.size() != morph.end.size()) throw std::logic_error("golden scene: morph outlines differ");
    characters_.emplace_back(std::move(morph));
    return static_cast<uint16_t>(characters_.size());
}
uint16_t Scene::AddButton(Button button) {
    characters_.emplace_back(std::move(button));
    return static_cast<uint16_t>(characters_.size());
}
uint16_t Scene::AddSprite(Timeline sprite) {
    characters_.emplace_back(std::move(sprite));
    return static_cast<uint16_t>(characters_.size());
}

// Record advance of a glyph at a text height, in twips (what both sides lay out by).
static int32_t GlyphAdvance(const Glyph& glyph, uint16_t height) {
    return static_cast<int32_t>(std::lround(glyph.advance * height / kGlyphUnitsPerEm));
}

std::vector<uint8_t> Scene::Swf() const {
    TestSwf::SwfBuilder builder;
    builder.Version(10).FrameSizePixels(width_, height_).FrameRate(24);
    TestSwf::TagStream& tags = builder.Tags();
    tags.FileAttributes(0);
    tags.SetBackgroundColor(background_.r, background_.g, background_.b);
    for (size_t index = 0; index < characters_.size(); ++index) {
        const auto id = static_cast<uint16_t>(index + 1);
        const Character& character = characters_[index];
        if (const auto* shape = std::get_if<Shape>(&character)) {
            int32_t margin = 20;
            for (const LineStyle& line : shape->lines) margin = std::max<int32_t>(margin, line.width + 20);
            const TestSwf::Rect bounds = Bounds(shape->paths, margin);
            TestSwf::ShapeWriter w(4);
            w.Header(id, bounds, bounds);
            w.FillStyles(shape->fills);
            w.LineStyles(shape->lines);
            WriteRecords(w, shape->paths, StyleBits(shape->fills.size()), StyleBits(shape->lines.size()), true);
            tags.Add(TestSwf::TagCode::DefineShape4, w.Take());
        } else if (const auto* bitmap = std::get_if<Bitmap>(&character)) {
            std::vector<uint8_t> argb;
            argb.reserve(bitmap->pixels.size() * 4);
            for (const Rgba& p : bitmap->pixels) argb.insert(argb.end(), {255, p.r, p.g, p.b});
            TestSwf::Lossless lossless;
            lossless.id = id;
            lossless.format = 5;
            lossless.width = static_cast<uint16_t>(bitmap->width);
            lossless.height = static_cast<uint16_t>(bitmap->height);
            lossless.zlibData = TestSwf::ZlibCompress(argb);
            tags.Add(TestSwf::TagCode::DefineBitsLossless, TestSwf::DefineBitsLosslessBody(lossless));
        } else if (const auto* font = std::get_if<Font>(&character)) {
            TestSwf::Font2 font3;
            font3.id = id;
            font3.wideCodes = true;
            font3.name = "Golden";
            TestSwf::FontLayout layout;
            layout.ascent = 16000;
            layout.descent = 4480;
            for (size_t g = 0; g < font->glyphs.size(); ++g) {
                const Glyph& glyph = font->glyphs[g];
                for (const Path& contour : glyph.contours)
                    if (contour.fill != 1 || contour.line != 0)
                        throw std::logic_error("golden scene: glyph contours fill style 1 only");
                TestSwf::ShapeWriter w(3);
                WriteRecords(w, glyph.contours, 1, 0, true);
                font3.glyphs.push_back(w.Take());
                font3.codes.push_back(static_cast<uint16_t>('A' + g));
                layout.advances.push_back(glyph.advance);
                layout.bounds.push_back(Bounds(glyph.contours, 0));
            }
            font3.layout = layout;
            tags.Add(kDefineFont3, TestSwf::DefineFont2Body(font3));
        } else if (const auto* text = std::get_if<Text>(&character)) {
            TestSwf::StaticText body;
            body.id = id;
            body.matrix = text->matrix;
            int32_t xMin = 0, xMax = 20, yMin = -20, yMax = 20;
            for (const TextRun& run : text->runs) {
                const Font* font = std::get_if<Font>(&characters_.at(run.fontId - 1u));
                if (font == nullptr) throw std::logic_error("golden scene: a text run names no font");
                TestSwf::TextRecord record;
                record.fontId = run.fontId;
                record.height = run.height;
                record.color = run.color;
                record.xOffset = run.x;
                record.yOffset = run.y;
                int32_t x = run.x;
                for (uint32_t g : run.glyphs) {
                    const int32_t advance = GlyphAdvance(font->glyphs.at(g), run.height);
                    record.glyphs.push_back(TestSwf::TextGlyph{g, advance});
                    x += advance;
                }
                xMin = std::min<int32_t>(xMin, run.x);
                xMax = std::max(xMax, x);
                yMin = std::min<int32_t>(yMin, run.y - run.height);
                yMax = std::max<int32_t>(yMax, run.y + run.height / 2);
                body.records.push_back(record);
            }
            body.bounds = TestSwf::Rect{xMin, xMax, yMin, yMax};
            tags.Add(TestSwf::TextTagCode::DefineText, TestSwf::DefineTextBody(body));
        } else if (const auto* morph = std::get_if<Morph>(&character)) {
            TestSwf::MorphShape body;
            body.id = id;
            const int32_t margin = std::max(morph->startLineWidth, morph->endLineWidth) + 20;
            body.startBounds = Bounds(morph->start, margin);
            body.endBounds = Bounds(morph->end, margin);
            body.fills.push_back(TestSwf::MorphFill::Solid(morph->startFill, morph->endFill));
            if (morph->hasLine) {
                TestSwf::MorphLine line;
                line.startWidth = morph->startLineWidth;
                line.endWidth = morph->endLineWidth;
                line.startColor = morph->startLine;
                line.endColor = morph->endLine;
                body.lines.push_back(line);
            }
            const int lineBits = StyleBits(body.lines.size());
            TestSwf::ShapeWriter start(3);
            WriteRecords(start, morph->start, 1, lineBits, true);
            body.startEdges = start.Take();
            TestSwf::ShapeWriter end(3);
            WriteRecords(end, morph->end, 0, 0, false);
            body.endEdges = end.Take();
            tags.Add(TestSwf::TagCode::DefineMorphShape, TestSwf::DefineMorphShapeBody(body));
        } else if (const auto* button = std::get_if<Button>(&character)) {
            TestSwf::Button2 body;
            body.id = id;
            for (const ButtonPart& part : button->parts) {
                TestSwf::ButtonRecord record;
                record.states = part.states;
                record.characterId = part.characterId;
                record.depth = part.depth;
                record.matrix = part.matrix;
                record.colorTransform = part.colorTransform;
                body.records.push_back(record);
            }
            tags.Add(TestSwf::TagCode::DefineButton2, TestSwf::DefineButton2Body(body));
        } else if (const auto* sprite = std::get_if<Timeline>(&character)) {
            tags.DefineSprite(id, TimelineTags(*sprite));
        }
    }
    const TestSwf::TagStream rootTags = TimelineTags(root_);
    tags.AddRaw(rootTags.Bytes());
    return builder.Build();
}

// ---- SVG ----

// The linear part of a matrix from some object's space to the stage's.
struct Linear {
    double a = 1, b = 0, c = 0, d = 1;

    Linear Then(const Matrix& m) const {
        const double ma = m.hasScale ? m.scaleX / 65536.0 : 1.0;
        const double md = m.hasScale ? m.scaleY / 65536.0 : 1.0;
        const double mb = m.hasRotate ? m.rotateSkew0 / 65536.0 : 0.0;
        const double mc = m.hasRotate ? m.rotateSkew1 / 65536.0 : 0.0;
        return Linear{a * ma + c * mb, b * ma + d * mb, a * mc + c * md, b * mc + d * md};
    }
    double Determinant() const { return a * d - b * c; }
    // The object-space vector that maps to the stage vector (x, y).
    std::pair<double, double> Back(double x, double y) const {
        const double det = Determinant();
        if (std::abs(det) < 1e-12) throw std::logic_error("golden scene: a degenerate matrix");
        return {(d * x - c * y) / det, (-b * x + a * y) / det};
    }
};

struct Scene::Emitter {
    const Scene& scene;
    std::string defs;
    std::string body;
    int32_t nextId = 1;
    Linear linear{};

    // Draws inside <g transform=m>, with m accumulated into `linear`.
    template <typename Draw>
    void Transformed(const Matrix& m, Draw&& draw) {
        const Linear outer = linear;
        linear = outer.Then(m);
        body += "<g transform=\"" + SvgMatrix(m) + "\">\n";
        draw();
        body += "</g>\n";
        linear = outer;
    }

    std::string NewId(const char* prefix) { return prefix + std::to_string(nextId++); }

    const Character& Get(uint16_t id) const {
        if (id == 0 || id > scene.characters_.size()) throw std::logic_error("golden scene: unknown character");
        return scene.characters_[id - 1u];
    }

    std::string GradientPaint(const FillStyle& fill, const Cx& cx) {
        const std::string id = NewId("g");
        const TestSwf::Gradient& g = fill.gradient;
        static const char* const spreads[] = {"pad", "reflect", "repeat", "pad"};
        if (fill.type == 0x10) {
            defs += "<linearGradient id=\"" + id + "\" x1=\"-1\" y1=\"0\" x2=\"1\" y2=\"0\"";
        } else {
            const double focal = fill.type == 0x13 ? g.focalPoint / 256.0 : 0.0;
            defs += "<radialGradient id=\"" + id + "\" cx=\"0\" cy=\"0\" r=\"1\" fx=\"" + Number(focal) +
                    "\" fy=\"0\"";
        }
        // The player colours a pixel by the gradient at its top left corner on the stage
        // (for linear gradients a further 1/64 pixel to the left), where the SVG takes its
        // centre: the SVG gradient moves by that much, brought into the shape's space.
        auto [shiftX, shiftY] = linear.Back(fill.type == 0x10 ? 10.0 + 20.0 / 64.0 : 10.0, 10.0);
        // As Flash, a plain radial gradient that reflects or repeats has its translation
        // scaled by 255/256.
        if (fill.type == 0x12 && g.spread != 0) {
            shiftX -= fill.matrix.translateX / 256.0;
            shiftY -= fill.matrix.translateY / 256.0;
        }
        defs += " gradientUnits=\"userSpaceOnUse\" gradientTransform=\"" +
                SvgMatrix(fill.matrix, 16384.0, shiftX, shiftY) +
                "\" spreadMethod=\"" + spreads[g.spread & 3] + "\">";
        for (const TestSwf::GradientStop& stop : g.stops) {
            char text[160];
            std::snprintf(text, sizeof text, "<stop offset=\"%s\" stop-color=\"rgb(%ld,%ld,%ld)\" stop-opacity=\"%s\"/>",
                          Number(stop.ratio / 255.0).c_str(), std::lround(cx.Channel(0, stop.color.r)),
                          std::lround(cx.Channel(1, stop.color.g)), std::lround(cx.Channel(2, stop.color.b)),
                          Number(cx.Channel(3, stop.color.a) / 255.0).c_str());
            defs += text;
        }
        defs += fill.type == 0x10 ? "</linearGradient>" : "</radialGradient>";
        return " fill=\"url(#" + id + ")\"";
    }

    // A bitmap fill under a colour transform goes through a colour matrix filter (over
    // straight sRGB values, as the transform works) on its path.
    std::string ColourFilter(const Cx& cx) {
        const std::string id = NewId("f");
        defs += "<filter id=\"" + id +
                "\" filterUnits=\"userSpaceOnUse\" x=\"-1000000\" y=\"-1000000\" width=\"2000000\" "
                "height=\"2000000\" color-interpolation-filters=\"sRGB\"><feColorMatrix type=\"matrix\" values=\"";
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 5; ++column) {
                const double v = column == row ? cx.mult[row] : column == 4 ? cx.add[row] / 255.0 : 0.0;
                defs += Number(v) + (row == 3 && column == 4 ? "" : " ");
            }
        defs += "\"/></filter>";
        return " filter=\"url(#" + id + ")\"";
    }

    std::string BitmapPaint(const FillStyle& fill, const Cx& cx) {
        const Bitmap* bitmap = std::get_if<Bitmap>(&Get(fill.bitmapId));
        if (bitmap == nullptr) throw std::logic_error("golden scene: a bitmap fill names no bitmap");
        std::vector<Color32> bottomUp;
        bottomUp.reserve(bitmap->pixels.size());
        for (int32_t y = bitmap->height - 1; y >= 0; --y)
            for (int32_t x = 0; x < bitmap->width; ++x) {
                const Rgba p = bitmap->pixels[static_cast<size_t>(y) * bitmap->width + x];
                bottomUp.push_back(Color32{p.r, p.g, p.b, 255});
            }
        const bool smoothed = fill.type == 0x40 || fill.type == 0x41;
        const std::string id = NewId("p");
        const std::string w = std::to_string(bitmap->width);
        const std::string h = std::to_string(bitmap->height);
        defs += "<pattern id=\"" + id + "\" patternUnits=\"userSpaceOnUse\" x=\"0\" y=\"0\" width=\"" + w +
                "\" height=\"" + h + "\" patternTransform=\"" + SvgMatrix(fill.matrix) + "\">";
        if (smoothed) {
            const std::vector<uint8_t> png = PngEncoder::Encode(bottomUp, bitmap->width, bitmap->height, false);
            defs += "<image width=\"" + w + "\" height=\"" + h +
                    "\" preserveAspectRatio=\"none\" xlink:href=\"data:image/png;base64," + Base64(png) + "\"/>";
        } else {
            // rsvg filters images inside patterns whatever image-rendering says, so an
            // unsmoothed bitmap is drawn as one square per pixel.
            for (int32_t y = 0; y < bitmap->height; ++y)
                for (int32_t x = 0; x < bitmap->width; ++x)
                    defs += "<rect x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) +
                            "\" width=\"1\" height=\"1\" shape-rendering=\"crispEdges\"" +
                            ColourAttributes("fill", bitmap->pixels[static_cast<size_t>(y) * bitmap->width + x],
                                             Cx{}) +
                            "/>";
        }
        defs += "</pattern>";
        return " fill=\"url(#" + id + ")\"" + (cx.Identity() ? std::string() : ColourFilter(cx));
    }

    std::string FillPaint(const FillStyle& fill, const Cx& cx) {
        switch (fill.type) {
        case 0x00: return ColourAttributes("fill", fill.color, cx);
        case 0x10:
        case 0x12:
        case 0x13: return GradientPaint(fill, cx);
        case 0x40:
        case 0x41:
        case 0x42:
        case 0x43: return BitmapPaint(fill, cx);
        default: throw std::logic_error("golden scene: unknown fill type");
        }
    }

    void Stroke(const std::string& d, const LineStyle& line, const Cx& cx) {
        if (line.fill) throw std::logic_error("golden scene: filled lines are not drawn");
        if (line.startCap != line.endCap) throw std::logic_error("golden scene: caps must match");
        body += "<path d=\"" + d + "\" fill=\"none\"" + ColourAttributes("stroke", line.color, cx);
        // A hairline is one stage pixel wide at any scale (rsvg has no non-scaling
        // strokes); exact under uniform scales and rotations.
        if (line.width == 0)
            body += " stroke-width=\"" + Number(20.0 / std::sqrt(std::abs(linear.Determinant()))) + "\"";
        else
            body += " stroke-width=\"" + Number(line.width) + "\"";
        body += std::string(" stroke-linecap=\"") + CapName(line.startCap) + "\" stroke-linejoin=\"" +
                JoinName(line.joinStyle) + "\"";
        // The limit bounds how far a miter reaches past the corner, in line widths; the
        // SVG limit bounds the whole miter length, in line widths: twice as much.
        if (line.joinStyle == 2) body += " stroke-miterlimit=\"" + Number(2.0 * line.miterLimit / 256.0) + "\"";
        body += "/>\n";
    }

    // Fills, then lines, each in the order of their styles (as the player and Flash
    // build one layer per style).
    void EmitShape(const Shape& shape, const Cx& cx) {
        for (uint32_t fill = 1; fill <= shape.fills.size(); ++fill) {
            std::string d;
            for (const Path& path : shape.paths)
                if (path.fill == fill) d += PathData(path) + " ";
            if (!d.empty())
                body += "<path d=\"" + d + "\" fill-rule=\"evenodd\"" + FillPaint(shape.fills[fill - 1], cx) +
                        "/>\n";
        }
        for (uint32_t line = 1; line <= shape.lines.size(); ++line)
            for (const Path& path : shape.paths)
                if (path.line == line) Stroke(PathData(path), shape.lines[line - 1], cx);
    }

    void EmitMorph(const Morph& morph, uint16_t ratio, const Cx& cx) {
        const double t = ratio / 65535.0;
        Shape shape;
        shape.fills.push_back(FillStyle::Solid(LerpColour(morph.startFill, morph.endFill, t)));
        if (morph.hasLine) {
            LineStyle line;
            line.width = static_cast<uint16_t>(Lerp(morph.startLineWidth, morph.endLineWidth, t));
            line.color = LerpColour(morph.startLine, morph.endLine, t);
            shape.lines.push_back(line);
        }
        for (size_t i = 0; i < morph.start.size(); ++i) {
            const Path& a = morph.start[i];
            const Path& b = morph.end[i];
            if (a.edges.size() != b.edges.size()) throw std::logic_error("golden scene: morph paths differ");
            Path p = Path::Start(Lerp(a.x, b.x, t), Lerp(a.y, b.y, t), a.fill, a.line);
            for (size_t e = 0; e < a.edges.size(); ++e) {
                const Edge& ea = a.edges[e];
                const Edge& eb = b.edges[e];
                if (ea.curve != eb.curve) throw std::logic_error("golden scene: morph edges differ");
                p.edges.push_back(Edge{ea.curve, Lerp(ea.controlX, eb.controlX, t), Lerp(ea.controlY, eb.controlY, t),
                                       Lerp(ea.x, eb.x, t), Lerp(ea.y, eb.y, t)});
            }
            shape.paths.push_back(p);
        }
        EmitShape(shape, cx);
    }

    void EmitText(const Text& text, const Cx& cx) {
        Transformed(text.matrix, [&] { EmitRuns(text, cx); });
    }

    void EmitRuns(const Text& text, const Cx& cx) {
        for (const TextRun& run : text.runs) {
            const Font& font = std::get<Font>(Get(run.fontId));
            int32_t x = run.x;
            const std::string paint = ColourAttributes("fill", run.color, cx);
            for (uint32_t g : run.glyphs) {
                const Glyph& glyph = font.glyphs.at(g);
                std::string d;
                for (const Path& contour : glyph.contours) d += PathData(contour) + " ";
                body += "<path transform=\"translate(" + Number(x) + " " + Number(run.y) + ") scale(" +
                        Number(run.height / kGlyphUnitsPerEm) + ")\" d=\"" + d + "\" fill-rule=\"evenodd\"" + paint +
                        "/>\n";
                x += GlyphAdvance(glyph, run.height);
            }
        }
    }

    // age: root frames since the object was placed (sprites advance one frame each).
    void EmitCharacter(uint16_t id, uint16_t ratio, const Cx& cx, int32_t age) {
        const Character& character = Get(id);
        if (const auto* shape = std::get_if<Shape>(&character)) {
            EmitShape(*shape, cx);
        } else if (const auto* morph = std::get_if<Morph>(&character)) {
            EmitMorph(*morph, ratio, cx);
        } else if (const auto* text = std::get_if<Text>(&character)) {
            EmitText(*text, cx);
        } else if (const auto* button = std::get_if<Button>(&character)) {
            std::vector<ButtonPart> up;
            for (const ButtonPart& part : button->parts)
                if (part.states & 1) up.push_back(part);
            std::stable_sort(up.begin(), up.end(),
                             [](const ButtonPart& a, const ButtonPart& b) { return a.depth < b.depth; });
            for (const ButtonPart& part : up) {
                Transformed(part.matrix, [&] {
                    EmitCharacter(part.characterId, 0, cx.After(Cx::From(part.colorTransform)), age);
                });
            }
        } else if (const auto* sprite = std::get_if<Timeline>(&character)) {
            const auto frames = static_cast<int32_t>(sprite->frames.size());
            if (frames > 1 && age >= frames) throw std::logic_error("golden scene: a sprite that loops is not drawn");
            const int32_t frame = frames > 1 ? age + 1 : 1;
            EmitDisplayList(DisplayListAfter(*sprite, frame), cx, frame);
        } else {
            throw std::logic_error("golden scene: this character cannot be placed");
        }
    }

    // A mask shape's filled area, in the coordinates of the objects it clips.
    std::string ClipPath(const Entry& mask) {
        const Shape* shape = std::get_if<Shape>(&Get(mask.characterId));
        if (shape == nullptr) throw std::logic_error("golden scene: only shapes mask");
        const std::string id = NewId("c");
        defs += "<clipPath id=\"" + id + "\">";
        for (const Path& path : shape->paths)
            if (path.fill != 0)
                defs += "<path transform=\"" + SvgMatrix(mask.matrix) + "\" d=\"" + PathData(path) +
                        "\" clip-rule=\"evenodd\"/>";
        defs += "</clipPath>";
        return id;
    }

    void EmitDisplayList(const std::map<uint16_t, Entry>& list, const Cx& cx, int32_t frame) {
        uint16_t clipUntil = 0;
        bool clipping = false;
        for (const auto& [depth, entry] : list) {
            if (clipping && depth > clipUntil) {
                body += "</g>\n";
                clipping = false;
            }
            if (entry.clipDepth != 0) {
                if (clipping) throw std::logic_error("golden scene: nested masks are not drawn");
                body += "<g clip-path=\"url(#" + ClipPath(entry) + ")\">\n";
                clipping = true;
                clipUntil = entry.clipDepth;
                continue;
            }
            Transformed(entry.matrix, [&] {
                EmitCharacter(entry.characterId, entry.ratio, cx.After(Cx::From(entry.colorTransform)),
                              frame - entry.placedFrame);
            });
        }
        if (clipping) body += "</g>\n";
    }
};

std::string Scene::Svg(int32_t frame) const {
    Emitter emitter{*this, {}, {}, 1, {}};
    emitter.EmitDisplayList(DisplayListAfter(root_, frame), Cx{}, frame);
    const std::string w = std::to_string(width_);
    const std::string h = std::to_string(height_);
    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"" +
                      w + "\" height=\"" + h + "\" viewBox=\"0 0 " + w + " " + h + "\">\n";
    svg += "<defs>" + emitter.defs + "</defs>\n";
    svg += "<rect width=\"" + w + "\" height=\"" + h + "\"" + ColourAttributes("fill", background_, Cx{}) + "/>\n";
    svg += "<g transform=\"scale(0.05)\">\n" + emitter.body + "</g>\n</svg>\n";
    return svg;
}

std::string Base64(const std::vector<uint8_t>& bytes) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const uint32_t n = (uint32_t(bytes[i]) << 16) | (i + 1 < bytes.size() ? uint32_t(bytes[i + 1]) << 8 : 0u) |
                           (i + 2 < bytes.size() ? uint32_t(bytes[i + 2]) : 0u);
        out += alphabet[(n >> 18) & 63];
        out += alphabet[(n >> 12) & 63];
        out += i + 1 < bytes.size() ? alphabet[(n >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? alphabet[n & 63] : '=';
    }
    return out;
}

}  // namespace Golden
