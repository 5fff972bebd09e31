// Decoded actions with their inline member caches and variable sites: every change that must
// invalidate a cached answer (members added, deleted or given attributes, prototypes swapped,
// getters, setters and watchers installed, scopes pushed, variables shadowed, clips replaced)
// is made between uses of the same action, and the traces must equal what a full lookup gives.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "avm1/display/Avm1DisplayObjectWrapper.h"
#include "avm1/interpreter/Avm1Interpreter.h"
#include "tests/avm1/actions/ActionMachine.h"

namespace Avm1DecodedCachesTest {

using Avm1ActionsTest::ActionMachine;

namespace {

using Lines = std::vector<std::string>;

// show(o) traces o.x through one GetMember action.
constexpr const char* ShowFunction = R"(
    DefineFunction "show" ("o") showEnd
      Push "o"
      GetVariable
      Push "x"
      GetMember
      Trace
    showEnd:
)";

// put(o, v) writes o.x through one SetMember action.
constexpr const char* PutFunction = R"(
    DefineFunction "put" ("o", "v") putEnd
      Push "o"
      GetVariable
      Push "x", "v"
      GetVariable
      SetMember
    putEnd:
)";

std::string CallWithVariable(const std::string& function, const std::string& variable) {
    return "Push \"" + variable + "\"\nGetVariable\nPush 1, \"" + function + "\"\nCallFunction\nPop\n";
}

std::string ShowTwice(const std::string& variable) {
    return CallWithVariable("show", variable) + CallWithVariable("show", variable);
}

std::string SetMemberText(const std::string& object, const std::string& member, const std::string& valueText) {
    return "Push \"" + object + "\"\nGetVariable\nPush \"" + member + "\"\n" + valueText + "\nSetMember\n";
}

std::string NewObject(const std::string& variable) { return "Push \"" + variable + "\", 0\nInitObject\nSetVariable\n"; }

std::string Put(const std::string& valueLiteral) {
    return "Push " + valueLiteral + ", \"o\"\nGetVariable\nPush 2, \"put\"\nCallFunction\nPop\n";
}

std::string TraceMember(const std::string& object, const std::string& member) {
    return "Push \"" + object + "\"\nGetVariable\nPush \"" + member + "\"\nGetMember\nTrace\n";
}

// Runs the same code buffer each time, so its decoded form and caches carry over.
class SameBlock {
public:
    SameBlock(ActionMachine& machine, const std::string& text)
        : machine_(machine),
          block_(std::make_shared<const std::vector<uint8_t>>(TestSwf::ActionAssembler::Assemble(text))) {}

    Lines Run() {
        machine_.traces.clear();
        machine_.interpreter->ExecuteOnLargeStack(block_, machine_.root, nullptr);
        return machine_.traces;
    }
    int64_t Hits() const {
        Avm1Interpreter::DecodedCode* decoded = machine_.interpreter->GetDecodedCode(block_);
        return decoded ? decoded->CacheHits() : 0;
    }

private:
    ActionMachine& machine_;
    SwfByteBlock block_;
};

MovieClip* PlaceNamedClip(ActionMachine& machine, const std::u16string& name, int32_t depth) {
    auto* clip = GcNew<MovieClip>(nullptr, nullptr);
    clip->SetName(name);
    machine.root->PlaceChildAtDepth(clip, depth);
    return clip;
}

}  // namespace

