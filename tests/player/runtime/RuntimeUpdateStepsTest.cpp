// The steps of one runtime update around the frame loop: its profiling zone, the caret
// blink, the input manager's frame count, spare-time work, text-field relayouts, loaded
// bytes, host-state upkeep, the frames a replayed record dictates, and the recordable pause.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/core/Exception.h"
#include "base/core/PerfZone.h"
#include "base/gc/GcWeak.h"
#include "display/movieclip/MovieClip.h"
#include "display/stage/Stage.h"
#include "display/text/TextFieldObject.h"
#include "input/SwfInputManager.h"
#include "input/SwfRecordSession.h"
#include "media/SwfCaptureHub.h"
#include "player/controller/SwfRecordCallScope.h"
#include "player/services/SwfMovieContext.h"
#include "swf/SwfMovie.h"
#include "swf/sprite/SwfSpriteCharacter.h"
#include "tests/player/loading/LoadingFixtures.h"

namespace {

using Core::SwfRuntime;
using LoadingTest::LoadBytes;
using LoadingTest::MovieBytes;
using LoadingTest::MovieSpec;
using LoadingTest::TestClock;

constexpr int64_t Ms = 1'000'000;

class UpdateSteps : public ::testing::Test {
protected:
    void Load(const MovieSpec& spec = {}, bool withInput = false) {
        LoadBytes(*runtime, MovieBytes(spec), false, withInput);
    }

