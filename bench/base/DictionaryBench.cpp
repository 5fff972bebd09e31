// Dictionary against std::unordered_map on the same keys: 1,000,000 integer
// keys and 1,000,000 UTF-16 keys, insertion into a fresh container and lookup
// of every key in another order. Neither container is reserved in advance.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/core/Dictionary.h"

namespace {

constexpr size_t KeyCount = 1000000;

const std::vector<int32_t>& IntKeys() {
    static const std::vector<int32_t> keys = [] {
        std::mt19937 random(12345);
        std::vector<int32_t> out;
        out.reserve(KeyCount + KeyCount / 8);
        while (out.size() < KeyCount) {
            while (out.size() < KeyCount + KeyCount / 8) out.push_back(int32_t(random()));
            std::sort(out.begin(), out.end());
            out.erase(std::unique(out.begin(), out.end()), out.end());
        }
        out.resize(KeyCount);
        std::shuffle(out.begin(), out.end(), random);
        return out;
    }();
    return keys;
}

// Identifier-like names of 4 to 24 units, as property and variable names are.
const std::vector<std::u16string>& TextKeys() {
    static const std::vector<std::u16string> keys = [] {
        std::mt19937 random(54321);
        std::vector<std::u16string> out;
        out.reserve(KeyCount);
        static const char16_t alphabet[] = u"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_0123456789";
        for (size_t i = 0; i < KeyCount; ++i) {
            std::u16string name(4 + random() % 14, u'\0');
            for (char16_t& c : name) c = alphabet[random() % 63];
            // A unique suffix keeps every key distinct.
            for (size_t n = i; n != 0; n /= 63) name.push_back(alphabet[n % 63]);
            out.push_back(std::move(name));
        }
        return out;
    }();
    return keys;
}

template <class K>
std::vector<K> Shuffled(const std::vector<K>& keys) {
    std::vector<K> out = keys;
    std::mt19937 random(777);
    std::shuffle(out.begin(), out.end(), random);
    return out;
}

void PerOperation(benchmark::State& state) {
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(KeyCount));
    state.counters["ns_per_op"] = benchmark::Counter(double(KeyCount) * 1e-9,
                                                     benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}

template <class K>
void DictionaryInsert(benchmark::State& state, const std::vector<K>& keys) {
    for (auto _ : state) {
        auto map = std::make_unique<Dictionary<K, int32_t>>();
        int32_t value = 0;
        for (const K& key : keys) map->TryInsert(key, value++, InsertionBehavior::KeepExisting);
        benchmark::DoNotOptimize(map->Count());
        state.PauseTiming();
        map.reset();
        state.ResumeTiming();
    }
    PerOperation(state);
}

template <class K>
void UnorderedMapInsert(benchmark::State& state, const std::vector<K>& keys) {
    for (auto _ : state) {
        auto map = std::make_unique<std::unordered_map<K, int32_t>>();
        int32_t value = 0;
        for (const K& key : keys) map->emplace(key, value++);
        benchmark::DoNotOptimize(map->size());
        state.PauseTiming();
        map.reset();
        state.ResumeTiming();
    }
    PerOperation(state);
}

template <class K>
void DictionaryLookup(benchmark::State& state, const std::vector<K>& keys) {
    Dictionary<K, int32_t> map;
    int32_t value = 0;
    for (const K& key : keys) map.TryInsert(key, value++, InsertionBehavior::KeepExisting);
    const std::vector<K> probes = Shuffled(keys);
    for (auto _ : state) {
        int64_t sum = 0;
        for (const K& key : probes) sum += *map.FindValue(key);
        benchmark::DoNotOptimize(sum);
    }
    PerOperation(state);
}

template <class K>
void UnorderedMapLookup(benchmark::State& state, const std::vector<K>& keys) {
    std::unordered_map<K, int32_t> map;
    int32_t value = 0;
    for (const K& key : keys) map.emplace(key, value++);
    const std::vector<K> probes = Shuffled(keys);
    for (auto _ : state) {
        int64_t sum = 0;
        for (const K& key : probes) sum += map.find(key)->second;
        benchmark::DoNotOptimize(sum);
    }
    PerOperation(state);
}

void BM_IntInsert_Dictionary(benchmark::State& state) { DictionaryInsert(state, IntKeys()); }
void BM_IntInsert_UnorderedMap(benchmark::State& state) { UnorderedMapInsert(state, IntKeys()); }
void BM_IntLookup_Dictionary(benchmark::State& state) { DictionaryLookup(state, IntKeys()); }
void BM_IntLookup_UnorderedMap(benchmark::State& state) { UnorderedMapLookup(state, IntKeys()); }
void BM_TextInsert_Dictionary(benchmark::State& state) { DictionaryInsert(state, TextKeys()); }
void BM_TextInsert_UnorderedMap(benchmark::State& state) { UnorderedMapInsert(state, TextKeys()); }
void BM_TextLookup_Dictionary(benchmark::State& state) { DictionaryLookup(state, TextKeys()); }
void BM_TextLookup_UnorderedMap(benchmark::State& state) { UnorderedMapLookup(state, TextKeys()); }

BENCHMARK(BM_IntInsert_Dictionary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IntInsert_UnorderedMap)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IntLookup_Dictionary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IntLookup_UnorderedMap)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextInsert_Dictionary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextInsert_UnorderedMap)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextLookup_Dictionary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextLookup_UnorderedMap)->Unit(benchmark::kMillisecond);

}  // namespace
