#pragma once
// Triangulation of one fill path. Cheap stages first (convex fan, nested rings by ear
// clipping, split into disjoint groups), the sweep tessellator last. Appends to the
// caller's lists (indices are absolute positions in the vertex list); a stage that refuses
// leaves both lists as they were. All working storage is per thread and only grows, so
// several threads may tessellate at once without locking.

#include <cstdint>
#include <span>
#include <vector>

#include "render/shapes/ShapeGeometry.h"
#include "render/shapes/ShapeVector.h"

namespace Render {

// True when triangles were produced for the path. A null path or one without contours
// gives false. Exceptions of the ear clipper and allocation failures outside the sweep
// stage pass to the caller.
bool TessellateFillPath(const FillPath* path, std::vector<Vector2>& vertices, std::vector<int32_t>& indices);

// The sweep stage over a selection of the path's contours: with a list, the contour
// numbers list[first .. first + count - 1]; without, the contours first .. first + count - 1.
// Numbers outside the path are ignored. forceOdd overrides the path's non-zero rule.
bool TessellateContours(const FillPath& path, const std::vector<int32_t>* list, int32_t first, int32_t count,
                        std::vector<Vector2>& vertices, std::vector<int32_t>& indices, bool forceOdd);

// The sweep stage over the listed contours under the odd rule.
bool TessellateRingGroup(const FillPath& path, std::span<const int32_t> contours, std::vector<Vector2>& vertices,
                         std::vector<int32_t>& indices);

// A fan over a single contour that turns one way only and exactly once around.
bool TessellateConvexContour(const FillContour* contour, std::vector<Vector2>& vertices,
                             std::vector<int32_t>& indices);

// Splits four or more contours into groups whose boxes (widened by 1 twip) do not touch and
// runs the sweep stage per group. Refuses (false, nothing done) with fewer than 2 groups.
bool TessellateDisjointGroups(const FillPath& path, std::vector<Vector2>& vertices, std::vector<int32_t>& indices);

// Contours that nest without crossing: each filled ring is ear-clipped with its direct
// children as holes, and the result is kept only when its area matches.
class FastFillTessellator {
public:
    static constexpr int32_t MaxRings = 4096;
    // Crossings shallower than this (twips) are tolerated; the area check covers them.
    static constexpr double DeepCrossing = 4.0;

    static bool Tessellate(const FillPath& path, std::vector<Vector2>& vertices, std::vector<int32_t>& indices);

    // Whether segment P1P2 crosses Q1Q2. A shallow proper crossing is not one, but adds its
    // length times depth to crossingSlack.
    static bool SegmentsCross(double p1x, double p1y, double p2x, double p2y, double q1x, double q1y, double q2x,
                              double q2y, double& crossingSlack);
};

// What the stages did on this thread; tests read it to see which stage handled a path.
struct TessellationTrace {
    int32_t convexFans = 0;          // fans appended
    int32_t fastPaths = 0;           // fast path successes
    int32_t ringGroupFallbacks = 0;  // ear clippings given up or rejected by the area check
    int32_t disjointSplits = 0;      // splits into two or more groups
    int32_t sweepRuns = 0;           // sweep stages started (after the one-contour fan)
    int32_t sweepRetries = 0;        // retries on rounded coordinates
    int32_t sweepFailures = 0;       // second throws
};
TessellationTrace& ThisThreadTessellationTrace();

// Makes the next `count` sweep tessellations on this thread throw before tessellating, so
// tests can reach the retry and its failure. Zero by default.
void SetInjectedSweepFailures(int32_t count);

}  // namespace Render
