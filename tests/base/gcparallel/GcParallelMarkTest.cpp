// Runs apart from the other heap tests: the switches are read once per process, so
// ctest sets them before the heap first reads them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <thread>

#include "base/gc/GcHeap.h"
#include "tests/base/gc/GcStressGraph.h"
#include "tests/base/gc/GcTestSupport.h"
#include "tests/support/fixtures/ProcessSwitch.h"

namespace {

using gcstress::StressGraph;
using Mode = StressGraph::Mode;

class GcParallelMarkTest : public gctest::HeapTest {
protected:
    void SetUp() override
    {
        if (!TestSwitch::Is("VORBELIN_ALL_CORES", "1")) GTEST_SKIP() << TestSwitch::Needs("VORBELIN_ALL_CORES", "1");
        if (!TestSwitch::Is("VORBELIN_GC_LOG", "1")) GTEST_SKIP() << TestSwitch::Needs("VORBELIN_GC_LOG", "1");
        gctest::HeapTest::SetUp();
    }
};

TEST_F(GcParallelMarkTest, MarkingOnSeveralThreadsKeepsExactlyWhatIsReachable) {
    unsigned hardware = std::thread::hardware_concurrency();
    if (hardware < 2) GTEST_SKIP() << "one hardware thread: marking stays single-threaded";
    testing::internal::CaptureStderr();  // the log switch is on; keep the output quiet
    StressGraph graph(0xa11c0de5);
    const Mode modes[] = {Mode::Full, Mode::Deferred, Mode::Paced, Mode::Full, Mode::Deferred, Mode::Full};
    for (Mode mode : modes) {
        SCOPED_TRACE(static_cast<int>(mode));
        graph.Grow(200000);  // keeps the heap above the parallel-marking size
        graph.Mutate(100000);
        graph.CollectAndVerify(mode);
        EXPECT_GE(heap.LastMarkThreadCount(), 2);
        EXPECT_LE(heap.LastMarkThreadCount(), static_cast<int>(std::min(hardware, 4u)));
        if (HasFatalFailure()) break;
    }
    testing::internal::GetCapturedStderr();
}

TEST_F(GcParallelMarkTest, ASmallHeapIsMarkedOnOneThread) {
    MakeGarbage(1000);
    heap.Collect(false);
    EXPECT_EQ(heap.LastMarkThreadCount(), 1);
}

TEST_F(GcParallelMarkTest, APacedCollectionLogsItsLineWithNothingFreedYet) {
    MakeGarbage(3000);
    heap.RequestCollection();
    testing::internal::CaptureStderr();
    ASSERT_TRUE(heap.MaybeCollect(true));
    std::string output = testing::internal::GetCapturedStderr();
    unsigned long long number = 0, before = 0, after = 0;
    char mark[8] = {};
    int consumed = 0;
    ASSERT_EQ(std::sscanf(output.c_str(),
                          "[Vorbelin] [Vorbelin GC] #%llu objects %llu -> %llu (freed 0, allocated 3000) "
                          "memory 0 -> -1 MB; mark/sweep/free %5[0-9.]/0.000/0.000 ms\n%n",
                          &number, &before, &after, mark, &consumed),
              4)
        << output;
    EXPECT_EQ(static_cast<size_t>(consumed), output.size()) << output;
    EXPECT_EQ(number, heap.Collections());
    EXPECT_EQ(before, after);
    EXPECT_EQ(std::string(mark).size(), 5u);
}

}  // namespace
