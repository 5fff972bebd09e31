// A loop-heavy script through the interpreter: a SWF 8 frame script whose function runs
// 10,000 rounds of member reads (o.x), inherited method calls (o.get()), calls by name
// (add(...)), member writes (o.y = i) and local variable reads and writes. Each iteration
// runs the same action block again, as a movie's frame script runs again on every visit.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "avm1/builtins/Avm1Builtins.h"
#include "avm1/context/Avm1Context.h"
#include "avm1/interpreter/Avm1Interpreter.h"
#include "base/gc/GcRoot.h"
#include "display/movieclip/MovieClip.h"
#include "display/stage/Stage.h"
#include "player/diagnostics/SwfDiagnostics.h"

namespace {

constexpr int32_t Rounds = 10000;

// Action records written by hand (the benchmark links no test support).
class ActionWriter {
public:
    using Item = std::variant<const char*, int32_t>;

    void Op(uint8_t code) { bytes.push_back(code); }
    void Push(std::initializer_list<Item> items) {
        std::vector<uint8_t> payload;
        for (const Item& item : items) {
            if (const auto* text = std::get_if<const char*>(&item)) {
                payload.push_back(0);
                for (const char* at = *text; *at; ++at) payload.push_back(static_cast<uint8_t>(*at));
                payload.push_back(0);
            } else {
                payload.push_back(7);
                AppendI32(payload, std::get<int32_t>(item));
            }
        }
        Long(0x96, payload);
    }
    // A branch record; returns where its offset goes, for Land.
    size_t Branch(uint8_t code) {
        Long(code, {0, 0});
        return bytes.size() - 2;
    }
    // Points the branch at the current position.
    void Land(size_t at) { Patch(at, static_cast<int32_t>(bytes.size()) - static_cast<int32_t>(at + 2)); }
    void JumpBack(size_t target) {
        const size_t at = Branch(0x99);
        Patch(at, static_cast<int32_t>(target) - static_cast<int32_t>(at + 2));
    }
    void DefineFunction(const char* name, std::initializer_list<const char*> parameters, const ActionWriter& body) {
        std::vector<uint8_t> payload;
        AppendText(payload, name);
        AppendU16(payload, static_cast<uint16_t>(parameters.size()));
        for (const char* parameter : parameters) AppendText(payload, parameter);
        AppendU16(payload, static_cast<uint16_t>(body.bytes.size()));
        Long(0x9B, payload);
        bytes.insert(bytes.end(), body.bytes.begin(), body.bytes.end());
    }

    std::vector<uint8_t> bytes;

private:
    void Long(uint8_t code, const std::vector<uint8_t>& payload) {
        bytes.push_back(code);
        AppendU16(bytes, static_cast<uint16_t>(payload.size()));
        bytes.insert(bytes.end(), payload.begin(), payload.end());
    }
    void Patch(size_t at, int32_t offset) {
        bytes[at] = static_cast<uint8_t>(offset & 0xFF);
        bytes[at + 1] = static_cast<uint8_t>((offset >> 8) & 0xFF);
    }
    static void AppendU16(std::vector<uint8_t>& out, uint16_t value) {
        out.push_back(static_cast<uint8_t>(value & 0xFF));
        out.push_back(static_cast<uint8_t>(value >> 8));
    }
    static void AppendI32(std::vector<uint8_t>& out, int32_t value) {
        for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>((value >> shift) & 0xFF));
    }
    static void AppendText(std::vector<uint8_t>& out, const char* text) {
        for (const char* at = text; *at; ++at) out.push_back(static_cast<uint8_t>(*at));
        out.push_back(0);
    }
};

constexpr uint8_t GetVariable = 0x1C, SetVariable = 0x1D, GetMember = 0x4E, SetMember = 0x4F, CallFunction = 0x3D,
                  CallMethod = 0x52, DefineLocal = 0x3C, Add2 = 0x47, Less2 = 0x48, Not = 0x12, Increment = 0x50,
                  Return = 0x3E, InitObject = 0x43, Pop = 0x17, Trace = 0x26;

