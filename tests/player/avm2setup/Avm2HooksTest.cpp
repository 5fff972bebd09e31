// The hooks through which the AS3 machine asks the runtime, answered from the runtime's
// own state, and the runtime's test for the AS3 "contextMenu" event.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <thread>

#include "avm1/network/Avm1Requests.h"
#include "base/gc/GcHeap.h"
#include "display/stage/Stage.h"
#include "input/SwfInputManager.h"
#include "player/services/SwfMovieContext.h"
#include "swf/SwfHeader.h"
#include "swf/SwfParser.h"
#include "swf/SwfTimeline.h"
#include "tests/player/avm2setup/Avm2SetupFixture.h"

namespace {

using namespace Avm2SetupTest;

class Avm2Hooks : public Fixture {
protected:
    void StartDefault(const std::vector<TestSwf::Symbol>& symbols = {}) {
        Start(As3Movie(2, {{0, "main", "code"}}, symbols));
        ASSERT_NE(machine, nullptr);
    }
    Avm2RuntimeHooks& Hooks() { return machine->hooks; }

    // A movie context for a nested movie, appended to the runtime's list.
    SwfMovieContext* AddNestedContext() {
        SwfMovieContext* context = runtime->NewMovieContext(As3Movie(1, {}), int32_t(runtime->movies.size()));
        context->movieId = int32_t(runtime->movies.size());
        runtime->movies.push_back(context);
        return context;
    }
};

TEST_F(Avm2Hooks, SymbolIdsAreFoundByExactOrDottedClassName) {
    StartDefault({{1, "game.Hero"}, {1, "Plain"}});
    struct Case {
        std::u16string name;
        uint16_t id;
    };
    for (const Case& c : {Case{u"game.Hero", 1}, Case{u"game::Hero", 1}, Case{u"Plain", 1}, Case{u"game::Villain", 0},
                          Case{u"", 0}}) {
        SCOPED_TRACE(Narrow(c.name));
        EXPECT_EQ(Hooks().findSymbolId(c.name), c.id);
    }
    EXPECT_TRUE(Hooks().hasSymbolForClass(u"game.Hero"));
    EXPECT_FALSE(Hooks().hasSymbolForClass(u"game::Villain"));
}

TEST_F(Avm2Hooks, TheLibraryStampIsStableAndChangesWithTheSetOfMovies) {
    StartDefault();
    const uint64_t first = Hooks().getLibraryStamp();
    EXPECT_EQ(Hooks().getLibraryStamp(), first);

    SwfMovieContext* nested = AddNestedContext();
    const uint64_t withNested = Hooks().getLibraryStamp();
    EXPECT_NE(withNested, first);

    // An emptied slot differs from the context that was there.
    runtime->movies.back() = nullptr;
    const uint64_t withHole = Hooks().getLibraryStamp();
    EXPECT_NE(withHole, withNested);
    EXPECT_NE(withHole, first);

    // Another context in the same slot is another movie.
    runtime->movies.back() = nested;
    EXPECT_EQ(Hooks().getLibraryStamp(), withNested);
    SwfMovieContext* replacement = runtime->NewMovieContext(As3Movie(1, {}), nested->movieIndex);
    replacement->movieId = nested->movieId;
    runtime->movies.back() = replacement;
    EXPECT_NE(Hooks().getLibraryStamp(), withNested);
}

TEST_F(Avm2Hooks, TheSoundTransformIsClampedAndKept) {
    StartDefault();
    struct Case {
        float volume, pan, keptVolume, keptPan;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const Case& c : {Case{0.5f, -0.25f, 0.5f, -0.25f}, Case{2.0f, -3.0f, 1.0f, -1.0f},
                          Case{-1.0f, 4.0f, 0.0f, 1.0f}, Case{nan, nan, 0.0f, -1.0f}}) {
        Hooks().setSoundTransform(c.volume, c.pan);
        EXPECT_EQ(runtime->masterVolume, c.keptVolume);
        EXPECT_EQ(runtime->masterPan, c.keptPan);
    }
}

TEST_F(Avm2Hooks, InputStateAnswersNeutrallyWithoutAnInputManagerAndFromItOtherwise) {
    StartDefault();
    runtime->input = nullptr;
    EXPECT_FALSE(Hooks().isKeyDown(65));
    EXPECT_EQ(Hooks().getPointerPosition().x, 0.0);
    EXPECT_EQ(Hooks().getPointerPosition().y, 0.0);

    runtime->input = GcNew<SwfInputManager>(runtime->stage);
    runtime->input->InjectKey(65, 0, true, 0);
    runtime->input->SetPointerPosition(200.0f, 400.0f);
    EXPECT_TRUE(Hooks().isKeyDown(65));
    EXPECT_FALSE(Hooks().isKeyDown(66));
    EXPECT_EQ(Hooks().getPointerPosition().x, 200.0);
    EXPECT_EQ(Hooks().getPointerPosition().y, 400.0);
}

TEST_F(Avm2Hooks, QualityVersionAndScriptClipsComeFromTheRuntime) {
    StartDefault();
    EXPECT_EQ(Hooks().getQuality(), u"HIGH");
    EXPECT_EQ(Hooks().swfVersionResolver(runtime->rootClip), 10);

    MovieClip* clip = Hooks().createScriptClip();
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->GetParent(), nullptr);
    EXPECT_EQ(clip->movieId, runtime->rootClip->movieId);
    EXPECT_NE(Hooks().createScriptContainer(), nullptr);
}

