#include "render/shapes/StrokeTessellator.h"

#include <algorithm>
#include <cmath>

#include "render/shapes/ShapeGeometry.h"

namespace Render {

namespace {

constexpr float TwoPi = 6.2831855f;

Vector2 Unit(Vector2 v) { return v / std::sqrt(LengthSquared(v)); }
float Length(Vector2 v) { return std::sqrt(LengthSquared(v)); }

}  // namespace

float StrokeTessellator::FastAtan2(float y, float x) {
    const float ax = std::fabs(x), ay = std::fabs(y);
    const float hi = std::max(ax, ay);
    // Both zero has no angle; 0 keeps the arithmetic downstream finite.
    const float a = hi > 0.0f ? std::min(ax, ay) / hi : 0.0f;
    const float s = a * a;
    float r = a + a * s * (s * (0.15931422f - 0.046496473f * s) - 0.32762277f);
    if (ax < ay) r = 1.5707964f - r;
    if (x < 0.0f) r = 3.1415927f - r;
    if (y < 0.0f) r = -r;
    return r;
}

Vector2 StrokeTessellator::MiterVector(Vector2 in, Vector2 out) {
    const Vector2 b = in + out;
    const float lengthSquared = LengthSquared(b);
    if (lengthSquared < 1e-4f) return {0.0f, 0.0f};
    const Vector2 n = b / std::sqrt(lengthSquared);
    const float c = Dot(in, n);
    if (std::fabs(c) < 1e-4f) return Perp(in);
    return Perp(n) / c;
}

bool StrokeTessellator::IntersectLines(Vector2 p0, Vector2 d0, Vector2 p1, Vector2 d1, Vector2& result) {
    const double cross = double(d0.x) * d1.y - double(d0.y) * d1.x;
    if (!(std::fabs(cross) > 2.220446049250313e-16)) return false;
    const double dx = double(p1.x) - p0.x, dy = double(p1.y) - p0.y;
    const double s = (dx * d1.y - dy * d1.x) / cross;
    result = {float(p0.x + s * d0.x), float(p0.y + s * d0.y)};
    return true;
}

float StrokeTessellator::ArcStep(float radius) const {
    return 2.0f * std::acos((radius - std::min(tolerance_, radius)) / radius);
}

int StrokeTessellator::ArcDepth(float x) {
    const float k = std::ceil(x);
    if (!(k > 0.0f)) return 0;
    const float depth = std::round(std::log2(k));
    if (!(depth > 0.0f)) return 0;
    return depth >= 30.0f ? 30 : int(depth);
}

int StrokeTessellator::FanDepth(float angle, float radius) const {
    return std::min(ArcDepth(std::fabs(angle) / ArcStep(radius)), MaxFanDepth);
}

void StrokeTessellator::Reset(std::vector<Vector2>* vertices, std::vector<int32_t>* indices, float width,
                              float tolerance, LineJoin join, float miterLimit, LineCap startCap, LineCap endCap) {
    vertices_ = vertices;
    indices_ = indices;
    halfWidth_ = width / 2.0f;
    tolerance_ = tolerance;
    join_ = join;
    miterLimit_ = miterLimit;
    startCap_ = startCap;
    endCap_ = endCap;
    mergeThreshold_ = std::max(std::min(tolerance * tolerance * 0.5f, width * width * 0.05f), 1e-8f);
    start_ = 0;
    count_ = 0;
    savedCount_ = 0;
    dot_ = false;
}

int32_t StrokeTessellator::AddVertex(Vector2 position) {
    vertices_->push_back(position);
    return int32_t(vertices_->size() - 1);
}

int32_t StrokeTessellator::AddUnitVertex(Vector2 unitOffset) {
    return AddVertex(emitOrigin_ + unitOffset * emitHalfWidth_);
}

void StrokeTessellator::AddTriangle(int32_t a, int32_t b, int32_t c) {
    if (a < 0 || b < 0 || c < 0) return;
    indices_->push_back(a);
    indices_->push_back(b);
    indices_->push_back(c);
}

void StrokeTessellator::AddArcFan(float a0, float a1, int32_t idA, int32_t idB, int depth) {
    while (depth > 0) {
        --depth;
        const float m = (a0 + a1) / 2.0f;
        const int32_t id = AddUnitVertex({std::cos(m), std::sin(m)});
        AddTriangle(idA, id, idB);
        AddArcFan(a0, m, idA, id, depth);
        a0 = m;
        idA = id;
    }
}

StrokePoint StrokeTessellator::MakePoint(Vector2 p, bool curveStep) const {
    StrokePoint point;
    point.position = p;
    point.halfWidth = halfWidth_;
    point.join = join_;
    point.curveStep = curveStep;
    return point;
}

bool StrokeTessellator::AddPoint(const StrokePoint& point) {
    const Vector2 p = point.position;
    const int n = count_;
    if (n > 0) {
        StrokePoint& L = At(n - 1);
        if (LengthSquared(p - L.position) < mergeThreshold_) {
            if (n == 1) dot_ = true;
            return false;
        }
        if (n == 1) {
            const Vector2 offset = Perp(Unit(p - L.position)) * L.halfWidth;
            L.side[0].next = L.position + offset;
            L.side[1].next = L.position - offset;
        } else {
            const StrokePoint& P = At(n - 2);
            emitOrigin_ = L.position;
            emitHalfWidth_ = L.halfWidth;
            if (L.curveStep && Dot(L.position - P.position, p - L.position) > 0.0f) {
                L.join = LineJoin::Miter;
                CurveStepJoin(P, L, p);
            } else {
                ComputeJoin(P, L, p);
                for (const int s : {1, 0}) {
                    StrokeSide& side = L.side[s];
                    if (side.single) {
                        side.prevId = side.nextId = AddVertex(side.singlePoint);
                    } else {
                        side.prevId = AddVertex(side.prev);
                        side.nextId = AddVertex(side.next);
                    }
                }
            }
            if (n == 2) {
                AddJoinTriangles(L);
                savedFirst_ = P;
                savedSecond_ = L;
                savedCount_ = 2;
            } else {
                AddSegmentTriangles(P, L);
                AddJoinTriangles(L);
            }
        }
    }
    if (n < 3) {
        window_[(start_ + n) % 3] = point;
        ++count_;
    } else {
        window_[start_] = point;
        start_ = (start_ + 1) % 3;
    }
    return true;
}

void StrokeTessellator::ComputeJoin(const StrokePoint& P, StrokePoint& L, Vector2 p) {
    const float h = L.halfWidth;
    const Vector2 in = Unit(L.position - P.position);
    const Vector2 out = Unit(p - L.position);
    const Vector2 m = MiterVector(in, out);
    const bool cw = Cross(in, out) < 0.0f;
    const int inner = cw ? 1 : 0;
    const Vector2 mp = cw ? m : -m;

    // A reversal has no miter point at all (m is zero): it is never a plain miter, so it
    // reaches the fold test below instead of collapsing both sides onto the point.
    const bool plain = (L.join == LineJoin::Miter || L.join == LineJoin::MiterClip) &&
                       LengthSquared(mp) <= 4.0f * miterLimit_ * miterLimit_ && LengthSquared(m) >= 1e-5f;
    bool folded = false;
    if (!plain && Dot(in, out) < 0.0f) {
        const float f1 = Dot(mp * h, -out) - Length(p - L.position);
        const float f2 = Dot(mp * h, in) - Length(L.position - P.position);
        if (std::min(f1, f2) > 0.0f || LengthSquared(m) < 1e-5f) {
            folded = true;
            if (cw) {
                L.fold0 = true;
            } else {
                L.fold1 = true;
            }
        }
    }

    L.side[0].prev = L.position + h * Perp(in);
    L.side[0].next = L.position + h * Perp(out);
    L.side[1].prev = L.position - h * Perp(in);
    L.side[1].next = L.position - h * Perp(out);
    if (folded) return;

    StrokeSide& innerSide = L.side[inner];
    StrokeSide& outerSide = L.side[1 - inner];
    innerSide.single = true;
    innerSide.singlePoint = cw ? L.position - h * m : L.position + h * m;
    if (plain) {
        outerSide.single = true;
        outerSide.singlePoint = cw ? L.position + h * m : L.position - h * m;
    } else if (L.join == LineJoin::MiterClip) {
        const Vector2 u = mp / Length(mp);
        const Vector2 clipPoint = L.position + u * (0.5f * miterLimit_ * h);
        const Vector2 clipDirection = Perp(u);
        Vector2 hit;
        if (IntersectLines(clipPoint, clipDirection, outerSide.prev, in, hit)) outerSide.prev = hit;
        if (IntersectLines(clipPoint, clipDirection, outerSide.next, out, hit)) outerSide.next = hit;
    }
}

void StrokeTessellator::CurveStepJoin(const StrokePoint& P, StrokePoint& L, Vector2 p) {
    const float h = L.halfWidth;
    const Vector2 in = Unit(L.position - P.position);
    const Vector2 out = Unit(p - L.position);
    const Vector2 m = MiterVector(in, out);
    const Vector2 s0 = L.position + h * m;
    const Vector2 s1 = L.position - h * m;
    L.side[0].single = L.side[1].single = true;
    L.side[0].singlePoint = L.side[0].prev = L.side[0].next = s0;
    L.side[1].singlePoint = L.side[1].prev = L.side[1].next = s1;
    const Vector2 along = L.position - P.position;
    if (Dot(along, s0 - P.side[0].next) < 0.0f && Dot(along, s1 - P.side[1].next) < 0.0f) return;
    L.side[0].prevId = L.side[0].nextId = AddVertex(s0);
    L.side[1].prevId = L.side[1].nextId = AddVertex(s1);
}

void StrokeTessellator::AddJoinTriangles(const StrokePoint& L) {
    const bool a = !L.side[0].single && !L.fold1;
    const bool b = !L.side[1].single && !L.fold0;
    const int32_t s0p = L.side[0].prevId, s0n = L.side[0].nextId;
    const int32_t s1p = L.side[1].prevId, s1n = L.side[1].nextId;
    if (!L.fold0 && !L.fold1) {
        if (a && b) {
            AddTriangle(s0p, s0n, s1n);
            AddTriangle(s0p, s1n, s1p);
        } else if (a) {
            AddTriangle(s1p, s0p, s0n);
        } else if (b) {
            AddTriangle(s1p, s0p, s1n);
        }
    }
    if (L.join != LineJoin::Round) return;
    if (a) {
        const Vector2 vp = L.side[0].prev - L.position, vn = L.side[0].next - L.position;
        const float start = FastAtan2(vp.y, vp.x);
        const float d = std::fmod(FastAtan2(vn.y, vn.x) - start, TwoPi);
        float e = std::fmod(2.0f * d, TwoPi) - d;
        if (e > 0.0f) e -= TwoPi;
        AddArcFan(start, start + e, s0p, s0n, FanDepth(e, L.halfWidth));
    }
    if (b) {
        const Vector2 vp = L.side[1].prev - L.position, vn = L.side[1].next - L.position;
        const float start = FastAtan2(vp.y, vp.x);
        const float d = std::fmod(FastAtan2(vn.y, vn.x) - start, TwoPi);
        float e = std::fmod(2.0f * d, TwoPi) - d;
        if (e < 0.0f) e += TwoPi;
        AddArcFan(start + e, start, s1n, s1p, FanDepth(e, L.halfWidth));
    }
}

void StrokeTessellator::AddSegmentTriangles(const StrokePoint& P0, const StrokePoint& P1) {
    const int32_t a = P0.fold0 ? P0.side[0].prevId : P0.side[1].nextId;
    const int32_t b = P0.fold1 ? P0.side[1].prevId : P0.side[0].nextId;
    const int32_t c = P1.fold0 ? P1.side[0].nextId : P1.side[1].prevId;
    const int32_t e = P1.fold1 ? P1.side[1].nextId : P1.side[0].prevId;
    if (a == e) return;
    if (a != b && b != e) AddTriangle(a, b, e);
    if (a != c && c != e) AddTriangle(a, e, c);
}

void StrokeTessellator::BeginPath(Vector2 point) {
    dot_ = false;
    AddPoint(MakePoint(point, false));
    current_ = point;
}

void StrokeTessellator::LineTo(Vector2 point) {
    AddPoint(MakePoint(point, false));
    current_ = point;
}

void StrokeTessellator::FlattenPiece(Vector2 from, Vector2 control, Vector2 to) {
    const QuadFlattening plan(from, control, to, tolerance_);
    for (int i = 1; i < plan.Count(); ++i) {
        AddPoint(MakePoint(EvaluateQuadratic(from, control, to, plan.ParameterAt(i)), true));
    }
    AddPoint(MakePoint(to, false));
}

void StrokeTessellator::QuadraticTo(Vector2 control, Vector2 end) {
    const Vector2 S = current_;
    const Vector2 v = control - S;
    const Vector2 w = end - S;
    const float dot = Dot(v, w);
    const float cross = Cross(w, v);
    current_ = end;

    // A curve whose control point lies behind its start or beyond its end (close to the
    // chord, or far out) turns back on itself: split it at its turning point so the turn
    // becomes a corner with a proper join.
    float theta;
    if ((0.0f <= dot && dot <= LengthSquared(w)) || 2.0f * std::fabs(cross) >= std::fabs(dot)) {
        if (30.0f * LengthSquared(w) > LengthSquared(v)) {
            FlattenPiece(S, control, end);
            return;
        }
        theta = FastAtan2(v.y, v.x);
    } else {
        theta = FastAtan2(w.y, w.x);
    }
    const float cosine = float(std::cos(double(theta)));
    const float sine = float(std::sin(double(theta)));
    const float bx = v.x * cosine + v.y * sine;
    const float tx = w.x * cosine + w.y * sine;
    const float k = tx - 2.0f * bx;
    if (k != 0.0f) {
        const float t = -bx / k;
        if (t > 0.0f && t < 1.0f) {
            const Vector2 c0 = S + (control - S) * t;
            const Vector2 c1 = control + (end - control) * t;
            const Vector2 mid = EvaluateQuadratic(S, control, end, t);
            FlattenPiece(S, c0, mid);
            FlattenPiece(mid, c1, end);
            return;
        }
    }
    FlattenPiece(S, control, end);
}

void StrokeTessellator::EndPath(bool closed) {
    if (closed && count_ == 1) dot_ = true;
    if (closed && count_ > 2) {
        CloseJoins();
    } else {
        if (dot_ && count_ == 1) AddDot(At(0).position);
        if (count_ >= 2) {
            StrokePoint& P = At(count_ - 2);
            StrokePoint& L = At(count_ - 1);
            const Vector2 offset = Perp(Unit(L.position - P.position)) * L.halfWidth;
            L.side[0].prev = L.position + offset;
            L.side[1].prev = L.position - offset;
            const bool exactlyTwo = count_ == 2;
            AddEndCap(P, L, exactlyTwo);
            if (exactlyTwo) {
                AddStartCap(At(0), At(1));
            } else {
                AddStartCap(savedFirst_, savedSecond_);
            }
        }
    }
    start_ = 0;
    count_ = 0;
    savedCount_ = 0;
}

void StrokeTessellator::CloseJoins() {
    if (!AddPoint(MakePoint(savedFirst_.position, false))) At(count_ - 1).position = savedFirst_.position;
    if (savedCount_ < 2) return;
    StrokePoint second = MakePoint(savedSecond_.position, savedSecond_.curveStep);
    second.join = savedSecond_.join;
    if (!AddPoint(second)) return;
    StrokePoint& F = At(count_ - 2);
    emitOrigin_ = F.position;
    emitHalfWidth_ = F.halfWidth;
    for (const int s : {0, 1}) {
        StrokeSide& side = F.side[s];
        side.nextId = AddVertex(side.single ? side.singlePoint : side.next);
    }
    AddSegmentTriangles(F, savedSecond_);
}

void StrokeTessellator::CutCapEnds(LineCap cap, Vector2 end, Vector2 inner, float halfWidth, Vector2& side0,
                                   Vector2 along0, Vector2& side1, Vector2 along1) {
    const float o = cap == LineCap::Square ? halfWidth : 0.0f;
    const Vector2 u = Unit(end - inner);
    const Vector2 capPoint = end + u * o;
    Vector2 hit;
    if (IntersectLines(capPoint, Perp(u), side0, along0, hit)) side0 = hit;
    if (IntersectLines(capPoint, Perp(u), side1, along1, hit)) side1 = hit;
}

void StrokeTessellator::AddEndCap(const StrokePoint& P, StrokePoint& L, bool exactlyTwo) {
    emitOrigin_ = L.position;
    emitHalfWidth_ = L.halfWidth;
    if (endCap_ != LineCap::Round) {
        CutCapEnds(endCap_, L.position, P.position, L.halfWidth, L.side[0].prev, L.side[0].prev - P.side[0].next,
                   L.side[1].prev, L.side[1].prev - P.side[1].next);
    }
    L.side[0].prevId = AddVertex(L.side[0].prev);
    L.side[1].prevId = AddVertex(L.side[1].prev);
    if (!exactlyTwo) AddSegmentTriangles(P, L);
    if (endCap_ == LineCap::Round) {
        AddRoundCap(L.position, L.halfWidth, L.side[0].prevId, L.side[1].prevId, L.position - P.position);
    }
}

void StrokeTessellator::AddStartCap(StrokePoint& F, const StrokePoint& G) {
    emitOrigin_ = F.position;
    emitHalfWidth_ = F.halfWidth;
    if (startCap_ != LineCap::Round) {
        CutCapEnds(startCap_, F.position, G.position, F.halfWidth, F.side[0].next, F.side[0].next - G.side[0].prev,
                   F.side[1].next, F.side[1].next - G.side[1].prev);
    }
    F.side[0].nextId = AddVertex(F.side[0].next);
    F.side[1].nextId = AddVertex(F.side[1].next);
    AddSegmentTriangles(F, G);
    if (startCap_ == LineCap::Round) {
        AddRoundCap(F.position, F.halfWidth, F.side[1].nextId, F.side[0].nextId, F.position - G.position);
    }
}

void StrokeTessellator::AddRoundCap(Vector2 centre, float radius, int32_t idA, int32_t idB, Vector2 direction) {
    if (radius < tolerance_) return;
    if (idA < 0 || idB < 0 || size_t(idA) >= vertices_->size()) return;
    const Vector2 v = (*vertices_)[size_t(idA)] - centre;
    const float a = FastAtan2(v.y, v.x);
    const float b = FastAtan2(direction.y, direction.x);
    const float d = std::fmod(b - a, TwoPi);
    const float e = std::fmod(2.0f * d, TwoPi) - d;
    const int depth = FanDepth(e, radius);
    const int32_t apex = AddVertex(centre + Unit(direction) * radius);
    AddTriangle(idA, apex, idB);
    AddArcFan(a, a + e, idA, apex, depth);
    AddArcFan(a + e, a + 2.0f * e, apex, idB, depth);
}

void StrokeTessellator::AddDot(Vector2 centre) {
    const float h = halfWidth_;
    emitOrigin_ = centre;
    emitHalfWidth_ = h;
    if (startCap_ == LineCap::Square) {
        const int32_t first = AddVertex(centre + Vector2{h, h});
        AddVertex(centre + Vector2{h, -h});
        AddVertex(centre + Vector2{-h, -h});
        AddVertex(centre + Vector2{-h, h});
        AddTriangle(first, first + 1, first + 2);
        AddTriangle(first, first + 2, first + 3);
    } else if (startCap_ == LineCap::Round) {
        const int32_t left = AddVertex(centre + Vector2{-h, 0.0f});
        const int32_t right = AddVertex(centre + Vector2{h, 0.0f});
        AddRoundCap(centre, h, left, right, {0.0f, 1.0f});
        AddRoundCap(centre, h, right, left, {0.0f, -1.0f});
    }
}

}  // namespace Render
