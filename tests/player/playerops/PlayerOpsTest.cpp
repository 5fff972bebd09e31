// The small player operations the application calls around its frame: deferred actions,
// the heap's pacing step, idle work, letting go of input and dropped files.

#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/crash/MonotonicClock.h"
#include "display/movieclip/MovieClip.h"
#include "base/gc/GcHeap.h"
#include "input/SwfInputManager.h"
#include "player/services/SwfMovieContext.h"
#include "swf/SwfMovie.h"
#include "swf/sprite/SwfSpriteCharacter.h"
#include "render/cache/SwfMeshCache.h"
#include "tests/player/controller/PlayerFixtures.h"
#include "tests/player/moviecontext/ShapeMovies.h"

namespace {

using PlayerTest::MovieBytes;

// The shell of the fixtures, also telling whether a session record is being made and
// which collection markers went into it.
class RecordShell : public PlayerTest::RecordingShell {
public:
    bool recording = false;
    int markers = 0;
    bool IsSessionRecording() override { return recording; }
    void RecordGarbageCollectionMarker() override { ++markers; }
};

// A host that remembers the pointer-lock requests.
class LockHost : public PlayerTest::ClockHost {
public:
    std::vector<bool> lockRequests;
    void SetPointerLock(bool locked) override { lockRequests.push_back(locked); }
};

class PlayerOps : public ::testing::Test {
protected:
    explicit PlayerOps(std::vector<std::string> arguments = {}) : player(&host, nullptr, std::move(arguments)) {
        player.SetShell(&shell);
        rootCallback = GcHeap::Instance().AddRootCallback([this](GcTracer& tracer) { player.TraceRoots(tracer); });
    }
    ~PlayerOps() override {
        player.Deactivate();
        player.Teardown();
        GcHeap::Instance().RemoveRootCallback(rootCallback);
    }

    RecordShell shell;
    LockHost host;
    SWFPlayer player;
    int32_t rootCallback = 0;
};

// ---- deferred actions ----

TEST_F(PlayerOps, DeferredActionsRunOnceEachInQueueOrder) {
    std::vector<std::string> ran;
    player.DeferAction([&] { ran.push_back("a"); });
    player.DeferAction(nullptr);
    player.DeferAction([&] { ran.push_back("b"); });

    player.RunDeferredActions();
    player.RunDeferredActions();

    EXPECT_EQ(ran, (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(player.deferredActions.empty());
}

TEST_F(PlayerOps, ActionsQueuedWhileRunningWaitForTheNextCall) {
    std::vector<std::string> ran;
    player.DeferAction([&] {
        ran.push_back("first");
        player.DeferAction([&] { ran.push_back("queued by first"); });
    });
    player.DeferAction([&] { ran.push_back("second"); });

    player.RunDeferredActions();
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "second"}));

    player.RunDeferredActions();
    player.RunDeferredActions();
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "second", "queued by first"}));
}

TEST_F(PlayerOps, AFailingActionDoesNotCostTheOthersTheirTurn) {
    int after = 0;
    player.DeferAction([] { throw std::runtime_error("broken action"); });
    player.DeferAction([&] { ++after; });

    EXPECT_NO_THROW(player.RunDeferredActions());
    EXPECT_EQ(after, 1);
    EXPECT_TRUE(player.deferredActions.empty());
}

TEST_F(PlayerOps, AnyThrownValueIsReportedOnceWithTheLogPrefixAndTheRestStillRun) {
    std::vector<int> ran;
    player.DeferAction([&] {
        ran.push_back(1);
        throw std::runtime_error("broken action");
    });
    player.DeferAction([&] {
        ran.push_back(2);
        throw 2;
    });
    player.DeferAction([&] { ran.push_back(3); });

    testing::internal::CaptureStderr();
    EXPECT_NO_THROW(player.RunDeferredActions());
    const std::string log = testing::internal::GetCapturedStderr();

    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(log,
              "[Vorbelin] warning: A deferred player action failed: broken action\n"
              "[Vorbelin] warning: A deferred player action failed: unknown exception\n");
    EXPECT_TRUE(player.deferredActions.empty());
}

// ---- garbage collection step ----

TEST_F(PlayerOps, TheCollectionStepCollectsWhenThePacingSaysSoAndMarksARecord) {
    GcHeap& heap = GcHeap::Instance();
    player.CollectGarbageStep(true);  // settles whatever earlier tests left due

    heap.RequestCollection();
    EXPECT_FALSE(player.CollectGarbageStep(false)) << "a stalled frame waits before collecting";
    EXPECT_TRUE(player.CollectGarbageStep(true));
    EXPECT_EQ(shell.markers, 0) << "no record is being made";
    EXPECT_FALSE(player.CollectGarbageStep(true)) << "nothing is due right after a collection";

    shell.recording = true;
    heap.RequestCollection();
    EXPECT_TRUE(player.CollectGarbageStep(true));
    EXPECT_EQ(shell.markers, 1);
    EXPECT_FALSE(player.CollectGarbageStep(true));
    EXPECT_EQ(shell.markers, 1) << "only a step that collected is marked";
}

// ---- idle work ----

// A movie with two sprites that no frame places, so only parse-ahead parses them.
PlayerTest::Bytes MovieWithUnplacedSprites() {
    TestSwf::SwfBuilder builder;
    builder.Version(8).FrameSizePixels(100, 100).FrameRate(24);
    TestSwf::TagStream& tags = builder.Tags();
    TestSwf::TagStream body;
    body.ShowFrame().ShowFrame().End();
    tags.DefineSprite(10, body);
    tags.DefineSprite(11, body);
    tags.ShowFrame();
    tags.End();
    return std::make_shared<const std::vector<uint8_t>>(builder.Build());
}

