// The AVM1 timing accounts: per-function calls, total and self time, per-action counts, the
// switch that leaves them empty, and Reset.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "avm1/interpreter/Avm1Profiler.h"
#include "tests/avm1/actions/ActionMachine.h"

namespace Avm1CallTimingTest {

using Avm1ActionsTest::ActionMachine;

namespace {

// The accounts are process-wide: each test starts them empty with the switch as it asks,
// and leaves them as it found them.
class TimingSwitch {
public:
    explicit TimingSwitch(bool on) : saved_(Avm1Profiler::enabled) {
        Avm1Profiler::enabled = on;
        Avm1Profiler::Reset();
    }
    ~TimingSwitch() {
        Avm1Profiler::enabled = saved_;
        Avm1Profiler::Reset();
    }
    TimingSwitch(const TimingSwitch&) = delete;
    TimingSwitch& operator=(const TimingSwitch&) = delete;

private:
    bool saved_;
};

// outer(n) calls inner twice; the frame calls outer five times in a loop.
constexpr const char* NestedCallsMovie = R"(
    DefineFunction "inner" ("v") innerEnd
      Push "v"
      GetVariable
      Push 2
      Multiply
      Return
    innerEnd:
    DefineFunction "outer" ("n") outerEnd
      Push "n"
      GetVariable
      Push 1, "inner"
      CallFunction
      Push "n"
      GetVariable
      Push 1
      Add2
      Push 1, "inner"
      CallFunction
      Add2
      Trace
    outerEnd:
    Push "i", 0
    SetVariable
  loop:
    Push "i"
    GetVariable
    Push 1, "outer"
    CallFunction
    Pop
    Push "i", "i"
    GetVariable
    Increment
    SetVariable
    Push "i"
    GetVariable
    Push 5
    Less2
    If loop
)";

constexpr uint8_t CallFunctionCode = 0x3D;
constexpr uint8_t TraceCode = 0x26;

// The entry of the script function of that name (keys are "name@offset").
const Avm1Profiler::Entry* EntryOf(const std::u16string& name) {
    for (const auto& entry : Avm1Profiler::Entries())
        if (entry->key.rfind(name + u"@", 0) == 0) return entry.get();
    return nullptr;
}

const std::vector<std::string> NestedCallsTraces = {"2", "6", "10", "14", "18"};

}  // namespace

TEST(Avm1CallTiming, CountsCallsAndSplitsSelfTimeFromCallees) {
    TimingSwitch timing(true);
    ActionMachine machine(7);
    EXPECT_EQ(machine.Run(NestedCallsMovie), NestedCallsTraces) << "timing changes no result";
    const Avm1Profiler::Entry* outer = EntryOf(u"outer");
    const Avm1Profiler::Entry* inner = EntryOf(u"inner");
    ASSERT_NE(outer, nullptr);
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(outer->calls, 5);
    EXPECT_EQ(inner->calls, 10);
    EXPECT_GE(outer->selfNs, 0);
    EXPECT_GE(inner->selfNs, 0);
    EXPECT_LE(outer->selfNs, outer->totalNs);
    EXPECT_EQ(inner->selfNs, inner->totalNs) << "inner calls nothing";
    EXPECT_LE(inner->totalNs, outer->totalNs);
    EXPECT_EQ(Avm1Profiler::Depth(), 0);
    EXPECT_EQ(Avm1Profiler::ActionCount(CallFunctionCode), 15);
    EXPECT_EQ(Avm1Profiler::ActionCount(TraceCode), 5);
    EXPECT_GE(Avm1Profiler::ActionNanoseconds(CallFunctionCode), 0);
}

TEST(Avm1CallTiming, SwitchedOffRecordsNothing) {
    TimingSwitch timing(false);
    ActionMachine machine(7);
    EXPECT_EQ(machine.Run(NestedCallsMovie), NestedCallsTraces);
    EXPECT_TRUE(Avm1Profiler::Entries().empty());
    EXPECT_EQ(Avm1Profiler::ActionCount(CallFunctionCode), 0);
    EXPECT_EQ(Avm1Profiler::ActionCount(TraceCode), 0);
}

