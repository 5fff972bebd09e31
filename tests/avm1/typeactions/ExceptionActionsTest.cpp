// throw, try/catch/finally and with: blocks run inside the frame that holds them, thrown
// values travel through natives, finally blocks run after returns and exceptions, and
// malformed records are contained.

#include <gtest/gtest.h>

#include <stdexcept>

#include "avm1/builtins/Avm1Builtins.h"
#include "avm1/interpreter/Avm1ThrownException.h"
#include "base/core/Exception.h"
#include "tests/avm1/typeactions/TypeActionsFixture.h"

namespace Avm1TypeActionsTest {

namespace {

// _global.natives with getters that act as the natives of a script would: "boom" throws
// its script value, "broken" fails natively, "ret1" and "ret2" end the running frame as
// Return does, with 1 and 2.
void InstallNatives(ActionMachine& machine) {
    Avm1Context* context = machine.context.Get();
    Avm1Object* natives = PutGlobal(machine, u"natives", Avm1Object::Create());
    auto define = [&](const std::u16string& name, Avm1Native body) {
        natives->DefineAccessor(name, Avm1Builtins::CreateNativeFunction(context, name, std::move(body)), nullptr, context);
    };
    define(u"boom", [](Avm1Context*, const Avm1Value&, const std::vector<Avm1Value>&) -> Avm1Value {
        throw Avm1ThrownException(Avm1Value::FromString(u"from native"));
    });
    define(u"broken", [](Avm1Context*, const Avm1Value&, const std::vector<Avm1Value>&) -> Avm1Value {
        throw InvalidOperationException("native failure");
    });
    Avm1Interpreter* interpreter = machine.interpreter.Get();
    for (int32_t value : {1, 2}) {
        define(u"ret" + std::u16string(1, static_cast<char16_t>(u'0' + value)),
               [interpreter, value](Avm1Context*, const Avm1Value&, const std::vector<Avm1Value>&) {
                   Avm1Frame* frame = interpreter->CurrentFrame();
                   frame->returnValue = Avm1Value::FromNumber(value);
                   frame->halted = 1;
                   return Avm1Value::Undefined();
               });
    }
}

// Reads the native member: the getter runs inside the block.
std::string Call(const char* name) { return std::string("Push \"natives\"\nGetVariable\nPush \"") + name + "\"\nGetMember\nPop\n"; }

// Runs the text as a frame of the root and answers the frame's return value.
Avm1Value RunForReturn(ActionMachine& machine, const std::string& text) {
    SwfByteBlock block = std::make_shared<const std::vector<uint8_t>>(TestSwf::ActionAssembler::Assemble(text));
    Avm1Frame* frame = Avm1Frame::Create();
    GcRoot<Avm1Frame> pin(frame);
    frame->code = block;
    frame->end = static_cast<int32_t>(block->size());
    frame->swfVersion = machine.context->GetSwfVersion();
    frame->sourceClip = machine.root;
    frame->targetClip = machine.root;
    frame->thisValue = Avm1Value::FromObject(machine.context->WrapDisplayObject(machine.root));
    frame->constantPool = machine.interpreter->CurrentConstantPool();
    frame->scopeChain = Avm1Interpreter::BuildClipScopeChain(machine.context.Get(), machine.root, nullptr);
    machine.traces.clear();
    machine.interpreter->Run(frame);
    return frame->halted ? frame->returnValue : Avm1Value::FromString(u"not returned");
}

}  // namespace

TEST(Avm1TryAction, CatchesAndBindsThrownValues) {
    ActionMachine machine(7);
    InstallNatives(machine);
    struct Row {
        std::string text;
        Lines expected;
    };
    const std::vector<Row> rows = {
        // The catch variable is assigned as SetVariable assigns: here on the running clip.
        {"Try \"e\" t c c\nPush 1\nThrow\nPush \"skipped\"\nTrace\nt:\nPush \"e\"\nGetVariable\nTrace\nc:\n"
         "Push \"after\"\nTrace\nPush \"_root.e\"\nGetVariable\nTrace",
         {"1", "after", "1"}},
        // Into a register.
        {"Try r2 t c c\nPush \"in r2\"\nThrow\nt:\nPush r2\nTrace\nc:", {"in r2"}},
        // Values of every kind are thrown as they are.
        {"Try r1 t c c\nPush undefined\nThrow\nt:\nPush r1\nTypeOf\nTrace\nc:\n"
         "Try r1 t2 c2 c2\nPush null\nThrow\nt2:\nPush r1\nTypeOf\nTrace\nc2:\n"
         "Try r1 t3 c3 c3\nPush \"m\", 5, 1\nInitObject\nThrow\nt3:\nPush r1\nPush \"m\"\nGetMember\nTrace\nc3:",
         {"undefined", "null", "5"}},
        // The catch block starts with the stack as it was at the Try.
        {"Push \"bottom\"\nTry \"e\" t c c\nPush 1, 2, 3, \"x\"\nThrow\nt:\nTrace\nc:\nPush \"empty\"\nTrace", {"bottom", "empty"}},
        // A try block that completes skips the catch block.
        {"Try \"e\" t c c\nPush \"try\"\nTrace\nt:\nPush \"catch\"\nTrace\nc:\nPush \"after\"\nTrace", {"try", "after"}},
        // Thrown by a native on the way: a getter read inside the block.
        {"Try \"e\" t c c\n" + Call("boom") + "Push \"skipped\"\nTrace\nt:\nPush \"e\"\nGetVariable\nTrace\nc:",
         {"from native"}},
        // An empty catch name binds nothing.
        {"Push \"e\", \"kept\"\nSetVariable\nTry \"\" t c c\nPush 9\nThrow\nt:\nPush \"e\"\nGetVariable\nTrace\nc:", {"kept"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(machine.Run(row.text), row.expected);
    }
    EXPECT_FALSE(machine.Reported("Uncaught"));
}

TEST(Avm1TryAction, FinallyBlocksRunOnEveryWayOut) {
    ActionMachine machine(7);
    const std::vector<std::pair<std::string, Lines>> rows = {
        // Normal completion of the try and of the catch block: the finally block inline.
        {"Try \"e\" t c f\nPush \"try\"\nTrace\nt:\nPush \"catch\"\nTrace\nc:\nPush \"finally\"\nTrace\nf:\nPush \"after\"\nTrace",
         {"try", "finally", "after"}},
        {"Try \"e\" t c f\nPush \"x\"\nThrow\nt:\nPush \"catch\"\nTrace\nc:\nPush \"finally\"\nTrace\nf:\nPush \"after\"\nTrace",
         {"catch", "finally", "after"}},
        // Without a catch block the exception goes on outward after the finally block.
        {"Try \"o\" ot oc oc\n"
         "Try \"e\" t t f\nPush \"inner\"\nThrow\nt:\nPush \"inner finally\"\nTrace\nf:\nPush \"skipped\"\nTrace\n"
         "ot:\nPush \"outer \"\nPush \"o\"\nGetVariable\nAdd2\nTrace\noc:",
         {"inner finally", "outer inner"}},
        // A throw in the catch block also leaves through the finally block.
        {"Try \"o\" ot oc oc\n"
         "Try \"e\" t c f\nPush 1\nThrow\nt:\nPush \"again\"\nThrow\nc:\nPush \"finally\"\nTrace\nf:\n"
         "ot:\nPush \"o\"\nGetVariable\nTrace\noc:",
         {"finally", "again"}},
        // A jump out of the try block skips the finally block.
        {"Try \"e\" t c f\nJump out\nt:\nPush \"catch\"\nTrace\nc:\nPush \"finally\"\nTrace\nf:\nout:\nPush \"out\"\nTrace",
         {"out"}},
        // Nested: the inner catch takes it, the outer catch block never runs.
        {"Try \"o\" ot oc of\n"
         "Try \"e\" t c c\nPush \"deep\"\nThrow\nt:\nPush \"inner caught\"\nTrace\nc:\n"
         "ot:\nPush \"outer caught\"\nTrace\noc:\nPush \"outer finally\"\nTrace\nof:",
         {"inner caught", "outer finally"}},
    };
    for (const auto& [text, expected] : rows) {
        SCOPED_TRACE(text);
        EXPECT_EQ(machine.Run(text), expected);
    }
    EXPECT_FALSE(machine.Reported("Uncaught"));
}

TEST(Avm1TryAction, FinallyAfterReturnKeepsOrReplacesTheValue) {
    ActionMachine machine(7);
    InstallNatives(machine);
    struct Row {
        std::string text;
        const char* returned;
        Lines expected;
    };
    const std::vector<Row> rows = {
        // try { return 1 } finally { trace }: the finally block runs, 1 is returned.
        {"Try \"e\" t t f\n" + Call("ret1") + "Push \"skipped\"\nTrace\nt:\nPush \"finally\"\nTrace\nf:\nPush \"after\"\nTrace",
         "1", {"finally"}},
        // try { return 1 } finally { return 2 }.
        {"Try \"e\" t t f\n" + Call("ret1") + "t:\n" + Call("ret2") + "f:", "2", {}},
        // try { throw } finally { return 2 }: the exception is gone.
        {"Try \"e\" t t f\nPush \"lost\"\nThrow\nt:\n" + Call("ret2") + "f:", "2", {}},
        // A return in the catch block.
        {"Try \"e\" t c f\nPush 0\nThrow\nt:\n" + Call("ret1") + "c:\nPush \"finally\"\nTrace\nf:", "1", {"finally"}},
        // Without a finally block the frame just stops.
        {"Try \"e\" t t t\n" + Call("ret1") + "t:\nPush \"after\"\nTrace", "1", {}},
        // A return inside a With block ends the frame.
        {"Push \"natives\"\nGetVariable\nWith w\n" + Call("ret2") + "Push \"skipped\"\nTrace\nw:\nPush \"after\"\nTrace", "2",
         {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        const Avm1Value returned = RunForReturn(machine, row.text);
        EXPECT_EQ(Utf16ToUtf8(Avm1Value::ToString(returned, machine.context.Get())), row.returned);
        EXPECT_EQ(machine.traces, row.expected);
    }
}

TEST(Avm1TryAction, UncaughtAndNativeFailuresPassThrough) {
    ActionMachine machine(7);
    InstallNatives(machine);
    EXPECT_EQ(machine.Run("Push \"before\"\nTrace\nPush \"boom\"\nThrow\nPush \"after\"\nTrace"),
              (Lines{"before", "Warning: Uncaught exception, boom"}));
    EXPECT_TRUE(machine.Reported("Uncaught ActionScript exception: boom"));
    // The next block runs as usual.
    EXPECT_EQ(machine.Run("Push \"next\"\nTrace"), Lines{"next"});
    // A native failure is no script exception: neither catch nor finally runs.
    EXPECT_EQ(machine.Run("Try \"e\" t c f\n" + Call("broken") + "t:\nPush \"catch\"\nTrace\nc:\nPush \"finally\"\nTrace\nf:"),
              Lines{});
    EXPECT_TRUE(machine.Reported("native failure"));
    const Avm1ThrownException thrown(Avm1Value::FromNumber(1));
    EXPECT_STREQ(thrown.what(), "ActionScript exception");
    EXPECT_STREQ(thrown.TypeName(), "Avm1ThrownException");
}

TEST(Avm1TryAction, CatchingIntoThisFollowsTheVersionRules) {
    for (int32_t version : {6, 7}) {
        SCOPED_TRACE("SWF " + std::to_string(version));
        ActionMachine machine(version);
        // THIS is `this` in SWF 6; in SWF 7 it is an ordinary variable.
        EXPECT_EQ(machine.Run("Try \"THIS\" t c c\nPush \"thrown\"\nThrow\nt:\nPush 0\nPop\nc:\n"
                              "Push \"this\"\nGetVariable\nTrace\nPush \"THIS\"\nGetVariable\nTrace"),
                  version == 6 ? (Lines{"thrown", "thrown"}) : (Lines{"_level0", "thrown"}));
    }
}

TEST(Avm1TryAction, MalformedRecordsAreContained) {
    struct Row {
        std::string text;
        const char* message;
        Lines expected;
    };
    const std::vector<Row> rows = {
        // Too short: the blocks after it run as ordinary code.
        {"Action 0x8F 00 01 00\nPush \"ordinary\"\nTrace", "Try payload is missing its flags, sizes, or catch binding.",
         {"ordinary"}},
        {"Action 0x8F 00 00 00 00 00 00 00 41 42\nPush \"ordinary\"\nTrace",
         "Try payload has an unterminated catch variable name.", {"ordinary"}},
        // Blocks past the end of the buffer: nothing of the construct runs.
        {"Action 0x8F 01 10 00 10 00 00 00 00\nPush \"never\"\nTrace",
         "Try payload declares nested blocks past the end of its action buffer.", {}},
        {"Action 0x8F 03 ff ff ff ff ff ff 00\nPush \"never\"\nTrace",
         "Try payload declares nested blocks past the end of its action buffer.", {}},
        // With too short: nothing is popped and its block runs as ordinary code.
        {"Push \"left\"\nAction 0x94 05\nPush \"ordinary\"\nTrace\nTrace", "With payload is missing its block size.",
         {"ordinary", "left"}},
        // With past the end: the block is cut at the end of the buffer.
        {"Push 0\nInitObject\nAction 0x94 ff 7f\nPush \"inside\"\nTrace", nullptr, {"inside"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        ActionMachine machine(7);
        EXPECT_EQ(machine.Run(row.text), row.expected);
        if (row.message) EXPECT_TRUE(machine.Reported(row.message));
        EXPECT_FALSE(machine.Reported("Uncaught"));
    }
}

TEST(Avm1TryAction, TheDeepestNestingTheSizesAllowRuns) {
    // Try records with a finally block of one Trace, each try block holding the next, as
    // deep as 16-bit block sizes go: every finally block runs, innermost first.
    constexpr int32_t RecordSize = 11 + 1;
    constexpr int32_t Depth = 5400;
    const std::vector<uint8_t> inner = TestSwf::ActionAssembler::AssembleBody("Push \"deep\"\nTrace");
    std::vector<uint8_t> bytes;
    for (int32_t level = 0; level < Depth; ++level) {
        const int32_t size = (Depth - 1 - level) * RecordSize + static_cast<int32_t>(inner.size());
        // Flags (finally only), try size, catch size, finally size (one Trace), an empty name.
        bytes.insert(bytes.end(), {0x8F, 8, 0, 0x02, static_cast<uint8_t>(size), static_cast<uint8_t>(size >> 8), 0, 0, 1,
                                   0, 0});
    }
    bytes.insert(bytes.end(), inner.begin(), inner.end());
    // Each finally block traces the then empty stack.
    bytes.insert(bytes.end(), static_cast<size_t>(Depth), 0x26);
    bytes.push_back(0);
    ActionMachine machine(7);
    const Lines traced = machine.RunBytes(bytes);
    ASSERT_EQ(traced.size(), static_cast<size_t>(Depth) + 1);
    EXPECT_EQ(traced[0], "deep");
    EXPECT_EQ(traced[1], "undefined");
    EXPECT_EQ(machine.IssueCount(), 0u);
}

TEST(Avm1WithAction, ScopesOnObjectsPrimitivesAndClips) {
    ActionMachine machine(7);
    Avm1Object* object = PutGlobal(machine, u"obj", Avm1Object::Create());
    object->SetOwnMember(u"x", Avm1Value::FromString(u"obj.x"));
    MovieClip* clip = GcNew<MovieClip>(nullptr, nullptr);
    clip->SetName(u"a");
    machine.root->PlaceChildAtDepth(clip, 1);
    const std::vector<std::pair<std::string, Lines>> rows = {
        // Reads and writes of names the object has go to the object.
        {"Push \"x\", \"root.x\"\nSetVariable\nPush \"obj\"\nGetVariable\nWith w\nPush \"x\"\nGetVariable\nTrace\n"
         "Push \"x\", \"set in with\"\nSetVariable\nw:\nPush \"x\"\nGetVariable\nTrace\nPush \"obj.x\"\nGetVariable\nTrace",
         {"obj.x", "root.x", "set in with"}},
        // Undefined and null skip the block.
        {"Push undefined\nWith w\nPush \"skipped\"\nTrace\nw:\nPush null\nWith w2\nPush \"skipped\"\nTrace\nw2:\n"
         "Push \"after\"\nTrace",
         {"after"}},
        // A primitive is seen through its wrapper.
        {"Push \"abc\"\nWith w\nPush \"length\"\nGetVariable\nTrace\nw:", {"3"}},
        // A clip scope: its variables and properties.
        {"Push \"a.v\", \"on a\"\nSetVariable\nPush \"a\"\nGetVariable\nWith w\nPush \"v\"\nGetVariable\nTrace\n"
         "Push \"_name\"\nGetVariable\nTrace\nw:",
         {"on a", "a"}},
        // A jump out of the block continues at its target, without the scope.
        {"Push \"obj\"\nGetVariable\nWith w\nJump out\nw:\nPush \"skipped\"\nTrace\nout:\nPush \"x\"\nGetVariable\nTrace",
         {"root.x"}},
        // A throw out of the block takes the scope with it.
        {"Try \"e\" t c c\nPush \"obj\"\nGetVariable\nWith w\nPush 1\nThrow\nw:\nt:\nPush \"x\"\nGetVariable\nTrace\nc:",
         {"root.x"}},
    };
    for (const auto& [text, expected] : rows) {
        SCOPED_TRACE(text);
        EXPECT_EQ(machine.Run(text), expected);
    }
}

TEST(Avm1WithAction, TheFourteenthNestedBlockIsSkipped) {
    ActionMachine machine(7);
    std::string text;
    for (int32_t level = 1; level <= 14; ++level) {
        const std::string name = "v" + std::to_string(level);
        text += "Push \"" + name + "\", \"level " + std::to_string(level) + "\", 1\nInitObject\nWith end" +
                std::to_string(level) + "\nPush \"" + name + "\"\nGetVariable\nTrace\n";
    }
    for (int32_t level = 14; level >= 1; --level) text += "end" + std::to_string(level) + ":\n";
    const Lines traced = machine.Run(text);
    ASSERT_EQ(traced.size(), 13u);
    EXPECT_EQ(traced.front(), "level 1");
    EXPECT_EQ(traced.back(), "level 13");
}

}  // namespace Avm1TypeActionsTest
