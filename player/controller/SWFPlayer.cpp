// The player object: construction, start, the per-frame update, frame budget, background
// colour and the small queries.

#include "player/controller/SWFPlayer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <utility>

#include "app/crash/MonotonicClock.h"
#include "avm2/Avm2ExecutionOptions.h"
#include "base/gc/GcHeap.h"
#include "display/bitmap/BitmapSurfaces.h"
#include "display/fonts/SystemFontCatalog.h"
#include "display/movieclip/MovieClip.h"
#include "display/stage/Stage.h"
#include "gfx/Camera.h"
#include "gfx/CommandBuffer.h"
#include "host/Host.h"
#include "input/SwfInputManager.h"
#include "player/controller/SwfRecordCallScope.h"
#include "player/diagnostics/SwfDiagnostics.h"
#include "player/runtime/SwfRuntime.h"
#include "player/services/SwfInputConfiguration.h"
#include "render/renderer/StageQuality.h"

namespace {

// The shell of a player that has none: every area it stands for is absent.
SwfPlayerShell& HeadlessShell() {
    static SwfPlayerShell shell;
    return shell;
}

// Motion smoothing backs off in steps that double up to this many seconds.
constexpr double MaxSmoothingBackOff = 32.0;
// The memory probe looks at most this often (seconds) and collects past this growth.
constexpr double MemoryProbeInterval = 2.0;
constexpr int64_t MemoryProbeGrowth = 67108864;
// Shortest time between two stage draws that an in-between redraw may follow (11/1500 s).
constexpr double InBetweenDrawSpacing = 11.0 / 1500.0;
// Two pointer positions closer than this (squared, stage units) have not moved.
constexpr double PointerStillDistanceSquared = 1e-10;
// The stage draw is slow above a quarter of a frame period and fast again below a sixth.
constexpr double SlowDrawEnter = 1.0 / 4.0;
constexpr double SlowDrawLeave = 1.0 / 6.0;
// Weight of the newest draw time in the running average.
constexpr double StageDrawAveraging = 0.1;

bool IsOptionIgnoringAsciiCase(const std::string& argument, const char* option) {
    const std::string wanted(option);
    if (argument.size() != wanted.size()) return false;
    for (size_t i = 0; i < wanted.size(); ++i) {
        const unsigned char a = static_cast<unsigned char>(argument[i]);
        const unsigned char b = static_cast<unsigned char>(wanted[i]);
        if ((a >= 'A' && a <= 'Z' ? a + 32 : a) != (b >= 'A' && b <= 'Z' ? b + 32 : b)) return false;
    }
    return true;
}

}  // namespace

// ---- construction and start ----

SWFPlayer::SWFPlayer(Platform::Host* hostArgument, HostKeyState* keyStateArgument, std::vector<std::string> args)
    : host(hostArgument), keyState(keyStateArgument), arguments(std::move(args)), shell(&HeadlessShell()) {
    inputConfiguration = SwfInputConfiguration::CreateDefault();
}

SWFPlayer::~SWFPlayer() = default;

void SWFPlayer::SetShell(SwfPlayerShell* newShell) { shell = newShell ? newShell : &HeadlessShell(); }

void SWFPlayer::Start() {
    for (const std::string& argument : arguments) {
        if (argument == "-vorbelin-direct-game") showLibrary = false;
        if (IsOptionIgnoringAsciiCase(argument, "-vorbelin-wallpaper")) wallpaperMode = true;
    }
    int32_t percent = resolutionPercent, automaticPercent = autoResolutionPercent;
    bool automatic = resolutionAuto;
    if (shell->GetPictureSettings(percent, automatic, automaticPercent)) {
        resolutionPercent = percent;
        resolutionAuto = automatic;
        autoResolutionPercent = automaticPercent;
    }
    resolutionPercent = NormalizeResolutionPercent(resolutionPercent);
    diagnostics = std::make_shared<SwfDiagnostics>();
    diagnostics->verbosity = diagnosticsLevel;
    diagnostics->tag = "Vorbelin:" + name;
    // The first device text of the movie finds the font catalogue built.
    Rendering::SystemFontCatalog::WarmUpAsync();
    SetUpCameraAndPresentation();
    shell->ShowDefaultCursor();
    if (showLibrary && moviePath.empty()) shell->ShowLibraryAfterStart();
}

