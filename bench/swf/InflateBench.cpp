// Inflate against zlib's inflate on the same stream: a few MB of mixed content
// (text, binary tables, random and repetitive sections) compressed by zlib at
// level 6. Both decode raw DEFLATE into a buffer allocated in advance.

#include "swf/compress/Inflate.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

void AppendText(std::vector<uint8_t>& v, size_t n, std::mt19937& rng)
{
    static const char* words[] = {"the",    "movie",  "frame",  "sprite",   "shape", "bitmap",  "of",
                                  "and",    "a",      "tag",    "player",   "stage", "button",  "sound",
                                  "text",   "font",   "glyph",  "record",   "matrix", "colour", "timeline",
                                  "\n",     "    ",   "{",      "}",        "();",   "var",     "function",
                                  "return", "this.",  "gotoAndPlay", "_root", "new",  "Array", "onEnterFrame"};
    const size_t end = v.size() + n;
    while (v.size() < end) {
        const char* w = words[rng() % (sizeof(words) / sizeof(words[0]))];
        v.insert(v.end(), w, w + std::strlen(w));
        v.push_back(rng() % 9 == 0 ? ';' : ' ');
    }
    v.resize(end);
}

void AppendTable(std::vector<uint8_t>& v, size_t n, std::mt19937& rng)
{
    // Records of a few little-endian fields that change slowly, as in shape and
    // font tables.
    uint32_t x = rng() % 1000, y = rng() % 1000;
    const size_t end = v.size() + n;
    while (v.size() < end) {
        x += rng() % 40;
        y += rng() % 20;
        const uint32_t fields[3] = {x, y, static_cast<uint32_t>(rng() % 4)};
        for (uint32_t f : fields)
            for (int b = 0; b < 4; ++b)
                v.push_back(static_cast<uint8_t>(f >> (8 * b)));
    }
    v.resize(end);
}

void AppendRandom(std::vector<uint8_t>& v, size_t n, std::mt19937& rng)
{
    for (size_t i = 0; i < n; ++i)
        v.push_back(static_cast<uint8_t>(rng()));
}

void AppendRepetitive(std::vector<uint8_t>& v, size_t n, std::mt19937& rng)
{
    const size_t end = v.size() + n;
    while (v.size() < end) {
        const size_t period = 1 + rng() % 16;
        const size_t run = 16 + rng() % 2000;
        uint8_t pattern[16];
        for (auto& p : pattern)
            p = static_cast<uint8_t>(rng() % 8);
        for (size_t i = 0; i < run; ++i)
            v.push_back(pattern[i % period]);
    }
    v.resize(end);
}

struct Corpus {
    std::vector<uint8_t> original;
    std::vector<uint8_t> compressed;  // raw DEFLATE
};

const Corpus& GetCorpus()
{
    static const Corpus corpus = [] {
        Corpus c;
        std::mt19937 rng(20240601);
        while (c.original.size() < 4 * 1024 * 1024) {
            const size_t piece = 16 * 1024 + rng() % (96 * 1024);
            switch (rng() % 8) {
            case 0: case 1: case 2: AppendText(c.original, piece, rng); break;
            case 3: case 4: AppendTable(c.original, piece, rng); break;
            case 5: AppendRandom(c.original, piece / 4, rng); break;
            default: AppendRepetitive(c.original, piece, rng); break;
            }
        }
        z_stream z{};
        if (deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            std::abort();
        c.compressed.resize(deflateBound(&z, static_cast<uLong>(c.original.size())));
        z.next_in = c.original.data();
        z.avail_in = static_cast<uInt>(c.original.size());
        z.next_out = c.compressed.data();
        z.avail_out = static_cast<uInt>(c.compressed.size());
        if (deflate(&z, Z_FINISH) != Z_STREAM_END)
            std::abort();
        c.compressed.resize(z.total_out);
        deflateEnd(&z);
        return c;
    }();
    return corpus;
}

void Describe(benchmark::State& state, const Corpus& c)
{
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(c.original.size()));
    state.SetLabel(std::to_string(c.compressed.size()) + " -> " + std::to_string(c.original.size()) + " bytes");
}

void BM_InflateVorbelinIntoBuffer(benchmark::State& state)
{
    const Corpus& c = GetCorpus();
    std::vector<uint8_t> out(c.original.size());
    for (auto _ : state) {
        int32_t status = -1;
        const int32_t n = Inflate::DecompressInto(c.compressed, 0, static_cast<int32_t>(c.compressed.size()),
                                                  out.data(), static_cast<int32_t>(out.size()), 0, status);
        if (status != Inflate::StatusComplete || static_cast<size_t>(n) != c.original.size())
            state.SkipWithError("Inflate failed");
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    if (out != c.original)
        state.SkipWithError("Inflate output differs");
    Describe(state, c);
}
BENCHMARK(BM_InflateVorbelinIntoBuffer)->Unit(benchmark::kMillisecond);

void BM_InflateZlibIntoBuffer(benchmark::State& state)
{
    const Corpus& c = GetCorpus();
    std::vector<uint8_t> out(c.original.size());
    for (auto _ : state) {
        z_stream z{};
        inflateInit2(&z, -15);
        z.next_in = const_cast<Bytef*>(c.compressed.data());
        z.avail_in = static_cast<uInt>(c.compressed.size());
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());
        if (inflate(&z, Z_FINISH) != Z_STREAM_END)
            state.SkipWithError("zlib inflate failed");
        inflateEnd(&z);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    Describe(state, c);
}
BENCHMARK(BM_InflateZlibIntoBuffer)->Unit(benchmark::kMillisecond);

// The movie-body path: a growing vector sized from the expected length.
void BM_InflateVorbelinVector(benchmark::State& state)
{
    const Corpus& c = GetCorpus();
    const int32_t expected = static_cast<int32_t>(c.original.size());
    for (auto _ : state) {
        int32_t status = -1;
        std::vector<uint8_t> out = Inflate::Decompress(c.compressed, 0, static_cast<int32_t>(c.compressed.size()),
                                                       expected, expected, status);
        if (status != Inflate::StatusComplete || out.size() != c.original.size())
            state.SkipWithError("Inflate failed");
        benchmark::DoNotOptimize(out.data());
    }
    Describe(state, c);
}
BENCHMARK(BM_InflateVorbelinVector)->Unit(benchmark::kMillisecond);

// zlib's one-call form with its allocation, the counterpart of the vector path.
void BM_InflateZlibVector(benchmark::State& state)
{
    const Corpus& c = GetCorpus();
    for (auto _ : state) {
        std::vector<uint8_t> out(c.original.size());
        z_stream z{};
        inflateInit2(&z, -15);
        z.next_in = const_cast<Bytef*>(c.compressed.data());
        z.avail_in = static_cast<uInt>(c.compressed.size());
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());
        if (inflate(&z, Z_FINISH) != Z_STREAM_END)
            state.SkipWithError("zlib inflate failed");
        inflateEnd(&z);
        benchmark::DoNotOptimize(out.data());
    }
    Describe(state, c);
}
BENCHMARK(BM_InflateZlibVector)->Unit(benchmark::kMillisecond);

} // namespace
