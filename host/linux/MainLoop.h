#pragma once
// The main loop: each pass pumps window events, runs the work posted to the main
// thread, then waits or runs one application frame and presents it. Frames are paced
// against the frame period the application chose (Host::SetFrameRateCap); without one
// frames run back to back and vertical sync sets the rate. The loop also carries the
// bounded headless run and the timed test screenshots.
// The loop sees the host through `LoopHost`, so its order and arithmetic can be
// checked with a scripted host and clock.

#include <cstdint>
#include <string>

#include "host/linux/CommandLine.h"

namespace Platform {
class Application;
}
class LinuxHost;
namespace HandOver {
class Listener;
}

namespace MainLoop {

// A frame runs only when less than this much of its slot is left.
inline constexpr double FrameSlack = 0.0005;
inline constexpr int32_t MinimizedSleepMilliseconds = 16;
inline constexpr int32_t HeadlessFrameSleepMilliseconds = 16;

// Whole milliseconds to wait before the frame whose slot started at `nextFrameTime`
// (truncated, at least 1), or 0 to run it now: no cap (`framePeriod` 0 or less), or
// no more than FrameSlack left.
int32_t PacingWaitMilliseconds(double nextFrameTime, double framePeriod, double now);

// The start of the slot for the frame that runs at `now`: one period on from the
// last while it is behind by less than two periods (a short delay is caught up and
// the cadence kept); else `now` (after a long stall, and always without a cap).
double AdvanceFrameSlot(double nextFrameTime, double framePeriod, double now);

class LoopHost {
public:
    virtual ~LoopHost() = default;
    // Handles every pending window-system event; a close request sets the quit flag.
    virtual void PumpEvents() = 0;
    virtual bool QuitRequested() = 0;
    virtual void DrainMainThreadQueue() = 0;
    virtual bool Minimized() = 0;
    // Host clock, seconds.
    virtual double Now() = 0;
    // Seconds between frame starts under a cap; 0 without one.
    virtual double FramePeriod() = 0;
    // Returns when input arrives or after `milliseconds`.
    virtual void WaitForInput(int32_t milliseconds) = 0;
    virtual void SleepMilliseconds(int32_t milliseconds) = 0;
    virtual void Present() = 0;
    virtual bool SaveWindowScreenshot(const std::string& path) = 0;
    // A failure at the end of a headless run: logged (a headless run shows no box).
    virtual void ReportFailure(const std::string& text) = 0;
};

struct LoopSettings {
    bool headless = false;
    bool conformanceRun = false;  // neither paces nor presents
    int32_t frameLimit = CommandLine::DefaultFrameLimit;  // headless runs only
    std::string screenshotPath;  // headless runs only; empty = none
    CommandLine::TestShots testShots;
};

// Runs until the quit flag is set or a headless run reaches its frame limit; returns
// the exit code: 0, or 1 when the final screenshot of a headless run was asked for and
// could not be saved. Exceptions from the application or posted work are not caught.
int Run(LoopHost& host, Platform::Application& app, const LoopSettings& settings);

// The loop's view of the Linux host. With a hand-over listener, every pump also takes
// the games handed over by later starts, as open requests to the application.
class LinuxLoopHost final : public LoopHost {
public:
    explicit LinuxLoopHost(LinuxHost& host, HandOver::Listener* listener = nullptr)
        : host_(host), listener_(listener) {}
    void PumpEvents() override;
    bool QuitRequested() override;
    void DrainMainThreadQueue() override;
    bool Minimized() override;
    double Now() override;
    double FramePeriod() override;
    void WaitForInput(int32_t milliseconds) override;
    void SleepMilliseconds(int32_t milliseconds) override;
    void Present() override;
    bool SaveWindowScreenshot(const std::string& path) override;
    void ReportFailure(const std::string& text) override;

private:
    LinuxHost& host_;
    HandOver::Listener* listener_;
};

// Saves the picture of the frame just drawn (the window's back buffer, read from the
// frame buffer bound for reading without changing GL state) as a PNG without alpha at
// `path`, written atomically. False without a window or context, or when the file
// cannot be written.
bool SaveWindowScreenshot(LinuxHost& host, const std::string& path);

// Blocks for at least `milliseconds` on the steady clock; 0 or less returns at once.
void SleepMilliseconds(int32_t milliseconds);

}  // namespace MainLoop
