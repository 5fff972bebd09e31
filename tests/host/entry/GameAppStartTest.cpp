#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/Application.h"
#include "host/Host.h"
#include "host/linux/Entry.h"

namespace {

using CommandLine::Arguments;
using Entry::Mode;
using Entry::PlanStartup;
using Entry::ProgramFacts;
using Entry::StartupPlan;

GameAppManifest CafeGame() {
    GameAppManifest game;
    game.title = "Caf\xC3\xA9 Run";
    game.movieName = "cafe.swf";
    game.saveId = "1234-5";
    game.flashVars = "level=2&name=a b";
    game.width = 640;
    game.height = 480;
    game.movieOffset = 7;
    game.movieSize = 9;
    return game;
}

// A packaged game app as `main` finds it: not marked as a standalone host by a
// resource, yet carrying a manifest. Reading an exported player's package would fail.
ProgramFacts GameAppFacts() {
    ProgramFacts facts;
    facts.programPath = "/opt/games/Cafe Run";
    facts.dataFolder = "/home/u/.local/share/vorbelin";
    facts.gameApp = CafeGame();
    facts.readStandaloneConfig = []() -> std::optional<StandaloneGameConfig> {
        throw std::runtime_error("the exported player's package was read");
    };
    return facts;
}

TEST(GameAppStart, APackagedGameAppPlaysItsOwnGameWithTheManifestsWindowAndArguments) {
    StartupPlan plan = PlanStartup({"-swf", "other.swf", "-vorbelin-open-game", "x"}, GameAppFacts());
    EXPECT_EQ(plan.failure, "");
    EXPECT_EQ(plan.mode, Mode::PackagedGameApp);
    EXPECT_TRUE(plan.standaloneHost);
    EXPECT_TRUE(plan.handOverTexts.empty());
    EXPECT_FALSE(plan.config.has_value());
    ASSERT_TRUE(plan.gameApp.has_value());
    EXPECT_EQ(plan.gameApp->saveId, "1234-5");
    EXPECT_EQ(plan.gameAppProgramPath, "/opt/games/Cafe Run");
    EXPECT_EQ(plan.appArguments,
              (Arguments{"-vorbelin-embedded-source", "/opt/games/cafe.swf", "-vorbelin-save-id", "1234-5", "-flashvars",
                         "level=2&name=a b", "-vorbelin-direct-game"}));
    EXPECT_EQ(plan.windowWidth, 640);
    EXPECT_EQ(plan.windowHeight, 480);
    EXPECT_EQ(plan.windowTitle, "Caf\xC3\xA9 Run");
    EXPECT_EQ(plan.stateFolder, "/home/u/.local/share/vorbelin/Exported Games/1234-5");
}

TEST(GameAppStart, EmptyFlashVarsAreLeftOutAndHeadlessOptionsStillApply) {
    ProgramFacts facts = GameAppFacts();
    facts.gameApp->flashVars.clear();
    StartupPlan plan = PlanStartup({"--headless", "--frames", "5", "--state-dir", "/tmp/s"}, facts);
    EXPECT_EQ(plan.failure, "");
    EXPECT_TRUE(plan.headless);
    EXPECT_EQ(plan.frameLimit, 5);
    EXPECT_EQ(plan.stateFolder, "/tmp/s");
    EXPECT_EQ(plan.appArguments, (Arguments{"-vorbelin-embedded-source", "/opt/games/cafe.swf", "-vorbelin-save-id",
                                            "1234-5", "-vorbelin-direct-game"}));
}

TEST(GameAppStart, AManifestErrorOrAnUnknownProgramFileEndsTheStart) {
    ProgramFacts damaged;
    damaged.programPath = "/opt/games/Cafe Run";
    damaged.dataFolder = "/d";
    damaged.programError = "The game inside this app is damaged.";
    StartupPlan plan = PlanStartup({"-swf", "a.swf"}, damaged);
    EXPECT_TRUE(plan.standaloneHost);
    EXPECT_EQ(plan.failure, "The game inside this app is damaged.");

    ProgramFacts noPath = GameAppFacts();
    noPath.programPath.clear();
    EXPECT_EQ(PlanStartup({}, noPath).failure, "Cannot find the game executable.");
}

// Records what the application was given and what the host serves it.
struct GameRecord {
    int created = 0;
    Arguments args;
    std::vector<uint8_t> movie;
    bool movieRead = false;
    int windowWidth = 0;
};

class QuitAtOnceApp final : public Platform::Application {
public:
    explicit QuitAtOnceApp(GameRecord& record) : record_(record) { ++record.created; }
    bool Initialize(Platform::Host& host, const std::vector<std::string>& args) override {
        record_.args = args;
        record_.movieRead = host.ReadResource("Standalone/Movie", record_.movie);
        record_.windowWidth = host.GetWindowWidth();
        return true;
    }
    void HandleEvent(const Platform::Event&) override {}
    void Frame() override {}
    void AfterPresent() override {}
    void RenderAudio(float* samples, int frames) override { std::fill(samples, samples + 2 * frames, 0.0f); }
    void Shutdown() override {}

private:
    GameRecord& record_;
};

class GameAppRun : public testing::Test {
protected:
    std::filesystem::path folder;
    GameRecord record;
    std::vector<std::string> boxes;
    ProgramFacts facts = GameAppFacts();
    Entry::EntryServices services;

    void SetUp() override {
        char pattern[] = "/tmp/vorbelin-gameapp-entry-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        facts.programPath = (folder / "Cafe Run").string();
        facts.dataFolder = (folder / "data").string();
        std::ofstream(facts.programPath, std::ios::binary) << "programFWS-moviemanifest";
        services.createApplication = [this] { return std::make_unique<QuitAtOnceApp>(record); };
        services.showFailureBox = [this](const std::string& text) { boxes.push_back(text); };
        services.handToRunningInstance = [](const std::string&) { return false; };
    }
    void TearDown() override { std::filesystem::remove_all(folder); }
};

TEST_F(GameAppRun, TheGameReadsItsMovieFromTheProgramFileAndKeepsItsStateApart) {
    testing::internal::CaptureStderr();
    int code = Entry::RunEntry({"--headless", "--frames", "1"}, facts, services);
    std::string log = testing::internal::GetCapturedStderr();
    if (code == 1 && record.created == 0) GTEST_SKIP() << "no OpenGL 3.3 context: " << log;
    ASSERT_EQ(code, 0) << log;
    EXPECT_TRUE(record.movieRead);
    EXPECT_EQ(std::string(record.movie.begin(), record.movie.end()), "FWS-movie");
    EXPECT_EQ(record.args, (Arguments{"-vorbelin-embedded-source", (folder / "cafe.swf").string(), "-vorbelin-save-id",
                                      "1234-5", "-flashvars", "level=2&name=a b", "-vorbelin-direct-game"}));
    EXPECT_GT(record.windowWidth, 0);
    EXPECT_TRUE(std::filesystem::is_directory(folder / "data" / "Exported Games" / "1234-5"));
    EXPECT_TRUE(boxes.empty());
}

TEST_F(GameAppRun, ADamagedGameIsReportedWithTheReadersOwnText) {
    facts.gameApp.reset();
    facts.programError = "The game inside this app could not be read.";
    testing::internal::CaptureStderr();
    EXPECT_EQ(Entry::RunEntry({}, facts, services), 1);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("The game inside this app could not be read."), std::string::npos) << log;
    EXPECT_EQ(boxes, std::vector<std::string>{"The game inside this app could not be read."});
    EXPECT_EQ(record.created, 0);
}

}  // namespace
