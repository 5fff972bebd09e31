// LZMA decoding: ours against liblzma on the same stream (LZMA1, preset 6, no end marker,
// the size known outside the stream as in a 'Z' movie). Both allocate their output each
// time, as a movie load does.

#include "swf/compress/Lzma.h"
#include "bench/swf/MixedContent.h"

#include <benchmark/benchmark.h>
#include <lzma.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

namespace {

struct Fixture {
    std::vector<uint8_t> data;
    std::vector<uint8_t> properties;
    std::vector<uint8_t> stream;
    lzma_options_lzma options;

    Fixture() : data(SwfBench::MixedContent()) {
        std::memset(&options, 0, sizeof options);
        lzma_lzma_preset(&options, 6);
        options.ext_flags = 0;
        lzma_filter filters[2] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
        stream.resize(data.size() + data.size() / 2 + 4096);
        size_t outPos = 0;
        if (lzma_raw_buffer_encode(filters, nullptr, data.data(), data.size(), stream.data(), &outPos,
                                   stream.size()) != LZMA_OK) {
            std::fprintf(stderr, "liblzma could not encode the benchmark data\n");
            std::abort();
        }
        stream.resize(outPos);
        const uint32_t d = options.dict_size;
        properties = {uint8_t((options.pb * 5 + options.lp) * 9 + options.lc), uint8_t(d), uint8_t(d >> 8),
                      uint8_t(d >> 16), uint8_t(d >> 24)};
        lzma_set_ext_size(options, data.size());
    }
};

const Fixture& Data() {
    static const Fixture fixture;
    return fixture;
}

void BM_LzmaDecodeVorbelin(benchmark::State& state) {
    const Fixture& f = Data();
    for (auto _ : state) {
        std::vector<uint8_t> out = Lzma::Decode(f.properties.data(), 5, f.stream.data(), int32_t(f.stream.size()), 0,
                                                int32_t(f.stream.size()), int32_t(f.data.size()));
        benchmark::DoNotOptimize(out.data());
        if (out.size() != f.data.size() || out.back() != f.data.back())
            state.SkipWithError("wrong output");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.data.size()));
    state.counters["ratio_pct"] = 100.0 * double(f.stream.size()) / double(f.data.size());
}

void BM_LzmaDecodeLiblzma(benchmark::State& state) {
    const Fixture& f = Data();
    lzma_options_lzma options = f.options;
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    for (auto _ : state) {
        std::vector<uint8_t> out(f.data.size());
        size_t inPos = 0, outPos = 0;
        const lzma_ret ret = lzma_raw_buffer_decode(filters, nullptr, f.stream.data(), &inPos, f.stream.size(),
                                                    out.data(), &outPos, out.size());
        benchmark::DoNotOptimize(out.data());
        if (ret != LZMA_OK || outPos != f.data.size())
            state.SkipWithError("liblzma failed");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.data.size()));
}

BENCHMARK(BM_LzmaDecodeVorbelin)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_LzmaDecodeLiblzma)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace
