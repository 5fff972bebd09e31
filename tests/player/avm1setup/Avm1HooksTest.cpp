// The hooks of the AVM1 context answer from the runtime: time, versions, byte counts,
// addresses, sandbox type, quality, update requests, pointer and focus, loadable bytes.

#include "tests/player/avm1setup/Avm1SetupFixture.h"

#include <cstring>

#include "avm2/Avm2Runtime.h"
#include "display/stage/Stage.h"
#include "input/SwfInputManager.h"
#include "player/runtime/Stopwatch.h"
#include "player/services/SwfMovieContext.h"
#include "swf/SwfHeader.h"
#include "swf/SwfMovie.h"
#include "swf/SwfTimeline.h"
#include "swf/font/SwfFontCharacter.h"
#include "tests/support/swfwriter/FontWriter.h"

namespace Avm1SetupTest {
namespace {

constexpr int64_t Millisecond = 1000000;

// ---- time ----

class MovieTimeTest : public Fixture {
protected:
    void SetUp() override {
        Stopwatch::SetThreadClock([this] { return now; });
    }
    void TearDown() override { Stopwatch::SetThreadClock(nullptr); }
    int64_t now = 5000 * Millisecond;
};

TEST_F(MovieTimeTest, GetTimerReadsTheMovieClockAtItsSpeed) {
    Start();
    ASSERT_TRUE(context->getMovieTime);
    EXPECT_DOUBLE_EQ(context->getMovieTime(), 0.0);
    now += 1500 * Millisecond;
    EXPECT_DOUBLE_EQ(context->getMovieTime(), 1500.0);
    runtime->SetSpeed(2.0);
    now += 1000 * Millisecond;
    EXPECT_DOUBLE_EQ(context->getMovieTime(), 3500.0);
}

TEST_F(MovieTimeTest, GetTimerIsZeroWithoutAMovieClock) {
    Start();
    now += 250 * Millisecond;
    runtime->movieClockEnabled = false;
    EXPECT_DOUBLE_EQ(context->getMovieTime(), 0.0);
}

// ---- versions ----

TEST_F(Fixture, TheVersionOfAClipIsTheVersionOfItsMovie) {
    Start(MovieOptions{.version = 8});
    ASSERT_TRUE(context->swfVersionResolver);
    EXPECT_EQ(context->GetSwfVersionOf(runtime->rootClip), 8);
    EXPECT_EQ(context->GetSwfVersionOf(nullptr), 8);

    SwfParser parser;
    std::shared_ptr<SwfMovie> nested = parser.Parse(Avm1MovieBytes(MovieOptions{.version = 6}));
    SwfMovieContext* nestedContext = runtime->NewMovieContext(nested, 1);
    nestedContext->movieId = 1;
    runtime->movies.push_back(nestedContext);
    MovieClip* clip = Core::SwfRuntime::NewMovieClip(nestedContext, nested->mainTimeline);
    clip->movieId = 1;
    EXPECT_EQ(context->GetSwfVersionOf(clip), 6);
    // An id no movie has: the root movie's version.
    clip->movieId = 7;
    EXPECT_EQ(context->GetSwfVersionOf(clip), 8);
}

TEST(MovieFacts, ARuntimeWithoutMoviesReportsVersion7) {
    GcRoot<Core::SwfRuntime> runtime = RuntimeTest::NewRuntime();
    EXPECT_EQ(runtime->GetDisplayObjectSwfVersion(nullptr), 7);
}

TEST(MovieFacts, TheRuntimesOwnVersionQuestionAnswersLikeTheHook) {
    GcRoot<Core::SwfRuntime> runtime = RuntimeTest::NewRuntime();
    GcRoot<MovieClip> clip(Core::SwfRuntime::NewMovieClip(nullptr, nullptr));
    clip->movieId = 3;
    auto headerless = std::make_shared<SwfMovie>();
    auto withHeader = std::make_shared<SwfMovie>();
    auto header = std::make_shared<SwfHeader>();
    header->version = 9;
    withHeader->header = header;
    // No root movie, one without a header, one with: 7, 7, then its version.
    for (const auto& [root, expected] : {std::pair{std::shared_ptr<SwfMovie>(), 7}, std::pair{headerless, 7},
                                         std::pair{withHeader, 9}}) {
        runtime->rootMovie = root;
        for (const DisplayObject* object : {static_cast<const DisplayObject*>(nullptr),
                                            static_cast<const DisplayObject*>(clip.Get())}) {
            EXPECT_EQ(runtime->SwfVersionOf(object), expected) << expected << (object ? " clip" : " null");
            EXPECT_EQ(runtime->GetDisplayObjectSwfVersion(object), expected);
        }
    }
}

// ---- byte counts ----

TEST_F(Fixture, TheRootReportsTheFileLengthAndALibraryClipItsSpriteData) {
    const std::vector<uint8_t> bytes = Avm1MovieBytes();
    Start(bytes);
    MovieClip* root = runtime->rootClip;
    MovieClip* sprite = Sprite();
    ASSERT_NE(sprite, nullptr);
    const uint32_t fileLength = static_cast<uint32_t>(bytes.size());
    EXPECT_EQ(context->getClipBytesTotal(root), fileLength);
    EXPECT_EQ(context->getClipBytesLoaded(root), fileLength);
    EXPECT_EQ(context->getClipProgressBytes(root), fileLength);

    const uint32_t spriteData = static_cast<uint32_t>(sprite->GetTimeline()->bodyLength);
    ASSERT_GT(spriteData, 0u);
    EXPECT_EQ(context->getClipBytesTotal(sprite), spriteData);
    EXPECT_EQ(context->getClipBytesLoaded(sprite), spriteData);
    // Its share of the file: the whole file is uncompressed, so the share is its length.
    EXPECT_EQ(context->getClipProgressBytes(sprite), spriteData);
}

TEST_F(Fixture, ProgressOfACompressedMovieCountsTheCompressedFile) {
    MovieOptions options;
    options.output.compression = TestSwf::Compression::Zlib;
    const std::vector<uint8_t> bytes = Avm1MovieBytes(options);
    Start(bytes);
    const uint32_t declared = runtime->rootMovie->header->declaredLength;
    ASSERT_GT(declared, bytes.size());
    EXPECT_EQ(context->getClipBytesTotal(runtime->rootClip), declared);
    EXPECT_EQ(context->getClipProgressBytes(runtime->rootClip), static_cast<uint32_t>(bytes.size()));
}

TEST_F(Fixture, AMovieThatArrivedShortReportsTheBytesPresentAsLoaded) {
    const size_t whole = Avm1MovieBytes().size();
    MovieOptions options;
    options.output.declaredLength = static_cast<uint32_t>(whole + 1000);
    Start(options);
    EXPECT_EQ(context->getClipBytesTotal(runtime->rootClip), whole + 1000);
    EXPECT_EQ(context->getClipBytesLoaded(runtime->rootClip), whole);
}

TEST_F(Fixture, AClipHoldingALoadedImageReportsTheImageSize) {
    Start();
    MovieClip* sprite = Sprite();
    ASSERT_NE(sprite, nullptr);
    EXPECT_FALSE(context->isClipShowingImage(sprite));
    auto content = std::make_shared<Core::SwfRuntime::Avm1LoadedContent>();
    content->image = std::make_shared<const std::vector<uint8_t>>(1234, uint8_t(0));
    runtime->loadedContentByClip.Set(sprite, content);
    EXPECT_TRUE(context->isClipShowingImage(sprite));
    EXPECT_EQ(context->getClipBytesTotal(sprite), 1234u);
    EXPECT_EQ(context->getClipBytesLoaded(sprite), 1234u);
    EXPECT_EQ(context->getClipProgressBytes(sprite), 1234u);
    runtime->loadedContentByClip.Remove(sprite);
}

// ---- addresses ----

TEST_F(Fixture, AnInstalledMovieGivesTheClipItsResolvedAddressUntilItIsRemoved) {
    runtime->movieUrl = u"http://host/games/main.swf";
    Start();
    MovieClip* sprite = Sprite();
    ASSERT_NE(sprite, nullptr);
    ASSERT_TRUE(context->getClipUrl);
    EXPECT_EQ(context->getClipUrl(sprite), std::optional<std::u16string>(runtime->movies.front()->url));

    context->onClipMovieInstalled(sprite, u"levels/one.swf?x=1");
    EXPECT_EQ(context->getClipUrl(sprite), std::optional<std::u16string>(u"http://host/games/levels/one.swf?x=1"));
    const Core::SwfRuntime::ClipUrlRecord* record = runtime->clipUrlRecords.Find(sprite);
    ASSERT_NE(record, nullptr);
    EXPECT_FALSE(record->webAddress);  // no game web address

    context->onClipMovieInstalled(sprite, std::nullopt);
    EXPECT_EQ(runtime->clipUrlRecords.Find(sprite), nullptr);
    EXPECT_EQ(context->getClipUrl(sprite), std::optional<std::u16string>(runtime->movies.front()->url));
    context->onClipMovieInstalled(nullptr, u"ignored.swf");
}

TEST_F(Fixture, WithAGameWebAddressTheClipAlsoGetsAWebAddress) {
    runtime->movieUrl = u"http://host/games/main.swf";
    runtime->pageUrl = u"http://site.example/play/";
    Start();
    MovieClip* sprite = Sprite();
    ASSERT_NE(sprite, nullptr);
    context->onClipMovieInstalled(sprite, u"one.swf");
    const Core::SwfRuntime::ClipUrlRecord* record = runtime->clipUrlRecords.Find(sprite);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->webAddress, std::optional<std::u16string>(u"http://host/games/one.swf"));
    context->onClipMovieInstalled(sprite, u"");
    EXPECT_EQ(runtime->clipUrlRecords.Find(sprite), nullptr);
}

TEST_F(Fixture, RequestsResolveAgainstTheClipsMovie) {
    runtime->movieUrl = u"http://host/games/main.swf";
    Start();
    ASSERT_TRUE(context->getRequestBaseUrl);
    EXPECT_EQ(context->getRequestBaseUrl(runtime->rootClip),
              std::optional<std::u16string>(runtime->MovieUrlOf(runtime->rootClip)));
}

// ---- sandbox ----

struct SandboxCase {
    const char* title;
    std::u16string movieUrl;
    std::u16string pageUrl;
    uint32_t fileAttributes;
    bool trusted;
    const char16_t* expected;
};

class SandboxTest : public Fixture, public ::testing::WithParamInterface<SandboxCase> {};

TEST_P(SandboxTest, TheSandboxTypeFollowsTheAddressesAndTheMovie) {
    const SandboxCase& c = GetParam();
    runtime->movieUrl = c.movieUrl;
    runtime->pageUrl = c.pageUrl;
    runtime->contextFlag = c.trusted;
    Start(MovieOptions{.fileAttributes = c.fileAttributes});
    ASSERT_TRUE(context->getSandboxType);
    EXPECT_EQ(std::u16string(Avm1SandboxTypeName(context->getSandboxType(runtime->rootClip))), c.expected);
    EXPECT_EQ(std::u16string(Avm1SandboxTypeName(context->getSandboxType(nullptr))), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SandboxTest,
    ::testing::Values(
        SandboxCase{"http_movie", u"http://host/m.swf", u"", 0, false, u"remote"},
        SandboxCase{"https_movie_any_case", u"HTTPS://Host/m.swf", u"", 0, true, u"remote"},
        SandboxCase{"local_movie_web_page", u"file:///games/m.swf", u"https://site.example/", 0, false, u"remote"},
        SandboxCase{"local_file", u"file:///games/m.swf", u"", 0, false, u"localWithFile"},
        SandboxCase{"local_network", u"file:///games/m.swf", u"", TestSwf::FileAttributeFlags::UseNetwork, false,
                    u"localWithNetwork"},
        SandboxCase{"local_trusted", u"file:///games/m.swf", u"", TestSwf::FileAttributeFlags::UseNetwork, true,
                    u"localTrusted"},
        SandboxCase{"ftp_is_local", u"ftp://host/m.swf", u"", 0, false, u"localWithFile"},
        SandboxCase{"scheme_without_host", u"http:m.swf", u"", 0, false, u"localWithFile"}),
    [](const ::testing::TestParamInfo<SandboxCase>& info) { return std::string(info.param.title); });

// ---- quality, update requests, event sequence ----

TEST_F(Fixture, QualityIsReadAndSetByName) {
    Start();
    EXPECT_EQ(context->getQuality(), u"HIGH");
    context->setQuality(u" low ");
    EXPECT_EQ(runtime->qualityName, u"LOW");
    EXPECT_EQ(context->getQuality(), u"LOW");
}

TEST_F(Fixture, UpdateAfterEventIsOneUpdateRequest) {
    Start();
    int raised = 0;
    runtime->StateChanged.Add([&] { ++raised; });
    const int64_t before = runtime->stateVersion;
    context->requestUpdateAfterEvent();
    EXPECT_EQ(runtime->stateVersion, before + 1);
    EXPECT_EQ(raised, 1);
}

TEST_F(Fixture, TheEventSequenceIsTheLastClipEventNumber) {
    Start();
    const int64_t next = Core::SwfQueuedAction::NextSequence();
    EXPECT_EQ(context->getEventSequence(), next);
}

TEST_F(Fixture, ADataEventIsRaisedOnTheClip) {
    Start();
    MovieClip* sprite = Sprite();
    ASSERT_NE(sprite, nullptr);
    runtime->clipEventHooks.Add([](DisplayObject*, uint32_t) {});
    runtime->actionQueue.clear();
    context->raiseDataEvent(sprite);
    ASSERT_FALSE(runtime->actionQueue.empty());
    EXPECT_EQ(runtime->actionQueue.back().clip, sprite);
    EXPECT_EQ(runtime->actionQueue.back().type, 256);
    runtime->actionQueue.clear();
}

TEST_F(Fixture, AttachMovieMakesAnInstanceOfAnExportedSymbol) {
    TestSwf::SwfBuilder builder;
    builder.Version(8);
    TestSwf::TagStream& tags = builder.Tags();
    tags.DefineShape(1, {0, 200, 0, 200}, {255, 0, 0, 255});
    TestSwf::TagStream spriteBody;
    spriteBody.PlaceObject2(TestSwf::Place{.depth = 1, .characterId = 1});
    spriteBody.ShowFrame().End();
    tags.DefineSprite(10, spriteBody);
    tags.ExportAssets({TestSwf::Symbol{10, "box"}});
    tags.ShowFrame().End();
    Start(builder.Build());
    ASSERT_TRUE(context->attachMovie);
    DisplayObject* made = context->attachMovie(runtime->rootClip, u"box", u"box1", 5, nullptr);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetName(), std::optional<std::u16string>(u"box1"));
    EXPECT_EQ(made->GetParent(), runtime->rootClip);
    EXPECT_EQ(context->attachMovie(runtime->rootClip, u"missing", u"m", 6, nullptr), nullptr);
}

TEST_F(Fixture, EmbeddedFontsAreFoundByMovieAndId) {
    TestSwf::SwfBuilder builder;
    builder.Version(8);
    builder.Tags().Add(TestSwf::TagCode::DefineFont,
                       TestSwf::DefineFontBody(TestSwf::Font1{.id = 3, .glyphs = {TestSwf::GlyphSquare(0, 0, 512)}}));
    builder.Tags().ShowFrame().End();
    Start(builder.Build());
    ASSERT_TRUE(context->findFontCharacter);
    EXPECT_NE(context->findFontCharacter(0, 3), nullptr);
    EXPECT_EQ(context->findFontCharacter(0, 4), nullptr);
}

// ---- pointer and focus ----

TEST_F(Fixture, WithoutInputThePointerIsAtZeroAndFocusDoesNotMove) {
    Start();
    const DisplayPoint point = context->getPointerPosition();
    EXPECT_EQ(point.x, 0.0);
    EXPECT_EQ(point.y, 0.0);
    MovieClip* sprite = Sprite();
    context->onFocusMoved(sprite);
    EXPECT_EQ(runtime->stage->GetFocus(), nullptr);
}

TEST_F(Fixture, WithInputThePointerAndFocusAreTheInputManagers) {
    Start(Avm1MovieBytes(), true);
    ASSERT_NE(runtime->input, nullptr);
    runtime->input->SetPointerPosition(120.0f, 340.0f);
    const DisplayPoint point = context->getPointerPosition();
    EXPECT_EQ(point.x, 120.0);
    EXPECT_EQ(point.y, 340.0);

    MovieClip* sprite = Sprite();
    ASSERT_NE(sprite, nullptr);
    Stage* focusStage = runtime->input->stage ? runtime->input->stage : runtime->stage;
    context->onFocusMoved(sprite);
    EXPECT_EQ(focusStage->GetFocus(), sprite);
    context->onFocusMoved(nullptr);
    EXPECT_EQ(focusStage->GetFocus(), nullptr);
}

// ---- AVM1 content inside AS3 ----

TEST_F(Fixture, WithAnAs3MachineOnlyMarkedContentCountsAsAvm1) {
    Start();
    MovieClip* sprite = Sprite();
    ASSERT_NE(sprite, nullptr);
    EXPECT_TRUE(context->isInAvm1Content(sprite));
    EXPECT_TRUE(context->isInAvm1Content(nullptr));

    runtime->avm2 = std::make_unique<Avm2Runtime>();
    EXPECT_FALSE(context->isInAvm1Content(sprite));
    runtime->ClipMarks(runtime->rootClip).avm1ContentInAvm2Loader = true;
    EXPECT_TRUE(context->isInAvm1Content(sprite));
    runtime->ClipMarks(runtime->rootClip).avm1ContentInAvm2Loader = false;
    runtime->avm2.reset();
}

// ---- loadable bytes ----

std::shared_ptr<const std::vector<uint8_t>> Bytes(std::vector<uint8_t> bytes) {
    return std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
}

std::vector<uint8_t> Text(const char* text) { return std::vector<uint8_t>(text, text + std::strlen(text)); }

// "FWS", version 8, the length field, and filler up to that length.
std::vector<uint8_t> UncompressedFile(uint32_t length) {
    std::vector<uint8_t> file = {'F', 'W', 'S', 8, uint8_t(length), uint8_t(length >> 8), uint8_t(length >> 16),
                                 uint8_t(length >> 24)};
    file.resize(length, 0x11);
    return file;
}

std::vector<uint8_t> Concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(LoadableContent, ImagesAndEmbeddedMoviesAreLoadableAndTextIsNot) {
    struct Case {
        const char* title;
        std::vector<uint8_t> bytes;
        bool expected;
    };
    const std::vector<Case> cases = {
        {"gif89a", Concat(Text("GIF89a"), {1, 0, 1, 0}), true},
        {"gif87a too short", Text("GIF87a123"), false},
        {"png", {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}, true},
        {"jpeg", {0xFF, 0xD8}, true},
        {"jpeg xr", {'I', 'I', 0xBC, 1, 0, 0, 0, 0}, true},
        {"movie", UncompressedFile(20), true},
        {"movie after other bytes", Concat(Text("junk!"), UncompressedFile(16)), true},
        {"compressed movie", Concat(Text("xyCWS"), {9, 200, 0, 0, 0, 1, 2}), true},
        {"movie longer than the bytes", Concat(Text("ab"), {'F', 'W', 'S', 8, 99, 0, 0, 0, 1}), false},
        // Nothing is cut out, but the bytes themselves start with a signature.
        {"signature first with a bad length", {'F', 'W', 'S', 8, 7, 0, 0, 0, 0, 0}, true},
        {"signature later with a bad length", {0, 'F', 'W', 'S', 8, 7, 0, 0, 0, 0}, false},
        {"text", Text("<html><body>Not found</body></html>"), false},
        {"empty", {}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Core::SwfRuntime::IsAvm1LoadableContent(Bytes(c.bytes)), c.expected) << c.title;
    EXPECT_FALSE(Core::SwfRuntime::IsAvm1LoadableContent(nullptr));
}

TEST(LoadableContent, TheEmbeddedMovieSearchCutsOutTheFirstWholeFile) {
    const std::vector<uint8_t> movie = UncompressedFile(16);
    const auto whole = Bytes(movie);
    EXPECT_EQ(Core::SwfRuntime::FindEmbeddedMovie(whole), whole);  // the buffer itself

    const auto wrapped = Bytes(Concat(Concat(Text("prefix"), movie), Text("suffix")));
    const auto found = Core::SwfRuntime::FindEmbeddedMovie(wrapped);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(*found, movie);

    // A compressed signature takes everything after it.
    const auto compressed = Bytes(Concat(Text("ab"), {'Z', 'W', 'S', 13, 50, 0, 0, 0, 9, 9}));
    EXPECT_EQ(*Core::SwfRuntime::FindEmbeddedMovie(compressed), (std::vector<uint8_t>{'Z', 'W', 'S', 13, 50, 0, 0, 0, 9, 9}));

    // An uncompressed signature whose length runs past the end is passed over.
    const auto overlong = Bytes(Concat({'F', 'W', 'S', 8, 200, 0, 0, 0}, movie));
    EXPECT_EQ(*Core::SwfRuntime::FindEmbeddedMovie(overlong), movie);

    const auto tooShort = Bytes(Text("FWS"));
    EXPECT_EQ(Core::SwfRuntime::FindEmbeddedMovie(tooShort), tooShort);
    const auto nothing = Bytes(Text("no movie in here"));
    EXPECT_EQ(Core::SwfRuntime::FindEmbeddedMovie(nothing), nothing);
}

}  // namespace
}  // namespace Avm1SetupTest
