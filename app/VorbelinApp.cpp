// The application object: start-up, events, sound and shut-down.

#include "app/VorbelinApp.h"

#include <cstdlib>
#include <cstring>

#include "app/AppGlobals.h"
#include "audio/mixer/AudioMixer.h"
#include "base/core/ProcessCounters.h"
#include "base/gc/GcHeap.h"
#include "base/policy/UrlPolicy.h"
#include "base/prefs/PlayerPrefs.h"
#include "base/prefs/ProcessServices.h"
#include "gfx/gl/GlFunctions.h"
#include "gfx/gl/GlGraphics.h"
#include "gfx/gl/ShaderWarmup.h"
#include "host/Event.h"
#include "host/Host.h"
#include "host/log/Log.h"
#include "input/HostKeyState.h"
#include "input/SwfInputManager.h"
#include "input/system/InputSystem.h"
#include "library/discord/DiscordPresence.h"
#include "library/links/ApplicationOptions.h"
#include "library/localization/Localization.h"
#include "library/overlay/StatsOverlay.h"
#include "player/controller/SWFPlayer.h"
#include "render/cache/SwfMeshCache.h"
#include "storage/SharedObjectStore.h"
#include "storage/StoragePaths.h"
#include "ui/UiToolkit.h"

namespace Platform {
std::unique_ptr<Application> CreateApplication() { return std::make_unique<VorbelinApp>(); }
}  // namespace Platform

namespace {

bool IsPointerKind(uint8_t kind) {
    using namespace Platform::EventKind;
    return kind == PointerMove || kind == PointerDown || kind == PointerUp || kind == PointerCancel ||
           kind == PointerLeave;
}

}  // namespace

int64_t ProcessMemoryProbe() { return Profiler::GetPrivateBytes(); }

VorbelinApp::VorbelinApp() = default;

VorbelinApp::~VorbelinApp() {
    // A callback left registered would call into a dead object at the next collection.
    if (rootCallbackId >= 0) {
        GcHeap::Instance().RemoveRootCallback(rootCallbackId);
        GcHeap::Instance().SetInteractionProbe({});
        rootCallbackId = -1;
    }
    if (statsOverlay) {
        statsOverlay->Shutdown();
        statsOverlay.reset();
    }
    ShutDownPlayer();
    pendingEvents.clear();
    keyState.reset();
    arguments.clear();
    // Without a Shutdown (a failed start-up the entry did not finish) nothing may call
    // back into this object.
    if (handedOut) {
        ::Application::SetQuitHook(nullptr);
        ReleaseHandedOutFunctions();
    }
}

void VorbelinApp::ShutDownPlayer() {
    if (!player) return;
    player->Deactivate();
    player->Teardown();
    player.reset();
}

// ---- start-up ----

