// Script functions defined by DefineFunction and DefineFunction2 and called from frame
// actions: return values, closures, `arguments`, registers and the DefineFunction2 preload
// and suppress flags.

#include <gtest/gtest.h>

#include "tests/avm1/actions/ActionMachine.h"

namespace Avm1ActionsTest {

namespace {

using Lines = std::vector<std::string>;

}  // namespace

TEST(Avm1ScriptCalls, FunctionsReturnTheirValues) {
    RunTraceCases({
        // f(2, 3) adds its parameters; the first popped argument is the first parameter.
        {6, R"(
            DefineFunction "f" ("a", "b") fEnd
              Push "a"
              GetVariable
              Push "b"
              GetVariable
              Subtract
              Return
            fEnd:
            Push 3, 10, 2, "f"
            CallFunction
            Trace)",
         {"7"}},
        // A function without Return gives undefined; a missing argument is undefined.
        {6, R"(
            DefineFunction "g" ("a", "b") gEnd
              Push "b"
              GetVariable
              Trace
            gEnd:
            Push 1, 1, "g"
            CallFunction
            Trace)",
         {"undefined", "undefined"}},
        // An anonymous function is pushed and called through a variable.
        {6, R"(
            Push "h"
            DefineFunction "" () hEnd
              Push "anon"
              Return
            hEnd:
            SetVariable
            Push 0, "h"
            CallFunction
            Trace)",
         {"anon"}},
        // Locals defined in a call stay in its activation.
        {6, R"(
            DefineFunction "k" () kEnd
              Push "local", 5
              DefineLocal
            kEnd:
            Push 0, "k"
            CallFunction
            Pop
            Push "local"
            GetVariable
            Trace)",
         {"undefined"}},
        // Calling something that is no function gives undefined.
        {6, R"(
            Push 0, "nothing"
            CallFunction
            Trace)",
         {"undefined"}},
        // A count above the stack height takes what is there.
        {6, R"(
            DefineFunction "n" () nEnd
              Push "arguments"
              GetVariable
              Push "length"
              GetMember
              Return
            nEnd:
            Push "x", 5, "n"
            CallFunction
            Trace)",
         {"1"}},
    });
}

TEST(Avm1ScriptCalls, ClosuresKeepTheirOwnActivation) {
    RunTraceCases({
        {6, R"(
            DefineFunction "counter" ("n") cEnd
              DefineFunction "" () iEnd
                Push "n", "n"
                GetVariable
                Increment
                SetVariable
                Push "n"
                GetVariable
                Return
              iEnd:
              Return
            cEnd:
            Push "c1", 10, 1, "counter"
            CallFunction
            SetVariable
            Push "c2", 20, 1, "counter"
            CallFunction
            SetVariable
            Push 0, "c1"
            CallFunction
            Trace
            Push 0, "c1"
            CallFunction
            Trace
            Push 0, "c2"
            CallFunction
            Trace)",
         {"11", "12", "21"}},
        // A SWF 5 function sees the timeline's variables through its target, not a captured chain.
        {5, R"(
            Push "v", "timeline"
            SetVariable
            DefineFunction "f" () fEnd
              Push "v"
              GetVariable
              Return
            fEnd:
            Push 0, "f"
            CallFunction
            Trace)",
         {"timeline"}},
    });
}

TEST(Avm1ScriptCalls, ArgumentsObjectListsCallsAndCallers) {
    RunTraceCases({
        {6, R"(
            DefineFunction "f" () fEnd
              Push "arguments"
              GetVariable
              Push "length"
              GetMember
              Trace
              Push "arguments"
              GetVariable
              Push 1
              GetMember
              Trace
              Push "arguments"
              GetVariable
              Push "caller"
              GetMember
              Push null
              StrictEquals
              Trace
              Push "arguments"
              GetVariable
              Push "callee"
              GetMember
              Push "f"
              GetVariable
              StrictEquals
              Trace
              Push "arguments"
              GetVariable
              Push "caller"
              GetMember
              Return
            fEnd:
            DefineFunction "g" () gEnd
              Push 0, "f"
              CallFunction
              Push "g"
              GetVariable
              StrictEquals
              Trace
            gEnd:
            Push "z", "y", "x", 3, "f"
            CallFunction
            Pop
            Push 0, "g"
            CallFunction
            Pop)",
         {"3", "y", "true", "true", "0", "undefined", "false", "true", "true"}},
    });
}