TEST(Avm1DecodedMemberCaches, InheritedReadsFollowEveryChangeOfTheChain) {
    std::string text = ShowFunction;
    text += "Push \"top\", \"x\", \"top\", 1\nInitObject\nSetVariable\n";
    text += "Push \"other\", \"x\", \"other\", 1\nInitObject\nSetVariable\n";
    text += NewObject("mid") + NewObject("o");
    text += SetMemberText("mid", "__proto__", "Push \"top\"\nGetVariable");
    text += SetMemberText("o", "__proto__", "Push \"mid\"\nGetVariable");
    text += ShowTwice("o");
    // A member added to the middle prototype changes its shape.
    text += SetMemberText("mid", "x", "Push \"mid\"") + ShowTwice("o");
    // An own member shadows, and deleting it uncovers the inherited one again.
    text += SetMemberText("o", "x", "Push \"own\"") + ShowTwice("o");
    text += "Push \"o\"\nGetVariable\nPush \"x\"\nDelete\nPop\n" + ShowTwice("o");
    text += "Push \"mid\"\nGetVariable\nPush \"x\"\nDelete\nPop\n" + ShowTwice("o");
    // The holder's value changes in place.
    text += SetMemberText("top", "x", "Push \"top2\"") + ShowTwice("o");
    // A prototype swapped, then __proto__ set back.
    text += SetMemberText("o", "__proto__", "Push \"other\"\nGetVariable") + ShowTwice("o");
    text += SetMemberText("o", "__proto__", "Push \"mid\"\nGetVariable") + ShowTwice("o");
    // A getter installed with addProperty on the holder.
    text += R"(
        Push null
        DefineFunction "" () gEnd
          Push "from getter"
          Return
        gEnd:
        Push "x", 3, "top"
        GetVariable
        Push "addProperty"
        CallMethod
        Pop
    )";
    text += ShowTwice("o");
    ActionMachine machine(7);
    SameBlock block(machine, text);
    EXPECT_EQ(block.Run(), (Lines{"top", "top", "mid", "mid", "own", "own", "mid", "mid", "top", "top", "top2", "top2",
                                  "other", "other", "top2", "top2", "from getter", "from getter"}));
    EXPECT_GT(block.Hits(), 0) << "the repeated reads went through the caches";
}

TEST(Avm1DecodedMemberCaches, OwnReadsSeeAttributesAndVersionHiding) {
    std::string text = ShowFunction;
    text += "Push \"o\", \"x\", 1, 1\nInitObject\nSetVariable\n" + ShowTwice("o");
    // Hidden from SWF 7 and above (version bit 0x1000 hides from 7), then shown again.
    text += "Push 4096, \"x\", \"o\"\nGetVariable\nPush 3, \"ASSetPropFlags\"\nCallFunction\nPop\n" + ShowTwice("o");
    text += "Push 4096, 0, \"x\", \"o\"\nGetVariable\nPush 4, \"ASSetPropFlags\"\nCallFunction\nPop\n" + ShowTwice("o");
    ActionMachine machine(7);
    SameBlock block(machine, text);
    const Lines traced = block.Run();
    ASSERT_EQ(traced.size(), 6u);
    EXPECT_EQ(traced[0], "1");
    EXPECT_EQ(traced[1], "1");
    EXPECT_EQ(traced[2], traced[3]) << "the cached read agrees with the full one";
    EXPECT_EQ(traced[4], "1");
    EXPECT_EQ(traced[5], "1");
}

TEST(Avm1DecodedMemberCaches, CachedWritesHonourReadOnlyWatchersAndSetters) {
    std::string text = PutFunction;
    text += "Push \"o\", \"x\", 0, 1\nInitObject\nSetVariable\n";
    text += Put("1") + Put("2") + TraceMember("o", "x");
    text += "Push 4, \"x\", \"o\"\nGetVariable\nPush 3, \"ASSetPropFlags\"\nCallFunction\nPop\n";
    text += Put("3") + TraceMember("o", "x");
    text += "Push 4, 0, \"x\", \"o\"\nGetVariable\nPush 4, \"ASSetPropFlags\"\nCallFunction\nPop\n";
    text += Put("4") + Put("5") + TraceMember("o", "x");
    text += R"(
        DefineFunction "" ("n", "old", "nv") wEnd
          Push "nv"
          GetVariable
          Push 10
          Multiply
          Return
        wEnd:
        Push "x", 2, "o"
        GetVariable
        Push "watch"
        CallMethod
        Pop
    )";
    text += Put("6") + TraceMember("o", "x");
    text += "Push \"x\", 1, \"o\"\nGetVariable\nPush \"unwatch\"\nCallMethod\nPop\n";
    text += Put("7") + Put("8") + TraceMember("o", "x");
    text += R"(
        DefineFunction "" ("v") sEnd
          Push "set "
          Push "v"
          GetVariable
          Add2
          Trace
        sEnd:
        DefineFunction "" () gEnd
          Push "got"
          Return
        gEnd:
        Push "x", 3, "o"
        GetVariable
        Push "addProperty"
        CallMethod
        Pop
    )";
    text += Put("9") + TraceMember("o", "x");
    ActionMachine machine(7);
    SameBlock block(machine, text);
    EXPECT_EQ(block.Run(), (Lines{"2", "2", "5", "60", "8", "set 9", "got"}));
    EXPECT_GT(block.Hits(), 0);
}

