// The application object without a window: start-up, events, frames, sound and
// shut-down against a host that records what it is asked.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "app/AppGlobals.h"
#include "app/VorbelinApp.h"
#include "base/core/ProcessCounters.h"
#include "gfx/FrameClock.h"
#include "host/Event.h"
#include "player/controller/SWFPlayer.h"
#include "tests/app/application/AppFixtures.h"
#include "tests/support/fixtures/CollectAtExit.h"

namespace {

using namespace AppTest;
using Platform::Event;
namespace Kind = Platform::EventKind;

TEST(FrameRateCap, FollowsTheFirstConditionThatHolds) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        FrameRateCapInputs in;
        float cap;
    } cases[] = {
        {"no saver, no wish", {.movieFrameRate = 12}, 0},
        {"saver, 12 fps movie", {.batterySaver = true, .movieFrameRate = 12}, 30},
        {"host wish, 24 fps movie", {.hostWantsCap = true, .movieFrameRate = 24}, 30},
        {"saver, 29.97 fps movie", {.batterySaver = true, .movieFrameRate = 29.97f}, 30},
        {"saver, 59.5 fps movie", {.batterySaver = true, .movieFrameRate = 59.5f}, 60},
        {"saver, 60 fps movie", {.batterySaver = true, .movieFrameRate = 60}, 60},
        {"saver, no movie", {.batterySaver = true}, 30},
        {"saver, rate not a number", {.batterySaver = true, .movieFrameRate = nan}, 30},
        {"library shown over a 60 fps movie", {.batterySaver = true, .libraryShown = true, .movieFrameRate = 60}, 30},
        {"boot film 100 pictures in 2 s",
         {.batterySaver = true, .bootFilmPlaying = true, .bootFilmPictureCount = 100, .bootFilmDurationSeconds = 2,
          .libraryShown = true},
         50},
        {"boot film 91 pictures in 1.5 s, rounded up",
         {.hostWantsCap = true, .bootFilmPlaying = true, .bootFilmPictureCount = 91, .bootFilmDurationSeconds = 1.5},
         61},
        {"boot film slower than 30",
         {.batterySaver = true, .bootFilmPlaying = true, .bootFilmPictureCount = 20, .bootFilmDurationSeconds = 2},
         30},
        {"boot film without duration",
         {.batterySaver = true, .bootFilmPlaying = true, .bootFilmPictureCount = 20, .bootFilmDurationSeconds = 0},
         30},
    };
    for (const Case& c : cases) EXPECT_EQ(ComputeFrameRateCap(c.in), c.cap) << c.what;
}

TEST(GameLinks, AreRecognisedByTheirSchemeInAnyCase) {
    const struct {
        const char* text;
        bool link;
    } cases[] = {{"vorbelin:abc", true}, {"VORBELIN:", true}, {"VorBelin:game/1", true},
                 {"vorbelin", false},    {"vorbelin-open", false}, {"xvorbelin:", false}, {"", false}};
    for (const auto& c : cases) EXPECT_EQ(IsGameLink(c.text), c.link) << c.text;
}

Event Pointer(uint8_t kind, float x, int32_t id = 0, uint8_t type = Platform::PointerType::Mouse,
              uint32_t modifiers = 0) {
    Event e;
    e.kind = kind;
    e.x = x;
    e.pointerId = id;
    e.pointerType = type;
    e.modifiers = modifiers;
    return e;
}

class App : public ::testing::Test {
protected:
    void TearDown() override {
        if (app) app->Shutdown();
        app.reset();
    }
    void Start(std::vector<std::string> args = {}) {
        app = std::make_unique<VorbelinApp>();
        ASSERT_TRUE(app->Initialize(host, args));
    }
    FakeHost host;
    std::unique_ptr<VorbelinApp> app;
};