void SWFPlayer::SetUpCameraAndPresentation() { SetupCamera(); }

double SWFPlayer::Now() const { return host ? host->GetTime() : 0.0; }

// ---- per-frame update ----

void SWFPlayer::Update(float dt) {
    // 1. Cursor scale follows the window height.
    int32_t windowWidth = 0, windowHeight = 0;
    if (shell->GetWindowSize(windowWidth, windowHeight) && windowHeight > 0 && windowHeight != lastWindowHeight) {
        lastWindowHeight = windowHeight;
        shell->RefreshCursorScale(windowHeight);
    }
    // 2. and 3. A replay advances the movie itself.
    const bool replaying = shell->IsReplayRunning();
    const bool bootFilm = shell->IsBootFilmPlaying();
    if (!bootFilm && !replaying) shell->HandleDroppedFile();
    if (replaying) {
        if (!bootFilm) shell->RunReplayStep();
        return;
    }
    // 4.
    if (!runtime || bootFilm) return;
    // 5. to 7.
    shell->BeginPerformanceFrame(dt, saveId);
    shell->PurgeDrawTargets();
    shell->RunKeyboardShortcuts(*runtime);
    if (!runtime) return;
    // 8. The debug overlay takes all input while it is open.
    const bool overlayOpen = shell->IsDebugOverlayOpen();
    if (SwfInputManager* manager = runtime->input) {
        if (overlayOpen) {
            manager->SetInputBlocked(true);
        } else if (overlayOpenLastFrame && !shell->IsSettingsPanelOpen() && !shell->IsOverlayMenuOpen()) {
            manager->SetInputBlocked(false);
        }
    }
    overlayOpenLastFrame = overlayOpen;
    // 10. (9., the soft keyboard, runs inside the runtime's own update until it is wired.)
    if (shell->LibraryOpensOverGame() || paused) return;
    // 11.
    UpdateRenderResolution();
    shell->UpdateRenderResolution();
    // 12. The first update of an AS3 movie waits until its stage was drawn once.
    bool zeroStep = false;
    if (avm2Hold && !conformanceStepping) {
        if (!shell->StageDrawnSinceLoad()) return;
        avm2Hold = false;
        zeroStep = true;
    }
    // 13. to 17.
    shell->AnimateScriptCursor(dt);
    shell->TimelineBarStep();
    if (!shell->HostInputBridgeTakesInput()) {
        shell->UpdateTouchControls();
        shell->PrepareGamepadProfile();
    }
    shell->CaptureBeforeUpdate();
    const double start = Now();
    const bool smoothing = shell->IsMotionSmoothingActive();
    // 18. and 19.
    float step = 0.0f;
    if (!zeroStep && !conformanceStepping) step = static_cast<float>(speed * static_cast<double>(dt));
    int32_t frames = 0;
    {
        SwfRecordReentrancyGuard guard;
        // The movie sees this frame's input before its frames run.
        if (SwfInputManager* manager = runtime->input) manager->Update();
        if (!runtime) return;
        frames = runtime->Update(step);
    }
    if (!runtime) return;
    // 20.
    shell->DeveloperPicking();
    shell->WallpaperZoom();
    if (frames > 0 && smoothing) {
        if (SwfInputManager* manager = runtime->input) {
            const DisplayPoint pointer = manager->GetPointerPosition();
            framePointerX = pointer.x;
            framePointerY = pointer.y;
        }
    }
    shell->CaptureAfterUpdate();
    RunMemoryProbe();
    if (BitmapSurfaces::IsUpkeepDue()) BitmapSurfaces::Upkeep();
    shell->AddPerformanceUpdate(Now() - start, frames);
    // 21. and 22.
    shell->RunGamepadRumble(frames > 0);
    if (smoothing) SmoothingBackOff(dt);
    // 23. and 24.
    if (frames == 0) {
        const bool redraw = smoothing && renderer && SwfMotionSmoothing::Current().inBetweenRedrawWanted && runtime->movieRunning &&
                            CanDrawInBetween();
        if (!redraw) {
            shell->ReloadRootMovie();
            return;
        }
        repeatFlag = true;
    }
    InvalidatePresentation();
    shell->ReloadRootMovie();
}