int PendingSprites(const SWFPlayer& player) {
    int pending = 0;
    for (SwfMovieContext* context : player.GetRuntime()->movies) {
        for (uint16_t id : {uint16_t{10}, uint16_t{11}}) {
            std::shared_ptr<SwfCharacter> character;
            if (!context->movie->characters.TryGetValue(id, character)) continue;
            auto sprite = std::dynamic_pointer_cast<SwfSpriteCharacter>(character);
            if (sprite && sprite->IsParsePending()) ++pending;
        }
    }
    return pending;
}

TEST_F(PlayerOps, IdleWorkParsesSpritesAheadOnlyWithinTheDeadline) {
    player.LoadBytes(MovieWithUnplacedSprites(), "sprites.swf");
    ASSERT_TRUE(player.HasMovie());
    ASSERT_EQ(PendingSprites(player), 2);

    player.RunIdleWork(MonotonicNanoseconds() - 1);
    EXPECT_EQ(PendingSprites(player), 2) << "a deadline already passed lends no time";

    player.RunIdleWork(MonotonicNanoseconds() + 60'000'000'000);
    EXPECT_EQ(PendingSprites(player), 0);
}

TEST_F(PlayerOps, IdleWorkPreparesAndBuildsTheShapesPlannedAhead) {
    player.LoadBytes(std::make_shared<const std::vector<uint8_t>>(
                         MovieContextTest::ShapesMovieBuilder({{3, 20}, {4, 40}}).Build()),
                     "shapes.swf");
    ASSERT_TRUE(player.HasMovie());
    Rendering::SwfMeshCache& cache = *player.GetRuntime()->movies.front()->meshCache;
    ASSERT_EQ(cache.preparationList.size(), 2u);

    player.RunIdleWork(MonotonicNanoseconds() - 1);
    EXPECT_EQ(cache.preparationList.size(), 2u) << "a deadline already passed lends no time";

    player.RunIdleWork(MonotonicNanoseconds() + 60'000'000'000);
    EXPECT_TRUE(cache.preparationList.empty());
    EXPECT_EQ(cache.builtCount, 2);
}

TEST_F(PlayerOps, IdleWorkWithoutAMovieLeavesTheNextMovieUntouched) {
    player.RunIdleWork(MonotonicNanoseconds() + 60'000'000'000);
    player.LoadBytes(MovieWithUnplacedSprites(), "sprites.swf");
    ASSERT_TRUE(player.HasMovie());
    EXPECT_EQ(PendingSprites(player), 2);
}

// ---- releasing input ----

TEST_F(PlayerOps, ReleasingInputLeavesPointerLockAndLetsHeldInputGo) {
    player.LoadBytes(MovieBytes(), "input.swf");
    SwfInputManager* input = player.GetInputManager();
    ASSERT_NE(input, nullptr);
    input->InjectKey(65, 0, true, 0);
    input->SetPointerButtons(1, 0, 0, SwfPointerSource::Injected, 1);
    input->pressTarget = player.GetRootClip();

    player.ReleaseInput();

    EXPECT_EQ(host.lockRequests, std::vector<bool>{false});
    EXPECT_FALSE(input->AnyKeyHeld());
    EXPECT_FALSE(input->IsButtonDown());
    EXPECT_EQ(input->pressTarget, nullptr);
}

TEST_F(PlayerOps, ReleasingInputWithoutAMovieStillLeavesPointerLock) {
    player.ReleaseInput();
    EXPECT_EQ(host.lockRequests, std::vector<bool>{false});
}

// ---- dropped files ----

class DroppedFiles : public PlayerOps {
protected:
    DroppedFiles() {
        folder = std::filesystem::temp_directory_path() /
                 ("vorbelin-playerops-" + std::to_string(static_cast<long long>(MonotonicNanoseconds())));
        std::filesystem::create_directories(folder);
        path = (folder / "dropped.swf").string();
        const PlayerTest::Bytes bytes = MovieBytes();
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes->data()),
                                                    static_cast<std::streamsize>(bytes->size()));
    }
    ~DroppedFiles() override {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    std::filesystem::path folder;
    std::string path;
};

TEST_F(DroppedFiles, OutsideWallpaperModeADropIsIgnored) {
    player.OpenDroppedFile(path);
    EXPECT_FALSE(player.HasMovie());
    EXPECT_TRUE(player.startupMoviePath.empty());
}

TEST_F(DroppedFiles, TheWallpaperTakesADroppedMovieAsItsNewMovie) {
    player.wallpaperMode = true;
    player.OpenDroppedFile("");
    EXPECT_FALSE(player.HasMovie()) << "an empty path opens nothing";

    player.OpenDroppedFile(path);
    EXPECT_TRUE(player.HasMovie());
    EXPECT_EQ(player.startupMoviePath, path);
}

class WallpaperStart : public PlayerOps {
protected:
    WallpaperStart() : PlayerOps({"-game", "-VORBELIN-Wallpaper"}) {}
};

TEST_F(WallpaperStart, TheWallpaperSwitchIsReadWithoutRegardToCase) {
    EXPECT_FALSE(player.wallpaperMode);
    player.Start();
    EXPECT_TRUE(player.wallpaperMode);
}

}  // namespace
