// Headless playback of the movie corpus: every movie loaded from its bytes into a fresh
// runtime and run for 300 frames at a fixed step, nothing drawn. "Load" measures the load
// alone; "LoadAndPlay" the whole run. Collection of the finished runtimes is not timed.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "avm2/Avm2ExecutionOptions.h"
#include "base/core/Exception.h"
#include "base/gc/GcHeap.h"
#include "base/gc/GcRoot.h"
#include "display/stage/Stage.h"
#include "player/diagnostics/SwfDiagnostics.h"
#include "player/runtime/SwfRuntime.h"
#include "tests/support/corpus/Corpus.h"

namespace {

constexpr int32_t FramesToPlay = 300;

const std::vector<std::vector<uint8_t>>& CorpusBytes() {
    static const std::vector<std::vector<uint8_t>> movies = [] {
        setenv("VORBELIN_SOURCE_DIR", VORBELIN_SOURCE_ROOT, 0);
        std::vector<std::vector<uint8_t>> all;
        for (const auto& path : TestCorpus::Movies()) all.push_back(TestCorpus::ReadFile(path));
        return all;
    }();
    return movies;
}

// Frames run; the runtime is shut down before it is dropped.
int64_t Run(const std::vector<uint8_t>& bytes, int32_t frames) {
    auto diagnostics = std::make_shared<SwfDiagnostics>();
    diagnostics->verbosity = 0;
    diagnostics->traceSink = [](const std::u16string&) {};
    GcRoot<Core::SwfRuntime> runtime(GcNew<Core::SwfRuntime>(diagnostics, std::make_shared<Avm2ExecutionOptions>()));
    int64_t framesRun = 0;
    try {
        runtime->Load(bytes, Core::SwfQuality::High, false, false);
        runtime->fixedStep = true;
        const float rate = runtime->stage && runtime->stage->frameRate > 0 ? runtime->stage->frameRate : 24.0f;
        for (int32_t update = 0; update < 2 * frames && framesRun < frames; ++update)
            framesRun += runtime->Update(1.0f / rate);
    } catch (const Exception&) {
        // A movie that fails to load counts no frames.
    }
    runtime->Shutdown();
    return framesRun;
}

void Playback(benchmark::State& state, int32_t frames) {
    const auto& movies = CorpusBytes();
    if (movies.empty()) {
        state.SkipWithError("The movie corpus (../shared/corpus) is absent.");
        return;
    }
    int64_t framesRun = 0;
    for (auto _ : state) {
        for (const auto& bytes : movies) framesRun += Run(bytes, frames);
        state.PauseTiming();
        GcHeap::Instance().Collect(false);
        state.ResumeTiming();
    }
    state.counters["movies"] = static_cast<double>(movies.size());
    state.counters["frames"] = benchmark::Counter(static_cast<double>(framesRun), benchmark::Counter::kAvgIterations);
}

void BM_CorpusLoad(benchmark::State& state) { Playback(state, 0); }
void BM_CorpusLoadAndPlay(benchmark::State& state) { Playback(state, FramesToPlay); }

BENCHMARK(BM_CorpusLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CorpusLoadAndPlay)->Unit(benchmark::kMillisecond);

}  // namespace
