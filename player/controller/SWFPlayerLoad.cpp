// Loading a movie from bytes into a fresh runtime.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <new>
#include <thread>

#include "avm1/network/Avm1Requests.h"
#include "base/core/DescribeException.h"
#include "avm2/Avm2ExecutionOptions.h"
#include "base/core/Exception.h"
#include "base/crypto/Sha256.h"
#include "base/gc/GcHeap.h"
#include "base/prefs/Capabilities.h"
#include "base/text/Utf.h"
#include "base/threading/Threading.h"
#include "display/stage/Stage.h"
#include "host/log/Log.h"
#include "player/controller/SWFPlayer.h"
#include "input/SwfInputManager.h"
#include "player/controller/SwfRecordCallScope.h"
#include "player/diagnostics/SwfDiagnostics.h"
#include "player/diagnostics/SwfLoadTiming.h"
#include "player/runtime/SwfRuntime.h"
#include "player/services/SwfInputConfiguration.h"
#include "player/services/SwfMovieContext.h"
#include "render/renderer/SwfRenderers.h"
#include "swf/SwfMovie.h"

namespace {

bool IsBlank(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
    });
}

// The execution options every runtime of a player without its own share.
const std::shared_ptr<Avm2ExecutionOptions>& ProcessEnvironment() {
    static const std::shared_ptr<Avm2ExecutionOptions> environment = std::make_shared<Avm2ExecutionOptions>();
    return environment;
}


// The hash of a large movie may run beside the runtime's load. The job owns its share
// of the bytes; the main thread reads `output` only after joining.
struct MovieHashJob {
    std::string output;
    std::shared_ptr<const std::vector<uint8_t>> bytes;
    void Run() noexcept {
        try {
            output = MovieIdentityHash(*bytes);
        } catch (...) {
            output.clear();
        }
    }
};

}  // namespace

void LogLoadPhase(int64_t& stopwatch, const char* phase) {
    if (!SWFPlayer::IsLoadTimingEnabled() || stopwatch == 0) return;
    SwfLoadTiming::LogLoadPhase(stopwatch, phase);
}

std::string MovieIdentityHash(const std::vector<uint8_t>& bytes) {
    static constexpr char Digits[] = "0123456789abcdef";
    const Sha256Digest digest = Sha256::Hash(bytes.data(), bytes.size());
    std::string text;
    text.reserve(digest.size() * 2);
    for (uint8_t byte : digest) {
        text.push_back(Digits[byte >> 4]);
        text.push_back(Digits[byte & 15]);
    }
    return text;
}

bool SWFPlayer::IsLoadTimingEnabled() { return SwfLoadTiming::IsLoadTimingEnabled(); }

int64_t SWFPlayer::StartLoadTimer() { return IsLoadTimingEnabled() ? SwfLoadTiming::NowNanoseconds() : 0; }

std::atomic<int32_t>& SWFPlayer::LoadedMovieCounter() {
    static std::atomic<int32_t> count{0};
    return count;
}

int32_t SWFPlayer::LoadedMovieCount() { return LoadedMovieCounter().load(); }

void SWFPlayer::LoadBytes(Bytes bytes, const std::string& movieName, const std::optional<std::string>& url,
                          const std::optional<std::string>& saveKey) {
    moviePath.clear();
    airAppFolder.clear();
    LoadBytesInternal(std::move(bytes), movieName, url, saveKey, false, false);
}

void SWFPlayer::LoadSwfAsset(std::shared_ptr<const SwfAsset> asset) {
    if (asset && asset->bytes && !asset->bytes->empty()) {
        startMovie = asset;
        moviePath.clear();
        airAppFolder.clear();
        LoadBytesInternal(asset->bytes, asset->name, asset->name, asset->name, false, true);
        return;
    }
    if (diagnostics) {
        diagnostics->ReportError(SwfDiagnostics::Category::Parser,
                                 "No SWF asset assigned, or the asset contains no data.");
    }
}

