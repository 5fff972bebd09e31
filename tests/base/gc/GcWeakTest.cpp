#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/gc/GcHeap.h"
#include "base/gc/GcRoot.h"
#include "base/gc/GcWeak.h"
#include "base/gc/GcWeakTable.h"
#include "tests/base/gc/GcTestSupport.h"

namespace {

using gctest::BigNode;
using gctest::HeapTest;
using gctest::IsDestroyed;
using gctest::Node;

struct PlainState {
    int value = 0;
};

// A value type that counts how often the table traces it.
struct CountedValue {
    Node* target = nullptr;
    int* traces = nullptr;
};
void GcTraceValue(GcTracer& tracer, const CountedValue& value) {
    ++*value.traces;
    tracer.Mark(value.target);
}

}  // namespace

template<>
struct GcHoldsNoManagedObjects<PlainState> : std::true_type {};

namespace {

using GcWeakTest = HeapTest;

TEST_F(GcWeakTest, AWeakHandleReadsNullAfterTheCollectionThatFindsItsTargetUnreachable) {
    Node* target = GcNew<Node>();
    Node* kept = GcNew<BigNode>();
    GcRoot<Node> pin(kept);
    GcWeak<Node> weak(target);
    GcWeak<Node> weakKept(kept);
    size_t slots = heap.WeakSlotCount();
    heap.Collect(false);
    EXPECT_EQ(weak.Get(), nullptr);
    EXPECT_FALSE(weak);
    EXPECT_EQ(weakKept.Get(), kept);
    EXPECT_EQ(heap.WeakSlotCount(), slots - 1);
    // A handle the heap cleared has nothing left to unregister.
    weak.Reset(nullptr);
    EXPECT_EQ(heap.WeakSlotCount(), slots - 1);
}

TEST_F(GcWeakTest, AWeakHandleIsListedExactlyWhileItHoldsATarget) {
    Node* a = GcNew<Node>();
    Node* b = GcNew<Node>();
    size_t slots = heap.WeakSlotCount();
    GcWeak<Node> weak;
    weak.Reset(nullptr);
    EXPECT_EQ(heap.WeakSlotCount(), slots);
    weak.Reset(a);
    EXPECT_EQ(heap.WeakSlotCount(), slots + 1);
    weak.Reset(b);
    EXPECT_EQ(heap.WeakSlotCount(), slots + 1);
    EXPECT_EQ(weak.Get(), b);
    {
        GcWeak<Node> copy(weak);
        EXPECT_EQ(heap.WeakSlotCount(), slots + 2);
        copy.Reset(a);
        EXPECT_EQ(weak.Get(), b);
        copy.Reset(nullptr);
        EXPECT_EQ(weak.Get(), b);
        EXPECT_EQ(heap.WeakSlotCount(), slots + 1);
        copy = weak;
        EXPECT_EQ(heap.WeakSlotCount(), slots + 2);
    }
    EXPECT_EQ(heap.WeakSlotCount(), slots + 1);
    // The source is still registered: the heap still clears it.
    heap.Collect(false);
    EXPECT_EQ(weak.Get(), nullptr);
    EXPECT_EQ(heap.WeakSlotCount(), slots);
}

TEST_F(GcWeakTest, WeakHandlesInAGrowingVectorStayRegisteredAtTheirNewAddresses) {
    std::vector<GcWeak<Node>> handles;
    std::vector<Node*> nodes;
    for (int i = 0; i < 100; ++i) {
        nodes.push_back(GcNew<Node>());
        handles.emplace_back(nodes.back());
    }
    AddCallback([&](GcTracer& tracer) {
        for (size_t i = 0; i < nodes.size(); i += 2) tracer.Mark(nodes[i]);
    });
    heap.Collect(false);
    for (size_t i = 0; i < handles.size(); ++i) EXPECT_EQ(handles[i].Get(), i % 2 ? nullptr : nodes[i]) << i;
}

TEST_F(GcWeakTest, ATableValueLivesWhileItsKeyIsReachableAndGoesWithIt) {
    GcWeakTable<Node, Node*> table;
    Node* key = GcNew<Node>();
    Node* value = GcNew<BigNode>();
    table[key] = value;
    uint64_t keyId = key->id, valueId = value->id;
    {
        GcRoot<Node> pin(key);
        heap.Collect(false);
        heap.Collect(false);
        EXPECT_FALSE(IsDestroyed(valueId));
        EXPECT_EQ(table.Count(), 1u);
        Node* out = nullptr;
        EXPECT_TRUE(table.TryGetValue(key, out));
        EXPECT_EQ(out, value);
    }
    EXPECT_EQ(heap.Collect(false), 2u);
    EXPECT_TRUE(IsDestroyed(keyId));
    EXPECT_TRUE(IsDestroyed(valueId));
    EXPECT_EQ(table.Count(), 0u);
}

TEST_F(GcWeakTest, AChainOfEntriesSurvivesOnlyThroughItsReachableFirstKey) {
    // Entries are spread over two tables so the fixpoint needs several passes.
    GcWeakTable<Node, Node*> first;
    GcWeakTable<Node, Node*> second;
    Node* a = GcNew<Node>();
    Node* b = GcNew<Node>();
    Node* c = GcNew<Node>();
    Node* d = GcNew<Node>();
    second[a] = b;
    first[b] = c;
    second[c] = d;
    uint64_t ids[] = {a->id, b->id, c->id, d->id};
    {
        GcRoot<Node> pin(a);
        EXPECT_EQ(heap.Collect(false), 0u);
        for (uint64_t id : ids) EXPECT_FALSE(IsDestroyed(id));
        EXPECT_EQ(first.Count() + second.Count(), 3u);
    }
    EXPECT_EQ(heap.Collect(false), 4u);
    for (uint64_t id : ids) EXPECT_TRUE(IsDestroyed(id));
    EXPECT_EQ(first.Count() + second.Count(), 0u);
}

TEST_F(GcWeakTest, AValueReferringBackToItsKeyDoesNotKeepTheKeyAlive) {
    GcWeakTable<Node, Node*> table;
    Node* key = GcNew<Node>();
    Node* value = GcNew<Node>();
    value->children = {key};
    table[key] = value;
    table[value] = key;
    EXPECT_EQ(heap.Collect(false), 2u);
    EXPECT_EQ(table.Count(), 0u);
}

TEST_F(GcWeakTest, EachEntryIsTracedOncePerCollectionHoweverManyPassesTheFixpointTakes) {
    GcWeakTable<Node, CountedValue> table;
    int traces[4] = {};
    Node* nodes[5];
    for (Node*& node : nodes) node = GcNew<Node>();
    // nodes[0] -> [1] -> [2] -> [3] -> [4] through entries, so later entries are reached in later passes.
    for (int i = 0; i < 4; ++i) table[nodes[i]] = CountedValue{nodes[i + 1], &traces[i]};
    GcRoot<Node> pin(nodes[0]);
    heap.Collect(false);
    heap.Collect(false);
    for (int count : traces) EXPECT_EQ(count, 2);
    EXPECT_EQ(table.Count(), 4u);
}

TEST_F(GcWeakTest, ValuesOfDeadKeysAreDestroyed) {
    GcWeakTable<Node, std::shared_ptr<PlainState>> states;
    GcWeakTable<Node, GcWeak<Node>> handles;
    auto state = std::make_shared<PlainState>();
    Node* key = GcNew<Node>();
    Node* other = GcNew<Node>();
    GcRoot<Node> pinOther(other);
    states[key] = state;
    size_t slots = heap.WeakSlotCount();
    handles[key].Reset(other);
    EXPECT_EQ(heap.WeakSlotCount(), slots + 1);
    EXPECT_EQ(state.use_count(), 2);
    heap.Collect(false);
    EXPECT_EQ(state.use_count(), 1);
    EXPECT_EQ(handles.Count(), 0u);
    EXPECT_EQ(heap.WeakSlotCount(), slots);
}

TEST_F(GcWeakTest, LookupsOfAbsentKeysGiveValueInitialisedResults) {
    GcWeakTable<Node, Node*> pointers;
    GcWeakTable<Node, bool> flags;
    GcWeakTable<Node, std::u16string> names;
    Node* key = GcNew<Node>();
    Node* out = key;
    bool flag = true;
    std::u16string name = u"x";
    EXPECT_FALSE(pointers.TryGetValue(key, out));
    EXPECT_FALSE(flags.TryGetValue(key, flag));
    EXPECT_FALSE(names.TryGetValue(key, name));
    EXPECT_EQ(out, nullptr);
    EXPECT_FALSE(flag);
    EXPECT_TRUE(name.empty());
    EXPECT_EQ(pointers.Find(key), nullptr);
    names[key] = u"kept";
    EXPECT_TRUE(names.TryGetValue(key, name));
    EXPECT_EQ(name, u"kept");
    EXPECT_TRUE(names.Remove(key));
    EXPECT_FALSE(names.Remove(key));
}

TEST_F(GcWeakTest, DestroyingATableKeepsTheIndicesOfTheOthersValid) {
    size_t tables = heap.WeakTableCount();
    auto t1 = std::make_unique<GcWeakTable<Node, Node*>>();
    auto t2 = std::make_unique<GcWeakTable<Node, Node*>>();
    auto t3 = std::make_unique<GcWeakTable<Node, Node*>>();
    EXPECT_EQ(heap.WeakTableCount(), tables + 3);
    t1.reset();  // the last table takes its place
    t3.reset();  // must find itself at the moved index, not remove t2
    EXPECT_EQ(heap.WeakTableCount(), tables + 1);
    // t2 still takes part in collections.
    Node* key = GcNew<Node>();
    Node* value = GcNew<Node>();
    (*t2)[key] = value;
    GcRoot<Node> pin(key);
    heap.Collect(false);
    EXPECT_FALSE(IsDestroyed(value->id));
    // Unregistering twice does nothing the second time.
    heap.UnregisterWeakTable(t2.get());
    EXPECT_EQ(heap.WeakTableCount(), tables);
    t2.reset();
    EXPECT_EQ(heap.WeakTableCount(), tables);
}

}  // namespace