TEST_F(Avm2Hooks, TheRootMovieBytesAreTheMovieAsAnUncompressedFile) {
    StartDefault();
    const auto bytes = Hooks().getRootMovieBytes();
    ASSERT_NE(bytes, nullptr);
    ASSERT_GE(bytes->size(), 8u);
    EXPECT_EQ(std::string(bytes->begin(), bytes->begin() + 3), "FWS");
    EXPECT_EQ((*bytes)[3], 10);
    const uint32_t length = (*bytes)[4] | (*bytes)[5] << 8 | (*bytes)[6] << 16 | uint32_t((*bytes)[7]) << 24;
    EXPECT_EQ(length, bytes->size());

    SwfParser parser;
    const std::shared_ptr<SwfMovie> again = parser.Parse(*bytes);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->header->frameCount, 2);
    EXPECT_EQ(again->abcBlocks.size(), 1u);
}

TEST_F(Avm2Hooks, PostedCallbacksRunInOrderAtTheNextDrainEvenFromOtherThreads) {
    StartDefault();
    std::vector<int> ran;
    std::thread poster([&] {
        for (int i = 0; i < 3; ++i) Hooks().postToMainThread([&ran, i] { ran.push_back(i); });
        Hooks().postToMainThread(nullptr);
    });
    poster.join();
    EXPECT_TRUE(ran.empty());

    // One posted while draining waits for the next drain.
    Hooks().postToMainThread([&] { Hooks().postToMainThread([&] { ran.push_back(9); }); });
    EXPECT_EQ(runtime->DrainMainThreadActions(), 4);
    EXPECT_EQ(ran, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(runtime->DrainMainThreadActions(), 1);
    EXPECT_EQ(ran, (std::vector<int>{0, 1, 2, 9}));
}

TEST_F(Avm2Hooks, AThrowingPostedCallbackIsReportedAndTheRestOfItsBatchStillRuns) {
    StartDefault();
    std::vector<int> ran;
    Hooks().postToMainThread([&] { ran.push_back(1); });
    Hooks().postToMainThread([&] {
        ran.push_back(2);
        throw InvalidOperationException("boom");
    });
    Hooks().postToMainThread([&] {
        ran.push_back(3);
        throw std::out_of_range("plain");
    });
    Hooks().postToMainThread([&] {
        ran.push_back(4);
        throw 4;
    });
    Hooks().postToMainThread([&] { ran.push_back(5); });
    int32_t count = 0;
    EXPECT_NO_THROW(count = runtime->DrainMainThreadActions());
    EXPECT_EQ(count, 5);
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(Issues(SwfDiagnostics::Category::Network, "Main-thread action failed: boom"), 1);
    EXPECT_EQ(Issues(SwfDiagnostics::Category::Network, "Main-thread action failed: plain"), 1);
    EXPECT_EQ(Issues(SwfDiagnostics::Category::Network, "Main-thread action failed: unknown exception"), 1);
    EXPECT_EQ(runtime->DrainMainThreadActions(), 0) << "nothing of the batch was left behind";
}

TEST_F(Avm2Hooks, UnloadedContentMakesOnlyANestedMoviesContextForgetItsRootClip) {
    StartDefault();
    SwfMovieContext* nested = AddNestedContext();
    MovieClip* nestedRoot = runtime->NewMovieClip(nested, nested->movie->mainTimeline);
    nestedRoot->movieId = nested->movieId;
    nested->contentClip = nestedRoot;
    MovieClip* other = runtime->NewMovieClip(nested, nested->movie->mainTimeline);
    other->movieId = nested->movieId;

    Hooks().onContentUnloaded(nullptr);
    Hooks().onContentUnloaded(other);
    EXPECT_EQ(nested->contentClip, nestedRoot);
    Hooks().onContentUnloaded(runtime->rootClip);
    EXPECT_EQ(runtime->movies.front()->contentClip, runtime->rootClip);

    Hooks().onContentUnloaded(nestedRoot);
    EXPECT_EQ(nested->contentClip, nullptr);
}

TEST_F(Avm2Hooks, ObjectsInsideAvm1ContentAreRecognisedThroughTheirAncestors) {
    StartDefault();
    MovieClip* host = Hooks().createScriptClip();
    MovieClip* inner = Hooks().createScriptClip();
    host->PlaceChildAtDepth(inner, 1);
    runtime->rootClip->PlaceChildAtDepth(host, 5);
    EXPECT_FALSE(Hooks().isInAvm1Content(inner));

    runtime->ClipMarks(host).avm1ContentInAvm2Loader = true;
    EXPECT_TRUE(Hooks().isInAvm1Content(inner));
    EXPECT_TRUE(Hooks().isInAvm1Content(host));
    EXPECT_FALSE(Hooks().isInAvm1Content(runtime->rootClip));
    EXPECT_FALSE(Hooks().isInAvm1Content(nullptr));
}

TEST_F(Avm2Hooks, TheNetworkTransportIsThePlayersReplacementWhenItGivesOne) {
    StartDefault();
    EXPECT_FALSE(Hooks().networkTransport);

    int32_t sent = 0;
    runtime = RuntimeTest::NewRuntime(diagnostics);
    runtime->avm2NetworkTransport = [&](Avm2NetworkRequest*) { ++sent; };
    StartDefault();
    ASSERT_TRUE(Hooks().networkTransport);
    Hooks().networkTransport(nullptr);
    EXPECT_EQ(sent, 1);
}

class ContextMenuEvent : public Avm2Hooks {
protected:
    void SetUp() override {
        Avm2Hooks::SetUp();
        StartDefault();
        parent = Hooks().createScriptClip();
        child = Hooks().createScriptClip();
        parent->PlaceChildAtDepth(child, 1);
        runtime->rootClip->PlaceChildAtDepth(parent, 3);
        runtime->stage->showDefaultContextMenu = 0;
    }
    MovieClip* parent = nullptr;
    MovieClip* child = nullptr;
};

TEST_F(ContextMenuEvent, IsWantedWithTheDefaultMenuOrWithoutAStageObject) {
    EXPECT_FALSE(runtime->WantsAvm2ContextMenuEvent(nullptr));
    EXPECT_FALSE(runtime->WantsAvm2ContextMenuEvent(child));

    runtime->stage->showDefaultContextMenu = 1;
    EXPECT_TRUE(runtime->WantsAvm2ContextMenuEvent(child));

    runtime->stage->showDefaultContextMenu = 0;
    machine->SetStage(nullptr);
    EXPECT_TRUE(runtime->WantsAvm2ContextMenuEvent(child));

    runtime->avm2.reset();
    EXPECT_FALSE(runtime->WantsAvm2ContextMenuEvent(child));
}

TEST_F(ContextMenuEvent, IsWantedWhenAnAncestorListensOrCarriesAMenu) {
    Avm2Object* parentObject = machine->WrapDisplayObject(parent);
    machine->AddEventListener(parentObject, u"mouseDown", [](Avm2Object*) {});
    EXPECT_FALSE(runtime->WantsAvm2ContextMenuEvent(child));

    machine->AddEventListener(parentObject, u"contextMenu", [](Avm2Object*) {});
    EXPECT_TRUE(runtime->WantsAvm2ContextMenuEvent(child));
    EXPECT_FALSE(runtime->WantsAvm2ContextMenuEvent(runtime->rootClip));

    Avm2Object* rootObject = machine->WrapDisplayObject(runtime->rootClip);
    rootObject->SetPublicProperty(u"__contextMenu", Avm2Value::Null());
    EXPECT_FALSE(runtime->WantsAvm2ContextMenuEvent(runtime->rootClip));
    rootObject->SetPublicProperty(u"__contextMenu", Avm2Value::FromObject(Avm2Object::New()));
    EXPECT_TRUE(runtime->WantsAvm2ContextMenuEvent(runtime->rootClip));
}

}  // namespace

