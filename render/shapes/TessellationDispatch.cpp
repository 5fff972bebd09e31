#include "render/shapes/TessellationDispatch.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <exception>
#include <limits>
#include <memory>

#include "base/core/Exception.h"
#include "render/tess/EarClipTriangulator.h"
#include "render/tess/Tess.h"

namespace Render {
namespace {

// Points closer than this (squared twips) are one point for the fan.
constexpr double MergeDistanceSquared = 1e-10;
// Triangles whose doubled area on the float vertices is at most this are not emitted.
constexpr float ThinDoubledArea = 1e-5f;
// Output indices are int32: a stage refuses rather than emit vertices past this.
constexpr size_t MaxVertexCount = static_cast<size_t>(std::numeric_limits<int32_t>::max());
constexpr double TwoPi = 6.283185307179586476925286766559;

thread_local TessellationTrace trace;
thread_local int32_t injectedSweepFailures = 0;

inline bool Finite(float v) { return std::isfinite(v); }

inline float DoubledArea(Vector2 a, Vector2 b, Vector2 c) {
    return std::fabs((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x));
}

bool RoomFor(const std::vector<Vector2>& vertices, size_t count) {
    return count <= MaxVertexCount && vertices.size() <= MaxVertexCount - count;
}

// ---- thread-local working sets ----

struct Ring {
    int32_t contour = 0;
    int32_t first = 0;
    int32_t count = 0;
    double area = 0.0;
    double minX = 0.0, minY = 0.0, maxX = 0.0, maxY = 0.0;
    double probeX = 0.0, probeY = 0.0;
    int32_t parent = -1;
    int32_t depth = 0;
    int32_t winding = 0;
    int32_t firstChild = -1;
    int32_t nextSibling = -1;
    int32_t sortOrder = 0;
    double sortKey = 0.0;
};

struct GridEntry {
    double minX, minY, maxX, maxY;
    int32_t segment;
};

struct FastWorkingSet {
    std::vector<double> points;  // x, y pairs; rings one after another
    std::vector<int32_t> next;
    std::vector<Ring> rings;
    std::vector<int32_t> order;
    std::vector<size_t> cellCounts;
    std::vector<GridEntry> entries;
    std::vector<double> segmentBoxes;  // minX, minY, maxX, maxY per segment
    std::vector<double> flat;
    std::vector<int32_t> holeStarts;
    std::vector<int32_t> triangles;
    std::vector<int32_t> groupContours;
    double crossingSlack = 0.0;
};

struct GroupWorkingSet {
    std::vector<double> minX, maxX, minY, maxY;
    std::vector<double> keys;
    std::vector<int32_t> order;
    std::vector<int32_t> parents;
    std::vector<int32_t> active;
    std::vector<int32_t> counts;
    std::vector<int32_t> list;
};

thread_local std::unique_ptr<FastWorkingSet> fastSet;
thread_local std::vector<Vector2> fanPoints;
thread_local std::unique_ptr<GroupWorkingSet> groupSet;
thread_local std::vector<LibTessDotNet::ContourPoint> contourPoints;

// ---- contour selections ----

struct Selection {
    const int32_t* list = nullptr;  // null: a range of contour numbers
    int64_t first = 0;
    int64_t count = 0;

