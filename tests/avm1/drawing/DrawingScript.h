#pragma once
// Action text for drawing tests: calls of _root's (or another clip's) methods with
// arguments given as action fragments that each push one value, and short ways to write
// those fragments. The text goes through the test action assembler.

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace Avm1DrawingTest {

// A fragment that pushes one literal (assembler Push syntax: 12, 1.5, NaN, "text", null).
inline std::string Value(const std::string& literal) { return "Push " + literal + "\n"; }

// A fragment that pushes a new array of the literals.
inline std::string Array(const std::vector<std::string>& literals) {
    std::string text;
    for (auto it = literals.rbegin(); it != literals.rend(); ++it) text += "Push " + *it + "\n";
    return text + "Push " + std::to_string(literals.size()) + "\nInitArray\n";
}

// A fragment that pushes a new object with the members (name, literal).
inline std::string Object(const std::vector<std::pair<std::string, std::string>>& members) {
    std::string text;
    for (const auto& [name, literal] : members) text += "Push \"" + name + "\", " + literal + "\n";
    return text + "Push " + std::to_string(members.size()) + "\nInitObject\n";
}

// target.method(arguments...), its result dropped. Arguments are fragments; literals may
// be given bare (anything not ending in a new line is pushed as a literal).
inline std::string Call(const std::string& method, std::initializer_list<std::string> arguments,
                        const std::string& target = "_root") {
    std::vector<std::string> fragments;
    for (const std::string& argument : arguments)
        fragments.push_back(!argument.empty() && argument.back() == '\n' ? argument : Value(argument));
    std::string text;
    for (auto it = fragments.rbegin(); it != fragments.rend(); ++it) text += *it;
    text += "Push " + std::to_string(fragments.size()) + ", \"" + target + "\"\nGetVariable\n";
    text += "Push \"" + method + "\"\nCallMethod\nPop\n";
    return text;
}

}  // namespace Avm1DrawingTest
