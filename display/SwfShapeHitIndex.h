#pragma once
// Exact point hit tests of shapes, and the per-shape index that makes them cheap for
// large shapes: the edges sorted into horizontal bands, cached in SwfShapeData::hitIndex
// and shared by every object that shows the same data. The SWF reader never builds one;
// it only drops it when a shape is cleared.
//
// Crossings count the edges met by the ray from the point towards negative x; an end
// point lying exactly at the point's level counts as below it.

#include <cstdint>
#include <memory>
#include <vector>

struct SwfShapeData;
struct SwfShapeEdge;
struct SwfLineStyle;

struct ShapePoint {
    float x = 0.0f;
    float y = 0.0f;
};

class SwfShapeHitIndex {
public:
    // Shapes below this edge count are scanned in full: the index would not pay.
    static constexpr int32_t MinEdges = 48;
    static constexpr int32_t MaxBands = 64;

    // Edge count of the shape the index was built for; a mismatch means rebuild.
    int32_t edgeCount = 0;
    float top = 0.0f;
    float bottom = 0.0f;
    float inverseBandHeight = 1.0f;
    int32_t bandCount = 1;
    std::vector<std::vector<int32_t>> fillBands;
    std::vector<std::vector<int32_t>> strokeBands;
    bool hasFillEdges = false;
    float widestStroke = 0.0f;

    // The shape's index, built (and stored in the data) when missing or stale; empty for
    // shapes without a character id or with fewer than MinEdges edges.
    static std::shared_ptr<SwfShapeHitIndex> GetOrBuild(SwfShapeData& data);
    static bool HitTest(const SwfShapeHitIndex& index, SwfShapeData& data, ShapePoint point, float tolerance);

    // Band of a y value, clamped to [0, bandCount - 1].
    int32_t BandOf(float y) const noexcept;
};

// Per-thread winding sums keyed by (fill style, style group); reused across tests so that
// a test allocates nothing after the first on a thread.
class WindingTable {
public:
    static WindingTable& ForThisThread();
    void Clear() noexcept { entries_.clear(); }
    bool Empty() const noexcept { return entries_.empty(); }
    void Add(int32_t fillStyle, int32_t styleGroup, int32_t delta);
    // True when some entry is filled under its fill's rule (or the shape's own).
    bool AnyFilled(const SwfShapeData& data) const;

private:
    struct Entry {
        uint64_t key;
        int32_t sum;
    };
    std::vector<Entry> entries_;  // insertion order
};

// Exact hit test of shape geometry in local twips; tolerance is one stage pixel in local
// twips and widens thin strokes to it.
bool HitTestShapeGeometry(SwfShapeData& data, ShapePoint point, float tolerance);

int32_t LineCrossing(ShapePoint p, float x0, float y0, float x1, float y1);
int32_t QuadraticCrossing(ShapePoint p, const SwfShapeEdge& edge);
int32_t MonotoneQuadraticCrossing(ShapePoint p, const SwfShapeEdge& edge, double t0, double t1);
// The stroke is the set of points within half the width (at least the tolerance) of the
// centre line; joins and caps play no part.
bool StrokeEdgeHit(const SwfShapeEdge& edge, const std::vector<std::shared_ptr<SwfLineStyle>>& lineStyles,
                   ShapePoint p, float tolerance);
// Every edge in order, stopping at the first hit.
bool HitTestStrokes(const SwfShapeData& data, ShapePoint p, float tolerance);
float SegmentDistanceSquared(ShapePoint p, ShapePoint a, ShapePoint b);
// Triangles of index triples; triples naming a missing vertex are skipped.
bool TriangleBatchContainsPoint(const std::vector<ShapePoint>& vertices, const std::vector<uint32_t>& indices,
                                ShapePoint p);
