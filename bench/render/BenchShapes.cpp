#include "bench/render/BenchShapes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <optional>
#include <span>
#include <system_error>

#include "display/shape/MorphInterpolation.h"
#include "render/shapes/StrokeStyle.h"
#include "render/shapes/TessellationDispatch.h"
#include "swf/SwfParser.h"
#include "swf/morph/SwfMorphShapeCharacter.h"
#include "swf/shape/SwfShapeCharacter.h"
#include "swf/shape/SwfShapeData.h"
#include "tests/support/swfwriter/MorphWriter.h"
#include "tests/support/swfwriter/ShapeWriter.h"
#include "tests/support/swfwriter/SwfBuilder.h"

namespace RenderBench {

namespace {

using TestSwf::Rgba;

// xorshift64*: the same sequence on every platform, unlike the standard distributions.
class Random {
public:
    explicit Random(uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 1) {}
    uint64_t Next() {
        state_ ^= state_ >> 12;
        state_ ^= state_ << 25;
        state_ ^= state_ >> 27;
        return state_ * 0x2545F4914F6CDD1Dull;
    }
    double Unit() { return double(Next() >> 11) * (1.0 / 9007199254740992.0); }
    double Range(double lo, double hi) { return lo + (hi - lo) * Unit(); }
    int Int(int lo, int hi) { return lo + int(Next() % uint64_t(hi - lo + 1)); }
    bool Chance(double p) { return Unit() < p; }
    Rgba Colour() { return Rgba{uint8_t(Next()), uint8_t(Next()), uint8_t(Next()), 255}; }

private:
    uint64_t state_;
};

struct Point {
    int32_t x = 0, y = 0;
};

struct Segment {
    bool curve = false;
    Point control;
    Point end;
};

// One run of edges after a move, with its style selection (1-based, 0 for none).
struct Run {
    Point start;
    uint32_t fill0 = 0, fill1 = 0, line = 0;
    std::vector<Segment> segments;
};

struct ShapeRecipe {
    std::vector<TestSwf::FillStyle> fills;
    std::vector<TestSwf::LineStyle> lines;
    std::vector<Run> runs;
    bool nonZero = false;
};

TestSwf::Rect BoundsOf(const std::vector<Run>& runs, int32_t margin) {
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool first = true;
    const auto take = [&](Point p) {
        if (first) {
            x0 = x1 = p.x;
            y0 = y1 = p.y;
            first = false;
        }
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    };
    for (const Run& run : runs) {
        take(run.start);
        for (const Segment& s : run.segments) {
            if (s.curve) take(s.control);
            take(s.end);
        }
    }
    return TestSwf::Rect{x0 - margin, x1 + margin, y0 - margin, y1 + margin};
}

// The edge records of the runs, from NumFillBits on; styles only when withStyles.
std::vector<uint8_t> EdgeRecords(const std::vector<Run>& runs, size_t fillCount, size_t lineCount, bool withStyles) {
    TestSwf::ShapeWriter w(4);
    const int fillBits = withStyles ? TestSwf::BitWriter::UnsignedBits(uint32_t(fillCount)) : 0;
    const int lineBits = withStyles ? TestSwf::BitWriter::UnsignedBits(uint32_t(lineCount)) : 0;
    w.BeginRecords(fillBits, lineBits);
    for (const Run& run : runs) {
        TestSwf::StyleChange change;
        change.moveTo = std::pair<int32_t, int32_t>{run.start.x, run.start.y};
        if (withStyles) {
            change.fill0 = run.fill0;
            change.fill1 = run.fill1;
            change.line = run.line;
        }
        w.Change(change);
        Point at = run.start;
        for (const Segment& s : run.segments) {
            if (s.curve) {
                w.CurvedEdge(s.control.x - at.x, s.control.y - at.y, s.end.x - s.control.x, s.end.y - s.control.y);
            } else {
                w.StraightEdge(s.end.x - at.x, s.end.y - at.y);
            }
            at = s.end;
        }
    }
    w.End();
    return w.Take();
}

std::vector<uint8_t> DefineShape4Body(uint16_t id, const ShapeRecipe& recipe) {
    TestSwf::ShapeWriter w(4);
    const TestSwf::Rect edges = BoundsOf(recipe.runs, 0);
    const TestSwf::Rect bounds = BoundsOf(recipe.runs, 200);
    w.Header(id, bounds, edges, recipe.nonZero);
    w.FillStyles(recipe.fills);
    w.LineStyles(recipe.lines);
    std::vector<uint8_t> body = w.Take();
    const std::vector<uint8_t> records = EdgeRecords(recipe.runs, recipe.fills.size(), recipe.lines.size(), true);
    body.insert(body.end(), records.begin(), records.end());
    return body;
}

Point At(double x, double y) {
    return Point{int32_t(std::lround(x)), int32_t(std::lround(y))};
}

// A closed radial blob walked clockwise on screen (y down), every edge a curve bulging out.
std::vector<Segment> Blob(Random& rng, double cx, double cy, double radius, int points, bool reverse) {
    std::vector<Point> ring;
    std::vector<Point> controls;
    const double phase = rng.Range(0, 2 * std::numbers::pi);
    for (int i = 0; i < points; ++i) {
        const double a = phase + 2 * std::numbers::pi * i / points;
        const double r = radius * rng.Range(0.7, 1.0);
        ring.push_back(At(cx + r * std::cos(a), cy + r * std::sin(a)));
        const double am = a + std::numbers::pi / points;
        const double rc = radius * rng.Range(0.9, 1.15);
        controls.push_back(At(cx + rc * std::cos(am), cy + rc * std::sin(am)));
    }
    std::vector<Segment> segments;
    if (!reverse) {
        for (int i = 1; i <= points; ++i) segments.push_back({true, controls[size_t(i - 1)], ring[size_t(i % points)]});
    } else {
        for (int i = points - 1; i >= 0; --i) segments.push_back({true, controls[size_t(i)], ring[size_t(i)]});
    }
    return segments;
}

Point BlobStart(const std::vector<Segment>& segments) {
    return segments.back().end;
}

TestSwf::LineStyle Line(Random& rng) {
    TestSwf::LineStyle line;
    line.width = uint16_t(rng.Int(20, 200));
    line.color = rng.Colour();
    line.startCap = line.endCap = uint8_t(rng.Int(0, 2));
    line.joinStyle = uint8_t(rng.Int(0, 2));
    return line;
}

// Several blobs, some with a hole of their own fill, some outlined.
ShapeRecipe BlobShape(Random& rng) {
    ShapeRecipe recipe;
    const int blobs = rng.Int(1, 6);
    recipe.lines.push_back(Line(rng));
    for (int b = 0; b < blobs; ++b) {
        recipe.fills.push_back(TestSwf::FillStyle::Solid(rng.Colour()));
        const double cx = rng.Range(-3000, 3000), cy = rng.Range(-3000, 3000), r = rng.Range(300, 2000);
        Run outer;
        outer.fill1 = uint32_t(b + 1);
        outer.line = rng.Chance(0.5) ? 1 : 0;
        outer.segments = Blob(rng, cx, cy, r, rng.Int(5, 24), false);
        outer.start = BlobStart(outer.segments);
        recipe.runs.push_back(std::move(outer));
        if (rng.Chance(0.3)) {
            Run hole;
            hole.fill0 = uint32_t(b + 1);
            hole.segments = Blob(rng, cx, cy, r * 0.4, rng.Int(4, 12), true);
            hole.start = BlobStart(hole.segments);
            recipe.runs.push_back(std::move(hole));
        }
    }
    return recipe;
}

// A jittered grid of cells, each edge shared by the fills on its two sides, as authoring
// tools store drawn artwork; some edges curved, some outlined.
ShapeRecipe GridShape(Random& rng) {
    ShapeRecipe recipe;
    const int columns = rng.Int(3, 9), rows = rng.Int(3, 9);
    const int styles = rng.Int(2, 6);
    for (int s = 0; s < styles; ++s) recipe.fills.push_back(TestSwf::FillStyle::Solid(rng.Colour()));
    recipe.lines.push_back(Line(rng));
    const double cell = rng.Range(200, 800);
    std::vector<Point> grid(size_t((columns + 1) * (rows + 1)));
    const auto node = [&](int c, int r) -> Point& { return grid[size_t(r * (columns + 1) + c)]; };
    for (int r = 0; r <= rows; ++r) {
        for (int c = 0; c <= columns; ++c) {
            const bool border = r == 0 || c == 0 || r == rows || c == columns;
            const double j = border ? 0.0 : cell * 0.3;
            node(c, r) = At(c * cell + rng.Range(-j, j), r * cell + rng.Range(-j, j));
        }
    }
    std::vector<uint32_t> fill(size_t(columns * rows));
    for (auto& f : fill) f = uint32_t(rng.Int(1, styles));
    const auto cellFill = [&](int c, int r) -> uint32_t {
        return c < 0 || r < 0 || c >= columns || r >= rows ? 0u : fill[size_t(r * columns + c)];
    };
    const auto edge = [&](Point a, Point b, uint32_t left, uint32_t right) {
        if (left == right) return;  // both sides one fill: no edge is stored
        Run run;
        run.start = a;
        run.fill0 = left;
        run.fill1 = right;
        run.line = rng.Chance(0.3) ? 1 : 0;
        Segment s;
        s.end = b;
        if (rng.Chance(0.5)) {
            s.curve = true;
            const double mx = (a.x + b.x) / 2.0, my = (a.y + b.y) / 2.0;
            const double k = rng.Range(-0.2, 0.2);
            s.control = At(mx - (b.y - a.y) * k, my + (b.x - a.x) * k);
        }
        run.segments.push_back(s);
        recipe.runs.push_back(std::move(run));
    };
    // Left of a rightward edge is the cell above (y down); left of a downward edge the cell right.
    for (int r = 0; r <= rows; ++r)
        for (int c = 0; c < columns; ++c) edge(node(c, r), node(c + 1, r), cellFill(c, r - 1), cellFill(c, r));
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c <= columns; ++c) edge(node(c, r), node(c, r + 1), cellFill(c, r), cellFill(c - 1, r));
    return recipe;
}

// Rows of small letter-like outlines with counters, one fill: what text broken apart gives.
ShapeRecipe GlyphShape(Random& rng) {
    ShapeRecipe recipe;
    recipe.fills.push_back(TestSwf::FillStyle::Solid(rng.Colour()));
    const int glyphs = rng.Int(10, 60);
    const double size = rng.Range(120, 400);
    for (int g = 0; g < glyphs; ++g) {
        const double cx = (g % 20) * size * 1.1, cy = (g / 20) * size * 1.4;
        Run outer;
        outer.fill1 = 1;
        outer.segments = Blob(rng, cx, cy, size / 2, rng.Int(6, 14), false);
        outer.start = BlobStart(outer.segments);
        recipe.runs.push_back(std::move(outer));
        const int counters = rng.Int(0, 2);
        for (int k = 0; k < counters; ++k) {
            Run hole;
            hole.fill0 = 1;
            const double off = counters == 2 ? (k == 0 ? -size * 0.12 : size * 0.12) : 0.0;
            hole.segments = Blob(rng, cx, cy + off, size * 0.1, rng.Int(4, 8), true);
            hole.start = BlobStart(hole.segments);
            recipe.runs.push_back(std::move(hole));
        }
    }
    return recipe;
}

// One closed scribble that crosses itself many times, filled and outlined.
ShapeRecipe ScribbleShape(Random& rng) {
    ShapeRecipe recipe;
    recipe.nonZero = rng.Chance(0.5);
    recipe.fills.push_back(TestSwf::FillStyle::Solid(rng.Colour()));
    recipe.lines.push_back(Line(rng));
    const int points = rng.Int(20, 200);
    const double extent = rng.Range(1000, 4000);
    Run run;
    run.fill1 = 1;
    run.line = 1;
    run.start = At(rng.Range(-extent, extent), rng.Range(-extent, extent));
    for (int i = 1; i < points; ++i) {
        Segment s;
        s.end = At(rng.Range(-extent, extent), rng.Range(-extent, extent));
        if (rng.Chance(0.4)) {
            s.curve = true;
            s.control = At(rng.Range(-extent, extent), rng.Range(-extent, extent));
        }
        run.segments.push_back(s);
    }
    run.segments.push_back(Segment{false, {}, run.start});
    recipe.runs.push_back(std::move(run));
    return recipe;
}

std::vector<uint8_t> MorphBody(Random& rng, uint16_t id) {
    TestSwf::MorphShape morph;
    morph.id = id;
    morph.isMorph2 = true;
    std::vector<Run> start, end;
    const int blobs = rng.Int(1, 4);
    for (int b = 0; b < blobs; ++b) {
        morph.fills.push_back(TestSwf::MorphFill::Solid(rng.Colour(), rng.Colour()));
        const int points = rng.Int(5, 20);
        Run a;
        a.fill1 = uint32_t(b + 1);
        a.line = rng.Chance(0.5) ? 1 : 0;
        a.segments = Blob(rng, rng.Range(-3000, 3000), rng.Range(-3000, 3000), rng.Range(300, 2000), points, false);
        a.start = BlobStart(a.segments);
        Run e;
        e.segments = Blob(rng, rng.Range(-3000, 3000), rng.Range(-3000, 3000), rng.Range(300, 2000), points, false);
        e.start = BlobStart(e.segments);
        start.push_back(std::move(a));
        end.push_back(std::move(e));
    }
    TestSwf::MorphLine line;
    line.startWidth = uint16_t(rng.Int(20, 200));
    line.endWidth = uint16_t(rng.Int(20, 200));
    line.startColor = rng.Colour();
    line.endColor = rng.Colour();
    morph.lines.push_back(line);
    morph.startBounds = BoundsOf(start, 200);
    morph.endBounds = BoundsOf(end, 200);
    morph.startEdgeBounds = BoundsOf(start, 0);
    morph.endEdgeBounds = BoundsOf(end, 0);
    morph.startEdges = EdgeRecords(start, morph.fills.size(), morph.lines.size(), true);
    morph.endEdges = EdgeRecords(end, 0, 0, false);
    return TestSwf::DefineMorphShapeBody(morph);
}

std::vector<uint8_t> Finish(TestSwf::SwfBuilder& builder) {
    builder.Tags().ShowFrame().End();
    return builder.Build(TestSwf::OutputOptions{.compression = TestSwf::Compression::Zlib});
}

TestSwf::SwfBuilder NewMovie() {
    TestSwf::SwfBuilder builder;
    builder.Version(10).FrameSizePixels(550, 400).FrameRate(24);
    return builder;
}

}  // namespace

