#pragma once
// Event queue and edge dictionary of the sweep tessellator.
//
// The queue yields vertices in sweep order: those known before the sweep are sorted
// once, only vertices created at edge crossings pay for the heap. The dictionary holds
// the active regions in vertical order along the sweep line.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

#include "render/tess/TessMesh.h"

namespace LibTessDotNet {

using PQHandle = int32_t;
inline constexpr PQHandle kInvalidHandle = 0x0FFFFFFF;

// A plain function, called directly: the queue compares on every sift and sort step.
class VertexLeq {
public:
    using Function = bool (*)(Ref<MeshUtils::Vertex>, Ref<MeshUtils::Vertex>);

    VertexLeq() = default;
    template <class F>
        requires std::is_convertible_v<F, Function>
    VertexLeq(F f) : f_(static_cast<Function>(f)) {}

    bool operator()(Ref<MeshUtils::Vertex> a, Ref<MeshUtils::Vertex> b) const {
        if (f_ == nullptr) throw std::bad_function_call();
        return f_(a, b);
    }
    explicit operator bool() const { return f_ != nullptr; }

private:
    Function f_ = nullptr;
};

class VertexHeap {
public:
    struct HandleElem {
        Ref<MeshUtils::Vertex> key;
        int32_t node = 0;  // heap position, or the next free handle while free
    };

    VertexHeap(int32_t initialCapacity, VertexLeq leq);

    void Init();
    PQHandle Insert(Ref<MeshUtils::Vertex> v);
    Ref<MeshUtils::Vertex> Minimum();
    Ref<MeshUtils::Vertex> ExtractMin();
    void Remove(PQHandle h);

    bool Empty() const { return size_ == 0; }
    int32_t Size() const { return size_; }

private:
    HandleElem& Handle(int64_t h);
    Ref<MeshUtils::Vertex> KeyAt(int64_t position);
    void FloatDown(int32_t curr);
    void FloatUp(int32_t curr);

    VertexLeq leq_;
    std::vector<int32_t> nodes_;
    std::vector<std::unique_ptr<HandleElem>> handles_;
    int32_t size_ = 0;
    int32_t capacity_ = 0;
    int32_t freeList_ = 0;
    bool initialized_ = false;
};

class VertexQueue {
public:
    VertexQueue(int32_t initialCapacity, VertexLeq leq);

    PQHandle Insert(Ref<MeshUtils::Vertex> v);
    void Init();
    Ref<MeshUtils::Vertex> Minimum();
    Ref<MeshUtils::Vertex> ExtractMin();
    void Remove(PQHandle h);

    // After Init: indices into the inserted keys, the smallest key last.
    const std::vector<int32_t>& Order() const { return order_; }

private:
    void Sort();
    bool HeapEmpty() const { return heap_->Empty(); }

    VertexLeq leq_;
    std::unique_ptr<VertexHeap> heap_;
    std::vector<Ref<MeshUtils::Vertex>> keys_;
    std::vector<int32_t> order_;
    int32_t size_ = 0;
    int32_t capacity_ = 0;
    bool initialized_ = false;
};

// The area between two neighbouring edges that cross the sweep line.
struct ActiveRegion;

class EdgeDict {
public:
    struct Node {
        Ref<ActiveRegion> key;
        Ref<Node> prev, next;
    };
    using Leq = std::function<bool(Ref<ActiveRegion>, Ref<ActiveRegion>)>;

    explicit EdgeDict(Leq leq);
    EdgeDict(const EdgeDict&) = delete;
    EdgeDict& operator=(const EdgeDict&) = delete;

    Ref<Node> InsertBefore(Ref<Node> node, Ref<ActiveRegion> key);
    Ref<Node> Insert(Ref<ActiveRegion> key) { return InsertBefore(head_, key); }
    Ref<Node> Find(Ref<ActiveRegion> key);
    Ref<Node> Min() { return head_->next; }
    void Remove(Ref<Node> node);
    Ref<Node> Head() const { return head_; }

private:
    Leq leq_;
    std::deque<Node> storage_;  // stable addresses; nodes are only unlinked
    Ref<Node> head_;
};

struct ActiveRegion {
    Ref<MeshUtils::Edge> eUp;
    Ref<EdgeDict::Node> nodeUp;
    int32_t windingNumber = 0;
    bool inside = false;
    bool sentinel = false;
    bool dirty = false;
    bool fixUpperEdge = false;
};

}  // namespace LibTessDotNet