    TestClock clock;
    std::shared_ptr<SwfDiagnostics> diagnostics = std::make_shared<SwfDiagnostics>();
    GcRoot<SwfRuntime> runtime{GcNew<SwfRuntime>(diagnostics, std::make_shared<Avm2ExecutionOptions>())};
};

// ---- profiling zone ----

std::vector<std::string> zoneEvents;
void RecordZone(const char* name, bool begin) { zoneEvents.push_back(std::string(begin ? "+" : "-") + name); }

TEST_F(UpdateSteps, EveryUpdateRunsInsideTheRuntimeUpdateZoneEvenWhilePaused) {
    Load();
    zoneEvents.clear();
    PerfZone::SetHook(&RecordZone);
    runtime->Update(0.05f);
    runtime->SetPaused(true);
    runtime->Update(0.05f);
    PerfZone::SetHook(nullptr);
    std::vector<std::string> updateZones;
    for (const std::string& event : zoneEvents)
        if (event.find("Vorbelin.RuntimeUpdate") != std::string::npos) updateZones.push_back(event);
    EXPECT_EQ(updateZones, (std::vector<std::string>{"+Vorbelin.RuntimeUpdate", "-Vorbelin.RuntimeUpdate",
                                                     "+Vorbelin.RuntimeUpdate", "-Vorbelin.RuntimeUpdate"}));
}

// ---- caret blink ----

TEST_F(UpdateSteps, OnlyAFocusedInputFieldRedrawsWhenTheCaretBlinks) {
    Load();
    runtime->movieRunning = false;
    auto* field = GcNew<TextFieldObject>();
    runtime->stage->AddChild(field);
    struct Case {
        const char* name;
        bool focused;
        bool input;
        int64_t redraws;
    };
    // Steps of 0.3 s from a clock at 0: the caret hides at 0.6 and shows again at 1.2.
    for (const Case c : {Case{"focused input field", true, true, 2}, Case{"focused dynamic field", true, false, 0},
                         Case{"unfocused input field", false, true, 0}}) {
        runtime->caretClock = 0.0;
        field->input = c.input ? 1 : 0;
        runtime->stage->SetFocus(c.focused ? field : nullptr, true);
        const int64_t before = runtime->stateVersion;
        for (int i = 0; i < 4; ++i) runtime->Update(0.3f);
        runtime->Update(0.0f);
        EXPECT_EQ(runtime->stateVersion - before, c.redraws) << c.name;
    }
}

TEST(UpdateStepsCaret, VisibleForTheFirstHalfOfEverySecondFromItsBase) {
    struct Case {
        double clock;
        double base;
        bool visible;
    };
    for (const Case c : {Case{0.0, 0.0, true}, Case{0.49, 0.0, true}, Case{0.5, 0.0, false}, Case{1.2, 0.0, true},
                         Case{1.2, 0.8, true}, Case{1.4, 0.8, false}, Case{0.1, 0.3, false}})
        EXPECT_EQ(SwfRuntime::IsCaretVisible(c.clock, c.base), c.visible) << c.clock << " " << c.base;
}

// ---- input manager ----

TEST_F(UpdateSteps, TheInputManagerCountsUpdatesThatRanFrames) {
    Load({.frameRate = 25}, true);
    ASSERT_NE(runtime->input, nullptr);
    const uint64_t start = runtime->input->frameCounter;
    runtime->frameScheduler.maxTicks = 4;
    EXPECT_GE(runtime->Update(0.12f), 2);  // several frames count once
    EXPECT_EQ(runtime->input->frameCounter, start + 1);
    EXPECT_EQ(runtime->Update(0.0f), 0);
    EXPECT_EQ(runtime->input->frameCounter, start + 1);
}

// ---- spare-time work ----

struct DeadlineCase {
    const char* name;
    int32_t framesRun;
    bool movieRuns;
    double period;
    double progress;
    int64_t hostAgo;
    int64_t previousAgo;  // -1: no earlier update
    std::optional<int64_t> ahead;
};

TEST(UpdateStepsIdle, TheDeadlineStaysBetweenTheHostFrameAndTheNextMovieFrame) {
    const int64_t now = 5'000 * Ms;
    const DeadlineCase cases[] = {
        {"a far frame is capped at one 60 Hz host frame", 0, true, 1.0 / 24, 0.0, 0, -1, 16'666'666},
        {"3 ms before the next frame", 0, true, 1.0 / 60, 0.25, 0, -1, 12'500'000 - 3'000'000},
        {"a frame almost due still leaves 2 ms", 0, true, 1.0 / 24, 0.9, 0, -1, 2'000'000},
        {"the projected next host frame", 0, true, 1.0 / 24, 1.0, 1 * Ms, 11 * Ms, 9 * Ms - 3 * Ms},
        {"a stopped movie gets 2 ms", 0, false, 1.0 / 24, 0.0, 0, -1, 2'000'000},
        {"after frames, at most 2 ms", 2, true, 1.0 / 24, 0.0, 0, 40 * Ms, 2'000'000},
        {"after frames, a third of a period from the host stamp", 1, true, 1.0 / 24, 0.0, 12 * Ms, 40 * Ms,
         13'888'888 - 12'000'000},
        {"after frames, under half a millisecond left: none", 1, true, 1.0 / 24, 0.0, 13'500'000, 40 * Ms,
         std::nullopt},
    };
    for (const DeadlineCase& c : cases) {
        const int64_t host = now - c.hostAgo;
        const int64_t previous = c.previousAgo < 0 ? 0 : now - c.previousAgo;
        const std::optional<int64_t> deadline =
            SwfRuntime::IdleWorkDeadline(now, c.framesRun, c.movieRuns, c.period, c.progress, host, previous);
        ASSERT_EQ(deadline.has_value(), c.ahead.has_value()) << c.name;
        if (c.ahead) {
            EXPECT_NEAR(double(*deadline - now), double(*c.ahead), 1.0) << c.name;
        }
    }
}

// One frame, and a sprite that no frame places: it waits for spare time to be parsed.
std::vector<uint8_t> MovieWithUnplacedSprite() {
    TestSwf::SwfBuilder builder;
    builder.Version(10).FrameSizePixels(550, 400).FrameRate(24);
    TestSwf::TagStream& tags = builder.Tags();
    tags.DefineShape(1, {0, 200, 0, 200}, {255, 0, 0, 255});
    TestSwf::TagStream body;
    body.PlaceObject2(TestSwf::Place{.depth = 1, .characterId = 1});
    body.ShowFrame().End();
    tags.DefineSprite(50, body);
    tags.ShowFrame();
    tags.End();
    return builder.Build();
}

TEST_F(UpdateSteps, SpareTimeParsesSpritesAheadExceptInAWorker) {
    for (const bool worker : {false, true}) {
        LoadBytes(*runtime, MovieWithUnplacedSprite());
        runtime->isWorker = worker;
        auto sprite = std::dynamic_pointer_cast<SwfSpriteCharacter>(runtime->rootMovie->GetCharacter(50));
        ASSERT_TRUE(sprite && sprite->IsParsePending());
        runtime->Update(0.0f);
        EXPECT_EQ(sprite->IsParsePending(), worker) << "worker " << worker;
        EXPECT_EQ(runtime->movies.front()->parseAhead.started, !worker) << "worker " << worker;
        runtime->isWorker = false;
    }
}

// ---- surroundings ----

struct ArtLayer {
    TestSwf::Rect bounds;
    int32_t alpha = 256;  // of 256
};

// A 550x400 movie of one frame whose layers are solid rectangles, bottom first.
std::vector<uint8_t> MovieWithArt(const std::vector<ArtLayer>& layers) {
    TestSwf::SwfBuilder builder;
    builder.Version(10).FrameSizePixels(550, 400).FrameRate(24);
    TestSwf::TagStream& tags = builder.Tags();
    uint16_t depth = 1;
    for (const ArtLayer& layer : layers) {
        tags.DefineShape(depth, layer.bounds, {0, 90, 0, 255});
        TestSwf::Place place{.depth = depth, .characterId = depth};
        if (layer.alpha != 256) place.colorTransform = TestSwf::ColorTransform{.hasMult = true, .mult = {256, 256, 256, layer.alpha}};
        tags.PlaceObject2(place);
        ++depth;
    }
    tags.ShowFrame();
    tags.End();
    return builder.Build();
}

// The stage is 0..11000 x 0..8000 twips; a window twice as wide shows a bar of half a
// stage width on each side.
const TestSwf::Rect BeyondBothSides{-11000, 22000, 0, 8000};
const TestSwf::Rect HalfWayIntoTheBars{-2750, 13750, 0, 8000};

class Surroundings : public UpdateSteps {
protected:
    void Show(const std::vector<ArtLayer>& layers, float windowWidth = 1100, int32_t scaleMode = Stage::ScaleShowAll) {
        // The measurement history belongs to the runtime: each case starts a new one.
        runtime->Shutdown();
        runtime.Reset(GcNew<SwfRuntime>(diagnostics, std::make_shared<Avm2ExecutionOptions>()));
        LoadBytes(*runtime, MovieWithArt(layers));
        runtime->Update(0.05f);  // places the art
        runtime->movieRunning = false;
        Stage* stage = runtime->stage;
        stage->overrideActive = 1;
        stage->overrideScaleMode = scaleMode;
        stage->SetViewportSize(windowWidth, 400);
    }
    bool BarsOff() const { return runtime->stage->letterboxOff != 0; }
};

TEST_F(Surroundings, OpaqueArtBeyondBothSidesTurnsTheBarsOffAtTheSecondMeasurement) {
    Show({{BeyondBothSides}});
    runtime->Update(0.0f);  // the first update measures at once
    EXPECT_FALSE(BarsOff());
    EXPECT_EQ(runtime->surroundingsState.bars.size(), 2u);
    EXPECT_FLOAT_EQ(runtime->surroundingsState.coveredShare, 1.0f);
    runtime->Update(0.25f);
    EXPECT_FALSE(BarsOff()) << "half a second has not passed";
    runtime->Update(0.25f);
    EXPECT_TRUE(BarsOff());
}

TEST_F(Surroundings, BarsStayUnlessOpaqueArtSpansThem) {
    struct Case {
        const char* name;
        std::vector<ArtLayer> layers;
        float windowWidth;
        int32_t scaleMode;
        bool barsOff;
    };
    const Case cases[] = {
        {"opaque art", {{BeyondBothSides}}, 1100, Stage::ScaleShowAll, true},
        {"art half way into the bars", {{HalfWayIntoTheBars}}, 1100, Stage::ScaleShowAll, false},
        {"translucent art", {{BeyondBothSides, 230}}, 1100, Stage::ScaleShowAll, false},
        {"opaque art below translucent art", {{BeyondBothSides}, {BeyondBothSides, 230}}, 1100, Stage::ScaleShowAll,
         true},
        {"no bars", {{BeyondBothSides}}, 550, Stage::ScaleShowAll, false},
        {"exact fit", {{BeyondBothSides}}, 1100, Stage::ScaleExactFit, false},
        {"no scale", {{BeyondBothSides}}, 1100, Stage::ScaleNoScale, true},
    };
    for (const Case& c : cases) {
        Show(c.layers, c.windowWidth, c.scaleMode);
        for (int i = 0; i < 4; ++i) runtime->Update(0.5f);
        EXPECT_EQ(BarsOff(), c.barsOff) << c.name;
    }
}

TEST_F(Surroundings, EachLaterDecisionNeedsTwiceTheAgreement) {
    Show({{BeyondBothSides}});
    ASSERT_FALSE(runtime->rootClip->Children().empty());
    DisplayObject* art = runtime->rootClip->Children().front();
    // Measurements, half a second apart, until the flag turns.
    const auto measurementsUntil = [&](bool off) {
        for (int n = 1; n <= 40; ++n) {
            runtime->UpdateSurroundings(0.5f);
            if (BarsOff() == off) return n;
        }
        return -1;
    };
    EXPECT_EQ(measurementsUntil(true), 2);
    art->SetVisible(false);
    EXPECT_EQ(measurementsUntil(false), 2);
    EXPECT_EQ(runtime->surroundingsState.damping, 1);
    art->SetVisible(true);
    EXPECT_EQ(measurementsUntil(true), 4);
    EXPECT_EQ(runtime->surroundingsState.damping, 2);
    // Thirty seconds of agreement relax it by one.
    for (int i = 0; i < 60; ++i) runtime->UpdateSurroundings(0.5f);
    EXPECT_EQ(runtime->surroundingsState.damping, 1);
}

// ---- text-field relayouts ----

class CountingField : public TextFieldObject {
public:
    void InvalidateLayout() override { ++invalidations; }
    void CommitLayout() override {
        ++layouts;
        if (askAgain) {
            askAgain = false;
            RequestRelayout(this);
        }
    }
    int invalidations = 0;
    int layouts = 0;
    bool askAgain = false;
};

TEST_F(UpdateSteps, RelayoutsAskedForByOtherThreadsRunOnceAtTheNextUpdate) {
    GcRoot<CountingField> field{GcNew<CountingField>()};
    std::thread([&] {
        TextFieldObject::RequestRelayout(field.Get());
        TextFieldObject::RequestRelayout(field.Get());
    }).join();
    EXPECT_EQ(field->layouts, 0);
    runtime->Update(0.0f);
    EXPECT_EQ(field->invalidations, 1);
    EXPECT_EQ(field->layouts, 1);
    runtime->Update(0.0f);
    EXPECT_EQ(field->layouts, 1);

    field->askAgain = true;
    TextFieldObject::RequestRelayout(field.Get());
    runtime->Update(0.0f);
    EXPECT_EQ(field->layouts, 2) << "a layout that asks again waits for the next update";
    runtime->Update(0.0f);
    EXPECT_EQ(field->layouts, 3);
}

TEST_F(UpdateSteps, AFieldCollectedWhileQueuedLeavesTheRelayoutQueue) {
    GcWeak<CountingField> doomed{GcNew<CountingField>()};
    TextFieldObject::RequestRelayout(doomed.Get());
    LoadingTest::CollectAll();
    ASSERT_FALSE(doomed) << "nothing holds the field";
    GcRoot<CountingField> survivor{GcNew<CountingField>()};
    TextFieldObject::RequestRelayout(survivor.Get());
    runtime->Update(0.0f);
    EXPECT_EQ(survivor->layouts, 1);
}

// ---- loaded bytes ----

TEST_F(UpdateSteps, LoadedBytesGoToTheLoaderOnStageTargetsFirstAndOnlyOnce) {
    Load();
    runtime->movieRunning = false;
    GcRoot<MovieClip> detachedA{runtime->CreateScriptClip()};
    GcRoot<MovieClip> detachedB{runtime->CreateScriptClip()};
    DisplayObject* onStage = runtime->rootClip;
    auto bytes = std::make_shared<const std::vector<uint8_t>>(std::vector<uint8_t>{1, 2, 3});
    auto empty = std::make_shared<const std::vector<uint8_t>>();

    std::vector<DisplayObject*> loaded;
    bool queueAnother = true;
    runtime->nestedBytesLoader = [&](DisplayObject* target, const SwfRuntime::Bytes& data, Avm2Object*) {
        loaded.push_back(target);
        EXPECT_EQ(data, bytes);
        // Queued meanwhile: waits for the next update.
        if (std::exchange(queueAnother, false)) runtime->pendingContentLoads.push_back({detachedB.Get(), bytes, nullptr});
        return true;
    };
    runtime->pendingContentLoads = {{detachedA.Get(), bytes, nullptr},
                                    {onStage, bytes, nullptr},
                                    {nullptr, bytes, nullptr},
                                    {detachedB.Get(), bytes, nullptr},
                                    {runtime->stage, empty, nullptr},
                                    {runtime->stage, bytes, nullptr}};
    const int64_t before = runtime->stateVersion;
    runtime->Update(0.0f);
    EXPECT_EQ(loaded, (std::vector<DisplayObject*>{onStage, runtime->stage, detachedA.Get(), detachedB.Get()}));
    EXPECT_EQ(runtime->stateVersion - before, 1);
    ASSERT_EQ(runtime->pendingContentLoads.size(), 1u);

    loaded.clear();
    runtime->Update(0.0f);
    EXPECT_EQ(loaded, (std::vector<DisplayObject*>{detachedB.Get()}));
    EXPECT_TRUE(runtime->pendingContentLoads.empty());
}

// ---- host-state upkeep ----

TEST_F(UpdateSteps, MenuActionsRunSixteenPerUpdateAndAFailureIsReported) {
    std::vector<int> ran;
    for (int i = 0; i < 20; ++i)
        runtime->pendingMenuActions.push_back([&ran, i] {
            ran.push_back(i);
            if (i == 2) throw InvalidOperationException("boom");
        });
    const int64_t before = runtime->stateVersion;
    runtime->Update(0.0f);
    ASSERT_EQ(ran.size(), 16u);
    EXPECT_EQ(runtime->stateVersion - before, 16) << "a redraw after each, the failed one too";
    EXPECT_EQ(diagnostics->IssueCount(SwfDiagnostics::Category::Input,
                                      "Context menu item failed: InvalidOperationException: boom"),
              1);
    runtime->Update(0.0f);
    ASSERT_EQ(ran.size(), 20u);
    EXPECT_EQ(ran.back(), 19);
}

TEST_F(UpdateSteps, CaptureAccessChangesAndActivationAreHandedOnOncePerChange) {
    std::vector<SwfCaptureHub::Access> heard;
    runtime->captureHub->statusListeners.push_back([&](SwfCaptureHub::Access access) { heard.push_back(access); });
    runtime->captureHub->access = SwfCaptureHub::Access::Granted;
    runtime->activationKnown = true;
    runtime->activationLatest = true;
    runtime->Update(0.0f);
    runtime->Update(0.0f);
    EXPECT_EQ(heard, (std::vector<SwfCaptureHub::Access>{SwfCaptureHub::Access::Granted}));
    EXPECT_TRUE(runtime->activationDelivered);
}

// ---- input records ----

class UpdateStepsRecord : public UpdateSteps {
protected:
    ~UpdateStepsRecord() override {
        SwfRecordSession::Stop();
        SwfRecordCallScope::TakeCallStream();
    }
    // A record whose network side holds `updates` quiet drains, each also taking an empty
    // batch of AVM1 callbacks.
    static SwfRecord QuietRecord(int updates) {
        SwfRecord record;
        record.httpSteps.assign(static_cast<size_t>(updates), std::vector<uint8_t>{0});
        record.networkReplies.assign(static_cast<size_t>(updates), 0);
        record.readyCounts.assign(static_cast<size_t>(updates), 0);
        return record;
    }
};

TEST_F(UpdateStepsRecord, AReplayedUpdateRunsExactlyTheRecordedFrames) {
    Load();
    SwfRecordSession::StartReplay(QuietRecord(4));
    for (const int32_t recorded : {2, 0, 3}) {
        SwfRecordSession::SetFramesToRun(recorded);
        // No time passes: the scheduler alone would grant nothing.
        EXPECT_EQ(runtime->Update(0.0f), recorded);
        SwfRecordSession::SetFramesToRun(-1);
    }
    EXPECT_FALSE(SwfRecordSession::HasLeftRecording());
    EXPECT_EQ(runtime->Update(0.0f), 0) << "outside a replayed update the scheduler decides";
}

TEST_F(UpdateStepsRecord, ADifferentFrameCountLeavesTheRecordWithOneReport) {
    SwfRecordSession::StartReplay(QuietRecord(1));
    testing::internal::CaptureStderr();
    SwfRuntime::CheckReplayedFrames(2, 2);
    SwfRuntime::CheckReplayedFrames(3, -1);
    EXPECT_FALSE(SwfRecordSession::HasLeftRecording());
    SwfRuntime::CheckReplayedFrames(1, 2);
    SwfRuntime::CheckReplayedFrames(5, 2);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(SwfRecordSession::LeftRecordingReason(), "the movie ran 1 frames, the record 2");
    EXPECT_NE(log.find("[Vorbelin record] Playback left the recording at step 0: the movie ran 1 frames, the record 2"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("ran 5"), std::string::npos) << "only the first report is logged";
    EXPECT_EQ(SwfRecordSession::GetExpectedFrames(), -1) << "a record left behind dictates nothing";
}

TEST_F(UpdateStepsRecord, PausingIsRecordedAndIgnoredLiveDuringAReplay) {
    Load();
    SwfRecordCallScope::TakeCallStream();
    SwfRecordSession::StartRecording();
    runtime->SetPaused(true);
    runtime->SetPaused(false);
    EXPECT_EQ(SwfRecordCallScope::TakeCallStream(), (std::vector<uint8_t>{8, 6, 1, 8, 6, 0}));
    EXPECT_FALSE(runtime->halted);

    SwfRecordSession::StartReplay(QuietRecord(1));
    runtime->SetPaused(true);
    EXPECT_FALSE(runtime->halted) << "the live call waits for the recorded one";
    SwfRecordCallScope::PerformReplayed([this] { runtime->SetPaused(true); });
    EXPECT_TRUE(runtime->halted);
    EXPECT_TRUE(SwfRecordCallScope::TakeCallStream().empty());
}

}  // namespace
