#pragma once
// Half-edge mesh of the sweep tessellator and the per-thread element pools it is made of.
//
// Elements are never freed while a tessellation runs: a dropped element goes back to
// its pool cleared, so a stale link can at worst read a cleared element, never freed
// memory. Only the reclaim at the end of a tessellation (MeshPools::Release) and the
// destruction of a pool set free elements.

#include <cstdint>
#include <memory>
#include <type_traits>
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
    // The links that walks around loops and rings read come first, within one cache line.
    Ref<Edge> lnext;
    Ref<Face> lface;
    Ref<Edge> onext;
    Ref<Vertex> origin;
    Ref<Edge> sym;
    // First halves: the forward edge list. Second halves: the backward links.
    Ref<Edge> next;
    Ref<ActiveRegion> activeRegion;
    int32_t poolMark = 0;
    int32_t winding = 0;
    // A half-edge is the second half of its pair when pairSecond refers to itself.
    Ref<Edge> pairFirst, pairSecond;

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

// Both halves of an edge live in one pool element, so a walk that goes from a half-edge
// to its partner stays in the same cache lines.
struct alignas(64) EdgePair {
    Edge first, second;

    void Clear() {
        first.Clear();
        second.Clear();
    }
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

// The pair a half-edge belongs to.
EdgePair* PairOf(Edge* half);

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

// The mark that tells whether an element waits on its pool's free list; a pair is
// marked on its first half.
template <class T>
inline int32_t& PoolMarkOf(T& element) {
    return element.poolMark;
}
inline int32_t& PoolMarkOf(MeshUtils::EdgePair& pair) { return pair.first.poolMark; }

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

    size_t RegisteredCount() const { return free_.size() + inUse_; }
    size_t FreeCount() const { return free_.size(); }
    size_t SpareCount() const { return spare_.size(); }
    // Elements ever created by this pool (not taken from the free or spare list).
    int64_t CreatedCount() const { return created_; }

    // Storage blocks held, for inspection.
    size_t BlockCount() const { return blocks_.size(); }

private:
    // Elements live in large aligned blocks; a destroyed element's slot is reused by the
    // next creation, and a block is freed at a reclaim once none of its slots holds an
    // element. A large tessellation thus costs a few block allocations, not one per element.
    static constexpr size_t kBlockBytes = size_t(1) << 16;
    static constexpr size_t kSlotsOffset = 64;  // after the block's live count, cache-line aligned
    static constexpr size_t kSlotsPerBlock = (kBlockBytes - kSlotsOffset) / sizeof(T);
    static_assert(std::is_trivially_destructible_v<T> && alignof(T) <= kSlotsOffset && kSlotsPerBlock >= 16);

    T* Create();
    void Destroy(T* element);
    void FreeEmptyBlocks();
    void OrderFreeListByAddress();
    static size_t& LiveCount(void* block) { return *static_cast<size_t*>(block); }
    static void* BlockOf(T* element) {
        return reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(element) & ~(kBlockBytes - 1));
    }

    // The registry is the free list plus the elements in use. Every element in use was
    // taken since the last reclaim, so the reclaim looks only at the elements taken since
    // (a log that may name one element more than once), not at the whole registry: a
    // small tessellation after a large one stays cheap.
    std::vector<T*> taken_;
    std::vector<T*> free_;   // owned
    std::vector<T*> spare_;  // owned, not registered
    size_t inUse_ = 0;
    int64_t created_ = 0;

    std::vector<void*> blocks_;
    std::vector<T*> vacant_;    // slots of destroyed elements
    void* carving_ = nullptr;   // the block whose slots past carved_ were never used
    size_t carved_ = 0;
};

class MeshPools {
public:
    MeshPools() = default;
    MeshPools(const MeshPools&) = delete;
    MeshPools& operator=(const MeshPools&) = delete;

    ElementPool<MeshUtils::Vertex> vertices;
    ElementPool<MeshUtils::Face> faces;
    // Half-edges are taken and given back a pair at a time.
    ElementPool<MeshUtils::EdgePair> edges;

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