std::vector<Movie> GeneratedMovies() {
    std::vector<Movie> movies;
    Random rng(20261217);
    {
        auto builder = NewMovie();
        uint16_t id = 1;
        for (int i = 0; i < 150; ++i)
            builder.Tags().Add(TestSwf::TagCode::DefineShape4, DefineShape4Body(id++, BlobShape(rng)));
        for (int i = 0; i < 60; ++i)
            builder.Tags().Add(TestSwf::TagCode::DefineShape4, DefineShape4Body(id++, GridShape(rng)));
        movies.push_back({"cartoon", Finish(builder)});
    }
    {
        auto builder = NewMovie();
        uint16_t id = 1;
        for (int i = 0; i < 200; ++i)
            builder.Tags().Add(TestSwf::TagCode::DefineShape4, DefineShape4Body(id++, GlyphShape(rng)));
        movies.push_back({"glyphs", Finish(builder)});
    }
    {
        auto builder = NewMovie();
        uint16_t id = 1;
        for (int i = 0; i < 40; ++i)
            builder.Tags().Add(TestSwf::TagCode::DefineShape4, DefineShape4Body(id++, ScribbleShape(rng)));
        movies.push_back({"scribbles", Finish(builder)});
    }
    {
        auto builder = NewMovie();
        uint16_t id = 1;
        for (int i = 0; i < 100; ++i) builder.Tags().Add(TestSwf::TagCode::DefineMorphShape2, MorphBody(rng, id++));
        movies.push_back({"morphs", Finish(builder)});
    }
    return movies;
}