namespace {

using Core::SwfRuntime;

std::vector<uint8_t> WriterMovie(TestSwf::Compression compression) {
    TestSwf::SwfBuilder builder;
    builder.Version(11).FrameSizePixels(100, 100).FrameRate(30);
    builder.Tags().FileAttributes(TestSwf::FileAttributeFlags::ActionScript3);
    builder.Tags().ShowFrame();
    builder.Tags().End();
    TestSwf::OutputOptions options;
    options.compression = compression;
    return builder.Build(options);
}

TEST(DecompressSwfForLoaderBytes, GivesCompressedFilesAsUncompressedOnesAndEverythingElseUnchanged) {
    const auto plain = std::make_shared<const std::vector<uint8_t>>(WriterMovie(TestSwf::Compression::None));
    for (TestSwf::Compression compression : {TestSwf::Compression::Zlib, TestSwf::Compression::Lzma}) {
        const auto packed = std::make_shared<const std::vector<uint8_t>>(WriterMovie(compression));
        const SwfRuntime::Bytes out = SwfRuntime::DecompressSwfForLoaderBytes(packed);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(*out, *plain);
    }

    const auto junk = std::make_shared<const std::vector<uint8_t>>(std::vector<uint8_t>{'C', 'W', 'S', 10, 99, 0, 0, 0, 1, 2, 3});
    const auto shortFile = std::make_shared<const std::vector<uint8_t>>(std::vector<uint8_t>{'C', 'W', 'S', 10, 8, 0, 0});
    for (const SwfRuntime::Bytes& unchanged : {plain, junk, shortFile})
        EXPECT_EQ(SwfRuntime::DecompressSwfForLoaderBytes(unchanged), unchanged);
    EXPECT_EQ(SwfRuntime::DecompressSwfForLoaderBytes(nullptr), nullptr);
}

TEST_F(Avm2Hooks, TheRootMovieBytesAreTheKeptInputBytesWhenTheLoaderKeptThem) {
    StartDefault();
    const auto kept = std::make_shared<const std::vector<uint8_t>>(WriterMovie(TestSwf::Compression::None));
    runtime->sourceBytes = kept;
    EXPECT_EQ(Hooks().getRootMovieBytes(), kept);
}

TEST_F(Avm2Hooks, LoadingTheBytesOfAnAs3MovieSetsTheMachineUpThroughTheLoader) {
    std::vector<std::string> commands;
    runtime->fsCommandRequested.Add([&](const Avm1FsCommandRequest& request) {
        commands.push_back(Narrow(request.command) + "=" + Narrow(request.arguments));
    });
    runtime->Load(WriterMovie(TestSwf::Compression::Zlib), Core::SwfQuality::High, false, false);
    machine = runtime->avm2.get();
    ASSERT_NE(machine, nullptr);
    EXPECT_TRUE(runtime->rootClip->constructed);
    EXPECT_TRUE(machine->rootLoaderEventsSent);

    Hooks().fsCommand(u"quit", u"now");
    EXPECT_EQ(commands, (std::vector<std::string>{"quit=now"}));
    Hooks().setQuality(u"low");
    EXPECT_EQ(Hooks().getQuality(), u"LOW");
    EXPECT_GE(Hooks().getMovieTime(), 0.0);
}

}  // namespace
