// The application object without a window: start-up, events, frames, sound and
// shut-down against a host that records what it is asked.

#include <gtest/gtest.h>

#include <mutex>

#include <array>
#include <atomic>
#include <filesystem>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "app/AppGlobals.h"
#include "app/VorbelinApp.h"
#include "audio/mixer/AudioMixer.h"
#include "base/core/ProcessCounters.h"
#include "base/gc/GcHeap.h"
#include "base/policy/UrlPolicy.h"
#include "base/prefs/PlayerPrefs.h"
#include "base/prefs/ProcessServices.h"
#include "gfx/FrameClock.h"
#include "host/Event.h"
#include "input/HostKeyState.h"
#include "input/system/InputSystem.h"
#include "library/links/ApplicationOptions.h"
#include "library/links/GameLinks.h"
#include "library/localization/Localization.h"
#include "library/overlay/StatsOverlay.h"
#include "player/controller/SWFPlayer.h"
#include "base/io/File.h"
#include "base/text/Utf.h"
#include "storage/SharedObjectStore.h"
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

TEST(CrashTests, TakeTheKindAfterTheEqualsSignElseFault) {
    const struct {
        std::vector<std::string> args;
        std::vector<std::string> kinds;
    } cases[] = {
        {{"-vorbelin-crash-test"}, {"fault"}},
        {{"-vorbelin-crash-test="}, {"fault"}},
        {{"-vorbelin-crash-testX"}, {"fault"}},
        {{"-vorbelin-crash-test:abort"}, {"fault"}},
        {{"-vorbelin-crash-test=abort"}, {"abort"}},
        {{"-vorbelin-crash-test=a=b"}, {"a=b"}},
        {{"x", "-vorbelin-crash-test=throw", "-swf", "-vorbelin-crash-test"}, {"throw", "fault"}},
        {{"-vorbelin-crash-tes", "-Vorbelin-crash-test", "--vorbelin-crash-test"}, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(CommandLine::ReadApplicationOptions(c.args, false).crashTests, c.kinds) << ::testing::PrintToString(c.args);
}

TEST(IdleWork, LendsTheShortestIntervalLessTheFrameAndAReserve) {
    constexpr int64_t ms = 1'000'000;
    std::array<int64_t, 30> steady{};
    steady.fill(20 * ms);
    std::array<int64_t, 30> oneFast = steady;
    oneFast[7] = 12 * ms;
    std::array<int64_t, 30> unmeasured = steady;
    unmeasured[29] = 0;
    std::array<int64_t, 30> slow{};
    slow.fill(100 * ms);
    std::array<int64_t, 30> veryFast{};
    veryFast.fill(4 * ms);
    struct Case {
        const char* what;
        const std::array<int64_t, 30>* intervals;
        bool player, collected;
        float cap;
        int64_t work;  // frameEnd - frameStart
        int64_t spare;
    } cases[] = {
        // min(20 ms, 16.666666 ms) - 5 ms - 3 ms
        {"60 Hz display, 20 ms frames", &steady, true, false, 0, 5 * ms, 16'666'666 - 8 * ms},
        {"the shortest interval counts", &oneFast, true, false, 0, 5 * ms, 4 * ms},
        {"fewer than 30 intervals measured", &unmeasured, true, false, 0, 5 * ms, 0},
        {"a 30 fps cap lengthens the period", &slow, true, false, 30, 5 * ms, 33'333'333 - 8 * ms},
        {"a 10 fps cap is held to 50 ms", &slow, true, false, 10, 5 * ms, 42 * ms},
        {"less than 1 ms left", &steady, true, false, 0, 13 * ms, 0},
        {"exactly 1 ms left", &steady, true, false, 0, 16'666'666 - 4 * ms, ms},
        {"above 240 fps", &veryFast, true, false, 0, ms / 2, 0},
        {"the collection step collected", &steady, true, true, 0, 5 * ms, 0},
        {"no player", &steady, false, false, 0, 5 * ms, 0},
        {"no frame work measured", &steady, true, false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        IdleWorkInputs in;
        in.hasPlayer = c.player;
        in.collected = c.collected;
        in.frameIntervals = c.intervals->data();
        in.intervalCount = 30;
        in.frameRateCap = c.cap;
        in.frameStartNs = 1000 * ms;
        in.frameEndNs = 1000 * ms + c.work;
        EXPECT_EQ(ComputeIdleWorkSpare(in), c.spare) << c.what;
    }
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
public:
    // Read by the writer thread while shut-down runs, as the old store's writer did.
    bool PlayerAlive() const { return app && app->Player() != nullptr; }

protected:
    void TearDown() override {
        if (app) app->Shutdown();
        app.reset();
    }
    void Start(std::vector<std::string> args = {}) {
        // The input devices are process-wide: no key may still be held from another test.
        InputSystem::ResetLiveSet();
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

TEST_F(App, ADroppedFileIsTheWallpapersNewMovieAndOtherwiseGoesToTheInterface) {
    const TempFile movie(QuarterMovie());
    Event drop;
    drop.kind = Kind::FileDrop;
    drop.path = movie.Path();

    Start();
    app->HandleEvent(drop);
    EXPECT_EQ(app->PendingEvents().size(), 1u);
    EXPECT_FALSE(app->Player()->HasMovie());
    app->Shutdown();

    Start({"-vorbelin-wallpaper"});
    app->HandleEvent(drop);
    EXPECT_TRUE(app->PendingEvents().empty());
    EXPECT_TRUE(app->Player()->HasMovie());
}

TEST_F(App, TheFrameRunsThePlayersDeferredActionsOnce) {
    Start();
    int runs = 0;
    app->Player()->DeferAction([&runs] { ++runs; });
    app->Frame();
    app->Frame();
    EXPECT_EQ(runs, 1);
}

TEST_F(App, ShutDownLeavesPointerLockBeforeThePlayerGoes) {
    Start();
    EXPECT_TRUE(host.pointerLocks.empty());
    app->Shutdown();
    EXPECT_EQ(host.pointerLocks, std::vector<bool>{false});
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

TEST(AppOptions, OpenRequestsAndGameLinksReachTheLibraryInOrder) {
    unsetenv("VORBELIN_NO_LINK_HANDLER");
    const struct {
        const char* what;
        std::vector<std::string> args;
        const char* link;
        const char* path;
    } cases[] = {
        {"open-game value", {"-vorbelin-open-game", "/games/a.swf"}, "", "/games/a.swf"},
        {"open-game as the last argument", {"x", "-vorbelin-open-game"}, "", ""},
        {"open-game with an empty value", {"-vorbelin-open-game", ""}, "", ""},
        {"only the first open-game counts",
         {"-vorbelin-open-game", "/a.swf", "-vorbelin-open-game", "/b.swf"}, "", "/a.swf"},
        {"a link as the open-game value", {"-vorbelin-open-game", "vorbelin:one"}, "vorbelin:one", ""},
        {"a later link replaces it", {"-vorbelin-open-game", "vorbelin:one", "VORBELIN:two"}, "VORBELIN:two", ""},
        {"two links: the second wins", {"vorbelin:first", "x", "Vorbelin:second"}, "Vorbelin:second", ""},
        {"path and link side by side", {"vorbelin:g", "-vorbelin-open-game", "/p.swf"}, "vorbelin:g", "/p.swf"},
        {"the word without the colon", {"vorbelin"}, "", ""},
        {"a direct game ignores both",
         {"-vorbelin-direct-game", "vorbelin:x", "-vorbelin-open-game", "/a.swf"}, "", ""},
        {"a capitalised direct-game option is no option", {"-Vorbelin-direct-game", "vorbelin:x"}, "vorbelin:x", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GameLibrary::PendingOpenRequests::Get() = {};
        FakeHost fresh;
        VorbelinApp each;
        each.Initialize(fresh, c.args);
        EXPECT_EQ(GameLibrary::PendingOpenRequests::Get().gameLink, c.link);
        EXPECT_EQ(GameLibrary::PendingOpenRequests::Get().gamePath, c.path);
        each.Shutdown();
    }
    GameLibrary::PendingOpenRequests::Get() = {};
}

TEST_F(App, AnOpenRequestEventGoesToTheLibrary) {
    Start();
    GameLibrary::PendingOpenRequests::Get() = {};
    Event open;
    open.kind = Kind::OpenRequest;
    open.path = "vorbelin:game/7";
    app->HandleEvent(open);
    open.path = "/games/b.swf";
    app->HandleEvent(open);
    EXPECT_EQ(GameLibrary::PendingOpenRequests::Get().gameLink, "vorbelin:game/7");
    EXPECT_EQ(GameLibrary::PendingOpenRequests::Get().gamePath, "/games/b.swf");
    GameLibrary::PendingOpenRequests::Get() = {};
}

Event Key(uint8_t kind, const char* name) {
    Event e;
    e.kind = kind;
    e.keyName = name;
    return e;
}

TEST_F(App, F3CyclesTheStatisticsOverlayAndStoresItsMode) {
    TempDir storage;
    host.storageFolder = storage.Path();
    Start();
    app->Frame();
    ASSERT_NE(app->Overlay(), nullptr);
    EXPECT_FALSE(app->Overlay()->enabled);

    struct Step {
        bool enabled, framerate, cpu, gpu;
    } steps[] = {{true, true, false, false}, {true, true, true, false}, {true, true, true, true},
                 {false, true, true, true}};
    for (const Step& step : steps) {
        app->HandleEvent(Key(Kind::KeyDown, "F3"));
        app->Frame();
        app->HandleEvent(Key(Kind::KeyUp, "F3"));
        app->Frame();  // a held key does not cycle again
        const StatsOverlay& overlay = *app->Overlay();
        EXPECT_EQ(overlay.enabled, step.enabled);
        EXPECT_EQ(overlay.showFramerate, step.framerate);
        EXPECT_EQ(overlay.showCpu, step.cpu);
        EXPECT_EQ(overlay.showGpu, step.gpu);
    }
    // Another key leaves it alone.
    app->HandleEvent(Key(Kind::KeyDown, "F2"));
    app->Frame();
    EXPECT_FALSE(app->Overlay()->enabled);

    // The mode went to the settings file in the storage folder; a new start reads it.
    PlayerPrefsStore stored(storage.Path());
    EXPECT_EQ(stored.GetInt(StatsOverlay::EnabledKey, -1), 0);
    EXPECT_EQ(stored.GetInt(StatsOverlay::GpuKey, -1), 1);
}

TEST_F(App, PointerEventsReachTheInputDevicesBottomUpInTheFrame) {
    host.height = 48;
    Start();
    Event move = Pointer(Kind::PointerMove, 10);
    move.y = 8;
    app->HandleEvent(move);
    const InputSystem::Mouse& mouse = *InputSystem::Mouse::Current();
    EXPECT_EQ(InputSystem::QueuedEventCount(), 1u);
    app->Frame();
    EXPECT_EQ(InputSystem::QueuedEventCount(), 0u);
    EXPECT_EQ(mouse.position, (InputSystem::Vector2{10, 40}));
}

TEST_F(App, TheKeyStateSeesTheFramesEventsAfterBeginFrame) {
    Start();
    ASSERT_NE(app->KeyState(), nullptr);
    app->HandleEvent(Key(Kind::KeyDown, "KeyA"));
    EXPECT_FALSE(app->KeyState()->Find("KeyA").held);
    app->Frame();
    EXPECT_TRUE(app->KeyState()->Find("KeyA").held);
    EXPECT_TRUE(app->KeyState()->Find("KeyA").pressed);
    app->Frame();
    EXPECT_TRUE(app->KeyState()->Find("KeyA").held);
    EXPECT_FALSE(app->KeyState()->Find("KeyA").pressed);
}

TEST_F(App, SettingsComeFromTheSettingsFileInTheStorageFolder) {
    TempDir storage;
    {
        PlayerPrefsStore prefs(storage.Path());
        prefs.SetInt("Vorbelin.Library.VSync", 0);
        prefs.SetInt("Vorbelin.Library.BatterySaver", 1);
        prefs.SetString("Vorbelin.Library.Language", "de");
        prefs.SetInt("Vorbelin.Library.DeadLinks", 0);
        ASSERT_TRUE(prefs.Save());
    }
    host.storageFolder = storage.Path();
    host.localeName = "fr-FR";
    Start();
    EXPECT_EQ(Localization::CurrentLanguageCode(), "de");
    EXPECT_FALSE(UrlPolicy::DeadLinksEnabled());
    UrlPolicy::SetDeadLinksEnabled(true);
    EXPECT_EQ(host.localeQueries, 0);  // a stored language needs no locale
    app->Frame();
    app->Frame();
    // Battery saver on, no movie: capped at 30; vertical sync off.
    EXPECT_EQ(host.caps, std::vector<float>{30.0f});
    EXPECT_EQ(host.vsyncs, std::vector<bool>{false});
}

TEST(AppLanguage, WithoutAStoredLanguageTheHostLocaleDecides) {
    const struct {
        const char* locale;
        const char* code;
    } cases[] = {{"de-AT", "de"}, {"PT_br", "pt"}, {"sr_Latn_RS", "bs"}, {"hr-HR", "bs"}, {"cnr", "bs"},
                 {"ja-JP", "en"}, {"", "en"}, {"es", "es"}};
    TempDir storage;  // an empty settings store
    for (const auto& c : cases) {
        FakeHost fresh;
        fresh.storageFolder = storage.Path();
        fresh.localeName = c.locale;
        VorbelinApp each;
        each.Initialize(fresh, {});
        EXPECT_EQ(Localization::CurrentLanguageCode(), c.code) << c.locale;
        EXPECT_EQ(fresh.localeQueries, 1);
        each.Shutdown();
    }
}

TEST_F(App, NothingIsWrittenOutsideTheStorageFolder) {
    TempDir storage;
    TempDir work;
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(work.Path());
    host.storageFolder = storage.Path();
    TempFile movie(QuarterMovie(320, 240, 30));
    Start({"-swf", movie.Path()});
    for (int i = 0; i < 5; ++i) {
        host.time += 0.05;
        app->HandleEvent(Key(i % 2 ? Kind::KeyUp : Kind::KeyDown, "F3"));
        app->Frame();
        app->AfterPresent();
    }
    app->Shutdown();
    app.reset();
    std::filesystem::current_path(before);
    EXPECT_TRUE(work.Contents().empty()) << ::testing::PrintToString(work.Contents());
    EXPECT_EQ(storage.Contents(), std::vector<std::string>{"PlayerPrefs.txt"});
    EXPECT_TRUE(host.writes.empty());
}

// A mounted folder that keeps nothing and notes, for each saved file, whether the host
// and the player were still there when the writer thread wrote it.
class SaveWatchFolder : public IMountedFolder {
public:
    static SaveWatchFolder* active;
    static IMountedFolder* Provide() { return active; }

    App* fixture = nullptr;
    std::mutex mutex;
    std::vector<std::string> saved;
    bool hostPublished = true;
    bool playerAlive = true;

    void GetRoot(std::string& root) override { root = "/mounted"; }
    bool Stat(const std::string&, MountedEntry&) override { return false; }
    bool ReadAll(const std::string&, uint64_t, std::vector<uint8_t>&) override { return false; }
    bool WriteAll(const std::string&, const uint8_t*, size_t) override { return true; }
    bool Delete(const std::string&) override { return true; }
    bool CreateDirectory(const std::string&) override { return true; }
    bool Move(const std::string&, const std::string& target) override;
    void List(std::vector<MountedEntry>&, const std::string&, bool) override {}
};
SaveWatchFolder* SaveWatchFolder::active = nullptr;

TEST_F(App, ShutDownWritesQueuedSharedObjectsBeforeTheHostAndPlayerGo) {
    Start();
    SaveWatchFolder folder;
    SaveWatchFolder::active = &folder;
    File::SetMountedFolderProvider(&SaveWatchFolder::Provide);
    folder.fixture = this;
    auto value = Script::PersistedValue::NewObject();
    value->members->Set(u"slot", Script::PersistedValue::FromNumber(3));
    ASSERT_TRUE(SharedObjectStore::Flush("/mounted/game", u"slot", value, nullptr, false));
    app->Shutdown();
    {
        std::lock_guard<std::mutex> hold(folder.mutex);
        EXPECT_EQ(folder.saved, std::vector<std::string>{"game/slot.sol"});
        EXPECT_TRUE(folder.hostPublished);
        EXPECT_TRUE(folder.playerAlive);
    }
    File::SetMountedFolderProvider(nullptr);
    SaveWatchFolder::active = nullptr;

    // Everything the application handed out is taken back.
    EXPECT_EQ(Platform::CurrentHost, nullptr);
    EXPECT_EQ(app->Player(), nullptr);
    EXPECT_EQ(app->KeyState(), nullptr);
    EXPECT_EQ(app->Overlay(), nullptr);
    EXPECT_EQ(app->RootCallbackId(), -1);
    EXPECT_FALSE(Application::HasQuitHook());
    app.reset();
}

bool SaveWatchFolder::Move(const std::string&, const std::string& target) {
    std::lock_guard<std::mutex> hold(mutex);
    saved.push_back(target);
    hostPublished = hostPublished && Platform::CurrentHost != nullptr;
    playerAlive = playerAlive && fixture != nullptr && fixture->PlayerAlive();
    return true;
}

TEST_F(App, MinimisingWaitsForQueuedSharedObjects) {
    Start();
    TempDir saves;
    auto value = Script::PersistedValue::NewObject();
    value->members->Set(u"level", Script::PersistedValue::FromNumber(7));
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(SharedObjectStore::Flush(saves.Path(), Utf8ToUtf16FromString(std::to_string(i)), value, nullptr,
                                             false));
    }
    Event minimized;
    minimized.kind = Kind::Minimized;
    app->HandleEvent(minimized);
    EXPECT_EQ(saves.Contents(), (std::vector<std::string>{"0.sol", "1.sol", "2.sol", "3.sol", "4.sol"}));
}

TEST(AppAudio, RenderAudioMixesThePlayingSourcesAtTheHostRate) {
    FakeHost host;
    host.audioRate = 44100;
    VorbelinApp app;
    app.Initialize(host, {});
    EXPECT_EQ(AudioMixer::Instance().GetOutputSampleRate(), 44100);

    std::vector<float> samples(2 * 4410, 0.5f);
    auto clip = AudioClip::CreateFromFloat("tone", samples, 2, 44100);
    auto object = GameObject::Create("speaker");
    auto source = GameObject::AddAudioSource(object);
    source->SetClip(clip);
    source->Play();
    std::vector<float> buffer(2 * 256 + 2, 7.0f);
    app.RenderAudio(buffer.data(), 256);
    float loudest = 0;
    for (size_t i = 0; i < 2 * 256; ++i) loudest = std::max(loudest, std::fabs(buffer[i]));
    EXPECT_GT(loudest, 0.1f);
    EXPECT_EQ(buffer[512], 7.0f);  // nothing beyond the frames asked for
    EXPECT_EQ(buffer[513], 7.0f);

    source->Stop();
    app.RenderAudio(buffer.data(), 256);
    for (size_t i = 0; i < 2 * 256; ++i) ASSERT_EQ(buffer[i], 0.0f) << i;
    object->Destroy();
    app.Shutdown();
}

TEST_F(App, IdleWorkIsOfferedOnlyOnceThirtyIntervalsAreMeasured) {
    Start();
    for (int i = 0; i < 30; ++i) {
        app->Frame();
        app->AfterPresent();
        // The 30th frame records the 29th interval: one slot is still unmeasured.
        EXPECT_EQ(app->LastIdleWorkSpareNs(), 0) << i;
    }
}

}  // namespace