namespace {

std::filesystem::path CorpusRoot() {
    std::error_code error;
    const std::filesystem::path root =
        std::filesystem::path(VORBELIN_BENCH_SOURCE_DIR) / ".." / "shared" / "corpus";
    return std::filesystem::is_directory(root, error) ? root : std::filesystem::path{};
}

}  // namespace

std::vector<Movie> FolderMovies() {
    std::vector<Movie> movies;
    // The movie corpus beside the repository unless another folder is named.
    const char* named = std::getenv("VORBELIN_BENCH_MOVIES");
    const std::filesystem::path folder = named != nullptr && *named != '\0' ? std::filesystem::path(named) : CorpusRoot();
    if (folder.empty()) return movies;
    std::error_code error;
    std::vector<std::filesystem::path> paths;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, error)) {
        if (entry.is_regular_file() && entry.path().extension() == ".swf") paths.push_back(entry.path());
    }
    std::sort(paths.begin(), paths.end());
    for (const auto& path : paths) {
        std::ifstream in(path, std::ios::binary);
        movies.push_back(
            {path.filename().string(), {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()}});
    }
    return movies;
}

ShapeSet LoadShapes(const std::string& name, const std::vector<Movie>& movies) {
    ShapeSet set;
    set.name = name;
    for (const Movie& movie : movies) {
        ++set.movies;
        std::shared_ptr<SwfMovie> parsed;
        try {
            SwfParser parser;
            parsed = parser.Parse(std::span<const uint8_t>(movie.bytes));
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s: %s\n", movie.name.c_str(), e.what());
            ++set.unreadable;
            continue;
        }
        if (!parsed) continue;
        std::vector<std::pair<uint16_t, std::shared_ptr<SwfCharacter>>> characters;
        for (const auto& [id, character] : parsed->characters) characters.emplace_back(id, character);
        // Dictionary order is not insertion order; keep the runs comparable.
        std::sort(characters.begin(), characters.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& [id, character] : characters) {
            try {
                if (auto shape = std::dynamic_pointer_cast<SwfShapeCharacter>(character)) {
                    auto data = shape->GetShapeData();
                    if (!data) continue;
                    data->EnsureDecoded();
                    ++set.shapeCharacters;
                    set.shapes.push_back(std::move(data));
                } else if (auto morph = std::dynamic_pointer_cast<SwfMorphShapeCharacter>(character)) {
                    auto data = InterpolateMorphShape(*morph, 0.5f);
                    if (!data) continue;
                    ++set.morphCharacters;
                    set.shapes.push_back(std::move(data));
                }
            } catch (const std::exception& e) {
                std::fprintf(stderr, "%s: character %u: %s\n", movie.name.c_str(), unsigned(id), e.what());
            }
        }
    }
    return set;
}

