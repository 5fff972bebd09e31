// The Selection object: focus, the focused field's selection, and the focus events.

#include "display/stage/Stage.h"
#include "tests/avm1/textfield/TextFieldScript.h"

namespace Avm1TextFieldTest {

namespace {

std::string TraceIndices() {
    return TraceCall("Selection", "getBeginIndex", {}) + TraceCall("Selection", "getEndIndex", {}) +
           TraceCall("Selection", "getCaretIndex", {});
}

std::string Focus(const std::vector<std::string>& arguments) { return TraceCall("Selection", "setFocus", arguments); }

}  // namespace

TEST(Avm1Selection, NoFocus) {
    FieldMachine machine(8);
    EXPECT_EQ(machine.Run(TraceCall("Selection", "getFocus", {}) + TraceIndices() +
                          Call("Selection", "setSelection", {"2", "1"}) + TraceIndices()),
              (Lines{"null", "-1", "-1", "-1", "-1", "-1", "-1"}));
}

TEST(Avm1Selection, NoStage) {
    FieldMachine machine(8);
    machine.machine.context->stage = nullptr;
    EXPECT_EQ(machine.Run(MakeField("tf") + Focus({Quote("tf")}) + TraceCall("Selection", "getFocus", {}) +
                          TraceIndices()),
              (Lines{"false", "null", "-1", "-1", "-1"}));
}

TEST(Avm1Selection, SetFocusResults) {
    RunFieldCases({
        {8, Focus({"null"}), {"true"}},
        {8, Focus({"null", "1"}), {"false"}},
        {8, Focus({}), {"false"}},
        {8, Focus({"_root"}), {"false"}},
        {8, Focus({Quote("nosuch")}), {"false"}},
        {8, Focus({Quote("tf")}) + TraceCall("Selection", "getFocus", {}) + TraceIndices(),
         {"true", "_level0.tf", "0", "0", "0"}},
        {8, Assign("tf", "text", Quote("hello")) + Focus({Quote("tf")}) + TraceIndices(), {"true", "0", "5", "5"}},
        {8, Focus({Quote("tf")}) + Focus({"null", "1"}) + TraceCall("Selection", "getFocus", {}), {"true", "false", "null"}},
    });
}

TEST(Avm1Selection, ClipsNeedFocusEnabled) {
    for (const auto& [version, value, expected] : std::vector<std::tuple<int32_t, std::string, std::string>>{
             {8, "undefined", "false"}, {8, Quote("no"), "true"}, {6, Quote("no"), "false"}, {6, "1", "true"}}) {
        SCOPED_TRACE(std::to_string(version) + " " + value);
        FieldMachine machine(version);
        auto* clip = GcNew<MovieClip>(nullptr, nullptr);
        clip->SetName(u"mc");
        machine.machine.root->PlaceChildAtDepth(clip, 3);
        EXPECT_EQ(machine.Run(Assign("mc", "focusEnabled", value) + Focus({Quote("mc")})), Lines{expected});
    }
}

TEST(Avm1Selection, SetSelectionArguments) {
    RunFieldCases({
        {8, Assign("tf", "text", Quote("abcdef")) + Focus({Quote("tf")}) +
                Call("Selection", "setSelection", {"2", "5", "0"}) + TraceIndices(),
         {"true", "0", "6", "6"}},
        {8, Assign("tf", "text", Quote("abcdef")) + Focus({Quote("tf")}) +
                Call("Selection", "setSelection", {"-3", "4"}) + TraceIndices(),
         {"true", "0", "4", "4"}},
        {8, Assign("tf", "text", Quote("abcdef")) + Focus({Quote("tf")}) +
                Call("Selection", "setSelection", {"5", "2"}) + TraceIndices(),
         {"true", "2", "5", "2"}},
        {8, Assign("tf", "text", Quote("abc")) + Focus({Quote("tf")}) + Call("Selection", "setSelection", {"1", "99"}) +
                TraceIndices(),
         {"true", "1", "3", "3"}},
    });
}

TEST(Avm1Selection, FocusEventsInOrder) {
    FieldMachine machine(8);
    const std::string handler = [] {
        // function (other) { trace(name + " " + other); }
        return std::string("DefineFunction \"\" (\"other\") end%\nPush \"%\", \" \"\nAdd2\nPush \"other\"\n"
                           "GetVariable\nAdd2\nTrace\nend%:\n");
    }();
    const auto named = [&](const std::string& name) {
        std::string text = handler;
        for (size_t at = text.find('%'); at != std::string::npos; at = text.find('%', at)) text.replace(at, 1, name);
        return text;
    };
    const std::string listener =
        "Push \"l\", 0\nInitObject\nSetVariable\nDefineFunction \"\" (\"a\", \"b\") endL\nPush \"listener \"\n"
        "Push \"a\"\nGetVariable\nAdd2\nPush \" \"\nAdd2\nPush \"b\"\nGetVariable\nAdd2\nTrace\nendL:\nStoreRegister 1\n"
        "Pop\n" + Assign("l", "onSetFocus", "r1") + Call("Selection", "addListener", {"l"});
    const std::string script =
        MakeField("a", 1) + MakeField("b", 2) + Assign("a", "text", Quote("xyz")) + named("killA") +
        "StoreRegister 1\nPop\n" + Assign("a", "onKillFocus", "r1") + named("setB") + "StoreRegister 1\nPop\n" +
        Assign("b", "onSetFocus", "r1") + listener + Call("Selection", "setFocus", {Quote("a")}) +
        Call("Selection", "setFocus", {Quote("b")});
    EXPECT_EQ(machine.Run(script), (Lines{"listener null _level0.a", "killA _level0.b", "setB _level0.a",
                                          "listener _level0.a _level0.b"}));
    // The field that lost the focus has its whole-text selection collapsed to 0.
    int32_t begin = -1, end = -1, caret = -1;
    machine.machine.context->GetSelection(machine.Field(u"a"), begin, end, caret);
    EXPECT_EQ(begin, 0);
    EXPECT_EQ(end, 0);
}

TEST(Avm1Selection, ListenerMembersHiddenFromSwf5) {
    for (const auto& [version, expected] : std::vector<std::pair<int32_t, std::string>>{{5, "undefined"}, {6, "function"}}) {
        SCOPED_TRACE(version);
        FieldMachine machine(version);
        EXPECT_EQ(machine.Run(PushPath("Selection.addListener") + "TypeOf\nTrace\n" + PushPath("Selection.getFocus") +
                              "TypeOf\nTrace\n"),
                  (Lines{expected, "function"}));
    }
}

}  // namespace Avm1TextFieldTest
