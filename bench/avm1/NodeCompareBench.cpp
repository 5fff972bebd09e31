// The same small programs twice: as action-assembler text through the interpreter, and as
// JavaScript under `node --jitless` (V8's bytecode interpreter, no compiled code), so the
// ratio between the two shows where the interpreter stands against a mature one.
//
// The node side spawns node on a temporary .js file each iteration; the script times only
// its work with process.hrtime and prints the result and the milliseconds, which become the
// iteration's manual time (node's start-up is not counted). Both sides check their result
// against the same expected text, so the programs cannot drift apart.
//
// Run: bench_avm1 --benchmark_filter=Compare

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "avm1/builtins/Avm1Builtins.h"
#include "avm1/context/Avm1Context.h"
#include "avm1/interpreter/Avm1Interpreter.h"
#include "base/gc/GcRoot.h"
#include "display/movieclip/MovieClip.h"
#include "display/stage/Stage.h"
#include "player/diagnostics/SwfDiagnostics.h"
#include "tests/support/swfwriter/ActionAssembler.h"

extern char** environ;

namespace {

struct Program {
    std::string avm1;      // assembler text; traces the result
    std::string js;        // defines work(), which returns the result
    std::string expected;  // the result as text
};

std::string Replace(std::string text, const std::string& key, const std::string& value) {
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size()))
        text.replace(at, key.size(), value);
    return text;
}

// A counted loop over r2 in a DefineFunction2 "work"; BODY is the loop body, SETUP runs before.
std::string Avm1Loop(const std::string& setup, const std::string& body, const std::string& result, int count,
                     int registers = 4) {
    return Replace(Replace(Replace(Replace(Replace(R"(
DefineFunction2 "work" REGS SuppressThis SuppressArguments SuppressSuper () workEnd
SETUP
  Push 0
  StoreRegister 2
  Pop
loop:
  Push r2, COUNT
  Less2
  Not
  If done
BODY
  Push r2
  Increment
  StoreRegister 2
  Pop
  Jump loop
done:
RESULT
  Return
workEnd:
Push 0, "work"
CallFunction
Trace
)",
                                                   "SETUP", setup),
                                           "BODY", body),
                                   "RESULT", result),
                           "COUNT", std::to_string(count)),
                   "REGS", std::to_string(registers));
}

Program Fib(int n) {
    static const long long values[] = {0, 1, 1, 2, 3, 5, 8, 13, 21, 34, 55, 89, 144, 233, 377, 610, 987, 1597,
                                       2584, 4181, 6765, 10946, 17711, 28657, 46368, 75025, 121393, 196418};
    Program p;
    p.avm1 = R"(
DefineFunction2 "fib" 2 SuppressThis SuppressArguments SuppressSuper (r1 "n") fibEnd
  Push r1, 2
  Less2
  Not
  If recurse
  Push r1
  Return
recurse:
  Push r1, 1
  Subtract
  Push 1, "fib"
  CallFunction
  Push r1, 2
  Subtract
  Push 1, "fib"
  CallFunction
  Add2
  Return
fibEnd:
Push )" + std::to_string(n) + R"(, 1, "fib"
CallFunction
Trace
)";
    p.js = "function fib(n) { if (n < 2) return n; return fib(n - 1) + fib(n - 2); }\n"
           "function work() { return fib(" + std::to_string(n) + "); }\n";
    p.expected = std::to_string(values[n]);
    return p;
}

constexpr int ArithCount = 800000;
Program Arith() {
    Program p;
    p.avm1 = Avm1Loop(R"(
  Push 0
  StoreRegister 1
  Pop)",
                      R"(
  Push r1, r2, 7
  Multiply
  Add2
  Push r2, 1
  BitRShift
  Subtract
  Push 1000003
  Modulo
  StoreRegister 1
  Pop)",
                      "  Push r1", ArithCount);
    p.js = "function work() { let s = 0; for (let i = 0; i < N; i++) s = (s + i * 7 - (i >> 1)) % 1000003; return s; }\n";
    p.js = Replace(p.js, "N;", std::to_string(ArithCount) + ";");
    long long s = 0;
    for (long long i = 0; i < ArithCount; ++i) s = (s + i * 7 - (i >> 1)) % 1000003;
    p.expected = std::to_string(s);
    return p;
}

