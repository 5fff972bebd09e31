#include "render/tess/TessMesh.h"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <new>
#include <type_traits>

namespace LibTessDotNet {

void ThrowNullReference() { throw NullReferenceException(); }
void ThrowIndexOutOfRange() { throw ::IndexOutOfRangeException(ExceptionText::IndexOutOfRange); }

// ---- Element pools -------------------------------------------------------------------

template <class T>
ElementPool<T>::~ElementPool() {
    for (void* block : blocks_) ::operator delete(block, std::align_val_t(kBlockBytes));
}

template <class T>
T* ElementPool<T>::Create() {
    T* slot;
    if (!vacant_.empty()) {
        slot = vacant_.back();
        vacant_.pop_back();
    } else {
        if (carving_ == nullptr || carved_ == kSlotsPerBlock) {
            blocks_.push_back(nullptr);
            try {
                blocks_.back() = ::operator new(kBlockBytes, std::align_val_t(kBlockBytes));
            } catch (...) {
                blocks_.pop_back();
                throw;
            }
            carving_ = blocks_.back();
            LiveCount(carving_) = 0;
            carved_ = 0;
        }
        slot = reinterpret_cast<T*>(static_cast<char*>(carving_) + kSlotsOffset) + carved_++;
    }
    ++LiveCount(BlockOf(slot));
    return new (slot) T{};
}

template <class T>
void ElementPool<T>::Destroy(T* element) {
    --LiveCount(BlockOf(element));
    vacant_.push_back(element);
}

template <class T>
void ElementPool<T>::FreeEmptyBlocks() {
    size_t empty = 0;
    for (void* block : blocks_) empty += LiveCount(block) == 0 ? 1 : 0;
    if (empty == 0) return;
    std::erase_if(vacant_, [](T* slot) { return LiveCount(BlockOf(slot)) == 0; });
    std::erase_if(blocks_, [this](void* block) {
        if (LiveCount(block) != 0) return false;
        if (block == carving_) carving_ = nullptr;
        ::operator delete(block, std::align_val_t(kBlockBytes));
        return true;
    });
}

template <class T>
void ElementPool<T>::OrderFreeListByAddress() {
    // Taken from the back, the free list then hands out ascending addresses: the elements
    // of a new contour lie side by side, and walks along its loops read memory in order.
    std::sort(blocks_.begin(), blocks_.end(), std::greater<>());
    free_.clear();
    for (void* block : blocks_) {
        T* first = reinterpret_cast<T*>(static_cast<char*>(block) + kSlotsOffset);
        for (size_t i = block == carving_ ? carved_ : kSlotsPerBlock; i-- > 0;) {
            if (PoolMarkOf(first[i]) == 1) free_.push_back(first + i);
        }
    }
}

template <class T>
T* ElementPool<T>::Take() {
    taken_.push_back(nullptr);
    T* e;
    if (!free_.empty()) {
        e = free_.back();
        free_.pop_back();
        PoolMarkOf(*e) -= 1;
    } else if (!spare_.empty()) {
        e = spare_.back();
        spare_.pop_back();
    } else {
        try {
            e = Create();
        } catch (...) {
            taken_.pop_back();
            throw;
        }
        ++created_;
    }
    taken_.back() = e;
    ++inUse_;
    return e;
}

template <class T>
void ElementPool<T>::GiveBack(T* element) {
    // A broken mesh can give an element back twice; the count of elements in use must not
    // run below zero then.
    const bool wasInUse = PoolMarkOf(*element) == 0;
    element->Clear();
    if (free_.size() < kMaxFree) {
        free_.push_back(element);
        PoolMarkOf(*element) += 1;
        if (wasInUse && inUse_ > 0) --inUse_;
    }
}

template <class T>
void ElementPool<T>::Reclaim() {
    spare_.reserve(std::min(inUse_ + spare_.size(), kMaxSpare));
    vacant_.reserve(vacant_.size() + inUse_);
    const size_t takes = taken_.size();
    // Elements in use are marked while they are collected, so one logged twice is taken once.
    size_t claimed = 0;
    for (T* e : taken_) {
        if (PoolMarkOf(*e) != 0) continue;
        PoolMarkOf(*e) = -1;
        taken_[claimed++] = e;
    }
    for (size_t i = 0; i < claimed; ++i) {
        T* e = taken_[i];
        PoolMarkOf(*e) = 0;
        if (spare_.size() < kMaxSpare) {
            e->Clear();
            spare_.push_back(e);
        } else {
            Destroy(e);
        }
    }
    taken_.clear();
    // The log of one very large tessellation is not kept for the life of the thread.
    if (taken_.capacity() > 4 * (kMaxFree + kMaxSpare)) std::vector<T*>().swap(taken_);
    inUse_ = 0;
    FreeEmptyBlocks();
    // Only after a tessellation that worked through a good part of the storage, so that
    // the cost stays in proportion to the work done.
    if (takes >= blocks_.size() * kSlotsPerBlock / 4) {
        OrderFreeListByAddress();
    } else {
        // The elements this tessellation gave back lie on top; ordering just those keeps
        // the cost in proportion to the work as well. A small mesh stays in cache anyway.
        const size_t top = std::min(takes, free_.size());
        if (top >= 256) std::sort(free_.end() - static_cast<std::ptrdiff_t>(top), free_.end(), std::greater<>());
    }
}

template class ElementPool<MeshUtils::Vertex>;
template class ElementPool<MeshUtils::Face>;
template class ElementPool<MeshUtils::EdgePair>;

namespace {

thread_local MeshPools* t_atWork = nullptr;
thread_local std::unique_ptr<MeshPools> t_parked;

}  // namespace

MeshPools* MeshPools::SetAtWork(MeshPools* pools) {
    MeshPools* previous = t_atWork;
    t_atWork = pools;
    return previous;
}

MeshPools& MeshPools::AtWork() {
    if (t_atWork == nullptr)
        throw ::InvalidOperationException("LibTess mesh objects need a Tess at work on this thread.");
    return *t_atWork;
}

std::unique_ptr<MeshPools> MeshPools::Acquire() {
    if (t_parked) return std::move(t_parked);
    return std::make_unique<MeshPools>();
}

void MeshPools::Release(std::unique_ptr<MeshPools> pools) {
    if (!pools) return;
    pools->vertices.Reclaim();
    pools->faces.Reclaim();
    pools->edges.Reclaim();
    if (!t_parked) t_parked = std::move(pools);
}

const MeshPools* MeshPools::Parked() { return t_parked.get(); }

// ---- Element operators ---------------------------------------------------------------

namespace MeshUtils {

WalkGuard::WalkGuard() : left_(static_cast<size_t>(-1)) {
    if (t_atWork != nullptr) {
        // A vertex, face or edge cycle is never longer than the elements of its kind in use.
        const MeshPools& p = *t_atWork;
        left_ = 2 * p.edges.RegisteredCount() + p.vertices.RegisteredCount() + p.faces.RegisteredCount() + 2;
    }
}

void WalkGuard::ThrowInconsistent() { throw ::InvalidOperationException(kMeshInconsistent); }

EdgePair* PairOf(Edge* half) {
    // Both halves name their first half, and the first half starts the pair.
    static_assert(std::is_standard_layout_v<EdgePair> && offsetof(EdgePair, first) == 0);
    return reinterpret_cast<EdgePair*>(half->pairFirst.operator->());
}

Ref<Edge> MakeEdge(Ref<Edge> eNext) {
    MeshPools& pools = MeshPools::AtWork();
    if (eNext->IsSecondHalf()) eNext = eNext->sym;
    EdgePair* pair = pools.edges.Take();
    Ref<Edge> e = &pair->first;
    Ref<Edge> eSym = &pair->second;

    e->pairFirst = e;
    e->pairSecond = nullptr;
    eSym->pairFirst = e;
    eSym->pairSecond = eSym;

    Ref<Edge> ePrev = eNext->sym->next;
    eSym->next = ePrev;
    ePrev->sym->next = e;
    e->next = eNext;
    eNext->sym->next = eSym;

    e->sym = eSym;
    e->onext = e;
    e->lnext = eSym;
    e->origin = nullptr;
    e->lface = nullptr;
    e->activeRegion = nullptr;
    e->winding = 0;

    eSym->sym = e;
    eSym->onext = eSym;
    eSym->lnext = e;
    eSym->origin = nullptr;
    eSym->lface = nullptr;
    eSym->activeRegion = nullptr;
    eSym->winding = 0;
    return e;
}

void Splice(Ref<Edge> a, Ref<Edge> b) {
    Ref<Edge> aOnext = a->onext;
    Ref<Edge> bOnext = b->onext;
    aOnext->sym->lnext = b;
    bOnext->sym->lnext = a;
    a->onext = bOnext;
    b->onext = aOnext;
}

void AddVertexRecord(Ref<Edge> eOrig, Ref<Vertex> vNext) {
    Ref<Vertex> vNew = MeshPools::AtWork().vertices.Take();
    Ref<Vertex> vPrev = vNext->prev;
    vNew->prev = vPrev;
    vPrev->next = vNew;
    vNew->next = vNext;
    vNext->prev = vNew;
    vNew->anEdge = eOrig;

    WalkGuard guard;
    Ref<Edge> e = eOrig;
    do {
        guard.Step();
        e->origin = vNew;
        e = e->onext;
    } while (e != eOrig);
}

void AddFaceRecord(Ref<Edge> eOrig, Ref<Face> fNext) {
    Ref<Face> fNew = MeshPools::AtWork().faces.Take();
    Ref<Face> fPrev = fNext->prev;
    fNew->prev = fPrev;
    fPrev->next = fNew;
    fNew->next = fNext;
    fNext->prev = fNew;
    fNew->anEdge = eOrig;
    fNew->inside = fNext->inside;

    WalkGuard guard;
    Ref<Edge> e = eOrig;
    do {
        guard.Step();
        e->lface = fNew;
        e = e->lnext;
    } while (e != eOrig);
}

void DropEdgePair(Ref<Edge> eDel) {
    MeshPools& pools = MeshPools::AtWork();
    if (eDel->IsSecondHalf()) eDel = eDel->sym;
    Ref<Edge> eNext = eDel->next;
    Ref<Edge> ePrev = eDel->sym->next;
    eNext->sym->next = ePrev;
    ePrev->sym->next = eNext;
    // Both halves are cleared, so a stale link to either fails loudly instead of reading
    // the old pair.
    pools.edges.GiveBack(PairOf(eDel.Get()));
}

void DropVertexRecord(Ref<Vertex> vDel, Ref<Vertex> newOrg) {
    MeshPools& pools = MeshPools::AtWork();
    Ref<Edge> eStart = vDel->anEdge;
    WalkGuard guard;
    Ref<Edge> e = eStart;
    do {
        guard.Step();
        e->origin = newOrg;
        e = e->onext;
    } while (e != eStart);

    Ref<Vertex> vPrev = vDel->prev;
    Ref<Vertex> vNext = vDel->next;
    vNext->prev = vPrev;
    vPrev->next = vNext;
    pools.vertices.GiveBack(vDel.Get());
}

void DropFaceRecord(Ref<Face> fDel, Ref<Face> newLface) {
    MeshPools& pools = MeshPools::AtWork();
    Ref<Edge> eStart = fDel->anEdge;
    WalkGuard guard;
    Ref<Edge> e = eStart;
    do {
        guard.Step();
        e->lface = newLface;
        e = e->lnext;
    } while (e != eStart);

    Ref<Face> fPrev = fDel->prev;
    Ref<Face> fNext = fDel->next;
    fNext->prev = fPrev;
    fPrev->next = fNext;
    pools.faces.GiveBack(fDel.Get());
}

float FaceArea(Ref<Face> f) {
    float area = 0.0f;
    WalkGuard guard;
    Ref<Edge> e = f->anEdge;
    do {
        guard.Step();
        area += (e->origin->s - e->dest()->s) * (e->origin->t + e->dest()->t);
        e = e->lnext;
    } while (e != f->anEdge);
    return area;
}

int32_t VertexCount(Ref<Face> f) {
    int32_t n = 0;
    WalkGuard guard;
    Ref<Edge> e = f->anEdge;
    do {
        guard.Step();
        ++n;
        e = e->lnext;
    } while (e != f->anEdge);
    return n;
}

bool IsCounterClockwise(Ref<Vertex> u, Ref<Vertex> v, Ref<Vertex> w) {
    return u->s * (v->t - w->t) + v->s * (w->t - u->t) + w->s * (u->t - v->t) >= 0.0f;
}

}  // namespace MeshUtils

// ---- Mesh ----------------------------------------------------------------------------

using MeshUtils::Edge;
using MeshUtils::Face;
using MeshUtils::Vertex;

Mesh::Mesh() {
    MeshPools& pools = MeshPools::AtWork();
    vHead = pools.vertices.Take();
    fHead = pools.faces.Take();
    MeshUtils::EdgePair* headPair = pools.edges.Take();
    eHead = &headPair->first;
    eHeadSym = &headPair->second;

    vHead->prev = vHead;
    vHead->next = vHead;
    vHead->anEdge = nullptr;

    fHead->prev = fHead;
    fHead->next = fHead;
    fHead->anEdge = nullptr;
    fHead->inside = false;

    eHead->pairFirst = eHead;
    eHead->pairSecond = nullptr;
    eHead->next = eHead;
    eHead->sym = eHeadSym;
    eHead->onext = nullptr;
    eHead->lnext = nullptr;
    eHead->origin = nullptr;
    eHead->lface = nullptr;

    eHeadSym->pairFirst = eHead;
    eHeadSym->pairSecond = eHeadSym;
    eHeadSym->next = eHeadSym;
    eHeadSym->sym = eHead;
    eHeadSym->onext = nullptr;
    eHeadSym->lnext = nullptr;
    eHeadSym->origin = nullptr;
    eHeadSym->lface = nullptr;
}

Ref<Edge> Mesh::NewLoopEdge() {
    Ref<Edge> e = MeshUtils::MakeEdge(eHead);
    MeshUtils::AddVertexRecord(e, vHead);
    MeshUtils::AddVertexRecord(e->sym, vHead);
    MeshUtils::AddFaceRecord(e, fHead);
    return e;
}

void Mesh::Splice(Ref<Edge> eOrg, Ref<Edge> eDst) {
    if (eOrg == eDst) return;

    bool joiningVertices = false;
    if (eDst->origin != eOrg->origin) {
        joiningVertices = true;
        MeshUtils::DropVertexRecord(eDst->origin, eOrg->origin);
    }
    bool joiningLoops = false;
    if (eDst->lface != eOrg->lface) {
        joiningLoops = true;
        MeshUtils::DropFaceRecord(eDst->lface, eOrg->lface);
    }

    MeshUtils::Splice(eDst, eOrg);

    if (!joiningVertices) {
        MeshUtils::AddVertexRecord(eDst, eOrg->origin);
        eOrg->origin->anEdge = eOrg;
    }
    if (!joiningLoops) {
        MeshUtils::AddFaceRecord(eDst, eOrg->lface);
        eOrg->lface->anEdge = eOrg;
    }
}

void Mesh::DeleteEdge(Ref<Edge> eDel) {
    Ref<Edge> eDelSym = eDel->sym;

    bool joiningLoops = false;
    if (eDel->lface != eDel->rface()) {
        joiningLoops = true;
        MeshUtils::DropFaceRecord(eDel->lface, eDel->rface());
    }

    if (eDel->onext == eDel) {
        MeshUtils::DropVertexRecord(eDel->origin, nullptr);
    } else {
        eDel->rface()->anEdge = eDel->oprev();
        eDel->origin->anEdge = eDel->onext;
        MeshUtils::Splice(eDel, eDel->oprev());
        if (!joiningLoops) MeshUtils::AddFaceRecord(eDel, eDel->lface);
    }

    if (eDelSym->onext == eDelSym) {
        MeshUtils::DropVertexRecord(eDelSym->origin, nullptr);
        MeshUtils::DropFaceRecord(eDelSym->lface, nullptr);
    } else {
        eDel->lface->anEdge = eDelSym->oprev();
        eDelSym->origin->anEdge = eDelSym->onext;
        MeshUtils::Splice(eDelSym, eDelSym->oprev());
    }

    MeshUtils::DropEdgePair(eDel);
}

Ref<Edge> Mesh::SplitEdge(Ref<Edge> eOrg) {
    Ref<Edge> eNew = MeshUtils::MakeEdge(eOrg);
    MeshUtils::Splice(eNew, eOrg->lnext);
    eNew->origin = eOrg->dest();
    MeshUtils::AddVertexRecord(eNew->sym, eNew->origin);
    eNew->lface = eOrg->lface;
    eNew->sym->lface = eOrg->lface;

    Ref<Edge> e2 = eNew->sym;
    MeshUtils::Splice(eOrg->sym, eOrg->sym->oprev());
    MeshUtils::Splice(eOrg->sym, e2);
    eOrg->sym->origin = e2->origin;
    e2->dest()->anEdge = e2->sym;
    e2->sym->lface = eOrg->rface();
    e2->winding = eOrg->winding;
    e2->sym->winding = eOrg->sym->winding;
    return e2;
}

Ref<Edge> Mesh::Connect(Ref<Edge> eOrg, Ref<Edge> eDst) {
    Ref<Edge> eNew = MeshUtils::MakeEdge(eOrg);

    bool joiningLoops = false;
    if (eDst->lface != eOrg->lface) {
        joiningLoops = true;
        MeshUtils::DropFaceRecord(eDst->lface, eOrg->lface);
    }

    MeshUtils::Splice(eNew, eOrg->lnext);
    MeshUtils::Splice(eNew->sym, eDst);

    eNew->origin = eOrg->dest();
    eNew->sym->origin = eDst->origin;
    eNew->lface = eOrg->lface;
    eNew->sym->lface = eOrg->lface;
    eOrg->lface->anEdge = eNew->sym;

    if (!joiningLoops) MeshUtils::AddFaceRecord(eNew, eOrg->lface);
    return eNew;
}

void Mesh::MergeConvexFaces(int32_t maxVertsPerFace) {
    MeshUtils::WalkGuard walk1;
    for (Ref<Face> f = fHead->next; f != fHead; walk1.Step(), f = f->next) {
        if (!f->inside) continue;

        Ref<Edge> eCur = f->anEdge;
        Ref<Vertex> vStart = eCur->origin;
        MeshUtils::WalkGuard guard;
        while (true) {
            guard.Step();
            Ref<Edge> eNext = eCur->lnext;
            Ref<Edge> eSym = eCur->sym;
            Ref<Face> other = eSym->lface;
            if (other && other->inside &&
                static_cast<int64_t>(MeshUtils::VertexCount(f)) + MeshUtils::VertexCount(other) - 2 <=
                    maxVertsPerFace &&
                MeshUtils::IsCounterClockwise(eCur->lprev()->origin, eCur->origin, eSym->lnext->lnext->origin) &&
                MeshUtils::IsCounterClockwise(eSym->lprev()->origin, eSym->origin, eCur->lnext->lnext->origin)) {
                eNext = eSym->lnext;
                DeleteEdge(eSym);
                eCur = eNext;
                continue;
            }
            if (eCur->lnext->origin == vStart) break;
            eCur = eNext;
        }
    }
}

void Mesh::ReturnToPools() {
    MeshPools& pools = MeshPools::AtWork();
    if (fHead) {
        for (Ref<Face> f = fHead->next; f != fHead;) {
            Ref<Face> next = f->next;
            pools.faces.GiveBack(f.Get());
            f = next;
        }
    }
    if (vHead) {
        for (Ref<Vertex> v = vHead->next; v != vHead;) {
            Ref<Vertex> next = v->next;
            pools.vertices.GiveBack(v.Get());
            v = next;
        }
    }
    if (eHead) {
        for (Ref<Edge> e = eHead->next; e != eHead;) {
            Ref<Edge> next = e->next;
            pools.edges.GiveBack(MeshUtils::PairOf(e.Get()));
            e = next;
        }
    }
    vHead = nullptr;
    fHead = nullptr;
    eHead = nullptr;
    eHeadSym = nullptr;
}

}  // namespace LibTessDotNet
