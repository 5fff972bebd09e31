// Variable, member and display-property actions run as frame actions: on the root, on a
// clip "a" at depth 1 of the root and on its child "b", with plain objects the tests put on
// the global object.

#include <gtest/gtest.h>

#include "avm1/objects/Avm1Array.h"
#include "avm1/objects/Avm1Object.h"
#include "tests/avm1/actions/ActionMachine.h"

namespace Avm1ActionsTest {

namespace {

using Lines = std::vector<std::string>;

struct ClipTree {
    MovieClip* a = nullptr;
    MovieClip* b = nullptr;
};

// Clip "a" on the root and "b" inside it.
ClipTree PlaceClips(ActionMachine& machine) {
    ClipTree tree;
    tree.a = GcNew<MovieClip>(nullptr, nullptr);
    tree.a->SetName(u"a");
    machine.root->PlaceChildAtDepth(tree.a, 1);
    tree.b = GcNew<MovieClip>(nullptr, nullptr);
    tree.b->SetName(u"b");
    tree.a->PlaceChildAtDepth(tree.b, 1);
    return tree;
}

Avm1Object* GlobalObject(ActionMachine& machine, const std::u16string& name) {
    Avm1Object* object = Avm1Object::Create();
    machine.context->GetGlobalObject()->SetOwnMember(name, Avm1Value::FromObject(object), machine.context.Get());
    return object;
}

// One script, run on the clip the row names ("" the root, "a", "b").
struct ClipCase {
    const char* clip;
    const char* text;
    Lines expected;
};

void RunClipCases(int32_t version, const std::vector<ClipCase>& cases) {
    ActionMachine machine(version);
    const ClipTree tree = PlaceClips(machine);
    for (const ClipCase& row : cases) {
        SCOPED_TRACE(std::string("SWF ") + std::to_string(version) + " on '" + row.clip + "':\n" + row.text);
        DisplayObject* clip = std::string_view(row.clip) == "a" ? tree.a : std::string_view(row.clip) == "b" ? tree.b : nullptr;
        EXPECT_EQ(machine.Run(row.text, clip), row.expected);
    }
}

}  // namespace

TEST(Avm1VariableActions, NamesAndPathsReachTheirClips) {
    RunClipCases(6, {
        {"", "Push \"x\", 5\nSetVariable\nPush \"x\"\nGetVariable\nTrace", {"5"}},
        // The same variable by slash and dot paths, from the root and from below.
        {"", "Push \"/a/b:v\", \"deep\"\nSetVariable\nPush \"a.b.v\"\nGetVariable\nTrace", {"deep"}},
        {"b", "Push \"v\"\nGetVariable\nTrace\nPush \"_root.a.b.v\"\nGetVariable\nTrace", {"deep", "deep"}},
        {"b", "Push \"_parent.w\", \"up\"\nSetVariable\nPush \"/a:w\"\nGetVariable\nTrace", {"up"}},
        {"a", "Push \"w\"\nGetVariable\nTrace\nPush \"_root.x\"\nGetVariable\nTrace", {"up", "5"}},
        // A plain name is the running clip's: "x" of the root is not seen from "a".
        {"a", "Push \"x\"\nGetVariable\nTrace", {"undefined"}},
        // `this`, `_root` and `_parent` as values.
        {"b", "Push \"this\"\nGetVariable\nPush \"_name\"\nGetMember\nTrace", {"b"}},
        {"b", "Push \"_parent\"\nGetVariable\nPush \"w\"\nGetMember\nTrace", {"up"}},
        {"b", "Push \"_root\"\nGetVariable\nPush \"x\"\nGetMember\nTrace", {"5"}},
        // `_global` is a variable of every clip.
        {"", "Push \"_global\"\nGetVariable\nPush \"g\", 7\nSetMember", {}},
        {"b", "Push \"g\"\nGetVariable\nTrace\nPush \"_global.g\"\nGetVariable\nTrace", {"7", "7"}},
        // Paths that name nothing read undefined and take no writes.
        {"", "Push \"/nosuch:v\", 1\nSetVariable\nPush \"/nosuch:v\"\nGetVariable\nTrace", {"undefined"}},
        {"", "Push \"nosuch.v\"\nGetVariable\nTrace\nPush \"a.nosuch\"\nGetVariable\nTrace", {"undefined", "undefined"}},
        // Assigning `this` changes the frame's this.
        {"a", "Push \"this\", \"text\"\nSetVariable\nPush \"this\"\nGetVariable\nTrace", {"text"}},
    });
}

TEST(Avm1VariableActions, LocalsAtTheTimelineLandOnTheClip) {
    RunClipCases(6, {
        {"a", "Push \"loc\", 4\nDefineLocal\nPush \"loc\"\nGetVariable\nTrace", {"4"}},
        {"", "Push \"a.loc\"\nGetVariable\nTrace\nPush \"loc\"\nGetVariable\nTrace", {"4", "undefined"}},
        // DefineLocal2 declares an undefined member once and keeps an existing value.
        {"a", "Push \"loc\"\nDefineLocal2\nPush \"loc\"\nGetVariable\nTrace", {"4"}},
        {"a", "Push \"fresh\"\nDefineLocal2\nPush \"fresh\"\nDelete2\nTrace\nPush \"fresh\"\nDelete2\nTrace",
         {"true", "false"}},
    });
}

TEST(Avm1VariableActions, Swf4VariablesNeverYieldClips) {
    for (int32_t version : {4, 5}) {
        ActionMachine machine(version);
        PlaceClips(machine);
        const Lines traced = machine.Run("Push \"a\"\nGetVariable\nPush undefined\nStrictEquals\nTrace");
        // SWF 4 traces true as 1.
        EXPECT_EQ(traced, Lines{version == 4 ? "1" : "false"}) << "SWF " << version;
    }
}

TEST(Avm1MemberActions, MembersOfObjectsAndClips) {
    ActionMachine machine(6);
    PlaceClips(machine);
    GlobalObject(machine, u"obj");
    EXPECT_EQ(machine.Run("Push \"obj\"\nGetVariable\nPush \"m\", 3\nSetMember\n"
                          "Push \"obj\"\nGetVariable\nPush \"m\"\nGetMember\nTrace\n"
                          "Push \"obj.m\"\nGetVariable\nTrace"),
              (Lines{"3", "3"}));
    // A member set on a clip is its variable, and its display properties are members.
    EXPECT_EQ(machine.Run("Push \"a\"\nGetVariable\nPush \"v\", \"on a\"\nSetMember\n"
                          "Push \"/a:v\"\nGetVariable\nTrace\n"
                          "Push \"a\"\nGetVariable\nPush \"_x\", 12\nSetMember\n"
                          "Push \"a\", 0\nGetProperty\nTrace"),
              (Lines{"on a", "12"}));
    // Members of primitives come from their wrappers; writes to them and to nothing vanish.
    EXPECT_EQ(machine.Run("Push \"abc\", \"length\"\nGetMember\nTrace\n"
                          "Push undefined, \"m\", 1\nSetMember\nPush null, \"m\", 1\nSetMember\n"
                          "Push 5, \"m\", 1\nSetMember\nPush 5, \"m\"\nGetMember\nTrace\n"
                          "Push \"m\"\nGetVariable\nTrace\nPush undefined, \"m\"\nGetMember\nTrace"),
              (Lines{"3", "undefined", "undefined", "undefined"}));
}

TEST(Avm1MemberActions, ArrayElementsByNumber) {
    ActionMachine machine(7);
    Avm1Array* array = Avm1Array::Create(0);
    machine.context->GetGlobalObject()->SetOwnMember(u"arr", Avm1Value::FromObject(array), machine.context.Get());
    array->SetAt(2, Avm1Value::FromString(u"two"));
    array->SetMember(u"2.5", Avm1Value::FromString(u"between"), machine.context.Get());
    EXPECT_EQ(machine.Run("Push \"arr\"\nGetVariable\nPush 2\nGetMember\nTrace\n"
                          "Push \"arr\"\nGetVariable\nPush 2.5\nGetMember\nTrace\n"
                          "Push \"arr\"\nGetVariable\nPush 1\nGetMember\nTrace\n"
                          "Push \"arr\"\nGetVariable\nPush \"length\"\nGetMember\nTrace"),
              (Lines{"two", "between", "undefined", "3"}));
}

TEST(Avm1MemberActions, ANullVariableReadAsAnObjectWarnsOnce) {
    ActionMachine machine(6);
    const char* const nullRead = "Push \"n\", null\nSetVariable\n"
                                 "Push \"n\"\nGetVariable\nPush \"y\"\nGetMember\nTrace";
    EXPECT_EQ(machine.Run(nullRead), (Lines{"Warning: 'n' has no property 'y'", "undefined"}));
    // Another action between the read and the member, or an undefined variable: no warning.
    EXPECT_EQ(machine.Run("Push \"n\"\nGetVariable\nPush \"y\"\nPush 1\nPop\nGetMember\nTrace"), (Lines{"undefined"}));
    EXPECT_EQ(machine.Run("Push \"u\"\nGetVariable\nPush \"y\"\nGetMember\nTrace"), (Lines{"undefined"}));
    // The same GetMember reached again with null from elsewhere does not warn twice.
    EXPECT_EQ(machine.Run("Push \"n\"\nGetVariable\nagain:\nPush \"y\"\nGetMember\nTrace\n"
                          "Push r1\nIf done\nPush 1\nStoreRegister 1\nPop\nPush null\nJump again\ndone:"),
              (Lines{"Warning: 'n' has no property 'y'", "undefined", "undefined"}));
}

TEST(Avm1MemberActions, DeleteMembersAndVariables) {
    for (int32_t version : {6, 7}) {
        SCOPED_TRACE("SWF " + std::to_string(version));
        ActionMachine machine(version);
        GlobalObject(machine, u"obj")->SetOwnMember(u"m", Avm1Value::FromNumber(1));
        EXPECT_EQ(machine.Run("Push \"obj\"\nGetVariable\nPush \"m\"\nDelete\nTrace\n"
                              "Push \"obj\"\nGetVariable\nPush \"m\"\nDelete\nTrace\n"
                              "Push \"obj.m\"\nGetVariable\nTrace"),
                  (Lines{"true", "false", "undefined"}));
        // Delete of an undefined holder deletes the variable before SWF 7; null never does.
        EXPECT_EQ(machine.Run("Push \"x\", 1\nSetVariable\nPush null, \"x\"\nDelete\nTrace\n"
                              "Push undefined, \"x\"\nDelete\nTrace\nPush \"x\"\nGetVariable\nTrace"),
                  version == 6 ? (Lines{"false", "true", "undefined"}) : (Lines{"false", "false", "1"}));
        EXPECT_EQ(machine.Run("Push \"y\", 1\nSetVariable\nPush \"y\"\nDelete2\nTrace\nPush \"y\"\nDelete2\nTrace"),
                  (Lines{"true", "false"}));
    }
}

TEST(Avm1MemberActions, EnumerationListsEachNameOnce) {
    ActionMachine machine(7);
    Avm1Object* proto = Avm1Object::Create();
    proto->SetOwnMember(u"shared", Avm1Value::FromNumber(0));
    proto->SetOwnMember(u"inherited", Avm1Value::FromNumber(0));
    Avm1Object* object = GlobalObject(machine, u"obj");
    object->SetPrototype(proto);
    object->SetOwnMember(u"first", Avm1Value::FromNumber(1));
    object->SetOwnMember(u"shared", Avm1Value::FromNumber(1));
    const char* const loop = "StoreRegister 0\nPush null\nEquals2\nIf done\nPush r0\nTrace\nJump loop\ndone:";
    const Lines byName = machine.Run(std::string("Push \"obj\"\nEnumerate\nloop:\n") + loop);
    const Lines byValue = machine.Run(std::string("Push \"obj\"\nGetVariable\nEnumerate2\nloop:\n") + loop);
    EXPECT_EQ(byName, byValue);
    std::vector<std::string> sorted = byName;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (Lines{"first", "inherited", "shared"}));
    EXPECT_EQ(machine.Run(std::string("Push 5\nEnumerate2\nloop:\n") + loop + "\nPush \"end\"\nTrace"), (Lines{"end"}));
}

