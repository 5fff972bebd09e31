// Whole movies drawn headless: every golden fixture scene and every movie of the corpus
// beside the repository, each at 800 x 600 and at its stage's own size. A movie is
// loaded into a headless player whose presentation draws into an offscreen window; an
// iteration is one player update (one frame at a fixed step), the stage drawn through
// the presentation and the display renderer, and glFinish. Drawing is forced every
// frame, so a movie that stopped still costs a full frame. Needs an OpenGL 3.3 core
// context; SDL's offscreen driver (SDL_VIDEODRIVER=offscreen, the default here) gives
// llvmpipe. The "fps" counter is frames per second of wall time; at exit the median
// and the slowest corpus movie are printed for each window size.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/render/BenchGlContext.h"
#include "base/gc/GcHeap.h"
#include "display/stage/Stage.h"
#include "gfx/Camera.h"
#include "gfx/RenderTexture.h"
#include "gfx/gl/GlFunctions.h"
#include "gfx/gl/GlGraphics.h"
#include "gfx/gl/RenderTargets.h"
#include "player/controller/SWFPlayer.h"
#include "player/controller/SwfPlayerShell.h"
#include "player/runtime/SwfRuntime.h"
#include "render/renderer/SwfRenderers.h"
#include "tests/support/corpus/Corpus.h"
#include "tests/support/golden/GoldenFixtures.h"

namespace {

constexpr int32_t kWindowWidth = 800;
constexpr int32_t kWindowHeight = 600;
// Frames drawn before timing: first-time meshing, glyph and bitmap uploads.
constexpr int32_t kWarmUpFrames = 10;
// A window never grows past this, whatever the stage asks for.
constexpr int32_t kLargestWindow = 4096;

// ---- the player ----

// A host window of a size set after the load (the stage's own size is known only then).
// The player lays its stage and presentation out to its camera's target, the window.
class BenchWindowShell : public SwfPlayerShell {
public:
    int32_t width = kWindowWidth;
    int32_t height = kWindowHeight;

    bool GetWindowSize(int32_t& w, int32_t& h) override {
        w = width;
        h = height;
        return true;
    }
};

struct Movie {
    std::string name;
    std::shared_ptr<const std::vector<uint8_t>> bytes;
    bool corpus = false;
};

// 0 x 0: the stage's own size.
struct WindowSize {
    int32_t width = 0;
    int32_t height = 0;
};

class MoviePlayback {
public:
    bool Open(const Movie& movie, WindowSize size, std::string& error) {
        player = std::make_unique<SWFPlayer>(nullptr, nullptr, std::vector<std::string>{});
        player->SetShell(&shell);
        rootCallback = GcHeap::Instance().AddRootCallback([this](GcTracer& tracer) { player->TraceRoots(tracer); });
        callbackAdded = true;
        player->LoadBytes(movie.bytes, movie.name);
        runtime = player->GetRuntime();
        Stage* stage = player->GetStage();
        if (!player->HasMovie() || runtime == nullptr || stage == nullptr || player->GetRenderer() == nullptr ||
            !player->camera || !player->presentation) {
            error = "the movie did not load into a player with a renderer and a presentation";
            return false;
        }
        if (size.width <= 0 || size.height <= 0) {
            const double twipsWide = double(stage->frameRect.xMax) - stage->frameRect.xMin;
            const double twipsHigh = double(stage->frameRect.yMax) - stage->frameRect.yMin;
            size.width = static_cast<int32_t>(std::clamp(twipsWide / 20.0, 1.0, double(kLargestWindow)));
            size.height = static_cast<int32_t>(std::clamp(twipsHigh / 20.0, 1.0, double(kLargestWindow)));
        }
        shell.width = size.width;
        shell.height = size.height;
        player->ConnectPresentation();
        window = std::make_shared<Gfx::RenderTexture>(size.width, size.height, 0);
        if (!window->Create()) {
            error = "the window target could not be made";
            return false;
        }
        player->camera->targetTexture = window;
        runtime->fixedStep = true;
        frameTime = player->GetFrameRate() > 0 ? 1.0f / player->GetFrameRate() : 1.0f / 24.0f;
        return true;
    }

    void Frame() {
        player->Update(frameTime);
        player->InvalidatePresentation();
        player->camera->Render();
        Gfx::OpenGl::glFinish();
    }

    void Close() {
        if (player) {
            player->Deactivate();
            player->Teardown();
        }
        if (callbackAdded) GcHeap::Instance().RemoveRootCallback(rootCallback);
        callbackAdded = false;
        player.reset();
        window.reset();
        GcHeap::Instance().Collect(false);
    }

