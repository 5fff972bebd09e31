// Bounds, width and height, point conversions between content, frame, parent
// and stage spaces (scroll rectangles, scale-9 grids, 3D projection), the
// per-pass conversion cache and the base hit tests.

#include <algorithm>
#include <cmath>
#include <vector>

#include "display/object/DisplayObject.h"
#include "display/object/DisplayObjectContainer.h"
#include "display/object/Projection3D.h"
#include "display/object/Scale9Mapping.h"
#include "display/stage/Stage.h"

namespace {

int32_t RoundEdge(double v) noexcept {
    const double r = std::floor(v + 0.5);
    if (!(r >= -2147483648.0 && r <= 2147483647.0)) return -2147483647 - 1;
    return static_cast<int32_t>(r);
}

void Unite(DisplayRect& into, const DisplayRect& other) noexcept {
    if (other.IsEmpty()) return;
    if (into.IsEmpty()) {
        into = other;
        return;
    }
    into.xMin = std::min(into.xMin, other.xMin);
    into.xMax = std::max(into.xMax, other.xMax);
    into.yMin = std::min(into.yMin, other.yMin);
    into.yMax = std::max(into.yMax, other.yMax);
}

// The scroll rectangle's size in frame space; negative sizes count as 0.
DisplayRect ScrollRectSize(const PixelRect& rect) {
    return {0, RoundEdge(std::max(0.0, double(rect.width)) * 20.0), 0,
            RoundEdge(std::max(0.0, double(rect.height)) * 20.0)};
}

DisplayPoint Apply(const Matrix2D& m, const DisplayPoint& p) {
    return {double(m.a) * p.x + double(m.c) * p.y + m.tx, double(m.b) * p.x + double(m.d) * p.y + m.ty};
}

DisplayPoint ScrollOffset(const DisplayObject* object) {
    if (!object->hasScrollRect) return {0, 0};
    return {double(object->scrollRect.x) * 20.0, double(object->scrollRect.y) * 20.0};
}

// The inverse that point conversions use: a near-singular matrix inverts to the identity.
Matrix2D InvertOrIdentity(const Matrix2D& m) {
    const double det = double(m.a) * m.d - double(m.b) * m.c;
    if (!(std::fabs(det) >= 1e-12)) return Matrix2D{};
    Matrix2D r;
    DisplayObject::Invert(m, r);
    return r;
}

// ---- hit-test passes ----

struct HitTestPassState {
    uint32_t current = 0;
    uint32_t last = 0;
};
thread_local HitTestPassState passState;

struct GlobalToLocalCache {
    uint32_t pass = 0;
    uint8_t count = 0;
    uint8_t next = 0;
    DisplayPoint input[3];
    DisplayPoint output[3];
};

void DeleteCache(void* cache) { delete static_cast<GlobalToLocalCache*>(cache); }

// Closes the pass it opened, also when the test throws.
class HitTestPassScope {
public:
    HitTestPassScope() {
        if (++passState.last == 0) passState.last = 1;
        passState.current = passState.last;
    }
    ~HitTestPassScope() { passState.current = 0; }
    HitTestPassScope(const HitTestPassScope&) = delete;
    HitTestPassScope& operator=(const HitTestPassScope&) = delete;
};

}  // namespace

uint32_t DisplayObject::CurrentHitTestPass() noexcept { return passState.current; }

// ---------------------------------------------------------------- bounds

DisplayRect DisplayObject::TransformRect(const DisplayRect& rect, const Matrix2D& m) {
    if (rect.IsEmpty()) return DisplayRect{};
    const double xs[2] = {double(rect.xMin), double(rect.xMax)};
    const double ys[2] = {double(rect.yMin), double(rect.yMax)};
    double minX = INFINITY, maxX = -INFINITY, minY = INFINITY, maxY = -INFINITY;
    for (double x : xs) {
        for (double y : ys) {
            const DisplayPoint p = Apply(m, {x, y});
            minX = std::min(minX, p.x);
            maxX = std::max(maxX, p.x);
            minY = std::min(minY, p.y);
            maxY = std::max(maxY, p.y);
        }
    }
    return {RoundEdge(minX), RoundEdge(maxX), RoundEdge(minY), RoundEdge(maxY)};
}

