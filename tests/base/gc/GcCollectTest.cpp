#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/gc/GcHeap.h"
#include "base/gc/GcRoot.h"
#include "tests/base/gc/GcTestSupport.h"

namespace {

using gctest::HeapTest;
using gctest::IsDestroyed;
using gctest::Node;
using gctest::TestClock;

using GcCollectTest = HeapTest;

size_t CountDestroyed(const std::vector<uint64_t>& ids) {
    size_t n = 0;
    for (uint64_t id : ids) n += IsDestroyed(id);
    return n;
}

std::vector<uint64_t> MakeTrackedGarbage(size_t count) {
    std::vector<uint64_t> ids;
    for (size_t i = 0; i < count; ++i) ids.push_back(GcNew<Node>()->id);
    return ids;
}

TEST_F(GcCollectTest, ACollectionWithNoRootsFreesEveryObjectAndResetsTheCounters) {
    auto ids = MakeTrackedGarbage(500);
    uint64_t collections = heap.Collections();
    EXPECT_EQ(heap.Collect(false), 500u);
    EXPECT_EQ(CountDestroyed(ids), 500u);
    EXPECT_EQ(heap.Collections(), collections + 1);
    EXPECT_EQ(heap.RegistrationsSinceCollection(), 0u);
    EXPECT_EQ(heap.CollectionThreshold(), std::max<uint64_t>(100000, 2 * heap.LiveObjects()));
    EXPECT_FALSE(heap.IsCollecting());
}

TEST_F(GcCollectTest, ADeepChainIsMarkedWithoutRecursion) {
    Node* head = GcNew<Node>();
    Node* tail = head;
    for (int i = 0; i < 200000; ++i) {
        Node* next = GcNew<Node>();
        tail->children = {next};
        tail = next;
    }
    uint64_t tailId = tail->id;
    {
        GcRoot<Node> pin(head);
        EXPECT_EQ(heap.Collect(false), 0u);
        EXPECT_FALSE(IsDestroyed(tailId));
    }
    EXPECT_EQ(heap.Collect(false), 200001u);
    EXPECT_TRUE(IsDestroyed(tailId));
}

TEST_F(GcCollectTest, CollectCalledFromARootCallbackReturnsZeroAndDoesNothing) {
    MakeGarbage(10);
    uint64_t inner = 99;
    uint64_t collections = 0;
    AddCallback([&](GcTracer&) {
        collections = heap.Collections();
        inner = heap.Collect(false);
    });
    EXPECT_EQ(heap.Collect(false), 10u);
    EXPECT_EQ(inner, 0u);
    EXPECT_EQ(heap.Collections(), collections);
}

TEST_F(GcCollectTest, AnEmptyRootCallbackThrowsButDoesNotDisableLaterCollections) {
    auto ids = MakeTrackedGarbage(10);
    int32_t id = AddCallback({});
    EXPECT_THROW(heap.Collect(false), std::bad_function_call);
    EXPECT_FALSE(heap.IsCollecting());
    heap.RemoveRootCallback(id);
    EXPECT_EQ(heap.Collect(false), 10u);
    EXPECT_EQ(CountDestroyed(ids), 10u);
}

TEST_F(GcCollectTest, IncrementalSweepAndDestructionStopAfterTheBatchThatUsesUpTheBudget) {
    // Every clock read moves time by 1 ms, so a 1.5 ms budget allows exactly two batches.
    TestClock::Install(int64_t{1000} * 1000000000);
    auto ids = MakeTrackedGarbage(10000);
    uint64_t live = heap.LiveObjects();
    EXPECT_EQ(heap.Collect(true), 0u);
    EXPECT_TRUE(heap.IsSweeping());
    EXPECT_EQ(heap.LiveObjects(), live);
    EXPECT_EQ(CountDestroyed(ids), 0u);

    TestClock::stepPerRead = 1000000;
    heap.SweepStep(1500);
    // Survivors from before the test come first in the list; the rest of two batches of 1024 is garbage.
    EXPECT_EQ(live - heap.LiveObjects(), 2048 - baselineLive);
    EXPECT_TRUE(heap.IsSweeping());
    heap.SweepStep(1500);
    EXPECT_EQ(live - heap.LiveObjects(), 4096 - baselineLive);

    EXPECT_TRUE(heap.DestroyDeadStep(1500));
    EXPECT_EQ(CountDestroyed(ids), 512u);  // two batches of 256

    heap.SweepStep(0);
    EXPECT_FALSE(heap.IsSweeping());
    EXPECT_EQ(heap.LiveObjects(), baselineLive);
    EXPECT_EQ(CountDestroyed(ids), 512u);
    EXPECT_FALSE(heap.DestroyDeadStep(0));
    EXPECT_EQ(CountDestroyed(ids), 10000u);
    EXPECT_EQ(heap.DeadObjectsPending(), 0u);
    EXPECT_FALSE(heap.DestroyDeadStep(1500));
}

TEST_F(GcCollectTest, ObjectsRegisteredDuringADeferredSweepAreKeptBehindTheSurvivors) {
    Node* survivor = GcNew<Node>();
    GcRoot<Node> pin(survivor);
    auto garbage = MakeTrackedGarbage(3000);
    heap.Collect(true);
    Node* late = GcNew<Node>();  // unreachable, but the running sweep did not judge it
    heap.SweepStep(0);
    heap.DestroyDeadStep(0);
    EXPECT_EQ(CountDestroyed(garbage), 3000u);
    EXPECT_FALSE(IsDestroyed(late->id));
    std::vector<const GcObject*> order;
    heap.ForEachObject([&](const GcObject* obj, bool) { order.push_back(obj); });
    ASSERT_GE(order.size(), 2u);
    EXPECT_EQ(order[order.size() - 2], survivor);
    EXPECT_EQ(order.back(), late);
    uint64_t lateId = late->id;
    EXPECT_EQ(heap.Collect(false), 1u);
    EXPECT_TRUE(IsDestroyed(lateId));
}

TEST_F(GcCollectTest, AFullCollectionFinishesTheWorkOfAnEarlierDeferredOne) {
    auto first = MakeTrackedGarbage(5000);
    heap.Collect(true);
    heap.SweepStep(0);  // swept but not destroyed
    auto second = MakeTrackedGarbage(100);
    EXPECT_EQ(heap.Collect(false), 100u);
    EXPECT_EQ(CountDestroyed(first), 5000u);
    EXPECT_EQ(CountDestroyed(second), 100u);
    EXPECT_EQ(heap.DeadObjectsPending(), 0u);
}

// Runs a whole collection from its destructor, as a native owner's cleanup might.
class CollectsWhenDestroyed : public Node {
public:
    ~CollectsWhenDestroyed() override { nestedFreed = GcHeap::Instance().Collect(false); }
    static inline uint64_t nestedFreed = 99;
};

TEST_F(GcCollectTest, ADestructorThatCollectsDuringIncrementalDestructionDestroysEachObjectOnce) {
    auto before = MakeTrackedGarbage(1000);
    uint64_t reentrant = GcNew<CollectsWhenDestroyed>()->id;
    auto after = MakeTrackedGarbage(1000);
    heap.Collect(true);
    heap.SweepStep(0);
    auto late = MakeTrackedGarbage(10);  // registered after the deferred collection
    EXPECT_FALSE(heap.DestroyDeadStep(0));
    EXPECT_TRUE(IsDestroyed(reentrant));
    EXPECT_EQ(CountDestroyed(before) + CountDestroyed(after), 2000u);
    EXPECT_EQ(CountDestroyed(late), 10u);  // freed by the nested collection
    EXPECT_EQ(CollectsWhenDestroyed::nestedFreed, 10u);
    EXPECT_EQ(heap.DeadObjectsPending(), 0u);
    EXPECT_EQ(heap.LiveObjects(), baselineLive);

    // Inside a full collection's own destruction the nested call does nothing.
    GcNew<CollectsWhenDestroyed>();
    EXPECT_EQ(heap.Collect(false), 1u);
    EXPECT_EQ(CollectsWhenDestroyed::nestedFreed, 0u);
}

TEST_F(GcCollectTest, SweepingAndDestructionContinueWhileSuspended) {
    auto ids = MakeTrackedGarbage(20000);
    heap.Collect(true);
    heap.SetSuspended(true);
    heap.RequestCollection();
    uint64_t collections = heap.Collections();
    for (int frame = 0; frame < 1000 && (heap.IsSweeping() || heap.DeadObjectsPending()); ++frame)
        EXPECT_FALSE(heap.MaybeCollect(true));
    EXPECT_EQ(CountDestroyed(ids), 20000u);
    EXPECT_EQ(heap.Collections(), collections);
}

TEST(GcCollectSwitches, GcLogNeedsAFirstCharacterOne) {
    struct Case {
        const char* value;
        bool on;
    };
    const Case cases[] = {{"1", true}, {"10", true}, {"1abc", true}, {"0", false},
                          {"yes", false}, {"", false}, {" 1", false}, {nullptr, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(absent)");
        EXPECT_EQ(GcHeap::GcLogSwitchOn(c.value), c.on);
    }
}

TEST(GcCollectSwitches, AllCoresMustBeExactlyOne) {
    struct Case {
        const char* value;
        bool on;
    };
    const Case cases[] = {{"1", true}, {"1 ", false}, {"10", false}, {"0", false}, {"", false}, {nullptr, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(absent)");
        EXPECT_EQ(GcHeap::AllCoresSwitchOn(c.value), c.on);
    }
}

TEST(GcCollectSwitches, ParallelMarkingNeedsTheSwitchTwoThreadsAndALargeHeap) {
    struct Case {
        bool allCores;
        unsigned hardware;
        uint64_t live;
        bool stackEmpty;
        int threads;
    };
    const Case cases[] = {
        {true, 8, 100000, false, 4},  {true, 3, 250000, false, 3}, {true, 2, 100000, false, 2},
        {true, 1, 500000, false, 1},  {true, 0, 500000, false, 1}, {true, 8, 99999, false, 1},
        {false, 8, 500000, false, 1}, {true, 8, 500000, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.allCores << " " << c.hardware << " " << c.live << " " << c.stackEmpty);
        EXPECT_EQ(GcHeap::MarkThreadCount(c.allCores, c.hardware, c.live, c.stackEmpty), c.threads);
    }
}

TEST(GcCollectLog, TheCollectionLineHasTheFixedLayout) {
    struct Case {
        GcHeap::CollectionLogFields fields;
        const char* line;
    };
    GcHeap::CollectionLogFields paced;
    paced.collections = 3;
    paced.pacedTrigger = true;
    paced.liveBefore = paced.liveAfter = 120000;
    paced.allocated = 5000;
    paced.memoryBefore = (int64_t{300} << 20) + 12345;
    paced.memoryAfter = int64_t{301} << 20;
    paced.markMicros = 1234;
    GcHeap::CollectionLogFields memory = paced;
    memory.collections = 12;
    memory.memoryTrigger = true;
    memory.liveAfter = 100;
    memory.freed = 119900;
    memory.markMicros = 12500;
    memory.sweepMicros = 1234567;
    memory.freeMicros = 999;
    GcHeap::CollectionLogFields bare;
    bare.collections = 1;
    bare.memoryBefore = 0;
    bare.memoryAfter = -1;
    const Case cases[] = {
        {paced,
         "[Vorbelin GC] #3 (paced) objects 120000 -> 120000 (freed 0, allocated 5000) memory 300 -> 301 MB; "
         "mark/sweep/free 1.234/0.000/0.000 ms"},
        {memory,
         "[Vorbelin GC] #12 (memory) objects 120000 -> 100 (freed 119900, allocated 5000) memory 300 -> 301 MB; "
         "mark/sweep/free 12.50/1234./0.999 ms"},
        {bare,
         "[Vorbelin GC] #1 objects 0 -> 0 (freed 0, allocated 0) memory 0 -> -1 MB; mark/sweep/free 0.000/0.000/0.000 ms"},
    };
    for (const Case& c : cases) EXPECT_EQ(GcHeap::FormatCollectionLog(c.fields), c.line);
}

}  // namespace