int64_t ShapeMesher::Mesh(const SwfShapeData& shape, float tolerance) {
    using namespace Render;
    int64_t triangles = 0;
    const auto geometry = ShapeGeometry::Build(&shape, tolerance);
    if (!geometry) return 0;
    const size_t fillStyles = shape.fillStyles.size();
    for (const auto& fill : geometry->fills) {
        if (!fill || fill->fillStyle < 0 || size_t(fill->fillStyle) >= fillStyles) continue;
        vertices_.clear();
        indices_.clear();
        if (TessellateFillPath(fill.get(), vertices_, indices_)) triangles += int64_t(indices_.size() / 3);
    }
    const float pixelTolerance = tolerance / 20.0f;
    for (const auto& stroke : geometry->strokes) {
        if (!stroke || stroke->lineStyle < 0 || size_t(stroke->lineStyle) >= shape.lineStyles.size()) continue;
        const auto& stylePtr = shape.lineStyles[size_t(stroke->lineStyle)];
        const SwfLineStyle style = stylePtr ? *stylePtr : SwfLineStyle{};
        const StrokeSpace space = ChooseStrokeSpace(style, 1.0f, 1.0f, 0.0f);
        const double sp = space.sPrime, o = space.o, a = space.a;
        const auto toOutline = [&](Vector2 p) {
            return Vector2{float((sp * p.x + o * p.y) / 20.0), float((a * p.y) / 20.0)};
        };
        vertices_.clear();
        indices_.clear();
        stroker_.Reset(&vertices_, &indices_, space.widthTwips / 20.0f, pixelTolerance,
                       StrokeJoinFor(style.joinStyle, style.miterLimit), style.miterLimit, StrokeCapFor(style.startCap),
                       StrokeCapFor(style.endCap));
        stroker_.BeginPath(toOutline(stroke->start));
        for (const StrokeSegment& segment : stroke->segments) {
            if (segment.isCurve) {
                stroker_.QuadraticTo(toOutline(segment.control), toOutline(segment.end));
            } else {
                stroker_.LineTo(toOutline(segment.end));
            }
        }
        stroker_.EndPath(stroke->closed);
        triangles += int64_t(indices_.size() / 3);
    }
    return triangles;
}

std::vector<Polygon> FillPolygons(const ShapeSet& set) {
    std::vector<Polygon> polygons;
    for (const auto& shape : set.shapes) {
        const auto geometry = Render::ShapeGeometry::Build(shape.get(), kTolerance);
        if (!geometry) continue;
        for (const auto& fill : geometry->fills) {
            if (!fill) continue;
            Polygon polygon;
            for (const auto& contour : fill->contours) {
                if (!contour) continue;
                std::vector<Render::Vector2> points;
                for (const auto& p : contour->points) {
                    if (std::isfinite(p.x) && std::isfinite(p.y)) points.push_back(p);
                }
                if (points.size() >= 3) polygon.contours.push_back(std::move(points));
            }
            if (!polygon.contours.empty()) polygons.push_back(std::move(polygon));
        }
    }
    return polygons;
}

}  // namespace RenderBench
