// Unloading, shut-down, window focus hooks, the recordable movie controls, resolution
// setters, draw-region search and memory release.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "base/gc/GcHeap.h"
#include "base/threading/LargeStackRunner.h"
#include "display/bitmap/BitmapSurfaces.h"
#include "display/bitmap/SwfBitmapSurface.h"
#include "display/movieclip/MovieClip.h"
#include "display/stage/Stage.h"
#include "input/SwfInputManager.h"
#include "player/controller/SWFPlayer.h"
#include "player/controller/SwfRecordCallScope.h"
#include "player/diagnostics/SwfDiagnostics.h"
#include "player/runtime/SwfRuntime.h"
#include "player/services/SwfMovieContext.h"

namespace {

// Recordable player calls (category 8).
constexpr uint8_t CallPlay = 1;
constexpr uint8_t CallPause = 2;
constexpr uint8_t CallStop = 3;
constexpr uint8_t CallGotoFrame = 4;
constexpr uint8_t CallQuality = 5;
constexpr uint8_t CallStopAllSounds = 8;
constexpr uint8_t CallScaleMode = 9;

// Surfaces up to this many pixels are drawn whole.
constexpr int64_t SmallSurfacePixels = 65535;
// Drawn bounds grow by this many pixels on each side (anti-aliasing and filters).
constexpr float DrawRegionMargin = 4.0f;
constexpr int32_t MinDrawRegionEdge = 64;

bool DrawRegionSearchOn() {
    static const bool on = [] {
        const char* value = std::getenv("VORBELIN_DRAW_REGION");
        return !(value && std::strcmp(value, "0") == 0);
    }();
    return on;
}

int32_t RoundResolutionStep(int32_t m, int32_t direction) {
    const int32_t remainder = m % 5;
    if (remainder == 0) return m;
    if (direction > 0) return m - remainder + 5;
    if (direction < 0) return m - remainder;
    return remainder >= 3 ? m - remainder + 5 : m - remainder;
}

}  // namespace

// ---- unloading and shut-down ----

void SWFPlayer::UnloadMovie() {
    // 1. to 4.
    if (!reloadingRoot) shell->FinishSessionRecord();
    shell->SetCrashGameText(std::string());
    shell->EndPlaybackBarAnimation();
    shell->ReleaseMenuPause();
    shell->LiftOverlayInputBlocks();
    shell->ResetTools();
    shell->DestroyTouchControls();
    shell->ReleaseGamepadMapping();
    // 5.
    avm2Hold = false;
    SetCameraEnabled(false);
    DisconnectPresentation();
    ReleasePresentationTargets();
    // 6. and 7.
    if (unloadSummary && runtime && diagnostics) diagnostics->LogSummary();
    if (renderer) {
        renderer->Dispose();
        renderer.reset();
    }
    // 8.
    const bool hadRuntime = runtime != nullptr;
    if (runtime) ReleaseRuntime();
    // 9. and 10.
    shell->ApplyNativeCursor(nullptr);
    ReleaseDrawTargets();
    drawCount = 0;
    drawCallTotal = 0;
    emptyDrawCount = 0;
    resolutionStage = nullptr;
    recordedWidth = -1;
    recordedHeight = -1;
    renderScale = std::numeric_limits<float>::quiet_NaN();
    layoutStage = nullptr;
    layoutValid = false;
    lastLayoutLine.clear();
    // 11. and 12.
    SetPaused(false);
    if (hadRuntime) {
        shell->SetWindowAspect(0, 0, 0);
        // An unload inside a load leaves the window and the saved size to the new movie.
        if (!keepWindowSize && !unloading && savedWindowValid) {
            savedWindowValid = false;
            shell->ResizeWindow(savedWindowWidth, savedWindowHeight, 0);
        }
    }
    // 13. to 16.
    shell->OnGameClosed();
    ReleaseIdleMemory();
    if (hadRuntime) {
        // The last movie out releases the surfaces' shared GPU resources.
        int32_t before = LoadedMovieCounter().fetch_sub(1);
        if (before <= 1) {
            LoadedMovieCounter().store(0);
            BitmapSurfaces::ReleaseAllGpu();
        }
    }
    shell->WaitForPendingWrites();
}

void SWFPlayer::ReleaseIdleMemory() {
    try {
        // The movie's deep recursion may have left its data on the helpers' stacks.
        LargeStackRunner::ScrubIdleHelpers();
        GcHeap::Instance().RequestCollection();
        // Frees pixel buffers and GPU copies of surfaces that died with the movie, and
        // asks for a full collection when surface memory is still over budget.
        BitmapSurfaces::Upkeep();
    } catch (const std::exception&) {
        // Releasing memory is best effort.
    }
}

