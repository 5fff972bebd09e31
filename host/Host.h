#pragma once
// The interface between the program and its host. The application and the rest of
// the system reach the operating system only through it.
//
// The operations are listed in the interface's fixed order. Operations that only mean
// something on touch or mobile platforms, or on a desktop this host is not, have
// bodies here that give the fixed refusals callers branch on; the Linux host overrides
// what it does for real. The four pure operations are the ones every host, fakes
// included, must answer itself.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Platform {

// One entry of a folder or resource listing.
struct DirectoryEntry {
    std::string name;  // last component of the entry's path
    std::string path;  // full path, forward slashes
    bool isDirectory = false;  // links followed
    uint64_t size = 0;  // 0 for a folder; all bits set when unavailable
    int64_t modifiedMs = 0;  // last write, ms since 1970-01-01 UTC; 0 when unavailable
};

inline constexpr uint64_t UnknownFileSize = ~uint64_t{0};

// One file-type choice of the open dialog; no extensions means every file.
struct FileFilter {
    std::string description;
    std::vector<std::string> extensions;  // without the dot
};

// One controller slot, copied by value. The values follow the standard gamepad
// order: four stick axes, two triggers as axes, then buttons 0 to 16.
struct GamepadState {
    static constexpr int ValueCount = 23;
    bool connected = false;
    std::string name;
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    float values[ValueCount] = {};
};

struct CameraDeviceInfo {
    std::string name;
    bool frontFacing = false;
};

class MicrophoneCapture {
public:
    virtual ~MicrophoneCapture() = default;
    virtual bool IsRunning() = 0;
    virtual int32_t SampleRate() = 0;
    virtual int32_t Channels() = 0;
};

class CameraCapture {
public:
    virtual ~CameraCapture() = default;
    virtual bool IsRunning() = 0;
    // Copies the newest picture (RGBA, top row first) when it is newer than `stamp`.
    virtual bool ReadFrame(std::vector<uint8_t>& bytes, int32_t& width, int32_t& height, uint64_t& stamp) = 0;
};

// Interleaved samples, valid only during the call; never empty.
using MicrophoneCallback = std::function<void(const float* samples, int32_t frames, int32_t channels)>;

struct ShortcutIconImage {
    int32_t size = 0;  // square edge in pixels
    std::vector<uint8_t> png;
};

struct GameShortcutRequest {
    std::string title;
    std::string gameArgument;  // passed after "-vorbelin-open-game"
    std::vector<ShortcutIconImage> iconImages;
};

struct GeolocationPosition {
    double latitude = 0, longitude = 0, altitude = 0;
    double horizontalAccuracy = 0, verticalAccuracy = 0;
    int64_t timestampMs = 0;
};

// A document handed out by a platform document provider; no desktop host has one.
class PlatformDocument {
public:
    virtual ~PlatformDocument() = default;
};

struct PlatformDocumentRequest {
    std::string kind;  // what the caller asks for, e.g. a MIME type
    bool allowMultiple = false;
};

// (value, error): exactly one of them is meaningful; an empty error means success.
using GoogleAuthCallback = std::function<void(const std::string& value, const std::string& error)>;

class Host {
public:
    virtual ~Host() = default;