std::vector<uint8_t> LoopScript() {
    ActionWriter add;
    add.Push({"a"});
    add.Op(GetVariable);
    add.Push({"b"});
    add.Op(GetVariable);
    add.Op(Add2);
    add.Op(Return);

    ActionWriter get;
    get.Push({"this"});
    get.Op(GetVariable);
    get.Push({"x"});
    get.Op(GetMember);
    get.Op(Return);

    ActionWriter work;
    work.Push({"total", 0});
    work.Op(DefineLocal);
    work.Push({"i", 0});
    work.Op(DefineLocal);
    const size_t head = work.bytes.size();
    work.Push({"i"});
    work.Op(GetVariable);
    work.Push({Rounds});
    work.Op(Less2);
    work.Op(Not);
    const size_t exit = work.Branch(0x9D);
    // total = add(total, o.x)
    work.Push({"total", "o"});
    work.Op(GetVariable);
    work.Push({"x"});
    work.Op(GetMember);
    work.Push({"total"});
    work.Op(GetVariable);
    work.Push({2, "add"});
    work.Op(CallFunction);
    work.Op(SetVariable);
    // total = total + o.get()
    work.Push({"total", "total"});
    work.Op(GetVariable);
    work.Push({0, "o"});
    work.Op(GetVariable);
    work.Push({"get"});
    work.Op(CallMethod);
    work.Op(Add2);
    work.Op(SetVariable);
    // o.y = i
    work.Push({"o"});
    work.Op(GetVariable);
    work.Push({"y", "i"});
    work.Op(GetVariable);
    work.Op(SetMember);
    // i = i + 1
    work.Push({"i", "i"});
    work.Op(GetVariable);
    work.Op(Increment);
    work.Op(SetVariable);
    work.JumpBack(head);
    work.Land(exit);
    work.Push({"total"});
    work.Op(GetVariable);
    work.Op(Return);

    ActionWriter main;
    main.DefineFunction("add", {"a", "b"}, add);
    main.DefineFunction("work", {"o"}, work);
    main.Push({"P", 0});
    main.Op(InitObject);
    main.Op(SetVariable);
    main.Push({"P"});
    main.Op(GetVariable);
    main.Push({"get"});
    main.DefineFunction("", {}, get);
    main.Op(SetMember);
    main.Push({"o", "x", 1, 1});
    main.Op(InitObject);
    main.Op(SetVariable);
    main.Push({"o"});
    main.Op(GetVariable);
    main.Push({"__proto__", "P"});
    main.Op(GetVariable);
    main.Op(SetMember);
    main.Push({"o"});
    main.Op(GetVariable);
    main.Push({1, "work"});
    main.Op(CallFunction);
    main.Op(Trace);
    main.Op(0);
    return main.bytes;
}

void BM_Avm1ScriptLoop(benchmark::State& state) {
    auto diagnostics = std::make_shared<SwfDiagnostics>();
    std::string lastTrace;
    diagnostics->traceSink = [&lastTrace](const std::u16string& line) { lastTrace.assign(line.begin(), line.end()); };
    GcRoot<Stage> stage(GcNew<Stage>());
    auto* root = GcNew<MovieClip>(nullptr, nullptr);
    stage->PlaceChildAtDepth(root, 0);
    GcRoot<Avm1Context> context(GcNew<Avm1Context>(8, root, diagnostics));
    context->stage = stage.Get();
    Avm1Builtins::InstallAll(context.Get());
    GcRoot<Avm1Interpreter> interpreter(GcNew<Avm1Interpreter>(context.Get(), diagnostics));
    const SwfByteBlock block = std::make_shared<const std::vector<uint8_t>>(LoopScript());
    for (auto _ : state) {
        interpreter->ExecuteOnLargeStack(block, root, nullptr);
        interpreter->StartMovieFrame();
    }
    // 2 per round: o.x through add, then o.get().
    if (lastTrace != std::to_string(2 * Rounds)) state.SkipWithError(("unexpected result " + lastTrace).c_str());
    state.SetItemsProcessed(state.iterations() * Rounds);
}
BENCHMARK(BM_Avm1ScriptLoop)->Unit(benchmark::kMillisecond);

}  // namespace
