// Display objects from characters: the object per kind, imports, the placement messages,
// the nesting limits and the name-based entries.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "avm1/interpreter/Avm1Interpreter.h"
#include "avm2/Avm2Class.h"
#include "avm2/Avm2Runtime.h"
#include "display/button/ButtonObject.h"
#include "display/movieclip/MovieClip.h"
#include "display/video/VideoObject.h"
#include "player/services/SwfMovieContext.h"
#include "swf/button/SwfButtonCharacter.h"
#include "swf/font/SwfFontCharacter.h"
#include "swf/media/SwfBitmapCharacter.h"
#include "swf/media/SwfSoundRecords.h"
#include "swf/media/SwfVideoCharacter.h"
#include "swf/text/SwfEditTextCharacter.h"
#include "swf/text/SwfTextCharacter.h"
#include "tests/player/runtime/RuntimeFixtures.h"

namespace {

using namespace RuntimeTest;
using Category = SwfDiagnostics::Category;

constexpr uint16_t FontId = 30;
constexpr uint16_t SoundId = 31;
constexpr uint16_t BinaryId = 32;
constexpr uint16_t BitmapId = 33;
constexpr uint16_t TextId = 34;
constexpr uint16_t VideoId = 35;
constexpr uint16_t ButtonId = 36;
constexpr uint16_t EditTextId = 37;

template <class T>
std::shared_ptr<T> Add(SwfMovie& movie, uint16_t id) {
    auto character = std::make_shared<T>(id);
    movie.AddCharacter(character);
    return character;
}

// The two-frame movie of the runtime fixtures plus one character of every other kind.
std::shared_ptr<SwfMovie> EveryKindMovie() {
    std::shared_ptr<SwfMovie> movie = TwoFrameMovie();
    Add<SwfFontCharacter>(*movie, FontId);
    Add<SwfSoundCharacter>(*movie, SoundId);
    Add<SwfBinaryDataCharacter>(*movie, BinaryId);
    Add<SwfBitmapCharacter>(*movie, BitmapId);
    Add<SwfTextCharacter>(*movie, TextId);
    auto video = Add<SwfVideoCharacter>(*movie, VideoId);
    video->width = 160;
    video->height = 120;
    Add<SwfButtonCharacter>(*movie, ButtonId);
    Add<SwfEditTextCharacter>(*movie, EditTextId);
    return movie;
}

struct Loaded {
    std::shared_ptr<SwfDiagnostics> diagnostics = std::make_shared<SwfDiagnostics>();
    GcRoot<Core::SwfRuntime> runtime;
    std::shared_ptr<SwfMovie> movie;

    explicit Loaded(std::shared_ptr<SwfMovie> root) : movie(std::move(root)) {
        diagnostics->verbosity = 2;
        runtime = NewRuntime(diagnostics);
        runtime->Load(movie);
    }
    SwfMovieContext* Root() const { return runtime->movies.front(); }
    // A further movie context at the next index.
    SwfMovieContext* AddMovie(std::shared_ptr<SwfMovie> other, std::u16string name) {
        SwfMovieContext* context = runtime->NewMovieContext(std::move(other), static_cast<int32_t>(runtime->movies.size()));
        context->displayName = std::move(name);
        runtime->movies.push_back(context);
        return context;
    }
    int32_t Count(Category category, const std::string& message) const {
        return diagnostics->IssueCount(category, message);
    }
    std::string Lines() const {
        std::string all;
        for (const std::string& line : diagnostics->IssueLines()) all += line + "\n";
        return all;
    }
};

std::shared_ptr<SwfPlaceCommand> PlaceAt(int32_t depth, bool named = false) {
    auto command = std::make_shared<SwfPlaceCommand>();
    command->depth = depth;
    command->hasName = named;
    return command;
}

TEST(InstantiateFrom, BuildsTheObjectOfEachCharacterKindAndBindsItToItsCharacter) {
    Loaded loaded(EveryKindMovie());
    struct Case {
        uint16_t id;
        const char* typeName;
    };
    const Case cases[] = {
        {Square, "ShapeObject"},           {Sprite, "MovieClip"},      {BitmapId, "BitmapObject"},
        {TextId, "StaticTextObject"},      {ButtonId, "ButtonObject"}, {VideoId, "VideoObject"},
    };
    for (const Case& c : cases) {
        DisplayObject* object = loaded.runtime->InstantiateFrom(nullptr, c.id, nullptr, nullptr);
        ASSERT_NE(object, nullptr) << c.typeName;
        EXPECT_STREQ(object->TypeName(), c.typeName);
        EXPECT_EQ(object->characterId, c.id);
        EXPECT_EQ(object->movieId, 0);
        EXPECT_EQ(object->characterRef, loaded.movie->GetCharacter(c.id)) << c.typeName;
    }
    EXPECT_EQ(loaded.diagnostics->DistinctIssueCount(), 0) << loaded.Lines();
}

TEST(InstantiateFrom, GivesVideoAndBitmapObjectsTheMovieSettings) {
    Loaded loaded(EveryKindMovie());
    auto* video = dynamic_cast<VideoObject*>(loaded.runtime->InstantiateFrom(nullptr, VideoId, nullptr, nullptr));
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->width, 160);
    EXPECT_EQ(video->height, 120);
    EXPECT_EQ(video->swfVersion, 8);
    EXPECT_EQ(video->diagnostics, loaded.diagnostics);
    ASSERT_TRUE(video->qualityProvider);
    loaded.runtime->qualityName = u"LOW";
    EXPECT_EQ(video->qualityProvider(), u"LOW");
}

