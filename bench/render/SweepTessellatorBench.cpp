// The sweep tessellator against GLU's on the same polygons, under the odd and the non-zero
// rule. Polygons: the fill paths of the benchmark movies, plus generated hard cases (star
// polygons that cross themselves everywhere, many holes, 10k-point circles). Before timing,
// each set is tessellated once by both and the total triangle areas must agree; a set where
// they do not is reported as an error instead of timed.
//
// Both sides start from the same single-precision points and include their own input
// conversion. Ours makes a new Tess per polygon, as the fill dispatch does; GLU reuses one
// tessellator object, as its callers do.

#include <GL/glu.h>
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <exception>
#include <map>
#include <numbers>
#include <string>
#include <vector>

#include "bench/render/BenchShapes.h"
#include "render/tess/Tess.h"

namespace {

using Render::Vector2;
using RenderBench::Polygon;

// ---- polygon sets ----

std::vector<Vector2> Circle(double cx, double cy, double r, int n, bool reverse) {
    std::vector<Vector2> points;
    points.reserve(size_t(n));
    for (int i = 0; i < n; ++i) {
        const double a = 2 * std::numbers::pi * (reverse ? n - i : i) / n;
        points.push_back({float(cx + r * std::cos(a)), float(cy + r * std::sin(a))});
    }
    return points;
}

// {n/k}: n points on a circle, each joined to the k-th next; crosses itself n(k-1) times.
std::vector<Vector2> Star(int n, int k, double r) {
    std::vector<Vector2> points;
    for (int i = 0, at = 0; i < n; ++i, at = (at + k) % n) {
        const double a = 2 * std::numbers::pi * at / n;
        points.push_back({float(r * std::cos(a)), float(r * std::sin(a))});
    }
    return points;
}

std::vector<Polygon> Stars() {
    std::vector<Polygon> set;
    const int shapes[][2] = {{5, 2},    {7, 3},   {11, 4},  {17, 8},    {31, 15},   {61, 30},
                             {101, 50}, {101, 3}, {151, 7}, {201, 100}, {251, 124}, {401, 9}};
    for (const auto& s : shapes) set.push_back(Polygon{{Star(s[0], s[1], 10000.0)}});
    return set;
}

// A square with a grid of small 12-gon holes (walked the other way round).
std::vector<Polygon> Holes() {
    std::vector<Polygon> set;
    for (const int grid : {10, 30, 60}) {
        Polygon p;
        const double side = 20000.0, pitch = side / grid;
        p.contours.push_back({{0, 0}, {float(side), 0}, {float(side), float(side)}, {0, float(side)}});
        for (int r = 0; r < grid; ++r)
            for (int c = 0; c < grid; ++c)
                p.contours.push_back(Circle((c + 0.5) * pitch, (r + 0.5) * pitch, pitch * 0.3, 12, true));
        set.push_back(std::move(p));
    }
    return set;
}

std::vector<Polygon> Circles() {
    std::vector<Polygon> set;
    set.push_back(Polygon{{Circle(0, 0, 10000, 10000, false)}});
    set.push_back(Polygon{{Circle(0, 0, 10000, 10000, false), Circle(7000, 0, 10000, 10000, false)}});
    set.push_back(Polygon{{Circle(0, 0, 10000, 10000, false), Circle(0, 0, 6000, 10000, true)}});
    return set;
}

std::map<std::string, std::vector<Polygon>>& Sets() {
    static std::map<std::string, std::vector<Polygon>> sets = [] {
        std::map<std::string, std::vector<Polygon>> made;
        made["movie-fills"] =
            RenderBench::FillPolygons(RenderBench::LoadShapes("generated", RenderBench::GeneratedMovies()));
        const auto folder = RenderBench::FolderMovies();
        if (!folder.empty())
            made["folder-fills"] = RenderBench::FillPolygons(RenderBench::LoadShapes("folder", folder));
        made["stars"] = Stars();
        made["holes"] = Holes();
        made["circles-10k"] = Circles();
        return made;
    }();
    return sets;
}

// ---- the two tessellators ----

double TriangleArea(double ax, double ay, double bx, double by, double cx, double cy) {
    return std::fabs((bx - ax) * (cy - ay) - (cx - ax) * (by - ay)) / 2;
}

struct Outcome {
    int64_t triangles = 0;
    int64_t failures = 0;
    double area = 0;
};

class Ours {
public:
    Outcome Run(const std::vector<Polygon>& set, LibTessDotNet::WindingRule rule, bool measure) {
        Outcome out;
        for (const Polygon& polygon : set) {
            try {
                LibTessDotNet::Tess tess;
                tess.ReturnMeshToPools = true;
                for (const auto& contour : polygon.contours) {
                    if (points_.size() < contour.size()) points_.resize(contour.size());
                    for (size_t i = 0; i < contour.size(); ++i)
                        points_[i] = LibTessDotNet::ContourPoint{contour[i].x, contour[i].y, 0.0f, 0};
                    tess.AddContour(points_, int32_t(contour.size()));
                }
                tess.Tessellate(rule, LibTessDotNet::ElementKind::Faces, 3);
                out.triangles += tess.ElementCount();
                if (measure) out.area += Area(tess);
            } catch (const std::exception&) {
                ++out.failures;
            }
        }
        return out;
    }

private:
    static double Area(const LibTessDotNet::Tess& tess) {
        const auto* v = tess.Vertices();
        const auto* e = tess.Elements();
        if (v == nullptr || e == nullptr) return 0;
        double sum = 0;
        for (size_t t = 0; t + 2 < e->size() && t / 3 < size_t(tess.ElementCount()); t += 3) {
            const int32_t a = (*e)[t], b = (*e)[t + 1], c = (*e)[t + 2];
            if (a < 0 || b < 0 || c < 0) continue;
            const auto &pa = (*v)[size_t(a)], &pb = (*v)[size_t(b)], &pc = (*v)[size_t(c)];
            sum += TriangleArea(pa.x, pa.y, pb.x, pb.y, pc.x, pc.y);
        }
        return sum;
    }

