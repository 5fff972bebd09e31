#pragma once
// The file layer: whole-file reads and folder queries on the local file system. Paths
// are UTF-8. The queries never report an error: a failure reads as "not there" or as
// an empty or shortened list. No state and no locks; any thread may call.

#include <cstdint>
#include <string>
#include <vector>

// One file of a folder listing.
struct FileEntry {
    std::string FilePath;
    // Bytes; 0 when the size cannot be read.
    int64_t Length = 0;
    // Milliseconds since 1970-01-01 00:00 UTC; 0 when not known.
    int64_t LastWriteMs = 0;
};

class File {
public:
    // The maximum size that means "the whole file, however large".
    static constexpr uint64_t NoSizeLimit = UINT64_MAX;

    // Empties bytes, then reads the whole file. False when the file is missing, cannot be
    // read or is larger than maxSize (a file of exactly maxSize is read).
    static bool ReadAllBytes(const std::string& path, std::vector<uint8_t>& bytes, uint64_t maxSize);
};

class Directory {
public:
    // A directory is there (links followed).
    static bool Exists(const std::string& path);

    // The regular files in the folder (and below it when recursive), in the system's
    // order, each with its path as the walk forms it. Empty unless the path is an
    // existing directory; folders that cannot be entered are skipped, linked folders are
    // not descended into, and a walk error ends the list where it stands.
    static std::vector<FileEntry> GetFiles(const std::string& path, bool recursive);
};