TEST(Avm1CallTiming, ResetEmptiesTheAccountsAndTheNextCallStartsAFreshEntry) {
    TimingSwitch timing(true);
    ActionMachine machine(7);
    machine.Run(NestedCallsMovie);
    ASSERT_NE(EntryOf(u"outer"), nullptr);
    Avm1Profiler::Reset();
    EXPECT_TRUE(Avm1Profiler::Entries().empty());
    EXPECT_EQ(EntryOf(u"outer"), nullptr);
    EXPECT_EQ(Avm1Profiler::ActionCount(CallFunctionCode), 0);
    EXPECT_EQ(Avm1Profiler::ActionNanoseconds(CallFunctionCode), 0);
    machine.Run(NestedCallsMovie);
    ASSERT_NE(EntryOf(u"outer"), nullptr);
    EXPECT_EQ(EntryOf(u"outer")->calls, 5) << "counted from zero again";
    EXPECT_EQ(Avm1Profiler::ActionCount(CallFunctionCode), 15);
}

TEST(Avm1CallTiming, ACallEndedByAThrowIsStillAccounted) {
    TimingSwitch timing(true);
    ActionMachine machine(7);
    machine.Run(R"(
        DefineFunction "boom" () boomEnd
          Push "thrown"
          Throw
        boomEnd:
        Push 0, "boom"
        CallFunction
        Push "not reached"
        Trace
    )");
    const Avm1Profiler::Entry* boom = EntryOf(u"boom");
    ASSERT_NE(boom, nullptr);
    EXPECT_EQ(boom->calls, 1);
    EXPECT_EQ(Avm1Profiler::Depth(), 0) << "the call's level was left";
}

TEST(Avm1CallTiming, SelfTimeLeavesOutNestedCallsUpToTheDepthLimit) {
    TimingSwitch timing(true);
    // f takes 10 ms and calls g for 3 ms of them.
    Avm1Profiler::Enter();
    Avm1Profiler::Enter();
    Avm1Profiler::Leave(u"g", 3'000'000, 2);
    Avm1Profiler::Leave(u"f", 10'000'000, 5);
    const Avm1Profiler::Entry* f = Avm1Profiler::Find(u"f");
    const Avm1Profiler::Entry* g = Avm1Profiler::Find(u"g");
    ASSERT_NE(f, nullptr);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(f->totalNs, 10'000'000);
    EXPECT_EQ(f->selfNs, 7'000'000);
    EXPECT_EQ(f->allocations, 5);
    EXPECT_EQ(f->selfAllocations, 3);
    EXPECT_EQ(g->totalNs, 3'000'000);
    EXPECT_EQ(g->selfNs, 3'000'000);
    EXPECT_EQ(g->selfAllocations, 2);

    // Recursion past the depth limit: every level counts, but levels beyond the limit keep
    // their children's time in their self time.
    Avm1Profiler::Reset();
    const int32_t levels = Avm1Profiler::MaxDepth + 10;
    for (int32_t i = 0; i < levels; ++i) Avm1Profiler::Enter();
    for (int32_t i = 0; i < levels; ++i) Avm1Profiler::Leave(u"r", i + 1, 0);
    const Avm1Profiler::Entry* r = Avm1Profiler::Find(u"r");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->calls, levels);
    const int64_t total = static_cast<int64_t>(levels) * (levels + 1) / 2;
    EXPECT_EQ(r->totalNs, total);
    // The level at depth d takes levels - d and its child one less, so a level whose child
    // was recorded keeps 1; the levels beyond the limit (the innermost among them) keep all.
    int64_t expectedSelf = 0;
    for (int32_t depth = 0; depth < levels; ++depth) {
        const int64_t elapsed = levels - depth;
        const bool childRecorded = depth < Avm1Profiler::MaxDepth && depth + 1 < levels;
        expectedSelf += childRecorded ? elapsed - (elapsed - 1) : elapsed;
    }
    EXPECT_EQ(r->selfNs, expectedSelf);
    EXPECT_EQ(Avm1Profiler::Depth(), 0);
}

}  // namespace Avm1CallTimingTest