    virtual std::unique_ptr<PlatformDocument> OpenPlatformDocument(const std::string& path);
    // 1 for a touch-first store build, 0 for the desktop build.
    virtual int GetStoreKind() = 0;
    virtual int GetWindowWidth();
    virtual int GetWindowHeight();
    virtual float GetDisplayScale();
    // Seconds since the host's clock started (window creation).
    virtual double GetTime() = 0;
    virtual bool ReadResource(const std::string& path, std::vector<uint8_t>& bytes);
    virtual std::vector<DirectoryEntry> ListResources(const std::string& folder);
    virtual std::string GetDocumentsFolder();
    // File operations: UTF-8 paths, either slash accepted; stateless, any thread.
    virtual bool ReadFile(const std::string& path, std::vector<uint8_t>& bytes);
    virtual bool WriteFileAtomic(const std::string& path, const uint8_t* data, size_t count);
    virtual bool PathExists(const std::string& path);
    virtual bool EnsureDirectory(const std::string& path);
    virtual bool DeletePath(const std::string& path);
    virtual std::vector<DirectoryEntry> ListDirectory(const std::string& path);
    virtual bool IsFullScreen();
    virtual void SetFullScreen(bool fullScreen);
    virtual bool GetWindowedSize(int& width, int& height);
    virtual bool ResizeWindow(int width, int height, int extraHeight);
    virtual void SetWindowAspect(int widthTerm, int heightTerm, int extraHeight);
    virtual void SetCursorShape(int kind);
    virtual void SetCustomCursor(const uint8_t* rgba, int width, int height, int hotX, int hotY);
    virtual void SetPointerLock(bool locked);
    virtual void SetTextInput(bool active, float x, float y);
    virtual void OpenUrl(const std::string& address);
    virtual void SetWindowTitle(const std::string& title);
    virtual int GetGamepadCount();
    virtual bool GetGamepadState(int index, GamepadState& state);
    virtual void SetGamepadRumble(int index, float lowFrequency, float highFrequency, float seconds);
    virtual void OpenFileDialog(const std::vector<FileFilter>& filters,
                                std::function<void(const std::string& path, std::vector<uint8_t> contents)> done);
    virtual void SaveFileDialog(const std::string& suggestedName, std::vector<uint8_t> contents,
                                std::function<void(bool saved, const std::string& path)> done);
    virtual std::string GetClipboardText();
    virtual void SetClipboardText(const std::string& text);
    virtual bool CanCreateShortcuts();
    virtual void RegisterLinkHandler();
    virtual bool CreateGameShortcut(const GameShortcutRequest& request, std::string& message, std::string& error);
    virtual bool CanOfferScreensaver();
    virtual bool InstallScreensaver(std::string& message);
    virtual bool CanOfferWallpaper();
    virtual bool SupportsWallpaper();
    virtual bool HasWallpaperMovie();
    virtual void RemoveWallpaper();
    virtual float GetStageAnchor(int stageWidth, int screenWidth);
    virtual bool SetWallpaperMovie(const std::vector<uint8_t>& movie, std::string& error);
    virtual bool SupportsMovieScreensaver();
    virtual bool SetScreensaverMovie(const std::vector<uint8_t>& movie, std::string& error);
    virtual bool CanMakeGameApps();
    virtual std::string GetGameAppExtension();
    virtual bool ReadOwnProgram(std::vector<uint8_t>& bytes);
    virtual void ShareSavedFile(const std::string& item, const std::string& path, bool isGameApp);
    virtual bool MakesGameAppsNatively();
    virtual bool MakeGameAppNatively(const std::string& title, const std::string& saveId,
                                     const std::vector<uint8_t>& movie, const std::string& outputPath,
                                     std::string& error);
    virtual int GetUpdateChannel();  // 0 none, 1 self-update, 2 store-managed
    virtual void OpenStorePage();
    virtual bool InstallUpdate(const std::vector<uint8_t>& program, bool& restart, std::string& error);
    virtual std::string GetLocaleName();
    virtual int GetAudioSampleRate();
    virtual std::vector<CameraDeviceInfo> ListCameras();
    virtual std::unique_ptr<CameraCapture> OpenCamera(const std::string& name, int width, int height, int frameRate);
    virtual std::vector<std::string> ListMicrophones();
    virtual std::unique_ptr<MicrophoneCapture> OpenMicrophone(const std::string& name, int rate,
                                                              MicrophoneCallback callback);
    virtual bool NeedsStoragePermission();
    virtual bool HasStoragePermission();
    virtual void RequestPermission(int kind, const std::string& title, const std::string& reason);
    // Any thread. The function runs later on the main thread, never inside this call.
    // A host without a main loop drops it.
    virtual void PostToMainThread(std::function<void()> work);
    // Sets the quit flag; the main loop ends after the current pass.
    virtual void RequestQuit() = 0;
    // UTF-8 path of the folder for the program's own settings files.
    virtual std::string GetStorageFolder() = 0;
    virtual std::string GetTempFolder();
    virtual std::string GetExtraFolderA();
    virtual std::string GetExtraFolderB();
    virtual bool HasTouchscreen();
    virtual void SetTextEntryActive(bool active);
    virtual void SendAppToBack();
    virtual void SetRunningGameFlag(bool running);
    virtual void SetMovieFrameRate(float framesPerSecond);
    virtual double SetFrameRateCap(float framesPerSecond);
    virtual void SetVSync(bool on);
    virtual bool WantsFrameRateCap();
    virtual bool SupportsTouchKeyboard();
    virtual void OpenTouchKeyboard(const std::string& text, bool multiline, bool password, int maxLength);
    virtual void CloseTouchKeyboard(int session, bool submitted, bool keepFocus);
    virtual bool PollTouchKeyboard(int session, bool& done, bool& submitted);
    virtual std::string GetTouchKeyboardText(int session, bool final);
    virtual bool GetTouchKeyboardArea(int& x, int& y, int& width, int& height);
    virtual bool HasAccelerometer();
    virtual void GetAcceleration(float& x, float& y, float& z);
    virtual bool HasGeolocation();
    virtual void StartGeolocation(double minimumSeconds, double minimumMetres);
    virtual void StopGeolocation();
    virtual int GetGeolocationStatus();  // a position is readable only at 2
    virtual bool GetGeolocation(GeolocationPosition& position);
    // Refused: the completion function is destroyed without being called.
    virtual bool OpenDocumentPicker(const PlatformDocumentRequest& request,
                                    std::function<void(std::vector<std::string> uris)> done, std::string& error);
    virtual bool ReadPlatformDocument(const std::string& uri, int64_t offset, int64_t count,
                                      std::vector<uint8_t>& bytes, std::string& error);
    virtual std::string ResolveContentUri(const std::string& address);
    virtual bool WritePlatformDocument(const std::string& uri, const std::vector<uint8_t>& bytes, std::string& error);
    virtual bool ListPlatformDocuments(const PlatformDocumentRequest& request,
                                       std::function<void(std::vector<std::string> uris)> done);
    virtual bool SupportsGoogleSignIn();
    virtual std::string GetGoogleAccount();
    virtual void GoogleSignIn(GoogleAuthCallback done);
    virtual void GoogleSignOut();
    // `rejectedToken`: the token the caller's last request was refused with, empty at first.
    virtual void GetGoogleAccessToken(const std::string& rejectedToken, GoogleAuthCallback done);
};

// The host that the application publishes to the rest of the system; null before
// the application initialises and after it shuts down.
extern Host* CurrentHost;

// Product name used in logs and window titles.
inline constexpr const char* ProductName = "Vorbelin";
inline constexpr const char* ProductVersion = "1.8.0";

}  // namespace Platform
