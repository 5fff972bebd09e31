// The host's resource operations: the exported player's movie, the resource index,
// and the "Resources" folder beside the program for a program without an index. A
// packaged game app's movie is read from the program file on each request.

#include <filesystem>

#include "host/linux/LinuxHost.h"
#include "host/linux/StandalonePackage.h"
#include "library/gameapp/GameAppManifest.h"

namespace {

std::string JoinResourcePath(const std::string& folder, const std::string& path) {
    if (folder.empty()) return path;
    if (path.empty()) return folder;
    bool folderEnds = folder.back() == '/' || folder.back() == '\\';
    bool pathStarts = path.front() == '/' || path.front() == '\\';
    if (folderEnds || pathStarts) return folder + path;
    return folder + "/" + path;
}

}  // namespace

std::string LinuxHost::ResourceFolderPath() const {
    if (!resourceFolder_.empty()) return resourceFolder_;
    std::string program = GetProgramPath();
    if (program.empty()) return "Resources";
    return std::filesystem::path(program).parent_path().generic_string() + "/Resources";
}

bool LinuxHost::ReadResource(const std::string& path, std::vector<uint8_t>& bytes) {
    // Exact and case-sensitive: "Standalone/movie" is an ordinary resource path.
    if (modes_.standaloneConfig && path == StandaloneMoviePath) {
        bytes = BuildStandaloneMovie(*modes_.standaloneConfig);
        return true;
    }
    if (modes_.gameApp && path == StandaloneMoviePath)
        return ReadGameAppMovie(gameAppProgramPath_, *modes_.gameApp, bytes);
    if (!resourceIndex_.empty()) return ReadIndexedResource(resourceIndex_, path, bytes);
    return ReadFile(JoinResourcePath(ResourceFolderPath(), path), bytes);
}

std::vector<Platform::DirectoryEntry> LinuxHost::ListResources(const std::string& folder) {
    std::vector<Platform::DirectoryEntry> entries;
    if (!resourceIndex_.empty()) {
        entries = ListIndexedResources(resourceIndex_, folder);
    } else {
        try {
            entries = ListDirectory(JoinResourcePath(ResourceFolderPath(), folder));
        } catch (const std::exception&) {
            // A folder that fails while being read lists as empty, as a missing one does.
            entries.clear();
        }
    }
    std::string prefix = folder;
    if (!prefix.empty() && prefix.back() != '/') prefix.push_back('/');
    for (Platform::DirectoryEntry& entry : entries) entry.path = prefix + entry.name;
    return entries;
}
