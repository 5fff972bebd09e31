#pragma once
// The player controller: the one object through which the application shows movies. It
// loads a movie from bytes into a fresh runtime on the managed heap, drives that runtime
// once per host frame, applies the player's controls (play, pause, quality, scale mode,
// volume, resolution) and unloads the movie again. At most one movie is loaded at a time.
//
// Ownership: the player owns what it points to except the host, the key state, the shell
// and the runtime. The runtime is a managed object held by a plain pointer; the
// application's root tracer reports it through TraceRoots. The destructor does not unload
// the movie: the application's shut-down runs Deactivate and Teardown first.
//
// The player owns its camera and the stage presentation (SwfPresentation). Areas that are
// not built yet (library, overlays, tools, storage, session records) are reached through
// SwfPlayerShell. Main thread only, except the
// movie-hash job of a load.
//
// Index: construction and start; per-frame update; loading from bytes (SWFPlayerLoad.cpp);
// unloading, shut-down and small operations (SWFPlayerUnload.cpp); render resolution and
// the stage layout report (SWFPlayerResolution.cpp); opening movie files, the start-up
// choice and pending tasks (SWFPlayerOpen.cpp); fields.

#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/core/MulticastEvent.h"
#include "render/renderer/ISwfVmRenderer.h"
#include "player/controller/SwfPlayerShell.h"
#include "player/controller/SwfPresentation.h"

struct Avm2ExecutionOptions;
class DisplayObject;
class GcTracer;
class MovieClip;
class Stage;
class SwfBitmapSurface;
class SwfDiagnostics;
class SwfInputManager;
struct Avm1FsCommandRequest;
struct Avm1NavigationRequest;
struct HostKeyState;
struct SwfInputConfiguration;

namespace Platform {
class Host;
}

namespace Gfx {
class Camera;
class CommandBuffer;
}  // namespace Gfx

namespace Core {
class SwfRuntime;
}

// The start movie and other movies that come with the program: a name and its bytes.
struct SwfAsset {
    std::string name;
    std::shared_ptr<const std::vector<uint8_t>> bytes;
};

// One cached render target of BitmapData.draw; destroying it releases the target.
struct DrawTargetEntry {
    int32_t width = 0;
    int32_t height = 0;
    std::shared_ptr<void> target;
    std::function<void()> destroy;
};

// Where a BitmapData.draw on a large surface has to draw, in surface pixels.
struct DrawRegion {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};

class SWFPlayer {
public:
    using Bytes = std::shared_ptr<const std::vector<uint8_t>>;

    struct Colour {
        float r = 0, g = 0, b = 0, a = 1;
    };
    struct OutputSize {
        int32_t width = 1;
        int32_t height = 1;
    };
    struct WindowPoint {
        float x = 0;
        float y = 0;
    };

    // Movie parameters the player carries into each new runtime, in the order a load sets
    // them (kept after the load so they can be read back).
    struct MovieParameters {
        std::u16string source;
        bool debug = false;
        bool conformanceStepping = false;
        int32_t fpv = 32;
        bool air = false;
        std::string packageFolder;
        std::u16string descriptor;
        std::u16string runtimeText;
        std::string site;
        std::u16string flashVars;
        std::string sharedObjectFolder;
        bool reproducible = false;
        bool fileImports = false;
        bool overlayMenuSwitch = true;
    bool menuSwitch = true;
    bool explicitLocal = true;
        bool trustLocal = false;
        bool avm1DataTransport = true;
        int32_t scale = 0;
        int32_t align = 0;
        bool menu = true;
        bool center = true;
        std::optional<int32_t> hostScale;
        int32_t viewportW = 0;
        int32_t viewportH = 0;
        bool focused = false;
    };

    // ---- construction and start ----
    SWFPlayer(Platform::Host* host, HostKeyState* keyState, std::vector<std::string> arguments);
    ~SWFPlayer();
    SWFPlayer(const SWFPlayer&) = delete;
    SWFPlayer& operator=(const SWFPlayer&) = delete;

    // Null restores the headless shell. Not owned; must outlive its use by the player.
    void SetShell(SwfPlayerShell* newShell);
    SwfPlayerShell& Shell() const { return *shell; }

    void Start();
    void Activate();

    // ---- camera and presentation ----
    // Creates the camera and its presentation once; later calls do nothing.
    void SetupCamera();
    // The presentation's draw callback: hands the stage to the display renderer.
    void DrawStage(Gfx::CommandBuffer& cb);
    // The presentation draws through DrawStage behind the player's draw gate; the
    // disconnected presentation draws nothing (both tell the shell as well).
    void ConnectPresentation();
    void DisconnectPresentation();
    // The camera renders only while enabled (the shell hears of it too).
    void SetCameraEnabled(bool enabled);
    // Drops the presentation's targets (the next render rebuilds and redraws them).
    void ReleasePresentationTargets();
    // Deletes the presentation, then the camera.
    void DeleteCameraAndPresentation();
    // The integer render-scale factor: the process-wide picture factor, raised while a
    // video recording runs to the recording's factor.
    int32_t GetIntegerScaleRequest() const;

