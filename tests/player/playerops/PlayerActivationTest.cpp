// Window focus, minimising and shut-down reach the movie's input focus and its
// deactivation notice; idle memory release frees what dead bitmap surfaces held; the
// unload resets the renderer while the movie still exists and scrubs the deep-stack helpers.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/gc/GcHeap.h"
#include "base/threading/LargeStackRunner.h"
#include "display/bitmap/BitmapSurfaces.h"
#include "display/bitmap/SwfBitmapSurface.h"
#include "host/Event.h"
#include "input/SwfInputManager.h"
#include "input/system/InputSystem.h"
#include "player/diagnostics/SwfDiagnostics.h"
#include "tests/player/controller/PlayerFixtures.h"

namespace {

using PlayerTest::MovieBytes;

// The fixtures' shell, also remembering the touch-control switch.
class TouchShell : public PlayerTest::RecordingShell {
public:
    std::vector<bool> touchStates;
    void SetTouchControlsEnabled(bool enabled) override { touchStates.push_back(enabled); }
};

class PlayerActivation : public ::testing::Test {
protected:
    PlayerActivation() : player(nullptr, nullptr, {}) {
        InputSystem::ResetLiveSet();
        player.SetShell(&shell);
        rootCallback = GcHeap::Instance().AddRootCallback([this](GcTracer& tracer) { player.TraceRoots(tracer); });
    }
    ~PlayerActivation() override {
        player.Deactivate();
        player.Teardown();
        GcHeap::Instance().RemoveRootCallback(rootCallback);
        InputSystem::ResetLiveSet();
    }

    // Holds a key on the keyboard device and lets the movie read it.
    static void HoldKey(SwfInputManager& input, const char* name) {
        Platform::Event event;
        event.kind = Platform::EventKind::KeyDown;
        event.keyName = name;
        InputSystem::QueueEvent(event, 0.0);
        InputSystem::Update(0.0);
        input.Update();
    }

    // Loads the movie and activates the player with the window focused.
    SwfInputManager& LoadActive(const PlayerTest::Bytes& bytes = MovieBytes()) {
        player.LoadBytes(bytes, "focus.swf");
        player.Activate();
        SwfInputManager* input = player.GetInputManager();
        EXPECT_NE(input, nullptr);
        return *input;
    }

