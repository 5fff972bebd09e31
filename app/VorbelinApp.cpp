// The application object: start-up, events, sound and shut-down.

#include "app/VorbelinApp.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/AppGlobals.h"
#include "base/core/ProcessCounters.h"
#include "base/gc/GcHeap.h"
#include "gfx/gl/GlFunctions.h"
#include "gfx/gl/GlGraphics.h"
#include "host/Event.h"
#include "host/Host.h"
#include "host/log/Log.h"
#include "input/SwfInputManager.h"
#include "player/controller/SWFPlayer.h"

namespace Platform {
std::unique_ptr<Application> CreateApplication() { return std::make_unique<VorbelinApp>(); }
}  // namespace Platform

namespace {

bool HasArgument(const std::vector<std::string>& args, const char* name) {
    for (const std::string& each : args)
        if (each == name) return true;
    return false;
}

// The element after the first occurrence of `name`; empty when there is none.
std::string ArgumentValue(const std::vector<std::string>& args, const char* name) {
    for (size_t i = 0; i < args.size(); ++i)
        if (args[i] == name) return i + 1 < args.size() ? args[i + 1] : std::string();
    return std::string();
}

std::string FileNameOf(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool IsPointerKind(uint8_t kind) {
    using namespace Platform::EventKind;
    return kind == PointerMove || kind == PointerDown || kind == PointerUp || kind == PointerCancel ||
           kind == PointerLeave;
}

}  // namespace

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

VorbelinApp::VorbelinApp() = default;

VorbelinApp::~VorbelinApp() {
    // A callback left registered would call into a dead object at the next collection.
    if (rootCallbackId >= 0) {
        GcHeap::Instance().RemoveRootCallback(rootCallbackId);
        GcHeap::Instance().SetInteractionProbe({});
        rootCallbackId = -1;
    }
    if (player) {
        player->Deactivate();
        player->Teardown();
        player.reset();
    }
    pendingEvents.clear();
}

// ---- start-up ----

bool VorbelinApp::Initialize(Platform::Host& hostArgument, const std::vector<std::string>& args) {
    host = &hostArgument;
    arguments = args;
    LogInfo("%s %s starting", Platform::ProductName, Platform::ProductVersion);
    // The sound mixer does not exist yet: RenderAudio gives silence at any rate.

    Platform::CurrentHost = host;
    ::Application::QuitHook = [this]() {
        if (host) host->RequestQuit();
    };
    HostFolderPaths& folders = HostFolderPaths::Get();
    folders.storageFolder = host->GetStorageFolder();
    folders.tempFolder = host->GetTempFolder();
    folders.extraFolderA = host->GetExtraFolderA();
    folders.extraFolderB = host->GetExtraFolderB();
    folders.secondTempFolder = host->GetTempFolder();
    startTime = host->GetTime();
    UpdateScreenMetrics();

    // The host loads the GL entry points once its context is current; a run without a
    // window has none, and then nothing is drawn.
    if (Gfx::OpenGl::glGetString != nullptr) {
        Gfx::OpenGl::Graphics::Initialize();
        graphicsStarted = true;
    }
    // Not built yet, skipped: crash reporter graphics record, interface language, crash
    // tests, shader warm-up list, interface toolkit, input system and key state.

    const bool directGame = HasArgument(arguments, "-vorbelin-direct-game");
    if (!directGame) {
        // Open requests and game links wait for the game library, which is not built yet.
        if (!HasArgument(arguments, "-swf") && !HasArgument(arguments, "-vorbelin-bench") &&
            std::getenv("VORBELIN_NO_LINK_HANDLER") == nullptr)
            host->RegisterLinkHandler();
        // The boot sequence is not built yet.
    }

    if (player) {
        player->Deactivate();
        player->Teardown();
        player.reset();
    }
    player = std::make_unique<SWFPlayer>(host, nullptr, arguments);
    shell = std::make_unique<AppShell>(host, player.get());
    shell->SetFocused(windowFocused);
    player->SetShell(shell.get());

    GcHeap& heap = GcHeap::Instance();
    heap.SetMemoryProbe(&ProcessMemoryProbe);
    heap.SetInteractionProbe([this]() {
        if (!player) return false;
        const SwfInputManager* input = player->GetInputManager();
        return input != nullptr && (input->keysDown.any() || input->primaryButtonDown != 0);
    });
    if (rootCallbackId >= 0) heap.RemoveRootCallback(rootCallbackId);
    rootCallbackId = heap.AddRootCallback([this](GcTracer& tracer) {
        if (player) player->TraceRoots(tracer);
    });
    lastMovieFramesTotal = static_cast<int64_t>(MovieFramesRun.load(std::memory_order_relaxed));

    player->Start();
    // Activation carries the focus state into the player and lets its camera render
    // once a movie is loaded.
    player->Activate();

    if (directGame) {
        StartMovie();
        deferredStartDone = true;
        if (!player->HasMovie()) return false;
        LogInfo("VORBELIN_GAME_READY %s %.2f fps", player->IsAvm2Movie() ? "AVM2" : "AVM1",
                static_cast<double>(player->GetFrameRate()));
    }
    return true;
}

void VorbelinApp::StartMovie() {
    const std::string path = ArgumentValue(arguments, "-swf");
    if (path.empty() || !player || !host) return;
    auto bytes = std::make_shared<std::vector<uint8_t>>();
    if (!host->ReadFile(path, *bytes)) {
        LogError("Could not open %s", path.c_str());
        return;
    }
    if (bytes->empty()) {
        LogError("Could not read %s: the file is empty.", path.c_str());
        return;
    }
    // The player reports a movie it cannot load through its diagnostics.
    player->LoadBytes(std::move(bytes), FileNameOf(path), path);
    if (!player->HasMovie()) LogError("Could not load %s", path.c_str());
}

// ---- events ----

void VorbelinApp::HandleEvent(const Platform::Event& event) {
    using namespace Platform::EventKind;
    switch (event.kind) {
    case Quit:
        if (host) host->RequestQuit();
        return;
    case Resize:
        UpdateScreenMetrics();
        break;
    case FocusGained:
    case FocusLost: {
        const bool focused = event.kind == FocusGained;
        if (windowFocused != focused) {
            windowFocused = focused;
            WindowFocusedFlag = focused;
            if (shell) shell->SetFocused(focused);
            if (player) player->OnFocusChanged(focused);
        }
        break;
    }
    case Minimized:
    case Restored: {
        const bool minimized = event.kind == Minimized;
        if (shell) shell->SetMinimized(minimized);
        if (player) player->OnMinimized(minimized);
        break;
    }
    case OpenRequest:
        // Handed to the game library, which is not built yet.
        return;
    default:
        // A dropped file goes to the interface like other events; the wallpaper player's
        // drop target is not built yet.
        break;
    }

    // The input system and the key state are not built yet: events reach the
    // interface queue only.
    if (event.kind == PointerMove) {
        for (size_t i = pendingEvents.size(); i-- > 0;) {
            Platform::Event& earlier = pendingEvents[i];
            if (!IsPointerKind(earlier.kind)) continue;
            if (earlier.pointerType != event.pointerType || earlier.pointerId != event.pointerId) continue;
            if (earlier.kind == PointerMove && earlier.modifiers == event.modifiers) {
                earlier = event;
                return;
            }
            break;
        }
    }
    pendingEvents.push_back(event);
}

// ---- sound ----

void VorbelinApp::RenderAudio(float* interleavedStereo, int frames) {
    // No mixer yet: every frame asked for is silence, so the device never underruns.
    if (interleavedStereo && frames > 0)
        std::memset(interleavedStereo, 0, sizeof(float) * 2 * static_cast<size_t>(frames));
}

// ---- shut-down ----

void VorbelinApp::Shutdown() {
    // The chat-app presence and the shared-object store are not built yet.
    if (player) player->UnloadMovie();
    GcHeap& heap = GcHeap::Instance();
    if (rootCallbackId >= 0) heap.RemoveRootCallback(rootCallbackId);
    rootCallbackId = -1;
    heap.SetInteractionProbe({});
    if (player) {
        player->Deactivate();
        player->Teardown();
        player.reset();
    }
    // No interface toolkit to shut down yet.
    ::Application::QuitHook = nullptr;
    Platform::CurrentHost = nullptr;
}
