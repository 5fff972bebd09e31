#pragma once
// The Linux host: the one implementation of Platform::Host in the program.
// Implements: clock, quit flag, main-thread queue and frame-rate cap, the mode checks,
// folders (XDG conventions, with the state-folder override), locale, opening links,
// gamepad slots (none connected yet). Files come from the base (host/files/).
// Resources and the exported player's movie: HostResources.cpp (Resources.h).
// Through SDL: the window with its OpenGL 3.3 core context, presenting and vertical
// sync (LinuxWindow.cpp), window and input events (LinuxEvents.cpp), sound output
// (SdlAudioOutput). The entry, the main loop and the hand-over from a second start
// drive the host from outside (Entry.h, MainLoop.h, HandOver.h).
// Not yet: full screen, cursor and pointer lock,
// capture, dialogs, clipboard, shortcuts, wallpaper, self-update, sign-in: those
// answer as a desktop without the service.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

#include "host/Host.h"
#include "host/linux/Resources.h"
#include "host/linux/SdlAudioOutput.h"

struct SDL_Window;
union SDL_Event;
namespace Platform {
class Application;
struct Event;
}  // namespace Platform

struct StandaloneGameConfig;
struct GameAppManifest;

// How the process was started; written by the entry right after construction.
struct HostModes {
    const StandaloneGameConfig* standaloneConfig = nullptr;  // exported standalone player
    const GameAppManifest* gameApp = nullptr;  // packaged game app
    bool headless = false;
    bool embedded = false;
    bool wallpaperMode = false;
};

class LinuxHost final : public Platform::Host {
public:
    LinuxHost();
    // Releases a window and context the entry left behind and stops the sound output.
    ~LinuxHost() override;
    LinuxHost(const LinuxHost&) = delete;
    LinuxHost& operator=(const LinuxHost&) = delete;

    void SetModes(const HostModes& modes) { modes_ = modes; }
    const HostModes& Modes() const { return modes_; }
    // A packaged game app's own file, which holds its movie ("Standalone/Movie").
    void SetGameAppProgramPath(std::string path) { gameAppProgramPath_ = std::move(path); }
    // The folder named by "--state-dir": made absolute against the current folder;
    // it then answers both the documents and the storage folder. Empty clears it.
    void SetStateFolder(const std::string& folder);
    const std::string& StateFolder() const { return stateFolder_; }
    // Replaces how addresses reach the desktop (by default "xdg-open").
    void SetUrlOpener(std::function<void(const std::string&)> opener) { urlOpener_ = std::move(opener); }

    // Runs the work posted so far, in order, outside the queue's lock; work posted
    // meanwhile waits for the next call. Main thread only.
    void DrainMainThreadQueue();
    bool QuitRequested() const { return quit_.load(std::memory_order_relaxed); }
    // Seconds between frame starts under a cap; 0 without one.
    double FramePeriod() const { return framePeriod_; }

    // --- Window and OpenGL context (main thread) ---
    // Opens the hidden main window of `width` x `height` 96-DPI units with a current
    // OpenGL 3.3 core context and the graphics layer's entry points loaded; the host
    // clock restarts at 0. False when no window or context can be made (the context's
    // failures are logged; the window stays until ReleaseWindowAndContext). Once.
    // A headless run without SDL_VIDEODRIVER uses SDL's offscreen driver.
    bool CreateMainWindow(int width, int height);
    void ShowMainWindow();
    // Ends a frame: swaps the buffers, or as VORBELIN_NO_PRESENT says, only finishes
    // the GL work, optionally pacing to a simulated refresh rate.
    void Present();
    // After the application object is gone: context first, then the window.
    void ReleaseWindowAndContext();
    bool HasWindow() const { return window_ != nullptr; }
    uint32_t WindowId() const;
    // "<program folder>/Resources", known once the window exists.
    const std::string& ResourceFolder() const { return resourceFolder_; }
    // Serves resources from another folder (tests); window creation sets it again.
    void SetResourceFolder(std::string folder) { resourceFolder_ = std::move(folder); }

    // --- Window and input events (main thread) ---
    // Events go to this application's HandleEvent; without one they are dropped.
    void SetApplication(Platform::Application* app) { app_ = app; }
    // Handles every pending window-system event.
    void PumpEvents();
    void HandleSdlEvent(const SDL_Event& event);
    void DispatchEvent(const Platform::Event& event);
    bool Focused() const { return focused_; }
    // Between a minimise and the next restore; the loop then runs no frame.
    bool Minimized() const { return minimized_; }

