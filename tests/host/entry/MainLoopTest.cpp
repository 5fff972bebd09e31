#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "host/Application.h"
#include "host/linux/MainLoop.h"

namespace {

using namespace MainLoop;

TEST(FramePacing, WaitsWholeMillisecondsUntilHalfAMillisecondOfTheSlotIsLeft) {
    struct Case {
        double remaining;  // seconds left of the slot
        int32_t wait;
    } cases[] = {
        {0.0007, 1}, {0.0004, 0}, {0.0129, 12}, {0.00049, 0}, {0.00051, 1},
        {0.0333, 33}, {0.0, 0},   {-0.010, 0},  {2.5, 2500},
    };
    const double period = 1.0 / 30;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.remaining);
        double next = 10.0;
        double now = next + period - c.remaining;
        EXPECT_EQ(PacingWaitMilliseconds(next, period, now), c.wait);
    }
    // Without a cap frames run back to back.
    EXPECT_EQ(PacingWaitMilliseconds(10.0, 0, 0), 0);
    EXPECT_EQ(PacingWaitMilliseconds(10.0, -1, 0), 0);
}

TEST(FramePacing, KeepsTheCadenceAfterAShortDelayAndRestartsItAfterAStall) {
    const double period = 1.0 / 30;
    // A frame of 40 ms: behind by less than two periods, the slot moves on by one.
    EXPECT_DOUBLE_EQ(AdvanceFrameSlot(1.0, period, 1.0 + 0.040), 1.0 + period);
    // A stall of 70 ms (more than two periods): the cadence restarts from now.
    EXPECT_DOUBLE_EQ(AdvanceFrameSlot(1.0, period, 1.070), 1.070);
    // Without a cap the slot is always now.
    EXPECT_DOUBLE_EQ(AdvanceFrameSlot(1.0, 0, 1.001), 1.001);
}

// A host with a scripted clock that records what the loop asks of it.
class ScriptedHost final : public LoopHost {
public:
    double time = 0;
    double period = 0;
    bool quit = false;
    bool minimized = false;
    bool screenshotsSucceed = true;
    std::vector<std::string> calls;
    std::vector<std::function<void()>> queue;
    std::function<void()> onPump;

    void PumpEvents() override {
        calls.push_back("pump");
        if (onPump) onPump();
    }
    bool QuitRequested() override { return quit; }
    void DrainMainThreadQueue() override {
        std::vector<std::function<void()>> work;
        work.swap(queue);
        for (auto& task : work) task();
    }
    bool Minimized() override { return minimized; }
    double Now() override { return time; }
    double FramePeriod() override { return period; }
    void WaitForInput(int32_t ms) override {
        calls.push_back("wait " + std::to_string(ms));
        time += ms / 1000.0;
    }
    void SleepMilliseconds(int32_t ms) override {
        calls.push_back("sleep " + std::to_string(ms));
        time += ms / 1000.0;
    }
    void Present() override { calls.push_back("present"); }
    bool SaveWindowScreenshot(const std::string& path) override {
        calls.push_back("shot " + path);
        return screenshotsSucceed;
    }
    void ReportFailure(const std::string& text) override { calls.push_back("failure " + text); }

    int Count(const std::string& call) const {
        int n = 0;
        for (const std::string& c : calls) n += c == call;
        return n;
    }
};

class CountingApp final : public Platform::Application {
public:
    ScriptedHost* host = nullptr;
    double frameCost = 0;
    int frames = 0, afterPresents = 0;
    std::function<void(int)> onFrame;

    bool Initialize(Platform::Host&, const std::vector<std::string>&) override { return true; }
    void HandleEvent(const Platform::Event&) override {}
    void Frame() override {
        ++frames;
        host->calls.push_back("frame");
        host->time += frameCost;
        if (onFrame) onFrame(frames);
    }
    void AfterPresent() override {
        ++afterPresents;
        host->calls.push_back("after");
    }
    void RenderAudio(float*, int) override {}
    void Shutdown() override {}
};

