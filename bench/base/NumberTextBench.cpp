// Number text against the standard library on the same values: shortest text of
// 100,000 random doubles (NumberText::FormatShortest into a buffer against
// std::to_chars), and reading texts back (Double::TryParse on UTF-16 against strtod on
// the same characters): the shortest texts of random doubles (16 and 17 digits mostly),
// short decimals such as prices and coordinates, and 30-digit decimals.

#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "base/number/Double.h"
#include "base/number/NumberText.h"

namespace {

constexpr size_t Count = 100000;

const std::vector<double>& RandomDoubles()
{
    static const std::vector<double> values = [] {
        std::mt19937_64 random(42);
        std::vector<double> out;
        while (out.size() < Count) {
            const uint64_t bits = random();
            double x;
            std::memcpy(&x, &bits, sizeof x);
            if (std::isfinite(x) && x != 0) out.push_back(x);
        }
        return out;
    }();
    return values;
}

struct Texts {
    std::vector<std::string> narrow;
    std::vector<std::u16string> wide;
};

Texts MakeTexts(const std::vector<std::string>& narrow)
{
    Texts texts;
    texts.narrow = narrow;
    for (const std::string& s : narrow) texts.wide.emplace_back(s.begin(), s.end());
    return texts;
}

const Texts& ShortestTexts()
{
    static const Texts texts = [] {
        std::vector<std::string> out;
        char buffer[64];
        for (const double x : RandomDoubles()) out.emplace_back(buffer, std::to_chars(buffer, buffer + 64, x).ptr);
        return MakeTexts(out);
    }();
    return texts;
}

const Texts& ShortDecimalTexts()
{
    static const Texts texts = [] {
        std::mt19937_64 random(7);
        std::vector<std::string> out;
        for (size_t i = 0; i < Count; ++i) {
            const std::string digits = std::to_string(random() % 1000000);
            const size_t point = random() % 4;
            std::string s = random() % 4 == 0 ? "-" : "";
            if (point > 0 && point < digits.size()) {
                s.append(digits, 0, digits.size() - point);
                s += '.';
                s.append(digits, digits.size() - point, point);
            } else {
                s += digits;
            }
            out.push_back(s);
        }
        return MakeTexts(out);
    }();
    return texts;
}

const Texts& LongDecimalTexts()
{
    static const Texts texts = [] {
        std::mt19937_64 random(9);
        std::vector<std::string> out;
        for (size_t i = 0; i < Count; ++i) {
            std::string s;
            const int point = 1 + static_cast<int>(random() % 29);
            for (int d = 0; d < 30; ++d) {
                if (d == point) s += '.';
                s += static_cast<char>('0' + random() % 10);
            }
            s += 'e';
            s += std::to_string(static_cast<int>(random() % 600) - 300);
            out.push_back(s);
        }
        return MakeTexts(out);
    }();
    return texts;
}

void BM_Shortest_NumberText(benchmark::State& state)
{
    const std::vector<double>& values = RandomDoubles();
    char buffer[64];
    for (auto _ : state) {
        size_t total = 0;
        for (const double x : values) total += static_cast<size_t>(NumberText::FormatShortest(x, buffer) - buffer);
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * values.size()));
}

void BM_Shortest_ToChars(benchmark::State& state)
{
    const std::vector<double>& values = RandomDoubles();
    char buffer[64];
    for (auto _ : state) {
        size_t total = 0;
        for (const double x : values) total += static_cast<size_t>(std::to_chars(buffer, buffer + 64, x).ptr - buffer);
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * values.size()));
}

void ReadWithTryParse(benchmark::State& state, const Texts& texts)
{
    for (auto _ : state) {
        double sum = 0;
        for (const std::u16string& text : texts.wide) {
            double value;
            Double::TryParse(text, value);
            sum += value;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * texts.wide.size()));
}

void ReadWithStrtod(benchmark::State& state, const Texts& texts)
{
    for (auto _ : state) {
        double sum = 0;
        for (const std::string& text : texts.narrow) sum += std::strtod(text.c_str(), nullptr);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * texts.narrow.size()));
}

void BM_ReadShortest_TryParse(benchmark::State& state) { ReadWithTryParse(state, ShortestTexts()); }
void BM_ReadShortest_Strtod(benchmark::State& state) { ReadWithStrtod(state, ShortestTexts()); }
void BM_ReadShortDecimal_TryParse(benchmark::State& state) { ReadWithTryParse(state, ShortDecimalTexts()); }
void BM_ReadShortDecimal_Strtod(benchmark::State& state) { ReadWithStrtod(state, ShortDecimalTexts()); }
void BM_ReadLongDecimal_TryParse(benchmark::State& state) { ReadWithTryParse(state, LongDecimalTexts()); }
void BM_ReadLongDecimal_Strtod(benchmark::State& state) { ReadWithStrtod(state, LongDecimalTexts()); }

BENCHMARK(BM_Shortest_NumberText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Shortest_ToChars)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadShortest_TryParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadShortest_Strtod)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadShortDecimal_TryParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadShortDecimal_Strtod)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadLongDecimal_TryParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadLongDecimal_Strtod)->Unit(benchmark::kMillisecond);

}  // namespace
