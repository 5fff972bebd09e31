// The application frame: clock and metrics, input, the player's update, the host's
// pacing wishes, the statistics overlay, the interface, the game view, and the
// collection step and idle work after each present.

#include <algorithm>
#include <utility>

#include "app/AppGlobals.h"
#include "app/VorbelinApp.h"
#include "app/crash/MonotonicClock.h"
#include "base/core/ProcessCounters.h"
#include "base/gc/GcHeap.h"
#include "devtools/OverlayGui.h"
#include "gfx/Camera.h"
#include "gfx/FrameClock.h"
#include "gfx/RenderTexturePool.h"
#include "gfx/gl/GlGraphics.h"
#include "gfx/gl/RenderTargets.h"
#include "gfx/gl/ShaderWarmup.h"
#include "host/Host.h"
#include "input/HostKeyState.h"
#include "input/system/InputSystem.h"
#include "library/overlay/StatsOverlay.h"
#include "player/controller/SWFPlayer.h"
#include "swf/SwfMovieCache.h"
#include "ui/UiToolkit.h"

namespace {

void AddZone(int zone, int64_t from, int64_t to) {
    FrameZoneTimes::Get().seconds[static_cast<size_t>(zone)] += static_cast<double>(to - from) / 1e9;
}

}  // namespace

void VorbelinApp::UpdateScreenMetrics() {
    ScreenMetrics& metrics = ScreenMetrics::Get();
    if (host == nullptr) return;
    metrics.width = std::max(1, host->GetWindowWidth());
    metrics.height = std::max(1, host->GetWindowHeight());
    metrics.dpi = host->GetDisplayScale() * 96.0f;
    metrics.fullScreen = host->IsFullScreen();
    metrics.resolutionWidth = metrics.width;
    metrics.resolutionHeight = metrics.height;
}

void VorbelinApp::Frame() {
    FrameZoneTimes& zones = FrameZoneTimes::Get();
    const int64_t t0 = MonotonicNanoseconds();
    if (frameStartNs != 0) {
        frameIntervals[static_cast<size_t>(frameIntervalIndex)] = t0 - frameStartNs;
        frameIntervalIndex = (frameIntervalIndex + 1) % IntervalCount;
    }
    frameStartNs = t0;
    if (graphicsStarted) Gfx::OpenGl::GpuTimer::CollectResults();
    const int64_t t1 = MonotonicNanoseconds();
    AddZone(0, t0, t1);

    if (graphicsStarted) Gfx::OpenGl::ShaderWarmup::Run(4.0);
    UpdateScreenMetrics();
    const double now = host ? host->GetTime() : 0.0;
    Gfx::FrameClock& clock = Gfx::FrameClock::Get();
    clock.Advance(now, startTime);
    hadFrame = true;
    lastFrameTime = now;
    const ScreenMetrics& metrics = ScreenMetrics::Get();
    if (graphicsStarted) Gfx::OpenGl::Graphics::SetScreenSize(metrics.width, metrics.height);
    // Not built yet, skipped: input scripts and the input record's frame mark.
    InputSystem::Update(clock.realtimeSinceStart);
    if (keyState && host) keyState->BeginFrame(*host);
    std::vector<Platform::Event> events = std::move(pendingEvents);
    pendingEvents.clear();
    for (const Platform::Event& event : events) UI::UiToolkit::DispatchEvent(event);
    const int64_t t2 = MonotonicNanoseconds();
    AddZone(1, t1, t2);

    if (!deferredStartDone) {
        deferredStartDone = true;
        if (player) player->StartAfterOpening();
    }
    // A start that waits for the opening film is one of these tasks.
    if (player) player->RunPendingTasks();
    if (player) player->Update(clock.unscaledDeltaTime);
    const int64_t t3 = MonotonicNanoseconds();
    AddZone(2, t2, t3);

    const float rate = player ? player->GetFrameRate() : 0.0f;
    // Written as a negated equality so that a rate that is not a number always counts
    // as a change.
    if (!(rate == lastMovieFrameRate)) {
        lastMovieFrameRate = rate;
        if (host) host->SetMovieFrameRate(rate);
    }
    FrameRateCapInputs capInputs;
    capInputs.batterySaver = BatterySaverSetting;
    capInputs.hostWantsCap = host != nullptr && host->WantsFrameRateCap();
    // No boot sequence is built, so no boot film ever plays here.
    capInputs.libraryShown = player != nullptr && player->Shell().IsLibraryShown();
    capInputs.movieFrameRate = rate;
    const float cap = ComputeFrameRateCap(capInputs);
    if (cap != lastFrameRateCap) {
        lastFrameRateCap = cap;
        if (host) host->SetFrameRateCap(cap);
    }
    if (VSyncSetting != lastVSync) {
        lastVSync = VSyncSetting;
        if (host) host->SetVSync(lastVSync);
    }
    // The player has no game-library controller in this build, so the application
    // keeps the statistics overlay.
    UpdateStatsOverlay();
    // Not built yet, skipped: the debug overlay, player menu, settings panel and boot
    // sequence updates.
    if (player) player->RunDeferredActions();
    const int64_t t4 = MonotonicNanoseconds();
    AddZone(3, t3, t4);

    DrawStatsOverlay();
    // Not built yet, skipped: the debug overlay, developer features, notice bar, player
    // menu, settings panel, video-save panel and message toast.
    const int64_t t5 = MonotonicNanoseconds();
    AddZone(4, t4, t5);
    UI::UiToolkit::Layout();
    const int64_t t6 = MonotonicNanoseconds();
    AddZone(5, t5, t6);

    RenderGameView();
    const int64_t t7 = MonotonicNanoseconds();
    AddZone(6, t6, t7);

    UI::UiToolkit::Render();
    if (graphicsStarted) {
        Gfx::OpenGl::Graphics::SetRenderTarget(nullptr, 0, -1);
        // The overlays' immediate-mode lists go over the game view and the interface.
        OverlayGui::RenderAll(metrics.width, metrics.height);
        Gfx::OpenGl::Graphics::ResetState();
    }
    const int64_t t8 = MonotonicNanoseconds();
    AddZone(7, t7, t8);

    if (graphicsStarted) {
        Gfx::RenderTexturePool::ReleaseUnused(clock.frameCount);
        Gfx::OpenGl::GpuTimer::EndFrame();
    }
    const int64_t t9 = MonotonicNanoseconds();
    AddZone(8, t8, t9);
    // Not built yet, skipped: the performance and memory logs.
    frameEndNs = MonotonicNanoseconds();
    zones.totalWorkSeconds += static_cast<double>(frameEndNs - t1) / 1e9;
    zones.framesCounted += 1;
}

