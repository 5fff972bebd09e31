#pragma once
// Half-edge mesh of the sweep tessellator and the per-thread element pools it is made of.
//
// Elements are never freed while a tessellation runs: a dropped element goes back to
// its pool cleared, so a stale link can at worst read a cleared element, never freed
// memory. Only the reclaim at the end of a tessellation (MeshPools::Release) and the
// destruction of a pool set free elements.

#include <cstdint>
#include <memory>
#include <vector>

#include "render/tess/TessRef.h"

namespace LibTessDotNet {

struct ActiveRegion;

namespace MeshUtils {

struct Edge;
struct Face;

struct Vertex {
    int32_t poolMark = 0;  // 1 while on the pool's free list
    Ref<Vertex> prev, next;
    Ref<Edge> anEdge;
    float x = 0.0f, y = 0.0f, z = 0.0f;
    float s = 0.0f, t = 0.0f;
    int32_t pqHandle = 0;
    int32_t n = 0;
    uint64_t data = 0;

    void Clear() {
        const int32_t mark = poolMark;
        *this = Vertex{};
        poolMark = mark;
    }
};

struct Face {
    int32_t poolMark = 0;
    Ref<Face> prev, next;
    Ref<Edge> anEdge;
    int32_t n = 0;
    bool inside = false;

    void Clear() {
        const int32_t mark = poolMark;
        *this = Face{};
        poolMark = mark;
    }
};

struct Edge {
    int32_t poolMark = 0;
    // A half-edge is the second half of its pair when pairSecond refers to itself.
    Ref<Edge> pairFirst, pairSecond;
    // First halves: the forward edge list. Second halves: the backward links.
    Ref<Edge> next;
    Ref<Edge> sym;
    Ref<Edge> onext;
    Ref<Edge> lnext;
    Ref<Vertex> origin;
    Ref<Face> lface;
    Ref<ActiveRegion> activeRegion;
    int32_t winding = 0;

    void Clear() {
        const int32_t mark = poolMark;
        *this = Edge{};
        poolMark = mark;
    }

    bool IsSecondHalf() const { return pairSecond.Get() == this; }

    Ref<Vertex> dest() const { return sym->origin; }
    Ref<Face> rface() const { return sym->lface; }
    Ref<Edge> oprev() const { return sym->lnext; }
    Ref<Edge> lprev() const { return onext->sym; }
    Ref<Edge> dprev() const { return lnext->sym; }
    Ref<Edge> rprev() const { return sym->onext; }
    Ref<Edge> dnext() const { return rprev()->sym; }
};

// Thrown when a walk around a ring or loop of the mesh does not come back to its start:
// rounding on extreme input made the sweep link the mesh wrongly.
inline constexpr const char* kMeshInconsistent = "The tessellator mesh is inconsistent.";

// Bounds a walk around a ring, loop or list. No true cycle is longer than the number of
// elements the pools at work have registered.
class WalkGuard {
public:
    WalkGuard();
    explicit WalkGuard(size_t limit) : left_(limit) {}
    void Step() {
        if (left_ == 0) ThrowInconsistent();
        --left_;
    }

private:
    [[noreturn]] static void ThrowInconsistent();
    size_t left_;
};

// Element operators: they take elements from, and give them back to, the pools at work.
Ref<Edge> MakeEdge(Ref<Edge> eNext);
void Splice(Ref<Edge> a, Ref<Edge> b);
void AddVertexRecord(Ref<Edge> eOrig, Ref<Vertex> vNext);
void AddFaceRecord(Ref<Edge> eOrig, Ref<Face> fNext);
void DropEdgePair(Ref<Edge> eDel);
void DropVertexRecord(Ref<Vertex> vDel, Ref<Vertex> newOrg);
void DropFaceRecord(Ref<Face> fDel, Ref<Face> newLface);
float FaceArea(Ref<Face> f);
int32_t VertexCount(Ref<Face> f);
bool IsCounterClockwise(Ref<Vertex> u, Ref<Vertex> v, Ref<Vertex> w);

}  // namespace MeshUtils

template <class T>
class ElementPool {
public:
    // Given-back elements that wait for reuse; more stay registered as in use until a reclaim.
    static constexpr size_t kMaxFree = 65536;
    // Reclaimed elements kept unregistered for reuse; more are destroyed.
    static constexpr size_t kMaxSpare = 8192;

    ElementPool() = default;
    ElementPool(const ElementPool&) = delete;
    ElementPool& operator=(const ElementPool&) = delete;
    ~ElementPool();

    T* Take();
    void GiveBack(T* element);
    void Reclaim();

    size_t RegisteredCount() const { return registry_.size(); }
    size_t FreeCount() const { return free_.size(); }
    size_t SpareCount() const { return spare_.size(); }
    // Elements ever created by this pool (not taken from the free or spare list).
    int64_t CreatedCount() const { return created_; }

private:
    std::vector<T*> registry_;  // owned
    std::vector<T*> free_;      // also in registry_
    std::vector<T*> spare_;     // owned, not registered
    int64_t created_ = 0;
};

class MeshPools {
public:
    MeshPools() = default;
    MeshPools(const MeshPools&) = delete;
    MeshPools& operator=(const MeshPools&) = delete;

    ElementPool<MeshUtils::Vertex> vertices;
    ElementPool<MeshUtils::Face> faces;
    ElementPool<MeshUtils::Edge> edges;

    // Returns the set it replaces; the caller restores it when it leaves.
    static MeshPools* SetAtWork(MeshPools* pools);
    static MeshPools& AtWork();
    static std::unique_ptr<MeshPools> Acquire();
    static void Release(std::unique_ptr<MeshPools> pools);
    // The set parked on the calling thread, or null; for inspection only.
    static const MeshPools* Parked();
};

// Sets a pool set at work for a scope, restoring the previous one on every exit.
class MeshPoolsAtWorkScope {
public:
    explicit MeshPoolsAtWorkScope(MeshPools* pools) : previous_(MeshPools::SetAtWork(pools)) {}
    ~MeshPoolsAtWorkScope() { MeshPools::SetAtWork(previous_); }
    MeshPoolsAtWorkScope(const MeshPoolsAtWorkScope&) = delete;
    MeshPoolsAtWorkScope& operator=(const MeshPoolsAtWorkScope&) = delete;

private:
    MeshPools* previous_;
};

class Mesh {
public:
    Mesh();
    Mesh(const Mesh&) = delete;
    Mesh& operator=(const Mesh&) = delete;
    // The pools own the elements: destroying the mesh object frees none of them.
    ~Mesh() = default;

    Ref<MeshUtils::Edge> NewLoopEdge();
    void Splice(Ref<MeshUtils::Edge> eOrg, Ref<MeshUtils::Edge> eDst);
    void DeleteEdge(Ref<MeshUtils::Edge> eDel);
    Ref<MeshUtils::Edge> SplitEdge(Ref<MeshUtils::Edge> eOrg);
    Ref<MeshUtils::Edge> Connect(Ref<MeshUtils::Edge> eOrg, Ref<MeshUtils::Edge> eDst);
    void MergeConvexFaces(int32_t maxVertsPerFace);
    void ReturnToPools();

    Ref<MeshUtils::Vertex> vHead;
    Ref<MeshUtils::Face> fHead;
    Ref<MeshUtils::Edge> eHead;
    Ref<MeshUtils::Edge> eHeadSym;
};

}  // namespace LibTessDotNet
