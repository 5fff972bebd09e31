#pragma once
// The application object the host drives: start-up, events, frames, sound and
// shut-down. It owns the player controller, the key state, the events received since
// the last frame and the statistics overlay, and wires the host into the rest of the
// program (log, sound, folders, settings, graphics, interface language, interface
// toolkit, input system, managed heap). Main thread only, except RenderAudio (the
// host's sound thread).
//
// Index: start-up, events, sound, shut-down (VorbelinApp.cpp); the frame and the work
// after each present (AppFrame.cpp).

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/AppShell.h"
#include "host/Application.h"
#include "host/Event.h"

class SWFPlayer;
class StatsOverlay;
struct HostKeyState;

class VorbelinApp final : public Platform::Application {
public:
    static constexpr int IntervalCount = 30;

    VorbelinApp();
    ~VorbelinApp() override;
    VorbelinApp(const VorbelinApp&) = delete;
    VorbelinApp& operator=(const VorbelinApp&) = delete;

    bool Initialize(Platform::Host& host, const std::vector<std::string>& args) override;
    void HandleEvent(const Platform::Event& event) override;
    void Frame() override;
    void AfterPresent() override;
    void RenderAudio(float* interleavedStereo, int frames) override;
    void Shutdown() override;

    void UpdateScreenMetrics();

    // ---- read by tests and tools ----
    SWFPlayer* Player() const { return player.get(); }
    HostKeyState* KeyState() const { return keyState.get(); }
    StatsOverlay* Overlay() const { return statsOverlay.get(); }
    const std::vector<Platform::Event>& PendingEvents() const { return pendingEvents; }
    int32_t RootCallbackId() const { return rootCallbackId; }
    bool DeferredStartDone() const { return deferredStartDone; }
    float LastFrameRateCap() const { return lastFrameRateCap; }
    // The spare time the last AfterPresent found for the movie's idle work, in ns; 0
    // when it gave none.
    int64_t LastIdleWorkSpareNs() const { return lastIdleWorkSpareNs; }
    // Whether the graphics layer runs on a GL context (none in a run without a window).
    bool HasGraphics() const { return graphicsStarted; }

private:
    void RenderGameView();
    void UpdateStatsOverlay();
    void DrawStatsOverlay();
    void ShutDownPlayer();
    void ReleaseHandedOutFunctions();

    Platform::Host* host = nullptr;
    // The same host for the sound thread, which may run before and during Initialize.
    std::atomic<Platform::Host*> audioHost{nullptr};
    std::vector<std::string> arguments;
    std::unique_ptr<HostKeyState> keyState;
    std::vector<Platform::Event> pendingEvents;
    std::unique_ptr<AppShell> shell;
    std::unique_ptr<SWFPlayer> player;
    std::unique_ptr<StatsOverlay> statsOverlay;
    int32_t rootCallbackId = -1;
    bool deferredStartDone = false;
    bool windowFocused = true;
    bool graphicsStarted = false;
    double startTime = 0;
    double lastFrameTime = 0;
    int64_t lastMovieFramesTotal = 0;
    int64_t frameStartNs = 0;
    int64_t frameEndNs = 0;
    std::array<int64_t, IntervalCount> frameIntervals{};
    int32_t frameIntervalIndex = 0;
    bool hadFrame = false;
    float lastMovieFrameRate = -1.0f;
    float lastFrameRateCap = 0.0f;
    bool lastVSync = true;
    int64_t lastIdleWorkSpareNs = 0;
    // Functions capturing this object or the host are installed in process-wide slots.
    bool handedOut = false;
};

// The process's private memory in bytes, 0 when it cannot be read.
int64_t ProcessMemoryProbe();