void SWFPlayer::SmoothingBackOff(float dt) {
    const double t = dt;
    const bool repeated = repeatFlag;
    repeatFlag = false;
    if (repeated && t > 0 && t <= 0.5) {
        smoothedStep = smoothedStep == 0 ? t : smoothedStep + 0.1 * (t - smoothedStep);
        const double now = Now();
        if (suspensionStart > 0 && now - suspensionStart > 20.0) {
            smoothingBackOff = 2.0;
            suspensionStart = 0;
        }
        const double period = runtime ? 1.0 / static_cast<double>(runtime->frameScheduler.FrameRate()) : 1.0 / 30.0;
        if (smoothedStep > 0.6 * period) {
            nextSmoothingTime = now + smoothingBackOff;
            suspensionStart = now + smoothingBackOff;
            smoothingBackOff = std::min(smoothingBackOff * 2.0, MaxSmoothingBackOff);
            smoothedStep = 0;
        }
    } else if (t > 0.5) {
        smoothedStep = 0;
    }
}

void SWFPlayer::RunMemoryProbe() {
    GcHeap& heap = GcHeap::Instance();
    if (shell->HasApplicationFocus() || conformanceStepping) {
        memoryBaseline = -1;
        return;
    }
    const double now = Now();
    if (now < nextMemoryCheck) return;
    nextMemoryCheck = now + MemoryProbeInterval;
    const int64_t privateBytes = shell->PrivateBytes();
    if (privateBytes < 0) return;
    if (memoryBaseline < 0 || heap.Collections() != memoryCollections || privateBytes < memoryBaseline) {
        memoryBaseline = privateBytes;
    } else if (privateBytes - memoryBaseline >= MemoryProbeGrowth) {
        heap.Collect(false);
        memoryBaseline = shell->PrivateBytes();
    }
    memoryCollections = heap.Collections();
}

void SWFPlayer::ApplyFrameBudget() {
    if (!runtime) return;
    const int32_t budget = speed <= 1.0 ? 1 : static_cast<int32_t>(std::ceil(speed - 1e-9));
    runtime->frameScheduler.maxTicks = exactFrameBudget ? budget : budget * 4;
}

void SWFPlayer::ApplyBackgroundColor() {
    Stage* stage = runtime ? runtime->stage : nullptr;
    if (stage && runtime->rootMovie) {
        Colour colour = backgroundColour;
        auto toColour = [](const StageColor& c) {
            return Colour{c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f};
        };
        if (stage->colorSetByScript) {
            colour = toColour(stage->scriptColor);
        } else if (useMovieBackground) {
            colour = stage->hasMovieColor ? toColour(stage->movieColor) : Colour{1, 1, 1, 1};
        }
        auto toStage = [](const Colour& c) {
            auto channel = [](float v) {
                return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
            };
            return StageColor{channel(c.r), channel(c.g), channel(c.b), channel(c.a)};
        };
        stage->color = toStage(colour);
        stage->borderColor = toStage(surroundingsColour);
        const StageColor& applied = stage->color;
        const Gfx::Color clear{applied.r / 255.0f, applied.g / 255.0f, applied.b / 255.0f, applied.a / 255.0f};
        if (camera) camera->backgroundColor = clear;
        shell->SetCameraClearColor(clear.r, clear.g, clear.b, clear.a);
    } else {
        if (camera) {
            camera->backgroundColor =
                Gfx::Color{surroundingsColour.r, surroundingsColour.g, surroundingsColour.b, surroundingsColour.a};
        }
        shell->SetCameraClearColor(surroundingsColour.r, surroundingsColour.g, surroundingsColour.b,
                                   surroundingsColour.a);
    }
    InvalidatePresentation();
}