TEST(Avm1DecodedMemberCaches, MethodCallsFollowPrototypeChanges) {
    const std::string text = R"(
        DefineFunction "call" ("o") callEnd
          Push 0, "o"
          GetVariable
          Push "f"
          CallMethod
          Trace
        callEnd:
        Push "a", 0
        InitObject
        SetVariable
        Push "b", 0
        InitObject
        SetVariable
        Push "a"
        GetVariable
        Push "f"
        DefineFunction "" () aEnd
          Push "a.f"
          Return
        aEnd:
        SetMember
        Push "b"
        GetVariable
        Push "f"
        DefineFunction "" () bEnd
          Push "b.f"
          Return
        bEnd:
        SetMember
        Push "o", 0
        InitObject
        SetVariable
        Push "o"
        GetVariable
        Push "__proto__", "a"
        GetVariable
        SetMember
    )" + CallWithVariable("call", "o") + CallWithVariable("call", "o") +
                             SetMemberText("o", "__proto__", "Push \"b\"\nGetVariable") +
                             CallWithVariable("call", "o") + CallWithVariable("call", "o") +
                             SetMemberText("b", "f", "Push \"not a function\"") + CallWithVariable("call", "o");
    ActionMachine machine(7);
    SameBlock block(machine, text);
    EXPECT_EQ(block.Run(), (Lines{"a.f", "a.f", "b.f", "b.f", "undefined"}));
    EXPECT_GT(block.Hits(), 0);
}

TEST(Avm1DecodedVariableSites, ShadowingScopesAndWithBlocks) {
    const std::string text = R"(
        DefineFunction "read" () readEnd
          Push "v"
          GetVariable
          Trace
        readEnd:
        DefineFunction "within" ("w") withinEnd
          Push "w"
          GetVariable
          With wEnd
            Push "v"
            GetVariable
            Trace
          wEnd:
        withinEnd:
        Push "_global"
        GetVariable
        Push "v", "global"
        SetMember
        Push 0, "read"
        CallFunction
        Pop
        Push 0, "read"
        CallFunction
        Pop
        Push "v", "clip"
        SetVariable
        Push 0, "read"
        CallFunction
        Pop
        Push "v"
        Delete2
        Pop
        Push 0, "read"
        CallFunction
        Pop
        Push "w", 0
        InitObject
        SetVariable
    )" + CallWithVariable("within", "w") + CallWithVariable("within", "w") +
                             SetMemberText("w", "v", "Push \"with\"") + CallWithVariable("within", "w") +
                             CallWithVariable("within", "w") + "Push \"w\"\nGetVariable\nPush \"v\"\nDelete\nPop\n" +
                             CallWithVariable("within", "w");
    ActionMachine machine(7);
    SameBlock block(machine, text);
    EXPECT_EQ(block.Run(), (Lines{"global", "global", "clip", "global", "global", "global", "with", "with", "global"}));
    EXPECT_GT(block.Hits(), 0);
}

