#include <gtest/gtest.h>

#include "tests/base/gc/GcStressGraph.h"
#include "tests/base/gc/GcTestSupport.h"

namespace {

using gcstress::StressGraph;
using Mode = StressGraph::Mode;
using GcStressTest = gctest::HeapTest;

TEST_F(GcStressTest, AMillionObjectGraphKeepsExactlyWhatIsReachableThroughManyCollections) {
    StressGraph graph(0x5eed1234);
    graph.Grow(1000000);
    const Mode modes[] = {Mode::Full, Mode::Deferred, Mode::Paced, Mode::Full, Mode::Deferred,
                          Mode::Full, Mode::Paced,    Mode::Deferred, Mode::Full, Mode::Full};
    for (Mode mode : modes) {
        SCOPED_TRACE(static_cast<int>(mode));
        graph.Mutate(300000);
        graph.CollectAndVerify(mode);
        if (HasFatalFailure()) return;
    }
    EXPECT_GT(graph.PoolSize(), 100000u);
}

}  // namespace
