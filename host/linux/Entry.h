#pragma once
// The program's entry after `main`: decides the start-up mode, hands a game to a
// running library, builds the host, opens the window with its OpenGL context, creates
// and initialises the application, runs the main loop and tears everything down in a
// fixed order. `main` only gathers the process's facts and calls RunEntry.
//
// Modes: library (none of the others); hand-over (library mode, a running library
// takes the game: the process ends with 0); desktop wallpaper (library mode with
// "-vorbelin-desktop-wallpaper"); standalone host (the program carries a non-empty
// "VORBELIN_STANDALONE_HOST_V1"), which is an exported standalone player when it also
// carries a game package, else a launched player of "-swf"; a program file with a game
// appended behind it (a packaged game app) is a standalone host too and plays that game.
// A standalone host may run headless ("--headless") or embedded ("-parentHWND").

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/linux/CommandLine.h"
#include "host/linux/StandalonePackage.h"
#include "library/gameapp/GameAppManifest.h"

namespace Platform {
class Application;
}

namespace Entry {

inline constexpr int32_t DefaultWindowWidth = 1280;
inline constexpr int32_t DefaultWindowHeight = 720;

// Set once by the entry, before the host exists, in a conformance run (VORBELIN_CONFORM
// set and not empty); the player's developer features read it.
bool ConformanceRunFlag();

enum class Mode { Library, DesktopWallpaper, LaunchedPlayer, ExportedPlayer, PackagedGameApp };

// What the process knows about itself before the mode is chosen.
struct ProgramFacts {
    std::string programPath;  // empty when unknown
    bool standaloneHost = false;
    // The manifest of a packaged game app: present when the program file carries one.
    std::optional<GameAppManifest> gameApp;
    // The text of an exception raised while the program's game-app manifest or its own
    // resources were read; such a program counts as a standalone host that cannot start.
    std::string programError;
    // Reads the game package of an exported standalone player: none when the program
    // carries none; may throw a std::exception whose text ends the start-up.
    std::function<std::optional<StandaloneGameConfig>()> readStandaloneConfig;
    const char* conformValue = nullptr;  // VORBELIN_CONFORM
    std::string dataFolder;  // the program's data folder; empty when unknown
};

// The start-up decisions, made before any window exists.
struct StartupPlan {
    Mode mode = Mode::Library;
    bool standaloneHost = false;
    bool headless = false;
    bool embedded = false;
    bool conformanceRun = false;
    // Library mode outside the wallpaper: texts offered to a running library, in order.
    std::vector<std::string> handOverTexts;
    int32_t frameLimit = CommandLine::DefaultFrameLimit;
    std::string screenshotPath;
    std::string stateFolder;  // standalone host: its own state folder
    std::optional<StandaloneGameConfig> config;
    std::optional<GameAppManifest> gameApp;  // a packaged game app's manifest
    std::string gameAppProgramPath;          // and the file that holds its movie
    int32_t windowWidth = DefaultWindowWidth;  // 96-DPI units
    int32_t windowHeight = DefaultWindowHeight;
    std::string windowTitle;  // empty keeps the window's own
    CommandLine::Arguments appArguments;
    std::string failure;  // non-empty: start-up ends with this message and code 1
};

StartupPlan PlanStartup(const CommandLine::Arguments& args, const ProgramFacts& facts);

// The process's surroundings; tests replace the parts that reach out.
struct EntryServices {
    std::function<std::unique_ptr<Platform::Application>()> createApplication;
    // Offers a text to a running library; true when it took it.
    std::function<bool(const std::string&)> handToRunningInstance;
    // Where this process listens for hand-overs when it carries the library's mark;
    // empty: it does not listen.
    std::string handOverSocketPath;
    // Shows a start-up failure to the user (the log line is written separately).
    std::function<void(const std::string&)> showFailureBox;
    const char* testShotsValue = nullptr;  // VORBELIN_TEST_SHOTS
};

// Logs the failure at error level and, unless the run is headless or embedded, shows
// it in a box titled "Vorbelin"; returns the exit code 1.
int ReportStartupFailure(const std::string& text, bool quiet, const EntryServices& services);

// Runs the program; returns the exit code.
int RunEntry(const CommandLine::Arguments& args, const ProgramFacts& facts, const EntryServices& services);

// The facts and services of this process (its own program file, resources and
// environment); the application comes from `createApplication`.
ProgramFacts ProcessFacts();
EntryServices ProcessServices(std::function<std::unique_ptr<Platform::Application>()> createApplication);

}  // namespace Entry