constexpr int ConcatCount = 300000;
Program Concat() {
    Program p;
    p.avm1 = Avm1Loop(R"(
  Push ""
  StoreRegister 1
  Pop)",
                      R"(
  Push r1, "ab", r2, 10
  Modulo
  Add2
  Add2
  StoreRegister 1
  Pop)",
                      R"(
  Push r1, "length"
  GetMember)",
                      ConcatCount);
    p.js = "function work() { let s = ''; for (let i = 0; i < N; i++) s += 'ab' + (i % 10); return s.length; }\n";
    p.js = Replace(p.js, "N;", std::to_string(ConcatCount) + ";");
    p.expected = std::to_string(3 * ConcatCount);
    return p;
}

constexpr int PropertyCount = 500000;
Program Properties() {
    Program p;
    p.avm1 = Avm1Loop(R"(
  Push "x", 0, "y", 1, "z", 2, 3
  InitObject
  StoreRegister 1
  Pop)",
                      R"(
  Push r1, "x", r1, "x"
  GetMember
  Push r2
  Add2
  SetMember
  Push r1, "y", r1, "x"
  GetMember
  Push r1, "y"
  GetMember
  Subtract
  SetMember
  Push r1, "z", r1, "y"
  GetMember
  Push 1000
  Modulo
  SetMember)",
                      R"(
  Push r1, "x"
  GetMember
  Push r1, "z"
  GetMember
  Add2)",
                      PropertyCount);
    p.js = "function work() { const o = {x: 0, y: 1, z: 2};\n"
           "  for (let i = 0; i < N; i++) { o.x = o.x + i; o.y = o.x - o.y; o.z = o.y % 1000; }\n"
           "  return o.x + o.z; }\n";
    p.js = Replace(p.js, "N;", std::to_string(PropertyCount) + ";");
    long long x = 0, y = 1, z = 2;
    for (long long i = 0; i < PropertyCount; ++i) {
        x = x + i;
        y = x - y;
        z = y % 1000;
    }
    p.expected = std::to_string(x + z);
    return p;
}

constexpr int SortCount = 100000;
Program SortNumbers() {
    Program p;
    p.avm1 = Avm1Loop(R"(
  Push 0
  InitArray
  StoreRegister 1
  Pop)",
                      R"(
  Push r2, 7919
  Multiply
  Push 100003
  Modulo
  Push 1, r1, "push"
  CallMethod
  Pop)",
                      R"(
  Push 16, 1, r1, "sort"
  CallMethod
  Pop
  Push r1, 0
  GetMember
  Push ","
  Add2
  Push r1, LAST
  GetMember
  Add2)",
                      SortCount);
    p.avm1 = Replace(p.avm1, "LAST", std::to_string(SortCount - 1));
    p.js = "function work() { const a = []; for (let i = 0; i < N; i++) a.push((i * 7919) % 100003);\n"
           "  a.sort((x, y) => x - y); return a[0] + ',' + a[a.length - 1]; }\n";
    p.js = Replace(p.js, "N;", std::to_string(SortCount) + ";");
    std::vector<long long> values;
    for (long long i = 0; i < SortCount; ++i) values.push_back((i * 7919) % 100003);
    std::sort(values.begin(), values.end());
    p.expected = std::to_string(values.front()) + "," + std::to_string(values.back());
    return p;
}

Program SortStrings() {
    Program p;
    p.avm1 = Avm1Loop(R"(
  Push 0
  InitArray
  StoreRegister 1
  Pop)",
                      R"(
  Push "s", r2, 7919
  Multiply
  Push 100003
  Modulo
  Add2
  Push 1, r1, "push"
  CallMethod
  Pop)",
                      R"(
  Push 0, r1, "sort"
  CallMethod
  Pop
  Push r1, 0
  GetMember
  Push ","
  Add2
  Push r1, LAST
  GetMember
  Add2)",
                      SortCount);
    p.avm1 = Replace(p.avm1, "LAST", std::to_string(SortCount - 1));
    p.js = "function work() { const a = []; for (let i = 0; i < N; i++) a.push('s' + (i * 7919) % 100003);\n"
           "  a.sort(); return a[0] + ',' + a[a.length - 1]; }\n";
    p.js = Replace(p.js, "N;", std::to_string(SortCount) + ";");
    std::vector<std::string> values;
    for (long long i = 0; i < SortCount; ++i) values.push_back("s" + std::to_string((i * 7919) % 100003));
    std::sort(values.begin(), values.end());
    p.expected = values.front() + "," + values.back();
    return p;
}

