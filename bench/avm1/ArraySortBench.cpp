// Array.prototype.sort at the native level: 100,000 random numbers (text order, the
// default, and Array.NUMERIC) and 100,000 random strings (code-unit order and
// Array.CASEINSENSITIVE). Each iteration sorts a fresh copy of the same input.

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "avm1/builtins/Avm1Builtins.h"
#include "avm1/builtins/Avm1CoreClasses.h"
#include "avm1/context/Avm1Context.h"
#include "avm1/objects/Avm1Array.h"
#include "base/gc/GcHeap.h"
#include "base/gc/GcRoot.h"

namespace {

constexpr int32_t ElementCount = 100000;

Avm1Context* SharedContext() {
    static GcRoot<Avm1Context> context = [] {
        GcRoot<Avm1Context> made(GcNew<Avm1Context>(8, nullptr, nullptr));
        Avm1Builtins::InstallAll(made.Get());
        return made;
    }();
    return context.Get();
}

const std::vector<Avm1Value>& Numbers() {
    static const std::vector<Avm1Value> values = [] {
        std::mt19937 random(2024);
        std::uniform_real_distribution<double> spread(-1e6, 1e6);
        std::vector<Avm1Value> out;
        for (int32_t i = 0; i < ElementCount; ++i) out.push_back(Avm1Value::FromNumber(std::floor(spread(random) * 100) / 100));
        return out;
    }();
    return values;
}

const std::vector<Avm1Value>& Strings() {
    static const std::vector<Avm1Value> values = [] {
        std::mt19937 random(7);
        std::uniform_int_distribution<int> letter(0, 51), size(3, 12);
        std::vector<Avm1Value> out;
        for (int32_t i = 0; i < ElementCount; ++i) {
            std::u16string text;
            for (int n = size(random); n > 0; --n) {
                const int at = letter(random);
                text += static_cast<char16_t>(at < 26 ? u'a' + at : u'A' + at - 26);
            }
            // Strings stay reachable from the pinned array below between iterations.
            out.push_back(Avm1Value::FromString(std::move(text)));
        }
        return out;
    }();
    return values;
}

void SortBench(benchmark::State& state, const std::vector<Avm1Value>& input, int32_t flags) {
    Avm1Context* context = SharedContext();
    GcRoot<Avm1Array> keep(context->CreateArray(0));
    for (const Avm1Value& value : input) keep->Push(value);
    const std::vector<Avm1Value> arguments =
        flags == 0 ? std::vector<Avm1Value>{} : std::vector<Avm1Value>{Avm1Value::FromNumber(flags)};
    for (auto _ : state) {
        state.PauseTiming();
        Avm1Array* array = context->CreateArray(0);
        for (const Avm1Value& value : input) array->Push(value);
        state.ResumeTiming();
        benchmark::DoNotOptimize(Avm1Builtins::SortArrayLike(array, arguments, context));
    }
    state.SetItemsProcessed(state.iterations() * ElementCount);
}

void BM_SortNumbersAsText(benchmark::State& state) { SortBench(state, Numbers(), 0); }
void BM_SortNumbersNumeric(benchmark::State& state) { SortBench(state, Numbers(), Avm1Builtins::SortFlags::Numeric); }
void BM_SortStrings(benchmark::State& state) { SortBench(state, Strings(), 0); }
void BM_SortStringsCaseInsensitive(benchmark::State& state) {
    SortBench(state, Strings(), Avm1Builtins::SortFlags::CaseInsensitive);
}

}  // namespace

BENCHMARK(BM_SortNumbersAsText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortNumbersNumeric)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortStrings)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortStringsCaseInsensitive)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