    // --- Sound output ---
    SdlAudioOutput& AudioOutput() { return audio_; }
    // False in the runs that produce no sound: headless, conformance (VORBELIN_CONFORM
    // set and not empty) and the desktop wallpaper.
    bool WantsSoundOutput() const;

    int GetWindowWidth() override { return clientWidth_; }
    int GetWindowHeight() override { return clientHeight_; }
    float GetDisplayScale() override;
    int GetAudioSampleRate() override { return audio_.MixRate(); }
    void SetVSync(bool on) override;

    // --- Resources (Resources.h): the index is loaded once by the constructor ---
    // "Standalone/Movie" of an exported player or a packaged game app, else the index when the program has
    // one, else the "Resources" folder beside the program.
    bool ReadResource(const std::string& path, std::vector<uint8_t>& bytes) override;
    std::vector<Platform::DirectoryEntry> ListResources(const std::string& folder) override;
    const ResourceIndex& GetResourceIndex() const { return resourceIndex_; }
    // Replaces the index (tests; a host built without one serves the folder).
    void SetResourceIndex(ResourceIndex index) { resourceIndex_ = std::move(index); }

    int GetStoreKind() override { return 0; }
    double GetTime() override;
    std::string GetDocumentsFolder() override;
    void OpenUrl(const std::string& address) override;
    bool CanCreateShortcuts() override;
    bool CanOfferScreensaver() override;
    bool CanOfferWallpaper() override;
    bool CanMakeGameApps() override;
    std::string GetLocaleName() override;
    void PostToMainThread(std::function<void()> work) override;
    void RequestQuit() override { quit_.store(true, std::memory_order_relaxed); }
    std::string GetStorageFolder() override;
    std::string GetTempFolder() override;
    double SetFrameRateCap(float framesPerSecond) override;

private:
    bool IsSpecialHost() const { return modes_.standaloneConfig || modes_.gameApp; }
    bool IsSpecialOrEmbedded() const { return IsSpecialHost() || modes_.embedded; }
    bool IsSpecialHeadlessOrEmbedded() const { return IsSpecialOrEmbedded() || modes_.headless; }
    bool IsSpecialOrWallpaper() const { return IsSpecialHeadlessOrEmbedded() || modes_.wallpaperMode; }

    HostModes modes_;
    std::string gameAppProgramPath_;
    std::string stateFolder_;
    std::atomic<bool> quit_{false};
    std::chrono::steady_clock::time_point start_;
    std::mutex mainThreadMutex_;
    std::deque<std::function<void()>> mainThreadQueue_;
    double framePeriod_ = 0;
    std::function<void(const std::string&)> urlOpener_;

    bool CreateGlContext();
    bool ApplySwapInterval();
    // Physical pixels per window coordinate; above 1 where the desktop scales windows.
    float PixelRatio() const;
    void HandleWindowEvent(const SDL_Event& event);
    void HandleKeyEvent(const SDL_Event& event, bool down);
    void HandleTextEvent(const SDL_Event& event);
    void HandlePointerEvent(const SDL_Event& event);

    SDL_Window* window_ = nullptr;
    void* glContext_ = nullptr;
    Platform::Application* app_ = nullptr;
    SdlAudioOutput audio_;
    bool swapIntervalAvailable_ = false;
    bool vsyncWanted_ = true;
    int32_t clientWidth_ = 0;  // physical pixels
    int32_t clientHeight_ = 0;
    std::string resourceFolder_;
    ResourceIndex resourceIndex_;  // filled by the constructor, read-only afterwards
    // resourceFolder_, or before the window exists the same folder found anew.
    std::string ResourceFolderPath() const;
    bool focused_ = false;
    bool trackingMouseLeave_ = false;
    bool minimized_ = false;
};

// The program's own file, absolute, forward slashes; empty when it cannot be read.
std::string GetProgramPath();

// The user's interface locale from LC_ALL, LC_MESSAGES or LANG (the first one set) as
// a language tag such as "de-DE"; "en-US" when none names a language.
std::string LocaleNameFromEnvironment();
