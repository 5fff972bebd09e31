// The Button class run from byte code: getDepth, tabIndex (defined once a button exists),
// and the Button function called plainly.

#include <gtest/gtest.h>

#include "display/button/ButtonObject.h"
#include "tests/avm1/actions/ActionMachine.h"

namespace Avm1ButtonClassTest {

using Avm1ActionsTest::ActionMachine;

namespace {

// A machine whose root holds a button named "btn" at the timeline depth 1 (script depth
// -16383).
struct ButtonMachine : ActionMachine {
    ButtonMachine() : ActionMachine(8) {
        button = GcNew<ButtonObject>();
        button->SetName(u"btn");
        root->PlaceChildAtDepth(button, 1);
    }
    ButtonObject* button = nullptr;
};

constexpr const char* TraceOwnTabIndex = R"(
    Push "tabIndex", 1, "Button"
    GetVariable
    Push "prototype"
    GetMember
    Push "hasOwnProperty"
    CallMethod
    Trace)";

}  // namespace

TEST(Avm1ButtonClass, GetDepthAnswersForButtonsOnly) {
    ButtonMachine machine;
    EXPECT_EQ(machine.Run(R"(
        Push 0, "btn"
        GetVariable
        Push "getDepth"
        CallMethod
        Trace
        Push "_root"
        GetVariable
        Push 1, "Button"
        GetVariable
        Push "prototype"
        GetMember
        Push "getDepth"
        GetMember
        Push "call"
        CallMethod
        Trace
        Push 5, 1, "Button"
        GetVariable
        Push "prototype"
        GetMember
        Push "getDepth"
        GetMember
        Push "call"
        CallMethod
        Trace)"),
              (std::vector<std::string>{"-16383", "undefined", "undefined"}));
}

TEST(Avm1ButtonClass, TabIndexStoresIntegersAndClearsOnNull) {
    const struct {
        const char* assigned;
        const char* expected;
    } cases[] = {
        {"3", "3"}, {"-1", "-1"}, {"2.9", "2"}, {"true", "1"}, {"\"5\"", "-2147483648"}, {"null", "undefined"},
        {"undefined", "undefined"},
    };
    ButtonMachine machine;
    for (const auto& row : cases) {
        SCOPED_TRACE(row.assigned);
        EXPECT_EQ(machine.Run(std::string(R"(
            Push "btn"
            GetVariable
            Push "tabIndex", )") + row.assigned + R"(
            SetMember
            Push "btn"
            GetVariable
            Push "tabIndex"
            GetMember
            Trace)"),
                  (std::vector<std::string>{row.expected}));
    }
    EXPECT_EQ(machine.button->hasTabIndex, 0);
}

TEST(Avm1ButtonClass, TabIndexArrivesWithTheFirstButton) {
    ActionMachine machine(8);
    EXPECT_EQ(machine.Run(std::string(TraceOwnTabIndex) + R"(
        Push "b", 0, "Button"
        CallFunction
        SetVariable
        Push 0, "b"
        GetVariable
        Push "getDepth"
        CallMethod
        Trace
        Push "b"
        GetVariable
        Push "__proto__"
        GetMember
        Push "Button"
        GetVariable
        Push "prototype"
        GetMember
        StrictEquals
        Trace
        Push "b"
        GetVariable
        Push "tabIndex"
        GetMember
        Trace)" + TraceOwnTabIndex),
              (std::vector<std::string>{"false", "undefined", "true", "undefined", "true"}));
}

TEST(Avm1ButtonClass, AScriptTabIndexOnThePrototypeStays) {
    ActionMachine machine(8);
    EXPECT_EQ(machine.Run(R"(
        Push "Button"
        GetVariable
        Push "prototype"
        GetMember
        Push "tabIndex", "mine"
        SetMember
        Push 0, "Button"
        CallFunction
        Pop
        Push "Button"
        GetVariable
        Push "prototype"
        GetMember
        Push "tabIndex"
        GetMember
        Trace)"),
              (std::vector<std::string>{"mine"}));
}

TEST(Avm1ButtonClass, PrototypeDefaultsAndVisibility) {
    for (int32_t version : {5, 6}) {
        SCOPED_TRACE(version);
        ActionMachine machine(version);
        EXPECT_EQ(machine.Run(R"(
            Push "Button"
            GetVariable
            Push "prototype"
            GetMember
            Push "useHandCursor"
            GetMember
            Trace
            Push "Button"
            GetVariable
            Push "prototype"
            GetMember
            Push "enabled"
            GetMember
            Trace
            Push "Button"
            GetVariable
            Push "prototype"
            GetMember
            Push "getDepth"
            GetMember
            TypeOf
            Trace)"),
                  (std::vector<std::string>{"true", "true", version >= 6 ? "function" : "undefined"}));
    }
}

}  // namespace Avm1ButtonClassTest