struct LoopFixture : testing::Test {
    ScriptedHost host;
    CountingApp app;
    LoopSettings settings;
    void SetUp() override { app.host = &host; }
};

TEST_F(LoopFixture, HeadlessRunOfOneFrameNeverPresents) {
    settings.headless = true;
    settings.frameLimit = 1;
    settings.screenshotPath = "out.png";
    testing::internal::CaptureStderr();
    EXPECT_EQ(MainLoop::Run(host, app, settings), 0);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(host.calls, (std::vector<std::string>{"pump", "frame", "shot out.png"}));
    EXPECT_EQ(app.afterPresents, 0);
    EXPECT_NE(log.find("VORBELIN_GAME_FRAMES 1"), std::string::npos) << log;
}

TEST_F(LoopFixture, HeadlessRunOf120FramesPresents119AndSleepsAfterEach) {
    settings.headless = true;
    EXPECT_EQ(MainLoop::Run(host, app, settings), 0);
    EXPECT_EQ(app.frames, 120);
    EXPECT_EQ(host.Count("present"), 119);
    EXPECT_EQ(app.afterPresents, 119);
    EXPECT_EQ(host.Count("sleep 16"), 119);
    // No screenshot was asked for.
    for (const std::string& call : host.calls) EXPECT_NE(call.rfind("shot", 0), 0u) << call;
}

TEST_F(LoopFixture, AFailedFinalScreenshotMakesTheExitCodeOneAndStillCountsFrames) {
    settings.headless = true;
    settings.frameLimit = 2;
    settings.screenshotPath = "/nowhere/out.png";
    host.screenshotsSucceed = false;
    testing::internal::CaptureStderr();
    EXPECT_EQ(MainLoop::Run(host, app, settings), 1);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(host.calls.back(), "failure Could not save the test frame.");
    EXPECT_NE(log.find("VORBELIN_GAME_FRAMES 2"), std::string::npos) << log;
}

TEST_F(LoopFixture, TestShotsDueTogetherAreTakenOnConsecutiveFrames) {
    settings.testShots = CommandLine::ParseTestShots("t/s|0,0,5");
    app.onFrame = [this](int frame) {
        if (frame == 4) host.quit = true;
    };
    EXPECT_EQ(MainLoop::Run(host, app, settings), 0);
    std::vector<std::string> expected = {"pump", "frame", "shot t/s-0.png", "present", "after",
                                         "pump", "frame", "shot t/s-1.png", "present", "after",
                                         "pump", "frame", "present",        "after",   "pump",
                                         "frame", "present", "after"};
    EXPECT_EQ(host.calls, expected);
}

TEST_F(LoopFixture, AFailedTestShotIsLoggedAndTheRunGoesOn) {
    settings.testShots = CommandLine::ParseTestShots("p|0");
    host.screenshotsSucceed = false;
    app.onFrame = [this](int frame) {
        if (frame == 2) host.quit = true;
    };
    testing::internal::CaptureStderr();
    EXPECT_EQ(MainLoop::Run(host, app, settings), 0);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("VORBELIN_TEST_SHOTS could not save p-0.png"), std::string::npos) << log;
    EXPECT_EQ(app.frames, 2);
    EXPECT_EQ(host.Count("shot p-0.png"), 1);
}

TEST_F(LoopFixture, CappedFramesWaitForTheirSlotAndAShortOverrunIsCaughtUp) {
    host.period = 1.0 / 30;
    host.time = 5.0;
    std::vector<double> starts;
    app.frameCost = 0.040;  // every frame overruns its slot
    app.onFrame = [&](int frame) {
        starts.push_back(host.time - app.frameCost);
        if (frame == 3) host.quit = true;
    };
    MainLoop::Run(host, app, settings);
    ASSERT_EQ(starts.size(), 3u);
    // The first slot ends one period after 0, long past: the frame runs at once.
    EXPECT_NEAR(starts[0], 5.0, 1e-9);
    // 40 ms frames run back to back: each is behind by less than two periods.
    EXPECT_NEAR(starts[1], 5.040, 1e-9);
    EXPECT_NEAR(starts[2], 5.080, 1e-9);
    EXPECT_EQ(host.Count("wait 1"), 0);
}

