// Setting up the AS3 machine of a root movie: the player version it reports, the ABC of
// frame one and of later frames, the document class, frame one's events and the phase
// timing.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>
#include <span>
#include <stdexcept>

#include "avm2/Avm2Value.h"
#include "player/diagnostics/SwfLoadTiming.h"
#include "tests/player/avm2setup/Avm2SetupFixture.h"

namespace {

using namespace Avm2SetupTest;
using Category = SwfDiagnostics::Category;
using Core::SwfRuntime;

class Avm2Setup : public Fixture {};

TEST_F(Avm2Setup, TheReportedPlayerVersionFollowsTheConfiguredVersionAndTheMochiRule) {
    struct Case {
        const char* label;
        int32_t configured;
        std::vector<Abc> blocks;
        uint8_t swfVersion;
        int32_t major;
        int32_t minor;
    };
    const std::vector<Case> cases = {
        {"no marker strings", 32, {{0, "a", "code"}}, 10, 32, 0},
        {"both strings in one block", 32, {{0, "a", "..mochicrypt..parse_vsn.."}}, 10, 11, 9},
        {"both strings in one block, old SWF version", 32, {{0, "a", "mochicryptparse_vsn"}}, 9, 11, 9},
        {"the strings in blocks of different frames", 32, {{0, "a", "mochicrypt"}, {1, "b", "parse_vsn"}}, 10, 11, 9},
        {"only mochicrypt", 32, {{0, "a", "mochicrypt"}}, 10, 32, 0},
        {"only parse_vsn", 32, {{0, "a", "parse_vsn"}}, 10, 32, 0},
        {"a string cut across two blocks", 32, {{0, "a", "mochi"}, {0, "b", "crypt parse_vsn"}}, 10, 32, 0},
        {"configured 12", 12, {{0, "a", "mochicrypt parse_vsn"}}, 10, 11, 9},
        {"configured 11", 11, {{0, "a", "mochicrypt parse_vsn"}}, 10, 11, 0},
        {"configured 20 without the strings", 20, {{0, "a", "code"}}, 10, 20, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        runtime = RuntimeTest::NewRuntime(diagnostics);
        runtime->playerVersion = c.configured;
        Start(As3Movie(2, c.blocks, {}, c.swfVersion));
        ASSERT_NE(machine, nullptr);
        EXPECT_EQ(machine->playerMajorVersion, c.major);
        EXPECT_EQ(machine->playerMinorVersion, c.minor);
        const std::string expected = "LNX " + std::to_string(c.major) + "," + std::to_string(c.minor) + ",0,0";
        EXPECT_EQ(Narrow(machine->CapabilitiesVersion()), expected);
    }
}

TEST_F(Avm2Setup, FrameOneAbcIsRegisteredInOrderAndTheReadyReportCountsEveryBlockOfTheMovie) {
    int32_t initializerRuns = 0;
    onRead = [&](Avm2Runtime& m, const Avm2Runtime::RegisteredAbc& block) {
        if (block.name == u"later") return;
        m.QueueScriptInitializer([&] { ++initializerRuns; });
    };
    Start(As3Movie(3, {{0, "first", "x"}, {0, "second", "y", true}, {2, "later", "z"}}));

    EXPECT_EQ(reads, (std::vector<std::string>{"first", "second"}));
    ASSERT_EQ(machine->registeredAbc.size(), 2u);
    EXPECT_EQ(machine->registeredAbc[0].flags, 0u);
    EXPECT_EQ(machine->registeredAbc[1].flags, 1u);
    EXPECT_EQ(machine->registeredAbc[1].movieId, runtime->rootClip->movieId);
    EXPECT_EQ(initializerRuns, 2);
    EXPECT_EQ(runtime->lastAbcFrame, 0);
    EXPECT_EQ(Issues(Category::Avm2, "AVM2 ready: 3 ABC block(s), 2 script initialiser(s) executed."), 1);
}

TEST_F(Avm2Setup, ReachingALaterFrameLoadsTheAbcOfEverySkippedFrameInOrder) {
    Start(As3Movie(6, {{0, "f0", "a"}, {2, "f2", "b"}, {1, "f1", "c"}, {5, "f5", "d"}, {4, "f4", "e"}}));
    ASSERT_EQ(reads, (std::vector<std::string>{"f0"}));

    runtime->OnRootFrameReached(5);
    EXPECT_EQ(reads, (std::vector<std::string>{"f0", "f1", "f2", "f4", "f5"}));
    EXPECT_EQ(runtime->lastAbcFrame, 5);

    // Frames already loaded never load again.
    runtime->OnRootFrameReached(3);
    runtime->OnRootFrameReached(5);
    EXPECT_EQ(reads.size(), 5u);
}

TEST_F(Avm2Setup, TheDocumentClassIsConstructedOnceOnTheRootAndTheRootLoaderInfoAnnouncesItself) {
    int32_t constructions = 0;
    std::vector<std::string> seen;
    onRead = [&](Avm2Runtime& m, const Avm2Runtime::RegisteredAbc&) {
        m.frameEventObserver = [&](const char* name) { seen.push_back(name); };
        m.QueueScriptInitializer([&m, &constructions, &seen] {
            Avm2Class* main = Avm2Class::New(u"Main", m.FindClass(u"flash.display::MovieClip"));
            main->constructor = [&m, &constructions, &seen](Avm2Object*, std::span<const Avm2Value>) {
                ++constructions;
                for (const char16_t* type : {u"progress", u"init", u"complete"})
                    m.AddEventListener(m.rootLoaderInfo, type, [&seen](Avm2Object* event) {
                        seen.push_back(Narrow(event->GetPublicProperty(u"type").ToString()));
                    });
            };
            m.DefineClass(main);
        });
    };
    Start(As3Movie(2, {{0, "main", "code"}}, {{0, "Main"}}));

    EXPECT_EQ(constructions, 1);
    ASSERT_NE(runtime->documentObject, nullptr);
    EXPECT_EQ(runtime->documentObject->instanceClass->qualifiedName, u"Main");
    EXPECT_TRUE(runtime->rootClip->constructed);
    EXPECT_EQ(seen, (std::vector<std::string>{"frameConstructed", "exitFrame", "progress", "init", "complete"}));
    EXPECT_EQ(machine->rootLoaderInfo->GetPublicProperty(u"__bytesLoaded").number,
              static_cast<double>(machine->byteTotal));
    EXPECT_GT(machine->byteTotal, 0);
    EXPECT_EQ(Issues(Category::Avm2, "Document class 'Main' constructed on the root timeline."), 1);

    // The loader events go once per machine.
    machine->SendRootLoaderEvents();
    EXPECT_EQ(seen.size(), 5u);
}

TEST_F(Avm2Setup, AMissingOrThrowingDocumentClassIsReportedAndTheSetupStillCompletes) {
    Start(As3Movie(1, {{0, "main", "code"}}, {{0, "Missing"}}));
    EXPECT_EQ(runtime->documentObject, nullptr);
    EXPECT_EQ(Issues(Category::MissingClass, "Document class 'Missing' was not found; the movie will not start."), 1);
    EXPECT_TRUE(machine->rootLoaderEventsSent);

    diagnostics = std::make_shared<SwfDiagnostics>();
    diagnostics->verbosity = 2;
    runtime = RuntimeTest::NewRuntime(diagnostics);
    onRead = [](Avm2Runtime& m, const Avm2Runtime::RegisteredAbc&) {
        Avm2Class* main = Avm2Class::New(u"Main", m.FindClass(u"flash.display::Sprite"));
        main->constructor = [&m](Avm2Object*, std::span<const Avm2Value>) {
            throw Avm2Exception(Avm2Value::FromObject(m.NewErrorObject(u"Error", 1009, {})), "thrown");
        };
        m.DefineClass(main);
    };
    Start(As3Movie(1, {{0, "main", "code"}}, {{0, "Main"}}));
    EXPECT_EQ(Issues(Category::Avm2, "Document class 'Main' threw during construction: Error: Error #1009: Cannot "
                                     "access a property or method of a null object reference."),
              1);
    EXPECT_TRUE(machine->rootLoaderEventsSent);
}

TEST_F(Avm2Setup, AClassThatIsNoSpriteIsRefusedWithTheBuiltinSpriteInPlace) {
    onRead = [](Avm2Runtime& m, const Avm2Runtime::RegisteredAbc&) {
        m.DefineClass(Avm2Class::New(u"Main", m.FindClass(u"flash.events::EventDispatcher")));
    };
    Start(As3Movie(1, {{0, "main", "code"}}, {{0, "Main"}}));
    EXPECT_EQ(runtime->documentObject, nullptr);
    EXPECT_EQ(Issues(Category::Avm2, "Document class 'Main' threw during construction: TypeError: Error #2023: "
                                     "Class Main$ must inherit from Sprite to link to the root."),
              1);
}

TEST_F(Avm2Setup, AScriptInitialiserThatThrowsLeavesTheSetup) {
    onRead = [](Avm2Runtime& m, const Avm2Runtime::RegisteredAbc&) {
        m.QueueScriptInitializer([] { throw std::runtime_error("bad script"); });
    };
    runtime->Load(As3Movie(1, {{0, "main", "code"}}));
    if (runtime->avm2) GTEST_SKIP() << "the loader ran the set-up already";
    EXPECT_THROW(runtime->SetupAvm2(), std::runtime_error);
}

TEST_F(Avm2Setup, ASecondSetupReplacesTheMachineAndTheRuntimeIsCountedOnce) {
    Start(As3Movie(1, {{0, "main", "code"}}));
    bool firstTornDown = false;
    machine->onTeardown = [&] { firstTornDown = true; };
    const int32_t counted = SwfRuntime::Avm2RuntimeCount.load();
    EXPECT_TRUE(runtime->avm2Counted);

    runtime->SetupAvm2();

    EXPECT_TRUE(firstTornDown);
    EXPECT_NE(runtime->avm2.get(), nullptr);
    EXPECT_EQ(SwfRuntime::Avm2RuntimeCount.load(), counted);
}

TEST_F(Avm2Setup, TheMachineGetsTheRuntimesSettingsAndServices) {
    runtime->movieUrl = u"http://example.com/game.swf";
    runtime->pageUrl = u"  ";
    runtime->debuggerPlayer = true;
    runtime->saveFolder = "/saves";
    Start(As3Movie(1, {{0, "main", "code"}}, {}, 13));

    EXPECT_TRUE(machine->debuggerPlayer);
    EXPECT_EQ(machine->rootAddress, u"http://example.com/game.swf");
    EXPECT_EQ(machine->pageAddress, u"");
    EXPECT_EQ(machine->storageBaseFolder, "/saves");
    EXPECT_EQ(machine->swfVersion, 13);
    EXPECT_FLOAT_EQ(machine->frameRate, 24.0f);
    EXPECT_EQ(machine->scriptTimeLimitSeconds, 15);
    EXPECT_EQ(machine->stage, runtime->stage);
    EXPECT_EQ(machine->rootClip, runtime->rootClip);
    EXPECT_EQ(machine->diagnostics, diagnostics);
    EXPECT_EQ(machine->executionOptions, runtime->avm2ExecutionOptions);
    EXPECT_NE(runtime->workerHost, nullptr);
    EXPECT_FALSE(machine->isWorker);
    EXPECT_NE(machine->FindClass(u"flash.display::Sprite"), nullptr);
    EXPECT_TRUE(Avm2Class::IsSameOrSubclassOf(machine->FindClass(u"flash.display::MovieClip"),
                                              u"flash.display::Sprite"));
}

TEST_F(Avm2Setup, AWorkersMachineIsMarkedAsOneAndGetsNoWorkerHostOfItsOwn) {
    runtime->isWorker = true;
    Start(As3Movie(1, {{0, "main", "code"}}));
    EXPECT_TRUE(machine->isWorker);
    EXPECT_EQ(machine->workerHost, nullptr);
    EXPECT_EQ(runtime->workerHost, nullptr);
}

TEST(ApplicationStorageFolder, IsTheBaseWithForwardSlashesAndNoTrailingSlashThenAirStorage) {
    EXPECT_EQ(SwfRuntime::ApplicationStorageFolder(""), "");
    EXPECT_EQ(SwfRuntime::ApplicationStorageFolder("/home/u/saves"), "/home/u/saves/AIR/Storage");
    EXPECT_EQ(SwfRuntime::ApplicationStorageFolder("C:\\Saves\\game\\"), "C:/Saves/game/AIR/Storage");
    EXPECT_EQ(SwfRuntime::ApplicationStorageFolder("/saves//"), "/saves/AIR/Storage");
}

// Matches a text that does not contain `text`.
class Lacks : public testing::MatcherInterface<const std::string&> {
public:
    explicit Lacks(std::string text) : text_(std::move(text)) {}
    bool MatchAndExplain(const std::string& output, testing::MatchResultListener*) const override {
        return output.find(text_) == std::string::npos;
    }
    void DescribeTo(std::ostream* os) const override { *os << "has no \"" << text_ << "\""; }

private:
    std::string text_;
};

class Avm2SetupTiming : public Fixture {
protected:
    void SetUp() override {
        Fixture::SetUp();
        GTEST_FLAG_SET(death_test_style, "threadsafe");
    }
};

TEST_F(Avm2SetupTiming, WithTheVariableTheEightPhaseMarksAreLoggedInOrder) {
    EXPECT_EXIT(
        {
            setenv("VORBELIN_LOAD_TIMING", "1", 1);
            Start(As3Movie(1, {{0, "main", "code"}}));
            // Straight out: the child's managed objects are not collected, and the leak
            // checker must not turn that into a failure.
            std::fflush(nullptr);
            std::_Exit(machine ? 0 : 1);
        },
        testing::ExitedWithCode(0),
        "load\\]   stage3d backend [0-9.]+ ms\n.*"
        "load\\]   builtins [0-9.]+ ms\n.*"
        "load\\]   workers \\+ loader info [0-9.]+ ms\n.*"
        "load\\]   frame one ABC \\+ scripts [0-9.]+ ms\n.*"
        "load\\]   root frame one [0-9.]+ ms\n.*"
        "load\\]   document class [0-9.]+ ms\n.*"
        "load\\]   frame scripts [0-9.]+ ms\n.*"
        "load\\]   loader events [0-9.]+ ms\n");
}

TEST_F(Avm2SetupTiming, WithoutTheVariableNoPhaseIsLogged) {
    EXPECT_EXIT(
        {
            unsetenv("VORBELIN_LOAD_TIMING");
            Start(As3Movie(1, {{0, "main", "code"}}));
            std::fflush(nullptr);
            std::_Exit(machine ? 0 : 1);
        },
        testing::ExitedWithCode(0), testing::Matcher<const std::string&>(new Lacks("[Vorbelin load]")));
}

}  // namespace