TEST_F(App, PointerMovesOfOnePointerMergeUntilAnotherEventOfThatPointerComesBetween) {
    const uint8_t touch = Platform::PointerType::Touch;
    const uint32_t shift = Platform::ModifierFlags::Shift;
    struct Case {
        const char* what;
        std::vector<Event> in;
        std::vector<std::pair<uint8_t, float>> left;  // kind and x of each pending event
    } cases[] = {
        {"three moves",
         {Pointer(Kind::PointerMove, 1), Pointer(Kind::PointerMove, 2), Pointer(Kind::PointerMove, 3)},
         {{Kind::PointerMove, 3}}},
        {"move, press, move",
         {Pointer(Kind::PointerMove, 1), Pointer(Kind::PointerDown, 2), Pointer(Kind::PointerMove, 3)},
         {{Kind::PointerMove, 1}, {Kind::PointerDown, 2}, {Kind::PointerMove, 3}}},
        {"move, leave, move",
         {Pointer(Kind::PointerMove, 1), Pointer(Kind::PointerLeave, 2), Pointer(Kind::PointerMove, 3)},
         {{Kind::PointerMove, 1}, {Kind::PointerLeave, 2}, {Kind::PointerMove, 3}}},
        {"move, wheel, move",
         {Pointer(Kind::PointerMove, 1), Pointer(Kind::Wheel, 2), Pointer(Kind::PointerMove, 3)},
         {{Kind::PointerMove, 3}, {Kind::Wheel, 2}}},
        {"two touch points",
         {Pointer(Kind::PointerMove, 1, 1, touch), Pointer(Kind::PointerMove, 2, 2, touch),
          Pointer(Kind::PointerMove, 3, 1, touch)},
         {{Kind::PointerMove, 3}, {Kind::PointerMove, 2}}},
        {"mouse and touch with the same id",
         {Pointer(Kind::PointerMove, 1), Pointer(Kind::PointerMove, 2, 0, touch)},
         {{Kind::PointerMove, 1}, {Kind::PointerMove, 2}}},
        {"shift held on the second move",
         {Pointer(Kind::PointerMove, 1), Pointer(Kind::PointerMove, 2, 0, Platform::PointerType::Mouse, shift)},
         {{Kind::PointerMove, 1}, {Kind::PointerMove, 2}}},
        {"another pointer's press between",
         {Pointer(Kind::PointerMove, 1, 1, touch), Pointer(Kind::PointerDown, 2, 2, touch),
          Pointer(Kind::PointerMove, 3, 1, touch)},
         {{Kind::PointerMove, 3}, {Kind::PointerDown, 2}}},
    };
    Start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        app->Frame();  // empties the queue
        for (const Event& e : c.in) app->HandleEvent(e);
        const std::vector<Event>& pending = app->PendingEvents();
        ASSERT_EQ(pending.size(), c.left.size());
        for (size_t i = 0; i < pending.size(); ++i) {
            EXPECT_EQ(pending[i].kind, c.left[i].first) << i;
            EXPECT_EQ(pending[i].x, c.left[i].second) << i;
        }
    }
}

TEST_F(App, AFrameTakesTheEventsReceivedSinceTheLastFrame) {
    Start();
    Event key;
    key.kind = Kind::KeyDown;
    app->HandleEvent(key);
    app->HandleEvent(Pointer(Kind::PointerDown, 4));
    EXPECT_EQ(app->PendingEvents().size(), 2u);
    app->Frame();
    EXPECT_TRUE(app->PendingEvents().empty());
}

TEST_F(App, QuitAndOpenRequestsAreHandledAndNotQueued) {
    Start();
    Event open;
    open.kind = Kind::OpenRequest;
    open.path = "vorbelin:game";
    app->HandleEvent(open);
    EXPECT_FALSE(host.quit);
    Event quit;
    quit.kind = Kind::Quit;
    app->HandleEvent(quit);
    EXPECT_TRUE(host.quit);
    EXPECT_TRUE(app->PendingEvents().empty());
}

TEST_F(App, OnlyAChangeOfFocusIsPassedOn) {
    Start();
    Event gained, lost;
    gained.kind = Kind::FocusGained;
    lost.kind = Kind::FocusLost;
    app->HandleEvent(gained);
    EXPECT_TRUE(WindowFocusedFlag);
    app->HandleEvent(lost);
    EXPECT_FALSE(WindowFocusedFlag);
    WindowFocusedFlag = true;  // a repeated loss must not write it again
    app->HandleEvent(lost);
    EXPECT_TRUE(WindowFocusedFlag);
    app->HandleEvent(gained);
    EXPECT_TRUE(WindowFocusedFlag);
    // Focus events still reach the queue.
    EXPECT_EQ(app->PendingEvents().size(), 4u);
}