    // ---- per-frame update ----
    // `dt`: the frame's unclamped time step in seconds from the application clock.
    void Update(float dt);
    void ApplyFrameBudget();
    void ApplyBackgroundColor();

    // ---- loading from bytes ----
    void LoadBytesInternal(Bytes bytes, const std::string& movieName, const std::optional<std::string>& url,
                           const std::optional<std::string>& saveKey, bool fileImports, bool trustLocal);
    void LoadBytes(Bytes bytes, const std::string& movieName, const std::optional<std::string>& url = std::nullopt,
                   const std::optional<std::string>& saveKey = std::nullopt);
    void LoadSwfAsset(std::shared_ptr<const SwfAsset> asset);
    static bool IsLoadTimingEnabled();
    static int64_t StartLoadTimer();
    void EnsureRenderer();

    // ---- unloading and shut-down ----
    void UnloadMovie();
    void Deactivate();
    void Teardown();
    // Window focus and minimising reach the touch controls and the movie's input focus;
    // minimising also gives the movie its deactivation notice.
    void OnFocusChanged(bool focused);
    void OnMinimized(bool minimized);

    // ---- recordable movie controls ----
    void PlayMovie();
    void PauseMovie();
    void StopMovie();
    void StopAllSounds();
    void SetQuality(int32_t q);
    void SetScaleMode(int32_t mode);
    void GotoFrame(int32_t frame);
    // Not recorded.
    void SetVolume(float v);
    void SetPaused(bool value);

    // ---- resolution ----
    // Keeps the stage viewport, the camera and the presentation in step with the output
    // size and the resolution setting; runs every update and at the end of every load.
    void UpdateRenderResolution();
    // Renews the layout snapshot from the stage and reports its line when it changed.
    void ReportStageLayout(Stage* stage);
    // The render scale UpdateRenderResolution wants for the current settings and stage.
    float ComputeRenderScale() const;
    void SetResolutionPercent(int32_t p);
    void SetResolutionAuto(bool on);
    // The rule of Start and SetResolutionPercent: below 50 gives 50; up to 100 kept;
    // above, capped at 400 and rounded to a multiple of 5 (3 and 4 up, 1 and 2 down).
    static int32_t NormalizeResolutionPercent(int32_t p);

    // ---- opening movie files and the start-up choice ----
    // Called once by the application after start: runs StartFromOptions now, or once the
    // opening sequence has finished.
    void StartAfterOpening();
    // The start-up choice made from the command-line arguments.
    void StartFromOptions();
    // Opens a SWF file, or the movie inside a projector or packaged executable. Every
    // failure is reported through the diagnostics, never thrown.
    void OpenMovieFile(const std::string& path, const std::optional<std::string>& saveIdValue = std::nullopt);
    // Loads bytes read from a file under the file's address.
    void LoadUrl(Bytes bytes, const std::string& path, const std::optional<std::string>& saveIdValue = std::nullopt);
    // Runs the task once; keeps it for RunPendingTasks while it answers true.
    void AddPendingTask(std::function<bool()> task);
    // Once per application frame: polls each kept task in order, drops those that answer false.
    void RunPendingTasks();
    void EnsureLibrary();
    // The value of a command-line option (the argument after the one equal to `option`,
    // compared without regard to ASCII case); nullopt when absent or last.
    static std::optional<std::string> FindOption(const std::vector<std::string>& args, const std::string& option);

    // ---- small operations the application calls (SWFPlayerOps.cpp) ----
    // Queues an action for the next RunDeferredActions; an empty action is ignored.
    void DeferAction(std::function<void()> action);
    // Runs each queued action once, in queue order. Actions queued while they run wait
    // for the next call, so an action that queues itself cannot keep the frame busy. An
    // action that throws is logged and the rest still run.
    void RunDeferredActions();
    // The managed heap's pacing check for this frame; true when it collected. While a
    // session record is being made a collection is marked in the record.
    bool CollectGarbageStep(bool ranMovieFrame);
    // Lends the running movie the time until `deadlineNs` (steady clock, the
    // MonotonicNanoseconds reading) for sprite parse-ahead; nothing without a movie.
    void RunIdleWork(int64_t deadlineNs);
    // Leaves pointer lock and lets the movie's input go: held keys, the pressed button
    // and its press target.
    void ReleaseInput();
    // A file dropped on the window; only the desktop wallpaper takes drops (it becomes
    // the new wallpaper movie).
    void OpenDroppedFile(const std::string& path);
    // Nothing unless in wallpaper mode and the path is not empty.
    void OpenWallpaperMovie(const std::string& path);

