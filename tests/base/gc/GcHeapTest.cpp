#include <gtest/gtest.h>

#include <stdexcept>
#include <typeinfo>
#include <vector>

#include "base/gc/GcArena.h"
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

// Registered before any test runs, so it is the first callback of the process.
const int32_t FirstCallbackId = GcHeap::Instance().AddRootCallback([](GcTracer&) {});

using GcHeapObjectTest = HeapTest;

TEST_F(GcHeapObjectTest, CreatedObjectsAreRegisteredCountedAndVisitedInOrder) {
    Node* a = GcNew<Node>();
    Node* b = GcNew<BigNode>();
    Node* c = GcNew<Node>();
    GcRoot<Node> pin(b);
    EXPECT_EQ(heap.LiveObjects(), baselineLive + 3);
    EXPECT_EQ(heap.RegistrationsSinceCollection(), 3u);
    EXPECT_TRUE(a->IsRegistered());
    EXPECT_EQ(a->KindTag(), GcObject::KindOrdinary);
    EXPECT_EQ(a->RootCount(), 0u);

    std::vector<const GcObject*> seen;
    std::vector<bool> pinned;
    heap.ForEachObject([&](const GcObject* obj, bool isPinned) {
        seen.push_back(obj);
        pinned.push_back(isPinned);
    });
    ASSERT_GE(seen.size(), 3u);
    std::vector<const GcObject*> last(seen.end() - 3, seen.end());
    EXPECT_EQ(last, (std::vector<const GcObject*>{a, b, c}));
    EXPECT_EQ(std::vector<bool>(pinned.end() - 3, pinned.end()), (std::vector<bool>{false, true, false}));
}

TEST_F(GcHeapObjectTest, ClassSizeIsRecordedAtFirstCreationAndCanBeOverwritten) {
    struct NeverCreated : GcObject {};
    GcNew<BigNode>();
    EXPECT_EQ(GcHeap::TypeSize(typeid(BigNode)), sizeof(BigNode));
    EXPECT_EQ(GcHeap::TypeSize(typeid(NeverCreated)), 0u);
    EXPECT_TRUE(GcHeap::RegisterTypeSize(typeid(NeverCreated), 40));
    EXPECT_TRUE(GcHeap::RegisterTypeSize(typeid(NeverCreated), 48));
    EXPECT_EQ(GcHeap::TypeSize(typeid(NeverCreated)), 48u);
}

TEST_F(GcHeapObjectTest, AThrowingConstructorRegistersNothingAndReturnsTheMemory) {
    struct Throws : GcObject {
        Throws() { throw std::runtime_error("no"); }
        char pad[100];
    };
    uint64_t bytes = GcArena::Instance().BytesInUse();
    EXPECT_THROW(GcNew<Throws>(), std::runtime_error);
    EXPECT_EQ(heap.LiveObjects(), baselineLive);
    EXPECT_EQ(GcArena::Instance().BytesInUse(), bytes);
}

TEST_F(GcHeapObjectTest, ObjectsUnreachableFromAnyRootAreFreedCyclesIncluded) {
    // a -> b -> c -> a, d -> d, plus a large node in the cycle.
    Node* a = GcNew<Node>();
    Node* b = GcNew<Node>();
    Node* c = GcNew<BigNode>();
    Node* d = GcNew<Node>();
    a->children = {b};
    b->children = {c};
    c->children = {a};
    d->children = {d};
    uint64_t ids[] = {a->id, b->id, c->id, d->id};
    EXPECT_EQ(heap.Collect(false), 4u);
    for (uint64_t id : ids) EXPECT_TRUE(IsDestroyed(id));
    EXPECT_EQ(heap.LiveObjects(), baselineLive);
}

