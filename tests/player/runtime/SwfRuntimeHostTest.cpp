// What the runtime answers as the display list's host: loading a movie into a stage and a
// root clip, building placed characters, the AVM1 execution list, frame actions and
// player warnings.

#include <gtest/gtest.h>

#include "avm1/interpreter/Avm1Interpreter.h"
#include "display/movieclip/MovieClip.h"
#include "display/shape/ShapeObject.h"
#include "display/stage/Stage.h"
#include "player/services/SwfMovieContext.h"
#include "tests/player/runtime/RuntimeFixtures.h"

namespace {

using namespace RuntimeTest;
using Core::SwfRuntime;

TEST(SwfRuntimeHost, LoadPutsTheRootClipOnAStageSizedAndTimedByTheMovie) {
    GcRoot<SwfRuntime> runtime = NewRuntime();
    int changes = 0;
    runtime->StateChanged.Add([&changes] { ++changes; });
    auto movie = TwoFrameMovie();
    runtime->Load(movie);

    ASSERT_NE(runtime->stage, nullptr);
    ASSERT_NE(runtime->rootClip, nullptr);
    EXPECT_EQ(runtime->rootMovie, movie);
    EXPECT_EQ(runtime->stage->frameRect.xMax - runtime->stage->frameRect.xMin, 550 * 20);
    EXPECT_EQ(runtime->stage->frameRect.yMax - runtime->stage->frameRect.yMin, 400 * 20);
    EXPECT_DOUBLE_EQ(runtime->frameScheduler.frameRate, 24.0);
    EXPECT_EQ(runtime->stage->GetChildAtDepth(0), runtime->rootClip);
    ASSERT_EQ(runtime->movies.size(), 1u);
    EXPECT_EQ(runtime->movies[0]->contentClip, runtime->rootClip);
    EXPECT_EQ(runtime->rootClip->GetOwner(), static_cast<Display::IMovieClipHost*>(runtime->movies[0]));
    EXPECT_EQ(runtime->rootClip->GetTimeline(), movie->mainTimeline);
    EXPECT_TRUE(runtime->usesExecutionList);  // SWF 8 without AS3 code
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(runtime->stateVersion, 1);
}

TEST(SwfRuntimeHost, LoadRefusesANullMovieAndReplacesAHeldOne) {
    GcRoot<SwfRuntime> runtime = NewRuntime();
    EXPECT_THROW(runtime->Load(nullptr), ArgumentNullException);
    runtime->Load(TwoFrameMovie());
    auto second = TwoFrameMovie();
    runtime->Load(second);
    EXPECT_EQ(runtime->rootMovie, second);
    ASSERT_EQ(runtime->movies.size(), 1u);
    EXPECT_EQ(runtime->movies[0]->movie, second);
}

TEST(SwfRuntimeHost, PlacedCharactersAreBuiltFromTheirMovie) {
    GcRoot<SwfRuntime> runtime = NewRuntime();
    runtime->Load(TwoFrameMovie());
    runtime->rootClip->AdvanceFrame();

    auto* square = dynamic_cast<ShapeObject*>(runtime->rootClip->GetChildAtDepth(1));
    auto* sprite = dynamic_cast<MovieClip*>(runtime->rootClip->GetChildAtDepth(2));
    ASSERT_NE(square, nullptr);
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(square->characterId, Square);
    EXPECT_EQ(sprite->characterId, Sprite);
    EXPECT_EQ(sprite->GetOwner(), static_cast<Display::IMovieClipHost*>(runtime->movies[0]));
    EXPECT_EQ(sprite->GetTimeline()->frames.size(), 2u);

    // Frame 1 removes the square.
    runtime->rootClip->AdvanceFrame();
    EXPECT_EQ(runtime->rootClip->GetChildAtDepth(1), nullptr);
}

TEST(SwfRuntimeHost, CharactersThatCannotBePlacedAreReportedAndBuildNothing) {
    TestSwf::SwfBuilder builder;
    builder.Version(8);
    const std::vector<uint8_t> data{1, 2, 3};
    builder.Tags().DefineBinaryData(5, data).ShowFrame().End();
    GcRoot<SwfRuntime> runtime = NewRuntime();
    runtime->Load(Parse(builder));

    EXPECT_EQ(runtime->InstantiateFrom(runtime->movies[0], 5, runtime->rootClip, nullptr), nullptr);
    EXPECT_EQ(runtime->diagnostics->IssueCount(SwfDiagnostics::Category::Rendering,
                                                "Character 5 is a SwfBinaryDataCharacter, which cannot be placed."),
              1);
    // A null context means the root movie; the id is reported once.
    EXPECT_EQ(runtime->InstantiateFrom(nullptr, 5, nullptr, nullptr), nullptr);
    EXPECT_EQ(runtime->InstantiateExportedSymbol(u"Widget", nullptr, nullptr), nullptr);
    EXPECT_EQ(runtime->diagnostics->DistinctIssueCount(), 1);
    // An unknown id is reported as undefined.
    EXPECT_EQ(runtime->InstantiateFrom(runtime->movies[0], 99, nullptr, nullptr), nullptr);
    EXPECT_EQ(runtime->diagnostics->DistinctIssueCount(), 2);
}

TEST(SwfRuntimeHost, ExecutionListTakesEachClipOnceAtItsHead) {
    GcRoot<SwfRuntime> runtime = NewRuntime();
    runtime->avm1 = GcNew<Avm1Interpreter>();
    GcRoot<MovieClip> a(SwfRuntime::NewMovieClip(nullptr, nullptr));
    GcRoot<MovieClip> b(SwfRuntime::NewMovieClip(nullptr, nullptr));
    GcRoot<MovieClip> c(SwfRuntime::NewMovieClip(nullptr, nullptr));
    runtime->AddToExecutionList(a.Get());
    runtime->AddToExecutionList(b.Get());
    runtime->AddToExecutionList(a.Get());
    runtime->AddToExecutionList(c.Get());
    runtime->AddToExecutionList(nullptr);

    std::vector<MovieClip*> order;
    for (MovieClip* clip = runtime->avm1ExecutionListHead; clip; clip = clip->nextInExecutionList)
        order.push_back(clip);
    EXPECT_EQ(order, (std::vector<MovieClip*>{c.Get(), b.Get(), a.Get()}));
    EXPECT_TRUE(a->onExecutionList && b->onExecutionList && c->onExecutionList);
}

TEST(SwfRuntimeHost, FrameActionsQueueOneRecordPerBlockInOrder) {
    GcRoot<SwfRuntime> runtime = NewRuntime();
    GcRoot<MovieClip> clip(SwfRuntime::NewMovieClip(nullptr, nullptr));
    auto first = std::make_shared<const std::vector<uint8_t>>(std::vector<uint8_t>{0x07, 0x00});
    auto second = std::make_shared<const std::vector<uint8_t>>(std::vector<uint8_t>{0x06, 0x00});
    runtime->QueueFrameActions(clip.Get(), {first, second});

    ASSERT_EQ(runtime->actionQueue.size(), 2u);
    EXPECT_TRUE(runtime->initActionQueue.empty());
    EXPECT_TRUE(runtime->constructActionQueue.empty());
    const Core::SwfQueuedAction& a = runtime->actionQueue[0];
    const Core::SwfQueuedAction& b = runtime->actionQueue[1];
    EXPECT_EQ(a.kind, Core::SwfQueuedActionKind::FrameActions);
    EXPECT_EQ(a.clip, clip.Get());
    EXPECT_EQ(a.type, 0);
    EXPECT_EQ(a.extra, nullptr);
    EXPECT_EQ(a.actions, first);
    EXPECT_EQ(b.actions, second);
    EXPECT_EQ(b.sequence, a.sequence + 1);
    EXPECT_EQ(b.sequence, Core::SwfQueuedAction::CurrentSequence());
}

TEST(SwfRuntimeHost, PlayerWarningsAreReportedOnlyForMoviesBeforeVersion7) {
    struct Case {
        uint8_t version;
        int32_t reports;
    };
    for (const Case& c : {Case{6, 1}, Case{7, 0}, Case{10, 0}}) {
        SCOPED_TRACE(int(c.version));
        GcRoot<SwfRuntime> runtime = NewRuntime();
        runtime->Load(TwoFrameMovie(c.version));
        runtime->ReportPlayerWarning(u"Target not found");
        EXPECT_EQ(runtime->diagnostics->PlayerWarningCount(), c.reports);
    }
}

TEST(SwfRuntimeHost, StateChangesBumpTheVersionAndRaiseTheEvent) {
    GcRoot<SwfRuntime> runtime = NewRuntime();
    int raised = 0;
    runtime->StateChanged.Add([&raised] { ++raised; });
    runtime->NotifyStateChanged();
    runtime->NotifyStateChanged();
    EXPECT_EQ(runtime->stateVersion, 2);
    EXPECT_EQ(raised, 2);
}

TEST(SwfRuntimeHost, ShutdownDropsQueuedWorkWithoutRunningItAndLetsGoOfStageAndRoot) {
    GcRoot<SwfRuntime> runtime = NewRuntime();
    runtime->Load(TwoFrameMovie());
    bool ran = false;
    runtime->postActionCallbacks.push_back([&ran] { ran = true; });
    runtime->pendingMenuActions.push_back([&ran] { ran = true; });
    runtime->QueueFrameActions(runtime->rootClip, {std::make_shared<const std::vector<uint8_t>>()});

    runtime->Shutdown();
    EXPECT_FALSE(ran);
    EXPECT_TRUE(runtime->actionQueue.empty());
    EXPECT_TRUE(runtime->postActionCallbacks.empty());
    EXPECT_TRUE(runtime->pendingMenuActions.empty());
    EXPECT_EQ(runtime->stage, nullptr);
    EXPECT_EQ(runtime->rootClip, nullptr);
    EXPECT_EQ(runtime->Update(0.1f), 0);
}

}  // namespace