DisplayRect DisplayObject::ComputeBounds(DisplayObject* object, const Matrix2D& m, bool withoutStrokes) {
    // An explicit stack rather than recursion: nesting depth is script-controlled.
    // Uniting is order-free, so the visiting order does not matter.
    struct Pending {
        DisplayObject* object;
        Matrix2D matrix;
    };
    DisplayRect result;
    std::vector<Pending> pending;
    if (object) pending.push_back({object, m});
    const auto push = [&pending](DisplayObject* child, const Matrix2D& outer) {
        Matrix2D childMatrix;
        Compose(child->matrix, outer, childMatrix);
        pending.push_back({child, childMatrix});
    };
    while (!pending.empty()) {
        const Pending item = pending.back();
        pending.pop_back();
        DisplayObject* node = item.object;
        if (node->hasScrollRect) {
            Unite(result, TransformRect(ScrollRectSize(node->scrollRect), item.matrix));
            continue;
        }
        if (Stage* stage = dynamic_cast<Stage*>(node)) Unite(result, TransformRect(stage->GetVisibleBounds(), item.matrix));
        if (node->AsButton()) {
            if (DisplayObject* state = node->GetButtonStateContainer()) push(state, item.matrix);
        } else if (DisplayObjectContainer* container = node->AsContainer()) {
            for (DisplayObject* child : container->Children()) push(child, item.matrix);
        } else {
            Unite(result, TransformRect(withoutStrokes ? node->GetRect() : node->GetBounds(), item.matrix));
        }
    }
    return result;
}

DisplayRect DisplayObject::GetLocalBoundsOrScrollRect() {
    return hasScrollRect ? ScrollRectSize(scrollRect) : GetBounds();
}

DisplayRect DisplayObject::GetLocalRectOrScrollRect() {
    return hasScrollRect ? ScrollRectSize(scrollRect) : GetRect();
}

DisplayRect DisplayObject::GetBoundsIn(DisplayObject* targetSpace) {
    const DisplayRect local = GetLocalBoundsOrScrollRect();
    if (local.IsEmpty()) return local;
    double minX = INFINITY, maxX = -INFINITY, minY = INFINITY, maxY = -INFINITY;
    for (double x : {double(local.xMin), double(local.xMax)}) {
        for (double y : {double(local.yMin), double(local.yMax)}) {
            DisplayPoint p = LocalToGlobalRaw({x, y});
            if (targetSpace) p = targetSpace->GlobalToLocal(p);
            minX = std::min(minX, p.x);
            maxX = std::max(maxX, p.x);
            minY = std::min(minY, p.y);
            maxY = std::max(maxY, p.y);
        }
    }
    return {RoundEdge(minX), RoundEdge(maxX), RoundEdge(minY), RoundEdge(maxY)};
}

DisplayRect DisplayObject::GetStageBounds() { return GetBoundsIn(nullptr); }

PixelRect DisplayObject::GetPixelBounds(const Matrix2D* m) {
    if (!GetStage() && !m) return {};
    const DisplayRect local = GetLocalBoundsOrScrollRect();
    if (local.IsEmpty()) return {};
    double minX = INFINITY, maxX = -INFINITY, minY = INFINITY, maxY = -INFINITY;
    for (double x : {double(local.xMin), double(local.xMax)}) {
        for (double y : {double(local.yMin), double(local.yMax)}) {
            const DisplayPoint p = m ? Apply(*m, {x, y}) : LocalToGlobalRaw({x, y});
            const double px = std::nearbyint(p.x), py = std::nearbyint(p.y);
            minX = std::min(minX, px);
            maxX = std::max(maxX, px);
            minY = std::min(minY, py);
            maxY = std::max(maxY, py);
        }
    }
    const double x = std::trunc(minX / 20.0), y = std::trunc(minY / 20.0);
    const double right = std::ceil(maxX / 20.0), bottom = std::ceil(maxY / 20.0);
    return {float(x), float(y), float(right - x), float(bottom - y)};
}

// ---------------------------------------------------------------- width and height

