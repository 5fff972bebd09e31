#include "render/shapes/ShapeGeometry.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <utility>

#include "swf/shape/SwfShapeData.h"

namespace Render {

namespace {

// A point rounded to whole twips; outlines are matched end to end on these.
struct PointKey {
    int32_t x = 0;
    int32_t y = 0;

    static PointKey Of(Vector2 p) { return {SwfRoundTwips(p.x), SwfRoundTwips(p.y)}; }
    uint64_t Hash() const { return uint64_t(uint32_t(x)) << 32 | uint32_t(y); }
    friend bool operator==(const PointKey&, const PointKey&) = default;
};

bool SameTwip(Vector2 a, Vector2 b) { return PointKey::Of(a) == PointKey::Of(b); }

struct FillSegment {
    Vector2 start;
    Vector2 control;
    Vector2 end;
    bool isCurve = false;
};

struct FillRun {
    int32_t fillStyle = -1;
    int32_t pathId = -1;
    std::vector<FillSegment> segments;
    int32_t next = -1;  // following run of the same chain, in the set's storage
};

struct FillChain {
    int32_t firstRun = 0;
    int32_t lastRun = 0;
    PointKey startKey;
    PointKey endKey;
    int32_t number = 0;
    bool active = false;
};

// Chains keyed by one of their ends, in registration (= ascending number) order.
struct ChainList {
    std::vector<int32_t> chains;
    size_t head = 0;  // entries before head are inactive and forgotten
};

class FillChainSet {
public:
    void AddRun(FillRun&& run);
    void EmitContours(FillPath& path, float tolerance) const;

private:
    int32_t FindActive(std::unordered_map<uint64_t, ChainList>& map, PointKey key, int32_t bound);

    std::vector<FillChain> chains_;
    std::unordered_map<uint64_t, ChainList> byStart_;
    std::unordered_map<uint64_t, ChainList> byEnd_;
    std::vector<FillRun> runs_;
};

int32_t FillChainSet::FindActive(std::unordered_map<uint64_t, ChainList>& map, PointKey key, int32_t bound) {
    const auto it = map.find(key.Hash());
    if (it == map.end()) return -1;
    ChainList& list = it->second;
    while (list.head < list.chains.size() && !chains_[size_t(list.chains[list.head])].active) ++list.head;
    for (size_t i = list.head; i < list.chains.size(); ++i) {
        const FillChain& chain = chains_[size_t(list.chains[i])];
        if (chain.active && chain.number > bound) return chain.number;
    }
    return -1;
}

void FillChainSet::AddRun(FillRun&& run) {
    FillChain chain;
    chain.firstRun = chain.lastRun = int32_t(runs_.size());
    chain.startKey = PointKey::Of(run.segments.front().start);
    chain.endKey = PointKey::Of(run.segments.back().end);
    runs_.push_back(std::move(run));

    // The bound only grows, so this loop ends after at most one pass over the chains.
    int32_t bound = -1;
    while (!(chain.startKey == chain.endKey)) {
        const int32_t a = FindActive(byEnd_, chain.startKey, bound);
        const int32_t c = FindActive(byStart_, chain.endKey, bound);
        int32_t chosen;
        if (a < 0 || (c >= 0 && c < a)) {
            chosen = c;
        } else {
            chosen = a;
        }
        if (chosen < 0) break;
        FillChain& other = chains_[size_t(chosen)];
        other.active = false;
        bound = chosen;
        if (chain.startKey == other.endKey) {
            runs_[size_t(other.lastRun)].next = chain.firstRun;
            chain.firstRun = other.firstRun;
            chain.startKey = other.startKey;
        } else {
            runs_[size_t(chain.lastRun)].next = other.firstRun;
            chain.lastRun = other.lastRun;
            chain.endKey = other.endKey;
        }
    }

    chain.number = int32_t(chains_.size());
    chain.active = true;
    chains_.push_back(chain);
    byStart_[chain.startKey.Hash()].chains.push_back(chain.number);
    byEnd_[chain.endKey.Hash()].chains.push_back(chain.number);
}

void FillChainSet::EmitContours(FillPath& path, float tolerance) const {
    for (const FillChain& chain : chains_) {
        if (!chain.active || !(chain.startKey == chain.endKey)) continue;
        auto contour = std::make_shared<FillContour>();
        std::vector<Vector2>& points = contour->points;
        points.push_back(runs_[size_t(chain.firstRun)].segments.front().start);
        // Every run sits in exactly one chain, so the links never loop; the count guards it
        // all the same.
        int32_t r = chain.firstRun;
        for (size_t guard = 0; r >= 0 && guard < runs_.size(); ++guard) {
            for (const FillSegment& s : runs_[size_t(r)].segments) {
                if (s.isCurve) {
                    FlattenQuadratic(points, s.start, s.control, s.end, tolerance);
                } else {
                    points.push_back(s.end);
                }
            }
            if (r == chain.lastRun) break;
            r = runs_[size_t(r)].next;
        }
        if (points.size() >= 2 && SameTwip(points.back(), points.front())) points.pop_back();
        if (points.size() < 3) continue;
        float sum = 0.0f;
        for (size_t i = 0; i < points.size(); ++i) {
            const Vector2 p = points[i];
            const Vector2 q = points[(i + 1) % points.size()];
            sum += p.x * q.y - p.y * q.x;
        }
        contour->doubledArea = sum;
        path.contours.push_back(std::move(contour));
    }
}

// Edge collection for one side (0: fillStyle0, 1: fillStyle1) of the edges.
struct SideRun {
    FillRun run;