TEST(Avm1MemberActions, AProtoCycleHaltsTheScript) {
    ActionMachine machine(7);
    Avm1Object* object = GlobalObject(machine, u"obj");
    GlobalObject(machine, u"other")->SetPrototype(object);
    EXPECT_EQ(machine.Run("Push \"obj\"\nGetVariable\nPush \"__proto__\", \"other\"\nGetVariable\nSetMember\n"
                          "Push \"obj\"\nGetVariable\nPush \"absent\"\nGetMember\nTrace\nPush \"after\"\nTrace"),
              Lines{});
    EXPECT_TRUE(machine.Reported(std::string(Avm1Object::PrototypeLoopMessage) + " AVM1 was halted."));
    EXPECT_TRUE(machine.interpreter->IsHalted());
}

TEST(Avm1PropertyActions, PropertiesByIndex) {
    RunClipCases(6, {
        {"", "Push \"a\", 0, 15\nSetProperty\nPush \"a\", 0\nGetProperty\nTrace", {"15"}},
        {"", "Push \"/a/b\", 13, \"renamed\"\nSetProperty\nPush \"a.renamed\", 13\nGetProperty\nTrace", {"renamed"}},
        // An empty target is the running clip; the index converts from text.
        {"a", "Push \"\", \"13\"\nGetProperty\nTrace", {"a"}},
        {"", "Push \"a\", 11\nGetProperty\nTrace\nPush \"a\", 11, \"x\"\nSetProperty\nPush \"a\", 11\nGetProperty\nTrace",
         {"/a", "/a"}},
        {"", "Push \"nosuch\", 0\nGetProperty\nTrace", {"undefined"}},
        {"", "Push \"a\", 22\nGetProperty\nTrace\nPush \"a\", -1\nGetProperty\nTrace", {"undefined", "undefined"}},
    });
    ActionMachine machine(6);
    PlaceClips(machine);
    machine.Run("Push \"a\", 22\nGetProperty\nPush \"a\", NaN, 1\nSetProperty");
    EXPECT_TRUE(machine.Reported("Display property 22 is not readable in this build."));
    EXPECT_TRUE(machine.Reported("Display property -1 is not writable in this build."));
}