namespace {

double WidthOf(const DisplayRect& r) { return r.IsEmpty() ? 0.0 : double(r.xMax) - r.xMin; }
double HeightOf(const DisplayRect& r) { return r.IsEmpty() ? 0.0 : double(r.yMax) - r.yMin; }

Matrix2D ClampScriptScale(Matrix2D m) {
    const auto clamp = [](float v) { return std::clamp(v, -32768.0f, 32768.0f); };
    m.a = clamp(m.a);
    m.b = clamp(m.b);
    m.c = clamp(m.c);
    m.d = clamp(m.d);
    return m;
}

double FiniteOrZero(double v) { return std::isfinite(v) ? v : 0.0; }

}  // namespace

float DisplayObject::GetWidthPixels() { return float(WidthOf(ComputeBounds(this, matrix, false)) * 0.05); }
float DisplayObject::GetHeightPixels() { return float(HeightOf(ComputeBounds(this, matrix, false)) * 0.05); }

double DisplayObject::GetScriptWidth() { return WidthOf(ComputeBounds(this, ClampScriptScale(matrix), false)) / 20.0; }
double DisplayObject::GetScriptHeight() {
    return HeightOf(ComputeBounds(this, ClampScriptScale(matrix), false)) / 20.0;
}

void DisplayObject::SetWidth(double w) {
    const DisplayRect local = ComputeBounds(this, Matrix2D{}, false);
    const double e = WidthOf(local) / 20.0, f = HeightOf(local) / 20.0;
    const double sxNew = e == 0 ? 0.0 : w / e;
    EnsureDecomposition();
    const double r = GetRotation() * M_PI / 180.0;
    const double C = std::fabs(std::cos(r)), S = std::fabs(std::sin(r));
    const double sx = std::fabs(GetScaleXPercent() / 100.0), sy = std::fabs(GetScaleYPercent() / 100.0);
    // Unrotated, or without a width to scale, only the x scale moves: a zero
    // extent must not send the blend below through 0 / 0 and wipe both scales.
    if (S < 1e-12 || e == 0) {
        SetScaleX(sxNew * 100.0);
        if (GetScaleYPercent() < 0) SetScaleY(sy * 100.0);
        return;
    }
    const double k = f / e;
    // (S·q + C·sxNew)·k with q·k = w / e = sxNew folded in, so a zero height
    // (q infinite, k 0) gives the limit rather than 0 · infinity.
    const double newX = FiniteOrZero(sxNew * (S + C * k) / ((S * k + C) * (C * k + S)));
    const double newY = FiniteOrZero((sx * S + C * k * sy) / (C * k + S));
    SetScaleX(newX * 100.0);
    SetScaleY(newY * 100.0);
}

void DisplayObject::SetHeight(double h) {
    const DisplayRect local = ComputeBounds(this, Matrix2D{}, false);
    const double e = WidthOf(local) / 20.0, f = HeightOf(local) / 20.0;
    const double syNew = f == 0 ? 0.0 : h / f;
    EnsureDecomposition();
    const double r = GetRotation() * M_PI / 180.0;
    const double C = std::fabs(std::cos(r)), S = std::fabs(std::sin(r));
    const double sx = std::fabs(GetScaleXPercent() / 100.0), sy = std::fabs(GetScaleYPercent() / 100.0);
    if (S < 1e-12 || f == 0) {
        SetScaleY(syNew * 100.0);
        if (GetScaleXPercent() < 0) SetScaleX(sx * 100.0);
        return;
    }
    const double k = e / f;
    const double newX = FiniteOrZero((sy * S + C * k * sx) / (C * k + S));
    const double newY = FiniteOrZero(syNew * (C * k + S) / ((S * k + C) * (C * k + S)));
    SetScaleX(newX * 100.0);
    SetScaleY(newY * 100.0);
}

// ---------------------------------------------------------------- scale-9

Scale9Axis Scale9Mapping::BuildAxis(float a, float b, float c, float d, float s) noexcept {
    Scale9Axis axis;
    axis.source = {a, b, c, d};
    float& d0 = axis.destination[0];
    float& d3 = axis.destination[3];
    d0 = a * s;
    d3 = d * s;
    float left = std::max(0.0f, b - a), right = std::max(0.0f, d - c);
    const float total = std::max(0.0f, d3 - d0);
    if (left + right > total && left + right > 0) {
        const float shrink = total / (left + right);
        left *= shrink;
        right *= shrink;
    }
    axis.destination[1] = d0 + left;
    axis.destination[2] = std::max(d3 - right, axis.destination[1]);
    return axis;
}

