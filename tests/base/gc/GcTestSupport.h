#pragma once
// Shared fixtures of the heap tests: a traced node type that reports its
// destruction, a fixture that starts every test from a collected heap with
// start-up pacing, and a controllable clock.

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

#include "base/gc/GcHeap.h"

namespace gctest {

// Destroyed node ids; ids are unique per process so tests never collide.
inline std::set<uint64_t>& DestroyedIds() {
    static std::set<uint64_t> ids;
    return ids;
}
inline uint64_t NextId() {
    static uint64_t next = 1;
    return next++;
}

class Node : public GcObject {
public:
    Node() : id(NextId()) {}
    ~Node() override { DestroyedIds().insert(id); }
    void Trace(GcTracer& tracer) override {
        GcObject::Trace(tracer);
        tracer.Mark(children);
    }
    const uint64_t id;
    std::vector<Node*> children;
};

// Too large for the arena: lives in the general allocator and is marked through its mark byte.
class BigNode : public Node {
public:
    char payload[3000] = {};
};

inline bool IsDestroyed(uint64_t id) { return DestroyedIds().count(id) != 0; }

// A clock the test moves by hand; each read may also advance it by a fixed step.
struct TestClock {
    static inline int64_t now = 0;
    static inline int64_t stepPerRead = 0;
    static int64_t Read() {
        int64_t value = now;
        now += stepPerRead;
        return value;
    }
    static void Install(int64_t startNanoseconds) {
        now = startNanoseconds;
        stepPerRead = 0;
        GcHeap::SetClockForTesting(&Read);
    }
    static void AdvanceSeconds(double seconds) { now += static_cast<int64_t>(seconds * 1e9); }
};

class HeapTest : public testing::Test {
protected:
    GcHeap& heap = GcHeap::Instance();

    void SetUp() override {
        GcHeap::SetClockForTesting(nullptr);
        heap.ResetPacingForTesting();
        heap.Collect(false);
        baselineLive = heap.LiveObjects();
    }
    void TearDown() override {
        for (int32_t id : callbackIds) heap.RemoveRootCallback(id);
        heap.SetSuspended(false);
        heap.Collect(false);
        GcHeap::SetClockForTesting(nullptr);
        heap.ResetPacingForTesting();
    }
    int32_t AddCallback(std::function<void(GcTracer&)> callback) {
        int32_t id = heap.AddRootCallback(std::move(callback));
        callbackIds.push_back(id);
        return id;
    }
    // Unreachable objects, registered and immediately garbage.
    void MakeGarbage(uint64_t count) {
        for (uint64_t i = 0; i < count; ++i) GcNew<Node>();
    }

    uint64_t baselineLive = 0;
    std::vector<int32_t> callbackIds;
};

}  // namespace gctest