TEST(InstantiateFrom, ReportsACharacterThatCannotBePlacedOncePerId) {
    Loaded loaded(EveryKindMovie());
    const std::pair<uint16_t, const char*> kinds[] = {
        {FontId, "SwfFontCharacter"}, {SoundId, "SwfSoundCharacter"}, {BinaryId, "SwfBinaryDataCharacter"}};
    for (const auto& [id, kind] : kinds) {
        EXPECT_EQ(loaded.runtime->InstantiateFrom(nullptr, id, nullptr, PlaceAt(1)), nullptr);
        EXPECT_EQ(loaded.runtime->InstantiateFrom(nullptr, id, nullptr, PlaceAt(2)), nullptr);
        const std::string message =
            "Character " + std::to_string(id) + " is a " + kind + ", which cannot be placed.";
        EXPECT_EQ(loaded.Count(Category::Rendering, message), 1) << loaded.Lines();
    }
    EXPECT_TRUE(loaded.runtime->unplaceableCharacterReports.Contains(FontId));
}

TEST(InstantiateFrom, NamesTheOwnerAndDepthOfAReferenceToAnUndefinedCharacter) {
    Loaded loaded(EveryKindMovie());
    MovieClip* parent = loaded.runtime->rootClip;
    parent->characterId = 5;
    parent->currentFrame = 2;
    EXPECT_EQ(loaded.runtime->InstantiateFrom(nullptr, 12, parent, PlaceAt(7)), nullptr);
    EXPECT_EQ(loaded.runtime->InstantiateFrom(nullptr, 13, nullptr, nullptr), nullptr);

    SwfMovieContext* library = loaded.AddMovie(TwoFrameMovie(), u"library.swf");
    EXPECT_EQ(loaded.runtime->InstantiateFrom(library, 14, nullptr, PlaceAt(-3)), nullptr);

    EXPECT_EQ(loaded.Count(Category::Parser,
                           "PlaceObject references character 12, which is not defined in main movie (symbol 5 at "
                           "frame 3, depth 7)."),
              1)
        << loaded.Lines();
    EXPECT_EQ(loaded.Count(Category::Parser,
                           "PlaceObject references character 13, which is not defined in main movie (unknown owner, "
                           "unknown depth)."),
              1)
        << loaded.Lines();
    EXPECT_EQ(loaded.Count(Category::Parser,
                           "PlaceObject references character 14, which is not defined in library.swf (unknown owner, "
                           "depth -3)."),
              1)
        << loaded.Lines();
}

