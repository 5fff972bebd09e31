// The inline member caches and variable sites only save lookups: the same movie run on a
// machine with them and on one without must trace the same lines, while scopes, prototypes
// and members change between uses of the same actions.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "avm1/interpreter/Avm1Interpreter.h"
#include "avm1/interpreter/Avm1Profiler.h"
#include "tests/avm1/actions/ActionMachine.h"

namespace Avm1CachesOnOffTest {

using Avm1ActionsTest::ActionMachine;

namespace {

// A loop over "i" from 0 to count - 1 running `body`; each change runs (before the body) in
// the pass whose i equals its number.
std::string CountedLoop(const std::string& label, int count, const std::string& body,
                        const std::vector<std::pair<int, std::string>>& changes = {}) {
    std::string text = "Push \"i\", 0\nSetVariable\n" + label + ":\n";
    for (const auto& [pass, change] : changes) {
        const std::string skip = label + "_skip" + std::to_string(pass);
        text += "Push \"i\"\nGetVariable\nPush " + std::to_string(pass) + "\nEquals2\nNot\nIf " + skip + "\n" +
                change + skip + ":\n";
    }
    text += body;
    text += "Push \"i\", \"i\"\nGetVariable\nIncrement\nSetVariable\n";
    text += "Push \"i\"\nGetVariable\nPush " + std::to_string(count) + "\nLess2\nIf " + label + "\n";
    return text;
}

std::string AssignMember(const std::string& object, const std::string& member, const std::string& valueText) {
    return "Push \"" + object + "\"\nGetVariable\nPush \"" + member + "\"\n" + valueText + "\nSetMember\n";
}

std::string DeleteMember(const std::string& object, const std::string& member) {
    return "Push \"" + object + "\"\nGetVariable\nPush \"" + member + "\"\nDelete\nPop\n";
}

std::string EmptyObject(const std::string& variable) {
    return "Push \"" + variable + "\", 0\nInitObject\nSetVariable\n";
}

// Reads through two prototypes while members come and go along the chain.
std::string PrototypeReads() {
    std::string text = R"(
        DefineFunction "show" ("o") showEnd
          Push "o"
          GetVariable
          Push "x"
          GetMember
          Trace
        showEnd:
        Push "top", "x", "top", 1
        InitObject
        SetVariable
    )";
    text += EmptyObject("mid") + EmptyObject("o");
    text += AssignMember("mid", "__proto__", "Push \"top\"\nGetVariable");
    text += AssignMember("o", "__proto__", "Push \"mid\"\nGetVariable");
    text += CountedLoop("reads", 9, "Push \"o\"\nGetVariable\nPush 1, \"show\"\nCallFunction\nPop\n",
                        {{2, AssignMember("mid", "x", "Push \"mid\"")},
                         {4, AssignMember("o", "x", "Push \"own\"")},
                         {5, DeleteMember("o", "x")},
                         {6, DeleteMember("mid", "x") + AssignMember("top", "x", "Push \"top2\"")},
                         {8, AssignMember("o", "__proto__", "Push \"top\"\nGetVariable")}});
    return text;
}

// Method calls through a prototype; the method is replaced, then shadowed by an own one.
std::string MethodCalls() {
    std::string text = EmptyObject("P") + EmptyObject("o");
    text += AssignMember("P", "m", R"(
        DefineFunction "" () mEnd
          Push "this"
          GetVariable
          Push "v"
          GetMember
          Return
        mEnd:)");
    text += AssignMember("o", "__proto__", "Push \"P\"\nGetVariable");
    text += AssignMember("o", "v", "Push \"first\"");
    text += CountedLoop("calls", 8, "Push 0, \"o\"\nGetVariable\nPush \"m\"\nCallMethod\nTrace\n",
                        {{3, AssignMember("P", "m", R"(
                              DefineFunction "" () rEnd
                                Push "replaced "
                                Push "this"
                                GetVariable
                                Push "v"
                                GetMember
                                Add2
                                Return
                              rEnd:)")},
                         {4, AssignMember("o", "v", "Push \"second\"")},
                         {5, AssignMember("o", "m", R"(
                              DefineFunction "" () ownEnd
                                Push "own"
                                Return
                              ownEnd:)")},
                         {7, DeleteMember("o", "m")}});
    return text;
}

// Names read from a nested function: its own locals, the outer activation and the clip.
std::string NestedFunctionVariables() {
    std::string text = R"(
        DefineFunction "outer" ("a") outerEnd
          Push "b", "a"
          GetVariable
          Push 1
          Add2
          DefineLocal
          DefineFunction "inner" () innerEnd
            Push "a"
            GetVariable
            Push ","
            Add2
            Push "b"
            GetVariable
            Add2
            Push ","
            Add2
            Push "g"
            GetVariable
            Add2
            Trace
          innerEnd:
          Push 0, "inner"
          CallFunction
          Pop
        outerEnd:
        Push "g", "clip"
        SetVariable
    )";
    text += CountedLoop("nested", 7, "Push \"i\"\nGetVariable\nPush 1, \"outer\"\nCallFunction\nPop\n",
                        {{3, "Push \"g\", \"changed\"\nSetVariable\n"},
                         {5, "Push \"g\"\nDelete2\nPop\n"},
                         {6, AssignMember("_global", "g", "Push \"global\"")}});
    return text;
}

// A variable read and written inside a With block whose object gains and loses the name.
std::string WithBlocks() {
    std::string text = EmptyObject("w") + "Push \"v\", \"clip\"\nSetVariable\n";
    const std::string body = R"(
        Push "w"
        GetVariable
        With wEnd
          Push "v"
          GetVariable
          Trace
          Push "u", "i"
          GetVariable
          SetVariable
        wEnd:
    )";
    text += CountedLoop("within", 7, body,
                        {{2, AssignMember("w", "v", "Push \"with\"")},
                         {3, AssignMember("w", "u", "Push \"w.u\"")},
                         {5, DeleteMember("w", "v") + DeleteMember("w", "u")}});
    text += "Push \"u\"\nGetVariable\nTrace\n";
    text += "Push \"w\"\nGetVariable\nPush \"u\"\nGetMember\nTrace\n";
    return text;
}

// A loop that keeps sums and fills an array through its method.
std::string LoopWithArray() {
    std::string text = "Push \"s\", 0\nSetVariable\nPush 0\nInitArray\nPush \"arr\"\nStackSwap\nSetVariable\n";
    const std::string body = R"(
        Push "s", "s"
        GetVariable
        Push "i"
        GetVariable
        Push "i"
        GetVariable
        Multiply
        Add2
        SetVariable
        Push "i", 1, "arr"
        GetVariable
        Push "push"
        CallMethod
        Pop
    )";
    text += CountedLoop("sums", 12, body);
    text += "Push \"s\"\nGetVariable\nTrace\n";
    text += "Push \"arr\"\nGetVariable\nPush \"length\"\nGetMember\nTrace\n";
    text += "Push \"arr\"\nGetVariable\nTrace\n";
    return text;
}

struct OnOffRun {
    std::vector<std::string> lines;
    int64_t hits = 0;
};

OnOffRun RunWithCaches(int32_t version, const std::string& text, bool caches) {
    ActionMachine machine(version);
    machine.interpreter->inlineCaches = caches;
    SwfByteBlock block = std::make_shared<const std::vector<uint8_t>>(TestSwf::ActionAssembler::Assemble(text));
    machine.traces.clear();
    machine.interpreter->ExecuteOnLargeStack(block, machine.root, nullptr);
    OnOffRun run;
    run.lines = machine.traces;
    Avm1Interpreter::DecodedCode* decoded = machine.interpreter->GetDecodedCode(block);
    run.hits = decoded ? decoded->CacheHits() : 0;
    return run;
}

}  // namespace

TEST(Avm1CachesOnOff, SameTracesWithAndWithoutCaches) {
    if (Avm1Profiler::enabled) GTEST_SKIP() << "the AVM1 timing switch runs every action without decoded code";
    const std::vector<std::pair<const char*, std::string>> movies = {
        {"prototype reads", PrototypeReads()},         {"method calls", MethodCalls()},
        {"nested functions", NestedFunctionVariables()}, {"with blocks", WithBlocks()},
        {"loop with array", LoopWithArray()},
    };
    for (const int32_t version : {7, 8}) {
        for (const auto& [name, text] : movies) {
            SCOPED_TRACE(std::string(name) + ", SWF " + std::to_string(version));
            const OnOffRun on = RunWithCaches(version, text, true);
            const OnOffRun off = RunWithCaches(version, text, false);
            EXPECT_FALSE(on.lines.empty());
            EXPECT_EQ(on.lines, off.lines);
            EXPECT_GT(on.hits, 0) << "the caches served some uses";
            EXPECT_EQ(off.hits, 0) << "no cache served a use";
        }
    }
}

}  // namespace Avm1CachesOnOffTest