    int64_t At(int64_t k) const { return list != nullptr ? list[k] : first + k; }
};

const FillContour* ContourOf(const FillPath& path, int64_t index) {
    if (index < 0 || static_cast<uint64_t>(index) >= path.contours.size()) return nullptr;
    return path.contours[static_cast<size_t>(index)].get();
}

// ---- sweep stage ----

std::unique_ptr<LibTessDotNet::Tess> BuildTess(const FillPath& path, const Selection& selection, bool rounded,
                                              bool forceOdd) {
    using LibTessDotNet::ContourPoint;
    auto tess = std::make_unique<LibTessDotNet::Tess>();
    tess->ReturnMeshToPools = true;
    auto& buffer = contourPoints;
    bool added = false;
    for (int64_t k = 0; k < selection.count; ++k) {
        const FillContour* contour = ContourOf(path, selection.At(k));
        if (contour == nullptr) continue;
        size_t used = 0;
        for (const Vector2& p : contour->points) {
            if (!Finite(p.x) || !Finite(p.y)) continue;
            float x = p.x, y = p.y;
            if (rounded) {
                x = std::nearbyint(x);
                y = std::nearbyint(y);
                if (used > 0 && buffer[used - 1].x == x && buffer[used - 1].y == y) continue;
            }
            if (used == buffer.size()) buffer.resize(std::max<size_t>(16, buffer.size() * 2));
            buffer[used++] = ContourPoint{x, y, 0.0f, 0};
        }
        if (used < 3 || used > MaxVertexCount) continue;
        tess->AddContour(buffer, static_cast<int32_t>(used), LibTessDotNet::ContourOrientation::Keep);
        added = true;
    }
    if (!added) return nullptr;
    if (injectedSweepFailures > 0) {
        --injectedSweepFailures;
        throw InvalidOperationException("Injected sweep tessellator failure.");
    }
    const auto rule = path.nonZero && !forceOdd ? LibTessDotNet::WindingRule::NonZero : LibTessDotNet::WindingRule::Odd;
    tess->Tessellate(rule, LibTessDotNet::ElementKind::Faces, 3, {});
    return tess;
}

bool SweepContours(const FillPath& path, const Selection& selection, std::vector<Vector2>& vertices,
                   std::vector<int32_t>& indices, bool forceOdd) {
    if (selection.list != nullptr && selection.count == 1 &&
        TessellateConvexContour(ContourOf(path, selection.At(0)), vertices, indices))
        return true;
    ++trace.sweepRuns;
    std::unique_ptr<LibTessDotNet::Tess> tess;
    try {
        tess = BuildTess(path, selection, false, forceOdd);
    } catch (const std::exception&) {
        ++trace.sweepRetries;
        try {
            tess = BuildTess(path, selection, true, forceOdd);
        } catch (const std::exception&) {
            ++trace.sweepFailures;
            return false;
        }
    }
    if (!tess) return false;
    const auto* outVertices = tess->Vertices();
    const auto* elements = tess->Elements();
    if (outVertices == nullptr || elements == nullptr || tess->VertexCount() <= 0 || tess->ElementCount() <= 0)
        return false;
    const size_t vertexCount = std::min(static_cast<size_t>(tess->VertexCount()), outVertices->size());
    const size_t triangleCount = std::min(static_cast<size_t>(tess->ElementCount()), elements->size() / 3);
    if (!RoomFor(vertices, vertexCount)) return false;

    const size_t base = vertices.size();
    const size_t oldIndexCount = indices.size();
    for (size_t i = 0; i < vertexCount; ++i) vertices.push_back({(*outVertices)[i].x, (*outVertices)[i].y});
    const int64_t limit = static_cast<int64_t>(vertexCount);
    for (size_t t = 0; t < triangleCount; ++t) {
        const int32_t a = (*elements)[t * 3], b = (*elements)[t * 3 + 1], c = (*elements)[t * 3 + 2];
        if (a < 0 || b < 0 || c < 0 || a >= limit || b >= limit || c >= limit) continue;
        if (a == b || b == c || a == c) continue;
        if (DoubledArea(vertices[base + size_t(a)], vertices[base + size_t(b)], vertices[base + size_t(c)]) <=
            ThinDoubledArea)
            continue;
        const auto b32 = static_cast<int32_t>(base);
        indices.push_back(b32 + a);
        indices.push_back(b32 + b);
        indices.push_back(b32 + c);
    }
    if (indices.size() == oldIndexCount) {
        vertices.resize(base);
        return false;
    }
    return true;
}

// ---- fast path ----

inline double PX(const FastWorkingSet& ws, size_t i) { return ws.points[2 * i]; }
inline double PY(const FastWorkingSet& ws, size_t i) { return ws.points[2 * i + 1]; }

// B is the tip of a spike A -> B -> C: the walk goes out to B and comes straight back.
inline bool IsSpikeTip(const FastWorkingSet& ws, size_t a, size_t b, size_t c) {
    const double cx = PX(ws, c) - PX(ws, b), cy = PY(ws, c) - PY(ws, b);
    const double ax = PX(ws, a) - PX(ws, b), ay = PY(ws, a) - PY(ws, b);
    return cx * ay - cy * ax == 0.0 && cx * ax + cy * ay > 0.0;
}

inline bool SamePoint(const FastWorkingSet& ws, size_t a, size_t b) {
    return PX(ws, a) == PX(ws, b) && PY(ws, a) == PY(ws, b);
}

enum class RingsResult { Built, Refused };

RingsResult BuildRings(FastWorkingSet& ws, const FillPath& path) {
    ws.points.clear();
    ws.next.clear();
    ws.rings.clear();
    for (size_t ci = 0; ci < path.contours.size(); ++ci) {
        const FillContour* contour = path.contours[ci].get();
        if (contour == nullptr) continue;
        const size_t base = ws.points.size() / 2;
        size_t start = base;  // removing the first point advances this instead of moving the rest
        for (const Vector2& p : contour->points) {
            if (!Finite(p.x) || !Finite(p.y)) return RingsResult::Refused;
            const double x = p.x, y = p.y;
            size_t end = ws.points.size() / 2;
            if (end > start && PX(ws, end - 1) == x && PY(ws, end - 1) == y) continue;
            ws.points.push_back(x);
            ws.points.push_back(y);
            ++end;
            while (end - start > 2 && IsSpikeTip(ws, end - 3, end - 2, end - 1)) {
                ws.points[2 * (end - 2)] = x;
                ws.points[2 * (end - 2) + 1] = y;
                --end;
                if (SamePoint(ws, end - 2, end - 1)) --end;
                ws.points.resize(2 * end);
            }
        }
        size_t end = ws.points.size() / 2;
        while (end - start > 2) {
            if (SamePoint(ws, end - 1, start)) {
                --end;
            } else if (IsSpikeTip(ws, end - 2, end - 1, start)) {
                --end;
            } else if (IsSpikeTip(ws, end - 1, start, start + 1)) {
                ++start;
            } else {
                break;
            }
        }
        const size_t count = end - start;
        if (count <= 2) {
            ws.points.resize(2 * base);
            continue;
        }
        if (start != base) std::copy(ws.points.begin() + 2 * start, ws.points.begin() + 2 * end, ws.points.begin() + 2 * base);
        ws.points.resize(2 * (base + count));
        if (base + count > MaxVertexCount / 2) return RingsResult::Refused;

        Ring ring;
        double s = 0.0;
        ring.minX = ring.maxX = PX(ws, base);
        ring.minY = ring.maxY = PY(ws, base);
        for (size_t i = 0; i < count; ++i) {
            const size_t cur = base + i, prev = base + (i + count - 1) % count;
            s += PX(ws, prev) * PY(ws, cur) - PX(ws, cur) * PY(ws, prev);
            ring.minX = std::min(ring.minX, PX(ws, cur));
            ring.maxX = std::max(ring.maxX, PX(ws, cur));
            ring.minY = std::min(ring.minY, PY(ws, cur));
            ring.maxY = std::max(ring.maxY, PY(ws, cur));
        }
        if (s == 0.0) {
            ws.points.resize(2 * base);
            continue;
        }
        if (ws.rings.size() >= static_cast<size_t>(FastFillTessellator::MaxRings)) return RingsResult::Refused;
        ring.contour = static_cast<int32_t>(ci);
        ring.first = static_cast<int32_t>(base);
        ring.count = static_cast<int32_t>(count);
        ring.area = s / 2.0;
        ring.probeX = (PX(ws, base) + PX(ws, base + 1)) / 2.0;
        ring.probeY = (PY(ws, base) + PY(ws, base + 1)) / 2.0;
        ws.rings.push_back(ring);
        for (size_t i = 0; i < count; ++i) ws.next.push_back(static_cast<int32_t>(base + (i + 1) % count));
    }
    return RingsResult::Built;
}

inline void SegmentBox(const FastWorkingSet& ws, size_t k, double box[4]) {
    const size_t l = static_cast<size_t>(ws.next[k]);
    box[0] = std::min(PX(ws, k), PX(ws, l));
    box[1] = std::min(PY(ws, k), PY(ws, l));
    box[2] = std::max(PX(ws, k), PX(ws, l));
    box[3] = std::max(PY(ws, k), PY(ws, l));
}

inline bool TestSegments(FastWorkingSet& ws, size_t k, size_t l) {
    const size_t k2 = static_cast<size_t>(ws.next[k]), l2 = static_cast<size_t>(ws.next[l]);
    return FastFillTessellator::SegmentsCross(PX(ws, k), PY(ws, k), PX(ws, k2), PY(ws, k2), PX(ws, l), PY(ws, l),
                                              PX(ws, l2), PY(ws, l2), ws.crossingSlack);
}

inline int32_t CellOf(double value, double minimum, double factor, int32_t g) {
    const double c = (value - minimum) * factor;
    if (!(c > 0.0)) return 0;
    if (c >= static_cast<double>(g - 1)) return g - 1;
    return static_cast<int32_t>(c);
}

// True when no segment pair crosses (deeply); false also when the grid gets too crowded
// or the pair tests exceed their budget, so hostile input cannot make this quadratic.
bool CheckCrossings(FastWorkingSet& ws) {
    ws.crossingSlack = 0.0;
    const size_t n = ws.points.size() / 2;
    if (n <= 48) {
        for (size_t k = 0; k < n; ++k)
            for (size_t l = k + 1; l < n; ++l)
                if (TestSegments(ws, k, l)) return false;
        return true;
    }
    double minX = ws.rings[0].minX, minY = ws.rings[0].minY, maxX = ws.rings[0].maxX, maxY = ws.rings[0].maxY;
    for (const Ring& r : ws.rings) {
        minX = std::min(minX, r.minX);
        minY = std::min(minY, r.minY);
        maxX = std::max(maxX, r.maxX);
        maxY = std::max(maxY, r.maxY);
    }
    const auto g = static_cast<int32_t>(std::clamp(std::ceil(std::sqrt(static_cast<double>(n)) * 0.5), 1.0, 256.0));
    const double width = maxX - minX, height = maxY - minY;
    const double fx = width > 0.0 ? g / width : 0.0;
    const double fy = height > 0.0 ? g / height : 0.0;
    const size_t cells = static_cast<size_t>(g) * static_cast<size_t>(g);

    ws.segmentBoxes.resize(4 * n);
    ws.cellCounts.assign(cells + 1, 0);
    const uint64_t entryLimit = 16 * static_cast<uint64_t>(n);
    uint64_t total = 0;
    for (size_t k = 0; k < n; ++k) {
        double* box = &ws.segmentBoxes[4 * k];
        SegmentBox(ws, k, box);
        const int32_t x0 = CellOf(box[0], minX, fx, g), x1 = CellOf(box[2], minX, fx, g);
        const int32_t y0 = CellOf(box[1], minY, fy, g), y1 = CellOf(box[3], minY, fy, g);
        total += static_cast<uint64_t>(x1 - x0 + 1) * static_cast<uint64_t>(y1 - y0 + 1);
        if (total > entryLimit) return false;
        for (int32_t cy = y0; cy <= y1; ++cy)
            for (int32_t cx = x0; cx <= x1; ++cx) ++ws.cellCounts[static_cast<size_t>(cy) * g + cx + 1];
    }
    for (size_t c = 0; c < cells; ++c) ws.cellCounts[c + 1] += ws.cellCounts[c];
    ws.entries.resize(total);
    {
        // Second pass: cellCounts[c] walks from the cell's start to its end, then is rebuilt.
        std::vector<size_t>& fill = ws.cellCounts;
        for (size_t k = 0; k < n; ++k) {
            const double* box = &ws.segmentBoxes[4 * k];
            const int32_t x0 = CellOf(box[0], minX, fx, g), x1 = CellOf(box[2], minX, fx, g);
            const int32_t y0 = CellOf(box[1], minY, fy, g), y1 = CellOf(box[3], minY, fy, g);
            for (int32_t cy = y0; cy <= y1; ++cy)
                for (int32_t cx = x0; cx <= x1; ++cx) {
                    const size_t cell = static_cast<size_t>(cy) * g + cx;
                    ws.entries[fill[cell]++] = {box[0], box[1], box[2], box[3],
                                                                     static_cast<int32_t>(k)};
                }
        }
        for (size_t c = cells; c > 0; --c) fill[c] = fill[c - 1];
        fill[0] = 0;
    }
    // Entries of a cell are ordered by their left edge, so only pairs that overlap in x are
    // visited; the budget bounds the rest.
    const uint64_t budget = 256 * static_cast<uint64_t>(n) + 65536;
    uint64_t visited = 0;
    for (size_t c = 0; c < cells; ++c) {
        GridEntry* begin = ws.entries.data() + ws.cellCounts[c];
        GridEntry* end = ws.entries.data() + ws.cellCounts[c + 1];
        if (end - begin < 2) continue;
        std::sort(begin, end, [](const GridEntry& a, const GridEntry& b) {
            return a.minX < b.minX || (a.minX == b.minX && a.segment < b.segment);
        });
        for (GridEntry* a = begin; a != end; ++a)
            for (GridEntry* b = a + 1; b != end && b->minX <= a->maxX; ++b) {
                if (++visited > budget) return false;
                if (b->minY > a->maxY || a->minY > b->maxY) continue;
                if (TestSegments(ws, static_cast<size_t>(a->segment), static_cast<size_t>(b->segment))) return false;
            }
    }
    return true;
}

bool PointInRing(const FastWorkingSet& ws, const Ring& ring, double x, double y) {
    bool inside = false;
    const size_t first = static_cast<size_t>(ring.first), count = static_cast<size_t>(ring.count);
    for (size_t i = 0, j = count - 1; i < count; j = i++) {
        const double xi = PX(ws, first + i), yi = PY(ws, first + i);
        const double xj = PX(ws, first + j), yj = PY(ws, first + j);
        if ((y < yi) != (y < yj) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) inside = !inside;
    }
    return inside;
}

// False when the containment tests exceed their budget (many rings whose boxes hold each
// other without nesting).
bool BuildNesting(FastWorkingSet& ws, bool nonZero) {
    const size_t count = ws.rings.size();
    ws.order.resize(count);
    for (size_t i = 0; i < count; ++i) {
        Ring& r = ws.rings[i];
        r.sortKey = -std::fabs(r.area);
        r.parent = -1;
        r.depth = 0;
        r.firstChild = -1;
        r.nextSibling = -1;
        ws.order[i] = static_cast<int32_t>(i);
    }
    std::sort(ws.order.begin(), ws.order.end(), [&](int32_t a, int32_t b) {
        const double ka = ws.rings[size_t(a)].sortKey, kb = ws.rings[size_t(b)].sortKey;
        return ka < kb || (ka == kb && a < b);
    });
    const uint64_t budget = 256 * static_cast<uint64_t>(ws.points.size() / 2) + (1u << 20);
    uint64_t work = 0;
    for (size_t oi = 0; oi < count; ++oi) {
        const size_t ri = static_cast<size_t>(ws.order[oi]);
        Ring& r = ws.rings[ri];
        r.sortOrder = static_cast<int32_t>(oi);
        int32_t parent = -1, bestDepth = -1;
        for (size_t oj = 0; oj < oi; ++oj) {
            const size_t ci = static_cast<size_t>(ws.order[oj]);
            const Ring& c = ws.rings[ci];
            if (c.depth <= bestDepth) continue;
            if (r.minX < c.minX || r.minY < c.minY || r.maxX > c.maxX || r.maxY > c.maxY) continue;
            work += static_cast<uint64_t>(c.count);
            if (work > budget) return false;
            if (!PointInRing(ws, c, r.probeX, r.probeY)) continue;
            parent = static_cast<int32_t>(ci);
            bestDepth = c.depth;
        }
        r.parent = parent;
        const int32_t own = r.area > 0.0 ? 1 : -1;
        if (parent < 0) {
            r.depth = 0;
            r.winding = nonZero ? own : 1;
        } else {
            Ring& p = ws.rings[size_t(parent)];
            r.depth = p.depth + 1;
            r.winding = nonZero ? p.winding + own : r.depth + 1;
            r.nextSibling = p.firstChild;
            p.firstChild = static_cast<int32_t>(ri);
        }
    }
    return true;
}

void CopyRing(FastWorkingSet& ws, const Ring& ring) {
    const size_t first = static_cast<size_t>(ring.first);
    ws.flat.insert(ws.flat.end(), ws.points.begin() + 2 * first, ws.points.begin() + 2 * (first + size_t(ring.count)));
}

void TriangulateRings(FastWorkingSet& ws, const FillPath& path, std::vector<Vector2>& vertices,
                      std::vector<int32_t>& indices) {
    const bool nonZero = path.nonZero;
    for (size_t ri = 0; ri < ws.rings.size(); ++ri) {
        const Ring& r = ws.rings[ri];
        const bool filled = nonZero ? r.winding != 0 : (r.winding & 1) != 0;
        if (!filled) continue;
        double expected = std::fabs(r.area);
        int64_t n = r.count;
        ws.flat.clear();
        ws.holeStarts.clear();
        ws.groupContours.clear();
        ws.groupContours.push_back(r.contour);
        CopyRing(ws, r);
        for (int32_t c = r.firstChild; c >= 0; c = ws.rings[size_t(c)].nextSibling) {
            const Ring& child = ws.rings[size_t(c)];
            expected -= std::fabs(child.area);
            ws.holeStarts.push_back(static_cast<int32_t>(n));
            n += child.count;
            ws.groupContours.push_back(child.contour);
            CopyRing(ws, child);
        }
        ws.triangles.clear();
        // A clipping that ran out of its work budget is not trusted either.
        bool trusted = EarClipTriangulator::Triangulate(ws.flat, static_cast<int32_t>(n), ws.holeStarts,
                                                        static_cast<int32_t>(ws.holeStarts.size()), ws.triangles) &&
                       ws.triangles.size() % 3 == 0;
        double area = 0.0;
        for (size_t t = 0; trusted && t + 2 < ws.triangles.size(); t += 3) {
            const int64_t a = ws.triangles[t], b = ws.triangles[t + 1], c = ws.triangles[t + 2];
            if (a < 0 || b < 0 || c < 0 || a >= n || b >= n || c >= n) {
                trusted = false;
                break;
            }
            const double ax = ws.flat[2 * a], ay = ws.flat[2 * a + 1];
            area += std::fabs((ws.flat[2 * b] - ax) * (ws.flat[2 * c + 1] - ay) -
                              (ws.flat[2 * b + 1] - ay) * (ws.flat[2 * c] - ax)) /
                    2.0;
        }
        const double allowance = expected * 0.0001 + static_cast<double>(n) + 2.0 * ws.crossingSlack;
        if (!trusted || !(std::fabs(area - expected) <= allowance)) {
            ++trace.ringGroupFallbacks;
            TessellateRingGroup(path, ws.groupContours, vertices, indices);
            continue;
        }
        if (!RoomFor(vertices, static_cast<size_t>(n))) continue;
        const size_t base = vertices.size();
        for (int64_t i = 0; i < n; ++i)
            vertices.push_back({static_cast<float>(ws.flat[2 * i]), static_cast<float>(ws.flat[2 * i + 1])});
        const auto b32 = static_cast<int32_t>(base);
        for (size_t t = 0; t + 2 < ws.triangles.size(); t += 3) {
            const int32_t a = ws.triangles[t], b = ws.triangles[t + 1], c = ws.triangles[t + 2];
            if (DoubledArea(vertices[base + size_t(a)], vertices[base + size_t(b)], vertices[base + size_t(c)]) <=
                ThinDoubledArea)
                continue;
            indices.push_back(b32 + a);
            indices.push_back(b32 + b);
            indices.push_back(b32 + c);
        }
    }
}

// -1: refused (fewer than 2 groups); otherwise whether any group produced triangles.
int SplitDisjointGroups(const FillPath& path, std::vector<Vector2>& vertices, std::vector<int32_t>& indices) {
    if (!groupSet) groupSet = std::make_unique<GroupWorkingSet>();
    GroupWorkingSet& ws = *groupSet;
    const size_t n = std::min(path.contours.size(), MaxVertexCount);
    if (n < 2) return -1;
    constexpr double inf = std::numeric_limits<double>::infinity();
    ws.minX.resize(n);
    ws.maxX.resize(n);
    ws.minY.resize(n);
    ws.maxY.resize(n);
    ws.keys.resize(n);
    ws.order.resize(n);
    ws.parents.resize(n);
    for (size_t i = 0; i < n; ++i) {
        double x0 = inf, y0 = inf, x1 = -inf, y1 = -inf;
        if (const FillContour* c = path.contours[i].get()) {
            for (const Vector2& p : c->points) {
                if (!Finite(p.x) || !Finite(p.y)) continue;
                x0 = std::min(x0, double(p.x));
                x1 = std::max(x1, double(p.x));
                y0 = std::min(y0, double(p.y));
                y1 = std::max(y1, double(p.y));
            }
        }
        ws.minX[i] = x0 - 1.0;
        ws.maxX[i] = x1 + 1.0;
        ws.minY[i] = y0 - 1.0;
        ws.maxY[i] = y1 + 1.0;
        ws.keys[i] = ws.minX[i];
        ws.order[i] = static_cast<int32_t>(i);
        ws.parents[i] = static_cast<int32_t>(i);
    }
    std::sort(ws.order.begin(), ws.order.end(), [&](int32_t a, int32_t b) {
        const double ka = ws.keys[size_t(a)], kb = ws.keys[size_t(b)];
        const bool na = std::isnan(ka), nb = std::isnan(kb);
        if (na != nb) return na;
        if (!na && ka != kb) return ka < kb;
        return a < b;
    });
    auto find = [&](int32_t x) {
        while (ws.parents[size_t(x)] != x) {
            ws.parents[size_t(x)] = ws.parents[size_t(ws.parents[size_t(x)])];
            x = ws.parents[size_t(x)];
        }
        return x;
    };
    // Many contours stacked over one x range make the active list long; past this budget
    // the split is refused and the whole path goes to the sweep stage instead.
    const uint64_t budget = 64 * static_cast<uint64_t>(n) + (1u << 22);
    uint64_t work = 0;
    ws.active.clear();
    for (size_t oi = 0; oi < n; ++oi) {
        const int32_t c = ws.order[oi];
        const size_t cs = size_t(c);
        size_t kept = 0;
        for (size_t a = 0; a < ws.active.size(); ++a) {
            const int32_t o = ws.active[a];
            if (ws.maxX[size_t(o)] < ws.minX[cs]) continue;
            ws.active[kept++] = o;
            if (ws.maxY[cs] >= ws.minY[size_t(o)] && ws.maxY[size_t(o)] >= ws.minY[cs]) {
                const int32_t ra = find(c), rb = find(o);
                if (ra < rb) ws.parents[size_t(rb)] = ra;
                else if (rb < ra) ws.parents[size_t(ra)] = rb;
            }
        }
        work += ws.active.size();
        if (work > budget) return -1;
        ws.active.resize(kept);
        ws.active.push_back(c);
    }
    ws.counts.assign(n + 1, 0);
    size_t groups = 0;
    for (size_t i = 0; i < n; ++i) {
        const int32_t root = find(static_cast<int32_t>(i));
        if (root == static_cast<int32_t>(i)) ++groups;
        ++ws.counts[size_t(root) + 1];
    }
    if (groups < 2) return -1;
    ++trace.disjointSplits;
    for (size_t i = 0; i < n; ++i) ws.counts[i + 1] += ws.counts[i];
    ws.list.resize(n);
    {
        std::vector<int32_t>& at = ws.order;  // the sweep order is done with: reused as write cursors
        for (size_t i = 0; i < n; ++i) at[i] = ws.counts[i];
        for (size_t i = 0; i < n; ++i) {
            const size_t root = size_t(find(static_cast<int32_t>(i)));
            ws.list[size_t(at[root]++)] = static_cast<int32_t>(i);
        }
    }
    bool produced = false;
    for (size_t root = 0; root < n; ++root) {
        const int32_t first = ws.counts[root], count = ws.counts[root + 1] - ws.counts[root];
        if (count == 0) continue;
        if (TessellateContours(path, &ws.list, first, count, vertices, indices, false)) produced = true;
    }
    return produced ? 1 : 0;
}

}  // namespace

bool FastFillTessellator::SegmentsCross(double p1x, double p1y, double p2x, double p2y, double q1x, double q1y,
                                        double q2x, double q2y, double& crossingSlack) {
    if (std::max(p1x, p2x) < std::min(q1x, q2x) || std::max(q1x, q2x) < std::min(p1x, p2x)) return false;
    if (std::max(p1y, p2y) < std::min(q1y, q2y) || std::max(q1y, q2y) < std::min(p1y, p2y)) return false;
    if ((p1x == q1x && p1y == q1y && p2x == q2x && p2y == q2y) || (p1x == q2x && p1y == q2y && p2x == q1x && p2y == q1y))
        return true;
    const double qx = q2x - q1x, qy = q2y - q1y, px = p2x - p1x, py = p2y - p1y;
    const double dP1 = qx * (p1y - q1y) - qy * (p1x - q1x);
    const double dP2 = qx * (p2y - q1y) - qy * (p2x - q1x);
    const double dQ1 = px * (q1y - p1y) - py * (q1x - p1x);
    const double dQ2 = px * (q2y - p1y) - py * (q2x - p1x);
    const bool pApart = (dP1 > 0.0 && dP2 < 0.0) || (dP1 < 0.0 && dP2 > 0.0);
    const bool qApart = (dQ1 > 0.0 && dQ2 < 0.0) || (dQ1 < 0.0 && dQ2 > 0.0);
    if (pApart && qApart) {
        const double lengthP = std::hypot(px, py), lengthQ = std::hypot(qx, qy);
        const double depth = std::min(std::min(std::fabs(dP1), std::fabs(dP2)) / lengthQ,
                                      std::min(std::fabs(dQ1), std::fabs(dQ2)) / lengthP);
        if (!(depth < DeepCrossing)) return true;
        crossingSlack += std::min(lengthP, lengthQ) * depth;
        return false;
    }
    if ((dP1 == 0.0 && dP2 == 0.0) || (dQ1 == 0.0 && dQ2 == 0.0)) {
        // Within the segment's box but not one of its ends.
        auto onSegment = [](double x, double y, double ax, double ay, double bx, double by) {
            if (x < std::min(ax, bx) || x > std::max(ax, bx) || y < std::min(ay, by) || y > std::max(ay, by))
                return false;
            return !(x == ax && y == ay) && !(x == bx && y == by);
        };
        return onSegment(p1x, p1y, q1x, q1y, q2x, q2y) || onSegment(p2x, p2y, q1x, q1y, q2x, q2y) ||
               onSegment(q1x, q1y, p1x, p1y, p2x, p2y) || onSegment(q2x, q2y, p1x, p1y, p2x, p2y);
    }
    return false;
}

bool FastFillTessellator::Tessellate(const FillPath& path, std::vector<Vector2>& vertices,
                                     std::vector<int32_t>& indices) {
    if (!fastSet) fastSet = std::make_unique<FastWorkingSet>();
    FastWorkingSet& ws = *fastSet;
    const size_t oldVertexCount = vertices.size();
    const size_t oldIndexCount = indices.size();
    if (BuildRings(ws, path) != RingsResult::Built) return false;
    if (ws.rings.empty() || ws.rings.size() > static_cast<size_t>(MaxRings)) return false;
    if (!CheckCrossings(ws)) return false;
    if (!BuildNesting(ws, path.nonZero)) return false;
    TriangulateRings(ws, path, vertices, indices);
    if (indices.size() > oldIndexCount) {
        ++trace.fastPaths;
        return true;
    }
    vertices.resize(oldVertexCount);
    return false;
}

bool TessellateConvexContour(const FillContour* contour, std::vector<Vector2>& vertices,
                             std::vector<int32_t>& indices) {
    if (contour == nullptr || contour->points.size() < 3) return false;
    std::vector<Vector2>& pts = fanPoints;
    pts.clear();
    auto merges = [](Vector2 a, Vector2 b) {
        const double dx = double(a.x) - double(b.x), dy = double(a.y) - double(b.y);
        return dx * dx + dy * dy < MergeDistanceSquared;
    };
    for (const Vector2& p : contour->points) {
        if (!Finite(p.x) || !Finite(p.y)) return false;
        if (!pts.empty() && merges(p, pts.back())) continue;
        pts.push_back(p);
    }
    while (pts.size() > 2 && merges(pts.back(), pts.front())) pts.pop_back();
    const size_t n = pts.size();
    if (n <= 2) return false;

    bool left = false, right = false;
    double sum = 0.0;
    for (size_t i = 0; i < n; ++i) {
        const Vector2 a = pts[i], b = pts[(i + 1) % n], c = pts[(i + 2) % n];
        const double e1x = double(b.x) - a.x, e1y = double(b.y) - a.y;
        const double e2x = double(c.x) - b.x, e2y = double(c.y) - b.y;
        const double g = e1x * e2y - e1y * e2x;
        const double h = std::hypot(e1x, e1y) * std::hypot(e2x, e2y);
        if (g > 1e-9 * h) left = true;
        else if (g < -1e-9 * h) right = true;
        if (left && right) return false;
        sum += std::atan2(g, e1x * e2x + e1y * e2y);
    }
    if (!left && !right) return false;
    if (!(std::fabs(std::fabs(sum) - TwoPi) <= 0.001)) return false;
    if (!RoomFor(vertices, n)) return false;

    const size_t base = vertices.size();
    const size_t oldIndexCount = indices.size();
    vertices.insert(vertices.end(), pts.begin(), pts.end());
    const auto b32 = static_cast<int32_t>(base);
    for (size_t j = 1; j + 1 < n; ++j) {
        if (DoubledArea(pts[0], pts[j], pts[j + 1]) <= ThinDoubledArea) continue;
        indices.push_back(b32);
        indices.push_back(b32 + static_cast<int32_t>(j));
        indices.push_back(b32 + static_cast<int32_t>(j + 1));
    }
    if (indices.size() == oldIndexCount) {
        vertices.resize(base);
        return false;
    }
    ++trace.convexFans;
    return true;
}

bool TessellateContours(const FillPath& path, const std::vector<int32_t>* list, int32_t first, int32_t count,
                        std::vector<Vector2>& vertices, std::vector<int32_t>& indices, bool forceOdd) {
    if (count <= 0 || first < 0) return false;
    Selection selection;
    if (list != nullptr) {
        if (static_cast<size_t>(first) > list->size()) return false;
        selection.list = list->data() + first;
        selection.count = std::min<int64_t>(count, static_cast<int64_t>(list->size() - static_cast<size_t>(first)));
    } else {
        selection.first = first;
        selection.count = count;
    }
    return SweepContours(path, selection, vertices, indices, forceOdd);
}

bool TessellateRingGroup(const FillPath& path, std::span<const int32_t> contours, std::vector<Vector2>& vertices,
                         std::vector<int32_t>& indices) {
    if (contours.empty()) return false;
    Selection selection;
    selection.list = contours.data();
    selection.count = static_cast<int64_t>(contours.size());
    return SweepContours(path, selection, vertices, indices, true);
}

bool TessellateDisjointGroups(const FillPath& path, std::vector<Vector2>& vertices, std::vector<int32_t>& indices) {
    return SplitDisjointGroups(path, vertices, indices) > 0;
}

bool TessellateFillPath(const FillPath* path, std::vector<Vector2>& vertices, std::vector<int32_t>& indices) {
    if (path == nullptr || path->contours.empty()) return false;
    if (path->contours.size() == 1 && TessellateConvexContour(path->contours[0].get(), vertices, indices)) return true;
    if (FastFillTessellator::Tessellate(*path, vertices, indices)) return true;
    if (path->contours.size() >= 4) {
        const int split = SplitDisjointGroups(*path, vertices, indices);
        if (split >= 0) return split > 0;
    }
    const auto count = static_cast<int32_t>(std::min(path->contours.size(), MaxVertexCount));
    return TessellateContours(*path, nullptr, 0, count, vertices, indices, false);
}

TessellationTrace& ThisThreadTessellationTrace() { return trace; }

void SetInjectedSweepFailures(int32_t count) { injectedSweepFailures = count < 0 ? 0 : count; }

}  // namespace Render