TEST(InstantiateFrom, FollowsImportsToTheMovieThatDefinesTheCharacter) {
    Loaded loaded(TwoFrameMovie());
    SwfMovieContext* library = loaded.AddMovie(TwoFrameMovie(), u"library.swf");
    loaded.Root()->SetImportRedirect(40, library, Sprite, u"Thing");
    loaded.Root()->DeclareImport(41, u"NotLoaded");

    DisplayObject* object = loaded.runtime->InstantiateFrom(nullptr, 40, nullptr, PlaceAt(1));
    ASSERT_NE(object, nullptr);
    EXPECT_STREQ(object->TypeName(), "MovieClip");
    EXPECT_EQ(object->characterId, 40);
    EXPECT_EQ(object->movieId, library->movieId);
    EXPECT_EQ(object->characterRef, library->movie->GetCharacter(Sprite));
    // Its children come from the library too.
    auto* clip = object->AsMovieClip();
    EXPECT_EQ(clip->GetOwner(), static_cast<Display::IMovieClipHost*>(library));

    SwfMovieContext* holder = nullptr;
    uint16_t resolvedId = 0;
    std::shared_ptr<SwfCharacter> character;
    EXPECT_TRUE(loaded.runtime->ResolveCharacter(nullptr, 40, holder, resolvedId, character));
    EXPECT_EQ(holder, library);
    EXPECT_EQ(resolvedId, Sprite);

    // An import that has not arrived places nothing and says nothing.
    EXPECT_EQ(loaded.runtime->InstantiateFrom(nullptr, 41, nullptr, PlaceAt(2)), nullptr);
    EXPECT_EQ(loaded.diagnostics->DistinctIssueCount(), 0) << loaded.Lines();
}

TEST(ResolveCharacter, GivesUpOnImportCyclesAndChainsLongerThanTheLimit) {
    Loaded loaded(TwoFrameMovie());
    // A chain of 64 redirects ends in a movie that defines the shape; 65 do not resolve.
    std::vector<SwfMovieContext*> chain = {loaded.Root()};
    for (int i = 0; i < 65; ++i) chain.push_back(loaded.AddMovie(TwoFrameMovie(), u"link"));
    for (size_t i = 0; i + 1 < chain.size(); ++i) chain[i]->SetImportRedirect(50, chain[i + 1], 50, u"");
    chain[64]->SetImportRedirect(50, chain[65], Square, u"");

    SwfMovieContext* holder = nullptr;
    uint16_t resolvedId = 0;
    std::shared_ptr<SwfCharacter> character;
    EXPECT_FALSE(loaded.runtime->ResolveCharacter(chain[0], 50, holder, resolvedId, character));
    EXPECT_TRUE(loaded.runtime->ResolveCharacter(chain[1], 50, holder, resolvedId, character));
    EXPECT_EQ(holder, chain[65]);
    EXPECT_EQ(resolvedId, Square);

    // Two movies importing from each other.
    SwfMovieContext* a = loaded.AddMovie(TwoFrameMovie(), u"a");
    SwfMovieContext* b = loaded.AddMovie(TwoFrameMovie(), u"b");
    a->SetImportRedirect(60, b, 61, u"");
    b->SetImportRedirect(61, a, 60, u"");
    EXPECT_FALSE(loaded.runtime->ResolveCharacter(a, 60, holder, resolvedId, character));
    EXPECT_EQ(loaded.runtime->InstantiateFrom(a, 60, nullptr, PlaceAt(1)), nullptr);
}

TEST(InstantiateFrom, AnAvm1PlacementBeforeTheRootReachesTheDefinitionPlacesNothing) {
    Loaded loaded(TwoFrameMovie());
    loaded.movie->characterFrames.Set(Square, 1);
    loaded.Root()->exportFrameMark = 0;
    const std::string message =
        "PlaceObject references character 1 before the root reaches its definition (frame 2); Flash places nothing.";

    loaded.runtime->avm1 = GcNew<Avm1Interpreter>();
    EXPECT_EQ(loaded.runtime->InstantiateFrom(nullptr, Square, nullptr, PlaceAt(1)), nullptr);
    EXPECT_EQ(loaded.Count(Category::Parser, message), 1) << loaded.Lines();
    // Without a place command, or once the root got there, the shape is built.
    EXPECT_NE(loaded.runtime->InstantiateFrom(nullptr, Square, nullptr, nullptr), nullptr);
    loaded.Root()->exportFrameMark = 1;
    EXPECT_NE(loaded.runtime->InstantiateFrom(nullptr, Square, nullptr, PlaceAt(1)), nullptr);

    // AS3 movies place it at once.
    loaded.Root()->exportFrameMark = 0;
    loaded.movie->isActionScript3 = true;
    EXPECT_NE(loaded.runtime->InstantiateFrom(nullptr, Square, nullptr, PlaceAt(1)), nullptr);
    EXPECT_EQ(loaded.Count(Category::Parser, message), 1);
    loaded.runtime->avm1 = nullptr;
}

