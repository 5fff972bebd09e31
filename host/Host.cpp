#include "host/Host.h"

#include <cmath>

#include "host/files/HostFiles.h"

namespace Platform {

Host* CurrentHost = nullptr;

namespace {
constexpr const char* kScreensaverRefusal = "This device cannot use a movie as its screen saver.";
constexpr const char* kGameAppRefusal = "This device cannot make game apps.";
constexpr const char* kDocumentPickerRefusal = "Android document pickers are only available on Android.";
constexpr const char* kPlatformDocumentRefusal = "Android documents are only available on Android.";
// The answers below for operations a host has not built: a desktop without the
// service. The wording follows the fixed refusals above.
constexpr const char* kShortcutRefusal = "This device cannot make game shortcuts.";
constexpr const char* kWallpaperRefusal = "This device cannot use a movie as its wallpaper.";
constexpr const char* kUpdateRefusal = "This device cannot install updates.";
constexpr const char* kSignInRefusal = "Google sign-in is not available on this device.";
constexpr const char* kSignInFirst = "Sign in with Google first.";
}  // namespace

std::unique_ptr<PlatformDocument> Host::OpenPlatformDocument(const std::string&) { return nullptr; }
int Host::GetWindowWidth() { return 0; }
int Host::GetWindowHeight() { return 0; }
float Host::GetDisplayScale() { return 1.0f; }
bool Host::ReadResource(const std::string&, std::vector<uint8_t>&) { return false; }
std::vector<DirectoryEntry> Host::ListResources(const std::string&) { return {}; }
std::string Host::GetDocumentsFolder() { return std::string(); }

bool Host::ReadFile(const std::string& path, std::vector<uint8_t>& bytes) { return Files::ReadFile(path, bytes); }
bool Host::WriteFileAtomic(const std::string& path, const uint8_t* data, size_t count) {
    return Files::WriteFileAtomic(path, data, count);
}
bool Host::PathExists(const std::string& path) { return Files::PathExists(path); }
bool Host::EnsureDirectory(const std::string& path) { return Files::EnsureDirectory(path); }
bool Host::DeletePath(const std::string& path) { return Files::DeletePath(path); }
std::vector<DirectoryEntry> Host::ListDirectory(const std::string& path) { return Files::ListDirectory(path); }

bool Host::IsFullScreen() { return false; }
void Host::SetFullScreen(bool) {}
bool Host::GetWindowedSize(int&, int&) { return false; }
bool Host::ResizeWindow(int, int, int) { return false; }
void Host::SetWindowAspect(int, int, int) {}
void Host::SetCursorShape(int) {}
void Host::SetCustomCursor(const uint8_t*, int, int, int, int) {}
void Host::SetPointerLock(bool) {}
void Host::SetTextInput(bool, float, float) {}
void Host::OpenUrl(const std::string&) {}
void Host::SetWindowTitle(const std::string&) {}

int Host::GetGamepadCount() { return 4; }
bool Host::GetGamepadState(int index, GamepadState& state) {
    if (static_cast<unsigned>(index) >= 4u) return false;
    state = GamepadState{};
    return false;
}
void Host::SetGamepadRumble(int, float, float, float) {}

// Without a dialog the answer is a cancel, delivered like every dialog answer: later,
// on the main thread.
void Host::OpenFileDialog(const std::vector<FileFilter>&,
                          std::function<void(const std::string& path, std::vector<uint8_t> contents)> done) {
    if (!done) return;
    PostToMainThread([done = std::move(done)] { done(std::string(), std::vector<uint8_t>()); });
}
void Host::SaveFileDialog(const std::string&, std::vector<uint8_t>,
                          std::function<void(bool saved, const std::string& path)> done) {
    if (!done) return;
    PostToMainThread([done = std::move(done)] { done(false, std::string()); });
}
std::string Host::GetClipboardText() { return std::string(); }
void Host::SetClipboardText(const std::string&) {}

bool Host::CanCreateShortcuts() { return false; }
void Host::RegisterLinkHandler() {}
bool Host::CreateGameShortcut(const GameShortcutRequest&, std::string&, std::string& error) {
    error = kShortcutRefusal;
    return false;
}
bool Host::CanOfferScreensaver() { return false; }
bool Host::InstallScreensaver(std::string&) { return false; }
bool Host::CanOfferWallpaper() { return false; }
bool Host::SupportsWallpaper() { return false; }
bool Host::HasWallpaperMovie() { return false; }
void Host::RemoveWallpaper() {}
float Host::GetStageAnchor(int, int) { return 0.5f; }
bool Host::SetWallpaperMovie(const std::vector<uint8_t>&, std::string& error) {
    error = kWallpaperRefusal;
    return false;
}
bool Host::SupportsMovieScreensaver() { return false; }
bool Host::SetScreensaverMovie(const std::vector<uint8_t>&, std::string& error) {
    error = kScreensaverRefusal;
    return false;
}
bool Host::CanMakeGameApps() { return false; }
// Linux programs carry no extension.
std::string Host::GetGameAppExtension() { return std::string(); }
bool Host::ReadOwnProgram(std::vector<uint8_t>& bytes) { return Files::ReadOwnProgram(bytes); }
void Host::ShareSavedFile(const std::string&, const std::string&, bool) {}
bool Host::MakesGameAppsNatively() { return false; }
bool Host::MakeGameAppNatively(const std::string&, const std::string&, const std::vector<uint8_t>&, const std::string&,
                               std::string& error) {
    error = kGameAppRefusal;
    return false;
}
int Host::GetUpdateChannel() { return 0; }
void Host::OpenStorePage() {}
bool Host::InstallUpdate(const std::vector<uint8_t>&, bool& restart, std::string& error) {
    restart = false;
    error = kUpdateRefusal;
    return false;
}
std::string Host::GetLocaleName() { return "en-US"; }
int Host::GetAudioSampleRate() { return 48000; }
std::vector<CameraDeviceInfo> Host::ListCameras() { return {}; }
std::unique_ptr<CameraCapture> Host::OpenCamera(const std::string&, int, int, int) { return nullptr; }
std::vector<std::string> Host::ListMicrophones() { return {}; }
std::unique_ptr<MicrophoneCapture> Host::OpenMicrophone(const std::string&, int, MicrophoneCallback) { return nullptr; }
bool Host::NeedsStoragePermission() { return false; }
bool Host::HasStoragePermission() { return true; }
void Host::RequestPermission(int, const std::string&, const std::string&) {}
void Host::PostToMainThread(std::function<void()>) {}
std::string Host::GetTempFolder() { return std::string(); }
std::string Host::GetExtraFolderA() { return std::string(); }
std::string Host::GetExtraFolderB() { return std::string(); }
bool Host::HasTouchscreen() { return false; }
void Host::SetTextEntryActive(bool) {}
void Host::SendAppToBack() {}
void Host::SetRunningGameFlag(bool) {}
void Host::SetMovieFrameRate(float) {}
double Host::SetFrameRateCap(float framesPerSecond) {
    return framesPerSecond > 0 && std::isfinite(framesPerSecond) ? framesPerSecond : 0.0;
}
void Host::SetVSync(bool) {}
bool Host::WantsFrameRateCap() { return false; }
bool Host::SupportsTouchKeyboard() { return false; }
void Host::OpenTouchKeyboard(const std::string&, bool, bool, int) {}
void Host::CloseTouchKeyboard(int, bool, bool) {}
bool Host::PollTouchKeyboard(int, bool&, bool&) { return false; }
std::string Host::GetTouchKeyboardText(int, bool) { return std::string(); }
bool Host::GetTouchKeyboardArea(int& x, int& y, int& width, int& height) {
    x = y = width = height = 0;
    return false;
}
bool Host::HasAccelerometer() { return false; }
void Host::GetAcceleration(float& x, float& y, float& z) { x = y = z = 0; }
bool Host::HasGeolocation() { return false; }
void Host::StartGeolocation(double, double) {}
void Host::StopGeolocation() {}
int Host::GetGeolocationStatus() { return 0; }
bool Host::GetGeolocation(GeolocationPosition&) { return false; }
bool Host::OpenDocumentPicker(const PlatformDocumentRequest&, std::function<void(std::vector<std::string>)> done,
                              std::string& error) {
    done = nullptr;  // released uncalled: the false answer ends the request
    error = kDocumentPickerRefusal;
    return false;
}
bool Host::ReadPlatformDocument(const std::string&, int64_t, int64_t, std::vector<uint8_t>&, std::string& error) {
    error = kPlatformDocumentRefusal;
    return false;
}
std::string Host::ResolveContentUri(const std::string&) { return std::string(); }
bool Host::WritePlatformDocument(const std::string&, const std::vector<uint8_t>&, std::string& error) {
    error = kPlatformDocumentRefusal;
    return false;
}
bool Host::ListPlatformDocuments(const PlatformDocumentRequest&, std::function<void(std::vector<std::string>)> done) {
    done = nullptr;
    return false;
}
bool Host::SupportsGoogleSignIn() { return false; }
std::string Host::GetGoogleAccount() { return std::string(); }
void Host::GoogleSignIn(GoogleAuthCallback done) {
    if (!done) return;
    PostToMainThread([done = std::move(done)] { done(std::string(), kSignInRefusal); });
}
void Host::GoogleSignOut() {}
void Host::GetGoogleAccessToken(const std::string&, GoogleAuthCallback done) {
    if (!done) return;
    PostToMainThread([done = std::move(done)] { done(std::string(), kSignInFirst); });
}

}  // namespace Platform