void SWFPlayer::SetMovieInputFocus(bool focused) {
    if (SwfInputManager* input = GetInputManager()) input->SetHasFocus(focused);
}

void SWFPlayer::Deactivate() {
    active = false;
    shell->HideArrowCursor();
    shell->SetTouchControlsEnabled(false);
    SetMovieInputFocus(false);
    SetCameraEnabled(false);
    ReleasePresentationTargets();
}

void SWFPlayer::Teardown() {
    shell->ReleaseEmbeddedHostInput();
    keepWindowSize = true;
    unloading = true;
    UnloadMovie();
    unloading = false;
    ReleaseDrawTargets();
    DisconnectPresentation();
    DeleteCameraAndPresentation();
}

void SWFPlayer::Activate() {
    active = defaultCursorWanted;
    shell->ShowDefaultCursor();
    const bool focused = shell->HasApplicationFocus();
    shell->SetTouchControlsEnabled(focused && !paused);
    SetMovieInputFocus(focused);
    SetCameraEnabled(HasMovie());
}

void SWFPlayer::OnFocusChanged(bool focused) {
    shell->SetTouchControlsEnabled(focused && active && !paused);
    SetMovieInputFocus(focused && active);
}

void SWFPlayer::OnMinimized(bool minimized) {
    const bool restoredWithFocus = !minimized && shell->HasApplicationFocus() && active;
    shell->SetTouchControlsEnabled(restoredWithFocus && !paused);
    SetMovieInputFocus(restoredWithFocus);
    if (minimized && runtime) runtime->NotifyDeactivated();
}

// ---- recordable movie controls ----

void SWFPlayer::PlayMovie() {
    SwfRecordCallScope scope(SwfRecordCallScope::PlayerCategory, CallPlay);
    if (scope.IsSuppressed() || !runtime) return;
    runtime->movieRunning = true;
    MovieClip* root = runtime->rootClip;
    // Some AS3 roots are held on their frame by the runtime; those keep their state.
    if (root && !root->playLock) root->playing = 1;
}

void SWFPlayer::PauseMovie() {
    SwfRecordCallScope scope(SwfRecordCallScope::PlayerCategory, CallPause);
    if (scope.IsSuppressed() || !runtime) return;
    runtime->movieRunning = false;
}

void SWFPlayer::StopMovie() {
    SwfRecordCallScope scope(SwfRecordCallScope::PlayerCategory, CallStop);
    if (scope.IsSuppressed() || !runtime) return;
    runtime->movieRunning = false;
    if (runtime->rootClip) runtime->rootClip->Stop();
}

void SWFPlayer::StopAllSounds() {
    SwfRecordCallScope scope(SwfRecordCallScope::PlayerCategory, CallStopAllSounds);
    if (scope.IsSuppressed() || !runtime) return;
    for (SwfMovieContext* context : runtime->movies) {
        if (context) context->StopAllSounds();
    }
}

void SWFPlayer::SetQuality(int32_t q) {
    SwfRecordCallScope scope(SwfRecordCallScope::PlayerCategory, CallQuality);
    scope.WriteVarint(SwfRecordCallScope::ZigZag(q));
    if (scope.IsSuppressed()) return;
    quality = q;
    if (runtime) {
        runtime->quality = runtime->ResolveQuality(static_cast<Core::SwfQuality>(q));
        for (SwfMovieContext* context : runtime->movies) {
            if (context) context->SetQuality(static_cast<int32_t>(runtime->quality));
        }
    }
    InvalidatePresentation();
}

void SWFPlayer::SetScaleMode(int32_t mode) {
    SwfRecordCallScope scope(SwfRecordCallScope::PlayerCategory, CallScaleMode);
    scope.WriteVarint(SwfRecordCallScope::ZigZag(mode));
    if (scope.IsSuppressed()) return;
    scaleMode = mode;
    Stage* stage = GetStage();
    if (!stage) return;
    if (forceScale) {
        stage->overrideActive = 1;
        stage->overrideScaleMode = mode;
    } else {
        stage->scaleMode = mode;
    }
    stage->UpdateLayout();
    InvalidatePresentation();
}

void SWFPlayer::GotoFrame(int32_t frame) {
    SwfRecordCallScope scope(SwfRecordCallScope::PlayerCategory, CallGotoFrame);
    scope.WriteVarint(SwfRecordCallScope::ZigZag(frame));
    if (scope.IsSuppressed()) return;
    MovieClip* root = GetRootClip();
    if (!root) return;
    root->GotoFrame(frame - 1, true);
    InvalidatePresentation();
}