TEST(InstantiateFrom, GivesScalingGridsInPixelsAndAnEmptyGridForInvertedBounds) {
    struct Case {
        SwfRect grid;
        PixelRect expected;
    };
    const Case cases[] = {
        {{20, 220, 40, 440}, {1, 2, 10, 20}},
        {{100, 40, 60, 200}, {5, 3, 0, 0}},
        {{-40, 0, 80, 20}, {-2, 4, 0, 0}},
    };
    for (const Case& c : cases) {
        Loaded loaded(TwoFrameMovie());
        std::dynamic_pointer_cast<SwfSpriteCharacter>(loaded.movie->GetCharacter(Sprite))->scalingGrid = c.grid;
        std::dynamic_pointer_cast<SwfShapeCharacter>(loaded.movie->GetCharacter(Square))->scalingGrid = c.grid;
        for (uint16_t id : {Sprite, Square}) {
            DisplayObject* object = loaded.runtime->InstantiateFrom(nullptr, id, nullptr, nullptr);
            ASSERT_NE(object, nullptr);
            EXPECT_TRUE(object->hasScale9Grid);
            EXPECT_FLOAT_EQ(object->scale9Grid.x, c.expected.x);
            EXPECT_FLOAT_EQ(object->scale9Grid.y, c.expected.y);
            EXPECT_FLOAT_EQ(object->scale9Grid.width, c.expected.width);
            EXPECT_FLOAT_EQ(object->scale9Grid.height, c.expected.height);
        }
        EXPECT_FALSE(loaded.runtime->InstantiateFrom(nullptr, Disc, nullptr, nullptr)->hasScale9Grid);
    }
}

// The sprite of the movie has one frame that places the sprite itself.
std::shared_ptr<SwfMovie> SelfPlacingMovie() {
    TestSwf::SwfBuilder builder;
    builder.Version(8).FrameSizePixels(100, 100).FrameRate(12);
    TestSwf::TagStream& tags = builder.Tags();
    tags.DefineShape(Square, {0, 200, 0, 200}, {255, 0, 0, 255});
    TestSwf::TagStream body;
    body.PlaceObject2(Place{.depth = 1, .characterId = Square});
    body.PlaceObject2(Place{.depth = 2, .characterId = Sprite});
    body.ShowFrame().End();
    tags.DefineSprite(Sprite, body);
    tags.PlaceObject2(Place{.depth = 1, .characterId = Sprite});
    tags.ShowFrame().End();
    return Parse(builder);
}

// A chain of `count` sprites, each placing the next; the root places the first.
std::shared_ptr<SwfMovie> DeepChainMovie(uint16_t count) {
    TestSwf::SwfBuilder builder;
    builder.Version(8).FrameSizePixels(100, 100).FrameRate(12);
    TestSwf::TagStream& tags = builder.Tags();
    for (uint16_t i = count; i >= 1; --i) {
        TestSwf::TagStream body;
        if (i < count) body.PlaceObject2(Place{.depth = 1, .characterId = static_cast<uint16_t>(100 + i + 1)});
        body.ShowFrame().End();
        tags.DefineSprite(static_cast<uint16_t>(100 + i), body);
    }
    tags.PlaceObject2(Place{.depth = 1, .characterId = uint16_t(101)});
    tags.ShowFrame().End();
    return Parse(builder);
}

// `count` sprites, each placing the next one twice; the root places the first.
std::shared_ptr<SwfMovie> DoublingChainMovie(uint16_t count) {
    TestSwf::SwfBuilder builder;
    builder.Version(8).FrameSizePixels(100, 100).FrameRate(12);
    TestSwf::TagStream& tags = builder.Tags();
    for (uint16_t i = count; i >= 1; --i) {
        TestSwf::TagStream body;
        if (i < count) {
            body.PlaceObject2(Place{.depth = 1, .characterId = static_cast<uint16_t>(100 + i + 1)});
            body.PlaceObject2(Place{.depth = 2, .characterId = static_cast<uint16_t>(100 + i + 1)});
        }
        body.ShowFrame().End();
        tags.DefineSprite(static_cast<uint16_t>(100 + i), body);
    }
    tags.PlaceObject2(Place{.depth = 1, .characterId = uint16_t(101)});
    tags.ShowFrame().End();
    return Parse(builder);
}