TEST_F(GcHeapObjectTest, ACycleReachableFromAPinSurvivesUntilThePinGoes) {
    Node* a = GcNew<Node>();
    Node* b = GcNew<BigNode>();
    Node* c = GcNew<Node>();
    a->children = {b};
    b->children = {c, a};
    c->children = {b};
    uint64_t ids[] = {a->id, b->id, c->id};
    {
        GcRoot<Node> pin(a);
        for (int round = 0; round < 3; ++round) {
            EXPECT_EQ(heap.Collect(false), 0u);
            for (uint64_t id : ids) EXPECT_FALSE(IsDestroyed(id));
        }
        EXPECT_TRUE(a->IsInRootList());
    }
    EXPECT_EQ(heap.Collect(false), 3u);
    for (uint64_t id : ids) EXPECT_TRUE(IsDestroyed(id));
}

TEST_F(GcHeapObjectTest, ALargeObjectsMarkIsClearedSoItCanDieInALaterCollection) {
    Node* big = GcNew<BigNode>();
    Node* child = GcNew<Node>();
    big->children = {child};
    uint64_t bigId = big->id, childId = child->id;
    heap.AddRoot(big);
    heap.Collect(false);
    heap.Collect(false);
    EXPECT_FALSE(IsDestroyed(bigId));
    EXPECT_FALSE(IsDestroyed(childId));
    heap.RemoveRoot(big);
    EXPECT_EQ(heap.Collect(false), 2u);
    EXPECT_TRUE(IsDestroyed(bigId));
    EXPECT_TRUE(IsDestroyed(childId));
}

TEST_F(GcHeapObjectTest, RootCountStopsAtZeroAndTheRootListIsPrunedOnlyByACollection) {
    Node* node = GcNew<Node>();
    uint64_t id = node->id;
    size_t listBefore = heap.RootListSize();
    heap.AddRoot(node);
    heap.AddRoot(node);
    EXPECT_EQ(node->RootCount(), 2u);
    EXPECT_EQ(heap.RootListSize(), listBefore + 1);
    heap.RemoveRoot(node);
    heap.RemoveRoot(node);
    heap.RemoveRoot(node);
    EXPECT_EQ(node->RootCount(), 0u);
    EXPECT_TRUE(node->IsInRootList());
    EXPECT_EQ(heap.RootListSize(), listBefore + 1);
    heap.AddRoot(nullptr);
    heap.RemoveRoot(nullptr);

    EXPECT_EQ(heap.Collect(false), 1u);
    EXPECT_TRUE(IsDestroyed(id));
    EXPECT_EQ(heap.RootListSize(), listBefore);
}

TEST_F(GcHeapObjectTest, PinningAgainBeforeTheCollectionAddsNoSecondRootListEntry) {
    Node* node = GcNew<Node>();
    size_t listBefore = heap.RootListSize();
    heap.AddRoot(node);
    heap.RemoveRoot(node);
    heap.AddRoot(node);
    EXPECT_EQ(heap.RootListSize(), listBefore + 1);
    heap.Collect(false);
    EXPECT_FALSE(IsDestroyed(node->id));
    EXPECT_TRUE(node->IsInRootList());
    EXPECT_EQ(heap.RootListSize(), listBefore + 1);
    heap.RemoveRoot(node);
}

TEST_F(GcHeapObjectTest, GcRootPinsOnConstructionCopyAndAssignmentAndUnpinsOnRelease) {
    Node* a = GcNew<Node>();
    Node* b = GcNew<Node>();
    GcRoot<Node> first(a);
    EXPECT_EQ(a->RootCount(), 1u);
    {
        GcRoot<Node> copy(first);
        EXPECT_EQ(a->RootCount(), 2u);
        copy = GcRoot<Node>(b);
        EXPECT_EQ(a->RootCount(), 1u);
        EXPECT_EQ(b->RootCount(), 1u);
        GcRoot<Node> moved(std::move(copy));
        EXPECT_EQ(copy.Get(), nullptr);
        EXPECT_EQ(b->RootCount(), 1u);
        // Re-pointing at the same object keeps it pinned throughout.
        moved.Reset(b);
        EXPECT_EQ(b->RootCount(), 1u);
    }
    EXPECT_EQ(b->RootCount(), 0u);
    first.Clear();
    EXPECT_EQ(first.Get(), nullptr);
    EXPECT_EQ(a->RootCount(), 0u);
    EXPECT_EQ(heap.Collect(false), 2u);
}