TEST_F(LoopFixture, FastFramesWaitTheRestOfTheirSlotInWholeMilliseconds) {
    const double period = 1.0 / 32;
    host.period = period;
    std::vector<double> starts;
    app.frameCost = 1.0 / 128;
    app.onFrame = [&](int frame) {
        starts.push_back(host.time - app.frameCost);
        if (frame == 4) host.quit = true;
    };
    MainLoop::Run(host, app, settings);
    ASSERT_EQ(starts.size(), 4u);
    // Frame k runs when less than half a millisecond of its slot (k periods from the
    // clock's 0) is left, and no later than the wait's truncation lets it.
    for (size_t k = 0; k < starts.size(); ++k) {
        SCOPED_TRACE(k);
        double slot = (k + 1) * period;
        EXPECT_GE(starts[k], slot - FrameSlack - 1e-12);
        EXPECT_LT(starts[k], slot + 0.001);
    }
    EXPECT_EQ(host.calls[0], "pump");
    EXPECT_EQ(host.calls[1], "wait 31");  // 31.25 ms truncated
    EXPECT_EQ(host.Count("present"), 4);
}

TEST_F(LoopFixture, ConformanceRunNeitherPacesNorPresents) {
    host.period = 0.5;
    settings.conformanceRun = true;
    app.onFrame = [this](int frame) {
        if (frame == 3) host.quit = true;
    };
    MainLoop::Run(host, app, settings);
    EXPECT_EQ(app.frames, 3);
    EXPECT_EQ(host.Count("present"), 0);
    EXPECT_EQ(app.afterPresents, 3);
    EXPECT_DOUBLE_EQ(host.time, 0);  // never waited
}

TEST_F(LoopFixture, MinimizedWindowRunsNoFrameButStillRunsPostedWork) {
    host.minimized = true;
    int ran = 0;
    host.queue.push_back([&] { ++ran; });
    host.onPump = [&] {
        if (host.Count("pump") == 3) {
            host.queue.push_back([&] { ++ran; });
            host.minimized = false;
        }
    };
    app.onFrame = [this](int) { host.quit = true; };
    MainLoop::Run(host, app, settings);
    EXPECT_EQ(ran, 2);
    EXPECT_EQ(host.Count("sleep 16"), 2);
    EXPECT_EQ(app.frames, 1);
}

TEST_F(LoopFixture, QuitDuringThePumpEndsThePassBeforeQueuedWorkOrAFrame) {
    bool ran = false;
    host.queue.push_back([&] { ran = true; });
    host.onPump = [&] { host.quit = true; };
    EXPECT_EQ(MainLoop::Run(host, app, settings), 0);
    EXPECT_FALSE(ran);
    EXPECT_EQ(app.frames, 0);
    EXPECT_EQ(host.calls, std::vector<std::string>{"pump"});
}

TEST_F(LoopFixture, AQuitSetBeforeTheLoopEndsItAtOnce) {
    host.quit = true;
    settings.headless = true;
    EXPECT_EQ(MainLoop::Run(host, app, settings), 0);
    EXPECT_TRUE(host.calls.empty());
}

TEST_F(LoopFixture, WorkPostedFromPostedWorkRunsInTheNextPass) {
    std::vector<std::string> order;
    host.queue.push_back([&] {
        order.push_back("first");
        host.queue.push_back([&] { order.push_back("second"); });
    });
    app.onFrame = [&](int frame) {
        order.push_back("frame " + std::to_string(frame));
        if (frame == 2) host.quit = true;
    };
    MainLoop::Run(host, app, settings);
    EXPECT_EQ(order, (std::vector<std::string>{"first", "frame 1", "second", "frame 2"}));
}

}  // namespace