double Scale9Mapping::MapAxis(double v, const std::array<float, 4>& from, const std::array<float, 4>& to) noexcept {
    int piece = v <= from[1] ? 0 : v >= from[2] ? 2 : 1;
    const double f0 = from[piece], f1 = from[piece + 1], t0 = to[piece], t1 = to[piece + 1];
    if (std::fabs(f1 - f0) < 1e-6) return (t0 + t1) * 0.5;
    return t0 + (v - f0) * (t1 - t0) / (f1 - f0);
}

namespace {

// Source and destination edges of one cell along an axis; index 3 is the zero-sized cell past the last edge.
void CellEdges(const Scale9Axis& axis, int i, float& s0, float& s1, float& d0, float& d1) {
    i = std::clamp(i, 0, 3);
    s0 = axis.source[i];
    d0 = axis.destination[i];
    s1 = i < 3 ? axis.source[i + 1] : s0;
    d1 = i < 3 ? axis.destination[i + 1] : d0;
}

}  // namespace

Matrix4x4 Scale9Mapping::CellTransform(int column, int row) const noexcept {
    float sx0, sx1, dx0, dx1, sy0, sy1, dy0, dy1;
    CellEdges(x, column, sx0, sx1, dx0, dx1);
    CellEdges(y, row, sy0, sy1, dy0, dy1);
    const float gx = std::fabs(sx1 - sx0) < 1e-6f ? 0.0f : (dx1 - dx0) / (sx1 - sx0);
    const float gy = std::fabs(sy1 - sy0) < 1e-6f ? 0.0f : (dy1 - dy0) / (sy1 - sy0);
    return Matrix4x4::Multiply(Matrix4x4::Translation(dx0 - sx0 * gx, dy0 - sy0 * gy, 0),
                               Matrix4x4::Scale(gx, gy, 1));
}

Matrix4x4 Scale9Mapping::CellRect(int column, int row) const noexcept {
    float sx0, sx1, dx0, dx1, sy0, sy1, dy0, dy1;
    CellEdges(x, column, sx0, sx1, dx0, dx1);
    CellEdges(y, row, sy0, sy1, dy0, dy1);
    return Matrix4x4::Multiply(Matrix4x4::Translation(dx0, dy0, 0), Matrix4x4::Scale(dx1 - dx0, dy1 - dy0, 1));
}

bool DisplayObject::GetScale9Mapping(DisplayObject* object, Scale9Mapping& mapping) {
    if (!object || !object->hasScale9Grid) return false;
    const DisplayRect bounds = object->GetBounds();
    if (bounds.IsEmpty()) return false;
    const PixelRect& g = object->scale9Grid;
    const double gl = g.x, gr = double(g.x) + g.width, gt = g.y, gb = double(g.y) + g.height;
    if (!std::isfinite(gl) || !std::isfinite(gr) || !std::isfinite(gt) || !std::isfinite(gb)) return false;
    const double bl = bounds.xMin * 0.05, br = bounds.xMax * 0.05, bt = bounds.yMin * 0.05, bb = bounds.yMax * 0.05;
    if (br - bl <= 0 || bb - bt <= 0 || g.width <= 0 || g.height <= 0) return false;
    if (gl < bl || gr > br || gt < bt || gb > bb) return false;
    const Matrix2D& m = object->matrix;
    if (std::fabs(m.b) > 1e-5 || std::fabs(m.c) > 1e-5) return false;
    const double sx = std::sqrt(double(m.a) * m.a + double(m.b) * m.b);
    const double sy = std::sqrt(double(m.c) * m.c + double(m.d) * m.d);
    if (sx < 1e-6 || sy < 1e-6) return false;
    if (std::fabs(sx - 1) <= 1e-5 && std::fabs(sy - 1) <= 1e-5) return false;
    mapping.a = float(m.a / sx);
    mapping.b = float(m.b / sx);
    mapping.c = float(m.c / sy);
    mapping.d = float(m.d / sy);
    mapping.tx = m.tx;
    mapping.ty = m.ty;
    mapping.x = Scale9Mapping::BuildAxis(float(bl), float(gl), float(gr), float(br), float(sx));
    mapping.y = Scale9Mapping::BuildAxis(float(bt), float(gt), float(gb), float(bb), float(sy));
    return true;
}

