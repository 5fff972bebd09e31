// Getters and setters made by addProperty and watchers made by watch, run as script
// functions, with the re-entry guard that stops a getter or watcher recursing on itself.

#include <gtest/gtest.h>

#include "tests/avm1/actions/ActionMachine.h"

namespace Avm1ActionsTest {

namespace {

// o.x = 5; then a getter counting its calls in n reads this.x, so it re-enters itself.
constexpr const char* SelfReadingGetter = R"(
    Push "o", 0, "Object"
    NewObject
    SetVariable
    Push "o"
    GetVariable
    Push "x", 5
    SetMember
    Push null
    DefineFunction "" () gEnd
      Push "n", "n"
      GetVariable
      Increment
      SetVariable
      Push "this"
      GetVariable
      Push "x"
      GetMember
      Return
    gEnd:
    Push "x", 3, "o"
    GetVariable
    Push "addProperty"
    CallMethod
    Pop
    Push "n", 0
    SetVariable
    Push "o"
    GetVariable
    Push "x"
    GetMember
    Trace
    Push "n"
    GetVariable
    Trace)";

}  // namespace

TEST(Avm1ScriptAccessors, AGetterReadingItselfGetsTheStoredValue) {
    RunTraceCases({
        {6, SelfReadingGetter, {"5", "1"}},
        {7, SelfReadingGetter, {"5", "65"}},
    });
}

TEST(Avm1ScriptAccessors, SettersRunWithTheWrittenValue) {
    RunTraceCases({
        {7, R"(
            Push "o", 0, "Object"
            NewObject
            SetVariable
            DefineFunction "" ("v") sEnd
              Push "this"
              GetVariable
              Push "seen", "v"
              GetVariable
              SetMember
            sEnd:
            DefineFunction "" () gEnd
              Push "got"
              Return
            gEnd:
            Push "p", 3, "o"
            GetVariable
            Push "addProperty"
            CallMethod
            Pop
            Push "o"
            GetVariable
            Push "p", "written"
            SetMember
            Push "o"
            GetVariable
            Push "seen"
            GetMember
            Trace
            Push "o"
            GetVariable
            Push "p"
            GetMember
            Trace)",
         {"written", "got"}},
    });
}

TEST(Avm1ScriptAccessors, WatchersReplaceTheWrittenValue) {
    RunTraceCases({
        {7, R"(
            Push "o", 0, "Object"
            NewObject
            SetVariable
            Push "tag"
            DefineFunction "" ("name", "old", "v", "data") wEnd
              Push "name"
              GetVariable
              Trace
              Push "old"
              GetVariable
              Trace
              Push "data"
              GetVariable
              Trace
              Push "v"
              GetVariable
              Push 2
              Multiply
              Return
            wEnd:
            Push "y", 3, "o"
            GetVariable
            Push "watch"
            CallMethod
            Pop
            Push "o"
            GetVariable
            Push "y", 3
            SetMember
            Push "o"
            GetVariable
            Push "y"
            GetMember
            Trace)",
         {"y", "undefined", "tag", "6"}},
        // A watcher that writes its own member: the inner write passes unwatched (SWF 6),
        // then the outer result is stored.
        {6, R"(
            Push "o", 0, "Object"
            NewObject
            SetVariable
            Push "n", 0
            SetVariable
            DefineFunction "" ("name", "old", "v") wEnd
              Push "n", "n"
              GetVariable
              Increment
              SetVariable
              Push "this"
              GetVariable
              Push "y", "inner"
              SetMember
              Push "v"
              GetVariable
              Push 2
              Multiply
              Return
            wEnd:
            Push "y", 2, "o"
            GetVariable
            Push "watch"
            CallMethod
            Pop
            Push "o"
            GetVariable
            Push "y", 3
            SetMember
            Push "o"
            GetVariable
            Push "y"
            GetMember
            Trace
            Push "n"
            GetVariable
            Trace)",
         {"6", "1"}},
        // watch on a name that is no member yet, then addProperty: the watcher runs once
        // and its result is what the getter's own read finds.
        {6, R"(
            Push "o", 0, "Object"
            NewObject
            SetVariable
            Push "n", 0
            SetVariable
            DefineFunction "" () wEnd
              Push "n", "n"
              GetVariable
              Increment
              SetVariable
              Push "fromWatcher"
              Return
            wEnd:
            Push "z", 2, "o"
            GetVariable
            Push "watch"
            CallMethod
            Pop
            Push null
            DefineFunction "" () gEnd
              Push "this"
              GetVariable
              Push "z"
              GetMember
              Return
            gEnd:
            Push "z", 3, "o"
            GetVariable
            Push "addProperty"
            CallMethod
            Pop
            Push "o"
            GetVariable
            Push "z"
            GetMember
            Trace
            Push "n"
            GetVariable
            Trace)",
         {"fromWatcher", "1"}},
    });
}

}  // namespace Avm1ActionsTest
