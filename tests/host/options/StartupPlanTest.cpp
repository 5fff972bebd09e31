#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "host/linux/Entry.h"

namespace {

using CommandLine::Arguments;
using Entry::Mode;
using Entry::PlanStartup;
using Entry::ProgramFacts;
using Entry::StartupPlan;

ProgramFacts LibraryFacts() {
    ProgramFacts facts;
    facts.programPath = "/opt/vorbelin/vorbelin";
    facts.dataFolder = "/home/u/.local/share/vorbelin";
    return facts;
}

ProgramFacts HostFacts() {
    ProgramFacts facts = LibraryFacts();
    facts.programPath = "/opt/vorbelin/vorbelin-host";
    facts.standaloneHost = true;
    return facts;
}

StandaloneGameConfig ExportedGame() {
    StandaloneGameConfig config;
    config.title = "Tiny Game";
    config.movieName = "tiny.swf";
    config.saveId = "0123-45";
    config.width = 550;
    config.height = 400;
    return config;
}

ProgramFacts ExportedFacts() {
    ProgramFacts facts = HostFacts();
    facts.readStandaloneConfig = [] { return std::optional<StandaloneGameConfig>(ExportedGame()); };
    return facts;
}

TEST(StartupModes, LibraryHandsTheOpenGameValueThenEachLongEnoughLinkToARunningLibrary) {
    StartupPlan plan = PlanStartup({"vorbelin:", "VORBELIN:b", "-vorbelin-open-game", "/g/a.swf", "vorbelin:c",
                                    "--headless", "--frames", "0", "-parentHWND", "1"},
                                   LibraryFacts());
    EXPECT_EQ(plan.mode, Mode::Library);
    EXPECT_EQ(plan.handOverTexts, (std::vector<std::string>{"/g/a.swf", "VORBELIN:b", "vorbelin:c"}));
    // The standalone host's options mean nothing to the library.
    EXPECT_FALSE(plan.headless);
    EXPECT_FALSE(plan.embedded);
    EXPECT_EQ(plan.failure, "");
    EXPECT_EQ(plan.frameLimit, 120);
    EXPECT_EQ(plan.stateFolder, "");
    // Handed to the application unchanged.
    EXPECT_EQ(plan.appArguments.size(), 10u);
    EXPECT_EQ(plan.appArguments[0], "vorbelin:");
}

TEST(StartupModes, AnOpenGameOptionWithoutAValueHandsNothingOver) {
    EXPECT_TRUE(PlanStartup({"-vorbelin-open-game"}, LibraryFacts()).handOverTexts.empty());
    EXPECT_TRUE(PlanStartup({"-vorbelin-open-game", ""}, LibraryFacts()).handOverTexts.empty());
}

TEST(StartupModes, DesktopWallpaperNeverHandsOver) {
    StartupPlan plan =
        PlanStartup({"vorbelin:game", "-vorbelin-open-game", "a.swf", "-vorbelin-desktop-wallpaper"}, LibraryFacts());
    EXPECT_EQ(plan.mode, Mode::DesktopWallpaper);
    EXPECT_TRUE(plan.handOverTexts.empty());
    // A standalone host has no wallpaper mode.
    EXPECT_EQ(PlanStartup({"-swf", "m.swf", "-vorbelin-desktop-wallpaper"}, HostFacts()).mode, Mode::LaunchedPlayer);
}

TEST(StartupModes, LaunchedPlayerAppendsDirectGameAndKeepsItsOwnStateFolder) {
    StartupPlan plan = PlanStartup({"-swf", "/g/m.swf", "vorbelin:x"}, HostFacts());
    EXPECT_EQ(plan.mode, Mode::LaunchedPlayer);
    EXPECT_EQ(plan.failure, "");
    EXPECT_TRUE(plan.handOverTexts.empty());  // a standalone host never hands over
    EXPECT_FALSE(plan.headless);
    EXPECT_EQ(plan.appArguments, (Arguments{"-swf", "/g/m.swf", "vorbelin:x", "-vorbelin-direct-game"}));
    EXPECT_EQ(plan.stateFolder, "/home/u/.local/share/vorbelin/SWF Preview");
    EXPECT_EQ(plan.windowWidth, 1280);
    EXPECT_EQ(plan.windowHeight, 720);
    EXPECT_EQ(plan.windowTitle, "");
}

TEST(StartupModes, HeadlessRunReadsFramesScreenshotAndStateFolder) {
    StartupPlan plan = PlanStartup(
        {"-swf", "m.swf", "--headless", "--frames", "7", "--screenshot", "out.png", "--state-dir", "st"}, HostFacts());
    EXPECT_EQ(plan.failure, "");
    EXPECT_TRUE(plan.headless);
    EXPECT_FALSE(plan.embedded);
    EXPECT_EQ(plan.frameLimit, 7);
    EXPECT_EQ(plan.screenshotPath, "out.png");
    EXPECT_EQ(plan.stateFolder, "st");  // made absolute by the host

    StartupPlan defaults = PlanStartup({"-swf", "m.swf", "--headless"}, HostFacts());
    EXPECT_EQ(defaults.frameLimit, 120);
    EXPECT_EQ(defaults.screenshotPath, "");

    // Without "--headless" these options are not read.
    StartupPlan windowed =
        PlanStartup({"-swf", "m.swf", "--frames", "0", "--screenshot", "o.png", "--state-dir", "st"}, HostFacts());
    EXPECT_EQ(windowed.failure, "");
    EXPECT_EQ(windowed.frameLimit, 120);
    EXPECT_EQ(windowed.screenshotPath, "");
    EXPECT_EQ(windowed.stateFolder, "/home/u/.local/share/vorbelin/SWF Preview");
}

TEST(StartupModes, EmbeddedIsAStandaloneHostWithParentHwnd) {
    StartupPlan plan = PlanStartup({"-swf", "m.swf", "-parentHWND", "12345"}, HostFacts());
    EXPECT_TRUE(plan.embedded);
    EXPECT_EQ(plan.failure, "");
}

TEST(StartupModes, ConformanceRunNeedsANonEmptyVariableInAnyMode) {
    ProgramFacts facts = LibraryFacts();
    EXPECT_FALSE(PlanStartup({}, facts).conformanceRun);
    facts.conformValue = "";
    EXPECT_FALSE(PlanStartup({}, facts).conformanceRun);
    facts.conformValue = "0";
    EXPECT_TRUE(PlanStartup({}, facts).conformanceRun);
    ProgramFacts host = HostFacts();
    host.conformValue = "1";
    EXPECT_TRUE(PlanStartup({"-swf", "m.swf"}, host).conformanceRun);
}

TEST(StartupModes, ExportedPlayerReplacesTheArgumentsAndTakesSizeAndTitleFromItsPackage) {
    StartupPlan plan = PlanStartup({"-swf", "other.swf", "--headless", "--frames", "3"}, ExportedFacts());
    EXPECT_EQ(plan.mode, Mode::ExportedPlayer);
    EXPECT_EQ(plan.failure, "");
    EXPECT_EQ(plan.appArguments, (Arguments{"-vorbelin-embedded-source", "/opt/vorbelin/tiny.swf", "-vorbelin-save-id",
                                            "0123-45", "-vorbelin-direct-game"}));
    EXPECT_EQ(plan.frameLimit, 3);
    EXPECT_EQ(plan.stateFolder, "/home/u/.local/share/vorbelin/Exported Games/0123-45");
    EXPECT_EQ(plan.windowWidth, 550);
    EXPECT_EQ(plan.windowHeight, 400);
    EXPECT_EQ(plan.windowTitle, "Tiny Game");
    // No "-swf" needed.
    EXPECT_EQ(PlanStartup({}, ExportedFacts()).failure, "");
}

// One case per start-up message that the plan can give.
TEST(StartupMessages, EachFailureEndsTheStartWithItsOwnText) {
    ProgramFacts noData = HostFacts();
    noData.dataFolder.clear();
    ProgramFacts noProgram = ExportedFacts();
    noProgram.programPath.clear();
    ProgramFacts damaged = HostFacts();
    damaged.readStandaloneConfig = []() -> std::optional<StandaloneGameConfig> {
        throw std::runtime_error("The standalone game package is invalid.");
    };
    ProgramFacts unreadable = LibraryFacts();
    unreadable.programError = "The program's resources are damaged.";

    struct Case {
        const char* name;
        Arguments args;
        ProgramFacts facts;
        std::string message;
    } cases[] = {
        {"no -swf", {}, HostFacts(), "Choose a Flash game in the Vorbelin Engine Hub."},
        {"-swf last", {"--headless", "-swf"}, HostFacts(), "Choose a Flash game in the Vorbelin Engine Hub."},
        {"-swf empty", {"-swf", ""}, HostFacts(), "Choose a Flash game in the Vorbelin Engine Hub."},
        {"frames 0", {"-swf", "m", "--headless", "--frames", "0"}, HostFacts(), "--frames must be between 1 and 3600."},
        {"frames 3601", {"-swf", "m", "--headless", "--frames", "3601"}, HostFacts(),
         "--frames must be between 1 and 3600."},
        {"frames -1", {"-swf", "m", "--headless", "--frames", "-1"}, HostFacts(), "--frames must be between 1 and 3600."},
        {"frames +5", {"-swf", "m", "--headless", "--frames", "+5"}, HostFacts(), "--frames must be between 1 and 3600."},
        {"frames 12x", {"-swf", "m", "--headless", "--frames", "12x"}, HostFacts(),
         "--frames must be between 1 and 3600."},
        {"frames last", {"-swf", "m", "--headless", "--frames"}, HostFacts(), "--frames must be between 1 and 3600."},
        {"no data folder", {"-swf", "m"}, noData, "Cannot find the game storage folder."},
        {"no program path", {}, noProgram, "Cannot find the game executable."},
        {"damaged package", {"-swf", "m"}, damaged, "The standalone game package is invalid."},
        {"damaged resources", {"-swf", "m"}, unreadable, "The program's resources are damaged."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartupPlan plan = PlanStartup(c.args, c.facts);
        EXPECT_EQ(plan.failure, c.message);
        EXPECT_TRUE(plan.standaloneHost);
    }
    // A state folder given to a headless run needs no data folder.
    EXPECT_EQ(PlanStartup({"-swf", "m", "--headless", "--state-dir", "/s"}, noData).failure, "");
}

}  // namespace