// ---------------------------------------------------------------- points

DisplayPoint DisplayObject::LocalToGlobalRaw(const DisplayPoint& point) {
    DisplayPoint p = point;
    for (DisplayObject* node = this; node; node = node->parent) {
        if (node->transform3D) return ProjectLocalPoint(node, p);
        Scale9Mapping mapping;
        if (GetScale9Mapping(node, mapping)) {
            const double X = Scale9Mapping::MapAxis(p.x * 0.05, mapping.x.source, mapping.x.destination) * 20.0;
            const double Y = Scale9Mapping::MapAxis(p.y * 0.05, mapping.y.source, mapping.y.destination) * 20.0;
            p = Apply({mapping.a, mapping.b, mapping.c, mapping.d, mapping.tx, mapping.ty}, {X, Y});
        } else {
            p = Apply(node->matrix, p);
        }
        if (node->parent) {
            const DisplayPoint offset = ScrollOffset(node->parent);
            p.x -= offset.x;
            p.y -= offset.y;
        }
    }
    return p;
}

DisplayPoint DisplayObject::LocalToGlobal(const DisplayPoint& point) {
    const DisplayPoint offset = ScrollOffset(this);
    return LocalToGlobalRaw({point.x - offset.x, point.y - offset.y});
}

namespace {

// The node's frame point from its parent's content point (or the stage point at the root).
DisplayPoint FrameFromParent(DisplayObject* node, const DisplayPoint& parentPoint, const DisplayPoint& stagePoint) {
    if (node->transform3D) return DisplayObject::UnprojectStagePoint(node, stagePoint);
    Scale9Mapping mapping;
    if (!DisplayObject::GetScale9Mapping(node, mapping)) return Apply(InvertOrIdentity(node->matrix), parentPoint);
    const Matrix2D normalised{mapping.a, mapping.b, mapping.c, mapping.d, mapping.tx, mapping.ty};
    const DisplayPoint p = Apply(InvertOrIdentity(normalised), parentPoint);
    return {Scale9Mapping::MapAxis(p.x * 0.05, mapping.x.destination, mapping.x.source) * 20.0,
            Scale9Mapping::MapAxis(p.y * 0.05, mapping.y.destination, mapping.y.source) * 20.0};
}

// The pass cache of a node, reset when it belongs to another pass; null outside a pass.
GlobalToLocalCache* PassCache(DisplayObject* node) {
    const uint32_t pass = passState.current;
    if (pass == 0) return nullptr;
    if (!node->globalToLocalCache) node->globalToLocalCache = {new GlobalToLocalCache, &DeleteCache};
    auto* cache = static_cast<GlobalToLocalCache*>(node->globalToLocalCache.get());
    if (cache->pass != pass) {
        *cache = GlobalToLocalCache{};
        cache->pass = pass;
    }
    return cache;
}

bool LookUp(const GlobalToLocalCache* cache, const DisplayPoint& stagePoint, DisplayPoint& out) {
    for (uint8_t i = 0; i < cache->count; ++i) {
        if (cache->input[i].x == stagePoint.x && cache->input[i].y == stagePoint.y) {
            out = cache->output[i];
            return true;
        }
    }
    return false;
}

void Store(GlobalToLocalCache* cache, const DisplayPoint& stagePoint, const DisplayPoint& result) {
    cache->input[cache->next] = stagePoint;
    cache->output[cache->next] = result;
    cache->next = uint8_t((cache->next + 1) % 3);
    if (cache->count < 3) ++cache->count;
}

}  // namespace

DisplayPoint DisplayObject::GlobalToLocalRaw(const DisplayPoint& stagePoint) {
    if (transform3D) return UnprojectStagePoint(this, stagePoint);
    const DisplayPoint q = parent ? parent->GlobalToLocal(stagePoint) : stagePoint;
    return FrameFromParent(this, q, stagePoint);
}

DisplayPoint DisplayObject::GlobalToLocal(const DisplayPoint& stagePoint) {
    // Walks up only as far as it must (a cached answer, a 3D object whose
    // un-projection covers everything above it, or the root), then converts
    // top-down: iterative, so deep trees cannot exhaust the stack.
    std::vector<DisplayObject*> chain;
    DisplayPoint q = stagePoint;
    for (DisplayObject* node = this; node; node = node->parent) {
        if (GlobalToLocalCache* cache = PassCache(node); cache && LookUp(cache, stagePoint, q)) break;
        chain.push_back(node);
        if (node->transform3D) break;
    }
    for (size_t i = chain.size(); i-- > 0;) {
        DisplayObject* node = chain[i];
        const DisplayPoint frame = FrameFromParent(node, q, stagePoint);
        const DisplayPoint offset = ScrollOffset(node);
        q = {frame.x + offset.x, frame.y + offset.y};
        if (GlobalToLocalCache* cache = PassCache(node)) Store(cache, stagePoint, q);
    }
    return q;
}

bool DisplayObject::StageToLocalChecked(const DisplayPoint& stagePoint, DisplayPoint& local) {
    for (const DisplayObject* node = this; node; node = node->parent) {
        if (node->transform3D) continue;
        const Matrix2D& m = node->matrix;
        if (std::fabs(double(m.a) * m.d - double(m.b) * m.c) < 1e-12) {
            local = {0, 0};
            return false;
        }
    }
    local = GlobalToLocal(stagePoint);
    return true;
}

DisplayPoint DisplayObject::GetLocalPointerPosition(const DisplayPoint& pointer) {
    UpdateStageTransforms();
    const Matrix2D& M = contentMatrix;
    const double ds = Stage::DeviceScale();
    const double t = ds / 20.0;
    const auto A = [](double v) { return std::round(v); };
    const auto E = [](double v) { return std::nearbyint(v); };
    const double Tx = E(A(M.tx) * ds / 20.0), Ty = E(A(M.ty) * ds / 20.0);
    const DisplayPoint P{A(A(pointer.x) * t), A(A(pointer.y) * t)};
    const double det = (M.a * t) * (M.d * t) - (M.b * t) * (M.c * t);
    if (std::fabs(det) <= 1.0 / 8388608.0) return P;
    const double x = A((M.d * P.x - M.c * P.y) * t / det) + A(-(M.d * Tx - M.c * Ty) * t / det);
    const double y = A((M.a * P.y - M.b * P.x) * t / det) + A((M.b * Tx - M.a * Ty) * t / det);
    return {x, y};
}

// ---------------------------------------------------------------- hit tests

bool DisplayObject::IsInsideScrollRect(const DisplayPoint& stagePoint) {
    if (!hasScrollRect) return true;
    const DisplayPoint p = GlobalToLocalRaw(stagePoint);
    const double x = p.x / 20.0, y = p.y / 20.0;
    return x >= 0 && x <= scrollRect.width && y >= 0 && y <= scrollRect.height;
}

bool DisplayObject::IsHittable(const DisplayPoint& stagePoint) {
    if (!visible || !IsInsideScrollRect(stagePoint)) return false;
    return !mask || mask == this || mask->HitTestAsMask(stagePoint, true);
}

bool DisplayObject::HitTestPoint(const DisplayPoint& point, bool flag) {
    return IsHittable(point) && HitTestShape(point, flag);
}

bool DisplayObject::HitTestShape(const DisplayPoint& point, bool) {
    DisplayPoint local;
    if (!StageToLocalChecked(point, local)) return false;
    const DisplayRect bounds = GetBounds();
    if (bounds.IsEmpty()) return false;
    return local.x >= bounds.xMin && local.x <= bounds.xMax && local.y >= bounds.yMin && local.y <= bounds.yMax;
}

bool DisplayObject::HitTestPointerGuarded(const DisplayPoint& point, bool flag) {
    const auto test = [&] {
        if (parent && IsUsedAsMask()) return false;
        if (!IsInsideScrollRect(point)) return false;
        if (mask && mask != this && !mask->HitTestAsMask(point, true)) return false;
        return HitTestPointer(point, flag);
    };
    if (passState.current != 0) return test();
    HitTestPassScope scope;
    return test();
}
