#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "base/gc/GcHeap.h"
#include "tests/base/gc/GcTestSupport.h"

namespace {

using gctest::HeapTest;
using gctest::Node;
using gctest::TestClock;

constexpr int64_t MiB = int64_t{1} << 20;

class GcPacingTest : public HeapTest {
protected:
    void SetUp() override {
        HeapTest::SetUp();
        StartClock();
    }
    void StartClock() {
        TestClock::Install(int64_t{5000} * 1000000000);
        heap.ResetPacingForTesting();  // forgets the set-up collection's mark time too
    }
    // A check that only starts the pacing clock (the first check after start-up).
    void StartPacing() { ASSERT_FALSE(heap.MaybeCollect(true)); }
    bool Check(bool frameAdvanced = true) { return heap.MaybeCollect(frameAdvanced); }
};

TEST_F(GcPacingTest, TheRegistrationThresholdTriggersAtOnceEvenWhileTheUserInteracts) {
    ASSERT_EQ(heap.CollectionThreshold(), 100000u);
    heap.SetInteractionProbe([] { return true; });
    StartPacing();
    MakeGarbage(99999);
    EXPECT_FALSE(Check());
    MakeGarbage(1);
    uint64_t collections = heap.Collections();
    EXPECT_TRUE(Check());
    EXPECT_EQ(heap.Collections(), collections + 1);
}

TEST_F(GcPacingTest, RightAfterStartUpAFewThousandRegistrationsWaitForTheTenSecondInterval) {
    StartPacing();
    MakeGarbage(2000);
    EXPECT_FALSE(Check());
    TestClock::AdvanceSeconds(9.9);
    EXPECT_FALSE(Check());
    TestClock::AdvanceSeconds(0.1);
    EXPECT_TRUE(Check());
}

TEST_F(GcPacingTest, ThePacedTriggerNeedsRegistrationsOfAnEighthOfTheLiveObjects) {
    // 40000 reachable objects: the paced trigger then needs r >= (40000 + baseline + r) / 8.
    std::vector<Node*> kept;
    for (int i = 0; i < 40000; ++i) kept.push_back(GcNew<Node>());
    AddCallback([&](GcTracer& tracer) { tracer.Mark(kept); });
    heap.Collect(false);
    uint64_t live = heap.LiveObjects();
    uint64_t needed = 0;
    while (needed < std::max<uint64_t>(2000, (live + needed) / 8)) needed++;

    StartPacing();
    TestClock::AdvanceSeconds(10);
    MakeGarbage(needed - 1);
    EXPECT_FALSE(Check());
    MakeGarbage(1);
    EXPECT_TRUE(Check());
}

TEST_F(GcPacingTest, InteractionDefersThePacedTriggerForUpToThreeIntervals) {
    struct Case {
        double sinceCollection;   // seconds since the pacing clock started
        double sinceInteraction;  // seconds since the probe last said true
        bool collects;
    };
    const Case cases[] = {
        {10, 0, false}, {29.9, 0, false}, {30, 0, true}, {12, 0.74, false}, {12, 0.75, true}, {9.9, 5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sinceCollection << " s, interaction " << c.sinceInteraction << " s ago");
        StartClock();
        bool interacting = true;
        heap.SetInteractionProbe([&] { return interacting; });
        StartPacing();
        MakeGarbage(2000);
        TestClock::AdvanceSeconds(c.sinceCollection - c.sinceInteraction);
        if (c.sinceInteraction > 0) {
            EXPECT_FALSE(Check());  // the probe records the interaction
            interacting = false;
            TestClock::AdvanceSeconds(c.sinceInteraction);
        }
        EXPECT_EQ(Check(), c.collects);
        heap.Collect(false);
    }
}

TEST_F(GcPacingTest, WithoutFrameProgressADueCollectionWaitsATenthOfASecond) {
    StartPacing();
    heap.RequestCollection();
    EXPECT_FALSE(Check(false));
    TestClock::AdvanceSeconds(0.05);
    EXPECT_FALSE(Check(false));
    TestClock::AdvanceSeconds(0.05);
    EXPECT_TRUE(Check(false));
    EXPECT_FALSE(heap.IsCollectionRequested());

    // Frame progress runs it at once.
    heap.RequestCollection();
    EXPECT_TRUE(Check(true));
}

TEST_F(GcPacingTest, TheWaitForFrameProgressStartsAgainOnceNothingIsDue) {
    StartPacing();
    MakeGarbage(2000);
    TestClock::AdvanceSeconds(10);
    EXPECT_FALSE(Check(false));  // paced trigger due: the wait starts
    heap.Collect(false);         // no longer due: the wait is forgotten
    TestClock::AdvanceSeconds(0.2);
    EXPECT_FALSE(Check(false));
    heap.RequestCollection();
    EXPECT_FALSE(Check(false));  // a new wait, not the old one
    TestClock::AdvanceSeconds(0.1);
    EXPECT_TRUE(Check(false));
}

TEST_F(GcPacingTest, NoCollectionStartsWhileSuspended) {
    StartPacing();
    heap.RequestCollection();
    MakeGarbage(100000);
    heap.SetSuspended(true);
    EXPECT_FALSE(Check());
    EXPECT_FALSE(Check(false));
    TestClock::AdvanceSeconds(1);
    EXPECT_FALSE(Check(false));
    heap.SetSuspended(false);
    // The stalled-frame wait did not carry over from the suspended checks.
    EXPECT_FALSE(Check(false));
    EXPECT_TRUE(Check(true));
}

TEST_F(GcPacingTest, APacedCollectionDefersItsSweepToLaterFrames) {
    StartPacing();
    std::vector<uint64_t> ids;
    for (int i = 0; i < 50000; ++i) ids.push_back(GcNew<Node>()->id);
    heap.RequestCollection();
    uint64_t live = heap.LiveObjects();
    EXPECT_TRUE(Check());
    EXPECT_EQ(heap.LiveObjects(), live);
    EXPECT_TRUE(heap.IsSweeping());
    for (int frame = 0; frame < 10000 && (heap.IsSweeping() || heap.DeadObjectsPending()); ++frame) EXPECT_FALSE(Check());
    for (uint64_t id : ids) ASSERT_TRUE(gctest::IsDestroyed(id));
}

TEST_F(GcPacingTest, TheMemoryProbeIsReadAtMostEveryQuarterSecond) {
    int reads = 0;
    heap.SetMemoryProbe([&] {
        reads++;
        return 100 * MiB;
    });
    EXPECT_FALSE(Check());
    EXPECT_EQ(reads, 1);
    TestClock::AdvanceSeconds(0.1);
    EXPECT_FALSE(Check());
    EXPECT_EQ(reads, 1);
    TestClock::AdvanceSeconds(0.15);
    EXPECT_FALSE(Check());
    EXPECT_EQ(reads, 2);
}

TEST_F(GcPacingTest, MemoryGrowthBeyond48MiBOrAQuarterOfTheBaselineTriggers) {
    struct Case {
        int64_t baseline;
        int64_t reading;
        bool collects;
    };
    const Case cases[] = {
        {100 * MiB, 148 * MiB, false}, {100 * MiB, 148 * MiB + 1, true}, {400 * MiB, 500 * MiB, false},
        {400 * MiB, 500 * MiB + 1, true}, {0, 48 * MiB + 1, true},       {300 * MiB, 100 * MiB, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.baseline << " -> " << c.reading);
        heap.ResetPacingForTesting();
        int64_t memory = c.baseline;
        heap.SetMemoryProbe([&] { return memory; });
        EXPECT_FALSE(Check());  // first reading becomes the baseline
        memory = c.reading;
        TestClock::AdvanceSeconds(0.25);
        EXPECT_EQ(Check(), c.collects);
        heap.Collect(false);
    }
}

TEST_F(GcPacingTest, TheIntervalStretchesToTwiceTheLastMarkTimeInSeconds) {
    // A mark that takes 15 ms makes the paced interval 30 seconds.
    TestClock::stepPerRead = 15000000;
    heap.Collect(false);
    TestClock::stepPerRead = 0;
    ASSERT_EQ(heap.MarkMicroseconds(), 15000);
    StartPacing();
    MakeGarbage(2000);
    TestClock::AdvanceSeconds(29.9);
    EXPECT_FALSE(Check());
    TestClock::AdvanceSeconds(0.1);
    EXPECT_TRUE(Check());
}

}  // namespace
