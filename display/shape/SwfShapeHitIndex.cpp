#include "display/SwfShapeHitIndex.h"

#include <algorithm>
#include <cmath>

#include "avm1/SwfTriangleBatch.h"
#include "swf/shape/SwfShapeData.h"

namespace {

constexpr float MaxFloat = 3.4028235e38f;

bool HasFillSide(const SwfShapeEdge& e) noexcept { return e.fillStyle0 >= 0 || e.fillStyle1 >= 0; }

bool HasValidLine(const SwfShapeEdge& e, const SwfShapeData& data) noexcept {
    return e.lineStyle >= 0 && static_cast<size_t>(e.lineStyle) < data.lineStyles.size() &&
           data.lineStyles[static_cast<size_t>(e.lineStyle)];
}

int32_t EdgeCrossing(ShapePoint p, const SwfShapeEdge& e) {
    return e.isCurve ? QuadraticCrossing(p, e) : LineCrossing(p, e.startX, e.startY, e.endX, e.endY);
}

// Adds one fill edge's crossing to the table; the table is cleared on its first use in a test.
void AccumulateCrossing(WindingTable& table, bool& tableUsed, ShapePoint p, const SwfShapeEdge& e) {
    const int32_t c = EdgeCrossing(p, e);
    if (c == 0) return;
    if (!tableUsed) {
        table.Clear();
        tableUsed = true;
    }
    if (e.fillStyle0 >= 0) table.Add(e.fillStyle0, e.styleGroup, c);
    if (e.fillStyle1 >= 0) table.Add(e.fillStyle1, e.styleGroup, -c);
}

bool AnyBatchContains(const SwfShapeData& data, ShapePoint p) {
    std::vector<ShapePoint> vertices;
    std::vector<uint32_t> indices;
    for (const auto& batch : data.triangleBatches) {
        if (!batch) continue;
        // Batches carry no index list yet: their vertices are consecutive triples.
        vertices.clear();
        indices.clear();
        for (const auto& v : batch->vertices) {
            indices.push_back(static_cast<uint32_t>(vertices.size()));
            vertices.push_back({v.x, v.y});
        }
        if (TriangleBatchContainsPoint(vertices, indices, p)) return true;
    }
    return false;
}

struct Vec2d {
    double x, y;
};

Vec2d Bezier(const SwfShapeEdge& e, double t) {
    const double u = 1.0 - t;
    return {u * u * e.startX + 2.0 * u * t * e.controlX + t * t * e.endX,
            u * u * e.startY + 2.0 * u * t * e.controlY + t * t * e.endY};
}

}  // namespace

// ---- winding table ----

WindingTable& WindingTable::ForThisThread() {
    thread_local WindingTable table;
    return table;
}

void WindingTable::Add(int32_t fillStyle, int32_t styleGroup, int32_t delta) {
    const uint64_t key = static_cast<uint32_t>(fillStyle) | (static_cast<uint64_t>(static_cast<uint32_t>(styleGroup)) << 32);
    for (Entry& entry : entries_) {
        if (entry.key == key) {
            entry.sum += delta;
            return;
        }
    }
    entries_.push_back({key, delta});
}

bool WindingTable::AnyFilled(const SwfShapeData& data) const {
    for (const Entry& entry : entries_) {
        const uint32_t fillIndex = static_cast<uint32_t>(entry.key & 0xFFFFFFFFu);
        bool nonZero = data.usesNonZeroWinding;
        if (fillIndex < data.fillStyles.size() && data.fillStyles[fillIndex])
            nonZero = data.fillStyles[fillIndex]->UsesNonZeroRule(&data);
        const bool filled = nonZero ? entry.sum != 0 : (entry.sum & 1) != 0;
        if (filled) return true;
    }
    return false;
}

// ---- crossings ----

int32_t LineCrossing(ShapePoint p, float x0, float y0, float x1, float y1) {
    if ((y0 > p.y) == (y1 > p.y)) return 0;
    const float xi = (p.y - y0) / (y1 - y0) * (x1 - x0) + x0;
    if (p.x <= xi) return 0;
    return y1 > y0 ? 1 : -1;
}

int32_t QuadraticCrossing(ShapePoint p, const SwfShapeEdge& e) {
    const bool a = e.startY > p.y, b = e.controlY > p.y, c = e.endY > p.y;
    if (a == b && b == c) return 0;
    if (e.startX >= p.x && e.controlX >= p.x && e.endX >= p.x) return 0;
    const double den = double(e.startY) - 2.0 * e.controlY + e.endY;
    if (std::fabs(den) > 1e-12) {
        const double tStar = (double(e.startY) - e.controlY) / den;
        if (tStar > 0.0 && tStar < 1.0)
            return MonotoneQuadraticCrossing(p, e, 0.0, tStar) + MonotoneQuadraticCrossing(p, e, tStar, 1.0);
    }
    return MonotoneQuadraticCrossing(p, e, 0.0, 1.0);
}