TEST_F(App, StartUpPublishesTheHostAndShutDownTakesItBack) {
    Start();
    EXPECT_EQ(Platform::CurrentHost, &host);
    const HostFolderPaths& folders = HostFolderPaths::Get();
    EXPECT_EQ(folders.storageFolder, "/fake/storage");
    EXPECT_EQ(folders.tempFolder, "/fake/temp");
    EXPECT_EQ(folders.extraFolderA, "/fake/a");
    EXPECT_EQ(folders.extraFolderB, "/fake/b");
    EXPECT_EQ(folders.secondTempFolder, "/fake/temp");
    EXPECT_NE(app->Player(), nullptr);
    EXPECT_GE(app->RootCallbackId(), 0);
    EXPECT_FALSE(app->HasGraphics());

    Application::Quit();
    EXPECT_TRUE(host.quit);

    app->Shutdown();
    EXPECT_EQ(Platform::CurrentHost, nullptr);
    EXPECT_EQ(app->Player(), nullptr);
    EXPECT_EQ(app->RootCallbackId(), -1);
    host.quit = false;
    Application::Quit();
    EXPECT_FALSE(host.quit);
    app.reset();  // the destructor after Shutdown releases nothing twice
}

TEST_F(App, TheLinkHandlerIsRegisteredOnlyWithoutAMovieBenchOrSwitch) {
    const struct {
        std::vector<std::string> args;
        const char* env;  // null: unset
        int registrations;
    } cases[] = {
        {{}, nullptr, 1},
        {{"-swf", "/nowhere.swf"}, nullptr, 0},
        {{"-vorbelin-bench"}, nullptr, 0},
        {{"x", "-swf"}, nullptr, 0},
        {{}, "", 0},
        {{}, "1", 0},
        {{"-SWF"}, nullptr, 1},
    };
    for (const auto& c : cases) {
        if (c.env) setenv("VORBELIN_NO_LINK_HANDLER", c.env, 1);
        else unsetenv("VORBELIN_NO_LINK_HANDLER");
        FakeHost fresh;
        VorbelinApp each;
        EXPECT_TRUE(each.Initialize(fresh, c.args));
        EXPECT_EQ(fresh.linkHandlerRegistrations, c.registrations) << (c.args.empty() ? "" : c.args[0]);
        each.Shutdown();
    }
    unsetenv("VORBELIN_NO_LINK_HANDLER");
}

TEST_F(App, ADirectGameLoadsAtStartUpAndFailsWithoutAMovie) {
    unsetenv("VORBELIN_NO_LINK_HANDLER");
    {
        FakeHost fresh;
        VorbelinApp missing;
        EXPECT_FALSE(missing.Initialize(fresh, {"-vorbelin-direct-game", "-swf", "/nowhere/missing.swf"}));
        EXPECT_EQ(fresh.linkHandlerRegistrations, 0);
        missing.Shutdown();
    }
    {
        TempFile junk(std::vector<uint8_t>{'F', 'W', 'S', 8, 1, 0, 0, 0});
        FakeHost fresh;
        VorbelinApp broken;
        EXPECT_FALSE(broken.Initialize(fresh, {"-vorbelin-direct-game", "-swf", junk.Path()}));
        broken.Shutdown();
    }
    TempFile movie(QuarterMovie());
    app = std::make_unique<VorbelinApp>();
    ASSERT_TRUE(app->Initialize(host, {"-swf", movie.Path(), "-vorbelin-direct-game"}));
    EXPECT_TRUE(app->DeferredStartDone());
    EXPECT_TRUE(app->Player()->HasMovie());
    EXPECT_EQ(host.linkHandlerRegistrations, 0);
}

