// The application frame: clock and metrics, the player's update, the host's pacing
// wishes, the game view, and the collection step after each present.

#include <algorithm>
#include <utility>

#include "app/AppGlobals.h"
#include "app/VorbelinApp.h"
#include "app/crash/MonotonicClock.h"
#include "base/core/ProcessCounters.h"
#include "base/gc/GcHeap.h"
#include "gfx/Camera.h"
#include "gfx/FrameClock.h"
#include "gfx/gl/DrawCalls.h"
#include "gfx/gl/GlGraphics.h"
#include "gfx/gl/GlStateCache.h"
#include "gfx/gl/RenderTargets.h"
#include "host/Host.h"
#include "player/controller/SWFPlayer.h"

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
    if (graphicsStarted) Gfx::OpenGl::Graphics::BeginFrame();
    const int64_t t1 = MonotonicNanoseconds();
    AddZone(0, t0, t1);

    // No shader warm-up list yet.
    UpdateScreenMetrics();
    const double now = host ? host->GetTime() : 0.0;
    Gfx::FrameClock& clock = Gfx::FrameClock::Get();
    clock.Advance(now, startTime);
    hadFrame = true;
    lastFrameTime = now;
    const ScreenMetrics& metrics = ScreenMetrics::Get();
    if (graphicsStarted) Gfx::OpenGl::Graphics::SetScreenSize(metrics.width, metrics.height);
    // Not built yet, skipped: input scripts, the input record, the input system, the key
    // state and the interface toolkit that would take this frame's events.
    std::vector<Platform::Event> events = std::move(pendingEvents);
    pendingEvents.clear();
    const int64_t t2 = MonotonicNanoseconds();
    AddZone(1, t1, t2);

    if (!deferredStartDone) {
        deferredStartDone = true;
        StartMovie();
    }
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
    // Not built yet, skipped: game library, statistics overlay, debug overlay, player
    // menu, settings panel, boot sequence and the player's deferred actions.
    const int64_t t4 = MonotonicNanoseconds();
    AddZone(3, t3, t4);
    // Nothing draws in immediate mode yet, and there is no interface layout.
    const int64_t t6 = MonotonicNanoseconds();
    AddZone(4, t4, t6);

    RenderGameView();
    const int64_t t7 = MonotonicNanoseconds();
    AddZone(6, t6, t7);

    if (graphicsStarted) {
        Gfx::OpenGl::Graphics::SetRenderTarget(nullptr, 0, -1);
        Gfx::OpenGl::GL::InvalidateState();
    }
    const int64_t t8 = MonotonicNanoseconds();
    AddZone(7, t7, t8);

    if (graphicsStarted) Gfx::OpenGl::Graphics::EndFrame();
    const int64_t t9 = MonotonicNanoseconds();
    AddZone(8, t8, t9);
    // The performance and memory logs are not built yet.
    frameEndNs = MonotonicNanoseconds();
    zones.totalWorkSeconds += static_cast<double>(frameEndNs - t1) / 1e9;
    zones.framesCounted += 1;
}

void VorbelinApp::RenderGameView() {
    if (!graphicsStarted) return;
    const ScreenMetrics& metrics = ScreenMetrics::Get();
    Gfx::OpenGl::Graphics::SetRenderTarget(nullptr, 0, -1);
    Gfx::OpenGl::Graphics::SetViewport(0.0f, 0.0f, static_cast<float>(metrics.width),
                                       static_cast<float>(metrics.height));
    Gfx::OpenGl::GL::Clear(7, Gfx::Color{0.0f, 0.0f, 0.0f, 1.0f}, 1.0f, 0);
    if (player && player->camera && player->camera->enabled) player->camera->Render();
}

void VorbelinApp::AfterPresent() {
    const int64_t t0 = MonotonicNanoseconds();
    const int64_t total = static_cast<int64_t>(MovieFramesRun.load(std::memory_order_relaxed));
    const bool ran = total != lastMovieFramesTotal;
    lastMovieFramesTotal = total;
    GcHeap::Instance().MaybeCollect(ran);
    // The player takes no idle work yet, so the spare frame time is not measured out.
    // There is no parsed-movie cache to purge yet.
    const int64_t t1 = MonotonicNanoseconds();
    AddZone(8, t0, t1);
    FrameZoneTimes::Get().totalWorkSeconds += static_cast<double>(t1 - t0) / 1e9;
}