    TouchShell shell;
    SWFPlayer player;
    int32_t rootCallback = 0;
};

TEST_F(PlayerActivation, DeactivatingTakesTheFocusAndLetsHeldKeysGo) {
    SwfInputManager& input = LoadActive();
    ASSERT_TRUE(input.HasFocus());
    HoldKey(input, "ArrowLeft");
    ASSERT_TRUE(input.IsKeyDown(37));
    input.SetPointerButtons(1, 0, 0, SwfPointerSource::Mouse, 1);

    player.Deactivate();

    EXPECT_FALSE(input.HasFocus());
    EXPECT_FALSE(input.IsKeyDown(37));
    EXPECT_FALSE(input.IsButtonDown());
    EXPECT_FALSE(shell.touchStates.back());
}

TEST_F(PlayerActivation, ActivatingGivesTheFocusOnlyWhenTheWindowHasIt) {
    SwfInputManager& input = LoadActive();
    player.Deactivate();
    shell.focus = false;
    player.Activate();
    EXPECT_FALSE(input.HasFocus());

    shell.focus = true;
    player.Activate();
    EXPECT_TRUE(input.HasFocus());
}

TEST_F(PlayerActivation, WindowFocusReachesTheMovieOnlyWhileThePlayerIsActive) {
    SwfInputManager& input = LoadActive();
    ASSERT_TRUE(player.active);

    const struct {
        bool active;
        bool paused;
        bool focused;
        bool inputFocus;
        bool touch;
    } cases[] = {
        {true, false, false, false, false}, {true, false, true, true, true},     {true, true, true, true, false},
        {false, false, true, false, false}, {false, false, false, false, false},
    };
    for (const auto& c : cases) {
        player.active = c.active;
        player.paused = c.paused;
        player.OnFocusChanged(c.focused);
        EXPECT_EQ(input.HasFocus(), c.inputFocus) << c.active << c.paused << c.focused;
        EXPECT_EQ(shell.touchStates.back(), c.touch) << c.active << c.paused << c.focused;
    }
}

TEST_F(PlayerActivation, MinimisingTakesTheFocusAndRestoringWithFocusGivesItBack) {
    SwfInputManager& input = LoadActive();
    HoldKey(input, "ArrowRight");
    ASSERT_TRUE(input.IsKeyDown(39));

    player.OnMinimized(true);
    EXPECT_FALSE(input.HasFocus());
    EXPECT_FALSE(input.IsKeyDown(39));
    EXPECT_FALSE(shell.touchStates.back());

    shell.focus = false;
    player.OnMinimized(false);
    EXPECT_FALSE(input.HasFocus()) << "restored behind another window";

    shell.focus = true;
    player.OnMinimized(false);
    EXPECT_TRUE(input.HasFocus());
    EXPECT_TRUE(shell.touchStates.back());
}

TEST_F(PlayerActivation, FocusHooksWithoutAMovieDoNothing) {
    player.Activate();
    player.OnFocusChanged(false);
    player.OnMinimized(true);
    player.OnMinimized(false);
    player.Deactivate();
    EXPECT_EQ(player.GetInputManager(), nullptr);
}

TEST_F(PlayerActivation, MinimisingGivesTheMovieItsDeactivationNotice) {
    LoadActive();
    Core::SwfRuntime* runtime = player.GetRuntime();
    ASSERT_NE(runtime->avm1, nullptr);
    ASSERT_EQ(runtime->avm2, nullptr);
    int avm1Notices = 0;
    int avm2Notices = 0;
    runtime->avm1DeactivateHook = [&] { ++avm1Notices; };
    runtime->avm2DeactivateHook = [&] { ++avm2Notices; };

    player.OnMinimized(false);
    player.OnFocusChanged(false);
    EXPECT_EQ(avm1Notices, 0) << "only minimising notifies";

    player.OnMinimized(true);
    EXPECT_EQ(avm1Notices, 1);
    EXPECT_EQ(avm2Notices, 0) << "a movie without an AVM2 machine";
}

TEST_F(PlayerActivation, AFailingDeactivationNoticeIsReportedNotThrown) {
    LoadActive(PlayerTest::As3MovieBytes());
    Core::SwfRuntime* runtime = player.GetRuntime();
    ASSERT_NE(runtime->avm2, nullptr);
    runtime->avm2DeactivateHook = [] { throw std::runtime_error("save failed"); };

    EXPECT_NO_THROW(player.OnMinimized(true));

    ASSERT_NE(runtime->diagnostics, nullptr);
    EXPECT_EQ(
        runtime->diagnostics->IssueCount(SwfDiagnostics::Category::Avm2, "Deactivation failed: Exception: save failed"),
        1);
}

TEST_F(PlayerActivation, ReleasingIdleMemoryFreesWhatDeadSurfacesHeld) {
    const size_t before = BitmapSurfaces::TrackedCount();
    {
        auto surface = std::make_shared<SwfBitmapSurface>(8, 8, true, 0);
        surface->Track();
        ASSERT_EQ(BitmapSurfaces::TrackedCount(), before + 1);
    }

    player.ReleaseIdleMemory();

    EXPECT_LE(BitmapSurfaces::TrackedCount(), before);
    EXPECT_TRUE(GcHeap::Instance().IsCollectionRequested());
}

TEST_F(PlayerActivation, UnloadingAMovieLetsTheDeepStackHelperClearItsStack) {
    std::function<void()> deepCall = [] {};
    LargeStackRunner::Run(deepCall);
    player.LoadBytes(MovieBytes(), "deep.swf");
    const int64_t served = LargeStackRunner::JobsServed(1);

    player.UnloadMovie();

    EXPECT_EQ(LargeStackRunner::JobsServed(1), served + 1);
}

// Notes, in a log that outlives it, whether the movie still existed at each reset.
class WatchingRenderer : public PlayerTest::NullRenderer {
public:
    WatchingRenderer(SWFPlayer& player, std::shared_ptr<std::vector<bool>> log) : player(player), log(std::move(log)) {}
    void Dispose() override { log->push_back(player.GetRuntime() != nullptr); }
    SWFPlayer& player;
    std::shared_ptr<std::vector<bool>> log;
};

TEST_F(PlayerActivation, TheUnloadResetsTheRendererOnceWhileTheMovieStillExists) {
    player.LoadBytes(MovieBytes(), "renderer.swf");
    auto log = std::make_shared<std::vector<bool>>();
    player.renderer = std::make_unique<WatchingRenderer>(player, log);

    player.UnloadMovie();

    EXPECT_EQ(player.GetRenderer(), nullptr);
    EXPECT_EQ(*log, std::vector<bool>{true});
}

}  // namespace