SWFPlayer::MovieParameters SWFPlayer::BuildMovieParameters(const std::string& address, bool fileImports,
                                                           bool trustLocal) {
    MovieParameters p;
    p.source = Utf8ToUtf16FromString(address);
    p.debug = debug;
    p.conformanceStepping = conformanceStepping;
    p.fpv = fpv < 1 ? 32 : fpv;
    p.air = forcedAir || !airAppFolder.empty();
    if (!airAppFolder.empty()) {
        p.packageFolder = airAppFolder;
        p.descriptor = Utf8ToUtf16FromString(airDescriptorText);
    }
    p.runtimeText = Utf8ToUtf16FromString(runtimeText);
    p.site = site;
    p.flashVars = Utf8ToUtf16FromString(IsBlank(flashVarsOverride) ? flashVarsText : flashVarsOverride);
    p.sharedObjectFolder = saveFolder;
    p.reproducible = reproducible || shell->IsReplayRunning();
    p.fileImports = fileImports;
    p.explicitLocal = explicitLocal;
    p.trustLocal = trustLocal;
    p.avm1DataTransport = avm1DataTransport;
    p.scale = scaleMode;
    p.align = alignment;
    p.menu = menuSwitch;
    p.center = centre;
    if (forceScale) p.hostScale = scaleMode;
    const OutputSize output = GetOutputSize();
    p.viewportW = output.width;
    p.viewportH = output.height;
    p.focused = active && shell->HasApplicationFocus();
    return p;
}

void SWFPlayer::ApplyMovieParameters(const MovieParameters& p) {
    Core::SwfRuntime& r = *runtime;
    r.movieUrl = p.source;
    r.playerVersion = p.fpv;
    r.desktopApplication = p.air;
    if (p.air && !p.packageFolder.empty()) {
        r.desktopApplicationPath = p.packageFolder;
        r.desktopApplicationText = p.descriptor;
    }
    r.avm2Text = p.runtimeText;
    // A game with a known home site plays as a standalone player wherever it was loaded from.
    Capabilities::SetStandalonePlayer(!IsBlank(p.site));
    r.flashVars = p.flashVars;
    r.saveFolder = p.sharedObjectFolder;
    r.printer = CreatePrinter();
    r.audioUpdateMode = p.reproducible;
    r.urlOptions[0] = p.fileImports;
    r.urlOptions[1] = p.explicitLocal;
    r.contextFlag = p.trustLocal;
    r.ConfigureAvm1DataTransport(p.avm1DataTransport);
    r.stageSettings.scaleMode = p.scale;
    r.stageSettings.alignMode = p.align;
    r.stageSettings.firstFlag = p.menu;
    r.stageSettings.secondFlag = p.hostScale.has_value();
    r.stageSettings.value = p.hostScale.value_or(0);
    r.stageSettings.hasStageSize = true;
    r.stageSettings.stageWidth = static_cast<float>(p.viewportW);
    r.stageSettings.stageHeight = static_cast<float>(p.viewportH);
    if (!inputConfiguration) inputConfiguration = SwfInputConfiguration::CreateDefault();
    r.inputConfiguration = inputConfiguration;
    r.inputOption = p.focused;
}

