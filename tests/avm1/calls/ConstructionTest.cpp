// Methods called on objects and clips, `new` with script constructors, classes chained by
// Extends with super calls, and the faults of DefineFunction records.

#include <gtest/gtest.h>

#include "avm1/objects/Avm1Function.h"
#include "tests/avm1/actions/ActionMachine.h"

namespace Avm1ActionsTest {

namespace {

using Lines = std::vector<std::string>;

// Class A sets this.fromA and has A.prototype.f; class B extends A, calls super() in its
// constructor and overrides f to call super.f; `inst` is a B.
constexpr const char* ClassesText = R"(
    DefineFunction "A" ("v") aEnd
      Push "this"
      GetVariable
      Push "fromA", "v"
      GetVariable
      SetMember
    aEnd:
    Push "A"
    GetVariable
    Push "prototype"
    GetMember
    Push "f"
    DefineFunction "" () afEnd
      Push "A.f"
      Return
    afEnd:
    SetMember
    DefineFunction "B" () bEnd
      Push "passed", 1
      Push "super"
      GetVariable
      Push undefined
      CallMethod
      Pop
    bEnd:
    Push "B"
    GetVariable
    Push "A"
    GetVariable
    Extends
    Push "B"
    GetVariable
    Push "prototype"
    GetMember
    Push "f"
    DefineFunction "" () bfEnd
      Push 0
      Push "super"
      GetVariable
      Push "f"
      CallMethod
      Push "+B.f"
      Add2
      Return
    bfEnd:
    SetMember
    Push "inst", 0, "B"
    NewObject
    SetVariable
)";

}  // namespace

TEST(Avm1ScriptConstruction, MethodsGetTheirReceiverAsThis) {
    ActionMachine machine(7);
    MovieClip* clip = GcNew<MovieClip>(nullptr, nullptr);
    clip->SetName(u"a");
    machine.root->PlaceChildAtDepth(clip, 1);
    EXPECT_EQ(machine.Run(R"(
        DefineFunction "name" () nEnd
          Push "this"
          GetVariable
          Push "_name"
          GetMember
          Return
        nEnd:
        Push "o", 0, "Object"
        NewObject
        SetVariable
        Push "o"
        GetVariable
        Push "_name", "plain"
        SetMember
        Push "o"
        GetVariable
        Push "m"
        Push "name"
        GetVariable
        SetMember
        Push "a"
        GetVariable
        Push "m"
        Push "name"
        GetVariable
        SetMember
        Push 0, "o"
        GetVariable
        Push "m"
        CallMethod
        Trace
        Push 0, "a"
        GetVariable
        Push "m"
        CallMethod
        Trace
        Push 0, "o"
        GetVariable
        Push "missing"
        CallMethod
        Trace
        Push 0, undefined, "m"
        CallMethod
        Trace)"),
              (Lines{"plain", "a", "undefined", "undefined"}));
}

TEST(Avm1ScriptConstruction, NewRunsTheConstructorOnAFreshInstance) {
    RunTraceCases({
        {7, R"(
            DefineFunction "P" ("x") pEnd
              Push "this"
              GetVariable
              Push "x", "x"
              GetVariable
              SetMember
              Push 0, "Object"
              NewObject
              Return
            pEnd:
            Push "P"
            GetVariable
            Push "prototype"
            GetMember
            Push "kind", "point"
            SetMember
            Push "p", 4, 1, "P"
            NewObject
            SetVariable
            Push "p"
            GetVariable
            Push "x"
            GetMember
            Trace
            Push "p"
            GetVariable
            Push "kind"
            GetMember
            Trace
            Push "p"
            GetVariable
            Push "__constructor__"
            GetMember
            Push "P"
            GetVariable
            StrictEquals
            Trace
            Push "P"
            GetVariable
            Push "prototype"
            GetMember
            Push "constructor"
            GetMember
            Push "P"
            GetVariable
            StrictEquals
            Trace)",
         {"4", "point", "true", "true"}},
    });
}

TEST(Avm1ScriptConstruction, NewOnANonConstructorWarns) {
    ActionMachine machine(7);
    EXPECT_EQ(machine.Run(R"(
        Push "num", 5
        SetVariable
        Push 0, "num"
        NewObject
        Trace
        Push 0, "Math"
        GetVariable
        Push "missing"
        NewMethod
        Trace)"),
              (Lines{"undefined", "undefined"}));
    EXPECT_TRUE(machine.Reported("new num() failed: 'num' is not a constructor."));
    EXPECT_TRUE(machine.Reported("new missing() failed: the member is not a constructor."));
}

TEST(Avm1ScriptConstruction, SuperReachesTheExtendedClass) {
    for (int32_t version : {6, 7}) {
        ActionMachine machine(version);
        EXPECT_EQ(machine.Run(std::string(ClassesText) + R"(
            Push "inst"
            GetVariable
            Push "fromA"
            GetMember
            Trace
            Push 0, "inst"
            GetVariable
            Push "f"
            CallMethod
            Trace
            Push "inst"
            GetVariable
            Push "__constructor__"
            GetMember
            Push "B"
            GetVariable
            StrictEquals
            Trace)"),
                  (Lines{"passed", "A.f+B.f", "true"}))
            << "SWF " << version;
    }
}