// ---- queries ----

bool SWFPlayer::HasMovie() const { return runtime && runtime->rootClip; }
bool SWFPlayer::IsAvm2Movie() const { return runtime && runtime->avm2; }
MovieClip* SWFPlayer::GetRootClip() const { return runtime ? runtime->rootClip : nullptr; }
Stage* SWFPlayer::GetStage() const { return runtime ? runtime->stage : nullptr; }
SwfInputManager* SWFPlayer::GetInputManager() const { return runtime ? runtime->input : nullptr; }

float SWFPlayer::GetFrameRate() const { return runtime ? runtime->frameScheduler.FrameRate() : 0.0f; }

int32_t SWFPlayer::GetMovieContextCount() const {
    return runtime ? static_cast<int32_t>(runtime->movies.size()) : 0;
}

int64_t SWFPlayer::GetFlashTicksTotal() const { return runtime ? runtime->frameScheduler.totalTicks : 0; }

bool SWFPlayer::CanDrawInBetween() const {
    const double now = Now();
    return now - lastStageDraw >= InBetweenDrawSpacing && !inBetweenBlocked && now >= nextSmoothingTime;
}

void SWFPlayer::InvalidatePresentation() {
    if (presentation) presentation->stageDirty = true;
    shell->MarkPresentationDirty();
}

int32_t SWFPlayer::GetSampleCount() const {
    int32_t samples = runtime ? Rendering::SampleCountForQuality(runtime->qualityName) : 4;
    samples = ClampSampleCount(samples);
    const float k = presentation ? presentation->effectiveScale : 1.0f;
    while (samples > 1 && k * k * static_cast<float>(samples) > 16.0f) samples /= 2;
    return samples;
}

int32_t SWFPlayer::ClampSampleCount(int32_t samples) const {
    if (quality == 0) return 1;
    if (quality == 1) return std::min(samples, 2);
    return samples;
}

SWFPlayer::OutputSize SWFPlayer::GetOutputSize() const {
    int32_t width = 0, height = 0;
    if (shell->GetReplayOutputSize(width, height) && width > 0 && height > 0) return OutputSize{width, height};
    if (camera) return OutputSize{std::max(1, camera->GetPixelWidth()), std::max(1, camera->GetPixelHeight())};
    if (!shell->GetWindowSize(width, height)) width = height = 1;
    return OutputSize{std::max(1, width), std::max(1, height)};
}

SWFPlayer::WindowPoint SWFPlayer::WindowToStagePoint(float x, float y) const {
    int32_t width = 0, height = 0;
    if (shell->GetReplayOutputSize(width, height) && height > 0) return WindowPoint{x, static_cast<float>(height) - y};
    if (camera) {
        const Gfx::Rect pixels = camera->GetPixelRect();
        return WindowPoint{x - pixels.x, pixels.y + pixels.height - y};
    }
    if (!shell->GetWindowSize(width, height)) height = 0;
    return WindowPoint{x, static_cast<float>(height) - y};
}

void SWFPlayer::TraceRoots(GcTracer& tracer) { tracer.Mark(runtime); }

int32_t NextPowerOfTwo(int32_t n) {
    if (n <= 0) return 0;
    // 2^30 is the largest power of two an int32 holds.
    if (n > (1 << 30)) return 1 << 30;
    int32_t power = 1;
    while (power < n) power <<= 1;
    return power;
}

