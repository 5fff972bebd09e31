#include "swf/shape/SwfShapeData.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "avm1/SwfTriangleBatch.h"
#include "display/SwfShapeHitIndex.h"

int32_t SwfRoundTwips(double value) {
    // Coordinates are sums of many deltas and can leave the int32 range in hostile data.
    const double r = std::nearbyint(value);
    if (!(r > -2147483648.0)) return std::isnan(r) ? 0 : -2147483647 - 1;
    if (r >= 2147483647.0) return 2147483647;
    return static_cast<int32_t>(r);
}

namespace {

struct BoundsAccumulator {
    SwfRect rect = SwfShapeData::EmptyBounds;

    void Add(double x, double y) {
        const int32_t ix = SwfRoundTwips(x);
        const int32_t iy = SwfRoundTwips(y);
        rect.xMin = std::min(rect.xMin, ix);
        rect.xMax = std::max(rect.xMax, ix);
        rect.yMin = std::min(rect.yMin, iy);
        rect.yMax = std::max(rect.yMax, iy);
    }
};

// The curve's extreme value on one axis, or its start value when the extreme is not
// strictly inside the curve.
double CurveExtreme(double a, double b, double c) {
    const double d = a - 2.0 * b + c;
    if (d != 0.0) {
        const double t = (a - b) / d;
        if (t > 0.0 && t < 1.0) return (1 - t) * (1 - t) * a + 2 * t * (1 - t) * b + t * t * c;
    }
    return a;
}

// The point that stands for an edge's control point in bounds: the control point itself,
// or per axis the curve's extreme.
std::pair<double, double> BoundsControlPoint(const SwfShapeEdge& e, bool useControlPoints) {
    if (useControlPoints) return {e.controlX, e.controlY};
    return {CurveExtreme(e.startX, e.controlX, e.endX), CurveExtreme(e.startY, e.controlY, e.endY)};
}

SwfRect EdgeBounds(const SwfShapeData& shape, bool useControlPoints) {
    BoundsAccumulator acc;
    for (const SwfShapeEdge& e : shape.edges) {
        acc.Add(e.startX, e.startY);
        acc.Add(e.endX, e.endY);
        if (e.isCurve) {
            const auto [x, y] = BoundsControlPoint(e, useControlPoints);
            acc.Add(x, y);
        }
    }
    for (const auto& batch : shape.triangleBatches) {
        if (!batch) continue;
        for (const SwfTriangleBatch::Vertex& v : batch->vertices) acc.Add(v.x, v.y);
    }
    return acc.rect;
}

}  // namespace

bool SwfFillStyle::UsesNonZeroRule(const SwfShapeData* shape) const {
    if (hasWindingRule) return nonZeroWinding;
    return shape != nullptr && shape->usesNonZeroWinding;
}

std::shared_ptr<SwfFillStyle> SwfFillStyle::DeepCopy() const {
    auto copy = std::make_shared<SwfFillStyle>(*this);
    if (gradient) copy->gradient = std::make_shared<SwfGradient>(*gradient);
    return copy;
}

std::shared_ptr<SwfLineStyle> SwfLineStyle::DeepCopy() const {
    auto copy = std::make_shared<SwfLineStyle>(*this);
    if (fill) copy->fill = fill->DeepCopy();
    return copy;
}

void SwfShapeData::CopyInto(SwfShapeData& source, SwfShapeData& destination) {
    source.EnsureDecoded();
    destination.EnsureDecoded();
    destination.characterId = source.characterId;
    destination.bounds = source.bounds;
    destination.edgeBounds = source.edgeBounds;
    destination.usesNonZeroWinding = source.usesNonZeroWinding;
    destination.usesNonScalingStrokes = source.usesNonScalingStrokes;
    destination.usesScalingStrokes = source.usesScalingStrokes;
    destination.edges.insert(destination.edges.end(), source.edges.begin(), source.edges.end());
    for (const auto& style : source.fillStyles)
        destination.fillStyles.push_back(style ? style->DeepCopy() : std::make_shared<SwfFillStyle>());
    for (const auto& style : source.lineStyles)
        destination.lineStyles.push_back(style ? style->DeepCopy() : std::make_shared<SwfLineStyle>());
    for (const auto& batch : source.triangleBatches)
        destination.triangleBatches.push_back(batch ? std::make_shared<SwfTriangleBatch>(*batch) : nullptr);
}

void SwfShapeData::Clear() {
    triangleBatches.clear();
    characterId = 0;
    pendingDecode = nullptr;
    usesNonZeroWinding = false;
    usesNonScalingStrokes = false;
    usesScalingStrokes = false;
    fillStyles.clear();
    lineStyles.clear();
    edges.clear();
    hitIndex.reset();
    bounds = SwfRect{};
    edgeBounds = SwfRect{};
}

void SwfShapeData::EnsureDecoded() {
    if (!pendingDecode) return;
    std::function<void(SwfShapeData&)> decode = std::move(pendingDecode);
    pendingDecode = nullptr;
    decode(*this);
}

SwfRect SwfShapeData::ComputeEdgeBounds() const {
    return EdgeBounds(*this, true);
}

SwfRect SwfShapeData::ComputeTightEdgeBounds(bool useControlPoints) const {
    return EdgeBounds(*this, useControlPoints);
}

SwfRect SwfShapeData::ComputeStrokeBounds(SwfRect start, bool fullWidth, bool useControlPoints) const {
    BoundsAccumulator acc;
    acc.rect = start;
    const auto addMoved = [&acc](double x, double y, double m) {
        acc.Add(x - m, y - m);
        acc.Add(x + m, y + m);
    };
    for (const SwfShapeEdge& e : edges) {
        if (e.lineStyle < 0 || static_cast<size_t>(e.lineStyle) >= lineStyles.size()) continue;
        const SwfLineStyle* style = lineStyles[static_cast<size_t>(e.lineStyle)].get();
        if (style == nullptr) continue;
        const int32_t m = fullWidth ? style->width : style->width / 2;
        if (m <= 0) continue;
        addMoved(e.startX, e.startY, m);
        addMoved(e.endX, e.endY, m);
        if (e.isCurve) {
            const auto [x, y] = BoundsControlPoint(e, useControlPoints);
            addMoved(x, y, m);
        }
    }
    return acc.rect;
}