TEST(Avm1DecodedVariableSites, CallsByNameFollowRedefinitions) {
    const std::string text = R"(
        DefineFunction "f" () fEnd
          Push "first"
          Return
        fEnd:
        DefineFunction "run" () runEnd
          Push 0, "f"
          CallFunction
          Trace
        runEnd:
        Push 0, "run"
        CallFunction
        Pop
        Push 0, "run"
        CallFunction
        Pop
        Push "f"
        DefineFunction "" () gEnd
          Push "second"
          Return
        gEnd:
        SetVariable
        Push 0, "run"
        CallFunction
        Pop
        DefineFunction "run2" () run2End
          DefineFunction "f" () localEnd
            Push "local"
            Return
          localEnd:
          Push 0, "f"
          CallFunction
          Trace
        run2End:
        Push 0, "run2"
        CallFunction
        Pop
        Push 0, "run"
        CallFunction
        Pop
    )";
    ActionMachine machine(7);
    SameBlock block(machine, text);
    EXPECT_EQ(block.Run(), (Lines{"first", "first", "second", "local", "second"}));
}

TEST(Avm1DecodedVariableSites, SetVariableFollowsTheScopeThatHoldsTheName) {
    const std::string text = R"(
        DefineFunction "assign" ("w", "val") assignEnd
          Push "w"
          GetVariable
          With aEnd
            Push "x", "val"
            GetVariable
            SetVariable
          aEnd:
        assignEnd:
        DefineFunction "count" () countEnd
          Push "i", 0
          DefineLocal
        loop:
          Push "i", "i"
          GetVariable
          Increment
          SetVariable
          Push "i"
          GetVariable
          Push 3
          Less2
          If loop
          Push "i"
          GetVariable
          Trace
        countEnd:
        Push 0, "count"
        CallFunction
        Pop
        Push "w", "x", "start", 1
        InitObject
        SetVariable
        Push 1, "w"
        GetVariable
        Push 2, "assign"
        CallFunction
        Pop
        Push 2, "w"
        GetVariable
        Push 2, "assign"
        CallFunction
        Pop
        Push "w"
        GetVariable
        Push "x"
        GetMember
        Trace
        Push "w"
        GetVariable
        Push "x"
        Delete
        Pop
        Push 3, "w"
        GetVariable
        Push 2, "assign"
        CallFunction
        Pop
        Push "w"
        GetVariable
        Push "x"
        GetMember
        Trace
        Push "x"
        GetVariable
        Trace
    )";
    ActionMachine machine(7);
    SameBlock block(machine, text);
    EXPECT_EQ(block.Run(), (Lines{"3", "2", "undefined", "3"}));
}

TEST(Avm1DecodedVariableSites, ClipsPlacedRemovedAndReplacedUnderTheName) {
    ActionMachine machine(7);
    SameBlock absent(machine, "Push \"late\"\nGetVariable\nTypeOf\nTrace");
    EXPECT_EQ(absent.Run(), Lines{"undefined"});
    EXPECT_EQ(absent.Run(), Lines{"undefined"});
    const int64_t hitsBefore = absent.Hits();
    EXPECT_EQ(absent.Run(), Lines{"undefined"});
    EXPECT_GT(absent.Hits(), hitsBefore) << "the absent name was answered by its site";
    PlaceNamedClip(machine, u"late", 3);
    EXPECT_EQ(absent.Run(), Lines{"movieclip"});

    MovieClip* first = PlaceNamedClip(machine, u"kid", DisplayObject::ScriptDepthOffset + 1);
    machine.Run("Push \"kid\"\nGetVariable\nPush \"tag\", \"first\"\nSetMember");
    SameBlock read(machine, "Push \"kid\"\nGetVariable\nPush \"tag\"\nGetMember\nTrace");
    EXPECT_EQ(read.Run(), Lines{"first"});
    EXPECT_EQ(read.Run(), Lines{"first"});
    machine.Run("Push \"kid\"\nRemoveSprite");
    ASSERT_EQ(first->removed, 1);
    EXPECT_EQ(read.Run(), Lines{"undefined"});
    PlaceNamedClip(machine, u"kid", DisplayObject::ScriptDepthOffset + 1);
    machine.Run("Push \"kid\"\nGetVariable\nPush \"tag\", \"second\"\nSetMember");
    EXPECT_EQ(read.Run(), Lines{"second"});
    EXPECT_EQ(read.Run(), Lines{"second"});

    // A timeline variable of the name shadows nothing once set: own members win over children.
    machine.Run("Push \"late\", \"own\"\nSetVariable");
    EXPECT_EQ(absent.Run(), Lines{"string"});
}