int32_t MonotoneQuadraticCrossing(ShapePoint p, const SwfShapeEdge& e, double t0, double t1) {
    const double py = p.y;
    const double ya = Bezier(e, t0).y, yb = Bezier(e, t1).y;
    if ((ya > py) == (yb > py)) return 0;
    const bool rising = yb > ya;
    double lo = t0, hi = t1;
    for (int step = 0; step < 40; ++step) {
        const double mid = (lo + hi) / 2.0;
        if ((Bezier(e, mid).y > py) == rising)
            hi = mid;
        else
            lo = mid;
    }
    if (Bezier(e, (lo + hi) / 2.0).x >= double(p.x)) return 0;
    return rising ? 1 : -1;
}

// ---- strokes ----

float SegmentDistanceSquared(ShapePoint p, ShapePoint a, ShapePoint b) {
    const float dx = b.x - a.x, dy = b.y - a.y;
    const float len2 = dx * dx + dy * dy;
    float t = 0.0f;
    if (len2 > 0.0f) t = std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / len2, 0.0f, 1.0f);
    const float ex = p.x - (a.x + t * dx), ey = p.y - (a.y + t * dy);
    return ex * ex + ey * ey;
}

bool StrokeEdgeHit(const SwfShapeEdge& e, const std::vector<std::shared_ptr<SwfLineStyle>>& lineStyles, ShapePoint p,
                   float tolerance) {
    if (e.lineStyle < 0 || static_cast<size_t>(e.lineStyle) >= lineStyles.size()) return false;
    const auto& style = lineStyles[static_cast<size_t>(e.lineStyle)];
    if (!style) return false;
    const float half = std::max(static_cast<float>(style->width), tolerance) * 0.5f;
    float minX = std::min(e.startX, e.endX), maxX = std::max(e.startX, e.endX);
    float minY = std::min(e.startY, e.endY), maxY = std::max(e.startY, e.endY);
    if (e.isCurve) {
        minX = std::min(minX, e.controlX), maxX = std::max(maxX, e.controlX);
        minY = std::min(minY, e.controlY), maxY = std::max(maxY, e.controlY);
    }
    // Written so that a NaN point fails too.
    if (!(p.x >= minX - half && p.x <= maxX + half && p.y >= minY - half && p.y <= maxY + half)) return false;
    const float half2 = half * half;
    if (!e.isCurve) return SegmentDistanceSquared(p, {e.startX, e.startY}, {e.endX, e.endY}) <= half2;
    ShapePoint previous{e.startX, e.startY};
    for (int i = 1; i <= 8; ++i) {
        const float t = static_cast<float>(i) / 8.0f, u = 1.0f - t;
        const ShapePoint next{u * u * e.startX + 2.0f * u * t * e.controlX + t * t * e.endX,
                              u * u * e.startY + 2.0f * u * t * e.controlY + t * t * e.endY};
        if (SegmentDistanceSquared(p, previous, next) <= half2) return true;
        previous = next;
    }
    return false;
}

bool HitTestStrokes(const SwfShapeData& data, ShapePoint p, float tolerance) {
    for (const SwfShapeEdge& e : data.edges)
        if (StrokeEdgeHit(e, data.lineStyles, p, tolerance)) return true;
    return false;
}

// ---- triangles ----

bool TriangleBatchContainsPoint(const std::vector<ShapePoint>& vertices, const std::vector<uint32_t>& indices,
                                ShapePoint p) {
    const size_t triangles = indices.size() / 3;
    for (size_t t = 0; t < triangles; ++t) {
        const uint32_t ia = indices[3 * t], ib = indices[3 * t + 1], ic = indices[3 * t + 2];
        if (ia >= vertices.size() || ib >= vertices.size() || ic >= vertices.size()) continue;
        const ShapePoint A = vertices[ia], B = vertices[ib], C = vertices[ic];
        if (p.x + 0.01f < A.x && p.x + 0.01f < B.x && p.x + 0.01f < C.x) continue;
        if (p.x - 0.01f > A.x && p.x - 0.01f > B.x && p.x - 0.01f > C.x) continue;
        if (p.y + 0.01f < A.y && p.y + 0.01f < B.y && p.y + 0.01f < C.y) continue;
        if (p.y - 0.01f > A.y && p.y - 0.01f > B.y && p.y - 0.01f > C.y) continue;
        const float e1 = (B.x - A.x) * (p.y - A.y) - (B.y - A.y) * (p.x - A.x);
        const float e2 = (C.x - B.x) * (p.y - B.y) - (C.y - B.y) * (p.x - B.x);
        const float e3 = (A.x - C.x) * (p.y - C.y) - (A.y - C.y) * (p.x - C.x);
        if (std::isnan(e1) || std::isnan(e2) || std::isnan(e3)) continue;
        const bool someNegative = e1 < -1e-4f || e2 < -1e-4f || e3 < -1e-4f;
        const bool somePositive = e1 > 1e-4f || e2 > 1e-4f || e3 > 1e-4f;
        if (!(someNegative && somePositive)) return true;
    }
    return false;
}

// ---- geometry test and index ----