// ---- camera and presentation ----

void SWFPlayer::SetupCamera() {
    if (camera) return;
    presentation.reset();
    camera = std::make_unique<Gfx::Camera>();
    Gfx::Camera& c = *camera;
    c.name = "VorbelinCamera";
    // The application renders the camera only while a movie is shown.
    c.enabled = false;
    c.orthographic = true;
    c.clearMode = 2;
    c.backgroundColor = Gfx::Color{surroundingsColour.r, surroundingsColour.g, surroundingsColour.b, surroundingsColour.a};
    c.nearClipPlane = 0.1f;
    c.farClipPlane = 100.0f;
    // The stage is drawn in the plane z = 0; at the origin that plane would lie before
    // the near plane and every shape would be clipped, so the camera stands back.
    c.position = Gfx::Vector3{0, 0, -10};
    presentation = std::make_unique<SwfPresentation>(camera.get());
    c.firstPreRender = [this]() {
        if (presentation && presentation->hasProjection) camera->SetProjectionOverride(presentation->projection);
    };
    c.secondRender = [this]() {
        if (presentation) presentation->Render();
    };
    presentation->sampleRequest = [this]() { return GetSampleCount(); };
    presentation->integerScaleRequest = [this]() { return GetIntegerScaleRequest(); };
}

int32_t SWFPlayer::GetIntegerScaleRequest() const {
    int32_t factor = SwfPresentation::IntegerPictureFactor();
    if (recordingVideoWidth > 0 && recordingVideoHeight > 0) {
        const int32_t cameraWidth = camera ? camera->GetPixelWidth() : 1;
        const int32_t cameraHeight = camera ? camera->GetPixelHeight() : 1;
        factor = std::max(factor, SwfPresentation::RecordingPictureFactor(recordingVideoWidth, recordingVideoHeight,
                                                                          cameraWidth, cameraHeight));
    }
    return factor;
}

void SWFPlayer::ConnectPresentation() {
    if (presentation) {
        presentation->drawStage = [this](Gfx::CommandBuffer& cb) { DrawStage(cb); };
        presentation->mayRedraw = [this]() { return MayDrawStage(); };
    }
    shell->SetPresentationCallbacks({}, [this]() { return MayDrawStage(); });
}

void SWFPlayer::DisconnectPresentation() {
    if (presentation) {
        presentation->drawStage = nullptr;
        presentation->mayRedraw = nullptr;
    }
    shell->SetPresentationCallbacks(nullptr, nullptr);
}

void SWFPlayer::SetCameraEnabled(bool enabled) {
    if (camera) camera->enabled = enabled;
    shell->SetCameraEnabled(enabled);
}

void SWFPlayer::ReleasePresentationTargets() {
    if (presentation) presentation->ReleaseTargets();
    shell->ReleasePresentationTargets();
}

void SWFPlayer::DeleteCameraAndPresentation() {
    presentation.reset();
    camera.reset();
    if (shell->HasCamera()) shell->DeleteCameraAndPresentation();
}