int32_t CountClips(DisplayObject* object) {
    DisplayObjectContainer* container = object ? object->AsContainer() : nullptr;
    if (!container) return 0;
    int32_t count = object->AsMovieClip() ? 1 : 0;
    for (DisplayObject* child : container->Children()) count += CountClips(child);
    return count;
}

int32_t ChainLength(DisplayObject* from) {
    int32_t length = 0;
    for (DisplayObjectContainer* node = from ? from->AsContainer() : nullptr; node;) {
        DisplayObject* next = nullptr;
        for (DisplayObject* child : node->Children())
            if (child->AsMovieClip()) next = child;
        if (!next) break;
        ++length;
        node = next->AsContainer();
    }
    return length;
}

TEST(InstantiateFrom, StopsASpriteThatPlacesItselfAtTheSelfNestingLimit) {
    for (bool avm1 : {false, true}) {
        Loaded loaded(SelfPlacingMovie());
        if (avm1) loaded.runtime->avm1 = GcNew<Avm1Interpreter>();
        loaded.runtime->rootClip->ConstructFrame();
        EXPECT_EQ(ChainLength(loaded.runtime->rootClip), Core::SwfRuntime::MaxSelfNesting) << "avm1 " << avm1;
        EXPECT_EQ(loaded.Count(Category::Rendering, "Character 10 is nested inside itself too often; nothing is placed."),
                  1)
            << loaded.Lines();
        loaded.runtime->avm1 = nullptr;
    }
}

TEST(InstantiateFrom, StopsAChainOfDistinctSpritesAtTheNestingLimit) {
    Loaded loaded(DeepChainMovie(400));
    loaded.runtime->rootClip->ConstructFrame();
    const int32_t length = ChainLength(loaded.runtime->rootClip);
    EXPECT_LT(length, Core::SwfRuntime::MaxContainerNesting);
    EXPECT_GE(length, Core::SwfRuntime::MaxContainerNesting - 3);
    const std::string lines = loaded.Lines();
    EXPECT_NE(lines.find("is nested too deep; nothing is placed."), std::string::npos) << lines;

    // A chain below the limit is built whole.
    Loaded shallow(DeepChainMovie(40));
    shallow.runtime->rootClip->ConstructFrame();
    EXPECT_EQ(ChainLength(shallow.runtime->rootClip), 40);
}

TEST(InstantiateFrom, StopsPlacingWhenOneFrameBuildsTooManyObjects) {
    Loaded doubling(DoublingChainMovie(20));
    doubling.runtime->rootClip->ConstructFrame();
    // The root clip itself was made by the loader.
    EXPECT_EQ(CountClips(doubling.runtime->rootClip) - 1, Core::SwfRuntime::MaxInstantiationsPerFrame);
    EXPECT_GE(doubling.Count(Category::Rendering,
                             "More than 65536 objects were placed in one frame; nothing more is placed in it."),
              1)
        << doubling.Lines();

    Loaded small(DoublingChainMovie(8));
    small.runtime->rootClip->ConstructFrame();
    EXPECT_EQ(CountClips(small.runtime->rootClip) - 1, (1 << 8) - 1);
}

// An AS3 movie whose two-frame sprite is bound to `className`.
struct As3Movie : Loaded {
    explicit As3Movie(const std::u16string& baseName) : Loaded(Bound()) {
        runtime->avm2 = std::make_unique<Avm2Runtime>();
        Avm2Class* sprite = Avm2Class::New(u"flash.display::Sprite");
        Avm2Class* movieClip = Avm2Class::New(u"flash.display::MovieClip", sprite);
        Avm2Class* base = baseName == u"flash.display::MovieClip" ? movieClip : sprite;
        Avm2Class* symbol = Avm2Class::New(u"game::Symbol", base);
        for (Avm2Class* cls : {sprite, movieClip, symbol}) {
            runtime->avm2->heldObjects.push_back(cls);
            runtime->avm2->DefineClass(cls);
        }
    }
    static std::shared_ptr<SwfMovie> Bound() {
        std::shared_ptr<SwfMovie> movie = TwoFrameMovie(10);
        movie->isActionScript3 = true;
        movie->symbolClasses.push_back(SwfSymbolClassEntry{0, Sprite, u"game::Symbol"});
        movie->classIds.Set(u"game.Symbol", Sprite);
        return movie;
    }
};