void SWFPlayer::LoadBytesInternal(Bytes bytes, const std::string& movieName, const std::optional<std::string>& url,
                                  const std::optional<std::string>& saveKey, bool fileImports, bool trustLocal) {
    // 1. and 2.
    int64_t stopwatch = StartLoadTimer();
    shell->HideLibrary();
    unloading = true;
    UnloadMovie();
    unloading = false;
    LogLoadPhase(stopwatch, "hide library + unload");
    shell->ResetRumble();

    // 3.
    if (!bytes || bytes->empty()) {
        if (diagnostics) diagnostics->ReportError(SwfDiagnostics::Category::Parser, "SWF byte array is empty.");
        if (savedWindowValid) {
            savedWindowValid = false;
            shell->ResizeWindow(savedWindowWidth, savedWindowHeight, 0);
        }
        return;
    }

    // 4. and 5.
    resolutionPercent = NormalizeResolutionPercent(resolutionPercent);
    SetUpCameraAndPresentation();
    if (!diagnostics) diagnostics = std::make_shared<SwfDiagnostics>();
    diagnostics->verbosity = diagnosticsLevel;
    diagnostics->tag = "Vorbelin:" + movieName;

    // 6. Save identity.
    std::string key = movieName;
    if (!IsBlank(saveIdOverride)) key = saveIdOverride;
    else if (saveKey && !IsBlank(*saveKey)) key = *saveKey;
    else if (url) key = *url;
    saveId = shell->SaveIdentity(key, movieName);
    shell->SetCrashGameText(saveId);

    // 7. Old saves follow the movie only while it is loaded under the same address.
    const std::string address = url ? *url : movieName;
    if (moveSavesPending) {
        oldSaves = std::move(pendingOldSaves);
        oldSavesMovie = address;
    } else if (address != oldSavesMovie) {
        oldSaves.clear();
        oldSavesMovie.clear();
    }
    pendingOldSaves.clear();
    moveSavesPending = false;

    // 8. Save folder.
    if (wallpaperMode) {
        saveFolder = shell->SaveFolder(savesRoot, "Wallpaper");
    } else if (!oldSaves.empty()) {
        saveFolder = shell->SaveFolder(oldSaves, "Saves");
        if (!shell->DirectoryExists(saveFolder)) {
            const std::string from = shell->SaveFolder(savesRoot, saveId);
            std::string error;
            if (!shell->MoveSaves(from, saveFolder, error)) {
                Log(1, "[Vorbelin saves] Could not move " + from + " to " + saveFolder + ": " + error);
            }
        }
        std::string error;
        if (!shell->CreateDirectories(saveFolder, error)) Log(1, "[Vorbelin saves] " + error);
    } else {
        saveFolder = shell->SaveFolder(savesRoot, saveId);
    }

    // 9. The rest of the load is recorded once, as the session's movie.
    shell->StartSessionRecord(*bytes, movieName, url);
    SwfRecordReentrancyGuard recordGuard;
    LoadedMovieCounter().fetch_add(1);

    // 10. to 15. An exception here reaches the caller.
    runtime = GcNew<Core::SwfRuntime>(diagnostics, environment ? environment : ProcessEnvironment());
    lastParameters = BuildMovieParameters(address, fileImports, trustLocal);
    ApplyMovieParameters(lastParameters);
    Core::SwfRuntime* current = runtime;
    navigationSubscription = static_cast<int32_t>(current->navigationRequested.Add(
        [this](const Avm1NavigationRequest& request) {
            if (!shell->IsReplayRunning()) navigationRequested.Invoke(request);
        }));
    fsCommandSubscription = static_cast<int32_t>(current->fsCommandRequested.Add(
        [this](const Avm1FsCommandRequest& request) {
            if (!shell->IsReplayRunning()) fsCommandRequested.Invoke(request);
        }));
    stateChangedSubscription = static_cast<int32_t>(current->StateChanged.Add([this]() { InvalidatePresentation(); }));
    shell->AttachContextMenu(*current);
    shell->AttachSettings(*current);
    shell->AttachFullScreen(*current);
    ApplyFrameBudget();
    current->SetSpeed(speed);
    LogLoadPhase(stopwatch, "runtime created");

    // 16. to 21.
    std::unique_ptr<MovieHashJob> hashJob;
    std::thread hashThread;
    try {
        if (!Threading::LimitHelperCores()) {
            hashJob = std::make_unique<MovieHashJob>();
            hashJob->bytes = bytes;
            hashThread = std::thread([job = hashJob.get()]() { job->Run(); });
        }
        current->Load(*bytes, static_cast<Core::SwfQuality>(quality), audio, input);
        LogLoadPhase(stopwatch, "runtime load");
        if (SwfInputManager* manager = current->input) {
            // Device points are window pixels from the bottom left; the view the stage
            // maps from is the player's output from the top left.
            manager->ViewTransform = [this](InputSystem::Vector2 point) {
                const WindowPoint view = WindowToStagePoint(point.x, point.y);
                return InputSystem::Vector2{view.x, view.y};
            };
        }
        current->movieRunning = autoPlay;

        // 18. Window fit.
        if (Stage* stage = current->stage) {
            const DisplayRect& frame = stage->frameRect;
            const int32_t w = frame.IsEmpty() ? 0 : static_cast<int32_t>(std::lround((double(frame.xMax) - frame.xMin) / 20.0));
            const int32_t h = frame.IsEmpty() ? 0 : static_cast<int32_t>(std::lround((double(frame.yMax) - frame.yMin) / 20.0));
            if (w >= 1 && h >= 1) {
                if (keepWindowSize) {
                    shell->SetWindowAspect(0, 0, 0);
                } else {
                    int32_t windowedWidth = 0, windowedHeight = 0;
                    if (shell->GetWindowedSize(windowedWidth, windowedHeight)) {
                        if (!savedWindowValid) {
                            savedWindowWidth = windowedWidth;
                            savedWindowHeight = windowedHeight;
                            savedWindowValid = true;
                        }
                        shell->ResizeWindow(w, h, 0);
                    }
                    if (forceScale || stage->scaleMode != Stage::ScaleNoScale) shell->SetWindowAspect(w, h, 0);
                    else shell->SetWindowAspect(0, 0, 0);
                }
            }
        }
        LogLoadPhase(stopwatch, "orientation + window size");

        // 19. and 20.
        std::string hash;
        if (hashThread.joinable()) {
            hashThread.join();
            hash = std::move(hashJob->output);
        }
        if (hash.empty()) hash = MovieIdentityHash(*bytes);
        movieIdentityHash = hash;
        LogLoadPhase(stopwatch, "movie identity hash");
        shell->NoteIdentityHash(movieIdentityHash);
        volume = std::clamp(volume, 0.0f, 1.0f);
        current->playerVolume = volume;
        EnsureRenderer();
        LogLoadPhase(stopwatch, "renderer");

        // 21.
        ConnectPresentation();
        avm2Hold = current->rootMovie && current->rootMovie->isActionScript3;
        InvalidatePresentation();
        UpdateRenderResolution();
        ApplyBackgroundColor();
        SetCameraEnabled(active);
        LogLoadPhase(stopwatch, "viewport");
    } catch (const std::exception& failure) {
        if (hashThread.joinable()) hashThread.join();
        OnLoadFailed(movieName, &failure);
        return;
    } catch (...) {
        if (hashThread.joinable()) hashThread.join();
        OnLoadFailed(movieName, nullptr);
        return;
    }
    // 22.
    if (hashThread.joinable()) hashThread.join();
}