TEST_F(GcHeapObjectTest, RootCallbacksReportLiveObjectsInRegistrationOrder) {
    Node* kept = GcNew<Node>();
    Node* child = GcNew<Node>();
    kept->children = {child};
    uint64_t droppedId = GcNew<Node>()->id;
    std::vector<int> calls;
    AddCallback([&](GcTracer& tracer) {
        calls.push_back(1);
        tracer.Mark(kept);
    });
    AddCallback([&](GcTracer&) { calls.push_back(2); });
    EXPECT_EQ(heap.Collect(false), 1u);
    EXPECT_EQ(calls, (std::vector<int>{1, 2}));
    EXPECT_FALSE(IsDestroyed(child->id));
    EXPECT_TRUE(IsDestroyed(droppedId));
}

TEST_F(GcHeapObjectTest, RootCallbackIdsStartAtOneAndAreNeverReused) {
    EXPECT_EQ(FirstCallbackId, 1);
    heap.RemoveRootCallback(FirstCallbackId);
    int32_t a = AddCallback([](GcTracer&) {});
    heap.RemoveRootCallback(a);
    int32_t b = AddCallback([](GcTracer&) {});
    EXPECT_GT(a, FirstCallbackId);
    EXPECT_GT(b, a);
}

TEST_F(GcHeapObjectTest, RemovingACallbackStopsItsReportsAndAnUnknownIdChangesNothing) {
    Node* node = GcNew<Node>();
    int32_t id = AddCallback([node](GcTracer& tracer) { tracer.Mark(node); });
    heap.RemoveRootCallback(id + 1000);
    heap.RemoveRootCallback(-5);
    heap.Collect(false);
    EXPECT_FALSE(IsDestroyed(node->id));
    heap.RemoveRootCallback(id);
    EXPECT_EQ(heap.Collect(false), 1u);
}

TEST_F(GcHeapObjectTest, DestroyingARegisteredObjectUnlinksItFromTheHeapAndItsWeakReferences) {
    Node* node = GcNew<Node>();
    Node* other = GcNew<Node>();
    GcWeak<Node> weak(node);
    GcWeak<Node> otherWeak(other);
    GcWeakTable<Node, bool> table;
    table[node] = true;
    table[other] = true;
    heap.AddRoot(node);
    size_t slots = heap.WeakSlotCount();
    size_t roots = heap.RootListSize();
    const GcObject* nodeAsObject = node;

    delete node;
    EXPECT_EQ(weak.Get(), nullptr);
    EXPECT_EQ(otherWeak.Get(), other);
    EXPECT_EQ(heap.WeakSlotCount(), slots - 1);
    EXPECT_EQ(table.Count(), 1u);
    EXPECT_TRUE(table.Contains(other));
    EXPECT_EQ(heap.RootListSize(), roots - 1);
    EXPECT_EQ(heap.LiveObjects(), baselineLive + 1);
    bool listed = false;
    heap.ForEachObject([&](const GcObject* obj, bool) { listed |= obj == nodeAsObject; });
    EXPECT_FALSE(listed);
    EXPECT_EQ(heap.Collect(false), 1u);
}

TEST_F(GcHeapObjectTest, DestroyingAnObjectThatTheUnfinishedSweepWillFreeDestroysItOnce) {
    Node* doomed = GcNew<Node>();
    uint64_t id = doomed->id;
    MakeGarbage(3000);
    heap.Collect(true);
    ASSERT_TRUE(heap.IsSweeping());
    delete doomed;  // a misbehaving owner; the queued destruction must be dropped
    EXPECT_FALSE(heap.IsSweeping());
    EXPECT_TRUE(IsDestroyed(id));
    EXPECT_EQ(heap.LiveObjects(), baselineLive);
    EXPECT_FALSE(heap.DestroyDeadStep(0));
    EXPECT_EQ(heap.DeadObjectsPending(), 0u);
}

}  // namespace
