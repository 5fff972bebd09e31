// The per-movie context: creation, character lookup through imports, sprite clips, the
// host rules it decides itself (player warnings, execution list, frame order, stacked
// placement, init-action marks), its sound service and disposal, and sprite parse-ahead.

#include "player/services/SwfMovieContext.h"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "audio/SwfAudioManager.h"
#include "avm1/interpreter/Avm1Interpreter.h"
#include "avm2/Avm2Runtime.h"
#include "base/gc/GcRoot.h"
#include "base/gc/GcWeak.h"
#include "display/movieclip/MovieClip.h"
#include "swf/sprite/SwfSpriteCharacter.h"
#include "tests/player/runtime/RuntimeFixtures.h"

namespace {

using namespace RuntimeTest;

constexpr int32_t HighQuality = 2;

GcRoot<SwfMovieContext> NewContext(std::shared_ptr<SwfMovie> movie, int32_t index = 0,
                                   Core::SwfRuntime* runtime = nullptr) {
    return GcRoot<SwfMovieContext>(SwfMovieContext::Create(runtime, std::move(movie), index, HighQuality, nullptr));
}

int64_t Now() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// ---------------------------------------------------------------- creation

TEST(SwfMovieContext, CreationRegistersTakesConsecutiveSerialsAndListsTheSprites) {
    auto movie = TwoFrameMovie();
    auto diagnostics = std::make_shared<SwfDiagnostics>();
    GcRoot<SwfMovieContext> first(SwfMovieContext::Create(nullptr, movie, 0, HighQuality, diagnostics));
    GcRoot<SwfMovieContext> second(SwfMovieContext::Create(nullptr, movie, 5, 1, diagnostics));
    EXPECT_TRUE(first->IsRegistered());
    EXPECT_EQ(second->serial, first->serial + 1);
    EXPECT_EQ(second->movieIndex, 5);
    EXPECT_EQ(second->movieId, 5) << "the display list's name for the index";
    EXPECT_EQ(second->quality, 1);
    EXPECT_EQ(second->diagnostics, diagnostics);
    EXPECT_EQ(second->GetParsedMovie(), movie);
    EXPECT_EQ(second->symbolCacheImportStamp, -1);
    EXPECT_EQ(second->symbolCacheExportStamp, -1);

    ASSERT_EQ(first->spriteDefinitions.Count(), 1);
    const SwfMovieContext::SpriteDefinition* sprite = first->FindSpriteDefinition(Sprite);
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->characterId, Sprite);
    EXPECT_EQ(std::static_pointer_cast<SwfCharacter>(sprite->sprite), movie->GetCharacter(Sprite));
    EXPECT_EQ(first->FindSpriteDefinition(Square), nullptr);

    GcRoot<SwfMovieContext> empty = NewContext(nullptr);
    EXPECT_EQ(empty->spriteDefinitions.Count(), 0);
    EXPECT_EQ(empty->GetParsedMovie(), nullptr);
}

// ---------------------------------------------------------------- imports

class Imports : public testing::Test {
protected:
    // `library` defines the characters; `importer` and `middle` take them.
    std::shared_ptr<SwfMovie> libraryMovie = TwoFrameMovie();
    std::shared_ptr<SwfMovie> importerMovie = TwoFrameMovie();
    GcRoot<SwfMovieContext> library = NewContext(libraryMovie, 2);
    GcRoot<SwfMovieContext> middle = NewContext(TwoFrameMovie(), 1);
    GcRoot<SwfMovieContext> importer = NewContext(importerMovie, 0);
};

TEST_F(Imports, FindCharacterReportsTheOwnerAndIdOfAnImport) {
    importer->RegisterImport(50, library.Get(), Sprite, u"");
    SwfMovieContext* owner = nullptr;
    uint16_t ownerId = 0;
    ASSERT_TRUE(importer->FindCharacter(50, owner, ownerId));
    EXPECT_EQ(owner, library.Get());
    EXPECT_EQ(ownerId, Sprite);
    EXPECT_TRUE(importer->IsImportedId(50));

    owner = library.Get();
    ownerId = 9;
    EXPECT_FALSE(importer->FindCharacter(51, owner, ownerId));
    EXPECT_EQ(owner, nullptr);
    EXPECT_EQ(ownerId, 0);
}