    std::vector<LibTessDotNet::ContourPoint> points_;
};

class Glu {
public:
    Glu() : tess_(gluNewTess()) {
        gluTessCallback(tess_, GLU_TESS_BEGIN_DATA, reinterpret_cast<_GLUfuncptr>(&Glu::Begin));
        gluTessCallback(tess_, GLU_TESS_VERTEX_DATA, reinterpret_cast<_GLUfuncptr>(&Glu::Vertex));
        gluTessCallback(tess_, GLU_TESS_COMBINE_DATA, reinterpret_cast<_GLUfuncptr>(&Glu::Combine));
        gluTessCallback(tess_, GLU_TESS_ERROR_DATA, reinterpret_cast<_GLUfuncptr>(&Glu::Error));
        // With an edge-flag callback GLU hands out separate triangles only.
        gluTessCallback(tess_, GLU_TESS_EDGE_FLAG_DATA, reinterpret_cast<_GLUfuncptr>(&Glu::EdgeFlag));
    }
    ~Glu() { gluDeleteTess(tess_); }
    Glu(const Glu&) = delete;
    Glu& operator=(const Glu&) = delete;

    Outcome Run(const std::vector<Polygon>& set, LibTessDotNet::WindingRule rule, bool measure) {
        Outcome out;
        gluTessProperty(tess_, GLU_TESS_WINDING_RULE,
                        rule == LibTessDotNet::WindingRule::NonZero ? GLU_TESS_WINDING_NONZERO : GLU_TESS_WINDING_ODD);
        for (const Polygon& polygon : set) {
            size_t total = 0;
            for (const auto& contour : polygon.contours) total += contour.size();
            input_.resize(total * 3);  // stays put until the polygon ends: GLU keeps the pointers
            combined_.clear();
            corners_.clear();
            failed_ = false;
            gluTessBeginPolygon(tess_, this);
            size_t at = 0;
            for (const auto& contour : polygon.contours) {
                gluTessBeginContour(tess_);
                for (const Vector2& p : contour) {
                    double* c = &input_[at * 3];
                    c[0] = p.x;
                    c[1] = p.y;
                    c[2] = 0;
                    gluTessVertex(tess_, c, c);
                    ++at;
                }
                gluTessEndContour(tess_);
            }
            gluTessEndPolygon(tess_);
            if (failed_) ++out.failures;
            out.triangles += int64_t(corners_.size() / 3);
            if (measure) {
                for (size_t t = 0; t + 2 < corners_.size(); t += 3) {
                    const double *a = corners_[t], *b = corners_[t + 1], *c = corners_[t + 2];
                    out.area += TriangleArea(a[0], a[1], b[0], b[1], c[0], c[1]);
                }
            }
        }
        return out;
    }

private:
    static void GLAPIENTRY Begin(GLenum type, void* self) {
        if (type != GL_TRIANGLES) static_cast<Glu*>(self)->failed_ = true;
    }
    static void GLAPIENTRY Vertex(void* data, void* self) {
        static_cast<Glu*>(self)->corners_.push_back(static_cast<const double*>(data));
    }
    static void GLAPIENTRY Combine(GLdouble coords[3], void* [4], GLfloat[4], void** out, void* self) {
        auto& made = static_cast<Glu*>(self)->combined_;
        made.push_back({coords[0], coords[1], coords[2]});
        *out = made.back().data();
    }
    static void GLAPIENTRY Error(GLenum, void* self) { static_cast<Glu*>(self)->failed_ = true; }
    static void GLAPIENTRY EdgeFlag(GLboolean, void*) {}