void SWFPlayer::DrawStage(Gfx::CommandBuffer& cb) {
    // 1.
    Stage* stage = GetStage();
    if (!renderer || !HasMovie() || stage == nullptr) return;
    // 2.
    const DisplayRect& frame = stage->frameRect;
    const double stageWidth = frame.IsEmpty() ? 0.0 : double(frame.xMax) - frame.xMin;
    const double stageHeight = frame.IsEmpty() ? 0.0 : double(frame.yMax) - frame.yMin;
    int32_t width = 0, height = 0;
    const std::shared_ptr<Gfx::RenderTexture>& scaled = presentation ? presentation->scaledTarget : nullptr;
    if (scaled && scaled->GetWidth() >= 1) width = scaled->GetWidth();
    else if (camera) width = camera->GetPixelWidth();
    else width = static_cast<int32_t>(std::lround(stageWidth / 20.0));
    if (scaled && scaled->GetHeight() >= 1) height = scaled->GetHeight();
    else if (camera) height = camera->GetPixelHeight();
    else height = static_cast<int32_t>(std::lround(stageHeight / 20.0));
    width = std::max(1, width);
    height = std::max(1, height);
    // 3.
    const Gfx::RenderTargetIdentifier target =
        presentation ? presentation->GetStageTarget() : Gfx::RenderTargetIdentifier::FromBuiltin(2);
    // 4.
    renderer->SetMsaaSamples(GetSampleCount());
    renderer->SetSupersampleScale(presentation ? presentation->effectiveScale : 1.0f);
    renderer->SetAdvancedText(Rendering::SampleCountForQuality(runtime->qualityName) >= 4);
    // 5.
    const int64_t start = MonotonicNanoseconds();
    // 6. Motion smoothing hand-off.
    SwfMotionSmoothing& smoothing = SwfMotionSmoothing::Current();
    const double now = Now();
    const bool recording = recordingVideoWidth > 0 && recordingVideoHeight > 0;
    if (shell->IsMotionSmoothingActive() && ((!slowDraw && now >= nextSmoothingTime) || recording)) {
        const double side = 0.25 * std::min(stageWidth, stageHeight);
        smoothing.jumpThreshold = static_cast<float>(side * side);
        const SwfFrameScheduler& scheduler = runtime->frameScheduler;
        if (scheduler.cadenceLocked) {
            smoothing.blendFraction = 0.0f;
        } else {
            const double fraction = scheduler.accumulator / scheduler.FramePeriod();
            smoothing.blendFraction = static_cast<float>(std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0);
        }
        ++smoothedDrawCount;
        if (SwfInputManager* manager = runtime->input) {
            const DisplayPoint pointer = manager->GetPointerPosition();
            smoothing.pointerX = pointer.x;
            smoothing.pointerY = pointer.y;
        }
        if (smoothing.snapshotGeneration == recordedSnapshotGeneration) {
            smoothing.pointerMoved = false;
        } else {
            const double dx = double(framePointerX) - snapshotPointerX;
            const double dy = double(framePointerY) - snapshotPointerY;
            const bool still = dx * dx + dy * dy < PointerStillDistanceSquared && smoothing.pendingCount < 1;
            smoothing.pointerMoved = !still;
            if (!still) smoothing.pendingCount = 0;
        }
    }
    // 7.
    renderer->RenderStage(&cb, stage, target, width, height);
    // 8.
    if (smoothing.blendFraction >= 0.0f && smoothing.interpolatedObjects == 0) smoothing.inBetweenRedrawWanted = false;
    // 9.
    const int64_t elapsed = MonotonicNanoseconds() - start;
    ++stageDrawCount;
    stageDrawNanosecondsTotal += elapsed;
    lastStageDrawNanoseconds = elapsed;
    lastStageDraw = Now();
    const double seconds = static_cast<double>(elapsed) * 1e-9;
    if (!hasAverageStageDraw) {
        averageStageDraw = seconds;
        hasAverageStageDraw = true;
    } else {
        averageStageDraw += StageDrawAveraging * (seconds - averageStageDraw);
    }
    // 10.
    const float frameRate = runtime->frameScheduler.FrameRate();
    const double period = frameRate > 0.0f ? 1.0 / static_cast<double>(frameRate) : 1.0 / 30.0;
    if (averageStageDraw > period * SlowDrawEnter) slowDraw = true;
    else if (averageStageDraw < period * SlowDrawLeave) slowDraw = false;
    // 11.
    if (smoothing.pointerMoved) {
        snapshotPointerX = framePointerX;
        snapshotPointerY = framePointerY;
        recordedSnapshotGeneration = smoothing.snapshotGeneration;
        smoothing.pointerMoved = false;
    }
    smoothing.blendFraction = -1.0f;
}
