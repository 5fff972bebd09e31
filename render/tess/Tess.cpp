#include "render/tess/Tess.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "render/tess/TessGeom.h"

namespace LibTessDotNet {

using namespace TessGeom;

// ---- Interface -----------------------------------------------------------------------

Tess::Tess() = default;

Tess::~Tess() {
    try {
        Cleanup();
    } catch (...) {
        // Cleanup only frees; nothing it could report is of use to a destructor.
    }
}

void Tess::Cleanup() {
    MeshPoolsAtWorkScope atWork(pools_.get());
    mesh_.reset();
    queue_.reset();
    dict_ = nullptr;
    dictionaries_.clear();
    regions_.clear();
    event_ = nullptr;
    MeshPools::Release(std::move(pools_));
    pools_.reset();
}

void Tess::AddContour(const std::vector<ContourPoint>& points, ContourOrientation orientation) {
    const size_t n = std::min(points.size(), static_cast<size_t>(std::numeric_limits<int32_t>::max()));
    AddContour(points, static_cast<int32_t>(n), orientation);
}

void Tess::AddContour(const std::vector<ContourPoint>& points, int32_t count, ContourOrientation orientation) {
    if (!pools_) pools_ = MeshPools::Acquire();
    MeshPoolsAtWorkScope atWork(pools_.get());
    if (!mesh_) mesh_ = std::make_unique<Mesh>();

    bool reverse = false;
    if ((orientation == ContourOrientation::MakeAreaNonNegative ||
         orientation == ContourOrientation::MakeAreaNonPositive) &&
        count > 0) {
        float area = 0.0f;
        for (int32_t i = 0; i < count; ++i) {
            const ContourPoint& p0 = CheckedAt(points, i);
            const ContourPoint& p1 = CheckedAt(points, (static_cast<int64_t>(i) + 1) % count);
            area += p0.x * p1.y - p0.y * p1.x;
        }
        area *= 0.5f;
        reverse = (orientation == ContourOrientation::MakeAreaNonNegative && area < 0.0f) ||
                  (orientation == ContourOrientation::MakeAreaNonPositive && area > 0.0f);
    }

    EdgeRef e;
    for (int32_t i = 0; i < count; ++i) {
        if (e.IsNull()) {
            e = mesh_->NewLoopEdge();
            mesh_->Splice(e, e->sym);
        } else {
            mesh_->SplitEdge(e);
            e = e->lnext;
        }
        const ContourPoint& p = CheckedAt(points, reverse ? static_cast<int64_t>(count) - 1 - i : i);
        e->origin->x = p.x;
        e->origin->y = p.y;
        e->origin->z = p.z;
        e->origin->data = p.data;
        e->winding = 1;
        e->sym->winding = -1;
    }
}

void Tess::Tessellate(WindingRule windingRule, ElementKind elementKind, int32_t polySize, CombineCallback combine) {
    normal_ = {0.0f, 0.0f, 0.0f};
    vertices_.reset();
    vertexCount_ = 0;
    elements_.reset();
    elementCount_ = 0;
    windingRule_ = static_cast<int32_t>(windingRule);
    combine_ = std::move(combine);

    if (!mesh_) return;

    {
        MeshPoolsAtWorkScope atWork(pools_.get());
        try {
            ProjectToSweepPlane();
            ComputeInterior();
            if (elementKind == ElementKind::Outlines) {
                KeepBoundaryEdges();
                WriteOutlines();
            } else {
                TriangulateInside();
                WriteFaces(elementKind, polySize);
            }
            if (ReturnMeshToPools) mesh_->ReturnToPools();
        } catch (...) {
            // The sweep state may be half-built; drop it now so that the pool set goes back
            // to the thread even when the caller keeps this Tess alive.
            Cleanup();
            throw;
        }
    }
    Cleanup();
}

// ---- Projection ----------------------------------------------------------------------

namespace {

int LongAxis(const std::array<float, 3>& v) {
    int i = 0;
    if (std::fabs(v[1]) > std::fabs(v[0])) i = 1;
    if (std::fabs(v[2]) > std::fabs(v[static_cast<size_t>(i)])) i = 2;
    return i;
}

std::array<float, 3> Position(const MeshUtils::Vertex& v) { return {v.x, v.y, v.z}; }

}  // namespace

void Tess::ComputeNormal() {
    VertexRef vHead = mesh_->vHead;
    VertexRef first = vHead->next;
    if (first == vHead) {
        normal_ = {0.0f, 0.0f, 1.0f};
        return;
    }

    std::array<float, 3> minVal = Position(*first);
    std::array<float, 3> maxVal = minVal;
    std::array<VertexRef, 3> minVert{first, first, first};
    std::array<VertexRef, 3> maxVert{first, first, first};
    MeshUtils::WalkGuard walk1;
    for (VertexRef v = first->next; v != vHead; walk1.Step(), v = v->next) {
        const std::array<float, 3> c = Position(*v);
        for (size_t i = 0; i < 3; ++i) {
            if (c[i] < minVal[i]) {
                minVal[i] = c[i];
                minVert[i] = v;
            }
            if (c[i] > maxVal[i]) {
                maxVal[i] = c[i];
                maxVert[i] = v;
            }
        }
    }

    size_t i = 0;
    if (maxVal[1] - minVal[1] > maxVal[0] - minVal[0]) i = 1;
    if (maxVal[2] - minVal[2] > maxVal[i] - minVal[i]) i = 2;
    if (minVal[i] >= maxVal[i]) {
        normal_ = {0.0f, 0.0f, 1.0f};
        return;
    }

    const std::array<float, 3> pMin = Position(*minVert[i]);
    const std::array<float, 3> pMax = Position(*maxVert[i]);
    const std::array<float, 3> d1{pMin[0] - pMax[0], pMin[1] - pMax[1], pMin[2] - pMax[2]};
    float maxLen2 = 0.0f;
    std::array<float, 3> best{0.0f, 0.0f, 0.0f};
    MeshUtils::WalkGuard walk2;
    for (VertexRef v = vHead->next; v != vHead; walk2.Step(), v = v->next) {
        const std::array<float, 3> p = Position(*v);
        const std::array<float, 3> d2{p[0] - pMax[0], p[1] - pMax[1], p[2] - pMax[2]};
        const std::array<float, 3> n{d1[1] * d2[2] - d1[2] * d2[1], d1[2] * d2[0] - d1[0] * d2[2],
                                     d1[0] * d2[1] - d1[1] * d2[0]};
        const float len2 = n[0] * n[0] + n[1] * n[1] + n[2] * n[2];
        if (len2 > maxLen2) {
            maxLen2 = len2;
            best = n;
        }
    }

    if (maxLen2 <= 0.0f) {
        normal_ = {0.0f, 0.0f, 0.0f};
        normal_[static_cast<size_t>(LongAxis(d1))] = 1.0f;
    } else {
        normal_ = best;
    }
}

void Tess::ProjectToSweepPlane() {
    bool computed = false;
    if (normal_[0] == 0.0f && normal_[1] == 0.0f && normal_[2] == 0.0f) {
        ComputeNormal();
        computed = true;
    }

    const size_t i = static_cast<size_t>(LongAxis(normal_));
    const size_t i1 = (i + 1) % 3;
    const size_t i2 = (i + 2) % 3;
    sUnit_[i] = 0.0f;
    sUnit_[i1] = SweepUnitX;
    sUnit_[i2] = SweepDodaD;
    tUnit_[i] = 0.0f;
    tUnit_[i1] = normal_[i] > 0.0f ? -SweepDodaD : SweepDodaD;
    tUnit_[i2] = normal_[i] > 0.0f ? SweepUnitX : -SweepUnitX;

    VertexRef vHead = mesh_->vHead;
    MeshUtils::WalkGuard walk3;
    for (VertexRef v = vHead->next; v != vHead; walk3.Step(), v = v->next) {
        v->s = v->x * sUnit_[0] + v->y * sUnit_[1] + v->z * sUnit_[2];
        v->t = v->x * tUnit_[0] + v->y * tUnit_[1] + v->z * tUnit_[2];
    }

    if (computed) {
        float area = 0.0f;
        FaceRef fHead = mesh_->fHead;
        MeshUtils::WalkGuard walk4;
        for (FaceRef f = fHead->next; f != fHead; walk4.Step(), f = f->next) {
            if (f->anEdge->winding <= 0) continue;
            area += MeshUtils::FaceArea(f);
        }
        if (area < 0.0f) {
            MeshUtils::WalkGuard walk5;
            for (VertexRef v = vHead->next; v != vHead; walk5.Step(), v = v->next) v->t = -v->t;
            for (float& c : tUnit_) c = -c;
        }
    }
}

}  // namespace LibTessDotNet
