// Document classes of AS3 movies: found and constructed on the root (or on a nested
// movie's container), or reported as missing or unfit, with what follows each outcome.

#include <gtest/gtest.h>

#include <new>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "avm2/Avm2Class.h"
#include "avm2/Avm2Object.h"
#include "avm2/Avm2Runtime.h"
#include "display/movieclip/MovieClip.h"
#include "player/services/SwfMovieContext.h"
#include "tests/player/runtime/RuntimeFixtures.h"

namespace {

using Core::SwfRuntime;
using TestSwf::Symbol;
using Category = SwfDiagnostics::Category;

// One frame, a shape (id 1) and the given SymbolClass entries.
std::shared_ptr<SwfMovie> As3Movie(const std::vector<Symbol>& symbols) {
    TestSwf::SwfBuilder builder;
    builder.Version(10).FrameSizePixels(550, 400).FrameRate(24);
    TestSwf::TagStream& tags = builder.Tags();
    tags.FileAttributes(TestSwf::FileAttributeFlags::ActionScript3);
    tags.DefineShape(1, {0, 200, 0, 200}, {255, 0, 0, 255});
    if (!symbols.empty()) tags.SymbolClass(symbols);
    tags.ShowFrame();
    tags.End();
    return RuntimeTest::Parse(builder);
}

std::string Text(const std::u16string& text) { return std::string(text.begin(), text.end()); }

class DocumentClass : public ::testing::Test {
protected:
    void SetUp() override {
        diagnostics->verbosity = 2;  // information issues are recorded too
        runtime->avm2 = std::make_unique<Avm2Runtime>();
        avm2 = runtime->avm2.get();
        avm2->traceSink = [this](const std::u16string& text) { traces.push_back(Text(text)); };
    }

    // Object, and unless left out, Sprite and MovieClip as the display package has them.
    void DefineBuiltins(bool withSprite = true) {
        objectClass = Define(u"Object", nullptr);
        if (!withSprite) return;
        sprite = Define(u"flash.display::Sprite", objectClass);
        movieClip = Define(u"flash.display::MovieClip", sprite);
    }

    Avm2Class* Define(const std::u16string& name, Avm2Class* base, Avm2Class::Constructor constructor = {},
                      int32_t movieId = 0) {
        Avm2Class* made = Avm2Class::New(name, base);
        made->constructor = std::move(constructor);
        avm2->DefineClass(made, movieId);
        return made;
    }

    // A document class whose constructor listens for the root's announcements.
    Avm2Class* DefineListeningMain(const std::u16string& name, Avm2Class* base) {
        return Define(name, base, [this](Avm2Object* instance, std::span<const Avm2Value>) {
            ++constructorRuns;
            Avm2Object* bound = nullptr;
            boundBeforeConstructor = avm2->TryGetDisplayObjectWrapper(runtime->rootClip, bound) && bound == instance;
            for (const char16_t* type : {u"addedToStage", u"added"}) {
                avm2->AddEventListener(instance, type, [this](Avm2Object* event) {
                    events.push_back(Text(event->GetPublicProperty(u"type").ToString()) +
                                     (event->GetPublicProperty(u"__bubbles").ToBoolean() ? " bubbling" : ""));
                });
            }
        });
    }

    void Start(const std::vector<Symbol>& symbols) { runtime->Load(As3Movie(symbols)); }

    int32_t Issues(Category category, const std::string& message) const {
        return diagnostics->IssueCount(category, message);
    }

