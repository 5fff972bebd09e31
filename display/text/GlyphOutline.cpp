#include "display/text/GlyphOutline.h"

#include <algorithm>
#include <cmath>

#include "swf/shape/SwfShapeData.h"

namespace Display {

namespace {

double CurveY(const SwfShapeEdge& e, double t) {
    const double u = 1.0 - t;
    return u * u * e.startY + 2.0 * t * u * e.controlY + t * t * e.endY;
}

// The parameter in [ta, tb] where the curve, monotone in y there, reaches py.
double SolveMonotone(const SwfShapeEdge& e, double py, double ta, double tb) {
    const double y0 = e.startY, cy = e.controlY, y1 = e.endY;
    const double a = y0 - 2.0 * cy + y1;
    const double b = 2.0 * (cy - y0);
    const double c = y0 - py;
    double t;
    if (std::fabs(a) <= 1e-9) {
        t = std::fabs(b) > 1e-12 ? -c / b : ta;
    } else {
        const double root = std::sqrt(std::max(0.0, b * b - 4.0 * a * c));
        const double t1 = (-b - root) / (2.0 * a);
        const double t2 = (-b + root) / (2.0 * a);
        // Rounding can put the wanted root a hair outside the piece; take the nearer one.
        const auto distance = [ta, tb](double v) { return v < ta ? ta - v : (v > tb ? v - tb : 0.0); };
        t = distance(t1) <= distance(t2) ? t1 : t2;
    }
    if (!(t >= ta)) t = ta;  // also NaN
    if (t > tb) t = tb;
    return t;
}

}  // namespace

bool GlyphOutline::CurveCrossing(const SwfShapeEdge& e, double t, double px) {
    if (!(t >= 0.0 && t <= 1.0)) return false;
    const double u = 1.0 - t;
    return u * u * e.startX + 2.0 * t * u * e.controlX + t * t * e.endX > px;
}

int32_t GlyphOutline::CurveCrossings(const SwfShapeEdge& e, double px, double py) {
    // Split at the y extremum so that each piece crosses the ray's height at most once;
    // a piece crosses when its ends lie on different sides (the straight-edge rule).
    double cuts[3] = {0.0, 1.0, 1.0};
    int32_t pieces = 1;
    const double a = double(e.startY) - 2.0 * e.controlY + e.endY;
    if (std::fabs(a) > 1e-12) {
        const double tStar = (double(e.startY) - e.controlY) / a;
        if (tStar > 0.0 && tStar < 1.0) {
            cuts[1] = tStar;
            pieces = 2;
        }
    }
    int32_t crossings = 0;
    for (int32_t i = 0; i < pieces; ++i) {
        const double ta = cuts[i], tb = cuts[i + 1];
        const double ya = i == 0 ? double(e.startY) : CurveY(e, ta);
        const double yb = i + 1 == pieces ? double(e.endY) : CurveY(e, tb);
        if ((ya > py) == (yb > py)) continue;
        if (CurveCrossing(e, SolveMonotone(e, py, ta, tb), px)) ++crossings;
    }
    return crossings;
}

bool GlyphOutline::ContainsPoint(const SwfShapeData& shape, double px, double py) {
    int32_t crossings = 0;
    for (const SwfShapeEdge& e : shape.edges) {
        if (e.fillStyle0 < 0 && e.fillStyle1 < 0) continue;
        if (e.isCurve) {
            crossings += CurveCrossings(e, px, py);
            continue;
        }
        const double x0 = e.startX, y0 = e.startY, x1 = e.endX, y1 = e.endY;
        if ((y1 > py) != (y0 > py) && px < (py - y0) / (y1 - y0) * (x1 - x0) + x0) ++crossings;
    }
    return (crossings & 1) != 0;
}

}  // namespace Display