constexpr int MethodCount = 300000;
Program Methods() {
    Program p;
    p.avm1 = R"(
DefineFunction2 "inc" 3 PreloadThis SuppressArguments SuppressSuper (r2 "d") incEnd
  Push r1, "v", r1, "v"
  GetMember
  Push r2
  Add2
  SetMember
  Push r1, "v"
  GetMember
  Return
incEnd:
)" + Avm1Loop(R"(
  Push "v", 0, 1
  InitObject
  StoreRegister 1
  Pop
  Push r1, "__proto__", "inc", "inc"
  GetVariable
  Push 1
  InitObject
  SetMember
  Push 0
  StoreRegister 3
  Pop)",
                 R"(
  Push r2, 3
  BitAnd
  Push 1, r1, "inc"
  CallMethod
  StoreRegister 3
  Pop)",
                 "  Push r3", MethodCount);
    p.js = "function work() { const P = {inc(d) { this.v = this.v + d; return this.v; }};\n"
           "  const o = Object.create(P); o.v = 0; let s = 0;\n"
           "  for (let i = 0; i < N; i++) s = o.inc(i & 3); return s; }\n";
    p.js = Replace(p.js, "N;", std::to_string(MethodCount) + ";");
    p.expected = std::to_string(MethodCount / 4 * 6);
    return p;
}

constexpr int StringMethodCount = 10000;
Program StringMethods() {
    const std::string text = "the quick brown fox jumps over the lazy dog";
    Program p;
    p.avm1 = Avm1Loop(R"(
  Push ")" + text + R"("
  StoreRegister 1
  Pop
  Push 0
  StoreRegister 3
  Pop)",
                      R"(
  Push r3, r2, 20
  Modulo
  Push "o", 2, r1, "indexOf"
  CallMethod
  Add2
  Push 5, r2, 10
  Modulo
  Push 2, r1, "substr"
  CallMethod
  Push "length"
  GetMember
  Add2
  Push " ", 1, r1, "split"
  CallMethod
  Push "length"
  GetMember
  Add2
  StoreRegister 3
  Pop)",
                      "  Push r3", StringMethodCount);
    p.js = "function work() { const str = '" + text + "'; let t = 0;\n"
           "  for (let i = 0; i < N; i++) t += str.indexOf('o', i % 20) + str.substr(i % 10, 5).length + str.split(' ').length;\n"
           "  return t; }\n";
    p.js = Replace(p.js, "N;", std::to_string(StringMethodCount) + ";");
    long long t = 0;
    for (int i = 0; i < StringMethodCount; ++i) t += static_cast<long long>(text.find('o', i % 20)) + 5 + 9;
    p.expected = std::to_string(t);
    return p;
}

constexpr int MathCount = 140000;
Program MathCalls() {
    Program p;
    p.avm1 = Avm1Loop(R"(
  Push 0
  StoreRegister 3
  Pop)",
                      R"(
  Push r3, r2, 1, "Math"
  GetVariable
  Push "sqrt"
  CallMethod
  Push 1, "Math"
  GetVariable
  Push "floor"
  CallMethod
  Add2
  Push r2, 1, "Math"
  GetVariable
  Push "sin"
  CallMethod
  Push 10
  Multiply
  Push 1, "Math"
  GetVariable
  Push "round"
  CallMethod
  Push 1, "Math"
  GetVariable
  Push "abs"
  CallMethod
  Add2
  Push 3, r2, 7
  Modulo
  Push 2, "Math"
  GetVariable
  Push "max"
  CallMethod
  Add2
  StoreRegister 3
  Pop)",
                      "  Push r3", MathCount);
    p.js = "function work() { let s = 0;\n"
           "  for (let i = 0; i < N; i++) s += Math.floor(Math.sqrt(i)) + Math.abs(Math.round(Math.sin(i) * 10)) + Math.max(i % 7, 3);\n"
           "  return s; }\n";
    p.js = Replace(p.js, "N;", std::to_string(MathCount) + ";");
    long long s = 0;
    for (int i = 0; i < MathCount; ++i)
        s += static_cast<long long>(std::floor(std::sqrt(i))) + static_cast<long long>(std::abs(std::floor(std::sin(i) * 10 + 0.5))) +
             std::max(i % 7, 3);
    p.expected = std::to_string(s);
    return p;
}

