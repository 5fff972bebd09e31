// The heap's object model: memory, registration, pins, root callbacks, weak
// registration and explicit destruction. Collection and pacing: GcCollect.cpp.

#include "base/gc/GcHeap.h"

#include <algorithm>
#include <new>
#include <typeindex>
#include <unordered_map>

#include "base/gc/GcArena.h"
#include "base/gc/GcWeakTable.h"

namespace {

struct TypeSizeRegistry {
    std::mutex mutex;
    std::unordered_map<std::type_index, size_t> sizes;
};

TypeSizeRegistry& TypeSizes() {
    static TypeSizeRegistry* registry = new TypeSizeRegistry();
    return *registry;
}

}  // namespace

void GcObject::operator delete(void* p) noexcept { GcHeap::Free(p); }

void GcObject::DetachFromHeap() noexcept { GcHeap::Instance().OnObjectDestroyed(this); }

GcHeap& GcHeap::CreateInstance() {
    // Never destroyed: static weak tables and handles unregister during exit.
    static GcHeap* heap = [] {
        auto* created = new GcHeap();
        instance_.store(created, std::memory_order_release);
        return created;
    }();
    return *heap;
}

bool GcHeap::RegisterTypeSize(const std::type_info& type, size_t size) {
    TypeSizeRegistry& registry = TypeSizes();
    std::lock_guard<std::mutex> lock(registry.mutex);
    registry.sizes[std::type_index(type)] = size;
    return true;
}

size_t GcHeap::TypeSize(const std::type_info& type) {
    TypeSizeRegistry& registry = TypeSizes();
    std::lock_guard<std::mutex> lock(registry.mutex);
    auto it = registry.sizes.find(std::type_index(type));
    return it == registry.sizes.end() ? 0 : it->second;
}

void* GcHeap::AllocateSlow(size_t n) {
    if (void* block = GcArena::Instance().AllocateCached(n)) return block;
    return ::operator new(n);
}

namespace {
thread_local GcDeferredFreeScope* t_deferredFrees = nullptr;
}

GcDeferredFreeScope::GcDeferredFreeScope() {
    if (!t_deferredFrees) {
        t_deferredFrees = this;
        active_ = true;
        GcArena::Instance().BeginDecommitBatch();
    }
}

GcDeferredFreeScope::~GcDeferredFreeScope() {
    if (!active_) return;
    Flush();
    t_deferredFrees = nullptr;
    GcArena::Instance().EndDecommitBatch(true);
}

void GcDeferredFreeScope::Flush() {
    GcArena::Instance().FreeMany(blocks_, count_);
    count_ = 0;
}

void GcHeap::Free(void* p) {
    if (!p) return;
    GcArena& arena = GcArena::Instance();
    if (!arena.Contains(p)) {
        ::operator delete(p);
        return;
    }
    if (GcDeferredFreeScope* scope = t_deferredFrees) {
        scope->blocks_[scope->count_++] = p;
        if (scope->count_ == GcDeferredFreeScope::Capacity) scope->Flush();
        return;
    }
    arena.Free(p);
}

void GcHeap::AddRoot(GcObject* obj) {
    if (!obj) return;
    if (obj->rootCount_.fetch_add(1, std::memory_order_acq_rel) != 0) return;
    std::lock_guard<std::mutex> lock(rootLock_);
    if (!obj->inRootList_) {
        obj->inRootList_ = 1;
        rootList_.push_back(obj);
    }
}

void GcHeap::RemoveRoot(GcObject* obj) {
    if (!obj) return;
    uint32_t count = obj->rootCount_.load(std::memory_order_relaxed);
    while (count != 0 &&
           !obj->rootCount_.compare_exchange_weak(count, count - 1, std::memory_order_acq_rel, std::memory_order_relaxed)) {
    }
}

size_t GcHeap::RootListSize() {
    std::lock_guard<std::mutex> lock(rootLock_);
    return rootList_.size();
}

int32_t GcHeap::AddRootCallback(std::function<void(GcTracer&)> callback) {
    int32_t id = nextRootCallbackId_++;
    rootCallbacks_.push_back(RootCallback{id, std::move(callback)});
    return id;
}

void GcHeap::RemoveRootCallback(int32_t id) {
    std::erase_if(rootCallbacks_, [id](const RootCallback& entry) { return entry.id == id; });
}

void GcHeap::SetInteractionProbe(std::function<bool()> probe) { interactionProbe_ = std::move(probe); }

void GcHeap::SetMemoryProbe(std::function<int64_t()> probe) { memoryProbe_ = std::move(probe); }

void GcHeap::ForEachObject(const std::function<void(const GcObject*, bool pinned)>& visit) {
    SweepStep(0);
    for (size_t i = 0; i < objects_.size(); ++i) {
        const GcObject* obj = objects_[i];
        visit(obj, obj->RootCount() != 0);
    }
}

void GcHeap::RegisterWeakTable(GcEphemeronTable* table) {
    table->index_ = weakTables_.size();
    weakTables_.push_back(table);
}

void GcHeap::UnregisterWeakTable(GcEphemeronTable* table) {
    uint64_t index = table->index_;
    if (index >= weakTables_.size() || weakTables_[index] != table) {
        auto it = std::find(weakTables_.begin(), weakTables_.end(), table);
        if (it == weakTables_.end()) return;
        index = static_cast<uint64_t>(it - weakTables_.begin());
    }
    GcEphemeronTable* last = weakTables_.back();
    weakTables_[index] = last;
    last->index_ = index;
    weakTables_.pop_back();
}

void GcHeap::AddWeakSlot(GcObject** slot) { weakSlots_.push_back(slot); }

void GcHeap::RemoveWeakSlot(GcObject** slot) {
    // Recently set handles are the likeliest to be cleared again: search from the end.
    for (size_t i = weakSlots_.size(); i-- > 0;) {
        if (weakSlots_[i] == slot) {
            weakSlots_[i] = weakSlots_.back();
            weakSlots_.pop_back();
            return;
        }
    }
}

void GcHeap::DropDestroyedFromWeakSlots(GcObject* obj) noexcept {
    size_t kept = 0;
    for (GcObject** slot : weakSlots_) {
        if (*slot == obj) *slot = nullptr;
        if (*slot) weakSlots_[kept++] = slot;
    }
    weakSlots_.resize(kept);
}

void GcHeap::OnObjectDestroyed(GcObject* obj) noexcept {
    if (obj->inRootList_) {
        std::lock_guard<std::mutex> lock(rootLock_);
        std::erase(rootList_, obj);
        obj->inRootList_ = 0;
    }
    if (!obj->registered_) return;
    // Destroyed while still registered, so not by the collector.
    SweepStep(0);
    if (obj->registered_) {
        for (size_t i = objects_.size(); i-- > 0;) {
            if (objects_[i] == obj) {
                objects_.erase(objects_.begin() + static_cast<std::ptrdiff_t>(i));
                break;
            }
        }
        obj->registered_ = 0;
        liveObjects_--;
    } else {
        // Finishing the sweep just judged it dead and queued it for destruction
        // (and counted it gone); that queued destruction must not happen twice.
        for (size_t i = deadObjects_.size(); i-- > destroyCursor_.load(std::memory_order_relaxed);) {
            if (deadObjects_[i] == obj) {
                deadObjects_[i] = nullptr;
                break;
            }
        }
    }
    DropDestroyedFromWeakSlots(obj);
    for (size_t i = 0; i < weakTables_.size(); ++i) weakTables_[i]->RemoveKey(obj);
}