TEST(Avm1PropertyActions, Swf4ConvertsTheValuesItWrites) {
    RunClipCases(4, {
        {"", "Push \"a\", 2, -50\nSetProperty\nPush \"a\", 2\nGetProperty\nTrace", {"50"}},
        {"", "Push \"a\", 2, \"abc\"\nSetProperty\nPush \"a\", 2\nGetProperty\nTrace", {"50"}},
        {"", "Push \"a\", 3, \" 33.3 \"\nSetProperty\nPush \"a\", 3\nGetProperty\nTrace", {"33.2992553710938"}},
        {"", "Push \"a\", 13, true\nSetProperty\nPush \"true\", 13\nGetProperty\nTrace", {"true"}},
    });
    ActionMachine machine(4);
    MovieClip* a = PlaceClips(machine).a;
    GlobalObject(machine, u"obj");
    EXPECT_EQ(machine.Run("Push \"a\", 0, 7\nSetProperty\nPush \"a\", 0, \"obj\"\nGetVariable\nSetProperty\n"
                          "Push \"a\", 0\nGetProperty\nTrace"),
              (Lines{"Warning: Object is not a function", "7"}));
    // A clip squashed to no width reads as turned a quarter in SWF 4 only.
    Matrix2D squashed;
    squashed.a = 0;
    squashed.b = 0;
    a->SetMatrix(squashed);
    EXPECT_EQ(machine.Run("Push \"a\", 10\nGetProperty\nTrace"), (Lines{"90"}));
    ActionMachine later(5);
    PlaceClips(later).a->SetMatrix(squashed);
    EXPECT_EQ(later.Run("Push \"a\", 10\nGetProperty\nTrace"), (Lines{"0"}));
}

}  // namespace Avm1ActionsTest
