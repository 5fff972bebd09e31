#pragma once
// Replacing a file so that a crash or a failed write never loses it: readers see the
// old file or the new one, never a mix and never nothing.

#include <cstddef>
#include <string>

namespace Core::Files {

// Writes the bytes to a fresh, exclusively created sibling "<path>.tmp.<random>",
// syncs it, renames it over `path` and syncs the folder. On any failure the temporary
// is removed, the old file stays as it was, and the answer is false. The folder must
// exist. Concurrent writers each use their own temporary; the last rename wins whole.
bool ReplaceFileAtomically(const std::string& path, const void* data, size_t count);

}  // namespace Core::Files
