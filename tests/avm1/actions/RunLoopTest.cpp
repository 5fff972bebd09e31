// The run loop over good and bad byte code, the stack and branch actions, ConstantPool and
// Push: results by trace, problems by their reports; nothing crashes or hangs.

#include <gtest/gtest.h>

#include "tests/avm1/actions/ActionMachine.h"

namespace Avm1ActionsTest {

TEST(Avm1StackActions, RearrangeStoreAndBranch) {
    RunTraceCases({
        {5, "Push 1, 2\nPop\nTrace", {"1"}},
        {5, "Pop\nPushDuplicate\nTrace\nTrace", {"undefined", "undefined"}},
        {5, "Push \"a\"\nPushDuplicate\nAdd2\nTrace", {"aa"}},
        {5, "Push \"x\"\nStackSwap\nTrace\nTrace", {"undefined", "x"}},
        {5, "Push 1, 2\nStackSwap\nTrace\nTrace", {"1", "2"}},
        {5, "Push 5\nStoreRegister 3\nPop\nPush r3\nTrace", {"5"}},
        {5, "Push 5\nStoreRegister 4\nPush r4\nTrace", {"undefined"}},
        {5, "StoreRegister 0\nTrace\nPush r0\nTrace", {"undefined", "undefined"}},
        {5, "Push \"a\"\nJump skip\nTrace\nskip:\nPush \"b\"\nTrace", {"b"}},
        {7, "Push \"0\"\nIf yes\nPush \"no\"\nTrace\nyes:", {}},
        {6, "Push \"0\"\nIf yes\nPush \"no\"\nTrace\nyes:", {"no"}},
        {7, "Push \"\"\nIf yes\nPush \"no\"\nTrace\nyes:", {"no"}},
        // A counting loop: 0, 1, 2 through a backward jump.
        {6, "Push 0\nloop:\nPushDuplicate\nTrace\nIncrement\nPushDuplicate\nPush 3\nLess2\nIf loop", {"0", "1", "2"}},
    });
}

TEST(Avm1PushRecords, EveryValueTypeAndTheConstantPool) {
    RunTraceCases({
        {6, "Push \"s\", 1.5f, null, undefined, true, false, 2.25, -7\nTrace\nTrace\nTrace\nTrace\nTrace\nTrace\nTrace\nTrace",
         {"-7", "2.25", "false", "true", "undefined", "null", "1.5", "s"}},
        {6, "ConstantPool \"zero\" \"one\"\nPush c1, c0\nTrace\nTrace", {"zero", "one"}},
        {6, "ConstantPool \"zero\"\nPush cc0\nTrace", {"zero"}},
        // integer -1, boolean 7, the double 1.0 written high word first
        {6, "Bytes 96 10 00 07 FF FF FF FF 05 07 06 00 00 F0 3F 00 00 00 00\nTrace\nTrace\nTrace", {"1", "true", "-1"}},
        {5, "Push \"\xE9\"\nCharToAscii\nTrace", {"233"}},
    });
}

TEST(Avm1PushRecords, MalformedRecordsWarnAndLeaveTheStack) {
    struct Case {
        const char* text;
        std::vector<std::string> traces;
        const char* report;
    };
    const std::vector<Case> cases = {
        {"ConstantPool\nPush c0\nTrace", {"undefined"}, "Constant pool index 0 is out of range."},
        {"ConstantPool \"a\"\nBytes 88 01 00 00\nPush c0\nTrace", {"a"}, "ConstantPool payload is missing its entry count."},
        {"Bytes 88 04 00 03 00 61 00\nPush 1\nTrace", {"1"}, "ConstantPool declares 3 strings in only 2 bytes."},
        {"ConstantPool \"old\"\nBytes 88 06 00 03 00 61 00 62 63\nPush c0\nTrace", {"old"},
         "ConstantPool string 1 is not null-terminated."},
        {"Push \"below\"\nBytes 96 08 00 07 01 00 00 00 07 02 00\nTrace\nTrace", {"below", "undefined"},
         "Push value 7 is truncated; the entire action was ignored."},
        {"Bytes 96 0B 00 07 01 00 00 00 07 02 00 00 00 0A\nTrace", {"undefined"},
         "Push encountered unknown value type 10; the rest of the record was skipped."},
        {"Push 2\nStoreRegister 2\nPop\nPush r2, r4\nTrace\nTrace", {"undefined", "2"}, nullptr},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.text);
        ActionMachine machine(6);
        EXPECT_EQ(machine.Run(row.text), row.traces);
        if (row.report) EXPECT_TRUE(machine.Reported(row.report)) << row.report;
    }
}