TEST_F(Imports, ResolutionFollowsChainsAndFailsForMissingOrUnarrivedCharacters) {
    importer->RegisterImport(50, middle.Get(), 60, u"");
    middle->RegisterImport(60, library.Get(), Disc, u"");
    importer->RegisterImportName(70, u"notYetLoaded");
    importer->RegisterImport(80, library.Get(), 999, u"");

    const SwfResolvedCharacter chained = SwfMovieContext::Resolve(importer.Get(), 50);
    ASSERT_TRUE(chained.found);
    EXPECT_EQ(chained.owner, library.Get());
    EXPECT_EQ(chained.id, Disc);
    EXPECT_EQ(chained.character, libraryMovie->GetCharacter(Disc));

    const SwfResolvedCharacter own = SwfMovieContext::Resolve(importer.Get(), Square);
    ASSERT_TRUE(own.found);
    EXPECT_EQ(own.owner, importer.Get());
    EXPECT_EQ(own.character, importerMovie->GetCharacter(Square));

    EXPECT_FALSE(SwfMovieContext::Resolve(importer.Get(), 70).found) << "imported from a movie not loaded";
    EXPECT_FALSE(SwfMovieContext::Resolve(importer.Get(), 80).found) << "the library lacks the id";
    EXPECT_FALSE(SwfMovieContext::Resolve(importer.Get(), 123).found) << "defined nowhere";
    EXPECT_FALSE(SwfMovieContext::Resolve(nullptr, Square).found);

    // Removing the import leaves the id imported but unresolved.
    importer->RemoveImport(50);
    EXPECT_TRUE(importer->IsImportedId(50));
    EXPECT_FALSE(SwfMovieContext::Resolve(importer.Get(), 50).found);
}

TEST_F(Imports, ACycleAndAChainOfSixtyFiveRedirectsAreUnresolved) {
    importer->RegisterImport(50, middle.Get(), 60, u"");
    middle->RegisterImport(60, importer.Get(), 50, u"");
    EXPECT_FALSE(SwfMovieContext::Resolve(importer.Get(), 50).found);

    // contexts[0] -> contexts[1] -> ... each by one redirect; the last defines the square.
    for (int redirects : {64, 65}) {
        SCOPED_TRACE(redirects);
        std::vector<GcRoot<SwfMovieContext>> chain;
        for (int i = 0; i <= redirects; ++i) chain.push_back(NewContext(libraryMovie, i));
        for (int i = 0; i < redirects; ++i)
            chain[size_t(i)]->RegisterImport(400, chain[size_t(i) + 1].Get(), i + 1 == redirects ? Square : 400, u"");
        const SwfResolvedCharacter resolved = SwfMovieContext::Resolve(chain.front().Get(), 400);
        EXPECT_EQ(resolved.found, redirects == 64);
        if (resolved.found) {
            EXPECT_EQ(resolved.owner, chain.back().Get());
        }
    }
}

TEST_F(Imports, TheAssetsViewResolvesToTheDefiningMovie) {
    importer->RegisterImport(50, library.Get(), Disc, u"");
    IMovieAssets& assets = *importer.Get();
    std::shared_ptr<SwfCharacter> character;
    IMovieAssets* defining = nullptr;
    uint16_t definingId = 0;
    ASSERT_TRUE(assets.ResolveCharacter(50, character, defining, definingId));
    EXPECT_EQ(defining, static_cast<IMovieAssets*>(library.Get()));
    EXPECT_EQ(definingId, Disc);
    EXPECT_EQ(character, libraryMovie->GetCharacter(Disc));
    EXPECT_EQ(defining->GetParsedMovie(), libraryMovie);

    EXPECT_FALSE(assets.ResolveCharacter(77, character, defining, definingId));
    EXPECT_EQ(defining, nullptr);
    EXPECT_EQ(character, nullptr);
}