bool SWFPlayer::MayDrawStage() const {
    if (!drawGate || !runtime || !runtime->rootMovie || !runtime->rootMovie->isActionScript3) return true;
    return runtime->pendingContentLoads.empty();
}

void SWFPlayer::OnLoadFailed(const std::string& movieName, const std::exception* failure) {
    if (diagnostics) {
        const std::string description = failure ? DescribeException(*failure) : std::string("Exception");
        const std::string message = failure ? failure->what() : std::string("Unknown error.");
        diagnostics->ReportError(SwfDiagnostics::Category::Parser,
                                 "Failed to load '" + movieName + "': " + description + ": " + message);
    }
    if (renderer) {
        renderer->Dispose();
        renderer.reset();
    }
    if (runtime) {
        ReleaseRuntime();
        // The failed movie counted as loaded; nothing unloads it now.
        LoadedMovieCounter().fetch_sub(1);
    }
    if (savedWindowValid) {
        savedWindowValid = false;
        shell->ResizeWindow(savedWindowWidth, savedWindowHeight, 0);
    }
    shell->FinishSessionRecord();
}

void SWFPlayer::ReleaseRuntime() {
    runtime->Shutdown();
    RemoveSubscriptions();
    shell->DetachContextMenu(*runtime);
    shell->DetachSettings(*runtime);
    shell->DetachFullScreen(*runtime);
    runtime = nullptr;
}

void SWFPlayer::RemoveSubscriptions() {
    if (runtime) {
        runtime->navigationRequested.Remove(static_cast<uint32_t>(navigationSubscription));
        runtime->fsCommandRequested.Remove(static_cast<uint32_t>(fsCommandSubscription));
        runtime->StateChanged.Remove(static_cast<uint32_t>(stateChangedSubscription));
    }
    navigationSubscription = 0;
    fsCommandSubscription = 0;
    stateChangedSubscription = 0;
    nativeCursorSubscription = 0;
    backgroundColorSubscription = 0;
}

void SWFPlayer::EnsureRenderer() {
    if (renderer || !runtime) return;
    renderer = shell->CreateRenderer(*runtime);
    if (renderer) return;
    Core::SwfRuntime* owner = runtime;
    Rendering::MovieAssetsLookup lookup = [owner](int32_t movieId) -> IMovieAssets* {
        if (owner->movies.empty()) return nullptr;
        for (SwfMovieContext* context : owner->movies)
            if (context != nullptr && context->movieIndex == movieId) return context;
        return owner->movies.front();
    };
    if (owner->avm2) renderer = std::make_unique<Rendering::Avm2SwfRenderer>(std::move(lookup), diagnostics.get());
    else renderer = std::make_unique<Rendering::Avm1SwfRenderer>(std::move(lookup), diagnostics.get());
}