void SWFPlayer::SetVolume(float v) {
    // NaN counts as silence.
    volume = std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f);
    if (runtime) runtime->playerVolume = volume;
}

void SWFPlayer::SetPaused(bool value) {
    paused = value;
    if (runtime) runtime->SetPaused(value);
}

// ---- resolution ----

int32_t SWFPlayer::NormalizeResolutionPercent(int32_t p) {
    if (p < 50) return 50;
    const int32_t m = std::min(p, 400);
    if (m <= 100) return m;
    return std::clamp(RoundResolutionStep(m, 0), 100, 400);
}

int32_t StepResolutionPercent(int32_t value, int32_t direction) {
    if (value < 50) return 50;
    const int32_t m = std::min(value, 400);
    if (m <= 100) return m;
    return std::clamp(RoundResolutionStep(m, direction), 100, 400);
}

void SWFPlayer::SetResolutionPercent(int32_t p) {
    resolutionPercent = NormalizeResolutionPercent(p);
    renderScale = std::numeric_limits<float>::quiet_NaN();
    UpdateRenderResolution();
}

void SWFPlayer::SetResolutionAuto(bool on) {
    resolutionAuto = on;
    renderScale = std::numeric_limits<float>::quiet_NaN();
    UpdateRenderResolution();
}

// ---- printing and BitmapData.draw support ----

std::shared_ptr<ISwfPrinter> SWFPlayer::CreatePrinter() {
    const char* conform = std::getenv("VORBELIN_CONFORM");
    if (conform && *conform) return nullptr;
    return shell->CreatePrinter();
}

bool SWFPlayer::FindDrawRegion(const SwfBitmapSurface& surface, DisplayObject* object, DrawRegion& region) {
    return FindDrawRegion(surface.Width(), surface.Height(), object, region);
}

bool SWFPlayer::FindDrawRegion(int32_t surfaceWidth, int32_t surfaceHeight, DisplayObject* object,
                               DrawRegion& region) {
    const int64_t pixels = static_cast<int64_t>(surfaceWidth) * surfaceHeight;
    if (!DrawRegionSearchOn() || surfaceWidth <= 0 || surfaceHeight <= 0 || pixels <= SmallSurfacePixels) return false;
    if (!renderer) return false;
    Rendering::FilterRect bounds;
    if (!renderer->QueryBounds(object, Matrix4x4::Identity(), bounds)) return false;
    if (!std::isfinite(bounds.x) || !std::isfinite(bounds.y) || !std::isfinite(bounds.width) ||
        !std::isfinite(bounds.height))
        return false;
    const float left = std::max(bounds.x - DrawRegionMargin, 0.0f);
    const float top = std::max(bounds.y - DrawRegionMargin, 0.0f);
    const float right = std::min(bounds.x + bounds.width + DrawRegionMargin, static_cast<float>(surfaceWidth));
    const float bottom = std::min(bounds.y + bounds.height + DrawRegionMargin, static_cast<float>(surfaceHeight));
    if (right <= left || bottom <= top) return false;
    const int32_t x0 = static_cast<int32_t>(std::floor(left));
    const int32_t y0 = static_cast<int32_t>(std::floor(top));
    const int32_t w = std::clamp(NextPowerOfTwo(static_cast<int32_t>(std::ceil(right)) - x0),
                                 std::min(MinDrawRegionEdge, surfaceWidth), surfaceWidth);
    const int32_t h = std::clamp(NextPowerOfTwo(static_cast<int32_t>(std::ceil(bottom)) - y0),
                                 std::min(MinDrawRegionEdge, surfaceHeight), surfaceHeight);
    if (pixels < 2 * static_cast<int64_t>(w) * h) return false;
    region = DrawRegion{std::min(x0, surfaceWidth - w), std::min(y0, surfaceHeight - h), w, h};
    return true;
}

void SWFPlayer::ReleaseDrawTargets() {
    ReleaseAllDrawTargetEntries();
    drawCommandBuffer.reset();
}

void SWFPlayer::ReleaseAllDrawTargetEntries() {
    while (!drawTargets.empty()) RemoveDrawTargetEntry(drawTargets.size() - 1);
}

void SWFPlayer::RemoveDrawTargetEntry(size_t index) {
    if (index >= drawTargets.size()) return;
    DrawTargetEntry entry = std::move(drawTargets[index]);
    drawTargets.erase(drawTargets.begin() + static_cast<std::ptrdiff_t>(index));
    if (entry.destroy) entry.destroy();
}