TEST(Avm1ScriptConstruction, ExtendsHidesTheConstructorFromSwf5) {
    const std::string probe = std::string(ClassesText) + R"(
        Push "B"
        GetVariable
        Push "prototype"
        GetMember
        Push "__constructor__"
        GetMember
        Push "A"
        GetVariable
        StrictEquals
        Trace)";
    ActionMachine swf5(5);
    EXPECT_EQ(swf5.Run(probe).back(), "false");
    ActionMachine machine(6);
    EXPECT_EQ(machine.Run(probe).back(), "true");
    Avm1Context* context = machine.context.Get();
    Avm1Object* rootObject = context->WrapDisplayObject(machine.root);
    Avm1Object* b = rootObject->GetMember(u"B", context).AsObject();
    ASSERT_NE(b, nullptr);
    Avm1Object* prototype = b->GetMember(u"prototype", context).AsObject();
    ASSERT_NE(prototype, nullptr);
    EXPECT_EQ(prototype->GetMemberAttributes(u"__constructor__", context), Avm1Object::DontEnum);
    // The prototype of a new function names it and hides both members from for-in.
    Avm1Object* a = rootObject->GetMember(u"A", context).AsObject();
    Avm1Object* aPrototype = a->GetMember(u"prototype", context).AsObject();
    EXPECT_EQ(aPrototype->GetMember(u"constructor", context).AsObject(), a);
    EXPECT_EQ(aPrototype->GetMemberAttributes(u"constructor", context), Avm1Object::DontEnum | Avm1Object::DontDelete);
    EXPECT_EQ(a->GetMemberAttributes(u"prototype", context), Avm1Object::DontEnum | Avm1Object::DontDelete);
    EXPECT_EQ(static_cast<Avm1Function*>(a)->name, u"A");
}

TEST(Avm1ScriptConstruction, MalformedDefinitionsAreReportedAndSkipped) {
    struct Row {
        const char* record;
        const char* message;
    };
    const std::vector<Row> rows = {
        {"Action 0x9B 66 67", "DefineFunction payload is malformed: name is not null-terminated."},
        {"Action 0x9B 66 00 01", "DefineFunction payload is malformed: parameter count is truncated."},
        {"Action 0x8E 66 00 00 00 02 00",
         "DefineFunction payload is malformed: register count or flags are truncated."},
        {"Action 0x8E 66 00 03 00 02 00 00 01 61 00 02 62",
         "DefineFunction payload is malformed: parameter table exceeds the action payload."},
        {"Action 0x9B 66 00 02 00 61 00 62", "DefineFunction payload is malformed: parameter 1 is not null-terminated."},
        {"Action 0x9B 66 00 00 00 05", "DefineFunction payload is malformed: code size is truncated."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.record);
        ActionMachine machine(7);
        // The bytes after a faulty record run as ordinary actions.
        EXPECT_EQ(machine.Run(std::string(row.record) + "\nPush \"next\"\nTrace\nPush \"f\"\nGetVariable\nTrace"),
                  (Lines{"next", "undefined"}));
        EXPECT_TRUE(machine.Reported(row.message));
    }
}

TEST(Avm1ScriptConstruction, BodyPastTheBlockIsClipped) {
    ActionMachine machine(7);
    // CodeSize 100; after the record come Push "x" (6 bytes), Trace and the closing End.
    EXPECT_EQ(machine.Run("Action 0x9B 66 00 00 00 64 00\nPush \"x\"\nTrace"), Lines{});
    EXPECT_TRUE(machine.Reported("Function 'f' declares 100 code bytes but only 8 remain; its body was clipped."));
    Avm1Object* rootObject = machine.context->WrapDisplayObject(machine.root);
    auto* function = dynamic_cast<Avm1Function*>(rootObject->GetMember(u"f", machine.context.Get()).AsObject());
    ASSERT_NE(function, nullptr);
    EXPECT_EQ(function->bodyLength, 8u);
}

TEST(Avm1ScriptConstruction, Function2FlagsKeepNineBits) {
    ActionMachine machine(7);
    // f: every flag byte set; g: SuppressSuper alone.
    machine.Run("Action 0x8E 66 00 00 00 00 FF FF 00 00\nAction 0x8E 67 00 00 00 00 20 00 00 00");
    Avm1Object* rootObject = machine.context->WrapDisplayObject(machine.root);
    auto* function = dynamic_cast<Avm1Function*>(rootObject->GetMember(u"f", machine.context.Get()).AsObject());
    ASSERT_NE(function, nullptr);
    EXPECT_EQ(function->flags, 0x1FFu);
    EXPECT_TRUE(function->isFunction2);
    // PreloadSuper overrides SuppressSuper.
    EXPECT_TRUE(function->NeedsSuperObject());
    EXPECT_EQ(function->GetDisplayName(), u"f@12");
    EXPECT_EQ(function->GetDefaultString(), u"[function f]");
    auto* suppressed = dynamic_cast<Avm1Function*>(rootObject->GetMember(u"g", machine.context.Get()).AsObject());
    ASSERT_NE(suppressed, nullptr);
    EXPECT_FALSE(suppressed->NeedsSuperObject());
}

}  // namespace Avm1ActionsTest
