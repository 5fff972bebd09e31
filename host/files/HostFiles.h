#pragma once
// The host's file operations on a POSIX file system. Paths are UTF-8 and passed to
// the system byte for byte (Linux names are bytes, so no conversion is needed);
// backslashes are taken as separators on the way in so either slash works, and every
// path handed out uses forward slashes. A path holding a NUL byte names nothing: the
// system would silently cut it at the NUL and reach a different file.
//
// Failures are reported only through the results; nothing here logs or keeps state,
// so every function may be called from any thread.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/Host.h"

namespace Platform::Files {

// Every backslash turned into a forward slash; the form of paths handed out.
std::string ToHostPath(std::string path);

// Reads a whole regular file. false (bytes untouched) when it cannot be opened or is
// not a regular file; a short read gives false with the vector at the full size.
bool ReadFile(const std::string& path, std::vector<uint8_t>& bytes);

// Writes through a temporary sibling, flushed to disk and renamed over the path, then
// syncs the folder, so a reader sees the old or the whole new content and a crash
// never leaves a partial file. Each write has its own temporary name, so concurrent
// writers of one path cannot mix their bytes; a failure removes it again. Missing
// parent folders are created first.
bool WriteFileAtomic(const std::string& path, const uint8_t* data, size_t count);

// Anything exists at the path, links followed (a dangling link counts as missing).
bool PathExists(const std::string& path);

// Creates the folder and its missing parents, ignoring errors; true when the path is
// then a folder (links followed).
bool EnsureDirectory(const std::string& path);

// Removes a file, a link (not its target) or an empty folder; false when nothing was
// removed.
bool DeletePath(const std::string& path);

// The entries of a folder in the system's order, without "." and "..". Empty when
// the folder cannot be opened. An error while reading the entries throws
// std::filesystem::filesystem_error.
std::vector<DirectoryEntry> ListDirectory(const std::string& path);

// The running program's own file.
bool ReadOwnProgram(std::vector<uint8_t>& bytes);

}  // namespace Platform::Files
