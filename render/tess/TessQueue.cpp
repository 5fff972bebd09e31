#include "render/tess/TessQueue.h"

#include <utility>

namespace LibTessDotNet {

using MeshUtils::Vertex;

namespace {

// Capacities double; past this the arrays could not be indexed by int32 any more.
constexpr int32_t kMaxCapacity = 0x3FFFFFFF;

int32_t Doubled(int32_t capacity) {
    if (capacity > kMaxCapacity / 2) throw ::OverflowException(ExceptionText::Overflow);
    return capacity * 2;
}

}  // namespace

// ---- VertexHeap ----------------------------------------------------------------------

VertexHeap::VertexHeap(int32_t initialCapacity, VertexLeq leq) : leq_(std::move(leq)) {
    if (initialCapacity < 0 || initialCapacity > kMaxCapacity) throw ::OverflowException(ExceptionText::Overflow);
    nodes_.assign(static_cast<size_t>(initialCapacity) + 1, 0);
    handles_.resize(static_cast<size_t>(initialCapacity) + 1);
    size_ = 0;
    capacity_ = initialCapacity;
    freeList_ = 0;
    initialized_ = false;
    CheckedAt(nodes_, 1) = 1;
    CheckedAt(handles_, 1) = std::make_unique<HandleElem>();
}

VertexHeap::HandleElem& VertexHeap::Handle(int64_t h) {
    std::unique_ptr<HandleElem>& slot = CheckedAt(handles_, h);
    if (!slot) ThrowNullReference();
    return *slot;
}

Ref<Vertex> VertexHeap::KeyAt(int64_t position) { return Handle(CheckedAt(nodes_, position)).key; }

void VertexHeap::FloatDown(int32_t curr) {
    const int32_t hCurr = CheckedAt(nodes_, curr);
    while (true) {
        int32_t child = curr << 1;
        if (child < size_ && leq_(KeyAt(child + 1), KeyAt(child))) ++child;
        if (child > size_ || leq_(Handle(hCurr).key, KeyAt(child))) {
            CheckedAt(nodes_, curr) = hCurr;
            Handle(hCurr).node = curr;
            return;
        }
        const int32_t hChild = CheckedAt(nodes_, child);
        CheckedAt(nodes_, curr) = hChild;
        Handle(hChild).node = curr;
        curr = child;
    }
}

void VertexHeap::FloatUp(int32_t curr) {
    const int32_t hCurr = CheckedAt(nodes_, curr);
    while (true) {
        const int32_t parent = curr >> 1;
        if (parent == 0 || leq_(KeyAt(parent), Handle(hCurr).key)) {
            CheckedAt(nodes_, curr) = hCurr;
            Handle(hCurr).node = curr;
            return;
        }
        const int32_t hParent = CheckedAt(nodes_, parent);
        CheckedAt(nodes_, curr) = hParent;
        Handle(hParent).node = curr;
        curr = parent;
    }
}

void VertexHeap::Init() {
    for (int32_t i = size_; i >= 1; --i) FloatDown(i);
    initialized_ = true;
}

PQHandle VertexHeap::Insert(Ref<Vertex> v) {
    const int32_t curr = size_ + 1;
    if (static_cast<int64_t>(curr) * 2 > capacity_) {
        capacity_ = Doubled(capacity_);
        nodes_.resize(static_cast<size_t>(capacity_) + 1, 0);
        handles_.resize(static_cast<size_t>(capacity_) + 1);
    }
    size_ = curr;

    int32_t hNew;
    if (freeList_ == 0) {
        hNew = curr;
    } else {
        hNew = freeList_;
        freeList_ = Handle(hNew).node;
    }

    CheckedAt(nodes_, curr) = hNew;
    std::unique_ptr<HandleElem>& slot = CheckedAt(handles_, hNew);
    if (!slot) slot = std::make_unique<HandleElem>();
    slot->key = v;
    slot->node = curr;

    if (initialized_) FloatUp(curr);
    return hNew;
}

Ref<Vertex> VertexHeap::Minimum() { return KeyAt(1); }

Ref<Vertex> VertexHeap::ExtractMin() {
    const int32_t hMin = CheckedAt(nodes_, 1);
    Ref<Vertex> min = Handle(hMin).key;
    if (size_ > 0) {
        const int32_t hLast = CheckedAt(nodes_, size_);
        CheckedAt(nodes_, 1) = hLast;
        Handle(hLast).node = 1;

        HandleElem& freed = Handle(hMin);
        freed.key = nullptr;
        freed.node = freeList_;
        freeList_ = hMin;

        if (--size_ > 0) FloatDown(1);
    }
    return min;
}

void VertexHeap::Remove(PQHandle h) {
    const int32_t curr = Handle(h).node;
    const int32_t hLast = CheckedAt(nodes_, size_);
    CheckedAt(nodes_, curr) = hLast;
    Handle(hLast).node = curr;

    if (curr <= --size_) {
        if (curr <= 1 || leq_(KeyAt(curr >> 1), KeyAt(curr))) {
            FloatDown(curr);
        } else {
            FloatUp(curr);
        }
    }

    HandleElem& freed = Handle(h);
    freed.key = nullptr;
    freed.node = freeList_;
    freeList_ = h;
}

// ---- VertexQueue ---------------------------------------------------------------------

VertexQueue::VertexQueue(int32_t initialCapacity, VertexLeq leq)
    : leq_(leq), heap_(std::make_unique<VertexHeap>(initialCapacity, std::move(leq))) {
    keys_.resize(static_cast<size_t>(initialCapacity));
    size_ = 0;
    capacity_ = initialCapacity;
    initialized_ = false;
}

PQHandle VertexQueue::Insert(Ref<Vertex> v) {
    if (initialized_) return heap_->Insert(v);

    const int32_t curr = size_;
    if (++size_ >= capacity_) {
        capacity_ = Doubled(capacity_);
        keys_.resize(static_cast<size_t>(capacity_));
    }
    CheckedAt(keys_, curr) = v;
    return -(curr + 1);
}

void VertexQueue::Sort() {
    order_.assign(static_cast<size_t>(size_) + 1, 0);
    for (int32_t i = 0; i < size_; ++i) order_[static_cast<size_t>(i)] = i;

    auto key = [this](int64_t orderIndex) { return CheckedAt(keys_, CheckedAt(order_, orderIndex)); };

    struct Range {
        int32_t p, r;
    };
    std::vector<Range> stack;
    stack.push_back({0, size_ - 1});
    uint32_t seed = 2016473283u;

    while (!stack.empty()) {
        int32_t p = stack.back().p;
        int32_t r = stack.back().r;
        stack.pop_back();

        while (r > p + 10) {
            seed = seed * 1539415821u + 1u;
            int32_t i = p + static_cast<int32_t>(seed % static_cast<uint32_t>(r - p + 1));
            std::swap(CheckedAt(order_, i), CheckedAt(order_, p));
            const int32_t piv = CheckedAt(order_, p);
            Ref<Vertex> pivKey = CheckedAt(keys_, piv);

            i = p - 1;
            int32_t j = r + 1;
            do {
                do {
                    ++i;
                } while (!leq_(key(i), pivKey));
                do {
                    --j;
                } while (!leq_(pivKey, key(j)));
                std::swap(CheckedAt(order_, i), CheckedAt(order_, j));
            } while (i < j);
            std::swap(CheckedAt(order_, i), CheckedAt(order_, j));

            if (i - p < r - j) {
                stack.push_back({j + 1, r});
                r = i - 1;
            } else {
                stack.push_back({p, i - 1});
                p = j + 1;
            }
        }

        for (int32_t i = p + 1; i <= r; ++i) {
            const int32_t piv = CheckedAt(order_, i);
            Ref<Vertex> pivKey = CheckedAt(keys_, piv);
            int32_t j = i;
            for (; j > p && !leq_(pivKey, key(j - 1)); --j) CheckedAt(order_, j) = CheckedAt(order_, j - 1);
            CheckedAt(order_, j) = piv;
        }
    }
}

void VertexQueue::Init() {
    Sort();
    capacity_ = size_;
    initialized_ = true;
    heap_->Init();
}

Ref<Vertex> VertexQueue::Minimum() {
    if (size_ == 0) return heap_->Minimum();
    Ref<Vertex> sortMin = CheckedAt(keys_, CheckedAt(order_, size_ - 1));
    if (!HeapEmpty()) {
        Ref<Vertex> heapMin = heap_->Minimum();
        if (leq_(heapMin, sortMin)) return heapMin;
    }
    return sortMin;
}

Ref<Vertex> VertexQueue::ExtractMin() {
    if (size_ == 0) return heap_->ExtractMin();
    Ref<Vertex> sortMin = CheckedAt(keys_, CheckedAt(order_, size_ - 1));
    if (!HeapEmpty()) {
        Ref<Vertex> heapMin = heap_->Minimum();
        if (leq_(heapMin, sortMin)) return heap_->ExtractMin();
    }
    do {
        --size_;
    } while (size_ > 0 && CheckedAt(keys_, CheckedAt(order_, size_ - 1)).IsNull());
    return sortMin;
}

void VertexQueue::Remove(PQHandle h) {
    if (h >= 0) {
        heap_->Remove(h);
        return;
    }
    CheckedAt(keys_, -(static_cast<int64_t>(h) + 1)) = nullptr;
    while (size_ > 0 && CheckedAt(keys_, CheckedAt(order_, size_ - 1)).IsNull()) --size_;
}

// ---- EdgeDict ------------------------------------------------------------------------

EdgeDict::EdgeDict(Leq leq) : leq_(std::move(leq)) {
    storage_.emplace_back();
    head_ = &storage_.back();
    head_->key = nullptr;
    head_->prev = head_;
    head_->next = head_;
}

Ref<EdgeDict::Node> EdgeDict::InsertBefore(Ref<Node> node, Ref<ActiveRegion> key) {
    do {
        node = node->prev;
    } while (!node->key.IsNull() && !leq_(node->key, key));

    storage_.emplace_back();
    Ref<Node> newNode = &storage_.back();
    newNode->key = key;
    newNode->next = node->next;
    node->next->prev = newNode;
    newNode->prev = node;
    node->next = newNode;
    return newNode;
}

Ref<EdgeDict::Node> EdgeDict::Find(Ref<ActiveRegion> key) {
    Ref<Node> node = head_;
    do {
        node = node->next;
    } while (!node->key.IsNull() && !leq_(key, node->key));
    return node;
}

void EdgeDict::Remove(Ref<Node> node) {
    node->next->prev = node->prev;
    node->prev->next = node->next;
    // A removed node must not be walked from or removed again: either would relink
    // its old neighbours.
    node->prev = nullptr;
    node->next = nullptr;
}

}  // namespace LibTessDotNet