TEST(Avm1DecodedVariableSites, OlderMoviesNeverFillASite) {
    ActionMachine machine(6);
    SameBlock block(machine, "Push \"_global\"\nGetVariable\nPush \"v\", 1\nSetMember\nPush \"v\"\nGetVariable\nTrace");
    EXPECT_EQ(block.Run(), Lines{"1"});
    EXPECT_EQ(block.Run(), Lines{"1"});
    EXPECT_EQ(block.Hits(), 0);
}

TEST(Avm1ClipHandlerTest, HasAnyMemberFollowsPrototypeChildrenAndOwnMembers) {
    ActionMachine machine(7);
    MovieClip* clip = PlaceNamedClip(machine, u"button", 5);
    auto* object = dynamic_cast<Avm1MovieClipObject*>(machine.context->WrapDisplayObject(clip));
    ASSERT_NE(object, nullptr);
    static const std::vector<std::u16string> handlers = {u"onPress", u"onRelease"};
    Avm1Context* context = machine.context.Get();
    EXPECT_FALSE(object->HasAnyMember(handlers, context));
    EXPECT_FALSE(object->HasAnyMember(handlers, context)) << "asked again while nothing changed";
    // A handler on the clips' prototype changes its member version.
    machine.Run("Push \"MovieClip\"\nGetVariable\nPush \"prototype\"\nGetMember\nPush \"onRelease\", 1\nSetMember");
    EXPECT_TRUE(object->HasAnyMember(handlers, context));
    machine.Run("Push \"MovieClip\"\nGetVariable\nPush \"prototype\"\nGetMember\nPush \"onRelease\"\nDelete\nPop");
    EXPECT_FALSE(object->HasAnyMember(handlers, context));
    // A child clip of a handler's name counts, as HasMember says.
    MovieClip* child = GcNew<MovieClip>(nullptr, nullptr);
    child->SetName(u"onPress");
    clip->PlaceChildAtDepth(child, 1);
    EXPECT_TRUE(object->HasAnyMember(handlers, context));
    clip->RemoveChild(child);
    EXPECT_FALSE(object->HasAnyMember(handlers, context));
    object->SetMember(u"onPress", Avm1Value::FromNumber(1), context);
    EXPECT_TRUE(object->HasAnyMember(handlers, context));
}

TEST(Avm1DecodedInput, MalformedRecordsRunAsTheRawStepReportsThem) {
    struct Row {
        const char* text;
        Lines traces;
        const char* report;
    };
    const std::vector<Row> rows = {
        // A Push whose payload passes the end of the block.
        {"Push 1\nTrace\nBytes 96 05 00 07 01", {"1"}, "Action 0x96 at 9 declares a body past the end of its block."},
        // An If too short to hold its branch leaves its condition on the stack.
        {"Push 5\nBytes 9D 01 00 00\nTrace", {"5"}, "If has a 1-byte payload; at least 2 bytes are required."},
        // A Push with an unknown value type does not decode; the raw handler reports it.
        {"Bytes 96 02 00 0B 00\nPush 2\nTrace", {"2"}, "Push encountered unknown value type 11"},
        // A branch into the middle of a Push: its string's byte 0x26 runs as Trace.
        {"Push true\nIf 4\nPush \"&\"\nTrace", {"undefined"}, nullptr},
        // A branch before the start of the buffer.
        {"Jump -100\nPush 1\nTrace", {}, "jumped outside the bytecode buffer."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        ActionMachine machine(7);
        SameBlock block(machine, row.text);
        // Twice: the second run finds the decoded (or undecodable) entries of the first.
        for (int pass = 0; pass < 2; ++pass) {
            EXPECT_EQ(block.Run(), row.traces);
            if (row.report) {
                EXPECT_TRUE(machine.Reported(row.report));
            }
        }
    }
}

}  // namespace Avm1DecodedCachesTest