TEST(Avm1RunLoop, BadByteCodeEndsOrSkipsAsReported) {
    struct Case {
        std::vector<uint8_t> bytes;
        std::vector<std::string> traces;
        const char* report;
    };
    const std::vector<Case> cases = {
        // End stops the block; a block without End stops at its last record.
        {{0x00, 0x96, 0x02, 0x00, 0x08, 0x00, 0x26}, {}, nullptr},
        {{0x96, 0x05, 0x00, 0x07, 0x01, 0x00, 0x00, 0x00, 0x26}, {"1"}, nullptr},
        // A header cut short ends silently; a payload past the end is reported and not run.
        {{0x96, 0x05, 0x00, 0x07, 0x01, 0x00, 0x00, 0x00, 0x26, 0x96, 0x02}, {"1"}, nullptr},
        {{0x96, 0x09, 0x00, 0x07, 0x01, 0x00, 0x00, 0x00, 0x26}, {}, "Action 0x96 at 0 declares a body past the end of its block."},
        // Jumps: to exactly the end is a normal end; beyond is reported.
        {{0x99, 0x02, 0x00, 0x00, 0x00}, {}, nullptr},
        {{0x99, 0x02, 0x00, 0x06, 0x00}, {}, "Action 0x99 at 0 jumped outside the bytecode buffer."},
        {{0x99, 0x02, 0x00, 0x00, 0x80}, {}, "Action 0x99 at 0 jumped outside the bytecode buffer."},
        // Short payloads of Jump, If and StoreRegister.
        {{0x96, 0x02, 0x00, 0x05, 0x01, 0x9D, 0x01, 0x00, 0x00, 0x26}, {"true"}, "If has a 1-byte payload; at least 2 bytes are required."},
        {{0x87, 0x00, 0x00}, {}, "StoreRegister has a 0-byte payload; at least 1 bytes are required."},
        // Undefined codes are reported at information level and skipped.
        {{0x2D, 0x96, 0x02, 0x00, 0x08, 0x00}, {}, "Undefined AVM1 action 0x2D at offset 0 was skipped, as Zarad Uzevad skips it."},
        {{0x96, 0x02, 0x00, 0x05, 0x00, 0x82, 0x01, 0x00, 0x00, 0x26}, {"false"},
         "Undefined AVM1 action 0x82 at offset 5 was skipped"},
        // Pop of an empty stack is undefined.
        {{0x17, 0x26}, {"undefined"}, nullptr},
    };
    for (const Case& row : cases) {
        ActionMachine machine(6);
        EXPECT_EQ(machine.RunBytes(row.bytes), row.traces);
        if (row.report) {
            EXPECT_TRUE(machine.Reported(row.report)) << row.report;
        } else {
            EXPECT_EQ(machine.IssueCount(), 0u);
        }
    }
}

TEST(Avm1RunLoop, AnEndlessLoopHaltsAtTheScriptTimeLimit) {
    ActionMachine machine(6);
    machine.context->scriptTimeoutSeconds = 0;
    EXPECT_EQ(machine.Run("loop:\nJump loop"), std::vector<std::string>{});
    EXPECT_TRUE(machine.interpreter->IsHalted());
    EXPECT_TRUE(machine.Reported("Script '[timeline]' exceeded the movie's 0-second ScriptLimits timeout at action offset 0"));
    EXPECT_TRUE(machine.Reported("and AVM1 was halted."));
    // Halted for good: later blocks run nothing.
    EXPECT_EQ(machine.Run("Push 1\nTrace"), std::vector<std::string>{});
    EXPECT_EQ(machine.interpreter->UpdateDepth(), 0);
}