    GLUtesselator* tess_;
    std::vector<double> input_;
    std::deque<std::array<double, 3>> combined_;  // stable addresses
    std::vector<const double*> corners_;
    bool failed_ = false;
};

// ---- benchmarks ----

struct Agreement {
    bool checked = false;
    std::string problem;  // empty when both agree
};

const char* RuleName(LibTessDotNet::WindingRule rule) {
    return rule == LibTessDotNet::WindingRule::NonZero ? "nonzero" : "odd";
}

const std::string& CheckAgreement(const std::string& key, LibTessDotNet::WindingRule rule) {
    static std::map<std::string, Agreement> checks;
    Agreement& check = checks[key + "/" + RuleName(rule)];
    if (check.checked) return check.problem;
    check.checked = true;
    const auto& set = Sets().at(key);
    Ours ours;
    Glu glu;
    const Outcome a = ours.Run(set, rule, true);
    const Outcome b = glu.Run(set, rule, true);
    std::fprintf(stderr,
                 "# %s/%s: %zu polygons; ours %lld triangles, area %.6g, %lld failed; GLU %lld triangles, area %.6g, "
                 "%lld failed\n",
                 key.c_str(), RuleName(rule), set.size(), (long long)a.triangles, a.area, (long long)a.failures,
                 (long long)b.triangles, b.area, (long long)b.failures);
    const double scale = std::max(std::fabs(a.area), std::fabs(b.area));
    if (!(std::fabs(a.area - b.area) <= 1e-4 * scale + 1.0)) {
        char text[256];
        std::snprintf(text, sizeof text, "areas differ: ours %.9g, GLU %.9g (relative %.3g)", a.area, b.area,
                      scale > 0 ? std::fabs(a.area - b.area) / scale : 0.0);
        check.problem = text;
    } else if (a.failures != 0 || b.failures != 0) {
        check.problem = "a tessellator failed on " + std::to_string(a.failures + b.failures) + " polygon(s)";
    }
    return check.problem;
}

template <class Tessellator>
void Run(benchmark::State& state, const std::string& key, LibTessDotNet::WindingRule rule) {
    if (Sets().at(key).empty()) {
        state.SkipWithError("no polygons in this set");
        return;
    }
    if (const std::string& problem = CheckAgreement(key, rule); !problem.empty()) {
        state.SkipWithError(problem.c_str());
        return;
    }
    const auto& set = Sets().at(key);
    int64_t points = 0;
    for (const Polygon& p : set)
        for (const auto& c : p.contours) points += int64_t(c.size());
    Tessellator tessellator;
    Outcome out;
    for (auto _ : state) {
        out = tessellator.Run(set, rule, false);
        benchmark::DoNotOptimize(out.triangles);
    }
    state.counters["polygons"] = double(set.size());
    state.counters["points"] = double(points);
    state.counters["triangles"] = double(out.triangles);
    state.counters["points/s"] = benchmark::Counter(double(points), benchmark::Counter::kIsIterationInvariantRate);
}

const bool registered = [] {
    for (const auto& [key, set] : Sets()) {
        for (const auto rule : {LibTessDotNet::WindingRule::Odd, LibTessDotNet::WindingRule::NonZero}) {
            const std::string name = "Tess/" + key + "/" + RuleName(rule);
            benchmark::RegisterBenchmark((name + "/ours").c_str(), Run<Ours>, key, rule)->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark((name + "/glu").c_str(), Run<Glu>, key, rule)->Unit(benchmark::kMillisecond);
        }
    }
    return true;
}();

}  // namespace
