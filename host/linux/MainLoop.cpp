#include "host/linux/MainLoop.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <thread>

#include "host/Application.h"
#include "host/Event.h"
#include "host/linux/HandOver.h"
#include "host/linux/LinuxHost.h"
#include "host/log/Log.h"

namespace MainLoop {

int32_t PacingWaitMilliseconds(double nextFrameTime, double framePeriod, double now) {
    if (!(framePeriod > 0)) return 0;
    double remaining = nextFrameTime + framePeriod - now;
    if (!(remaining > FrameSlack)) return 0;
    double milliseconds = remaining * 1000.0;
    // A slot is at most a few seconds long; the bound only keeps the cast defined.
    if (milliseconds >= static_cast<double>(INT32_MAX)) return INT32_MAX;
    return std::max<int32_t>(1, static_cast<int32_t>(milliseconds));
}

double AdvanceFrameSlot(double nextFrameTime, double framePeriod, double now) {
    if (framePeriod > 0 && now - nextFrameTime < 2 * framePeriod) return nextFrameTime + framePeriod;
    return now;
}

int Run(LoopHost& host, Platform::Application& app, const LoopSettings& settings) {
    const double loopStart = host.Now();
    int exitCode = 0;
    int32_t frameCount = 0;
    size_t nextShot = 0;
    double nextFrameTime = 0;
    if (host.QuitRequested()) return exitCode;

    // This host has no desktop-wallpaper upkeep, covered-window test or gamepads: the
    // passes that would run them go straight on.
    while (true) {
        host.PumpEvents();
        if (host.QuitRequested()) break;
        host.DrainMainThreadQueue();
        if (host.QuitRequested()) break;

        if (host.Minimized()) {
            host.SleepMilliseconds(MinimizedSleepMilliseconds);
            if (host.QuitRequested()) break;
            continue;
        }
        double period = host.FramePeriod();
        if (!settings.conformanceRun && period > 0) {
            int32_t wait = PacingWaitMilliseconds(nextFrameTime, period, host.Now());
            if (wait > 0) {
                host.WaitForInput(wait);
                if (host.QuitRequested()) break;
                continue;
            }
        }
        nextFrameTime = AdvanceFrameSlot(nextFrameTime, period, host.Now());

        app.Frame();

        if (settings.headless && ++frameCount >= settings.frameLimit) {
            // The last frame is saved from the back buffer, never presented.
            if (!settings.screenshotPath.empty() && !host.SaveWindowScreenshot(settings.screenshotPath)) {
                host.ReportFailure("Could not save the test frame.");
                exitCode = 1;
            }
            LogInfo("VORBELIN_GAME_FRAMES %d", frameCount);
            break;
        }

        const CommandLine::TestShots& shots = settings.testShots;
        if (shots.enabled && nextShot < shots.times.size() && host.Now() - loopStart >= shots.times[nextShot]) {
            std::string path = CommandLine::TestShotPath(shots.prefix, nextShot);
            if (!host.SaveWindowScreenshot(path)) LogWarning("VORBELIN_TEST_SHOTS could not save %s", path.c_str());
            ++nextShot;
        }

        if (!settings.conformanceRun) host.Present();
        app.AfterPresent();
        if (settings.headless) host.SleepMilliseconds(HeadlessFrameSleepMilliseconds);
        if (host.QuitRequested()) break;
    }
    return exitCode;
}

void SleepMilliseconds(int32_t milliseconds) {
    if (milliseconds <= 0) return;
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    // sleep_until may wake early on a signal; it is repeated until the time has passed.
    while (std::chrono::steady_clock::now() < until) std::this_thread::sleep_until(until);
}

void LinuxLoopHost::PumpEvents() {
    host_.PumpEvents();
    if (listener_ == nullptr) return;
    listener_->Poll([this](const std::string& text) {
        Platform::Event event;
        event.kind = Platform::EventKind::OpenRequest;
        event.path = text;
        host_.DispatchEvent(event);
        return true;
    });
}
bool LinuxLoopHost::QuitRequested() { return host_.QuitRequested(); }
void LinuxLoopHost::DrainMainThreadQueue() { host_.DrainMainThreadQueue(); }
bool LinuxLoopHost::Minimized() { return host_.Minimized(); }
double LinuxLoopHost::Now() { return host_.GetTime(); }
double LinuxLoopHost::FramePeriod() { return host_.FramePeriod(); }

void LinuxLoopHost::WaitForInput(int32_t milliseconds) {
    // Without a window there is no input to wake for.
    if (!host_.HasWindow()) {
        MainLoop::SleepMilliseconds(milliseconds);
        return;
    }
    // Peeks without removing: the next pass pumps what arrived.
    SDL_WaitEventTimeout(nullptr, milliseconds);
}

void LinuxLoopHost::SleepMilliseconds(int32_t milliseconds) { MainLoop::SleepMilliseconds(milliseconds); }
void LinuxLoopHost::Present() { host_.Present(); }
bool LinuxLoopHost::SaveWindowScreenshot(const std::string& path) { return MainLoop::SaveWindowScreenshot(host_, path); }
void LinuxLoopHost::ReportFailure(const std::string& text) { Log(2, text); }

}  // namespace MainLoop
