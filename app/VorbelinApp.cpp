#include "app/VorbelinApp.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "base/core/ProcessCounters.h"
#include "base/gc/GcHeap.h"
#include "host/Event.h"
#include "host/Host.h"
#include "host/log/Log.h"
#include "player/diagnostics/SwfDiagnostics.h"
#include "swf/SwfMovie.h"
#include "swf/SwfParser.h"

namespace Platform {
std::unique_ptr<Application> CreateApplication() { return std::make_unique<VorbelinApp>(); }
}  // namespace Platform

int64_t ProcessMemoryProbe() {
    // Anonymous resident memory plus swapped-out pages is the closest match to a
    // process's private committed bytes.
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return 0;
    char line[256];
    int64_t kib = 0;
    bool found = false;
    while (std::fgets(line, sizeof line, f)) {
        long long v = 0;
        if (std::sscanf(line, "RssAnon: %lld kB", &v) == 1 || std::sscanf(line, "VmSwap: %lld kB", &v) == 1) {
            kib += v;
            found = true;
        }
    }
    std::fclose(f);
    return found ? kib * 1024 : 0;
}

bool VorbelinApp::Initialize(Platform::Host& host, const std::vector<std::string>& args) {
    host_ = &host;
    Platform::CurrentHost = &host;
    LogInfo("%s %s starting", Platform::ProductName, Platform::ProductVersion);

    GcHeap& heap = GcHeap::Instance();
    heap.SetMemoryProbe(&ProcessMemoryProbe);
    // No player yet, so nothing counts as interaction and nothing native holds objects.
    heap.SetInteractionProbe([] { return false; });
    rootCallbackId_ = heap.AddRootCallback([](GcTracer&) {});
    lastMovieFrames_ = MovieFramesRun.load(std::memory_order_relaxed);

    for (size_t i = 0; i + 1 < args.size(); ++i) {
        if (args[i] == "-swf") return OpenMovie(args[i + 1]);
    }
    return true;
}

// Until the player controller exists, a movie named on the command line is read and
// parsed here, so a bad file is reported the way it will be later.
bool VorbelinApp::OpenMovie(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        LogError("Could not open %s", path.c_str());
        return false;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto diagnostics = std::make_shared<SwfDiagnostics>();
    try {
        SwfParser parser(diagnostics);
        movie_ = parser.Parse(bytes);
    } catch (const Exception& e) {
        LogError("Could not read %s: %s", path.c_str(), e.what());
        return false;
    }
    LogInfo("%s", SwfParser::DescribeHeader(*movie_->header).c_str());
    LogInfo("%s: %d character(s), %zu frame(s) on the main timeline", path.c_str(), movie_->characters.Count(),
            movie_->mainTimeline->frames.size());
    diagnostics->LogSummary();
    return true;
}

void VorbelinApp::HandleEvent(const Platform::Event&) {}

void VorbelinApp::Frame() {}

void VorbelinApp::AfterPresent() {
    uint64_t frames = MovieFramesRun.load(std::memory_order_relaxed);
    bool frameAdvanced = frames != lastMovieFrames_;
    lastMovieFrames_ = frames;
    GcHeap::Instance().MaybeCollect(frameAdvanced);
}

void VorbelinApp::RenderAudio(float* interleavedStereo, int frames) {
    if (interleavedStereo && frames > 0) std::memset(interleavedStereo, 0, sizeof(float) * 2 * static_cast<size_t>(frames));
}

void VorbelinApp::Shutdown() {
    GcHeap& heap = GcHeap::Instance();
    if (rootCallbackId_ >= 0) heap.RemoveRootCallback(rootCallbackId_);
    rootCallbackId_ = -1;
    heap.SetInteractionProbe({});
    Platform::CurrentHost = nullptr;
}
