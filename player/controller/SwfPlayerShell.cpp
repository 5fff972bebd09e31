// The headless defaults of the storage operations: plain folders under the saves root.

#include "player/controller/SwfPlayerShell.h"

#include <filesystem>
#include <system_error>

std::string SwfPlayerShell::SaveIdentity(const std::string& key, const std::string& name) {
    (void)name;
    // Letters, digits and a few punctuation marks survive in a folder name; the rest is
    // replaced. Only the last path segment of an address names the movie.
    std::string source = key;
    const size_t slash = source.find_last_of("/\\");
    if (slash != std::string::npos && slash + 1 < source.size()) source = source.substr(slash + 1);
    std::string safe;
    for (unsigned char c : source) {
        const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                          c == '-' || c == '_' || c == '.' || c == ' ' || c == '(' || c == ')' || c >= 0x80;
        safe.push_back(kept ? static_cast<char>(c) : '_');
    }
    while (!safe.empty() && (safe.back() == '.' || safe.back() == ' ')) safe.pop_back();
    return safe.empty() ? std::string("Game") : safe;
}

std::string SwfPlayerShell::SaveFolder(const std::string& savesRoot, const std::string& saveId) {
    if (savesRoot.empty()) return saveId;
    const char last = savesRoot.back();
    return last == '/' || last == '\\' ? savesRoot + saveId : savesRoot + "/" + saveId;
}

bool SwfPlayerShell::MoveSaves(const std::string& from, const std::string& to, std::string& error) {
    std::error_code code;
    if (!std::filesystem::is_directory(from, code)) return true;
    std::filesystem::create_directories(std::filesystem::path(to).parent_path(), code);
    std::filesystem::rename(from, to, code);
    if (code) error = code.message();
    return !code;
}

bool SwfPlayerShell::DirectoryExists(const std::string& path) {
    std::error_code code;
    return std::filesystem::is_directory(path, code);
}

bool SwfPlayerShell::CreateDirectories(const std::string& path, std::string& error) {
    std::error_code code;
    std::filesystem::create_directories(path, code);
    if (code) error = code.message();
    return !code;
}
