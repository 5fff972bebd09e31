#include "host/linux/Entry.h"

#include <SDL.h>

#include <atomic>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <system_error>

#include "host/Application.h"
#include "host/files/HostFolders.h"
#include "host/fonts/FontconfigFonts.h"
#include "host/linux/HandOver.h"
#include "host/linux/LinuxHost.h"
#include "host/linux/MainLoop.h"
#include "host/log/Log.h"

namespace Entry {

namespace {

using CommandLine::Arguments;
using CommandLine::GetArgumentValue;
using CommandLine::HasArgument;

std::atomic<bool> conformanceRunFlag{false};

constexpr const char* NoGameMessage = "Choose a Flash game in the Vorbelin Engine Hub.";
constexpr const char* FrameLimitMessage = "--frames must be between 1 and 3600.";
constexpr const char* NoStorageMessage = "Cannot find the game storage folder.";
constexpr const char* NoProgramMessage = "Cannot find the game executable.";
constexpr const char* NoGraphicsMessage = "Vorbelin needs OpenGL 3.3 graphics support.";
constexpr const char* StartFailedMessage = "Could not start the Flash game.";

std::string FolderOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return {};
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string JoinPath(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// The standalone host's part of the plan; throws what its readers throw.
void PlanStandaloneHost(const Arguments& args, const ProgramFacts& facts, StartupPlan& plan) {
    if (!facts.programError.empty()) {
        plan.failure = facts.programError;
        return;
    }
    // A packaged game app plays its own game; only without one is the package read.
    plan.gameApp = facts.gameApp;
    if (!plan.gameApp && facts.readStandaloneConfig) plan.config = facts.readStandaloneConfig();
    plan.mode = plan.gameApp ? Mode::PackagedGameApp : plan.config ? Mode::ExportedPlayer : Mode::LaunchedPlayer;
    if (!plan.config && !plan.gameApp && GetArgumentValue(args, "-swf").empty()) {
        plan.failure = NoGameMessage;
        return;
    }
    if (plan.headless) {
        // A "--frames" without a usable value is refused rather than read as absent.
        if (HasArgument(args, "--frames") &&
            !CommandLine::ParseFrameLimit(GetArgumentValue(args, "--frames"), plan.frameLimit)) {
            plan.failure = FrameLimitMessage;
            return;
        }
        plan.screenshotPath = GetArgumentValue(args, "--screenshot");
        plan.stateFolder = GetArgumentValue(args, "--state-dir");
    }
    if (plan.stateFolder.empty()) {
        // The data folder already is the program's own (".../vorbelin").
        if (facts.dataFolder.empty()) {
            plan.failure = NoStorageMessage;
            return;
        }
        if (plan.config)
            plan.stateFolder = JoinPath(JoinPath(facts.dataFolder, "Exported Games"), plan.config->saveId);
        else if (plan.gameApp)
            plan.stateFolder = JoinPath(JoinPath(facts.dataFolder, "Exported Games"), plan.gameApp->saveId);
        else
            plan.stateFolder = JoinPath(facts.dataFolder, "SWF Preview");
    }
    if (plan.config) {
        if (facts.programPath.empty()) {
            plan.failure = NoProgramMessage;
            return;
        }
        std::string source = JoinPath(FolderOf(facts.programPath), plan.config->movieName);
        plan.appArguments = {"-vorbelin-embedded-source", source, "-vorbelin-save-id", plan.config->saveId};
        if (plan.config->width > 0 && plan.config->height > 0) {
            plan.windowWidth = plan.config->width;
            plan.windowHeight = plan.config->height;
        }
        plan.windowTitle = plan.config->title;
    } else if (plan.gameApp) {
        if (facts.programPath.empty()) {
            plan.failure = NoProgramMessage;
            return;
        }
        const GameAppManifest& game = *plan.gameApp;
        std::string source = JoinPath(FolderOf(facts.programPath), game.movieName);
        plan.appArguments = {"-vorbelin-embedded-source", source, "-vorbelin-save-id", game.saveId};
        if (!game.flashVars.empty()) {
            plan.appArguments.push_back("-flashvars");
            plan.appArguments.push_back(game.flashVars);
        }
        // The reader accepts only 64 to 4096 for either side.
        plan.windowWidth = game.width;
        plan.windowHeight = game.height;
        plan.windowTitle = game.title;
        plan.gameAppProgramPath = facts.programPath;
    }
    plan.appArguments.push_back("-vorbelin-direct-game");
}

void ShowFailureBox(const std::string& text) {
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Vorbelin", text.c_str(), nullptr);
}

}  // namespace

bool ConformanceRunFlag() { return conformanceRunFlag.load(std::memory_order_relaxed); }

StartupPlan PlanStartup(const Arguments& args, const ProgramFacts& facts) {
    StartupPlan plan;
    plan.standaloneHost = facts.standaloneHost || facts.gameApp || !facts.programError.empty();
    plan.appArguments = args;
    if (!plan.standaloneHost) {
        if (HasArgument(args, "-vorbelin-desktop-wallpaper")) {
            plan.mode = Mode::DesktopWallpaper;
        } else {
            std::string openGame = GetArgumentValue(args, "-vorbelin-open-game");
            if (!openGame.empty()) plan.handOverTexts.push_back(openGame);
            for (const std::string& arg : args)
                if (CommandLine::IsHandOverLink(arg)) plan.handOverTexts.push_back(arg);
        }
    } else {
        plan.headless = HasArgument(args, "--headless");
        plan.embedded = HasArgument(args, "-parentHWND");
    }
    plan.conformanceRun = facts.conformValue != nullptr && facts.conformValue[0] != '\0';
    if (plan.standaloneHost) {
        try {
            PlanStandaloneHost(args, facts, plan);
        } catch (const std::exception& error) {
            plan.failure = error.what();
        }
    }
    return plan;
}

int ReportStartupFailure(const std::string& text, bool quiet, const EntryServices& services) {
    Log(2, text);
    if (!quiet && services.showFailureBox) services.showFailureBox(text);
    return 1;
}

int RunEntry(const Arguments& args, const ProgramFacts& facts, const EntryServices& services) {
    StartupPlan plan = PlanStartup(args, facts);
    if (plan.conformanceRun) conformanceRunFlag.store(true, std::memory_order_relaxed);

    if (services.handToRunningInstance)
        for (const std::string& text : plan.handOverTexts)
            if (services.handToRunningInstance(text)) return 0;
    // Not on this host yet: the old-file clean-up after a self-update and the crash
    // reporter of library mode.

    // Before anything can ask for a device font: the catalogue lists through it.
    Platform::SetSystemFontSource(std::make_shared<Platform::FontconfigFontSource>());

    LinuxHost host;
    HostModes modes;
    modes.headless = plan.headless;
    modes.embedded = plan.embedded;
    host.SetModes(modes);
    bool quiet = plan.headless || plan.embedded;

    if (plan.mode == Mode::DesktopWallpaper) {
        // This host keeps no wallpaper movie, and a run without one ends quietly.
        LogInfo("[Vorbelin wallpaper] There is no wallpaper movie.");
        return 0;
    }
    if (!plan.failure.empty()) return ReportStartupFailure(plan.failure, quiet, services);

    if (plan.config) modes.standaloneConfig = &*plan.config;
    if (plan.gameApp) {
        // The plan outlives the host, so the pointer never dangles.
        modes.gameApp = &*plan.gameApp;
        host.SetGameAppProgramPath(plan.gameAppProgramPath);
    }
    host.SetModes(modes);
    if (plan.standaloneHost) {
        host.SetStateFolder(plan.stateFolder);
        std::error_code error;
        std::filesystem::create_directories(std::filesystem::path(host.StateFolder()), error);
        if (error)
            return ReportStartupFailure("Cannot create the folder " + host.StateFolder() + ": " + error.message(),
                                        quiet, services);
    }

    if (!host.CreateMainWindow(plan.windowWidth, plan.windowHeight))
        return ReportStartupFailure(NoGraphicsMessage, quiet, services);
    if (!plan.windowTitle.empty()) host.SetWindowTitle(plan.windowTitle);

    std::unique_ptr<Platform::Application> app;
    if (services.createApplication) app = services.createApplication();
    if (!app) {
        host.ReleaseWindowAndContext();
        return ReportStartupFailure(StartFailedMessage, quiet, services);
    }
    host.SetApplication(app.get());
    Platform::Application* sound = app.get();
    host.AudioOutput().SetRenderCallback([sound](float* samples, int32_t count) { sound->RenderAudio(samples, count); });
    if (host.WantsSoundOutput()) host.AudioOutput().Start();

    if (!app->Initialize(host, plan.appArguments)) {
        host.AudioOutput().Stop();
        app->Shutdown();
        host.ReleaseWindowAndContext();
        int code = ReportStartupFailure(StartFailedMessage, quiet, services);
        host.SetApplication(nullptr);
        app.reset();
        return code;
    }
    if (plan.headless || plan.conformanceRun) {
        host.SetVSync(false);
    } else if (!plan.embedded) {
        if (plan.config && plan.config->fullscreen) host.SetFullScreen(true);
        host.ShowMainWindow();
    }

    // The library's mark: a library window and a launched player take hand-overs.
    HandOver::Listener listener;
    bool marked = !plan.config && !plan.gameApp && !plan.headless && !plan.embedded;
    if (marked && !services.handOverSocketPath.empty() && !listener.Open(services.handOverSocketPath))
        LogInfo("Games started later open in their own window: %s is taken.", services.handOverSocketPath.c_str());

    MainLoop::LoopSettings settings;
    settings.headless = plan.headless;
    settings.conformanceRun = plan.conformanceRun;
    settings.frameLimit = plan.frameLimit;
    settings.screenshotPath = plan.screenshotPath;
    settings.testShots = CommandLine::ParseTestShots(services.testShotsValue);
    MainLoop::LinuxLoopHost loopHost(host, listener.IsOpen() ? &listener : nullptr);
    int code = MainLoop::Run(loopHost, *app, settings);

    app->Shutdown();
    host.AudioOutput().Stop();
    host.SetApplication(nullptr);
    app.reset();
    host.ReleaseWindowAndContext();
    listener.Close();
    return code;
}

ProgramFacts ProcessFacts() {
    ProgramFacts facts;
    facts.programPath = GetProgramPath();
    try {
        if (!facts.programPath.empty()) facts.gameApp = ReadGameAppManifest(facts.programPath);
        if (!facts.gameApp) facts.standaloneHost = IsStandaloneHostProgram();
    } catch (const std::exception& error) {
        facts.programError = error.what();
    }
    facts.readStandaloneConfig = [] { return ReadStandaloneGameConfig(); };
    facts.conformValue = std::getenv("VORBELIN_CONFORM");
    facts.dataFolder = Platform::Folders::DataFolder();
    return facts;
}

EntryServices ProcessServices(std::function<std::unique_ptr<Platform::Application>()> createApplication) {
    EntryServices services;
    services.createApplication = std::move(createApplication);
    std::string socketPath = HandOver::SocketPath();
    services.handOverSocketPath = socketPath;
    services.handToRunningInstance = [socketPath](const std::string& text) {
        return !socketPath.empty() && HandOver::HandToRunningInstance(socketPath, text);
    };
    services.showFailureBox = &ShowFailureBox;
    services.testShotsValue = std::getenv("VORBELIN_TEST_SHOTS");
    return services;
}

}  // namespace Entry
