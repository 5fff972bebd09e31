#pragma once
// Everything the player controller reaches beyond the movie runtime: the host window,
// the presentation and camera, the game library, the session record, storage, the
// player's overlays, tools, touch controls and cursor. Those areas arrive one by one;
// until each does, the player reaches it through this interface, whose operations do
// nothing and answer "not there" by default. The application installs its shell with
// SWFPlayer::SetShell; a player without one runs headless (tests, tools).
//
// Main thread only, like the player.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "render/renderer/ISwfVmRenderer.h"

class DisplayObject;
class ISwfPrinter;

namespace Core {
class SwfRuntime;
}

class SwfPlayerShell {
public:
    virtual ~SwfPlayerShell() = default;

    // ---- host window ----
    // The size the window has when not in full screen; false when the host cannot tell.
    virtual bool GetWindowedSize(int32_t& width, int32_t& height) { (void)width, (void)height; return false; }
    virtual void ResizeWindow(int32_t width, int32_t height, int32_t mode) { (void)width, (void)height, (void)mode; }
    // (0, 0, 0) removes the aspect lock.
    virtual void SetWindowAspect(int32_t width, int32_t height, int32_t mode) { (void)width, (void)height, (void)mode; }
    // Client size in pixels; false without a window.
    virtual bool GetWindowSize(int32_t& width, int32_t& height) { (void)width, (void)height; return false; }
    // A player without a window is never out of focus.
    virtual bool HasApplicationFocus() { return true; }
    virtual bool IsMinimized() { return false; }

    // ---- presentation and camera ----
    virtual void SetUpCameraAndPresentation() {}
    virtual bool HasCamera() { return false; }
    virtual void SetCameraEnabled(bool enabled) { (void)enabled; }
    // The camera's pixel rectangle (x from the left, y from the bottom); false without one.
    virtual bool GetCameraPixelRect(float& x, float& y, float& width, float& height) {
        (void)x, (void)y, (void)width, (void)height;
        return false;
    }
    // Channels 0..1.
    virtual void SetCameraClearColor(float r, float g, float b, float a) { (void)r, (void)g, (void)b, (void)a; }
    virtual void MarkPresentationDirty() {}
    virtual void ReleasePresentationTargets() {}
    // Empty functions drop the callbacks.
    virtual void SetPresentationCallbacks(std::function<void()> drawStage, std::function<bool()> mayRedraw) {
        (void)drawStage, (void)mayRedraw;
    }
    virtual void DeleteCameraAndPresentation() {}
    virtual float PresentationEffectiveScale() { return 1.0f; }
    // Whether the stage of the current movie was drawn since it loaded. Without a
    // presentation nothing waits for a draw.
    virtual bool StageDrawnSinceLoad() { return true; }

    // ---- renderer and printer ----
    virtual std::unique_ptr<Rendering::ISwfVmRenderer> CreateRenderer(Core::SwfRuntime& runtime) { (void)runtime; return nullptr; }
    virtual std::shared_ptr<ISwfPrinter> CreatePrinter() { return nullptr; }

    // ---- game library ----
    virtual void HideLibrary() {}
    virtual void ShowLibrary() {}
    virtual bool IsLibraryShown() { return false; }
    // The library opened itself over the running game in this frame.
    virtual bool LibraryOpensOverGame() { return false; }
    virtual void OnGameClosed() {}

    // ---- session record and replay ----
    virtual void StartSessionRecord(const std::vector<uint8_t>& bytes, const std::string& name,
                                    const std::optional<std::string>& url) {
        (void)bytes, (void)name, (void)url;
    }
    virtual void FinishSessionRecord() {}
    virtual void NoteIdentityHash(const std::string& hash) { (void)hash; }
    virtual bool IsReplayRunning() { return false; }
    virtual void RunReplayStep() {}
    // The replay's fixed output size; false when none is set.
    virtual bool GetReplayOutputSize(int32_t& width, int32_t& height) { (void)width, (void)height; return false; }
    // While a replay runs, before its output size is read: fits that size into the window.
    virtual void FitReplayToWindow() {}
    // Whether a session record is being made; while it is, the player records every new
    // viewport size through RecordViewportSize (width and height, each at least 0).
    virtual bool IsSessionRecording() { return false; }
    virtual void RecordViewportSize(int32_t width, int32_t height) { (void)width, (void)height; }
    // A garbage-collection marker in the session record being made.
    virtual void RecordGarbageCollectionMarker() {}

