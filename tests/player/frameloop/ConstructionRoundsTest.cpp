// The end-of-frame AS3 construction pass against constructors that never stop making
// clips without a parent: the pass ends its frame after a bounded number of rounds.

#include <gtest/gtest.h>

#include <string>

#include "tests/player/frameloop/FrameLoopFixture.h"

namespace {

using namespace FrameLoopTest;

class EndlessParentlessConstruction : public FrameLoopFixture {
protected:
    void SetUp() override {
        FrameLoopFixture::SetUp();
        recording = false;
        MakeRoot(2);
        UseAvm2();
        // Every round's constructors make one more clip without a parent. The source
        // runs dry after `supply` finds so that an unbounded pass still ends here.
        runtime->avm2->parentlessObjectSource = [this](std::vector<DisplayObject*>& list) {
            ++sourceCalls;
            if (supply > 0) {
                --supply;
                list.push_back(MakeClip("orphan", nullptr, 0, 1));
            }
        };
        runtime->avm2->QueueFrameScript(0, [this] { ++frameScriptsRun; });
    }

    int32_t supply = 1000;
    int32_t sourceCalls = 0;
    int32_t frameScriptsRun = 0;
};

TEST_F(EndlessParentlessConstruction, StopsAfterTheRoundCapAndWarnsOnce) {
    constexpr int32_t cap = Core::SwfRuntime::MaxParentlessConstructionRounds;
    static_assert(cap > 1 && cap < 1000);
    const std::string warning = "The end-of-frame construction stopped after " + std::to_string(cap) +
                                " rounds; constructors keep making clips without a parent.";

    runtime->RunPendingConstruction();
    // The first fill, then one refill after each round.
    EXPECT_EQ(sourceCalls, cap + 1);
    EXPECT_EQ(frameScriptsRun, 1) << "the frame's scripts still run";
    EXPECT_EQ(diagnostics->IssueCount(SwfDiagnostics::Category::Avm2, warning), 1);
    // The last find is kept for the next frame's pass rather than dropped.
    ASSERT_EQ(runtime->newParentlessObjects.size(), 1u);

    runtime->RunPendingConstruction();
    EXPECT_EQ(sourceCalls, 2 * cap + 1) << "the kept find is the next pass's first round";
    EXPECT_EQ(diagnostics->IssueCount(SwfDiagnostics::Category::Avm2, warning), 2);
}

TEST_F(EndlessParentlessConstruction, APassThatRunsDryWithinTheCapIsNotReported) {
    constexpr int32_t cap = Core::SwfRuntime::MaxParentlessConstructionRounds;
    supply = cap;
    runtime->RunPendingConstruction();
    EXPECT_EQ(sourceCalls, cap + 1);
    EXPECT_EQ(frameScriptsRun, 1);
    EXPECT_TRUE(runtime->newParentlessObjects.empty());
    EXPECT_EQ(diagnostics->DistinctIssueCount(), 0);
}

}  // namespace
