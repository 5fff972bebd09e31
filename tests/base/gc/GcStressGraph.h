#pragma once
// A random object graph mutated against a shadow model. The shadow computes
// reachability itself (pins, a root callback, and the ephemeron rule of a weak
// table), so every collection's survivors, freed objects, cleared weak handles
// and dropped table entries are checked exactly.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <unordered_map>
#include <vector>

#include "base/gc/GcHeap.h"
#include "base/gc/GcRoot.h"
#include "base/gc/GcWeak.h"
#include "base/gc/GcWeakTable.h"

namespace gcstress {

inline std::vector<uint8_t>& DestroyedFlags() {
    static std::vector<uint8_t> flags;
    return flags;
}

class StressNode : public GcObject {
public:
    explicit StressNode(uint32_t id) : id(id) {}
    ~StressNode() override {
        auto& flags = DestroyedFlags();
        flags[id]++;  // more than 1 is a double destruction
    }
    void Trace(GcTracer& tracer) override {
        GcObject::Trace(tracer);
        for (StressNode* edge : edges) tracer.Mark(edge);
    }
    const uint32_t id;
    StressNode* edges[3] = {};
};

// Another size class.
class MidStressNode : public StressNode {
public:
    using StressNode::StressNode;
    char payload[200];
};

// Outside the arena: marked through the mark byte.
class LargeStressNode : public StressNode {
public:
    using StressNode::StressNode;
    char payload[2100];
};

class StressGraph {
public:
    enum class Mode { Full, Deferred, Paced };

    explicit StressGraph(uint64_t seed) : random_(seed), heap_(GcHeap::Instance()) {
        heap_.Collect(false);
        baselineLive_ = heap_.LiveObjects();
        objects_.push_back(nullptr);  // id 0 means "no object"
        edges_.push_back({});
        DestroyedFlags().assign(1, 0);
        callbackId_ = heap_.AddRootCallback([this](GcTracer& tracer) {
            for (uint32_t id : callbackRoots_) tracer.Mark(objects_[id]);
        });
        weaks_.resize(WeakHandles);
        weakTargets_.assign(WeakHandles, 0);
    }
    ~StressGraph() {
        heap_.RemoveRootCallback(callbackId_);
        pins_.clear();
        weaks_.clear();
        heap_.SetSuspended(false);
        heap_.Collect(false);
    }

    void Grow(size_t count) {
        for (size_t i = 0; i < count; ++i) CreateNode();
    }

    void Mutate(size_t operations) {
        for (size_t i = 0; i < operations; ++i) {
            uint32_t op = Pick(100);
            if (op < 20) CreateNode();
            else if (op < 70) SetEdge(RandomPoolId(), Pick(3), MaybeTarget());
            else if (op < 76) PinRandom();
            else if (op < 82) UnpinRandom();
            else if (op < 86) AddCallbackRoot();
            else if (op < 90) RemoveCallbackRoot();
            else if (op < 94) ResetWeak();
            else if (op < 98) SetTableEntry();
            else RemoveTableEntry();
        }
    }

    size_t PoolSize() const { return pool_.size(); }

    // Collects, checks weak handles and table entries at once and, when sweeping
    // is spread over frames, keeps mutating while it runs; then checks that
    // exactly the unreachable objects were destroyed, each once.
    void CollectAndVerify(Mode mode) {
        ComputeReachable();
        std::vector<uint32_t> judged = pool_;
        if (mode == Mode::Full) {
            uint64_t expectedFreed = 0;
            for (uint32_t id : judged) expectedFreed += !reached_[id];
            EXPECT_EQ(heap_.Collect(false), expectedFreed);
        } else if (mode == Mode::Deferred) {
            EXPECT_EQ(heap_.Collect(true), 0u);
        } else {
            heap_.RequestCollection();
            ASSERT_TRUE(heap_.MaybeCollect(true));
        }
        VerifyWeakReferences();
        pool_.clear();
        for (uint32_t id : judged) {
            if (reached_[id]) pool_.push_back(id);
        }
        if (mode != Mode::Full) {
            // Suspended, so no new collection starts, while sweeping and destruction go on.
            heap_.SetSuspended(true);
            int frames = 0;
            while (heap_.IsSweeping() || heap_.DeadObjectsPending()) {
                Mutate(2000);
                heap_.MaybeCollect(true);
                ASSERT_LT(++frames, 100000);
            }
            heap_.SetSuspended(false);
        }
        auto& destroyed = DestroyedFlags();
        size_t wrong = 0;
        for (uint32_t id : judged) {
            uint8_t expected = reached_[id] ? 0 : 1;
            if (destroyed[id] != expected && wrong++ < 10)
                ADD_FAILURE() << "node " << id << " reachable " << int(reached_[id]) << " destroyed " << int(destroyed[id]);
        }
        EXPECT_EQ(wrong, 0u);
        for (uint32_t id : pool_) ASSERT_EQ(destroyed[id], 0) << id;
        EXPECT_EQ(heap_.LiveObjects(), baselineLive_ + pool_.size());
    }

private:
    static constexpr size_t WeakHandles = 2000;

