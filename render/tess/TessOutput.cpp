// Output of the tessellator: triangulates the monotone inside faces left by the sweep
// and writes polygons or boundary contours.

#include <algorithm>
#include <cmath>
#include <limits>

#include "render/tess/Tess.h"
#include "render/tess/TessGeom.h"

namespace LibTessDotNet {

using namespace TessGeom;

namespace {

int32_t CheckedCount(int64_t n) {
    if (n > std::numeric_limits<int32_t>::max()) throw ::OverflowException(ExceptionText::Overflow);
    return static_cast<int32_t>(n);
}

}  // namespace

void Tess::TriangulateInside() {
    FaceRef fHead = mesh_->fHead;
    FaceRef fNext;
    MeshUtils::WalkGuard walk1;
    for (FaceRef f = fHead->next; f != fHead; walk1.Step(), f = fNext) {
        // Faces made by the triangulation go before f and are not visited.
        fNext = f->next;
        if (f->inside) TriangulateMonotoneFace(f);
    }
}

void Tess::TriangulateMonotoneFace(FaceRef face) {
    // The walks to the rightmost vertex stop after one lap: a face whose vertices all
    // share one position would otherwise never leave its first loop.
    const int32_t laps = MeshUtils::VertexCount(face);

    EdgeRef up = face->anEdge;
    for (int32_t i = 0; i < laps && PointLeq(up->dest(), up->origin); ++i) up = up->lprev();
    for (int32_t i = 0; i < laps && PointLeq(up->origin, up->dest()); ++i) up = up->lnext;
    EdgeRef lo = up->lprev();

    // Every step either cuts off a triangle or moves a chain on by one vertex, so a true
    // loop of n vertices takes a few steps per vertex.
    MeshUtils::WalkGuard guard(3 * static_cast<size_t>(laps) + 8);
    while (up->lnext != lo) {
        guard.Step();
        if (PointLeq(up->dest(), lo->origin)) {
            // The upper chain's next vertex lies to the left: cut ears off the lower chain.
            while (lo->lnext != up &&
                   (GoesLeft(lo->lnext) || SideOf(lo->origin, lo->dest(), lo->lnext->dest()) <= 0.0f)) {
                guard.Step();
                lo = mesh_->Connect(lo->lnext, lo)->sym;
            }
            lo = lo->lprev();
        } else {
            while (lo->lnext != up &&
                   (GoesRight(up->lprev()) || SideOf(up->dest(), up->origin, up->lprev()->origin) >= 0.0f)) {
                guard.Step();
                up = mesh_->Connect(up, up->lprev())->sym;
            }
            up = up->lnext;
        }
    }

    // What remains is a fan around the leftmost vertex.
    while (lo->lnext->lnext != up) {
        guard.Step();
        lo = mesh_->Connect(lo->lnext, lo)->sym;
    }
}

void Tess::KeepBoundaryEdges() {
    EdgeRef eHead = mesh_->eHead;
    EdgeRef eNext;
    MeshUtils::WalkGuard walk2;
    for (EdgeRef e = eHead->next; e != eHead; walk2.Step(), e = eNext) {
        eNext = e->next;
        if (e->rface()->inside != e->lface->inside) {
            e->winding = e->lface->inside ? 1 : -1;
        } else {
            mesh_->DeleteEdge(e);
        }
    }
}

void Tess::WriteFaces(ElementKind kind, int32_t polySize) {
    polySize = std::max(polySize, 3);
    if (polySize > 3) mesh_->MergeConvexFaces(polySize);

    VertexRef vHead = mesh_->vHead;
    FaceRef fHead = mesh_->fHead;
    MeshUtils::WalkGuard walk3;
    for (VertexRef v = vHead->next; v != vHead; walk3.Step(), v = v->next) v->n = -1;

    const float minArea = std::numeric_limits<float>::denorm_min();
    auto skipped = [&](FaceRef f) {
        return !f->inside || (SkipZeroAreaFaces && std::fabs(MeshUtils::FaceArea(f)) < minArea);
    };

    int64_t faceCount = 0;
    int64_t vertexCount = 0;
    MeshUtils::WalkGuard walk4;
    for (FaceRef f = fHead->next; f != fHead; walk4.Step(), f = f->next) {
        f->n = -1;
        if (skipped(f)) continue;
        MeshUtils::WalkGuard guard;
        EdgeRef e = f->anEdge;
        do {
            guard.Step();
            VertexRef v = e->origin;
            if (v->n == -1) v->n = CheckedCount(vertexCount++);
            e = e->lnext;
        } while (e != f->anEdge);
        f->n = CheckedCount(faceCount++);
    }

    const bool withNeighbours = kind == ElementKind::FacesWithNeighbours;
    const int64_t entries = static_cast<int64_t>(polySize) * faceCount * (withNeighbours ? 2 : 1);
    elementCount_ = CheckedCount(faceCount);
    const int32_t elementEntries = CheckedCount(entries);

    vertexCount_ = CheckedCount(vertexCount);
    std::vector<ContourPoint> vertices(static_cast<size_t>(vertexCount_));
    MeshUtils::WalkGuard walk5;
    for (VertexRef v = vHead->next; v != vHead; walk5.Step(), v = v->next) {
        if (v->n == -1) continue;
        CheckedAt(vertices, v->n) = ContourPoint{v->x, v->y, v->z, v->data};
    }

    std::vector<int32_t> elements(static_cast<size_t>(elementEntries), -1);
    int64_t at = 0;
    MeshUtils::WalkGuard walk6;
    for (FaceRef f = fHead->next; f != fHead; walk6.Step(), f = f->next) {
        if (f->n == -1) continue;

        const int64_t start = at;
        EdgeRef e = f->anEdge;
        do {
            CheckedAt(elements, at++) = e->origin->n;
            e = e->lnext;
        } while (e != f->anEdge);
        for (; at < start + polySize; ++at) CheckedAt(elements, at) = -1;

        if (withNeighbours) {
            const int64_t nStart = at;
            e = f->anEdge;
            do {
                FaceRef r = e->rface();
                CheckedAt(elements, at++) = (!r.IsNull() && r->inside) ? r->n : -1;
                e = e->lnext;
            } while (e != f->anEdge);
            for (; at < nStart + polySize; ++at) CheckedAt(elements, at) = -1;
        }
    }

    vertices_ = std::move(vertices);
    elements_ = std::move(elements);
}

void Tess::WriteOutlines() {
    FaceRef fHead = mesh_->fHead;

    int64_t contourCount = 0;
    int64_t vertexCount = 0;
    MeshUtils::WalkGuard walk7;
    for (FaceRef f = fHead->next; f != fHead; walk7.Step(), f = f->next) {
        if (!f->inside) continue;
        ++contourCount;
        MeshUtils::WalkGuard guard;
        EdgeRef e = f->anEdge;
        do {
            guard.Step();
            ++vertexCount;
            e = e->lnext;
        } while (e != f->anEdge);
    }
    elementCount_ = CheckedCount(contourCount);
    const int32_t pairEntries = CheckedCount(contourCount * 2);
    vertexCount_ = CheckedCount(vertexCount);

    std::vector<ContourPoint> vertices(static_cast<size_t>(vertexCount_));
    std::vector<int32_t> elements(static_cast<size_t>(pairEntries));
    int64_t vAt = 0;
    int64_t eAt = 0;
    MeshUtils::WalkGuard walk8;
    for (FaceRef f = fHead->next; f != fHead; walk8.Step(), f = f->next) {
        if (!f->inside) continue;
        const int64_t start = vAt;
        EdgeRef e = f->anEdge;
        do {
            VertexRef v = e->origin;
            CheckedAt(vertices, vAt++) = ContourPoint{v->x, v->y, v->z, v->data};
            e = e->lnext;
        } while (e != f->anEdge);
        CheckedAt(elements, eAt++) = static_cast<int32_t>(start);
        CheckedAt(elements, eAt++) = static_cast<int32_t>(vAt - start);
    }

    vertices_ = std::move(vertices);
    elements_ = std::move(elements);
}

}  // namespace LibTessDotNet
