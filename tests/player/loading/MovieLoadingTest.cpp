// Loading movie bytes: what the runtime keeps of the input, the address rules, the stage
// and root clip it builds, the script machine, sound and input wiring, and bad bytes.

#include <gtest/gtest.h>

#include "audio/SwfAudioManager.h"
#include "avm1/interpreter/Avm1Interpreter.h"
#include "avm2/Avm2Runtime.h"
#include "display/movieclip/MovieClip.h"
#include "display/stage/Stage.h"
#include "input/SwfInputManager.h"
#include "media/SwfCaptureHub.h"
#include "player/services/SwfMovieContext.h"
#include "swf/SwfHeader.h"
#include "swf/SwfMovie.h"
#include "swf/SwfParser.h"
#include "tests/player/loading/LoadingFixtures.h"
#include "tests/support/swfwriter/MediaWriter.h"

namespace {

using namespace LoadingTest;
using Core::SwfQuality;
using Core::SwfRuntime;

TEST(MovieLoading, KeepsSourceBytesOnlyForAs3FilesTheParsedBodyCannotRebuild) {
    struct Case {
        const char* name;
        bool as3;
        OutputOptions options;
        bool kept;
    };
    const Case cases[] = {
        {"intact uncompressed AS3", true, {}, false},
        {"uncompressed AS3 with a trailing byte", true, {.trailing = {0}}, true},
        {"uncompressed AS3 whose length field claims more", true, {.declaredLength = 100000}, true},
        {"zlib AS3", true, {.compression = Compression::Zlib}, false},
        {"zlib AS3 with a trailing byte", true, {.compression = Compression::Zlib, .trailing = {0}}, false},
        {"AVM1 with a trailing byte", false, {.trailing = {0}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GcRoot<SwfRuntime> runtime = NewRuntime();
        const std::vector<uint8_t> bytes = MovieBytes({.as3 = c.as3}, c.options);
        LoadBytes(*runtime, bytes);
        ASSERT_NE(runtime->rootMovie, nullptr);
        EXPECT_EQ(runtime->rootMovie->isActionScript3, c.as3);
        if (c.kept) {
            ASSERT_NE(runtime->sourceBytes, nullptr);
            EXPECT_EQ(*runtime->sourceBytes, bytes);
        } else {
            EXPECT_EQ(runtime->sourceBytes, nullptr);
        }
    }
}

TEST(MovieLoading, ExplicitLocalGivesAs3FileAddressesWithoutHostTheHostLocalhost) {
    struct Case {
        bool as3;
        bool explicitLocal;
        std::u16string address;
        std::u16string expected;
    };
    const Case cases[] = {
        {true, true, u"file:///C:/games/run.swf", u"file://localhost/C:/games/run.swf"},
        {true, true, u"FILE:///home/game.swf?x=1", u"file://localhost/home/game.swf?x=1"},
        {true, true, u"http://example.com/game.swf", u"http://example.com/game.swf"},
        {true, true, u"file://server/share/game.swf", u"file://server/share/game.swf"},
        {true, true, u"games/run.swf", u"games/run.swf"},
        {true, false, u"file:///C:/games/run.swf", u"file:///C:/games/run.swf"},
        {false, true, u"file:///C:/games/run.swf", u"file:///C:/games/run.swf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.address.begin(), c.address.end()));
        GcRoot<SwfRuntime> runtime = NewRuntime();
        runtime->movieUrl = c.address;
        runtime->urlOptions[1] = c.explicitLocal;
        LoadBytes(*runtime, MovieBytes({.as3 = c.as3}));
        EXPECT_EQ(runtime->movieUrl, c.expected);
        ASSERT_FALSE(runtime->movies.empty());
        EXPECT_EQ(runtime->movies[0]->url, c.expected);
        EXPECT_EQ(SwfRuntime::PublishedMovieUrl(), c.expected);
        EXPECT_EQ(SwfRuntime::PublishedMovie(), runtime->rootMovie);
        SwfMovieContext* byUrl = nullptr;
        const bool absolute = c.address.find(u':') != std::u16string::npos;
        EXPECT_EQ(runtime->movieContextsByUrl.TryGetValue(SwfRuntime::ResolveUrl(c.expected, c.expected), byUrl),
                  absolute);
        if (absolute) {
            EXPECT_EQ(byUrl, runtime->movies[0]);
        }
    }
}

TEST(MovieLoading, TheCaptureSiteIsTheHostOfAnHttpAddressElseLocalhost) {
    const std::pair<std::u16string, std::string> cases[] = {
        {u"https://User@Games.Example.com:8080/a.swf", "games.example.com"},
        {u"http://example.org/a.swf", "example.org"},
        {u"file:///C:/a.swf", "localhost"},
        {u"", "localhost"},
    };
    for (const auto& [address, site] : cases) {
        GcRoot<SwfRuntime> runtime = NewRuntime();
        runtime->movieUrl = address;
        LoadBytes(*runtime, MovieBytes());
        EXPECT_EQ(runtime->captureHub->site, site);
    }
}

TEST(MovieLoading, BuildsTheStageFromTheHeaderAndThePlayersSettings) {
    GcRoot<SwfRuntime> runtime = NewRuntime();
    runtime->stageSettings.scaleMode = Stage::ScaleNoScale;
    runtime->stageSettings.firstFlag = false;
    LoadBytes(*runtime, MovieBytes({.frameRate = 30, .widthPixels = 320, .heightPixels = 240}));
    Stage* stage = runtime->stage;
    ASSERT_NE(stage, nullptr);
    EXPECT_EQ(stage->frameRect.xMax - stage->frameRect.xMin, 320 * 20);
    EXPECT_EQ(stage->frameRect.yMax - stage->frameRect.yMin, 240 * 20);
    EXPECT_FLOAT_EQ(stage->frameRate, 30.0f);
    EXPECT_EQ(stage->hasMovieColor, 1);
    EXPECT_EQ(stage->movieColor, (StageColor{10, 20, 30, 255}));
    EXPECT_EQ(stage->color, (StageColor{10, 20, 30, 255}));
    EXPECT_EQ(stage->scaleMode, Stage::ScaleNoScale);
    EXPECT_EQ(stage->showDefaultContextMenu, 0);
    EXPECT_FLOAT_EQ(stage->viewportWidth, 320.0f);
    EXPECT_FLOAT_EQ(stage->viewportHeight, 240.0f);
    EXPECT_FLOAT_EQ(runtime->frameRate, 30.0f);
    EXPECT_EQ(stage->GetChildAtDepth(0), runtime->rootClip);
    ASSERT_TRUE(stage->objectVersionQuery);
    EXPECT_EQ(stage->objectVersionQuery(*runtime->rootClip), 10);

    GcRoot<SwfRuntime> sized = NewRuntime();
    sized->stageSettings.hasStageSize = true;
    sized->stageSettings.stageWidth = 800;
    sized->stageSettings.stageHeight = 600;
    LoadBytes(*sized, MovieBytes({.background = false}));
    EXPECT_FLOAT_EQ(sized->stage->viewportWidth, 800.0f);
    EXPECT_FLOAT_EQ(sized->stage->viewportHeight, 600.0f);
    EXPECT_EQ(sized->stage->hasMovieColor, 0);
}

TEST(MovieLoading, ClampsTheHeaderFrameRateIntoTheRuntimesRange) {
    const std::pair<float, float> cases[] = {{0.0f, 0.01f}, {0.001f, 0.01f}, {5000.0f, 1000.0f}, {24.0f, 24.0f}};
    for (const auto& [headerRate, expected] : cases) {
        SCOPED_TRACE(headerRate);
        SwfParser parser;
        std::shared_ptr<SwfMovie> movie = parser.Parse(MovieBytes());
        auto header = std::make_shared<SwfHeader>(*movie->header);
        header->frameRate = headerRate;
        movie->header = header;
        GcRoot<SwfRuntime> runtime = NewRuntime();
        runtime->Load(movie);
        EXPECT_FLOAT_EQ(runtime->frameRate, expected);
        EXPECT_FLOAT_EQ(runtime->frameScheduler.frameRate, expected);
        EXPECT_FLOAT_EQ(runtime->stage->frameRate, headerRate) << "the stage keeps the header's rate";
    }
}

TEST(MovieLoading, NamesTheAs3RootRoot1AndSetsUpTheMachineTheMovieNeeds) {
    GcRoot<SwfRuntime> as3 = NewRuntime();
    LoadBytes(*as3, MovieBytes({.as3 = true}));
    ASSERT_NE(as3->rootClip, nullptr);
    ASSERT_TRUE(as3->rootClip->GetName().has_value());
    EXPECT_EQ(*as3->rootClip->GetName(), u"root1");
    EXPECT_NE(as3->avm2, nullptr);
    EXPECT_EQ(as3->avm1, nullptr);
    EXPECT_EQ(as3->startupWrapperWatch, nullptr);
    EXPECT_EQ(as3->rootClip->movieRoot, 1);

    GcRoot<SwfRuntime> avm1 = NewRuntime();
    LoadBytes(*avm1, MovieBytes({.as3 = false, .version = 8}));
    ASSERT_NE(avm1->rootClip, nullptr);
    EXPECT_FALSE(avm1->rootClip->HasNonEmptyName());
    EXPECT_NE(avm1->avm1, nullptr);
    EXPECT_EQ(avm1->avm2, nullptr);
    EXPECT_NE(avm1->startupWrapperWatch, nullptr);
    EXPECT_TRUE(avm1->movieClockEnabled);
    EXPECT_TRUE(avm1->movieClock.running);
}

TEST(MovieLoading, WithoutInputOrAudioNothingIsMadeOrSubscribed) {
    GcRoot<SwfRuntime> runtime = NewRuntime();
    LoadBytes(*runtime, MovieBytes(), false, false);
    EXPECT_EQ(runtime->input, nullptr);
    EXPECT_EQ(runtime->audio, nullptr);
    EXPECT_EQ(runtime->movies[0]->audio, nullptr);
    EXPECT_EQ(runtime->soundStreamSubscription, 0u);
    EXPECT_FALSE(runtime->SoundStreamBlock.HasSubscribers());
    EXPECT_FALSE(runtime->soundEnabled);
    EXPECT_FALSE(runtime->soundActive);
}

TEST(MovieLoading, WithInputAndAudioTheManagersAreMadeAndWired) {
    GcRoot<SwfRuntime> runtime = NewRuntime();
    runtime->masterVolume = 0.25f;
    LoadBytes(*runtime, MovieBytes(), true, true);
    ASSERT_NE(runtime->input, nullptr);
    EXPECT_EQ(runtime->input->stage, runtime->stage);
    ASSERT_NE(runtime->audio, nullptr);
    EXPECT_EQ(runtime->audio, runtime->movies[0]->audio);
    EXPECT_FLOAT_EQ(runtime->audio->masterVolume, 0.25f);
    EXPECT_NE(runtime->soundStreamSubscription, 0u);
    EXPECT_EQ(runtime->SoundStreamBlock.SubscriberCount(), 1u);

    const int64_t before = runtime->stateVersion;
    runtime->input->Changed.Invoke();
    EXPECT_EQ(runtime->stateVersion, before + 1) << "an input change is an update request";
}

TEST(MovieLoading, LoadingAgainReplacesTheWholeMovie) {
    GcRoot<SwfRuntime> runtime = NewRuntime();
    LoadBytes(*runtime, MovieBytes({.as3 = true}), true, true);
    GcWeak<MovieClip> firstRoot(runtime->rootClip);
    GcWeak<SwfInputManager> firstInput(runtime->input);
    LoadBytes(*runtime, MovieBytes({.as3 = false, .version = 8}), false, false);
    EXPECT_NE(runtime->rootClip, firstRoot.Get());
    EXPECT_EQ(runtime->movies.size(), 1u);
    EXPECT_EQ(runtime->avm2, nullptr);
    EXPECT_NE(runtime->avm1, nullptr);
    EXPECT_EQ(runtime->input, nullptr);
    EXPECT_FALSE(runtime->SoundStreamBlock.HasSubscribers());
    CollectAll();
    EXPECT_FALSE(firstRoot) << "the first root clip is no longer reachable";
    EXPECT_FALSE(firstInput);
}

TEST(MovieLoading, BytesThatAreNotAMovieThrowAndLeaveTheRuntimeEmptyAndReusable) {
    GcRoot<SwfRuntime> runtime = NewRuntime();
    LoadBytes(*runtime, MovieBytes());
    const std::vector<uint8_t> junk = {'X', 'Y', 'Z', 1, 2, 3};
    EXPECT_ANY_THROW(LoadBytes(*runtime, junk));
    EXPECT_EQ(runtime->rootMovie, nullptr);
    EXPECT_EQ(runtime->stage, nullptr);
    EXPECT_TRUE(runtime->movies.empty());
    EXPECT_EQ(runtime->Update(0.1f), 0);
    LoadBytes(*runtime, MovieBytes());
    EXPECT_NE(runtime->rootClip, nullptr);
}

TEST(MovieLoading, QualityNamesAreTrimmedFoldedAndCheckedAgainstTheList) {
    GcRoot<SwfRuntime> runtime = NewRuntime();
    const std::pair<std::u16string, std::u16string> cases[] = {
        {u"  best ", u"BEST"}, {u"16x16linear", u"16X16"}, {u"8x8", u"8X8"}, {u"Low", u"LOW"}, {u"medium", u"MEDIUM"},
    };
    for (const auto& [name, expected] : cases) {
        runtime->SetQualityByName(name);
        EXPECT_EQ(runtime->qualityName, expected);
    }
    runtime->SetQualityByName(u"sharp");
    EXPECT_EQ(runtime->qualityName, u"MEDIUM");
    EXPECT_EQ(runtime->diagnostics->IssueCount(SwfDiagnostics::Category::Avm1,
                                               "Unknown quality setting 'sharp'; the current quality is kept."),
              1);

    const int64_t before = runtime->stateVersion;
    runtime->SetQualityByName(u"high");
    runtime->SetQualityByName(u"HIGH");
    EXPECT_EQ(runtime->stateVersion, before + 1) << "only a change is an update request";
}

TEST(MovieLoading, StartsScriptsAtHighUnlessThePlayerNamedAQuality) {
    GcRoot<SwfRuntime> runtime = NewRuntime();
    runtime->qualityName = u"LOW";
    LoadBytes(*runtime, MovieBytes());
    EXPECT_EQ(runtime->qualityName, u"HIGH");

    runtime->qualityRequest = u"best";
    runtime->Load(MovieBytes(), SwfQuality::Medium, false, false);
    EXPECT_EQ(runtime->qualityName, u"BEST");
    EXPECT_EQ(runtime->quality, SwfQuality::Medium) << "the name does not change the render quality";
}

TEST(MovieLoading, TheAutomaticQualityFollowsTheMoviesShapeEdges) {
    GcRoot<SwfRuntime> runtime = NewRuntime();
    EXPECT_EQ(runtime->ResolveQuality(SwfQuality::High8x8), SwfQuality::High) << "no movie, no shapes";
    runtime->Load(MovieBytes(), SwfQuality::High8x8, false, false);
    EXPECT_EQ(runtime->quality, SwfQuality::High) << "one small shape";
    EXPECT_EQ(runtime->ResolveQuality(SwfQuality::Best), SwfQuality::Best);
}

TEST(MovieLoading, TimelineSoundsAndStreamBlocksReachTheSoundManager) {
    // Frame 0 starts sound 1 (one second of 16-bit PCM) and carries a stream block; frame 1
    // starts it again.
    TestSwf::SwfBuilder builder;
    builder.FrameRate(12);
    TestSwf::Sound sound;
    sound.format = 3;
    sound.rateBits = 3;
    sound.is16Bit = true;
    sound.sampleCount = 44100;
    sound.data.assign(2 * 44100, 0x10);
    TestSwf::StreamHead head;
    head.format = 3;
    head.rateBits = 3;
    head.is16Bit = true;
    head.sampleCount = 3675;
    builder.Tags().Add(TestSwf::TagCode::DefineSound, TestSwf::DefineSoundBody(sound));
    builder.Tags().Add(TestSwf::TagCode::SoundStreamHead, TestSwf::SoundStreamHeadBody(head));
    builder.Tags().Add(TestSwf::TagCode::StartSound, TestSwf::StartSoundBody(1, {}));
    builder.Tags().Add(TestSwf::TagCode::SoundStreamBlock, std::vector<uint8_t>(2 * 3675, 0x10)).ShowFrame();
    builder.Tags().Add(TestSwf::TagCode::StartSound, TestSwf::StartSoundBody(1, {}));
    builder.Tags().Add(TestSwf::TagCode::SoundStreamBlock, std::vector<uint8_t>(2 * 3675, 0x10)).ShowFrame();
    builder.Tags().End();
    GcRoot<SwfRuntime> runtime = NewRuntime();
    LoadBytes(*runtime, builder.Build(), true, false);
    ASSERT_NE(runtime->audio, nullptr);
    for (int update = 0; update < 3 && runtime->frameCounter < 2; ++update) runtime->Update(1.0f / 12.0f);
    ASSERT_GE(runtime->frameCounter, 2);
    const auto* voices = runtime->audio->voicesBySoundId.FindValue(1);
    ASSERT_NE(voices, nullptr);
    EXPECT_EQ(voices->size(), 2u) << "both StartSound records played";
    EXPECT_TRUE(runtime->audio->HasStreamVoice(runtime->rootClip));
    runtime->Shutdown();
}

}  // namespace