TEST(Avm1ScriptCalls, Function2RegistersAndPreloads) {
    RunTraceCases({
        // Parameters in registers; one with register 0 is a variable.
        {7, R"(
            DefineFunction2 "f" 3 (r1 "a", r0 "b") fEnd
              Push r1
              Push "b"
              GetVariable
              Add2
              Return
            fEnd:
            Push 4, 3, 2, "f"
            CallFunction
            Trace)",
         {"7"}},
        // A parameter register at or above the count is dropped.
        {7, R"(
            DefineFunction2 "f" 2 (r5 "a") fEnd
              Push "a"
              GetVariable
              Trace
              Push r5
              Trace
            fEnd:
            Push 9, 1, "f"
            CallFunction
            Pop)",
         {"undefined", "undefined"}},
        // PreloadThis puts `this` in register 1; PreloadArguments and PreloadGlobal follow.
        {7, R"(
            DefineFunction2 "m" 4 PreloadThis PreloadArguments PreloadGlobal () mEnd
              Push r1
              Push "tag"
              GetMember
              Trace
              Push r2
              Push "length"
              GetMember
              Trace
              Push r3
              Push "_global"
              GetVariable
              StrictEquals
              Trace
              Push "arguments"
              GetVariable
              Trace
            mEnd:
            Push "o", 0, "Object"
            NewObject
            SetVariable
            Push "o"
            GetVariable
            Push "tag", "T"
            SetMember
            Push "o"
            GetVariable
            Push "m"
            Push "m"
            GetVariable
            SetMember
            Push "a", "b", 2, "o"
            GetVariable
            Push "m"
            CallMethod
            Pop)",
         {"T", "2", "true", "undefined"}},
        // PreloadThis with SuppressThis leaves register 1 undefined, and `this` is the caller's.
        {7, R"(
            DefineFunction2 "s" 2 PreloadThis SuppressThis () sEnd
              Push r1
              Trace
              Push "this"
              GetVariable
              Push "_root"
              GetVariable
              StrictEquals
              Trace
            sEnd:
            Push 0, "s"
            CallFunction
            Pop)",
         {"undefined", "true"}},
        // PreloadParent on a root function stores nothing: PreloadGlobal takes its register.
        {7, R"(
            DefineFunction2 "p" 3 PreloadParent PreloadGlobal () pEnd
              Push r1
              Push "_global"
              GetVariable
              StrictEquals
              Trace
              Push r2
              Trace
            pEnd:
            Push 0, "p"
            CallFunction
            Pop)",
         {"true", "undefined"}},
        // PreloadRoot gives the root's script object; SuppressArguments hides "arguments".
        {7, R"(
            DefineFunction2 "r" 2 PreloadRoot SuppressArguments () rEnd
              Push r1
              Push "_root"
              GetVariable
              StrictEquals
              Trace
              Push "arguments"
              GetVariable
              Trace
            rEnd:
            Push 0, "r"
            CallFunction
            Pop)",
         {"true", "undefined"}},
        // Register numbers past the frame's count read undefined and store nothing.
        {7, R"(
            DefineFunction2 "bad" 2 () badEnd
              Push 7
              StoreRegister 200
              Pop
              Push r200
              Trace
              Push r3
              Trace
            badEnd:
            Push 3
            StoreRegister 3
            Pop
            Push 0, "bad"
            CallFunction
            Pop)",
         {"undefined", "3"}},
        // Registers of a function frame are its own: the timeline's register 1 is untouched.
        {7, R"(
            Push "outer"
            StoreRegister 1
            Pop
            DefineFunction2 "w" 2 (r1 "a") wEnd
              Push r1
              Trace
            wEnd:
            Push "inner", 1, "w"
            CallFunction
            Pop
            Push r1
            Trace)",
         {"inner", "outer"}},
    });
}

TEST(Avm1ScriptCalls, SuppressedArgumentsDependOnThePlayerVersion) {
    const char* text = R"(
        DefineFunction2 "f" 2 PreloadArguments SuppressArguments () fEnd
          Push r1
          Push "length"
          GetMember
          Trace
        fEnd:
        Push "a", "b", 2, "f"
        CallFunction
        Pop)";
    for (const auto& [player, expected] : std::vector<std::pair<int32_t, Lines>>{{10, {"0"}}, {11, {"2"}}}) {
        ActionMachine machine(7);
        machine.context->playerVersion = player;
        EXPECT_EQ(machine.Run(text), expected) << "player " << player;
    }
}

TEST(Avm1ScriptCalls, ThisParameterOfDefineFunctionIsReadByThis) {
    RunTraceCases({
        {6, R"(
            DefineFunction "f" ("this") fEnd
              Push "this"
              GetVariable
              Trace
            fEnd:
            Push "given", 1, "f"
            CallFunction
            Pop)",
         {"given"}},
    });
}

TEST(Avm1ScriptCalls, RecursionLimitHaltsTheMovie) {
    const char* text = R"(
        DefineFunction "f" () fEnd
          Push 0, "f"
          CallFunction
          Pop
        fEnd:
        Push 0, "f"
        CallFunction
        Pop
        Push "after"
        Trace)";
    ActionMachine machine(7);
    EXPECT_EQ(machine.Run(text), Lines{});
    EXPECT_TRUE(machine.Reported(
        "256 levels of function recursion were exceeded in 'f'; this is probably an infinite loop. AVM1 was halted."));
    EXPECT_TRUE(machine.interpreter->IsHalted());
    EXPECT_EQ(machine.interpreter->CallDepth(), 0);

    ActionMachine limited(7);
    limited.context->maxRecursionDepth = 1;
    EXPECT_EQ(limited.Run(text), Lines{});
    EXPECT_TRUE(limited.Reported("1 levels of function recursion were exceeded in 'f'"));
}

TEST(Avm1ScriptCalls, OnlyTheFirstHaltIsReported) {
    ActionMachine machine(7);
    machine.interpreter->HaltOnXmlCycle();
    machine.interpreter->HaltWithMessage("Second.");
    EXPECT_TRUE(machine.Reported("XML.toString wrote a node that contains itself. AVM1 was halted."));
    EXPECT_FALSE(machine.Reported("Second."));
    // A halted movie runs no more script, function calls included.
    EXPECT_EQ(machine.Run("Push \"x\"\nTrace"), Lines{});
}

TEST(Avm1ScriptCalls, DeepRecursionBelowTheLimitReturns) {
    // sum(n) = n + sum(n - 1), 200 levels deep.
    const char* text = R"(
        DefineFunction2 "sum" 2 (r1 "n") sEnd
          Push r1, 0
          Equals2
          If zero
          Push r1, r1, 1
          Subtract
          Push 1, "sum"
          CallFunction
          Add2
          Return
        zero:
          Push 0
          Return
        sEnd:
        Push 200, 1, "sum"
        CallFunction
        Trace)";
    ActionMachine machine(7);
    EXPECT_EQ(machine.Run(text), Lines{"20100"});
    EXPECT_FALSE(machine.interpreter->IsHalted());
}

}  // namespace Avm1ActionsTest