void VorbelinApp::UpdateStatsOverlay() {
    if (!statsOverlay) {
        statsOverlay = std::make_unique<StatsOverlay>();
        statsOverlay->ApplySettings(StatsOverlay::LoadSettings());
    }
    InputSystem::Keyboard* keyboard = InputSystem::Keyboard::Current();
    const InputSystem::KeyControl* f3 =
        keyboard ? InputSystem::Keyboard::GetKey(keyboard, InputSystem::Key::F3) : nullptr;
    if (f3 && f3->WasPressedThisFrame()) {
        statsOverlay->CycleMode();
        statsOverlay->SaveSettings();
    }
    const ScreenMetrics& metrics = ScreenMetrics::Get();
    StatsOverlayInputs inputs = StatsOverlayInputs::FromProcess();
    inputs.busySeconds = FrameZoneTimes::Get().totalWorkSeconds;
    inputs.screenHeight = metrics.height;
    inputs.dpi = metrics.dpi;
    statsOverlay->inputs = inputs;
    statsOverlay->Update(player && player->HasMovie() ? player.get() : nullptr);
}

void VorbelinApp::DrawStatsOverlay() {
    if (!statsOverlay) return;
    // No notice bar is built, so nothing sits above the overlay.
    statsOverlay->topOffset = 0;
    // The player has no screensaver mode in this build.
    const bool visible =
        player && player->HasMovie() && !player->Shell().IsLibraryShown() && !player->wallpaperMode;
    statsOverlay->Draw(visible);
}

void VorbelinApp::RenderGameView() {
    if (!graphicsStarted) return;
    const ScreenMetrics& metrics = ScreenMetrics::Get();
    Gfx::OpenGl::Graphics::SetRenderTarget(nullptr, 0, -1);
    Gfx::OpenGl::Graphics::SetViewport(0.0f, 0.0f, static_cast<float>(metrics.width),
                                       static_cast<float>(metrics.height));
    Gfx::OpenGl::Graphics::Clear(7, Gfx::Color{0.0f, 0.0f, 0.0f, 1.0f}, 1.0f, 0);
    if (player && player->camera && player->camera->enabled) player->camera->Render();
}

void VorbelinApp::AfterPresent() {
    const int64_t t0 = MonotonicNanoseconds();
    const int64_t total = static_cast<int64_t>(MovieFramesRun.load(std::memory_order_relaxed));
    const bool ran = total != lastMovieFramesTotal;
    lastMovieFramesTotal = total;
    bool busy = false;
    if (player) {
        busy = player->CollectGarbageStep(ran);
    } else {
        GcHeap::Instance().MaybeCollect(ran);
    }

    IdleWorkInputs idle;
    idle.hasPlayer = player != nullptr;
    idle.collected = busy;
    idle.frameIntervals = frameIntervals.data();
    idle.intervalCount = IntervalCount;
    idle.refreshRate = DisplayRefreshRate;
    idle.frameRateCap = lastFrameRateCap;
    idle.frameStartNs = frameStartNs;
    idle.frameEndNs = frameEndNs;
    lastIdleWorkSpareNs = ComputeIdleWorkSpare(idle);
    if (player && lastIdleWorkSpareNs > 0) player->RunIdleWork(MonotonicNanoseconds() + lastIdleWorkSpareNs);

    if (Gfx::FrameClock::Get().frameCount % 120 == 0) SwfMovieCache::PurgeExpired();
    const int64_t t1 = MonotonicNanoseconds();
    AddZone(8, t0, t1);
    FrameZoneTimes::Get().totalWorkSeconds += static_cast<double>(t1 - t0) / 1e9;
}