    // ---- storage ----
    // The save identity of a movie known by `key` (falls back to "Game").
    virtual std::string SaveIdentity(const std::string& key, const std::string& name);
    virtual std::string SaveFolder(const std::string& savesRoot, const std::string& saveId);
    // Moves the content of one folder into another; false with an error text.
    virtual bool MoveSaves(const std::string& from, const std::string& to, std::string& error);
    virtual bool DirectoryExists(const std::string& path);
    virtual bool CreateDirectories(const std::string& path, std::string& error);
    // Returns once every shared-object file of the movie is written.
    virtual void WaitForPendingWrites() {}

    // ---- crash reporter ----
    virtual void SetCrashGameText(const std::string& text) { (void)text; }

    // ---- overlays, tools, touch controls, cursor, rumble ----
    virtual void EndPlaybackBarAnimation() {}
    virtual void ReleaseMenuPause() {}
    virtual void LiftOverlayInputBlocks() {}
    virtual void ResetTools() {}
    virtual void DestroyTouchControls() {}
    virtual void ReleaseGamepadMapping() {}
    virtual void AttachContextMenu(Core::SwfRuntime& runtime) { (void)runtime; }
    virtual void DetachContextMenu(Core::SwfRuntime& runtime) { (void)runtime; }
    virtual void AttachSettings(Core::SwfRuntime& runtime) { (void)runtime; }
    virtual void DetachSettings(Core::SwfRuntime& runtime) { (void)runtime; }
    virtual void AttachFullScreen(Core::SwfRuntime& runtime) { (void)runtime; }
    virtual void DetachFullScreen(Core::SwfRuntime& runtime) { (void)runtime; }
    virtual void ReleaseEmbeddedHostInput() {}
    virtual void SetTouchControlsEnabled(bool enabled) { (void)enabled; }
    // Null restores the player's own cursor.
    virtual void ApplyNativeCursor(const void* cursor) { (void)cursor; }
    virtual void ShowDefaultCursor() {}
    virtual void HideArrowCursor() {}
    virtual void ResetRumble() {}
    virtual void ShowLibraryAfterStart() {}
    // The game-picture settings the library keeps (resolution percent of the game, whether
    // the picture follows the screen's size, and that percentage); false when none are kept.
    virtual bool GetPictureSettings(int32_t& resolutionPercent, bool& automatic, int32_t& automaticPercent) {
        (void)resolutionPercent, (void)automatic, (void)automaticPercent;
        return false;
    }

    // ---- per-frame steps of SWFPlayer::Update that belong to those areas ----
    virtual void RefreshCursorScale(int32_t windowHeight) { (void)windowHeight; }
    virtual bool IsBootFilmPlaying() { return false; }
    virtual void HandleDroppedFile() {}
    virtual void BeginPerformanceFrame(float dt, const std::string& saveId) { (void)dt, (void)saveId; }
    virtual void PurgeDrawTargets() {}
    // Escape handling in full screen and the player's keyboard shortcuts.
    virtual void RunKeyboardShortcuts(Core::SwfRuntime& runtime) { (void)runtime; }
    virtual bool IsDebugOverlayOpen() { return false; }
    virtual bool IsSettingsPanelOpen() { return false; }
    virtual bool IsOverlayMenuOpen() { return false; }
    // Told after the player's own render-resolution upkeep of each update (the player
    // lays out the stage, camera and presentation itself).
    virtual void UpdateRenderResolution() {}
    virtual void AnimateScriptCursor(float dt) { (void)dt; }
    virtual void TimelineBarStep() {}
    virtual bool HostInputBridgeTakesInput() { return false; }
    virtual void UpdateTouchControls() {}
    virtual void PrepareGamepadProfile() {}
    virtual void CaptureBeforeUpdate() {}
    virtual bool IsMotionSmoothingActive() { return false; }
    virtual void DeveloperPicking() {}
    virtual void WallpaperZoom() {}
    virtual void CaptureAfterUpdate() {}
    virtual void AddPerformanceUpdate(double seconds, int32_t frames) { (void)seconds, (void)frames; }
    virtual void RunGamepadRumble(bool framesRan) { (void)framesRan; }
    virtual void ReloadRootMovie() {}
    // Private bytes of the process; -1 when unknown (the memory probe then does nothing).
    virtual int64_t PrivateBytes() { return -1; }
};
