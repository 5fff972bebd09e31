#pragma once
// Ear clipping of one filled polygon (an outer ring and any number of hole rings) into
// triangles, with holes bridged into the outer ring first. Fast but not robust against
// every self-intersection: callers check the result's area and fall back to the sweep
// tessellator. Works on doubles; all per-node data lives in a per-thread context whose
// capacity is kept between calls. Degenerate rings can make the fallback splitting
// search far more than quadratic, so a call has a work budget in ring steps and gives up
// when it is spent.

#include <cstdint>
#include <span>
#include <vector>

namespace Render {

class EarClipTriangulator {
public:
    // Point k is (points[2k], points[2k+1]). The outer ring is points 0 .. holeStarts[0]
    // (or all pointCount points without holes); hole h runs from holeStarts[h] to
    // holeStarts[h+1] (the last to pointCount). Appends (previous, ear, next) point
    // numbers per triangle, wound like the outer ring. Throws IndexOutOfRangeException for
    // an index outside the spans, before anything is appended. Returns false, with nothing
    // appended, when the work budget ran out; the caller should then use a robust
    // tessellator. Not re-entrant per thread.
    static bool Triangulate(std::span<const double> points, int32_t pointCount, std::span<const int32_t> holeStarts,
                            int32_t holeCount, std::vector<int32_t>& out);

    // The budget of a call over this many points and holes, and the ring steps this
    // thread's last call took (up to the budget, where it gives up); for tests.
    static int64_t WorkBudget(int64_t pointCount, int64_t holeCount);
    static int64_t LastCallWork();

    // Node capacity of this thread's context (0 before its first call); for tests.
    static int64_t ContextCapacity();
    // Lets tests compare the hole-bridge search with and without the segment index on this
    // thread; both must give the same bridges. On by default.
    static void AllowSegmentIndex(bool allowed);
};

}  // namespace Render
