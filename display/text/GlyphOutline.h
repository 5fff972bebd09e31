#pragma once
// Point-in-glyph tests on embedded font outlines, in font units.
//
// Glyphs are filled by the even-odd rule whatever their font's winding flag. A point on
// the height of a vertex counts that vertex as below the ray (only y > py is "above"),
// for straight and curved edges alike, so a contour that runs through the ray's height
// exactly at a vertex is crossed once, never twice or not at all.

#include <cstdint>

struct SwfShapeData;
struct SwfShapeEdge;

namespace Display {

class GlyphOutline {
public:
    // Even-odd test with a ray toward +x; edges that fill neither side are ignored.
    static bool ContainsPoint(const SwfShapeData& shape, double px, double py);

    // Whether the quadratic edge at parameter t (0 <= t <= 1) lies right of px.
    static bool CurveCrossing(const SwfShapeEdge& edge, double t, double px);

    // Crossings of one quadratic edge with the ray from (px, py) toward +x (0, 1 or 2).
    static int32_t CurveCrossings(const SwfShapeEdge& edge, double px, double py);
};

}  // namespace Display