    void Flush(std::vector<std::unique_ptr<FillChainSet>>& sets, bool reverse) {
        if (!run.segments.empty() && run.fillStyle >= 0) {
            FillRun out;
            out.fillStyle = run.fillStyle;
            out.pathId = run.pathId;
            if (reverse) {
                out.segments.reserve(run.segments.size());
                for (auto it = run.segments.rbegin(); it != run.segments.rend(); ++it) {
                    out.segments.push_back({it->end, it->control, it->start, it->isCurve});
                }
            } else {
                out.segments = run.segments;
            }
            auto& set = sets[size_t(run.fillStyle)];
            if (!set) set = std::make_unique<FillChainSet>();
            set->AddRun(std::move(out));
        }
        run.segments.clear();
        run.fillStyle = -1;
        run.pathId = -1;
    }

    void Take(const SwfShapeEdge& edge, int32_t style, bool belongs, std::vector<std::unique_ptr<FillChainSet>>& sets,
              bool reverse) {
        const Vector2 start{edge.startX, edge.startY};
        const bool mustFlush = run.segments.empty() || !belongs || run.fillStyle != style ||
                               run.pathId != edge.subpath || !SameTwip(start, run.segments.back().end);
        if (mustFlush) {
            Flush(sets, reverse);
            if (belongs) {
                run.fillStyle = style;
                run.pathId = edge.subpath;
            }
        }
        if (belongs) {
            run.segments.push_back({start, {edge.controlX, edge.controlY}, {edge.endX, edge.endY}, edge.isCurve});
        }
    }
};

}  // namespace

void StrokePath::Finish() {
    if (points.size() >= 2 && SameTwip(points.front(), points.back())) {
        closed = true;
        points.pop_back();
    }
}

std::shared_ptr<ShapeGeometry> ShapeGeometry::Build(const SwfShapeData* shape, float tolerance) {
    auto geometry = std::make_shared<ShapeGeometry>();
    if (shape != nullptr && !shape->edges.empty()) {
        geometry->BuildFills(*shape, tolerance);
        geometry->BuildStrokes(*shape, tolerance);
    }
    return geometry;
}

void ShapeGeometry::BuildFills(const SwfShapeData& shape, float tolerance) {
    const size_t count = shape.fillStyles.size();
    if (count == 0) return;
    const auto n = int64_t(count);
    std::vector<std::unique_ptr<FillChainSet>> sets(count);
    std::vector<int32_t> layers(count, 0);
    std::vector<bool> hasLayer(count, false);
    SideRun side0, side1;

    for (const SwfShapeEdge& edge : shape.edges) {
        for (const int32_t style : {edge.fillStyle0, edge.fillStyle1}) {
            if (style >= 0 && style < n && !hasLayer[size_t(style)]) {
                hasLayer[size_t(style)] = true;
                layers[size_t(style)] = edge.styleGroup;
            }
        }
        const bool differ = edge.fillStyle0 != edge.fillStyle1;
        const bool in0 = differ && edge.fillStyle0 >= 0 && edge.fillStyle0 < n;
        const bool in1 = differ && edge.fillStyle1 >= 0 && edge.fillStyle1 < n;
        // fillStyle0 lies on the other side of the direction of travel than fillStyle1:
        // its runs are reversed so that every contour of a style winds the same way.
        side0.Take(edge, edge.fillStyle0, in0, sets, true);
        side1.Take(edge, edge.fillStyle1, in1, sets, false);
    }
    side0.Flush(sets, true);
    side1.Flush(sets, false);

    for (size_t i = 0; i < count; ++i) {
        if (!sets[i]) continue;
        auto path = std::make_shared<FillPath>();
        path->fillStyle = int32_t(i);
        path->layer = layers[i];
        const SwfFillStyle* style = shape.fillStyles[i].get();
        path->nonZero = style != nullptr ? style->UsesNonZeroRule(&shape) : shape.usesNonZeroWinding;
        sets[i]->EmitContours(*path, tolerance);
        if (!path->contours.empty()) fills.push_back(std::move(path));
    }
}

void ShapeGeometry::BuildStrokes(const SwfShapeData& shape, float tolerance) {
    const auto m = int64_t(shape.lineStyles.size());
    if (m == 0) return;
    std::shared_ptr<StrokePath> current;
    int32_t currentPathId = 0;
    Vector2 lastEnd;

    auto finish = [&] {
        if (!current) return;
        current->Finish();
        if (current->points.size() >= 2) strokes.push_back(std::move(current));
        current.reset();
    };

    for (const SwfShapeEdge& edge : shape.edges) {
        if (edge.lineStyle < 0 || edge.lineStyle >= m) {
            finish();
            continue;
        }
        const Vector2 start{edge.startX, edge.startY};
        const Vector2 control{edge.controlX, edge.controlY};
        const Vector2 end{edge.endX, edge.endY};
        const bool continues = current && current->lineStyle == edge.lineStyle && currentPathId == edge.subpath &&
                               current->layer == edge.styleGroup && SameTwip(start, lastEnd);
        if (!continues) {
            finish();
            current = std::make_shared<StrokePath>();
            current->lineStyle = edge.lineStyle;
            current->layer = edge.styleGroup;
            current->start = start;
            current->points.push_back(start);
            currentPathId = edge.subpath;
        }
        if (edge.isCurve) {
            FlattenQuadratic(current->points, start, control, end, tolerance);
        } else {
            current->points.push_back(end);
        }
        current->segments.push_back({edge.isCurve, control, end});
        lastEnd = end;
    }
    finish();
}

namespace {

// Approximations of the integral of the parabola's arc-length parametrisation and of its
// inverse, which spread the subdivision points evenly in flatness error.
float ApproxIntegral(float x) {
    return x / (0.33f + std::sqrt(std::sqrt(0.20151122f + 0.25f * x * x)));
}

float ApproxInverseIntegral(float u) { return u * (0.61f + std::sqrt(0.15209998f + 0.25f * u * u)); }

}  // namespace

QuadFlattening::QuadFlattening(Vector2 from, Vector2 control, Vector2 to, float tolerance) {
    if (from == to) return;
    const Vector2 chord = to - from;
    const float cross = (control.y - from.y) * chord.x - (control.x - from.x) * chord.y;
    if (4.0f * tolerance * tolerance >= cross * cross / LengthSquared(chord)) return;

    const Vector2 dd = 2.0f * control - from - to;
    const float k = chord.x * dd.y - chord.y * dd.x;
    const float x0 = Dot(control - from, dd) / k;
    const float x2 = Dot(to - control, dd) / k;
    const float a0 = ApproxIntegral(x0);
    const float a2 = ApproxIntegral(x2);
    const float j0 = ApproxInverseIntegral(a0);
    const float s = 1.0f / (ApproxInverseIntegral(a2) - j0);
    const float scale = std::fabs(k) / (std::sqrt(LengthSquared(dd)) * std::fabs(x2 - x0));
    const float c = std::ceil(0.5f * std::fabs(a2 - a0) * std::sqrt(scale / tolerance));
    if (!std::isfinite(c)) return;
    const float limited = std::min(c, float(MaxCount));
    count_ = int(std::max(limited, 0.0f));
    a0_ = a0;
    step_ = (a2 - a0) / limited;
    j0_ = j0;
    s_ = s;
}

float QuadFlattening::ParameterAt(int i) const {
    return (ApproxInverseIntegral(a0_ + float(i) * step_) - j0_) * s_;
}

void FlattenQuadratic(std::vector<Vector2>& points, Vector2 start, Vector2 control, Vector2 end, float tolerance) {
    const bool reversed = start.y / 20.0f > end.y / 20.0f || (start.y / 20.0f == end.y / 20.0f && start.x / 20.0f > end.x / 20.0f);
    const Vector2 from = reversed ? end : start;
    const Vector2 to = reversed ? start : end;
    const QuadFlattening plan(from / 20.0f, control / 20.0f, to / 20.0f, tolerance / 20.0f);

    const size_t first = points.size();
    Vector2 last = from;
    for (int i = 1; i < plan.Count(); ++i) {
        const Vector2 p = EvaluateQuadratic(from, control, to, plan.ParameterAt(i));
        if (LengthSquared(p - last) < 1e-10f) continue;
        points.push_back(p);
        last = p;
    }
    const size_t appended = points.size() - first;
    if (reversed && appended >= 2) std::reverse(points.begin() + std::ptrdiff_t(first), points.end());
    if (appended >= 1 && LengthSquared(points.back() - end) < 1e-10f) return;
    points.push_back(end);
}

}  // namespace Render