    BenchWindowShell shell;
    std::unique_ptr<SWFPlayer> player;
    Core::SwfRuntime* runtime = nullptr;
    std::shared_ptr<Gfx::RenderTexture> window;
    float frameTime = 1.0f / 24.0f;
    int32_t rootCallback = 0;
    bool callbackAdded = false;
};

// ---- the figures ----

// Frames per second of each corpus movie, by window label; printed at exit. A benchmark
// runs more than once (the first runs size the last), so the last figure stands.
class CorpusSummary {
public:
    void Set(const std::string& window, const std::string& movie, double fps) { figures_[window][movie] = fps; }
    ~CorpusSummary() {
        for (const auto& [window, byMovie] : figures_) {
            std::vector<double> figures;
            for (const auto& [movie, fps] : byMovie) figures.push_back(fps);
            if (figures.empty()) continue;
            std::sort(figures.begin(), figures.end());
            const size_t n = figures.size();
            const double median = n % 2 == 1 ? figures[n / 2] : (figures[n / 2 - 1] + figures[n / 2]) / 2;
            std::printf("corpus at %s: %zu movies, median %.1f fps, slowest %.1f fps\n", window.c_str(), n, median,
                        figures.front());
        }
        std::fflush(stdout);
    }

private:
    std::map<std::string, std::map<std::string, double>> figures_;
};

CorpusSummary& Summary() {
    static CorpusSummary summary;
    return summary;
}

void PlayMovie(benchmark::State& state, const Movie& movie, WindowSize size, const std::string& window) {
    std::string error;
    if (!BenchGl::EnsureContext(error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    MoviePlayback playback;
    if (!playback.Open(movie, size, error)) {
        playback.Close();
        state.SkipWithError(error.c_str());
        return;
    }
    const uint64_t drawsBefore = playback.player->stageDrawCount;
    for (int32_t i = 0; i < kWarmUpFrames; ++i) playback.Frame();
    Stage* stage = playback.player->GetStage();
    if (stage == nullptr || stage->viewportWidth != static_cast<float>(playback.shell.width) ||
        stage->viewportHeight != static_cast<float>(playback.shell.height)) {
        playback.Close();
        state.SkipWithError("the stage was not laid out to the window");
        return;
    }
    const int64_t framesBefore = playback.runtime->frameCounter;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) playback.Frame();
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    const unsigned glError = Gfx::OpenGl::glGetError();
    const double fps = elapsed.count() > 0 ? static_cast<double>(state.iterations()) / elapsed.count() : 0.0;
    state.counters["fps"] = fps;
    // A stage that was not drawn every frame (or frames not run) would time less than it says.
    state.counters["runs"] = benchmark::Counter(static_cast<double>(playback.runtime->frameCounter - framesBefore),
                                                benchmark::Counter::kAvgIterations);
    state.counters["draws"] =
        benchmark::Counter(static_cast<double>(playback.player->stageDrawCount - drawsBefore) /
                           static_cast<double>(kWarmUpFrames + state.iterations()));
    state.counters["samples"] = playback.player->GetRenderer()->GetMsaaSamples();
    state.counters["w"] = playback.shell.width;
    state.counters["h"] = playback.shell.height;
    playback.Close();
    if (glError != 0) {
        state.SkipWithError(("GL error " + std::to_string(glError)).c_str());
        return;
    }
    if (movie.corpus) Summary().Set(window, movie.name, fps);
}

// Registers every movie at both window sizes; the corpus figures also go to the summary.
void RegisterMovie(const Movie& movie) {
    const std::pair<std::string, WindowSize> windows[] = {{"800x600", {kWindowWidth, kWindowHeight}},
                                                          {"stage", {0, 0}}};
    for (const auto& [label, size] : windows) {
        const std::string name = (movie.corpus ? "Corpus/" : "Fixture/") + movie.name + "/" + label;
        benchmark::RegisterBenchmark(name.c_str(), [movie, size = size, label = label](benchmark::State& state) {
            PlayMovie(state, movie, size, label);
        })->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
    }
}

// Each fixture movie once (its later-frame cases are the same movie); the corpus from its
// folder beside the repository.
const bool registered = [] {
    for (const Golden::Fixture& fixture : Golden::Fixtures()) {
        if (fixture.frame != 1) continue;
        RegisterMovie(Movie{fixture.name, std::make_shared<const std::vector<uint8_t>>(fixture.build().Swf()), false});
    }
    setenv("VORBELIN_SOURCE_DIR", VORBELIN_SOURCE_ROOT, 0);
    const std::filesystem::path root = TestCorpus::Root();
    for (const std::filesystem::path& path : TestCorpus::Movies()) {
        std::string name = std::filesystem::relative(path, root).generic_string();
        RegisterMovie(Movie{name, std::make_shared<const std::vector<uint8_t>>(TestCorpus::ReadFile(path)), true});
    }
    return true;
}();

}  // namespace
