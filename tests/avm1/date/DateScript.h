#pragma once
// Action text for Date expressions: `new Date(...)`, method calls and Date.UTC, with the
// arguments written as assembler push literals.

#include <string>
#include <vector>

#include "tests/avm1/actions/ActionMachine.h"

namespace Avm1DateTest {

using Literals = std::vector<std::string>;

// Pushes call arguments: the last first, then the count.
inline std::string PushArguments(const Literals& values) {
    std::string text = "Push ";
    for (auto it = values.rbegin(); it != values.rend(); ++it) text += *it + ", ";
    return text + std::to_string(values.size()) + "\n";
}

inline std::string NewDate(const Literals& arguments) {
    return PushArguments(arguments) + "Push \"Date\"\nNewObject\n";
}

inline std::string Variable(const std::string& name) { return "Push \"" + name + "\"\nGetVariable\n"; }

// Calls the method on the object that `object` leaves on the stack.
inline std::string Call(const std::string& object, const std::string& method, const Literals& arguments = {}) {
    return PushArguments(arguments) + object + "Push \"" + method + "\"\nCallMethod\n";
}

inline std::string Store(const std::string& name, const std::string& value) {
    return "Push \"" + name + "\"\n" + value + "SetVariable\n";
}

inline std::string Trace(const std::string& value) { return value + "Trace\n"; }

// A machine of that SWF version emulating that player version.
inline std::unique_ptr<Avm1ActionsTest::ActionMachine> MakeMachine(int32_t swfVersion, int32_t playerVersion) {
    auto machine = std::make_unique<Avm1ActionsTest::ActionMachine>(swfVersion);
    machine->context->playerVersion = playerVersion;
    return machine;
}

}  // namespace Avm1DateTest