bool VorbelinApp::Initialize(Platform::Host& hostArgument, const std::vector<std::string>& args) {
    host = &hostArgument;
    audioHost.store(host, std::memory_order_release);
    arguments = args;
    LogInfo("%s %s starting", Platform::ProductName, Platform::ProductVersion);
    if (host->GetAudioSampleRate() > 0) AudioMixer::Instance().SetOutputRate(host->GetAudioSampleRate());

    Platform::CurrentHost = host;
    UI::UiToolkit::SetResourceHost(host);
    handedOut = true;
    ::Application::SetQuitHook([this]() {
        if (host) host->RequestQuit();
    });
    HostFolderPaths& folders = HostFolderPaths::Get();
    folders.storageFolder = host->GetStorageFolder();
    folders.tempFolder = host->GetTempFolder();
    folders.extraFolderA = host->GetExtraFolderA();
    folders.extraFolderB = host->GetExtraFolderB();
    folders.secondTempFolder = host->GetTempFolder();
    // Mesh caches keep the learned drawing order of each movie's shapes there.
    Rendering::SwfMeshCache::SetTempFolder(folders.tempFolder);
    // The settings live in the storage folder; save folders are resolved from the same
    // folders for the rest of the run.
    PlayerPrefs::SetFolder(folders.storageFolder);
    StoragePaths::SetFolders(folders.storageFolder, folders.tempFolder, folders.extraFolderA);
    // The game library would load these with its settings; it is not built, so the
    // application loads them once, as soon as the settings store has its folder.
    LoadLibraryDisplaySettings();
    UrlPolicy::SetDeadLinksEnabled(PlayerPrefs::GetInt(UrlPolicy::DeadLinksSettingKey, 1) != 0);
    startTime = host->GetTime();
    UpdateScreenMetrics();

    // The host loads the GL entry points once its context is current; a run without a
    // window has none, and then nothing is drawn.
    if (Gfx::OpenGl::glGetString != nullptr) {
        Gfx::OpenGl::GraphicsDeviceInfo::Initialize();
        graphicsStarted = true;
    }
    // Not built yet, skipped: the crash reporter's graphics record (no crash reporter
    // is installed in this build).
    Localization::ApplyLanguageSetting([target = host]() { return target->GetLocaleName(); });
    // Not built yet, skipped: running crash tests (CrashReporter::RunCrashTest). The
    // request is still noticed, so a test run that expects a crash says why none came.
    const CommandLine::ApplicationOptions options =
        CommandLine::ReadApplicationOptions(arguments, std::getenv("VORBELIN_NO_LINK_HANDLER") != nullptr);
    for (const std::string& kind : options.crashTests)
        LogWarning("Crash test \"%s\" skipped: this build has no crash reporter.", kind.c_str());
    if (const char* shaderList = std::getenv("VORBELIN_SHADER_LIST"))
        Gfx::OpenGl::ShaderWarmup::LoadList(shaderList);
    UI::UiToolkit::Initialize(*host);

    InputSystem::SetHasTouchscreen(host->HasTouchscreen());
    InputSystem::SetGamepadProviders([this]() { return host ? host->GetGamepadCount() : 0; },
                                     [this](int32_t index, Platform::GamepadState& state) {
                                         return host != nullptr && host->GetGamepadState(index, state);
                                     });
    InputSystem::SetTextEntryCallback([this](bool active) {
        if (host) host->SetTextEntryActive(active);
    });
    // Touch positions are turned bottom-up with the window's height.
    InputSystem::SetWindowHeightProvider([this]() { return ScreenMetrics::Get().height; });
    keyState = std::make_unique<HostKeyState>(host->GetStoreKind());

    const bool directGame = options.directGame;
    if (!directGame) {
        for (const std::string& request : options.openRequests) LibraryOpenRequest(request);
        if (options.registerLinkHandler) host->RegisterLinkHandler();
        // Not built yet, skipped: the boot sequence.
    }

    ShutDownPlayer();
    player = std::make_unique<SWFPlayer>(host, keyState.get(), arguments);
    shell = std::make_unique<AppShell>(host, player.get());
    shell->SetFocused(windowFocused);
    player->SetShell(shell.get());

    GcHeap& heap = GcHeap::Instance();
    heap.SetMemoryProbe(&ProcessMemoryProbe);
    heap.SetInteractionProbe([this]() {
        if (!player) return false;
        const SwfInputManager* input = player->GetInputManager();
        return input != nullptr && (input->AnyKeyHeld() || input->IsButtonDown());
    });
    if (rootCallbackId >= 0) heap.RemoveRootCallback(rootCallbackId);
    rootCallbackId = heap.AddRootCallback([this](GcTracer& tracer) {
        if (player) player->TraceRoots(tracer);
    });
    lastMovieFramesTotal = static_cast<int64_t>(MovieFramesRun.load(std::memory_order_relaxed));

    player->Start();
    // Activation applies the focus state to the player and lets its camera render once
    // a movie is loaded.
    player->Activate();

    if (directGame) {
        player->StartAfterOpening();
        deferredStartDone = true;
        if (!player->HasMovie()) return false;
        LogInfo("VORBELIN_GAME_READY %s %.2f fps", player->IsAvm2Movie() ? "AVM2" : "AVM1",
                static_cast<double>(player->GetFrameRate()));
    }
    return true;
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
        if (shell) shell->SetMinimized(true);
        if (player) player->OnMinimized(true);
        SharedObjectStore::WaitForPendingWrites();
        // Not built yet, skipped: the game library's work on minimising.
        break;
    case Restored:
        if (shell) shell->SetMinimized(false);
        if (player) player->OnMinimized(false);
        break;
    case OpenRequest:
        LibraryOpenRequest(event.path);
        return;
    case FileDrop:
        // The desktop wallpaper takes a dropped file as its new movie; otherwise the drop
        // goes to the interface like other events.
        if (player && player->wallpaperMode) {
            player->OpenDroppedFile(event.path);
            return;
        }
        break;
    default:
        break;
    }

    InputSystem::QueueEvent(event, (host ? host->GetTime() : 0.0) - startTime);
    if (keyState) keyState->AddEvent(event);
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
    Platform::Host* current = audioHost.load(std::memory_order_acquire);
    AudioMixer::Instance().Render(current ? current->GetAudioSampleRate() : 0, interleavedStereo, frames);
}

// ---- shut-down ----

void VorbelinApp::Shutdown() {
    DiscordPresence::Stop();
    if (player) {
        player->ReleaseInput();
        player->UnloadMovie();
    }
    SharedObjectStore::WaitForPendingWrites();
    GcHeap& heap = GcHeap::Instance();
    if (rootCallbackId >= 0) heap.RemoveRootCallback(rootCallbackId);
    rootCallbackId = -1;
    heap.SetInteractionProbe({});
    if (statsOverlay) {
        statsOverlay->Shutdown();
        statsOverlay.reset();
    }
    ShutDownPlayer();
    shell.reset();
    keyState.reset();
    UI::UiToolkit::Shutdown();
    ::Application::SetQuitHook(nullptr);
    Platform::CurrentHost = nullptr;
    ReleaseHandedOutFunctions();
}

void VorbelinApp::ReleaseHandedOutFunctions() {
    if (!handedOut) return;
    handedOut = false;
    // The asset loader keeps its own host pointer, and the input system's providers
    // call into this object or its host: none of them may outlive either.
    UI::UiToolkit::SetResourceHost(nullptr);
    InputSystem::SetGamepadProviders({}, {});
    InputSystem::SetTextEntryCallback({});
    InputSystem::SetWindowHeightProvider({});
}