    // ---- printing and BitmapData.draw support ----
    std::shared_ptr<ISwfPrinter> CreatePrinter();
    bool FindDrawRegion(const SwfBitmapSurface& surface, DisplayObject* object, DrawRegion& region);
    bool FindDrawRegion(int32_t surfaceWidth, int32_t surfaceHeight, DisplayObject* object, DrawRegion& region);
    void ReleaseDrawTargets();
    void ReleaseAllDrawTargetEntries();
    void RemoveDrawTargetEntry(size_t index);
    void ReleaseIdleMemory();

    // ---- queries (neutral values without a movie) ----
    bool HasMovie() const;
    bool IsAvm2Movie() const;
    Core::SwfRuntime* GetRuntime() const { return runtime; }
    MovieClip* GetRootClip() const;
    Stage* GetStage() const;
    SwfInputManager* GetInputManager() const;
    float GetFrameRate() const;
    int32_t GetMovieContextCount() const;
    int64_t GetFlashTicksTotal() const;
    bool CanDrawInBetween() const;
    // Marks the presentation's stage dirty (and tells the shell).
    void InvalidatePresentation();
    int32_t GetSampleCount() const;
    int32_t ClampSampleCount(int32_t samples) const;
    OutputSize GetOutputSize() const;
    WindowPoint WindowToStagePoint(float x, float y) const;
    const MovieParameters& LastMovieParameters() const { return lastParameters; }
    Rendering::ISwfVmRenderer* GetRenderer() const { return renderer.get(); }
    static int32_t LoadedMovieCount();

    // Marks the runtime for the managed heap; the application's root tracer calls it.
    void TraceRoots(GcTracer& tracer);

