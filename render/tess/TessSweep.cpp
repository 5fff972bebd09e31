// The sweep of the tessellator: classifies every region of the plane and leaves every
// inside face monotone in the sweep direction.

#include <algorithm>
#include <cmath>

#include "render/tess/Tess.h"
#include "render/tess/TessGeom.h"

namespace LibTessDotNet {

using namespace TessGeom;


bool Tess::IsInside(int32_t n) const {
    switch (windingRule_) {
        case static_cast<int32_t>(WindingRule::Odd): return (n & 1) != 0;
        case static_cast<int32_t>(WindingRule::NonZero): return n != 0;
        case static_cast<int32_t>(WindingRule::Positive): return n > 0;
        case static_cast<int32_t>(WindingRule::Negative): return n < 0;
        case static_cast<int32_t>(WindingRule::AbsGeqTwo): return n >= 2 || n <= -2;
        default: throw ::Exception("Wrong winding rule");
    }
}

// True when r1 lies at or below r2 at the current event.
bool Tess::RegionOrder(RegionRef r1, RegionRef r2) {
    VertexRef ev = event_;
    EdgeRef e1 = r1->eUp;
    EdgeRef e2 = r2->eUp;

    if (e1->dest() == ev) {
        if (e2->dest() == ev) {
            // Both edges end at the event: order by slope.
            if (PointLeq(e1->origin, e2->origin)) return SideOf(e2->dest(), e1->origin, e2->origin) <= 0.0f;
            return SideOf(e1->dest(), e2->origin, e1->origin) >= 0.0f;
        }
        return SideOf(e2->dest(), ev, e2->origin) <= 0.0f;
    }
    if (e2->dest() == ev) return SideOf(e1->dest(), ev, e1->origin) >= 0.0f;

    const float t1 = OffsetAt(e1->dest(), ev, e1->origin);
    const float t2 = OffsetAt(e2->dest(), ev, e2->origin);
    return t1 >= t2;
}

// ---- Regions -------------------------------------------------------------------------

Tess::RegionRef Tess::NewRegion() {
    regions_.emplace_back();
    return &regions_.back();
}

Tess::RegionRef Tess::RegionBelow(RegionRef r) { return r->nodeUp->prev->key; }
Tess::RegionRef Tess::RegionAbove(RegionRef r) { return r->nodeUp->next->key; }

Tess::RegionRef Tess::AddRegionBelow(RegionRef regAbove, EdgeRef eNewUp) {
    RegionRef region = NewRegion();
    region->eUp = eNewUp;
    region->nodeUp = dict_->InsertBefore(regAbove->nodeUp, region);
    region->sentinel = false;
    region->dirty = false;
    region->fixUpperEdge = false;
    eNewUp->activeRegion = region;
    return region;
}

void Tess::DeleteRegion(RegionRef r) {
    r->eUp->activeRegion = nullptr;
    dict_->Remove(r->nodeUp);
}

void Tess::ComputeRegionWinding(RegionRef r) {
    r->windingNumber = RegionAbove(r)->windingNumber + r->eUp->winding;
    r->inside = IsInside(r->windingNumber);
}

void Tess::ReplaceFixableEdge(RegionRef r, EdgeRef newEdge) {
    mesh_->DeleteEdge(r->eUp);
    r->fixUpperEdge = false;
    r->eUp = newEdge;
    newEdge->activeRegion = r;
}

void Tess::CloseRegion(RegionRef r) {
    FaceRef f = r->eUp->lface;
    f->inside = r->inside;
    f->anEdge = r->eUp;
    DeleteRegion(r);
}

Tess::RegionRef Tess::TopRegionSameOrigin(RegionRef r) {
    VertexRef org = r->eUp->origin;
    do {
        r = RegionAbove(r);
    } while (r->eUp->origin == org);

    if (r->fixUpperEdge) {
        EdgeRef e = mesh_->Connect(RegionBelow(r)->eUp->sym, r->eUp->lnext);
        ReplaceFixableEdge(r, e);
        r = RegionAbove(r);
    }
    return r;
}

Tess::RegionRef Tess::TopRegionSameDest(RegionRef r) {
    VertexRef dst = r->eUp->dest();
    do {
        r = RegionAbove(r);
    } while (r->eUp->dest() == dst);
    return r;
}

// ---- Set-up and tear-down of the sweep -----------------------------------------------

void Tess::DropDegenerateEdges() {
    EdgeRef eHead = mesh_->eHead;
    EdgeRef eNext;
    MeshUtils::WalkGuard walk1;
    for (EdgeRef e = eHead->next; e != eHead; walk1.Step(), e = eNext) {
        eNext = e->next;
        EdgeRef eLnext = e->lnext;

        if (PointEq(e->origin, e->dest()) && e->lnext->lnext != e) {
            // A zero-length edge: merge its two vertices.
            mesh_->Splice(eLnext, e);
            mesh_->DeleteEdge(e);
            e = eLnext;
            eLnext = e->lnext;
        }
        if (eLnext->lnext == e) {
            // A loop of one or two edges encloses nothing.
            if (eLnext != e) {
                if (eLnext == eNext || eLnext == eNext->sym) eNext = eNext->next;
                mesh_->DeleteEdge(eLnext);
            }
            if (e == eNext || e == eNext->sym) eNext = eNext->next;
            mesh_->DeleteEdge(e);
        }
    }
}

void Tess::FillEventQueue() {
    int32_t vertexCount = 0;
    VertexRef vHead = mesh_->vHead;
    MeshUtils::WalkGuard walk2;
    for (VertexRef v = vHead->next; v != vHead; walk2.Step(), v = v->next) {
        if (vertexCount == std::numeric_limits<int32_t>::max() - 8) throw ::OverflowException(ExceptionText::Overflow);
        ++vertexCount;
    }

    queue_ = std::make_unique<VertexQueue>(vertexCount + 8, [](VertexRef a, VertexRef b) { return PointLeq(a, b); });
    MeshUtils::WalkGuard walk3;
    for (VertexRef v = vHead->next; v != vHead; walk3.Step(), v = v->next) {
        v->pqHandle = queue_->Insert(v);
        if (v->pqHandle == kInvalidHandle) throw ::InvalidOperationException("PQHandle should not be invalid");
    }
    queue_->Init();
}

void Tess::DropTwoEdgeFaces() {
    FaceRef fHead = mesh_->fHead;
    FaceRef fNext;
    MeshUtils::WalkGuard walk4;
    for (FaceRef f = fHead->next; f != fHead; walk4.Step(), f = fNext) {
        fNext = f->next;
        EdgeRef e = f->anEdge;
        if (e->lnext->lnext == e) {
            e->onext->winding += e->winding;
            e->onext->sym->winding += e->sym->winding;
            mesh_->DeleteEdge(e);
        }
    }
}

void Tess::InitEdgeDict() {
    dictionaries_.push_back(
        std::make_unique<EdgeDict>([this](RegionRef r1, RegionRef r2) { return RegionOrder(r1, r2); }));
    dict_ = dictionaries_.back().get();

    const float c = SentinelCoord;
    AddSentinelEdge(-c, c, -c);
    AddSentinelEdge(-c, c, c);
}

void Tess::AddSentinelEdge(float smin, float smax, float t) {
    EdgeRef e = mesh_->NewLoopEdge();
    e->origin->s = smax;
    e->origin->t = t;
    e->dest()->s = smin;
    e->dest()->t = t;
    event_ = e->dest();

    RegionRef reg = NewRegion();
    reg->eUp = e;
    reg->windingNumber = 0;
    reg->inside = false;
    reg->sentinel = true;
    reg->dirty = false;
    reg->fixUpperEdge = false;
    reg->nodeUp = dict_->Insert(reg);
}

void Tess::ComputeInterior() {
    DropDegenerateEdges();
    FillEventQueue();
    DropTwoEdgeFaces();
    InitEdgeDict();

    VertexRef v;
    while (!(v = queue_->ExtractMin()).IsNull()) {
        while (true) {
            VertexRef w = queue_->Minimum();
            if (w.IsNull() || !PointEq(w, v)) break;
            // Coincident vertices become one.
            w = queue_->ExtractMin();
            mesh_->Splice(v->anEdge, w->anEdge);
        }
        ProcessEvent(v);
    }

    RegionRef r;
    while (!(r = dict_->Min()->key).IsNull()) {
        r->eUp->activeRegion = nullptr;
        dict_->Remove(r->nodeUp);
    }
    dict_ = nullptr;
    queue_.reset();

    DropTwoEdgeFaces();
}

// ---- Events --------------------------------------------------------------------------

void Tess::ProcessEvent(VertexRef v) {
    event_ = v;

    EdgeRef e = v->anEdge;
    MeshUtils::WalkGuard guard;
    while (e->activeRegion.IsNull()) {
        guard.Step();
        e = e->onext;
        if (e == v->anEdge) {
            // No processed edge: a vertex to the right of everything swept so far.
            JoinLeftVertex(v);
            return;
        }
    }

    RegionRef regUp = TopRegionSameOrigin(e->activeRegion);
    RegionRef reg = RegionBelow(regUp);
    EdgeRef eTopLeft = reg->eUp;
    EdgeRef eBottomLeft = CloseLeftRegions(reg, nullptr);

    if (eBottomLeft->onext == eTopLeft) {
        JoinRightVertex(regUp, eBottomLeft);
    } else {
        AddRightGoingEdges(regUp, eBottomLeft->onext, eTopLeft, eTopLeft, true);
    }
}

Tess::EdgeRef Tess::CloseLeftRegions(RegionRef regFirst, RegionRef regLast) {
    RegionRef regPrev = regFirst;
    EdgeRef ePrev = regFirst->eUp;
    while (regPrev != regLast) {
        regPrev->fixUpperEdge = false;
        RegionRef reg = RegionBelow(regPrev);
        EdgeRef e = reg->eUp;
        if (e->origin != ePrev->origin) {
            if (!reg->fixUpperEdge) {
                CloseRegion(regPrev);
                break;
            }
            e = mesh_->Connect(ePrev->lprev(), e->sym);
            ReplaceFixableEdge(reg, e);
        }
        if (ePrev->onext != e) {
            mesh_->Splice(e->oprev(), e);
            mesh_->Splice(ePrev, e);
        }
        CloseRegion(regPrev);
        ePrev = reg->eUp;
        regPrev = reg;
    }
    return ePrev;
}

void Tess::AddRightGoingEdges(RegionRef regUp, EdgeRef eFirst, EdgeRef eLast, EdgeRef eTopLeft, bool cleanUp) {
    EdgeRef e = eFirst;
    do {
        AddRegionBelow(regUp, e->sym);
        e = e->onext;
        // Float rounding on extreme input can leave eLast off eFirst's ring; walking on
        // would add regions without end.
        if (e == eFirst && e != eLast) throw ::InvalidOperationException(MeshUtils::kMeshInconsistent);
    } while (e != eLast);

    if (eTopLeft.IsNull()) eTopLeft = RegionBelow(regUp)->eUp->rprev();

    RegionRef regPrev = regUp;
    EdgeRef ePrev = eTopLeft;
    bool first = true;
    while (true) {
        RegionRef reg = RegionBelow(regPrev);
        e = reg->eUp->sym;
        if (e->origin != ePrev->origin) break;

        if (e->onext != ePrev) {
            mesh_->Splice(e->oprev(), e);
            mesh_->Splice(ePrev->oprev(), e);
        }
        reg->windingNumber = regPrev->windingNumber - e->winding;
        reg->inside = IsInside(reg->windingNumber);
        regPrev->dirty = true;

        if (!first && CheckOriginOrder(regPrev)) {
            e->winding += ePrev->winding;
            e->sym->winding += ePrev->sym->winding;
            DeleteRegion(regPrev);
            mesh_->DeleteEdge(ePrev);
        }
        first = false;
        regPrev = reg;
        ePrev = e;
    }
    regPrev->dirty = true;
    if (cleanUp) FixDirtyRegions(regPrev);
}

void Tess::JoinLeftVertex(VertexRef v) {
    ActiveRegion search;
    search.eUp = v->anEdge->sym;
    RegionRef regUp = dict_->Find(&search)->key;
    RegionRef regLo = RegionBelow(regUp);
    if (regLo.IsNull()) return;

    EdgeRef eUp = regUp->eUp;
    EdgeRef eLo = regLo->eUp;

    if (SideOf(eUp->dest(), v, eUp->origin) == 0.0f) {
        JoinDegenerateLeftVertex(regUp, v);
        return;
    }

    RegionRef reg = PointLeq(eLo->dest(), eUp->dest()) ? regUp : regLo;

    if (regUp->inside || reg->fixUpperEdge) {
        EdgeRef eNew;
        if (reg == regUp) {
            eNew = mesh_->Connect(v->anEdge->sym, eUp->lnext);
        } else {
            eNew = mesh_->Connect(eLo->dnext(), v->anEdge)->sym;
        }
        if (reg->fixUpperEdge) {
            ReplaceFixableEdge(reg, eNew);
        } else {
            ComputeRegionWinding(AddRegionBelow(regUp, eNew));
        }
        ProcessEvent(v);
    } else {
        // v lies outside: just add its edges.
        AddRightGoingEdges(regUp, v->anEdge, v->anEdge, nullptr, true);
    }
}

void Tess::JoinDegenerateLeftVertex(RegionRef regUp, VertexRef v) {
    EdgeRef e = regUp->eUp;
    if (PointEq(e->origin, v) || PointEq(e->dest(), v))
        throw ::InvalidOperationException("Vertices should have been merged before");

    // v lies on eUp: split eUp at v.
    mesh_->SplitEdge(e->sym);
    if (regUp->fixUpperEdge) {
        mesh_->DeleteEdge(e->onext);
        regUp->fixUpperEdge = false;
    }
    mesh_->Splice(v->anEdge, e);
    ProcessEvent(v);
}

void Tess::JoinRightVertex(RegionRef regUp, EdgeRef eBottomLeft) {
    EdgeRef eTopLeft = eBottomLeft->onext;
    RegionRef regLo = RegionBelow(regUp);
    EdgeRef eUp = regUp->eUp;
    EdgeRef eLo = regLo->eUp;
    bool degenerate = false;

    if (eUp->dest() != eLo->dest()) CheckCrossing(regUp);

    // The crossing check may have moved an origin onto the event.
    if (PointEq(eUp->origin, event_)) {
        mesh_->Splice(eTopLeft->oprev(), eUp);
        regUp = TopRegionSameOrigin(regUp);
        eTopLeft = RegionBelow(regUp)->eUp;
        CloseLeftRegions(RegionBelow(regUp), regLo);
        degenerate = true;
    }
    if (PointEq(eLo->origin, event_)) {
        mesh_->Splice(eBottomLeft, eLo->oprev());
        eBottomLeft = CloseLeftRegions(regLo, nullptr);
        degenerate = true;
    }
    if (degenerate) {
        AddRightGoingEdges(regUp, eBottomLeft->onext, eTopLeft, eTopLeft, true);
        return;
    }

    // A temporary edge to the nearer origin, replaced once a better one is known.
    EdgeRef eNew = PointLeq(eLo->origin, eUp->origin) ? eLo->oprev() : eUp;
    eNew = mesh_->Connect(eBottomLeft->lprev(), eNew);
    AddRightGoingEdges(regUp, eNew, eNew->onext, eNew->onext, false);
    eNew->sym->activeRegion->fixUpperEdge = true;
    FixDirtyRegions(regUp);
}

// ---- Order maintenance ---------------------------------------------------------------

void Tess::FixDirtyRegions(RegionRef regUp) {
    RegionRef regLo = RegionBelow(regUp);
    while (true) {
        while (regLo->dirty) {
            regUp = regLo;
            regLo = RegionBelow(regLo);
        }
        if (!regUp->dirty) {
            regLo = regUp;
            regUp = RegionAbove(regUp);
            if (regUp.IsNull() || !regUp->dirty) return;
        }
        regUp->dirty = false;
        EdgeRef eUp = regUp->eUp;
        EdgeRef eLo = regLo->eUp;

        if (eUp->dest() != eLo->dest() && CheckDestOrder(regUp)) {
            // A temporary edge that crossed another is no longer needed.
            if (regLo->fixUpperEdge) {
                DeleteRegion(regLo);
                mesh_->DeleteEdge(eLo);
                regLo = RegionBelow(regUp);
                eLo = regLo->eUp;
            } else if (regUp->fixUpperEdge) {
                DeleteRegion(regUp);
                mesh_->DeleteEdge(eUp);
                regUp = RegionAbove(regLo);
                eUp = regUp->eUp;
            }
        }
        if (eUp->origin != eLo->origin) {
            if (eUp->dest() != eLo->dest() && !regUp->fixUpperEdge && !regLo->fixUpperEdge &&
                (eUp->dest() == event_ || eLo->dest() == event_)) {
                if (CheckCrossing(regUp)) return;
            } else {
                CheckOriginOrder(regUp);
            }
        }
        if (eUp->origin == eLo->origin && eUp->dest() == eLo->dest()) {
            // Two edges with the same end points: keep one with the summed winding.
            eLo->winding += eUp->winding;
            eLo->sym->winding += eUp->sym->winding;
            DeleteRegion(regUp);
            mesh_->DeleteEdge(eUp);
            regUp = RegionAbove(regLo);
        }
    }
}

bool Tess::CheckOriginOrder(RegionRef regUp) {
    RegionRef regLo = RegionBelow(regUp);
    EdgeRef eUp = regUp->eUp;
    EdgeRef eLo = regLo->eUp;

    if (PointLeq(eUp->origin, eLo->origin)) {
        if (SideOf(eLo->dest(), eUp->origin, eLo->origin) > 0.0f) return false;
        if (!PointEq(eUp->origin, eLo->origin)) {
            mesh_->SplitEdge(eLo->sym);
            mesh_->Splice(eUp, eLo->oprev());
            regUp->dirty = true;
            regLo->dirty = true;
        } else if (eUp->origin != eLo->origin) {
            // Two vertices at one place: eLo's origin survives.
            queue_->Remove(eUp->origin->pqHandle);
            mesh_->Splice(eLo->oprev(), eUp);
        }
    } else {
        if (SideOf(eUp->dest(), eLo->origin, eUp->origin) < 0.0f) return false;
        RegionAbove(regUp)->dirty = true;
        regUp->dirty = true;
        mesh_->SplitEdge(eUp->sym);
        mesh_->Splice(eLo->oprev(), eUp);
    }
    return true;
}

bool Tess::CheckDestOrder(RegionRef regUp) {
    RegionRef regLo = RegionBelow(regUp);
    EdgeRef eUp = regUp->eUp;
    EdgeRef eLo = regLo->eUp;

    if (PointLeq(eUp->dest(), eLo->dest())) {
        if (SideOf(eUp->dest(), eLo->dest(), eUp->origin) < 0.0f) return false;
        RegionAbove(regUp)->dirty = true;
        regUp->dirty = true;
        EdgeRef e = mesh_->SplitEdge(eUp);
        mesh_->Splice(eLo->sym, e);
        e->lface->inside = regUp->inside;
    } else {
        if (SideOf(eLo->dest(), eUp->dest(), eLo->origin) > 0.0f) return false;
        regUp->dirty = true;
        regLo->dirty = true;
        EdgeRef e = mesh_->SplitEdge(eLo);
        mesh_->Splice(eUp->lnext, eLo->sym);
        e->rface()->inside = regUp->inside;
    }
    return true;
}

bool Tess::CheckCrossing(RegionRef regUp) {
    RegionRef regLo = RegionBelow(regUp);
    EdgeRef eUp = regUp->eUp;
    EdgeRef eLo = regLo->eUp;
    VertexRef orgUp = eUp->origin;
    VertexRef orgLo = eLo->origin;
    VertexRef dstUp = eUp->dest();
    VertexRef dstLo = eLo->dest();

    if (orgUp == orgLo) return false;
    if (std::min(orgUp->t, dstUp->t) > std::max(orgLo->t, dstLo->t)) return false;
    if (PointLeq(orgUp, orgLo)) {
        if (SideOf(dstLo, orgUp, orgLo) > 0.0f) return false;
    } else {
        if (SideOf(dstUp, orgLo, orgUp) < 0.0f) return false;
    }

    VertexRef isect = MeshPools::AtWork().vertices.Take();
    CrossingPoint(dstUp, orgUp, dstLo, orgLo, isect);

    // The crossing must lie between the event and the nearer right end.
    if (PointLeq(isect, event_)) {
        isect->s = event_->s;
        isect->t = event_->t;
    }
    VertexRef orgMin = PointLeq(orgUp, orgLo) ? orgUp : orgLo;
    if (PointLeq(orgMin, isect)) {
        isect->s = orgMin->s;
        isect->t = orgMin->t;
    }

    if (PointEq(isect, orgUp) || PointEq(isect, orgLo)) {
        CheckOriginOrder(regUp);
        return false;
    }

    if ((!PointEq(dstUp, event_) && SideOf(dstUp, event_, isect) >= 0.0f) ||
        (!PointEq(dstLo, event_) && SideOf(dstLo, event_, isect) <= 0.0f)) {
        // Rounding put the crossing on the wrong side of a left end: splice instead.
        if (dstLo == event_) {
            mesh_->SplitEdge(eUp->sym);
            mesh_->Splice(eLo->sym, eUp);
            regUp = TopRegionSameOrigin(regUp);
            eUp = RegionBelow(regUp)->eUp;
            CloseLeftRegions(RegionBelow(regUp), regLo);
            AddRightGoingEdges(regUp, eUp->oprev(), eUp, eUp, true);
            return true;
        }
        if (dstUp == event_) {
            mesh_->SplitEdge(eLo->sym);
            mesh_->Splice(eUp->lnext, eLo->oprev());
            regLo = regUp;
            regUp = TopRegionSameDest(regUp);
            EdgeRef e = RegionBelow(regUp)->eUp->rprev();
            regLo->eUp = eLo->oprev();
            eLo = CloseLeftRegions(regLo, nullptr);
            AddRightGoingEdges(regUp, eLo->onext, eUp->rprev(), e, true);
            return true;
        }
        if (SideOf(dstUp, event_, isect) >= 0.0f) {
            RegionAbove(regUp)->dirty = true;
            regUp->dirty = true;
            mesh_->SplitEdge(eUp->sym);
            eUp->origin->s = event_->s;
            eUp->origin->t = event_->t;
        }
        if (SideOf(dstLo, event_, isect) <= 0.0f) {
            regUp->dirty = true;
            regLo->dirty = true;
            mesh_->SplitEdge(eLo->sym);
            eLo->origin->s = event_->s;
            eLo->origin->t = event_->t;
        }
        return false;
    }

    // General case: split both edges at the crossing and queue the new vertex.
    mesh_->SplitEdge(eUp->sym);
    mesh_->SplitEdge(eLo->sym);
    mesh_->Splice(eLo->oprev(), eUp);
    eUp->origin->s = isect->s;
    eUp->origin->t = isect->t;
    eUp->origin->pqHandle = queue_->Insert(eUp->origin);
    if (eUp->origin->pqHandle == kInvalidHandle) throw ::InvalidOperationException("PQHandle should not be invalid");
    MakeCrossingData(eUp->origin, orgUp, dstUp, orgLo, dstLo);
    RegionAbove(regUp)->dirty = true;
    regUp->dirty = true;
    regLo->dirty = true;
    return false;
}

void Tess::MakeCrossingData(VertexRef v, VertexRef orgUp, VertexRef dstUp, VertexRef orgLo, VertexRef dstLo) {
    v->x = v->y = v->z = 0.0f;

    auto weights = [&v](VertexRef a, VertexRef b, float& wa, float& wb) {
        const float d1 = L1Distance(a, v);
        const float d2 = L1Distance(b, v);
        wa = d2 / (d1 + d2) * 0.5f;
        wb = d1 / (d1 + d2) * 0.5f;
        v->x += wa * a->x + wb * b->x;
        v->y += wa * a->y + wb * b->y;
        v->z += wa * a->z + wb * b->z;
    };

    std::array<float, 4> w{};
    weights(orgUp, dstUp, w[0], w[1]);
    weights(orgLo, dstLo, w[2], w[3]);

    if (combine_) {
        v->data = combine_({v->x, v->y, v->z}, {orgUp->data, dstUp->data, orgLo->data, dstLo->data}, w);
    }
}

}  // namespace LibTessDotNet