    std::shared_ptr<SwfDiagnostics> diagnostics = std::make_shared<SwfDiagnostics>();
    GcRoot<SwfRuntime> runtime = RuntimeTest::NewRuntime(diagnostics);
    Avm2Runtime* avm2 = nullptr;
    Avm2Class* objectClass = nullptr;
    Avm2Class* sprite = nullptr;
    Avm2Class* movieClip = nullptr;
    std::vector<std::string> traces;
    std::vector<std::string> events;
    int32_t constructorRuns = 0;
    bool boundBeforeConstructor = false;
};

TEST_F(DocumentClass, ExtendingMovieClipIsConstructedOnTheRootAndAnnouncedAddedThenAddedToStage) {
    DefineBuiltins();
    DefineListeningMain(u"Main", movieClip);
    Start({{1, "Square"}, {0, "Main"}});

    runtime->ConstructRootDocumentClass();

    EXPECT_EQ(constructorRuns, 1);
    EXPECT_TRUE(boundBeforeConstructor);
    ASSERT_NE(runtime->documentObject, nullptr);
    EXPECT_EQ(runtime->documentObject->instanceClass->qualifiedName, u"Main");
    Avm2Object* rootObject = nullptr;
    ASSERT_TRUE(avm2->TryGetDisplayObjectWrapper(runtime->rootClip, rootObject));
    EXPECT_EQ(rootObject, runtime->documentObject);
    EXPECT_EQ(events, (std::vector<std::string>{"added bubbling", "addedToStage"}));
    EXPECT_EQ(runtime->rootMovie->documentClass, u"Main");
    EXPECT_EQ(Issues(Category::Avm2, "Document class 'Main' constructed on the root timeline."), 1);
    EXPECT_EQ(diagnostics->DistinctIssueCount(), 1);
    EXPECT_TRUE(traces.empty());
    EXPECT_EQ(avm2->uncaughtErrorCount, 0);
}

TEST_F(DocumentClass, IsFoundThroughItsNotYetRunScriptAndWithoutAnySpriteClassSkipsTheCheck) {
    DefineBuiltins(/*withSprite=*/false);
    int32_t scriptRuns = 0;
    avm2->AddPendingScript(u"game::Main", [&] {
        ++scriptRuns;
        DefineListeningMain(u"game::Main", objectClass);
    });
    Start({{0, "game::Main"}});

    runtime->ConstructRootDocumentClass();

    EXPECT_EQ(scriptRuns, 1);
    EXPECT_EQ(constructorRuns, 1);
    EXPECT_NE(runtime->documentObject, nullptr);
    EXPECT_EQ(events, (std::vector<std::string>{"added bubbling", "addedToStage"}));
    EXPECT_EQ(Issues(Category::Avm2, "Document class 'game::Main' constructed on the root timeline."), 1);
}

TEST_F(DocumentClass, AMovieThatNamesNoDocumentClassConstructsAndReportsNothing) {
    DefineBuiltins();
    DefineListeningMain(u"Main", movieClip);
    Start({{1, "Square"}});

    runtime->ConstructRootDocumentClass();

    EXPECT_EQ(constructorRuns, 0);
    EXPECT_EQ(runtime->documentObject, nullptr);
    EXPECT_EQ(diagnostics->DistinctIssueCount(), 0);
    EXPECT_EQ(avm2->uncaughtErrorCount, 0);
    EXPECT_FALSE(runtime->rootMovie->documentClass.has_value());
}

TEST_F(DocumentClass, AMissingClassIsReportedAndTheRootKeepsNoInstance) {
    struct Case {
        const char* label;
        bool errorsQuiet;
        int32_t uncaughtErrors;
    };
    for (const Case& c : {Case{"loud", false, 1}, Case{"after an ABC load failure", true, 0}}) {
        SCOPED_TRACE(c.label);
        diagnostics = std::make_shared<SwfDiagnostics>();
        diagnostics->verbosity = 2;
        runtime = RuntimeTest::NewRuntime(diagnostics);
        SetUp();
        DefineBuiltins();
        Start({{0, "Missing"}});
        runtime->documentClassErrorsQuiet = c.errorsQuiet;

        runtime->ConstructRootDocumentClass();

        EXPECT_EQ(runtime->documentObject, nullptr);
        EXPECT_EQ(avm2->uncaughtErrorCount, c.uncaughtErrors);
        EXPECT_EQ(Issues(Category::MissingClass, "Document class 'Missing' was not found; the movie will not start."),
                  1);
        EXPECT_EQ(diagnostics->DistinctIssueCount(), 1);
        EXPECT_TRUE(traces.empty());
        EXPECT_EQ(runtime->rootMovie->documentClass, u"Missing");
    }
}

TEST_F(DocumentClass, TheReferenceErrorOfAMissingClassCarriesCatalogError1065) {
    DefineBuiltins();
    Define(u"ReferenceError", objectClass);
    Avm2Object* error = avm2->NewErrorObject(u"ReferenceError", 1065, {u"Missing"});
    EXPECT_EQ(error->instanceClass->qualifiedName, u"ReferenceError");
    EXPECT_EQ(error->GetPublicProperty(u"message").ToString(), u"Error #1065: Variable Missing is not defined.");
    EXPECT_EQ(avm2->SafeErrorText(Avm2Value::FromObject(error)),
              u"ReferenceError: Error #1065: Variable Missing is not defined.");
}

TEST_F(DocumentClass, AClassThatIsNoSpriteThrowsError2023AndIsNeitherConstructedNorAnnounced) {
    struct Case {
        const char* label;
        std::u16string name;
        bool defineTypeError;
        bool extendsSprite;  // false: extends Object
        std::string traced;
    };
    const std::vector<Case> cases = {
        {"top-level class", u"Main", true, false,
         "TypeError: Error #2023: Class Main$ must inherit from Sprite to link to the root."},
        {"packaged class", u"com.game::Main", true, false,
         "TypeError: Error #2023: Class com.game::Main$ must inherit from Sprite to link to the root."},
        {"no TypeError class: a plain object", u"Main", false, false,
         "Error: Error #2023: Class Main$ must inherit from Sprite to link to the root."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        diagnostics = std::make_shared<SwfDiagnostics>();
        diagnostics->verbosity = 2;
        runtime = RuntimeTest::NewRuntime(diagnostics);
        traces.clear();
        events.clear();
        constructorRuns = 0;
        SetUp();
        DefineBuiltins();
        Avm2Object* typeErrorMessage = nullptr;
        if (c.defineTypeError)
            Define(u"TypeError", objectClass, [&](Avm2Object* instance, std::span<const Avm2Value> arguments) {
                ASSERT_EQ(arguments.size(), 1u);
                instance->SetPublicProperty(u"message", arguments[0]);
                typeErrorMessage = instance;
            });
        DefineListeningMain(c.name, objectClass);
        Start({{0, Text(c.name)}});

        runtime->ConstructRootDocumentClass();

        EXPECT_EQ(constructorRuns, 0);
        EXPECT_EQ(runtime->documentObject, nullptr);
        EXPECT_TRUE(events.empty());
        EXPECT_EQ(typeErrorMessage != nullptr, c.defineTypeError);
        EXPECT_EQ(traces, std::vector<std::string>{c.traced});
        EXPECT_EQ(Issues(Category::Avm2, "Document class '" + Text(c.name) + "' threw during construction: " + c.traced),
                  1);
        EXPECT_EQ(diagnostics->DistinctIssueCount(), 1);
    }
}

TEST_F(DocumentClass, TheNotASpriteErrorCarriesItsTextAsMessageAndHiddenMessage) {
    DefineBuiltins();
    Define(u"Main", objectClass);
    Avm2Object* thrown = nullptr;
    Start({{0, "Main"}});
    Define(u"TypeError", objectClass, [&](Avm2Object* instance, std::span<const Avm2Value>) { thrown = instance; });

    runtime->ConstructRootDocumentClass();

    ASSERT_NE(thrown, nullptr);
    const std::u16string text = u"Error #2023: Class Main$ must inherit from Sprite to link to the root.";
    EXPECT_EQ(thrown->GetPublicProperty(u"message").ToString(), text);
    EXPECT_EQ(thrown->GetPublicProperty(u"__message").ToString(), text);
}

TEST_F(DocumentClass, ConstructorFailuresAreReportedByKindAndNeverLeave) {
    struct Case {
        const char* label;
        std::function<void()> fail;
        Category category;
        std::string message;
        bool traced;
    };
    const std::vector<Case> cases = {
        {"AS3 exception",
         [] { throw Avm2Exception(Avm2Value::FromString(u"boom"), "boom"); },
         Category::Avm2, "Document class 'Main' threw during construction: boom", true},
        {"program exception", [] { throw InvalidDataException("bad state"); }, Category::Avm2,
         "Document class 'Main' failed: InvalidDataException: bad state", false},
        {"allocation failure", [] { throw std::bad_alloc(); }, Category::Avm2,
         "Document class 'Main' failed: OutOfMemoryException: std::bad_alloc", false},
        {"standard exception", [] { throw std::runtime_error("odd"); }, Category::Avm2,
         "Document class 'Main' failed: Exception: odd", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        diagnostics = std::make_shared<SwfDiagnostics>();
        diagnostics->verbosity = 2;
        runtime = RuntimeTest::NewRuntime(diagnostics);
        traces.clear();
        SetUp();
        DefineBuiltins();
        Define(u"Main", sprite, [&](Avm2Object*, std::span<const Avm2Value>) { c.fail(); });
        Start({{0, "Main"}});

        EXPECT_NO_THROW(runtime->ConstructRootDocumentClass());

        EXPECT_EQ(runtime->documentObject, nullptr);
        EXPECT_EQ(Issues(c.category, c.message), 1);
        EXPECT_EQ(diagnostics->DistinctIssueCount(), 1);
        EXPECT_EQ(traces, c.traced ? std::vector<std::string>{"boom"} : std::vector<std::string>{});
    }
}

TEST_F(DocumentClass, AListenerThatThrowsOnAddedKeepsTheInstanceButReportsNoSuccess) {
    DefineBuiltins();
    Define(u"Main", sprite, [this](Avm2Object* instance, std::span<const Avm2Value>) {
        avm2->AddEventListener(instance, u"added", [](Avm2Object*) {
            throw Avm2Exception(Avm2Value::FromString(u"listener failed"), "listener failed");
        });
        avm2->AddEventListener(instance, u"addedToStage", [this](Avm2Object*) { events.push_back("addedToStage"); });
    });
    Start({{0, "Main"}});

    runtime->ConstructRootDocumentClass();

    EXPECT_NE(runtime->documentObject, nullptr);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(traces, std::vector<std::string>{"listener failed"});
    EXPECT_EQ(Issues(Category::Avm2, "Document class 'Main' threw during construction: listener failed"), 1);
    EXPECT_EQ(Issues(Category::Avm2, "Document class 'Main' constructed on the root timeline."), 0);
}

TEST(DocumentClassName, IsTheCachedNameElseTheFirstEntryForTheRootOrForNoCharacter) {
    struct Case {
        const char* label;
        std::vector<Symbol> symbols;
        std::optional<std::u16string> cached;
        std::optional<std::u16string> expected;
    };
    const std::vector<Case> cases = {
        {"entry for character 0", {{1, "Square"}, {0, "Main"}}, std::nullopt, u"Main"},
        {"entry naming no character", {{1, "Square"}, {7, "Orphan"}, {0, "Main"}}, std::nullopt, u"Orphan"},
        {"only characters that exist", {{1, "Square"}}, std::nullopt, std::nullopt},
        {"no entries", {}, std::nullopt, std::nullopt},
        {"cached name wins", {{0, "Main"}}, u"Cached", u"Cached"},
        {"empty cached name is ignored", {{0, "Main"}}, u"", u"Main"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::shared_ptr<SwfMovie> movie = As3Movie(c.symbols);
        movie->documentClass = c.cached;  // the parser's cache is replaced, so the entries are read
        EXPECT_EQ(SwfRuntime::GetDocumentClassName(*movie), c.expected);
    }
}

TEST(DocumentClassName, OfAParsedMovieWithTwoRootEntriesIsTheFirst) {
    std::shared_ptr<SwfMovie> movie = As3Movie({{0, "Main"}, {1, "Square"}, {0, "Later"}});
    EXPECT_EQ(SwfRuntime::GetDocumentClassName(*movie), u"Main");
}

class NestedDocumentClass : public DocumentClass {
protected:
    // A second movie loaded under a container of its own (movie id 1).
    MovieClip* LoadNested(const std::vector<Symbol>& symbols) {
        nested = As3Movie(symbols);
        SwfMovieContext* context = runtime->NewMovieContext(nested, 1);
        runtime->movies.push_back(context);
        container = GcRoot<MovieClip>(SwfRuntime::NewMovieClip(context, nested->mainTimeline));
        container->movieId = 1;
        return container.Get();
    }

    std::shared_ptr<SwfMovie> nested;
    GcRoot<MovieClip> container;
};

TEST_F(NestedDocumentClass, IsConstructedFromItsOwnDomainOnTheContainerWithoutEvents) {
    DefineBuiltins();
    Start({{0, "Main"}});
    Define(u"Child", objectClass, {}, /*movieId=*/2);  // another movie's class of the same name
    Avm2Class* child = Define(
        u"Child", sprite,
        [this](Avm2Object* instance, std::span<const Avm2Value>) {
            ++constructorRuns;
            avm2->AddEventListener(instance, u"added", [this](Avm2Object*) { events.push_back("added"); });
        },
        /*movieId=*/1);
    MovieClip* root = LoadNested({{0, "Child"}});

    EXPECT_TRUE(runtime->ConstructNestedDocumentClass(nested, root));

    EXPECT_EQ(constructorRuns, 1);
    Avm2Object* bound = nullptr;
    ASSERT_TRUE(avm2->TryGetDisplayObjectWrapper(root, bound));
    EXPECT_EQ(bound->instanceClass, child);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(runtime->documentObject, nullptr);
    EXPECT_EQ(nested->documentClass, u"Child");
    EXPECT_EQ(Issues(Category::Avm2, "Nested document class 'Child' constructed."), 1);
    EXPECT_EQ(diagnostics->DistinctIssueCount(), 1);
}

TEST_F(NestedDocumentClass, MissingOrAbsentClassesAnswerTrueAndOnlyAMissingOneIsReported) {
    DefineBuiltins();
    Start({{0, "Main"}});
    Define(u"Elsewhere", sprite, {}, /*movieId=*/2);

    MovieClip* withoutClass = LoadNested({{1, "Square"}});
    EXPECT_TRUE(runtime->ConstructNestedDocumentClass(nested, withoutClass));
    EXPECT_EQ(diagnostics->DistinctIssueCount(), 0);

    MovieClip* missing = LoadNested({{0, "Elsewhere"}});
    EXPECT_TRUE(runtime->ConstructNestedDocumentClass(nested, missing));
    EXPECT_EQ(Issues(Category::MissingClass, "Nested movie's document class 'Elsewhere' was not found."), 1);
    EXPECT_EQ(diagnostics->DistinctIssueCount(), 1);
    EXPECT_EQ(avm2->uncaughtErrorCount, 0);
    Avm2Object* bound = nullptr;
    EXPECT_FALSE(avm2->TryGetDisplayObjectWrapper(missing, bound));
}

TEST_F(NestedDocumentClass, AThrowingConstructorIsTracedReportedAndAnswersFalse) {
    DefineBuiltins();
    Start({{0, "Main"}});
    Define(
        u"Child", sprite,
        [](Avm2Object*, std::span<const Avm2Value>) {
            throw Avm2Exception(Avm2Value::FromString(u"nested boom"), "nested boom");
        },
        1);
    MovieClip* root = LoadNested({{0, "Child"}});

    EXPECT_FALSE(runtime->ConstructNestedDocumentClass(nested, root));

    EXPECT_EQ(traces, std::vector<std::string>{"nested boom"});
    EXPECT_EQ(Issues(Category::Avm2, "Nested document class threw: nested boom"), 1);
    EXPECT_EQ(Issues(Category::Avm2, "Nested document class 'Child' constructed."), 0);
}

}  // namespace
