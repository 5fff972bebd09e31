// Compression: our DEFLATE and LZMA encoders against zlib level 6 (raw DEFLATE) and
// liblzma preset 6 (the .lzma form), on the same inputs: the decompressed bodies of the
// movie corpus (when ../shared/corpus is found through VORBELIN_SOURCE_DIR or the
// working folder) and 4 MiB of synthetic movie-like content.
//
// Counters: ratio_pct = output / input; vs_reference_pct = our output / the reference
// library's output on the same input (100 = the same size).

#include "swf/compress/Deflate.h"
#include "swf/compress/Lzma.h"
#include "bench/swf/MixedContent.h"

#include <benchmark/benchmark.h>
#include <lzma.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "encoder benchmark: %s\n", what);
    std::abort();
}

Bytes ZlibRaw(const Bytes& input, int level) {
    z_stream z{};
    if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        Fail("deflateInit2");
    Bytes out(deflateBound(&z, uLong(input.size())));
    z.next_in = const_cast<Bytef*>(input.data());
    z.avail_in = uInt(input.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    if (deflate(&z, Z_FINISH) != Z_STREAM_END)
        Fail("deflate");
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

Bytes ZlibInflateRaw(const Bytes& stream, size_t size) {
    z_stream z{};
    if (inflateInit2(&z, -15) != Z_OK)
        Fail("inflateInit2");
    Bytes out(size);
    z.next_in = const_cast<Bytef*>(stream.data());
    z.avail_in = uInt(stream.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    const int rc = inflate(&z, Z_FINISH);
    inflateEnd(&z);
    if (rc != Z_STREAM_END || z.total_out != size)
        Fail("zlib could not read the stream back");
    return out;
}

Bytes LiblzmaAlone(const Bytes& input, uint32_t preset) {
    lzma_options_lzma options;
    if (lzma_lzma_preset(&options, preset))
        Fail("lzma_lzma_preset");
    lzma_stream s = LZMA_STREAM_INIT;
    if (lzma_alone_encoder(&s, &options) != LZMA_OK)
        Fail("lzma_alone_encoder");
    Bytes out(input.size() + input.size() / 2 + 4096);
    s.next_in = input.data();
    s.avail_in = input.size();
    s.next_out = out.data();
    s.avail_out = out.size();
    if (lzma_code(&s, LZMA_FINISH) != LZMA_STREAM_END)
        Fail("liblzma could not encode");
    out.resize(s.total_out);
    lzma_end(&s);
    return out;
}

Bytes LiblzmaDecodeAlone(const Bytes& encoded, size_t size) {
    lzma_stream s = LZMA_STREAM_INIT;
    if (lzma_alone_decoder(&s, UINT64_MAX) != LZMA_OK)
        Fail("lzma_alone_decoder");
    Bytes out(size);
    s.next_in = encoded.data();
    s.avail_in = encoded.size();
    s.next_out = out.data();
    s.avail_out = out.size();
    const lzma_ret rc = lzma_code(&s, LZMA_FINISH);
    lzma_end(&s);
    if (rc != LZMA_STREAM_END || s.total_out != size)
        Fail("liblzma could not read the stream back");
    return out;
}

Bytes ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::filesystem::path CorpusRoot() {
    std::vector<std::filesystem::path> tries;
    if (const char* source = std::getenv("VORBELIN_SOURCE_DIR"))
        tries.push_back(std::filesystem::path(source) / ".." / "shared" / "corpus");
    tries.push_back(std::filesystem::current_path() / ".." / "shared" / "corpus");
    for (const auto& p : tries) {
        std::error_code error;
        if (std::filesystem::is_directory(p, error))
            return p;
    }
    return {};
}

// The corpus movies' bodies (what follows the 8-byte file header, decompressed by the
// system libraries), one after another in path order.
Bytes CorpusBodies() {
    const std::filesystem::path root = CorpusRoot();
    if (root.empty())
        return {};
    std::vector<std::filesystem::path> movies;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        if (entry.is_regular_file() && entry.path().extension() == ".swf")
            movies.push_back(entry.path());
    std::sort(movies.begin(), movies.end());
    Bytes all;
    for (const auto& path : movies) {
        const Bytes file = ReadFile(path);
        if (file.size() < 17)
            continue;
        const uint32_t length = file[4] | file[5] << 8 | file[6] << 16 | uint32_t(file[7]) << 24;
        Bytes body;
        if (file[0] == 'F') {
            body.assign(file.begin() + 8, file.end());
        } else if (file[0] == 'C') {
            body.resize(length - 8);
            uLongf size = uLongf(body.size());
            if (uncompress(body.data(), &size, file.data() + 8, uLong(file.size() - 8)) != Z_OK)
                continue;
            body.resize(size);
        } else {
            continue;  // the corpus has no 'Z' movies; their bodies would need the raw decoder
        }
        all.insert(all.end(), body.begin(), body.end());
    }
    return all;
}

struct Input {
    std::string name;
    Bytes (*make)();
    Bytes data;
    size_t zlibSize = 0;
    size_t liblzmaSize = 0;
};

// Only the corpus check runs at registration; the data and the reference libraries'
// sizes are made when a benchmark of that input first runs.
std::vector<Input>& Inputs() {
    static std::vector<Input> inputs = [] {
        std::vector<Input> list;
        if (!CorpusRoot().empty())
            list.push_back({"corpus", CorpusBodies, {}, 0, 0});
        else
            std::fprintf(stderr, "encoder benchmark: no movie corpus found, synthetic input only\n");
        list.push_back({"mixed", SwfBench::MixedContent, {}, 0, 0});
        return list;
    }();
    return inputs;
}

const Input& Prepared(size_t index) {
    Input& in = Inputs()[index];
    if (in.data.empty()) {
        in.data = in.make();
        in.zlibSize = ZlibRaw(in.data, 6).size();
        in.liblzmaSize = LiblzmaAlone(in.data, 6).size();
    }
    return in;
}

void Report(benchmark::State& state, const Input& in, size_t outSize, size_t referenceSize) {
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.data.size()));
    state.counters["in_bytes"] = double(in.data.size());
    state.counters["out_bytes"] = double(outSize);
    state.counters["ratio_pct"] = 100.0 * double(outSize) / double(in.data.size());
    state.counters["vs_reference_pct"] = 100.0 * double(outSize) / double(referenceSize);
}

void DeflateVorbelin(benchmark::State& state, size_t index) {
    const Input& in = Prepared(index);
    const int32_t count = int32_t(in.data.size());
    Bytes out = Deflate::Compress(in.data, 0, count);
    if (ZlibInflateRaw(out, in.data.size()) != in.data)
        state.SkipWithError("zlib reads back other bytes");
    for (auto _ : state) {
        out = Deflate::Compress(in.data, 0, count);
        benchmark::DoNotOptimize(out.data());
    }
    Report(state, in, out.size(), in.zlibSize);
}

void DeflateZlib6(benchmark::State& state, size_t index) {
    const Input& in = Prepared(index);
    Bytes out;
    for (auto _ : state) {
        out = ZlibRaw(in.data, 6);
        benchmark::DoNotOptimize(out.data());
    }
    Report(state, in, out.size(), in.zlibSize);
}

void LzmaVorbelin(benchmark::State& state, size_t index) {
    const Input& in = Prepared(index);
    const int32_t count = int32_t(in.data.size());
    Bytes out = Lzma::Encode(in.data.data(), count, 0, count);
    if (LiblzmaDecodeAlone(out, in.data.size()) != in.data)
        state.SkipWithError("liblzma reads back other bytes");
    for (auto _ : state) {
        out = Lzma::Encode(in.data.data(), count, 0, count);
        benchmark::DoNotOptimize(out.data());
    }
    Report(state, in, out.size(), in.liblzmaSize);
}

void LzmaLiblzma6(benchmark::State& state, size_t index) {
    const Input& in = Prepared(index);
    Bytes out;
    for (auto _ : state) {
        out = LiblzmaAlone(in.data, 6);
        benchmark::DoNotOptimize(out.data());
    }
    Report(state, in, out.size(), in.liblzmaSize);
}

const bool registered = [] {
    for (size_t i = 0; i < Inputs().size(); ++i) {
        const std::string name = Inputs()[i].name;
        benchmark::RegisterBenchmark(("BM_DeflateVorbelin/" + name).c_str(), DeflateVorbelin, i)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("BM_DeflateZlib6/" + name).c_str(), DeflateZlib6, i)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("BM_LzmaVorbelin/" + name).c_str(), LzmaVorbelin, i)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("BM_LzmaLiblzma6/" + name).c_str(), LzmaLiblzma6, i)
            ->Unit(benchmark::kMillisecond);
    }
    return true;
}();

}  // namespace
