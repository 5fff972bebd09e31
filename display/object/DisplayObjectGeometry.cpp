// Bounds and the base hit tests that the container's hit tests build on.
// First cut: scroll rectangles and masks are honoured; 3D projection, the
// per-pass conversion cache and the stage's visible bounds are not yet.

#include <algorithm>
#include <cmath>

#include "display/object/DisplayObject.h"
#include "display/object/DisplayObjectContainer.h"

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

DisplayRect ScrollRectSize(const PixelRect& rect) {
    DisplayRect r;
    r.xMin = 0;
    r.yMin = 0;
    r.xMax = RoundEdge(std::max(0.0, double(rect.width)) * 20.0);
    r.yMax = RoundEdge(std::max(0.0, double(rect.height)) * 20.0);
    return r;
}

}  // namespace

DisplayRect DisplayObject::TransformRect(const DisplayRect& rect, const Matrix2D& m) {
    if (rect.IsEmpty()) return DisplayRect{};
    const double xs[2] = {double(rect.xMin), double(rect.xMax)};
    const double ys[2] = {double(rect.yMin), double(rect.yMax)};
    double minX = INFINITY, maxX = -INFINITY, minY = INFINITY, maxY = -INFINITY;
    for (double x : xs) {
        for (double y : ys) {
            const double px = m.a * x + m.c * y + m.tx, py = m.b * x + m.d * y + m.ty;
            minX = std::min(minX, px);
            maxX = std::max(maxX, px);
            minY = std::min(minY, py);
            maxY = std::max(maxY, py);
        }
    }
    return {RoundEdge(minX), RoundEdge(maxX), RoundEdge(minY), RoundEdge(maxY)};
}

DisplayRect DisplayObject::ComputeBounds(DisplayObject* object, const Matrix2D& m, bool withoutStrokes) {
    if (!object) return DisplayRect{};
    if (object->hasScrollRect) return TransformRect(ScrollRectSize(object->scrollRect), m);
    DisplayRect result;
    if (DisplayObjectContainer* container = object->AsContainer()) {
        for (DisplayObject* child : container->Children()) {
            Matrix2D childMatrix;
            Compose(child->matrix, m, childMatrix);
            Unite(result, ComputeBounds(child, childMatrix, withoutStrokes));
        }
    } else {
        Unite(result, TransformRect(withoutStrokes ? object->GetRect() : object->GetBounds(), m));
    }
    return result;
}

DisplayRect DisplayObject::GetStageBounds() {
    if (hasScrollRect) return TransformRect(ScrollRectSize(scrollRect), GetConcatenatedMatrix());
    const DisplayRect local = GetBounds();
    if (local.IsEmpty()) return local;
    return TransformRect(local, GetContentMatrix());
}

bool DisplayObject::StageToLocalChecked(const DisplayPoint& stagePoint, DisplayPoint& local) {
    Matrix2D inverse;
    if (!Invert(GetContentMatrix(), inverse)) return false;
    local.x = inverse.a * stagePoint.x + inverse.c * stagePoint.y + inverse.tx;
    local.y = inverse.b * stagePoint.x + inverse.d * stagePoint.y + inverse.ty;
    return std::isfinite(local.x) && std::isfinite(local.y);
}

bool DisplayObject::IsInsideScrollRect(const DisplayPoint& stagePoint) {
    if (!hasScrollRect) return true;
    Matrix2D inverse;
    if (!Invert(GetConcatenatedMatrix(), inverse)) return false;
    const double x = (inverse.a * stagePoint.x + inverse.c * stagePoint.y + inverse.tx) / 20.0;
    const double y = (inverse.b * stagePoint.x + inverse.d * stagePoint.y + inverse.ty) / 20.0;
    return x >= 0 && x <= scrollRect.width && y >= 0 && y <= scrollRect.height;
}

bool DisplayObject::IsHittable(const DisplayPoint& stagePoint) {
    if (!visible || !IsInsideScrollRect(stagePoint)) return false;
    return !mask || mask == this || mask->HitTestAsMask(stagePoint, true);
}

bool DisplayObject::HitTestPoint(const DisplayPoint& point, bool flag) {
    return IsHittable(point) && HitTestShape(point, flag);
}

bool DisplayObject::HitTestShape(const DisplayPoint& point, bool flag) {
    DisplayPoint local;
    if (!StageToLocalChecked(point, local)) return false;
    const DisplayRect bounds = GetBounds();
    if (bounds.IsEmpty()) return false;
    return local.x >= bounds.xMin && local.x <= bounds.xMax && local.y >= bounds.yMin && local.y <= bounds.yMax;
}

bool DisplayObject::HitTestPointerGuarded(const DisplayPoint& point, bool flag) {
    if (parent && IsUsedAsMask()) return false;
    if (!IsInsideScrollRect(point)) return false;
    if (mask && mask != this && !mask->HitTestAsMask(point, true)) return false;
    return HitTestPointer(point, flag);
}