bool HitTestShapeGeometry(SwfShapeData& data, ShapePoint p, float tolerance) {
    data.EnsureDecoded();
    if (const auto index = SwfShapeHitIndex::GetOrBuild(data)) return SwfShapeHitIndex::HitTest(*index, data, p, tolerance);

    WindingTable& table = WindingTable::ForThisThread();
    bool tableUsed = false;
    bool hasFillEdges = false;
    for (const SwfShapeEdge& e : data.edges) {
        if (!HasFillSide(e)) continue;
        hasFillEdges = true;
        AccumulateCrossing(table, tableUsed, p, e);
    }
    if (tableUsed && table.AnyFilled(data)) return true;
    if (HitTestStrokes(data, p, tolerance)) return true;
    if (hasFillEdges) return false;
    return AnyBatchContains(data, p);
}

int32_t SwfShapeHitIndex::BandOf(float y) const noexcept {
    const float f = std::floor((y - top) * inverseBandHeight);
    if (!(f > 0.0f)) return 0;  // negative and NaN
    if (f >= static_cast<float>(bandCount - 1)) return bandCount - 1;
    return static_cast<int32_t>(f);
}

std::shared_ptr<SwfShapeHitIndex> SwfShapeHitIndex::GetOrBuild(SwfShapeData& data) {
    data.EnsureDecoded();
    const size_t count = data.edges.size();
    if (data.characterId == 0 || count < static_cast<size_t>(MinEdges)) return nullptr;
    // Indices are stored as 32-bit; a shape past that is scanned in full.
    if (count > static_cast<size_t>(INT32_MAX)) return nullptr;
    if (data.hitIndex && data.hitIndex->edgeCount == static_cast<int32_t>(count)) return data.hitIndex;

    auto index = std::make_shared<SwfShapeHitIndex>();
    index->edgeCount = static_cast<int32_t>(count);
    float top = MaxFloat, bottom = -MaxFloat;
    for (const SwfShapeEdge& e : data.edges) {
        top = std::min({top, e.startY, e.endY});
        bottom = std::max({bottom, e.startY, e.endY});
        if (e.isCurve) top = std::min(top, e.controlY), bottom = std::max(bottom, e.controlY);
        if (HasFillSide(e)) index->hasFillEdges = true;
        if (HasValidLine(e, data))
            index->widestStroke =
                std::max(index->widestStroke, static_cast<float>(data.lineStyles[static_cast<size_t>(e.lineStyle)]->width));
    }
    if (std::isnan(top) || std::isnan(bottom) || top > bottom) return nullptr;
    index->top = top;
    index->bottom = bottom;
    index->bandCount = std::clamp(static_cast<int32_t>(count / 8), 1, MaxBands);
    const float bandHeight = std::max((bottom - top) / static_cast<float>(index->bandCount), 0.001f);
    index->inverseBandHeight = 1.0f / bandHeight;
    index->fillBands.assign(static_cast<size_t>(index->bandCount), {});
    index->strokeBands.assign(static_cast<size_t>(index->bandCount), {});
    for (size_t i = 0; i < count; ++i) {
        const SwfShapeEdge& e = data.edges[i];
        const bool fill = HasFillSide(e), line = HasValidLine(e, data);
        if (!fill && !line) continue;
        float lo = std::min(e.startY, e.endY), hi = std::max(e.startY, e.endY);
        if (e.isCurve) lo = std::min(lo, e.controlY), hi = std::max(hi, e.controlY);
        const int32_t first = index->BandOf(lo), last = index->BandOf(hi);
        for (int32_t band = first; band <= last; ++band) {
            if (fill) index->fillBands[static_cast<size_t>(band)].push_back(static_cast<int32_t>(i));
            if (line) index->strokeBands[static_cast<size_t>(band)].push_back(static_cast<int32_t>(i));
        }
    }
    data.hitIndex = index;
    return index;
}

bool SwfShapeHitIndex::HitTest(const SwfShapeHitIndex& index, SwfShapeData& data, ShapePoint p, float tolerance) {
    data.EnsureDecoded();
    const size_t edgeCount = data.edges.size();
    if (p.y >= index.top && p.y <= index.bottom) {
        WindingTable& table = WindingTable::ForThisThread();
        bool tableUsed = false;
        for (int32_t i : index.fillBands[static_cast<size_t>(index.BandOf(p.y))]) {
            if (static_cast<size_t>(i) >= edgeCount) continue;  // a stale index never reads past the edges
            AccumulateCrossing(table, tableUsed, p, data.edges[static_cast<size_t>(i)]);
        }
        if (tableUsed && table.AnyFilled(data)) return true;
    }
    const float half = std::max(index.widestStroke, tolerance) * 0.5f;
    if (p.y + half >= index.top && p.y - half <= index.bottom) {
        const int32_t first = index.BandOf(p.y - half), last = index.BandOf(p.y + half);
        for (int32_t band = first; band <= last; ++band)
            for (int32_t i : index.strokeBands[static_cast<size_t>(band)]) {
                if (static_cast<size_t>(i) >= edgeCount) continue;
                if (StrokeEdgeHit(data.edges[static_cast<size_t>(i)], data.lineStyles, p, tolerance)) return true;
            }
    }
    if (data.triangleBatches.empty() || index.hasFillEdges) return false;
    return AnyBatchContains(data, p);
}
