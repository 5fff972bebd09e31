// Deep script stacks: nesting limits, exceptions and the worker context crossing back and
// forth, the stack measurements, and the scrub that clears the helpers' stacks.

#include <gtest/gtest.h>

#include <alloca.h>
#include <pthread.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "base/core/Exception.h"
#include "base/threading/LargeStackRunner.h"

namespace {

// Runs `innermost` on the helper of level `depth` (0: on the calling thread) through
// nested Run calls.
void RunAtLevel(int32_t depth, const std::function<void()>& innermost) {
    if (depth == 0) {
        innermost();
        return;
    }
    std::function<void()> job = [&] { RunAtLevel(depth - 1, innermost); };
    LargeStackRunner::Run(job);
}

void RunOnHelper(const std::function<void()>& body) {
    RunAtLevel(1, body);
}

// Stack left once `bytes` more of it are in use below the caller.
[[gnu::noinline]] int64_t RemainingBelow(size_t bytes) {
    void* area = alloca(bytes);
    asm volatile("" : : "r"(area) : "memory");
    return LargeStackRunner::StackRemaining();
}

struct RoomBelow {
    bool hasRoom;
    bool below;
};

[[gnu::noinline]] RoomBelow RoomAfterUsing(size_t bytes) {
    void* area = alloca(bytes);
    asm volatile("" : : "r"(area) : "memory");
    return {LargeStackRunner::HasStackRoom(), LargeStackRunner::IsStackBelow(LargeStackRunner::MinStackRoom)};
}

// Fills a few KiB with a pattern some way below the caller's frame and says where.
constexpr size_t kMarkGap = 8192;
constexpr size_t kMarkBytes = 4096;

[[gnu::noinline]] uintptr_t LeaveMarkBelow() {
    void* gap = alloca(kMarkGap);
    auto* mark = static_cast<unsigned char*>(alloca(kMarkBytes));
    std::memset(mark, 0xA5, kMarkBytes);
    asm volatile("" : : "r"(gap), "r"(mark) : "memory");
    return reinterpret_cast<uintptr_t>(mark);
}

[[gnu::noinline]] size_t NonZeroBytesAt(uintptr_t address, size_t bytes) {
    const auto* p = reinterpret_cast<const volatile unsigned char*>(address);
    size_t count = 0;
    for (size_t i = 0; i < bytes; ++i) count += p[i] != 0;
    return count;
}

TEST(LargeStackRunnerTest, EachLevelKnowsItsDepthAndTheDeepestCannotGoFurther) {
    std::vector<int32_t> levels;
    std::vector<bool> deeper;
    std::function<void()> note = [&] {
        levels.push_back(LargeStackRunner::NestingLevel());
        deeper.push_back(LargeStackRunner::CanGoDeeper());
    };
    std::string thrownType, thrownMessage;
    for (int32_t depth = 0; depth <= LargeStackRunner::MaxLevels; ++depth) RunAtLevel(depth, note);
    RunAtLevel(LargeStackRunner::MaxLevels, [&] {
        std::function<void()> nothing = [] {};
        try {
            LargeStackRunner::Run(nothing);
        } catch (const Exception& e) {
            thrownType = e.TypeName();
            thrownMessage = e.Message();
        }
    });

    EXPECT_EQ(levels, (std::vector<int32_t>{0, 1, 2, 3, 4}));
    EXPECT_EQ(deeper, (std::vector<bool>{true, true, true, true, false}));
    EXPECT_EQ(thrownType, "IndexOutOfRangeException");
    EXPECT_EQ(thrownMessage, "No deeper script stack helper exists.");
    EXPECT_EQ(LargeStackRunner::HelperCount(), LargeStackRunner::MaxLevels);
}

TEST(LargeStackRunnerTest, HelpersAreNamedAfterTheirLevel) {
    std::vector<std::string> names;
    std::function<void()> note = [&] {
        char name[16] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        names.emplace_back(name);
    };
    for (int32_t depth = 1; depth <= LargeStackRunner::MaxLevels; ++depth) RunAtLevel(depth, note);

    EXPECT_EQ(names, (std::vector<std::string>{"Vorbelin deep 1", "Vorbelin deep 2", "Vorbelin deep 3",
                                               "Vorbelin deep 4"}));
}

TEST(LargeStackRunnerTest, AJobsExceptionCrossesBackUnchangedAndTheHelperServesOn) {
    RunOnHelper([] {});
    const int64_t served = LargeStackRunner::JobsServed(1);
    std::function<void()> failing = [] { throw UriFormatException("Invalid URI: bad port."); };

    try {
        LargeStackRunner::Run(failing);
        ADD_FAILURE() << "the job's exception did not reach the caller";
    } catch (const FormatException& e) {
        EXPECT_STREQ(e.TypeName(), "UriFormatException");
        EXPECT_EQ(e.Message(), "Invalid URI: bad port.");
    }

    int32_t level = -1;
    std::function<void()> next = [&] { level = LargeStackRunner::NestingLevel(); };
    EXPECT_NO_THROW(LargeStackRunner::Run(next));
    EXPECT_EQ(level, 1);
    EXPECT_EQ(LargeStackRunner::JobsServed(1), served + 2);
}

TEST(LargeStackRunnerTest, TheHelperWorksForItsCallersWorkerContextOnlyDuringTheJob) {
    int worker = 0;
    std::vector<void*> seen;
    std::function<void()> note = [&] { seen.push_back(LargeStackRunner::CurrentWorkerContext()); };

    LargeStackRunner::SetCurrentWorkerContext(&worker);
    RunAtLevel(1, note);
    RunAtLevel(2, note);
    const void* callerAfter = LargeStackRunner::CurrentWorkerContext();
    LargeStackRunner::SetCurrentWorkerContext(nullptr);
    RunAtLevel(1, note);

    EXPECT_EQ(seen, (std::vector<void*>{&worker, &worker, nullptr}));
    EXPECT_EQ(callerAfter, &worker);
}

TEST(LargeStackRunnerTest, StackMeasuresAreSaneHereAndOnAHelper) {
    ASSERT_TRUE(LargeStackRunner::StackLimitsKnown());
    const int64_t here = LargeStackRunner::StackRemaining();
    EXPECT_GT(here, LargeStackRunner::MinStackRoom);
    EXPECT_TRUE(LargeStackRunner::HasStackRoom());
    EXPECT_FALSE(LargeStackRunner::IsStackBelow(LargeStackRunner::MinStackRoom));
    EXPECT_LE(RemainingBelow(65536), here - 65536);

    int64_t onHelper = 0;
    RunOnHelper([&] { onHelper = LargeStackRunner::StackRemaining(); });
    EXPECT_GT(onHelper, 7 * 1024 * 1024);
    EXPECT_LE(onHelper, static_cast<int64_t>(LargeStackRunner::HelperStackBytes));
}

TEST(LargeStackRunnerTest, RoomRunsOutNearTheLowLimit) {
    RoomBelow nearLimit{true, false};
    RoomBelow withRoom{false, true};
    RunOnHelper([&] {
        const int64_t remaining = LargeStackRunner::StackRemaining();
        withRoom = RoomAfterUsing(static_cast<size_t>(remaining - 4 * LargeStackRunner::MinStackRoom));
        nearLimit = RoomAfterUsing(static_cast<size_t>(remaining - LargeStackRunner::MinStackRoom / 2));
    });

    EXPECT_TRUE(withRoom.hasRoom);
    EXPECT_FALSE(withRoom.below);
    EXPECT_FALSE(nearLimit.hasRoom);
    EXPECT_TRUE(nearLimit.below);
}

TEST(LargeStackRunnerTest, IsStackBelowSaysNoUntilTheLimitIsResolved) {
    bool beforeResolving = true;
    bool afterResolving = false;
    std::thread fresh([&] {
        constexpr int64_t kAll = std::numeric_limits<int64_t>::max();
        beforeResolving = LargeStackRunner::IsStackBelow(kAll);
        LargeStackRunner::StackRemaining();
        afterResolving = LargeStackRunner::IsStackBelow(kAll);
    });
    fresh.join();

    EXPECT_FALSE(beforeResolving);
    EXPECT_TRUE(afterResolving);
}

TEST(LargeStackRunnerTest, AFinishedJobLeavesNothingOnTheHelpersStack) {
    uintptr_t mark = 0;
    size_t leftOver = kMarkBytes;
    RunOnHelper([&] { mark = LeaveMarkBelow(); });
    RunOnHelper([&] { leftOver = NonZeroBytesAt(mark, kMarkBytes); });

    EXPECT_EQ(leftOver, 0u);
}

// Cases that need a process in which no helper has been started yet.
class LargeStackRunnerFreshProcess : public ::testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// Each returns 0, or the number of the first check that failed.
int ScrubWithoutHelpers() {
    LargeStackRunner::ScrubIdleHelpers();
    if (LargeStackRunner::HelperCount() != 0) return 1;
    return LargeStackRunner::JobsServed(1) == 0 ? 0 : 2;
}

int ScrubWithTwoHelpers() {
    RunAtLevel(2, [] {});
    if (LargeStackRunner::JobsServed(1) != 1 || LargeStackRunner::JobsServed(2) != 1) return 1;
    LargeStackRunner::ScrubIdleHelpers();
    if (LargeStackRunner::JobsServed(1) != 2 || LargeStackRunner::JobsServed(2) != 2) return 2;
    if (LargeStackRunner::HelperCount() != 2) return 3;
    // On a helper the scrub does nothing: only the job that asks for it runs.
    RunOnHelper([] { LargeStackRunner::ScrubIdleHelpers(); });
    if (LargeStackRunner::JobsServed(1) != 3 || LargeStackRunner::JobsServed(2) != 2) return 4;
    return 0;
}

int StartFailureThenRetry() {
    LargeStackRunner::FailHelperStartsForTesting(true);
    std::function<void()> nothing = [] {};
    try {
        LargeStackRunner::Run(nothing);
        return 1;
    } catch (const OutOfMemoryException& e) {
        if (e.Message() != "The deep script stack thread could not be started.") return 2;
    }
    if (LargeStackRunner::HelperCount() != 0) return 3;
    LargeStackRunner::FailHelperStartsForTesting(false);
    LargeStackRunner::Run(nothing);
    if (LargeStackRunner::HelperCount() != 1) return 4;
    return LargeStackRunner::JobsServed(1) == 1 ? 0 : 5;
}

TEST_F(LargeStackRunnerFreshProcess, ScrubbingBeforeAnyHelperExistsDoesNothing) {
    EXPECT_EXIT(std::exit(ScrubWithoutHelpers()), testing::ExitedWithCode(0), "");
}

TEST_F(LargeStackRunnerFreshProcess, ScrubbingRunsOneJobOnEachExistingHelperAndStartsNone) {
    EXPECT_EXIT(std::exit(ScrubWithTwoHelpers()), testing::ExitedWithCode(0), "");
}

TEST_F(LargeStackRunnerFreshProcess, AHelperThatCannotStartIsTriedAgainNextTime) {
    EXPECT_EXIT(std::exit(StartFailureThenRetry()), testing::ExitedWithCode(0), "");
}

}  // namespace
