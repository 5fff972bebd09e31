#pragma once
// The game's own files: the site folder that mirrors the game's web site (one folder per
// host, then the address's path), the folder of the movie file, and the signed framework
// files beside either. Every path built from a movie's address is checked to stay inside
// its root after symbolic links are followed; hostile segments ("..", separators or NUL,
// also percent-encoded once or twice) make the address name no file at all.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace Core {

// Largest file read to tell whether it is a server script.
inline constexpr int64_t MaxServerScriptProbeBytes = 4194304;

namespace Storage {
// The site path of an http or https address: host (no user information or port), then
// the decoded path segments, joined by "/". Empty for other schemes, directory addresses,
// and addresses with a segment that could step out of its folder.
std::string UrlToSitePath(std::string_view address);
// The site file of an address: the site folder joined with the site path, matched
// exactly or one segment at a time without ASCII case; only a regular file inside the
// folder (links followed) counts.
std::optional<std::string> MapUrlIntoSiteFolder(std::string_view siteFolder, std::string_view address);
}  // namespace Storage

// True when `path` (a regular file or not yet existing) lies inside `root` once both
// are made canonical, symbolic links followed. A relative path is never inside.
bool IsPathWithin(const std::string& root, const std::string& path);

// The path has a server-page extension, is readable whole within
// MaxServerScriptProbeBytes, and holds server-script code.
bool IsServerScriptFile(const std::string& path);

// The part of `path` below `folder` with "/" separators; empty when it is not below it
// (compared without case) or climbs with "..".
std::string SiteRelativePath(std::string_view folder, std::string_view path);

// The site path under which the archive mirror keeps a local file that is missing: its
// place in the site folder, else the home site's host followed by the path; empty when
// the file exists or nothing fits.
std::string ArchivePathForLocalFile(std::string_view siteFolder, const std::u16string& homeUrl, std::string_view path);
// The same without the existence test, for a file the movie may not see.
std::string ArchivePathForMissingFile(std::string_view siteFolder, const std::u16string& homeUrl, std::string_view path);

std::filesystem::path ToFileSystemPath(std::u16string_view path);
std::string FileSystemPathToUtf8(const std::filesystem::path& path);
bool LocalFileExists(const std::filesystem::path& path);

}  // namespace Core