TEST_F(Imports, ImportNamesEnterTheMoviesNameTablesAndChangesBumpTheGeneration) {
    const int32_t start = SwfMovieContext::ImportGeneration();
    importer->RegisterImportName(70, u"laterLibraryClip");
    EXPECT_EQ(SwfMovieContext::ImportGeneration(), start) << "no source changed";
    importer->RegisterImport(50, library.Get(), Sprite, u"libraryClip");
    EXPECT_EQ(SwfMovieContext::ImportGeneration(), start + 1);
    importer->RemoveImport(50);
    EXPECT_EQ(SwfMovieContext::ImportGeneration(), start + 2);

    EXPECT_EQ(*importerMovie->exportIds.FindValue(u"libraryClip"), 50);
    EXPECT_EQ(*importerMovie->exportNames.FindValue(50), u"libraryClip");
    EXPECT_EQ(*importerMovie->exportIds.FindValue(u"laterLibraryClip"), 70);
    importer->RegisterImport(51, library.Get(), Sprite, u"");
    EXPECT_FALSE(importerMovie->exportNames.ContainsKey(51)) << "an empty name registers nothing";
}

TEST(SwfMovieContextLifetime, AnImportKeepsItsOwnerAliveUntilItIsRemoved) {
    GcRoot<SwfMovieContext> importer = NewContext(TwoFrameMovie());
    GcWeak<SwfMovieContext> library(SwfMovieContext::Create(nullptr, TwoFrameMovie(), 1, HighQuality, nullptr));
    importer->RegisterImport(50, library.Get(), Sprite, u"");
    CollectAll();
    ASSERT_TRUE(library);
    importer->RemoveImport(50);
    CollectAll();
    EXPECT_FALSE(library);
}

// ---------------------------------------------------------------- sprite clips

TEST(SwfMovieContext, SpriteClipsAreMadeForSpriteIdsWithAnOwner) {
    auto movie = TwoFrameMovie();
    GcRoot<SwfMovieContext> context = NewContext(movie);
    GcRoot<MovieClip> clip(context->CreateSpriteClip(Sprite, context.Get()));
    ASSERT_NE(clip.Get(), nullptr);
    EXPECT_TRUE(clip->IsRegistered());
    EXPECT_EQ(clip->characterId, Sprite);
    EXPECT_EQ(clip->GetOwner(), static_cast<Display::IMovieClipHost*>(context.Get()));
    EXPECT_EQ(clip->timeline->frames.size(), 2u) << "the sprite's timeline, parsed";

    EXPECT_EQ(context->CreateSpriteClip(Square, context.Get()), nullptr);
    EXPECT_EQ(context->CreateSpriteClip(Sprite, nullptr), nullptr);
    EXPECT_EQ(context->CreateSpriteClip(70000, context.Get()), nullptr);
}

// ---------------------------------------------------------------- host rules

class HostRules : public testing::Test {
protected:
    std::shared_ptr<SwfDiagnostics> diagnostics = std::make_shared<SwfDiagnostics>();
    GcRoot<Core::SwfRuntime> runtime = NewRuntime(diagnostics);
    std::vector<std::u16string> traced;

    void SetUp() override {
        diagnostics->traceSink = [this](const std::u16string& line) { traced.push_back(line); };
    }

    // A context for a movie of `version` (0: no header) inside the runtime.
    GcRoot<SwfMovieContext> ContextOf(int version, bool as3 = false) {
        auto movie = TwoFrameMovie(uint8_t(version ? version : 8));
        if (!version) movie->header = nullptr;
        movie->isActionScript3 = as3;
        return NewContext(movie, 1, runtime.Get());
    }
    void MainMovie(int version) {
        runtime->rootMovie = TwoFrameMovie(uint8_t(version ? version : 8));
        if (!version) runtime->rootMovie->header = nullptr;
    }
};