TEST(InstantiateFrom, KeepsAMultiFrameSymbolOfASpriteClassOnItsFirstFrame) {
    As3Movie spriteClass(u"flash.display::Sprite");
    MovieClip* stopped = spriteClass.runtime->InstantiateFrom(nullptr, Sprite, nullptr, nullptr)->AsMovieClip();
    ASSERT_NE(stopped, nullptr);
    EXPECT_FALSE(stopped->playing);

    As3Movie movieClipClass(u"flash.display::MovieClip");
    MovieClip* playing = movieClipClass.runtime->InstantiateFrom(nullptr, Sprite, nullptr, nullptr)->AsMovieClip();
    ASSERT_NE(playing, nullptr);
    EXPECT_TRUE(playing->playing);
}

TEST(FindSymbolClassId, FindsPackageNamesWrittenWithDots) {
    std::shared_ptr<SwfMovie> movie = TwoFrameMovie();
    movie->classIds.Set(u"pkg.Name", Sprite);
    movie->classIds.Set(u"Plain", Square);
    uint16_t id = 99;
    EXPECT_TRUE(Core::SwfRuntime::FindSymbolClassId(movie, u"pkg::Name", id));
    EXPECT_EQ(id, Sprite);
    EXPECT_TRUE(Core::SwfRuntime::FindSymbolClassId(movie, u"Plain", id));
    EXPECT_EQ(id, Square);
    EXPECT_FALSE(Core::SwfRuntime::FindSymbolClassId(movie, u"pkg::Other", id));
    EXPECT_EQ(id, 0);
    EXPECT_FALSE(Core::SwfRuntime::FindSymbolClassId(nullptr, u"Plain", id));
}

TEST(InstantiateAvm2Symbol, BuildsTheDocumentClassAsAClipOfTheMainTimelineOnItsFirstFrame) {
    Loaded loaded(TwoFrameMovie(10));
    loaded.movie->classIds.Set(u"Main", 0);
    loaded.movie->classIds.Set(u"game.Shape", Square);
    loaded.movie->classIds.Set(u"game.Clip", Sprite);

    MovieClip* root = dynamic_cast<MovieClip*>(loaded.runtime->InstantiateAvm2Symbol(u"Main"));
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->GetTimeline(), loaded.movie->mainTimeline);
    EXPECT_EQ(root->currentFrame, 0);
    EXPECT_TRUE(root->constructed);
    EXPECT_NE(root->GetChildAtDepth(1), nullptr);

    EXPECT_EQ(loaded.runtime->InstantiateAvm2Symbol(u"game::Shape"), nullptr);
    DisplayObject* clip = loaded.runtime->InstantiateAvm2Symbol(u"game::Clip");
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->characterId, Sprite);
    EXPECT_TRUE(clip->AsMovieClip()->constructed);
    EXPECT_EQ(loaded.runtime->InstantiateAvm2Symbol(u""), nullptr);
    EXPECT_EQ(loaded.runtime->InstantiateAvm2Symbol(u"game::Missing"), nullptr);
}

TEST(InstantiateAvm2Symbol, SearchesTheDefiningMovieFirst) {
    Loaded loaded(TwoFrameMovie(10));
    SwfMovieContext* library = loaded.AddMovie(TwoFrameMovie(10), u"library.swf");
    loaded.movie->classIds.Set(u"Shared", Sprite);
    library->movie->classIds.Set(u"Shared", Sprite);
    loaded.runtime->avm2 = std::make_unique<Avm2Runtime>();

    EXPECT_EQ(loaded.runtime->InstantiateAvm2Symbol(u"Shared")->movieId, 0);
    loaded.runtime->avm2->definingMovieIndex = library->movieId;
    EXPECT_EQ(loaded.runtime->InstantiateAvm2Symbol(u"Shared")->movieId, library->movieId);
    loaded.runtime->avm2->definingMovieIndex = 7;  // no such movie: the list order
    EXPECT_EQ(loaded.runtime->InstantiateAvm2Symbol(u"Shared")->movieId, 0);
}

