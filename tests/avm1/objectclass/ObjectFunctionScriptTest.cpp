// Object and Function members run from byte code: apply with odd argument lists, the
// receivers of call, and the Object and Function functions called plainly and with new.

#include <gtest/gtest.h>

#include <string>

#include "tests/avm1/actions/ActionMachine.h"

namespace Avm1ObjectFunctionScriptTest {

using Avm1ActionsTest::RunTraceCases;

namespace {

// f traces its arguments (joined) and whether `this` is _global.
constexpr const char* DefineTracer = R"(
    DefineFunction "f" () fEnd
      Push "arguments"
      GetVariable
      Trace
      Push "this"
      GetVariable
      Push "_global"
      GetVariable
      StrictEquals
      Trace
    fEnd:
)";

// f.apply(null, <the value the text pushes>).
std::string ApplyWith(const std::string& pushList) {
    return std::string(DefineTracer) + pushList + R"(
        Push null, 2, "f"
        GetVariable
        Push "apply"
        CallMethod
        Pop)";
}

}  // namespace

TEST(Avm1ObjectFunctionScript, ApplyTakesAnyObjectWithALength) {
    RunTraceCases({
        {8, ApplyWith("Push 2, 1, 2\nInitArray").c_str(), {"1,2", "true"}},
        {8, ApplyWith("Push \"ab\"").c_str(), {"", "true"}},
        {8, ApplyWith("Push \"0\", \"a\", \"length\", 2, 2\nInitObject").c_str(), {"a,undefined", "true"}},
        {8, ApplyWith("Push \"0\", \"a\", \"1\", \"b\", \"length\", 2.7, 3\nInitObject").c_str(), {"a,b", "true"}},
        {8, ApplyWith("Push \"0\", \"a\", \"length\", -1, 2\nInitObject").c_str(), {"", "true"}},
        {8, ApplyWith("Push \"0\", \"a\", \"length\", Infinity, 2\nInitObject").c_str(), {"", "true"}},
        {6, ApplyWith("Push \"0\", \"a\", \"length\", \"1\", 2\nInitObject").c_str(), {"a", "true"}},
    });
}

TEST(Avm1ObjectFunctionScript, CallBoxesPrimitiveReceivers) {
    RunTraceCases({
        {8, R"(
            DefineFunction "g" () gEnd
              Push "this"
              GetVariable
              TypeOf
              Trace
              Push "this"
              GetVariable
              Push "_global"
              GetVariable
              StrictEquals
              Trace
            gEnd:
            Push 5, 1, "g"
            GetVariable
            Push "call"
            CallMethod
            Pop
            Push "_global"
            GetVariable
            Push "Number"
            Delete
            Pop
            Push 5, 1, "g"
            GetVariable
            Push "call"
            CallMethod
            Pop)",
         {"object", "false", "object", "true"}},
    });
}

TEST(Avm1ObjectFunctionScript, ObjectAndFunctionCalledPlainlyAndWithNew) {
    RunTraceCases({
        {8, R"(
            Push 0, "Object"
            CallFunction
            Push "toString"
            GetMember
            TypeOf
            Trace
            Push 0, "Object"
            NewObject
            Trace
            Push "abc", 1, "Object"
            CallFunction
            Push "length"
            GetMember
            Trace
            Push "x", 1, "Function"
            CallFunction
            Trace
            Push 0, "Function"
            CallFunction
            Push "toString"
            GetMember
            TypeOf
            Trace)",
         {"undefined", "[object Object]", "3", "x", "undefined"}},
        {5, R"(
            Push "Function"
            GetVariable
            TypeOf
            Trace
            Push 0, "Object"
            NewObject
            Push "hasOwnProperty"
            GetMember
            TypeOf
            Trace)",
         {"undefined", "undefined"}},
    });
}

}  // namespace Avm1ObjectFunctionScriptTest
