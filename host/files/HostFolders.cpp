#include "host/files/HostFolders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "host/files/HostFiles.h"

namespace Platform::Folders {
namespace {

// user-dirs.dirs is a few hundred bytes; anything far larger is not that file.
constexpr size_t kMaxUserDirsBytes = 64 * 1024;

std::string TrimTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// An absolute path from the environment, cleaned; empty when unset or relative.
std::string AbsoluteFromEnvironment(const char* name) {
    const char* value = std::getenv(name);
    if (!value || value[0] != '/') return std::string();
    return TrimTrailingSlashes(Files::ToHostPath(value));
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// One line: KEY <blanks> = <blanks> "value". Nothing when the line does not match.
std::optional<std::string> ParseLine(std::string_view line, std::string_view key, std::string_view home) {
    size_t i = 0;
    while (i < line.size() && IsBlank(line[i])) ++i;
    if (line.substr(i, key.size()) != key) return std::nullopt;
    i += key.size();
    while (i < line.size() && IsBlank(line[i])) ++i;
    if (i >= line.size() || line[i] != '=') return std::nullopt;
    ++i;
    while (i < line.size() && IsBlank(line[i])) ++i;
    if (i >= line.size() || line[i] != '"') return std::nullopt;
    ++i;

    std::string value;
    constexpr std::string_view homeVariable = "$HOME";
    if (line.substr(i, homeVariable.size()) == homeVariable) {
        i += homeVariable.size();
        // "$HOMEX" is another variable, not the home folder.
        if (i >= line.size() || (line[i] != '/' && line[i] != '"')) return std::nullopt;
        if (home.empty()) return std::nullopt;
        if (home != "/") value.assign(home);
    } else if (i >= line.size() || line[i] != '/') {
        return std::nullopt;  // relative paths are not allowed in this file
    }

    for (;;) {
        if (i >= line.size()) return std::nullopt;  // unterminated quote
        char c = line[i++];
        if (c == '"') break;
        if (c == '\\') {
            if (i >= line.size()) return std::nullopt;
            c = line[i++];
        }
        if (c == '\0') return std::nullopt;
        value.push_back(c);
    }
    while (i < line.size() && IsBlank(line[i])) ++i;
    if (i < line.size() && line[i] != '#') return std::nullopt;  // trailing junk
    if (value.empty() || value[0] != '/') return std::nullopt;
    return TrimTrailingSlashes(std::move(value));
}

}  // namespace

std::optional<std::string> ParseUserDirs(std::string_view text, std::string_view key, std::string_view home) {
    if (key.empty()) return std::nullopt;
    std::optional<std::string> found;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (std::optional<std::string> value = ParseLine(line, key, home)) found = std::move(value);
        start = end + 1;
    }
    return found;
}

std::string HomeFolder() {
    std::string home = AbsoluteFromEnvironment("HOME");
    if (!home.empty()) return home;
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    struct passwd record {};
    struct passwd* result = nullptr;
    if (::getpwuid_r(::getuid(), &record, buffer.data(), buffer.size(), &result) != 0 || !result ||
        !result->pw_dir || result->pw_dir[0] != '/')
        return std::string();
    return TrimTrailingSlashes(result->pw_dir);
}

std::string DataFolder() {
    std::string base = AbsoluteFromEnvironment("XDG_DATA_HOME");
    if (base.empty()) {
        std::string home = HomeFolder();
        if (home.empty()) return std::string();
        base = (home == "/" ? std::string() : home) + "/.local/share";
    }
    return (base == "/" ? std::string() : base) + "/vorbelin";
}

std::string DocumentsFolder() {
    const std::string home = HomeFolder();
    std::string documents;
    std::string config = AbsoluteFromEnvironment("XDG_CONFIG_HOME");
    if (config.empty() && !home.empty()) config = (home == "/" ? std::string() : home) + "/.config";
    if (!config.empty()) {
        std::vector<uint8_t> bytes;
        if (Files::ReadFile(config + "/user-dirs.dirs", bytes) && bytes.size() <= kMaxUserDirsBytes) {
            std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
            if (std::optional<std::string> value = ParseUserDirs(text, "XDG_DOCUMENTS_DIR", home)) documents = *value;
        }
    }
    if (documents.empty()) documents = AbsoluteFromEnvironment("XDG_DOCUMENTS_DIR");
    if (documents.empty() || documents == home) {
        if (home.empty()) return std::string();
        documents = (home == "/" ? std::string() : home) + "/Documents";
    }
    return documents;
}

std::string TempFolder() {
    std::string base = AbsoluteFromEnvironment("TMPDIR");
    if (base.empty()) base = "/tmp";
    return (base == "/" ? std::string() : base) + "/Vorbelin-" + std::to_string(::getuid());
}

}  // namespace Platform::Folders