void RunAvm1(benchmark::State& state, const Program& program) {
    auto diagnostics = std::make_shared<SwfDiagnostics>();
    std::string lastTrace;
    diagnostics->traceSink = [&lastTrace](const std::u16string& line) { lastTrace.assign(line.begin(), line.end()); };
    // Every iteration traces once; no player resets the per-frame trace count here.
    diagnostics->traceLimitPerFrame = std::numeric_limits<int32_t>::max();
    diagnostics->traceLimitPerSession = std::numeric_limits<int64_t>::max();
    GcRoot<Stage> stage(GcNew<Stage>());
    auto* root = GcNew<MovieClip>(nullptr, nullptr);
    stage->PlaceChildAtDepth(root, 0);
    GcRoot<Avm1Context> context(GcNew<Avm1Context>(8, root, diagnostics));
    context->stage = stage.Get();
    Avm1Builtins::InstallAll(context.Get());
    GcRoot<Avm1Interpreter> interpreter(GcNew<Avm1Interpreter>(context.Get(), diagnostics));
    const SwfByteBlock block = std::make_shared<const std::vector<uint8_t>>(TestSwf::ActionAssembler::Assemble(program.avm1));
    for (auto _ : state) {
        lastTrace.clear();
        interpreter->ExecuteOnLargeStack(block, root, nullptr);
        interpreter->StartMovieFrame();
    }
    if (lastTrace != program.expected)
        state.SkipWithError(("avm1: expected " + program.expected + ", got " + lastTrace).c_str());
}

// Runs node on the script; true with its output, false when node could not be run.
bool RunNodeOnce(const std::string& path, std::string& output) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    // node warns on stderr that --jitless turns wasm off.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::string node = "node", flag = "--jitless", script = path;
    char* argv[] = {node.data(), flag.data(), script.data(), nullptr};
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, "node", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);
    if (spawned != 0) {
        close(pipeEnds[0]);
        return false;
    }
    char buffer[4096];
    for (ssize_t got; (got = read(pipeEnds[0], buffer, sizeof buffer)) > 0;) output.append(buffer, static_cast<size_t>(got));
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void RunNode(benchmark::State& state, const Program& program) {
    char path[] = "/tmp/vorbelin-bench-XXXXXX.js";
    const int fd = mkstemps(path, 3);
    if (fd < 0) {
        state.SkipWithError("cannot make a temporary script");
        return;
    }
    const std::string script = program.js +
                               "const t0 = process.hrtime.bigint(); const r = work(); const t1 = process.hrtime.bigint();\n"
                               "console.log(String(r)); console.log(Number(t1 - t0) / 1e6);\n";
    const bool written = write(fd, script.data(), script.size()) == static_cast<ssize_t>(script.size());
    close(fd);
    std::string error;
    for (auto _ : state) {
        std::string output;
        if (!written || !RunNodeOnce(path, output)) {
            error = "node --jitless did not run the script";
            break;
        }
        const size_t lineEnd = output.find('\n');
        const std::string result = output.substr(0, lineEnd);
        if (lineEnd == std::string::npos || result != program.expected) {
            error = "node: expected " + program.expected + ", got " + result;
            break;
        }
        state.SetIterationTime(std::strtod(output.c_str() + lineEnd + 1, nullptr) / 1000.0);
    }
    unlink(path);
    if (!error.empty()) state.SkipWithError(error.c_str());
}

void BM_CompareFibAvm1(benchmark::State& state) { RunAvm1(state, Fib(static_cast<int>(state.range(0)))); }
void BM_CompareFibNode(benchmark::State& state) { RunNode(state, Fib(static_cast<int>(state.range(0)))); }
BENCHMARK(BM_CompareFibAvm1)->DenseRange(20, 24, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompareFibNode)->DenseRange(20, 24, 2)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

#define VORBELIN_COMPARE(Name, Make)                                                                   \
    void BM_Compare##Name##Avm1(benchmark::State& state) { RunAvm1(state, Make()); }                   \
    void BM_Compare##Name##Node(benchmark::State& state) { RunNode(state, Make()); }                   \
    BENCHMARK(BM_Compare##Name##Avm1)->Unit(benchmark::kMillisecond);                                  \
    BENCHMARK(BM_Compare##Name##Node)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

VORBELIN_COMPARE(Arith, Arith)
VORBELIN_COMPARE(Concat, Concat)
VORBELIN_COMPARE(Properties, Properties)
VORBELIN_COMPARE(SortNumbers, SortNumbers)
VORBELIN_COMPARE(SortStrings, SortStrings)
VORBELIN_COMPARE(Methods, Methods)
VORBELIN_COMPARE(StringMethods, StringMethods)
VORBELIN_COMPARE(MathCalls, MathCalls)

}  // namespace