TEST(Avm1RunLoop, AClockThatRunsPastTheLimitHaltsTheLoop) {
    ActionMachine machine(6);
    double now = 0;
    machine.context->wallClock = [&now] { return now += 1.0; };
    machine.context->scriptTimeoutSeconds = 1;
    machine.Run("loop:\nJump loop");
    EXPECT_TRUE(machine.interpreter->IsHalted()) << "1000 ms pass within 2000 time checks";
}

TEST(Avm1RunLoop, TheStackGrowsAndEachBlockStartsClean) {
    ActionMachine machine(6);
    // 100 values outgrow the first 64 entries.
    std::string text;
    for (int i = 0; i < 100; ++i) text += "Push " + std::to_string(i) + "\n";
    text += "Trace";
    EXPECT_EQ(machine.Run(text), (std::vector<std::string>{"99"}));
    machine.interpreter->StartMovieFrame();
    EXPECT_EQ(machine.Run("Trace"), (std::vector<std::string>{"undefined"}));
    EXPECT_EQ(machine.interpreter->ExecutionState()->inUse, 0);
}

TEST(Avm1RunLoop, NestedBlocksRunOnTheirOwnStackUpToTheRecursionLimit) {
    ActionMachine machine(6);
    machine.context->maxRecursionDepth = 5;
    // StopSounds reaches the host, which here runs the block again, as a clip event would.
    const SwfByteBlock block = std::make_shared<const std::vector<uint8_t>>(
        TestSwf::ActionAssembler::Assemble("Push \"keep\", \"junk\"\nStopSounds\nPop\nTrace"));
    machine.context->stopAllSounds = [&machine, &block] {
        machine.interpreter->ExecuteOnLargeStack(block, machine.root, nullptr);
    };
    machine.interpreter->ExecuteOnLargeStack(block, machine.root, nullptr);
    EXPECT_EQ(machine.traces, std::vector<std::string>(5, "keep"));
    EXPECT_TRUE(machine.Reported("Nested script execution exceeded the movie's recursion limit (5); the block was "
                                 "abandoned. This usually means a clip event re-enters itself."));
    EXPECT_EQ(machine.interpreter->UpdateDepth(), 0);
    EXPECT_EQ(machine.interpreter->ExecutionState()->inUse, 0);
}

TEST(Avm1RunLoop, UncaughtAndNativeFailuresAreReportedNotThrown) {
    ActionMachine machine(6);
    machine.interpreter->ReportUncaughtException(Avm1Value::FromString(u"boom"));
    EXPECT_TRUE(machine.Reported("Uncaught ActionScript exception: boom"));
    EXPECT_EQ(machine.traces, (std::vector<std::string>{"Warning: Uncaught exception, boom"}));
    ActionMachine old(6);
    old.interpreter->ReportUncaughtException(Avm1Value::Undefined());
    EXPECT_EQ(old.traces, (std::vector<std::string>{"Warning: Uncaught exception, "}));
}

TEST(Avm1RunLoop, EmptyBlocksAndMissingClipsDoNothing) {
    ActionMachine machine(6);
    machine.interpreter->ExecuteOnLargeStack(nullptr, machine.root, nullptr);
    machine.interpreter->ExecuteOnLargeStack(std::make_shared<const std::vector<uint8_t>>(), machine.root, nullptr);
    machine.interpreter->ExecuteOnLargeStack(
        std::make_shared<const std::vector<uint8_t>>(TestSwf::ActionAssembler::Assemble("Push 1\nTrace")), nullptr,
        nullptr);
    EXPECT_TRUE(machine.traces.empty());
    EXPECT_EQ(machine.IssueCount(), 0u);
}

}  // namespace Avm1ActionsTest