    uint32_t Pick(uint32_t n) { return static_cast<uint32_t>(random_() % n); }
    uint32_t RandomPoolId() { return pool_[Pick(static_cast<uint32_t>(pool_.size()))]; }
    uint32_t MaybeTarget() { return pool_.empty() || Pick(10) < 4 ? 0 : RandomPoolId(); }

    void CreateNode() {
        uint32_t id = static_cast<uint32_t>(objects_.size());
        uint32_t kind = Pick(1000);
        StressNode* node = kind < 2 ? GcNew<LargeStressNode>(id) : kind < 50 ? GcNew<MidStressNode>(id) : GcNew<StressNode>(id);
        objects_.push_back(node);
        edges_.push_back({});
        DestroyedFlags().push_back(0);
        for (uint32_t e = 0; e < 3; ++e) SetEdge(id, e, MaybeTarget());
        pool_.push_back(id);
        if (Pick(200) == 0) pins_.emplace_back(node), pinIds_.push_back(id);
        else if (Pick(200) == 0) callbackRoots_.push_back(id);
    }

    void SetEdge(uint32_t from, uint32_t slot, uint32_t to) {
        edges_[from][slot] = to;
        objects_[from]->edges[slot] = objects_[to];
    }

    void PinRandom() {
        uint32_t id = RandomPoolId();
        pins_.emplace_back(static_cast<StressNode*>(objects_[id]));
        pinIds_.push_back(id);
    }
    void UnpinRandom() {
        if (pins_.empty()) return;
        size_t i = Pick(static_cast<uint32_t>(pins_.size()));
        pins_[i] = std::move(pins_.back());
        pins_.pop_back();
        pinIds_[i] = pinIds_.back();
        pinIds_.pop_back();
    }
    void AddCallbackRoot() { callbackRoots_.push_back(RandomPoolId()); }
    void RemoveCallbackRoot() {
        if (callbackRoots_.empty()) return;
        size_t i = Pick(static_cast<uint32_t>(callbackRoots_.size()));
        callbackRoots_[i] = callbackRoots_.back();
        callbackRoots_.pop_back();
    }
    void ResetWeak() {
        uint32_t i = Pick(WeakHandles);
        uint32_t target = MaybeTarget();
        weaks_[i].Reset(objects_[target]);
        weakTargets_[i] = target;
    }
    void SetTableEntry() {
        uint32_t key = RandomPoolId();
        uint32_t value = MaybeTarget();
        table_[objects_[key]] = objects_[value];
        tableShadow_[key] = value;
    }
    void RemoveTableEntry() {
        uint32_t key = RandomPoolId();
        EXPECT_EQ(table_.Remove(objects_[key]), tableShadow_.erase(key) != 0);
    }

    void Visit(uint32_t id, std::vector<uint32_t>& stack) {
        if (id && !reached_[id]) {
            reached_[id] = 1;
            stack.push_back(id);
        }
    }

    void ComputeReachable() {
        reached_.assign(objects_.size(), 0);
        std::vector<uint32_t> stack;
        for (uint32_t id : pinIds_) Visit(id, stack);
        for (uint32_t id : callbackRoots_) Visit(id, stack);
        for (;;) {
            while (!stack.empty()) {
                uint32_t id = stack.back();
                stack.pop_back();
                for (uint32_t to : edges_[id]) Visit(to, stack);
            }
            for (auto& [key, value] : tableShadow_) {
                if (reached_[key]) Visit(value, stack);
            }
            if (stack.empty()) break;
        }
    }

    void VerifyWeakReferences() {
        for (size_t i = 0; i < WeakHandles; ++i) {
            uint32_t target = weakTargets_[i];
            if (target && !reached_[target]) weakTargets_[i] = target = 0;
            ASSERT_EQ(weaks_[i].Get(), objects_[target]) << "weak handle " << i;
        }
        for (auto it = tableShadow_.begin(); it != tableShadow_.end();) {
            if (reached_[it->first]) ++it;
            else it = tableShadow_.erase(it);
        }
        ASSERT_EQ(table_.Count(), tableShadow_.size());
        for (auto& [key, value] : tableShadow_) {
            StressNode* out = nullptr;
            ASSERT_TRUE(table_.TryGetValue(objects_[key], out));
            ASSERT_EQ(out, objects_[value]);
        }
    }

    std::mt19937_64 random_;
    GcHeap& heap_;
    uint64_t baselineLive_ = 0;
    int32_t callbackId_ = 0;
    std::vector<StressNode*> objects_;  // by id; valid while the id is in the pool
    std::vector<std::array<uint32_t, 3>> edges_;
    std::vector<uint32_t> pool_;  // alive: survived the last collection or created since
    std::vector<uint8_t> reached_;
    std::vector<GcRoot<StressNode>> pins_;
    std::vector<uint32_t> pinIds_;
    std::vector<uint32_t> callbackRoots_;
    std::vector<GcWeak<StressNode>> weaks_;
    std::vector<uint32_t> weakTargets_;
    GcWeakTable<StressNode, StressNode*> table_;
    std::unordered_map<uint32_t, uint32_t> tableShadow_;
};

}  // namespace gcstress
