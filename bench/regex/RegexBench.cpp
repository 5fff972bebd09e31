// The engine against PCRE2's interpreter (16-bit code units, no JIT) on common searches
// over 4 MiB of generated English-like text: every match of the pattern is found, from
// the end of the previous one. Both must find the same number of matches; the counter
// "matches" shows it. Our side includes building each match record (it copies the
// matched and captured text), as the script machines get it.

#define PCRE2_CODE_UNIT_WIDTH 16
#include <benchmark/benchmark.h>
#include <pcre2.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "base/regex/Regex.h"

namespace {

constexpr size_t kTextUnits = 4 * 1024 * 1024;

const std::u16string& Text() {
    static const std::u16string text = [] {
        const char* const words[] = {
            "the",       "of",      "and",      "to",       "a",          "in",          "that",     "it",
            "was",       "he",      "his",      "I",        "you",        "with",        "for",      "had",
            "is",        "not",     "be",       "on",       "at",         "by",          "which",    "have",
            "from",      "this",    "or",       "him",      "but",        "all",         "Sherlock", "Holmes",
            "Watson",    "Irene",   "Adler",    "Baker",    "Street",     "London",      "morning",  "evening",
            "something", "nothing", "looking",  "speaking", "remarkable", "observation", "singular", "inspector",
            "Lestrade",  "window",  "carriage", "letter",   "during",     "being",       "bring",    "thing"};
        std::mt19937 random(2024);
        std::u16string out;
        out.reserve(kTextUnits + 64);
        size_t sentence = 0;
        while (out.size() < kTextUnits) {
            const uint32_t roll = random() % 1000;
            std::string word;
            if (roll < 3) {
                word = "user" + std::to_string(random() % 1000) + "@mail" + std::to_string(random() % 50) + ".com";
            } else if (roll < 6) {
                char date[16];
                snprintf(date, sizeof date, "%04u-%02u-%02u", 1880 + random() % 40, 1 + random() % 12,
                         1 + random() % 28);
                word = date;
            } else {
                word = words[random() % (sizeof words / sizeof words[0])];
            }
            for (char c : word) out.push_back(char16_t(c));
            if (++sentence % 12 == 0)
                out += u".\n";
            else
                out += u' ';
        }
        return out;
    }();
    return text;
}

struct PatternCase {
    const char16_t* pattern;
    uint32_t options;  // engine options; IgnoreCase and Multiline map to PCRE2's
};

const PatternCase kPatterns[] = {
    {u"Sherlock", 0},
    {u"zebra", 0},
    {u"Sherlock|Holmes|Watson|Irene|Adler", 0},
    {u"[a-z]+ing", 0},
    {u"\\b\\w+tion\\b", 0},
    {u"(\\w+)@(\\w+)\\.com", 0},
    {u"(\\d{4})-(\\d{2})-(\\d{2})", 0},
    {u"holmes", DotNet::RegexOptions::IgnoreCase},
    {u"^.*Watson.*$", DotNet::RegexOptions::Multiline},
    {u"\\s[A-Z]\\w*", 0},
};

void Search(benchmark::State& state, bool startFilter) {
    const PatternCase& c = kPatterns[state.range(0)];
    DotNet::Regex regex(c.pattern, c.options);
    regex.SetShortcutsEnabled(startFilter);
    const std::u16string& text = Text();
    int64_t matches = 0;
    for (auto _ : state) {
        matches = 0;
        int32_t at = 0;
        while (at <= int32_t(text.size())) {
            const auto match = regex.Match(text, at);
            if (!match->Success()) break;
            ++matches;
            at = match->Index() + (match->Length() > 0 ? match->Length() : 1);
        }
        benchmark::DoNotOptimize(matches);
    }
    state.counters["matches"] = double(matches);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size() * 2));
    state.SetLabel(std::string(c.pattern, c.pattern + std::char_traits<char16_t>::length(c.pattern)).c_str());
}

void Ours(benchmark::State& state) {
    Search(state, true);
}
// The bare engine: the program is run from every start position.
void OursEveryPosition(benchmark::State& state) {
    Search(state, false);
}

void Pcre2(benchmark::State& state) {
    const PatternCase& c = kPatterns[state.range(0)];
    uint32_t flags = 0;
    if (c.options & DotNet::RegexOptions::IgnoreCase) flags |= PCRE2_CASELESS;
    if (c.options & DotNet::RegexOptions::Multiline) flags |= PCRE2_MULTILINE;
    int error = 0;
    PCRE2_SIZE offset = 0;
    pcre2_code* code =
        pcre2_compile(reinterpret_cast<PCRE2_SPTR>(c.pattern), PCRE2_ZERO_TERMINATED, flags, &error, &offset, nullptr);
    if (!code) {
        state.SkipWithError("pattern does not compile");
        return;
    }
    pcre2_match_data* data = pcre2_match_data_create_from_pattern(code, nullptr);
    const std::u16string& text = Text();
    const auto* subject = reinterpret_cast<PCRE2_SPTR>(text.data());
    int64_t matches = 0;
    for (auto _ : state) {
        matches = 0;
        PCRE2_SIZE at = 0;
        while (at <= text.size()) {
            const int rc = pcre2_match(code, subject, text.size(), at, PCRE2_NO_JIT, data, nullptr);
            if (rc < 0) break;
            ++matches;
            const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data);
            at = ovector[1] > ovector[0] ? ovector[1] : ovector[0] + 1;
        }
        benchmark::DoNotOptimize(matches);
    }
    state.counters["matches"] = double(matches);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size() * 2));
    pcre2_match_data_free(data);
    pcre2_code_free(code);
}

void Patterns(benchmark::internal::Benchmark* bench) {
    for (size_t i = 0; i < sizeof kPatterns / sizeof kPatterns[0]; ++i) bench->Arg(int64_t(i));
    bench->Unit(benchmark::kMillisecond);
}

// The default step count, measured: how long a catastrophic search runs before it is
// stopped.
void CatastrophicStop(benchmark::State& state) {
    const DotNet::Regex regex(u"(a|aa)+b", 0);
    const std::u16string input = std::u16string(64, u'a') + u"c";
    bool abandoned = false;
    for (auto _ : state) abandoned = regex.Match(input, 0)->Abandoned();
    state.counters["abandoned"] = abandoned ? 1 : 0;
}

}  // namespace

BENCHMARK(Ours)->Apply(Patterns);
BENCHMARK(OursEveryPosition)->Apply(Patterns);
BENCHMARK(Pcre2)->Apply(Patterns);
BENCHMARK(CatastrophicStop)->Unit(benchmark::kMillisecond)->Iterations(3);
