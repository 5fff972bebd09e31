#include "host/linux/LinuxHost.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string_view>
#include <thread>
#include <vector>

#include "host/files/HostFiles.h"
#include "host/files/HostFolders.h"
#include "host/log/Log.h"

extern char** environ;

namespace {

// Hands the address to the desktop's opener without a shell, so no character of it
// is interpreted; the child is reaped on a detached thread so it never lingers.
void OpenWithDesktop(const std::string& address) {
    std::string program = "xdg-open";
    std::vector<char*> argv = {program.data(), const_cast<char*>(address.c_str()), nullptr};
    pid_t pid = 0;
    if (::posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return;
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

bool IsAsciiLetters(std::string_view text) {
    for (char c : text)
        if (!std::isalpha(static_cast<unsigned char>(c))) return false;
    return true;
}

bool IsAsciiDigits(std::string_view text) {
    for (char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

}  // namespace

std::string LocaleNameFromEnvironment() {
    const char* value = nullptr;
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        value = std::getenv(name);
        if (value && *value) break;
        value = nullptr;
    }
    if (!value) return "en-US";
    // language[_territory][.codeset][@modifier]
    std::string_view text(value);
    text = text.substr(0, text.find_first_of(".@"));
    std::string_view language = text.substr(0, text.find('_'));
    std::string_view territory;
    if (language.size() < text.size()) territory = text.substr(language.size() + 1);
    if (language.size() < 2 || language.size() > 3 || !IsAsciiLetters(language)) return "en-US";
    std::string tag;
    for (char c : language) tag.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    if (territory.empty()) return tag;
    bool regionCode = territory.size() == 2 && IsAsciiLetters(territory);
    bool areaCode = territory.size() == 3 && IsAsciiDigits(territory);
    if (!regionCode && !areaCode) return "en-US";
    tag.push_back('-');
    for (char c : territory) tag.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    return tag;
}

LinuxHost::LinuxHost() : start_(std::chrono::steady_clock::now()), urlOpener_(&OpenWithDesktop) {
    LoadResourceIndex(resourceIndex_);
}

LinuxHost::~LinuxHost() {
    audio_.Stop();
    ReleaseWindowAndContext();
}

bool LinuxHost::WantsSoundOutput() const {
    const char* conform = std::getenv("VORBELIN_CONFORM");
    bool conformanceRun = conform && *conform;
    return !modes_.headless && !conformanceRun && !modes_.wallpaperMode;
}

void LinuxHost::SetStateFolder(const std::string& folder) {
    if (folder.empty()) {
        stateFolder_.clear();
        return;
    }
    std::error_code error;
    std::filesystem::path path = std::filesystem::absolute(Platform::Files::ToHostPath(folder), error);
    if (error) path = Platform::Files::ToHostPath(folder);
    std::string text = path.lexically_normal().generic_string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    stateFolder_ = text;
}

double LinuxHost::GetTime() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

std::string LinuxHost::GetDocumentsFolder() {
    if (!stateFolder_.empty()) return stateFolder_;
    return Platform::Folders::DocumentsFolder();
}

// The program's own files live in the data folder, apart from the user's documents;
// the state folder of a standalone or headless run replaces both.
std::string LinuxHost::GetStorageFolder() {
    if (!stateFolder_.empty()) return stateFolder_;
    return Platform::Folders::DataFolder();
}

std::string LinuxHost::GetTempFolder() { return Platform::Folders::TempFolder(); }

void LinuxHost::OpenUrl(const std::string& address) {
    if (modes_.headless) return;
    // A leading "-" would reach the opener as an option rather than an address.
    if (address.empty() || address[0] == '-' || address.find('\0') != std::string::npos) return;
    if (urlOpener_) urlOpener_(address);
}

bool LinuxHost::CanCreateShortcuts() { return !IsSpecialHeadlessOrEmbedded(); }
bool LinuxHost::CanOfferScreensaver() { return SupportsMovieScreensaver() && !IsSpecialHeadlessOrEmbedded(); }
bool LinuxHost::CanOfferWallpaper() { return !IsSpecialOrWallpaper(); }
bool LinuxHost::CanMakeGameApps() { return !IsSpecialOrEmbedded(); }

std::string LinuxHost::GetLocaleName() { return LocaleNameFromEnvironment(); }

void LinuxHost::PostToMainThread(std::function<void()> work) {
    std::lock_guard<std::mutex> lock(mainThreadMutex_);
    mainThreadQueue_.push_back(std::move(work));
}

void LinuxHost::DrainMainThreadQueue() {
    std::deque<std::function<void()>> work;
    {
        std::lock_guard<std::mutex> lock(mainThreadMutex_);
        work.swap(mainThreadQueue_);
    }
    // One failing task must not cost the rest of the batch their turn.
    for (std::function<void()>& task : work) {
        try {
            if (task) task();
        } catch (const std::exception& failure) {
            LogWarning("A main-thread task failed: %s", failure.what());
        } catch (...) {
            LogWarning("A main-thread task failed: unknown exception");
        }
    }
}

double LinuxHost::SetFrameRateCap(float framesPerSecond) {
    double cap = framesPerSecond;
    if (modes_.wallpaperMode) cap = framesPerSecond > 0 ? std::min(cap, 30.0) : 30.0;
    if (!(cap > 0) || !std::isfinite(cap)) cap = 0;
    framePeriod_ = cap > 0 ? 1.0 / cap : 0;
    return cap;
}
