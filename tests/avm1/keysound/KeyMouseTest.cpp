// Key and Mouse over an input manager: the held, toggled and last keys, the protected
// constants, the cursor answers of both player generations, and the broadcast of host
// events to every builtin set's listeners.

#include <gtest/gtest.h>

#include "tests/avm1/keysound/KeySoundMachine.h"

namespace Avm1KeySoundTest {

namespace {

// Action text of `object.method(arguments...)`, the result left on the stack.
std::string CallText(const std::string& object, const std::string& method, const std::vector<std::string>& arguments = {}) {
    std::string text = "Push ";
    for (size_t i = arguments.size(); i-- > 0;) text += arguments[i] + ", ";
    text += std::to_string(arguments.size()) + ", \"" + object + "\"\nGetVariable\nPush \"" + method + "\"\nCallMethod\n";
    return text;
}

std::string TraceCall(const std::string& object, const std::string& method, const std::vector<std::string>& arguments = {}) {
    return CallText(object, method, arguments) + "Trace\n";
}

// Traces typeof object.member.
std::string TraceTypeOf(const std::string& object, const std::string& member) {
    return "Push \"" + object + "\"\nGetVariable\nPush \"" + member + "\"\nGetMember\nTypeOf\nTrace\n";
}

// A listener object `name` on the broadcaster whose `event` traces `name event`.
std::string AddTracingListener(const std::string& broadcaster, const std::string& name, const std::string& event) {
    return "Push \"" + name + "\", 0\nInitObject\nSetVariable\n"
           "Push \"" + name + "\"\nGetVariable\nPush \"" + event + "\"\n"
           "DefineFunction \"\" () end_" + name + "\nPush \"" + name + " " + event + "\"\nTrace\nend_" + name + ":\n"
           "SetMember\n"
           "Push \"" + name + "\"\nGetVariable\nPush 1, \"" + broadcaster + "\"\nGetVariable\nPush \"addListener\"\n"
           "CallMethod\nPop\n";
}

}  // namespace

TEST(Avm1KeyObject, ReadsTheHeldToggledAndLastKeys) {
    KeySoundMachine machine;
    SwfInputManager& input = *machine.input;
    const std::string isDownCases = TraceCall("Key", "isDown") + TraceCall("Key", "isDown", {"NaN"}) +
                                    TraceCall("Key", "isDown", {"\"abc\""}) + TraceCall("Key", "isDown", {"65.9"});
    EXPECT_EQ(machine.Run(TraceCall("Key", "getCode") + TraceCall("Key", "getAscii") + isDownCases),
              (Lines{"0", "0", "false", "false", "false", "false"}));

    input.InjectKey(65, 97, true, 0);
    EXPECT_EQ(machine.Run(TraceCall("Key", "getCode") + TraceCall("Key", "getAscii") + isDownCases),
              (Lines{"65", "97", "false", "false", "false", "true"}));
    input.InjectKey(65, 97, false, 0);
    EXPECT_EQ(machine.Run(TraceCall("Key", "isDown", {"65"})), Lines{"false"});

    // A mouse button counts as a key with no character.
    input.SetPointerButtons(1, 1, 0, SwfPointerSource::Mouse, 1);
    EXPECT_EQ(machine.Run(TraceCall("Key", "isDown", {"1"}) + TraceCall("Key", "getCode") + TraceCall("Key", "getAscii")),
              (Lines{"true", "1", "0"}));
    input.SetPointerButtons(0, 0, 1, SwfPointerSource::Mouse, 1);

    // Caps Lock toggles on each press that was not held.
    const std::string toggled = TraceCall("Key", "isToggled", {"20"});
    EXPECT_EQ(machine.Run(toggled), Lines{"false"});
    input.InjectKey(20, 0, true, 0);
    input.InjectKey(20, 0, false, 0);
    EXPECT_EQ(machine.Run(toggled + TraceCall("Key", "isAccessible")), (Lines{"true", "true"}));
    input.InjectKey(20, 0, true, 0);
    input.InjectKey(20, 0, false, 0);
    EXPECT_EQ(machine.Run(toggled), Lines{"false"});
}

TEST(Avm1KeyObject, ConstantsAndMembersAreProtectedAndHidden) {
    KeySoundMachine machine;
    const std::string text = R"(
        Push "Key"
        GetVariable
        Push "BACKSPACE", 0
        SetMember
        Push "Key"
        GetVariable
        Push "BACKSPACE"
        GetMember
        Trace
        Push "Key"
        GetVariable
        Push "ENTER"
        Delete
        Trace
        Push "Key"
        GetVariable
        Push "ENTER"
        GetMember
        Trace
        Push "Key"
        GetVariable
        Push "DELETEKEY"
        GetMember
        Trace
        Push "Key"
        GetVariable
        Push "isDown", 0
        SetMember
        Push "Key"
        GetVariable
        Push "isDown"
        GetMember
        TypeOf
        Trace
        Push "names: "
        StoreRegister 1
        Pop
        Push "Key"
        Enumerate
      next:
        StoreRegister 0
        Push null
        Equals2
        If done
        Push r1, r0
        Add2
        StoreRegister 1
        Pop
        Jump next
      done:
        Push r1
        Trace
    )";
    EXPECT_EQ(machine.Run(text), (Lines{"8", "false", "13", "46", "function", "names: "}));
}

TEST(Avm1KeyObject, BroadcasterMembersAppearFromSwf6AndNothingWithoutInput) {
    struct Row {
        MachineOptions options;
        Lines expected;
    };
    const std::vector<Row> rows = {
        {{.swfVersion = 5}, {"undefined", "object", "object"}},
        {{.swfVersion = 6}, {"function", "object", "object"}},
        {{.swfVersion = 6, .withInput = false}, {"undefined", "undefined", "undefined"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("SWF " + std::to_string(row.options.swfVersion) + (row.options.withInput ? "" : " without input"));
        KeySoundMachine machine(row.options);
        EXPECT_EQ(machine.Run(TraceTypeOf("Key", "addListener") + "Push \"Key\"\nGetVariable\nTypeOf\nTrace\n"
                              "Push \"Mouse\"\nGetVariable\nTypeOf\nTrace\n"),
                  row.expected);
    }
}

TEST(Avm1MouseObject, HideAndShowAnswerByPlayerGeneration) {
    struct Row {
        int32_t playerVersion;
        Lines expected;  // hide, hide, show, show, then typeof setTrailer
    };
    const std::vector<Row> rows = {
        {32, {"0", "1", "1", "0", "function", "undefined"}},
        {10, {"0", "1", "1", "0", "function", "undefined"}},
        {9, {"1", "0", "0", "1", "undefined", "undefined"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("player " + std::to_string(row.playerVersion));
        KeySoundMachine machine({.playerVersion = row.playerVersion});
        const std::string text = TraceCall("Mouse", "hide") + TraceCall("Mouse", "hide") + TraceCall("Mouse", "show") +
                                 TraceCall("Mouse", "show") + TraceTypeOf("Mouse", "setTrailer") +
                                 (row.playerVersion >= 10 ? TraceCall("Mouse", "setTrailer", {"1"}) : "Push undefined\nTrace\n");
        EXPECT_EQ(machine.Run(text), row.expected);
        EXPECT_TRUE(machine.input->IsCursorVisible());
        EXPECT_TRUE(machine.input->CursorSetByMovie());
    }
}

TEST(Avm1KeyObject, HostEventsReachTheListenersOfTheGlobalMember) {
    KeySoundMachine machine({.swfVersion = 6});
    machine.Run(AddTracingListener("Key", "k", "onKeyDown") + AddTracingListener("Mouse", "m", "onMouseWheel"));
    machine.traces.clear();
    Avm1RuntimeBuiltins::BroadcastEvent(machine.context.Get(), u"Key", u"onKeyDown", {});
    Avm1RuntimeBuiltins::BroadcastEvent(machine.context.Get(), u"Key", u"onKeyUp", {});
    Avm1RuntimeBuiltins::BroadcastEvent(machine.context.Get(), u"Mouse", u"onMouseWheel", {Avm1Value::FromNumber(3)});
    Avm1RuntimeBuiltins::BroadcastEvent(nullptr, u"Key", u"onKeyDown", {});
    EXPECT_EQ(machine.traces, (Lines{"k onKeyDown", "m onMouseWheel"}));

    // A script that puts a number in place of Mouse silences it; its own object hears Key.
    machine.Run("Push \"_global\"\nGetVariable\nPush \"Mouse\", 5\nSetMember\n"
                "Push \"_global\"\nGetVariable\nPush \"Key\", \"k\"\nGetVariable\nSetMember\n"
                "Push \"k\"\nGetVariable\nPush \"_listeners\", \"k\"\nGetVariable\nPush 1\nInitArray\nSetMember\n");
    machine.traces.clear();
    Avm1RuntimeBuiltins::BroadcastEvent(machine.context.Get(), u"Mouse", u"onMouseWheel", {Avm1Value::FromNumber(1)});
    Avm1RuntimeBuiltins::BroadcastEvent(machine.context.Get(), u"Key", u"onKeyDown", {});
    EXPECT_EQ(machine.traces, (Lines{"k onKeyDown"}));
}

}  // namespace Avm1KeySoundTest