    // ==== fields, in declaration order (the destructor releases them in reverse) ====
    std::string name = "FlashPlayer";
    std::shared_ptr<Avm2ExecutionOptions> environment;
    bool debug = false;
    int32_t fpv = 32;
    bool forcedAir = false;
    std::string runtimeText;
    MulticastEvent<const Avm1NavigationRequest&> navigationRequested;
    MulticastEvent<const Avm1FsCommandRequest&> fsCommandRequested;
    Platform::Host* host = nullptr;
    HostKeyState* keyState = nullptr;
    int32_t savedWindowWidth = 0;
    int32_t savedWindowHeight = 0;
    bool savedWindowValid = false;
    bool unloading = false;
    bool keepWindowSize = false;
    std::vector<std::string> arguments;
    bool defaultCursorWanted = true;
    bool active = false;
    std::vector<std::function<bool()>> pendingTasks;
    std::vector<std::function<void()>> deferredActions;
    int32_t navigationSubscription = 0;
    int32_t fsCommandSubscription = 0;
    int32_t stateChangedSubscription = 0;
    int32_t nativeCursorSubscription = 0;
    int32_t backgroundColorSubscription = 0;
    std::shared_ptr<const SwfAsset> startMovie;
    bool showLibrary = true;
    std::string gamesFolder = "Document/Vorbelin/Games/";
    bool autoPlay = true;
    int32_t quality = 4;
    int32_t scaleMode = 0;
    int32_t alignment = 0;
    bool exactFrameBudget = true;
    bool frameRateSwitch = true;
    bool centre = true;
    bool forceScale = true;
    std::string site;
    std::string flashVarsText;
    std::string flashVarsOverride;
    double speed = 1.0;
    bool reloadingRoot = false;
    bool conformanceStepping = false;
    double recordCadence = 0;
    int32_t videoFramesPerSecond = 60;
    double videoDurationSeconds = 1800.0;
    bool useMovieBackground = true;
    Colour surroundingsColour{0, 0, 0, 1};
    Colour backgroundColour{0, 0, 0, 1};
    float autoResolutionValue = 100.0f;
    int32_t resolutionPercent = 100;
    bool resolutionAuto = true;
    int32_t autoResolutionPercent = 100;
    bool audio = true;
    float volume = 1.0f;
    bool input = true;
    std::shared_ptr<SwfInputConfiguration> inputConfiguration;
    bool avm1DataTransport = true;
    std::string savesRoot = "Document/Vorbelin/Saves";
    std::string saveIdOverride;
    std::string controlsFolder = "Document/Vorbelin/Controls";
    bool overlayMenuSwitch = true;
    bool menuSwitch = true;
    bool explicitLocal = true;
    bool drawGate = true;
    Core::SwfRuntime* runtime = nullptr;
    std::unique_ptr<Rendering::ISwfVmRenderer> renderer;
    std::shared_ptr<SwfDiagnostics> diagnostics;
    int32_t diagnosticsLevel = 1;
    bool overlayOpenLastFrame = false;
    std::string saveId = "Game";
    std::string moviePath;
    std::string airAppFolder;
    std::string airDescriptorText;
    std::string saveFolder;
    std::string pendingOldSaves;
    std::string oldSaves;
    std::string oldSavesMovie;
    bool moveSavesPending = false;
    int32_t drawCount = 0;
    uint64_t drawCallTotal = 0;
    int32_t emptyDrawCount = 0;
    Stage* resolutionStage = nullptr;
    // The output size last applied to the stage and the presentation.
    int32_t resolutionWidth = -1;
    int32_t resolutionHeight = -1;
    int32_t recordedWidth = -1;
    int32_t recordedHeight = -1;
    float renderScale = std::numeric_limits<float>::quiet_NaN();
    Stage* layoutStage = nullptr;
    bool layoutValid = false;
    std::string lastLayoutLine;
    // The rest of the layout snapshot (pixels; scale mode and alignment as the stage
    // numbers them).
    float layoutStageWidth = 0;
    float layoutStageHeight = 0;
    float layoutViewportWidth = 0;
    float layoutViewportHeight = 0;
    int32_t layoutScaleMode = 0;
    int32_t layoutAlign = 0;
    float layoutScaleX = 0;
    float layoutScaleY = 0;
    float layoutOffsetX = 0;
    float layoutOffsetY = 0;
    bool reproducible = false;
    std::unique_ptr<Gfx::Camera> camera;
    std::unique_ptr<SwfPresentation> presentation;
    std::vector<DrawTargetEntry> drawTargets;
    std::shared_ptr<void> drawCommandBuffer;
    bool unloadSummary = true;
    bool paused = false;
    bool wallpaperMode = false;
    // The movie the player opens when it starts; the wallpaper movie in wallpaper mode.
    std::string startupMoviePath;
    double lastStageDraw = 0;
    bool slowDraw = false;
    double smoothedStep = 0;
    double nextSmoothingTime = 0;
    double smoothingBackOff = 2.0;
    double suspensionStart = 0;
    bool repeatFlag = false;
    // Pointer positions (stage units) at the last movie frame and at the last smoothing
    // snapshot, and the renderer's snapshot generation the player saw last.
    float framePointerX = 0;
    float framePointerY = 0;
    float snapshotPointerX = 0;
    float snapshotPointerY = 0;
    int64_t recordedSnapshotGeneration = 0;
    uint64_t smoothedDrawCount = 0;
    // Render-time statistics of the stage draws; the average is a running mean (seconds).
    uint64_t stageDrawCount = 0;
    int64_t stageDrawNanosecondsTotal = 0;
    int64_t lastStageDrawNanoseconds = 0;
    double averageStageDraw = 0;
    bool hasAverageStageDraw = false;
    // The running video recording's picture size; 0 while none runs.
    int32_t recordingVideoWidth = 0;
    int32_t recordingVideoHeight = 0;
    bool inBetweenBlocked = false;
    std::string movieIdentityHash;
    bool avm2Hold = false;
    int64_t memoryBaseline = -1;
    double nextMemoryCheck = 0;
    uint64_t memoryCollections = 0;
    int32_t lastWindowHeight = 0;
    MovieParameters lastParameters;

private:
    // The process-wide count of loaded movies.
    static std::atomic<int32_t>& LoadedMovieCounter();
    void OnLoadFailed(const std::string& movieName, const std::exception* failure);
    void RemoveSubscriptions();
    // The movie's input manager gains or loses the focus; nothing without one.
    void SetMovieInputFocus(bool focused);
    // Shuts the runtime down, drops the player's subscriptions and shell attachments, and
    // lets go of it (the heap collects it).
    void ReleaseRuntime();
    void SetUpCameraAndPresentation();
    bool MayDrawStage() const;
    MovieParameters BuildMovieParameters(const std::string& address, bool fileImports, bool trustLocal);
    void ApplyMovieParameters(const MovieParameters& parameters);
    double Now() const;
    void RunMemoryProbe();
    void SmoothingBackOff(float dt);

    SwfPlayerShell* shell;
};

// Logs "[Vorbelin load] <phase> <ms> ms" and restarts the stopwatch while load timing is
// on; does nothing otherwise (also for a stopwatch of 0).
void LogLoadPhase(int64_t& stopwatch, const char* phase);
// SHA-256 of the bytes as 64 lowercase hexadecimal digits.
std::string MovieIdentityHash(const std::vector<uint8_t>& bytes);
// The settings page's step rule: up to 100 kept; above, towards `direction` to a
// multiple of 5 (0: 3 and 4 up, 1 and 2 down); kept within 100..400; below 50 gives 50.
int32_t StepResolutionPercent(int32_t value, int32_t direction);
// 0 for n <= 0, else the smallest power of two not below n (capped at 2^30).
int32_t NextPowerOfTwo(int32_t n);