TEST(InstantiateExportedSymbol, PrefersTheAskingMovieThenTakesTheFirstThatHasTheSymbol) {
    Loaded loaded(TwoFrameMovie());
    SwfMovieContext* first = loaded.AddMovie(TwoFrameMovie(), u"first.swf");
    SwfMovieContext* second = loaded.AddMovie(TwoFrameMovie(), u"second.swf");
    first->movie->classIds.Set(u"Thing", Sprite);
    second->movie->classIds.Set(u"Thing", Sprite);
    // An entry naming an id without character does not count.
    loaded.movie->classIds.Set(u"Thing", 77);

    DisplayObject* fromRoot = loaded.runtime->InstantiateExportedSymbol(loaded.Root(), u"Thing", nullptr, nullptr);
    ASSERT_NE(fromRoot, nullptr);
    EXPECT_EQ(fromRoot->movieId, first->movieId);
    DisplayObject* fromSecond = loaded.runtime->InstantiateExportedSymbol(second, u"Thing", nullptr, nullptr);
    ASSERT_NE(fromSecond, nullptr);
    EXPECT_EQ(fromSecond->movieId, second->movieId);
    EXPECT_EQ(loaded.runtime->InstantiateExportedSymbol(loaded.Root(), u"Nothing", nullptr, nullptr), nullptr);
    // The runtime's own host entry builds nothing.
    EXPECT_EQ(loaded.runtime->InstantiateExportedSymbol(u"Thing", nullptr, nullptr), nullptr);
}

TEST(FindFontCharacter, ResolvesFontsOfTheGivenMovieOrTheFirst) {
    Loaded loaded(EveryKindMovie());
    const auto font = loaded.movie->GetCharacter(FontId);
    EXPECT_EQ(loaded.runtime->FindFontCharacter(0, FontId), font);
    EXPECT_EQ(loaded.runtime->FindFontCharacter(42, FontId), font);
    EXPECT_EQ(loaded.runtime->FindFontCharacter(0, Square), nullptr);
    EXPECT_EQ(loaded.runtime->FindFontCharacter(0, 999), nullptr);
    EXPECT_TRUE(loaded.runtime->IsCharacterIdInUse(FontId));
    EXPECT_FALSE(loaded.runtime->IsCharacterIdInUse(999));
}

TEST(CreateButton, FillsStatesFromTheRecordsAndReportsRecordsThatCannotBeBuilt) {
    Loaded loaded(EveryKindMovie());
    auto button = std::dynamic_pointer_cast<SwfButtonCharacter>(loaded.movie->GetCharacter(ButtonId));
    auto record = [](uint16_t id, int32_t states, uint16_t depth) {
        auto r = std::make_shared<SwfButtonRecord>();
        r->characterId = id;
        r->stateFlags = states;
        r->depth = depth;
        return r;
    };
    button->records = {record(Square, SwfButtonRecord::StateUp | SwfButtonRecord::StateHitTest, 1),
                       record(Sprite, SwfButtonRecord::StateOver, 2), record(FontId, SwfButtonRecord::StateDown, 3)};

    auto* object = dynamic_cast<ButtonObject*>(loaded.runtime->InstantiateFrom(nullptr, ButtonId, nullptr, nullptr));
    ASSERT_NE(object, nullptr);
    EXPECT_STREQ(object->states[ButtonObject::StateUp]->GetChildAtDepth(1)->TypeName(), "ShapeObject");
    EXPECT_STREQ(object->states[ButtonObject::StateHit]->GetChildAtDepth(1)->TypeName(), "ShapeObject");
    EXPECT_STREQ(object->states[ButtonObject::StateOver]->GetChildAtDepth(2)->TypeName(), "MovieClip");
    EXPECT_EQ(object->states[ButtonObject::StateDown]->Children().size(), 0u);
    EXPECT_EQ(loaded.Count(Category::Rendering,
                           "Button layer character 30 (Down) could not be instantiated; that button state renders "
                           "empty."),
              1)
        << loaded.Lines();
}

}  // namespace