TEST_F(HostRules, PlayerWarningsReachTheDiagnosticsOnlyFromVersionSevenMoviesInAVersionSevenMain) {
    const struct {
        const char* name;
        int mainVersion;
        int clipVersion;
        bool as3;
        bool written;
    } cases[] = {
        {"a version 8 clip in a version 8 main movie", 8, 8, false, true},
        {"a version 7 clip in a version 7 main movie", 7, 7, false, true},
        {"a clip of an AS3 movie", 8, 9, true, false},
        {"a version 6 clip in a version 8 main movie", 8, 6, false, false},
        {"a version 8 clip in a version 6 main movie", 6, 8, false, false},
        {"a clip movie without header counts as version 7", 8, 0, false, true},
        {"a main movie without header counts as version 7", 0, 8, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        traced.clear();
        MainMovie(c.mainVersion);
        GcRoot<SwfMovieContext> context = ContextOf(c.clipVersion, c.as3);
        context->ReportPlayerWarning(u"Target not found");
        EXPECT_EQ(traced, c.written ? std::vector<std::u16string>{u"Target not found"} : std::vector<std::u16string>{});
    }
}

TEST_F(HostRules, TheExecutionListTakesEachClipOnceAtItsHeadOnlyUnderAnAvm1MachineAlone) {
    GcRoot<SwfMovieContext> context = ContextOf(8);
    GcRoot<MovieClip> first(GcNew<MovieClip>(context.Get(), nullptr));
    GcRoot<MovieClip> second(GcNew<MovieClip>(context.Get(), nullptr));

    context->AddToExecutionList(first.Get());
    EXPECT_FALSE(context->UsesExecutionList()) << "no machine";
    EXPECT_EQ(runtime->avm1ExecutionListHead, nullptr);

    runtime->avm1 = GcNew<Avm1Interpreter>();
    EXPECT_TRUE(context->UsesExecutionList());
    context->AddToExecutionList(first.Get());
    context->AddToExecutionList(second.Get());
    context->AddToExecutionList(first.Get());
    context->AddToExecutionList(nullptr);
    EXPECT_EQ(runtime->avm1ExecutionListHead, second.Get());
    EXPECT_EQ(second->nextInExecutionList, first.Get());
    EXPECT_EQ(first->nextInExecutionList, nullptr);
    EXPECT_TRUE(first->onExecutionList);

    runtime->avm2 = std::make_unique<Avm2Runtime>();
    EXPECT_FALSE(context->UsesExecutionList());
    GcRoot<MovieClip> third(GcNew<MovieClip>(context.Get(), nullptr));
    context->AddToExecutionList(third.Get());
    EXPECT_EQ(runtime->avm1ExecutionListHead, second.Get());
    EXPECT_FALSE(third->onExecutionList);
}

TEST_F(HostRules, FrameOrderAndStackedPlacementFollowTheMachineAndTheMovieVersion) {
    EXPECT_FALSE(ContextOf(9, true)->UsesAvm2FrameOrder()) << "no AVM2 machine";
    runtime->avm2 = std::make_unique<Avm2Runtime>();
    EXPECT_TRUE(ContextOf(9, true)->UsesAvm2FrameOrder());
    EXPECT_FALSE(ContextOf(8)->UsesAvm2FrameOrder()) << "an AVM1 movie";

    EXPECT_TRUE(ContextOf(4)->UsesStackedPlacement());
    EXPECT_TRUE(ContextOf(5)->UsesStackedPlacement());
    EXPECT_FALSE(ContextOf(6)->UsesStackedPlacement());
    EXPECT_FALSE(ContextOf(0)->UsesStackedPlacement());
}

TEST_F(HostRules, AContextWithoutRuntimeAnswersAsAClipWithoutOwner) {
    GcRoot<SwfMovieContext> orphan = NewContext(TwoFrameMovie());
    EXPECT_FALSE(orphan->UsesExecutionList());
    EXPECT_FALSE(orphan->UsesAvm2FrameOrder());
    EXPECT_FALSE(orphan->CapturesRemovedSubtree(nullptr));
    EXPECT_FALSE(orphan->TakesInstanceName(nullptr, Sprite));
    EXPECT_EQ(orphan->InstantiateFrom(Square, nullptr, nullptr), nullptr);
    orphan->ReportPlayerWarning(u"nobody hears this");
    EXPECT_TRUE(traced.empty());
}

// ---------------------------------------------------------------- init-action marks

TEST(SwfMovieContext, FrameMarksOnlyRiseAndDecideWhetherInitActionsMayRun) {
    GcRoot<SwfMovieContext> context = NewContext(TwoFrameMovie());
    EXPECT_EQ(context->initFrameMark, -1);
    EXPECT_EQ(context->exportFrameMark, -1);
    context->NoteFrameEntered(3);
    context->NoteFrameEntered(1);
    context->NoteFrameTargeted(5);
    context->NoteFrameTargeted(2);
    EXPECT_EQ(context->initFrameMark, 3);
    EXPECT_EQ(context->exportFrameMark, 5);

    // The sprite is defined in frame 0.
    ASSERT_EQ(*context->movie->characterFrames.FindValue(Sprite), 0);
    const struct {
        const char* name;
        uint16_t spriteId;
        bool spriteKnown;
        int32_t frameIndex;
        bool loaded;
    } cases[] = {
        {"known when read", 999, true, 10, true},
        {"defined and reached, block below the mark", Sprite, false, 2, true},
        {"block at the mark", Sprite, false, 3, false},
        {"not a character of the movie", 999, false, 0, false},
    };
    for (const auto& c : cases) {
        SwfInitActionBlock block;
        block.spriteId = c.spriteId;
        block.spriteKnown = c.spriteKnown;
        block.frameIndex = c.frameIndex;
        EXPECT_EQ(context->IsCharacterLoaded(block), c.loaded) << c.name;
    }
}

// ---------------------------------------------------------------- sound and disposal

TEST(SwfMovieContext, EnsureAudioMakesOneSoundServiceAndDisposeStopsAndDropsIt) {
    GcRoot<SwfMovieContext> context = NewContext(TwoFrameMovie());
    context->EnsureAudio(1.5f, false, 0.25f, -0.5f);
    SwfAudioManager* audio = context->audio;
    ASSERT_NE(audio, nullptr);
    EXPECT_TRUE(audio->IsRegistered());
    EXPECT_EQ(audio->volumeFactor, 1.0f);
    EXPECT_FALSE(audio->soundEnabled);
    EXPECT_EQ(audio->masterVolume, 0.25f);
    EXPECT_EQ(audio->masterPan, -0.5f);

    context->EnsureAudio(0.5f, true, 1.0f, 0.0f);
    EXPECT_EQ(context->audio, audio) << "a context with audio keeps it";
    EXPECT_EQ(audio->volumeFactor, 1.0f);

    audio->SetSoundEnabled(true);
    std::shared_ptr<AudioClip> clip = audio->CreatePcmClip(std::vector<float>(4800, 0.25f), 1, 48000);
    SwfSoundChannel* channel = audio->StartSound(clip, 0, 1, 1, 0, nullptr, {});
    ASSERT_TRUE(channel->IsPlaying());
    context->Dispose();
    EXPECT_FALSE(channel->IsPlaying());
    EXPECT_FALSE(channel->active);
    EXPECT_TRUE(audio->disposed);
    EXPECT_EQ(context->audio, nullptr);
    EXPECT_TRUE(context->disposed);
    context->Dispose();  // twice is harmless
}

// ---------------------------------------------------------------- sprite parse-ahead

// A movie of `count` sprites, each a shape placed over `frames` frames.
std::shared_ptr<SwfMovie> SpriteMovie(int count, int frames) {
    TestSwf::SwfBuilder builder;
    builder.Version(8).FrameSizePixels(100, 100).FrameRate(24);
    TestSwf::TagStream& tags = builder.Tags();
    tags.DefineShape(Square, {0, 20, 0, 20}, {255, 0, 0, 255});
    for (int i = 0; i < count; ++i) {
        TestSwf::TagStream body;
        body.PlaceObject2(Place{.depth = 1, .characterId = Square});
        for (int f = 0; f < frames; ++f) body.ShowFrame();
        body.End();
        tags.DefineSprite(uint16_t(100 + i), body);
    }
    tags.ShowFrame();
    tags.End();
    return Parse(builder);
}

std::vector<bool> PendingSprites(const SwfMovie& movie) {
    std::vector<bool> pending;
    for (const auto& [id, character] : movie.characters)
        if (auto sprite = std::dynamic_pointer_cast<SwfSpriteCharacter>(character))
            pending.push_back(sprite->IsParsePending());
    return pending;
}

TEST(SwfMovieContextParseAhead, ParsesPendingSpritesBeforeAFarDeadlineAndThenStopsForGood) {
    auto movie = SpriteMovie(3, 2);
    ASSERT_EQ(PendingSprites(*movie), (std::vector<bool>{true, true, true})) << "the writer's sprites parse lazily";
    GcRoot<SwfMovieContext> context = NewContext(movie);

    context->ParseSpritesAhead(Now() + 50000);  // less than 0.1 ms away
    EXPECT_TRUE(context->parseAhead.started);
    EXPECT_EQ(context->parseAhead.candidates.size(), 3u);
    EXPECT_EQ(PendingSprites(*movie), (std::vector<bool>{true, true, true}));

    context->ParseSpritesAhead(Now() + 5'000'000'000);
    EXPECT_EQ(PendingSprites(*movie), (std::vector<bool>{false, false, false}));
    EXPECT_EQ(context->parseAhead.parsedCount, 3);
    EXPECT_GT(context->parseAhead.parsedBytes, 0);
    EXPECT_TRUE(context->parseAhead.candidates.empty()) << "finished: the list is released";
    EXPECT_TRUE(context->parseAhead.started);
}

TEST(SwfMovieContextParseAhead, AMovieWithoutSpritesBuildsAnEmptyListAndDoesNothing) {
    GcRoot<SwfMovieContext> context = NewContext(SpriteMovie(0, 1));
    testing::internal::CaptureStderr();
    context->ParseSpritesAhead(Now() + 5'000'000'000);
    context->ParseSpritesAhead(Now() + 5'000'000'000);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(context->parseAhead.started);
    EXPECT_EQ(context->parseAhead.parsedCount, 0);
}

TEST(SwfMovieContextParseAhead, ASpriteParsedOnDemandMeanwhileIsSkipped) {
    auto movie = SpriteMovie(2, 2);
    GcRoot<SwfMovieContext> context = NewContext(movie);
    context->ParseSpritesAhead(Now());  // builds the list only
    std::dynamic_pointer_cast<SwfSpriteCharacter>(movie->GetCharacter(100))->GetTimeline();
    context->ParseSpritesAhead(Now() + 5'000'000'000);
    EXPECT_EQ(context->parseAhead.parsedCount, 1);
    EXPECT_EQ(PendingSprites(*movie), (std::vector<bool>{false, false}));
}

TEST(SwfMovieContextParseAhead, EachContextLearnsItsOwnParseRate) {
    // One sprite of more than 4 KiB of tags, enough for the pass to learn from.
    auto movie = SpriteMovie(1, 2100);
    GcRoot<SwfMovieContext> learner = NewContext(movie);
    GcRoot<SwfMovieContext> other = NewContext(SpriteMovie(1, 2100), 1);
    EXPECT_EQ(learner->parseAhead.parseRate, 20480);
    EXPECT_EQ(other->parseAhead.parseRate, 20480);

    learner->parseAhead.parseRate = 5;
    learner->ParseSpritesAhead(Now() + 5'000'000'000);
    ASSERT_EQ(learner->parseAhead.parsedCount, 1);
    EXPECT_GT(learner->parseAhead.parsedBytes, 4095);
    EXPECT_NE(learner->parseAhead.parseRate, 5) << "no real parse of 4 KiB takes 20 ns";
    EXPECT_EQ(other->parseAhead.parseRate, 20480);
}

}  // namespace
