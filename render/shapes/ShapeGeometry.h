#pragma once
// A decoded shape regrouped for meshing: closed outlines per fill style and connected
// polylines per line style, curves flattened at the caller's tolerance. Built once, then
// only read (possibly by several threads at once).

#include <cstdint>
#include <memory>
#include <vector>

#include "render/shapes/ShapeVector.h"

struct SwfShapeData;

namespace Render {

struct FillContour {
    // Closed outline of at least 3 points; the closing point is not repeated.
    std::vector<Vector2> points;
    // Shoelace sum over the points in single precision: twice the signed area.
    float doubledArea = 0.0f;
};

struct FillPath {
    int32_t fillStyle = 0;
    // Layer of the first edge that names this style on either side.
    int32_t layer = 0;
    bool nonZero = false;
    // Never empty: a style without a closed contour gets no FillPath.
    std::vector<std::shared_ptr<const FillContour>> contours;
};

struct StrokeSegment {
    bool isCurve = false;
    Vector2 control;  // curves only
    Vector2 end;
};

struct StrokePath {
    int32_t lineStyle = 0;
    int32_t layer = 0;
    // At least 2 points; when closed, the point that returned to the start is left out.
    std::vector<Vector2> points;
    bool closed = false;
    Vector2 start;
    // One per edge of the run; outliners re-flatten curves in their own space from these.
    std::vector<StrokeSegment> segments;

    // Decides `closed` and drops the repeated end point.
    void Finish();
};

struct ShapeGeometry {
    // Ascending fill-style index.
    std::vector<std::shared_ptr<const FillPath>> fills;
    // In the order of their first edges.
    std::vector<std::shared_ptr<const StrokePath>> strokes;

    // The shape's records must already be decoded. Null or edgeless shapes give an empty
    // geometry. Never throws on malformed edges (NaN, huge values, bad style indices).
    static std::shared_ptr<ShapeGeometry> Build(const SwfShapeData* shape, float tolerance);

    void BuildFills(const SwfShapeData& shape, float tolerance);
    void BuildStrokes(const SwfShapeData& shape, float tolerance);
};

// Subdivision plan for one quadratic curve (single precision). Points at
// ParameterAt(1 .. count-1) stay within the tolerance of the curve; count 0 means the
// chord alone is close enough (or the curve is degenerate / not finite).
class QuadFlattening {
public:
    static constexpr int MaxCount = 512;

    QuadFlattening(Vector2 from, Vector2 control, Vector2 to, float tolerance);

    int Count() const { return count_; }
    float ParameterAt(int i) const;

private:
    int count_ = 0;
    float a0_ = 0.0f;
    float step_ = 0.0f;
    float j0_ = 0.0f;
    float s_ = 0.0f;
};

// Appends the points replacing the curve from the list's last point (== start) to end.
// The same curve walked in either direction gives the same points, so an edge shared by
// two fills gives both of them identical outlines.
void FlattenQuadratic(std::vector<Vector2>& points, Vector2 start, Vector2 control, Vector2 end, float tolerance);

// The point on the curve at parameter t.
inline Vector2 EvaluateQuadratic(Vector2 from, Vector2 control, Vector2 to, float t) {
    const float u = 1.0f - t;
    const float a = u * u, b = 2.0f * u * t, c = t * t;
    return {a * from.x + b * control.x + c * to.x, a * from.y + b * control.y + c * to.y};
}

}  // namespace Render