TEST_F(App, TheMovieNamedBySwfLoadsInTheFirstFrameAndRunsFrames) {
    TempFile movie(QuarterMovie(640, 480, 24));
    Start({"-swf", movie.Path()});
    EXPECT_FALSE(app->DeferredStartDone());
    EXPECT_FALSE(app->Player()->HasMovie());

    app->Frame();
    app->AfterPresent();
    EXPECT_TRUE(app->DeferredStartDone());
    ASSERT_TRUE(app->Player()->HasMovie());
    EXPECT_FALSE(app->Player()->IsAvm2Movie());

    const uint64_t before = MovieFramesRun.load();
    for (int i = 1; i <= 36; ++i) {
        host.time += 1.0 / 60.0;
        app->Frame();
        app->AfterPresent();
    }
    // 0.6 s at 24 frames a second; the scheduler may hold back a frame at either end.
    const uint64_t ran = MovieFramesRun.load() - before;
    EXPECT_GE(ran, 10u);
    EXPECT_LE(ran, 16u);
    // The host hears of the movie's rate once, in the frame that loaded it.
    EXPECT_EQ(host.movieRates, std::vector<float>{24.0f});
    EXPECT_TRUE(host.caps.empty());
    EXPECT_TRUE(host.vsyncs.empty());
}

TEST_F(App, AFrameWithoutAMovieReportsRateZeroOnce) {
    Start();
    app->Frame();
    app->Frame();
    EXPECT_EQ(host.movieRates, std::vector<float>{0.0f});
}

TEST_F(App, TheCapAndVerticalSyncReachTheHostOnlyWhenTheyChange) {
    TempFile movie(QuarterMovie(640, 480, 24));
    Start({"-swf", movie.Path()});
    host.wantsCap = true;
    app->Frame();
    app->Frame();
    EXPECT_EQ(host.caps, std::vector<float>{30.0f});
    EXPECT_EQ(app->LastFrameRateCap(), 30.0f);
    host.wantsCap = false;
    app->Frame();
    app->Frame();
    EXPECT_EQ(host.caps, (std::vector<float>{30.0f, 0.0f}));

    VSyncSetting = false;
    app->Frame();
    app->Frame();
    VSyncSetting = true;
    app->Frame();
    VSyncSetting = true;
    EXPECT_EQ(host.vsyncs, (std::vector<bool>{false, true}));
}

TEST_F(App, TheFrameClockClampsALongPause) {
    Start();
    host.time = 5.0;
    app->Frame();
    const Gfx::FrameClock& clock = Gfx::FrameClock::Get();
    const int32_t count = clock.frameCount;
    const float time = clock.time;
    host.time = 6.0;
    app->Frame();
    EXPECT_EQ(clock.frameCount, count + 1);
    EXPECT_FLOAT_EQ(clock.unscaledDeltaTime, 1.0f);
    EXPECT_FLOAT_EQ(clock.deltaTime, 0.33333334f);
    EXPECT_FLOAT_EQ(clock.time, time + 0.33333334f);
    EXPECT_DOUBLE_EQ(clock.realtimeSinceStart, 6.0);
    host.time = 6.25;
    app->Frame();
    EXPECT_FLOAT_EQ(clock.unscaledDeltaTime, 0.25f);
    EXPECT_FLOAT_EQ(clock.deltaTime, 0.25f);
}

TEST_F(App, ScreenMetricsFollowTheHostWindow) {
    host.width = 0;
    host.height = 300;
    host.displayScale = 1.5f;
    Start();
    const ScreenMetrics& metrics = ScreenMetrics::Get();
    EXPECT_EQ(metrics.width, 1);
    EXPECT_EQ(metrics.height, 300);
    EXPECT_FLOAT_EQ(metrics.dpi, 144.0f);
    EXPECT_EQ(metrics.resolutionWidth, 1);
    host.width = 800;
    host.height = 600;
    Event resize;
    resize.kind = Kind::Resize;
    app->HandleEvent(resize);
    EXPECT_EQ(metrics.width, 800);
    EXPECT_EQ(metrics.resolutionHeight, 600);
}

TEST(AppAudio, FillsEveryFrameAskedForWithSilenceEvenBeforeStartUp) {
    VorbelinApp app;
    std::vector<float> buffer(2 * 480 + 2, 7.0f);
    app.RenderAudio(buffer.data(), 480);
    for (size_t i = 0; i < 2 * 480; ++i) ASSERT_EQ(buffer[i], 0.0f) << i;
    // Nothing beyond the frames asked for is written.
    EXPECT_EQ(buffer[960], 7.0f);
    EXPECT_EQ(buffer[961], 7.0f);
    app.RenderAudio(nullptr, 10);
    app.RenderAudio(buffer.data(), -1);
}

}  // namespace
