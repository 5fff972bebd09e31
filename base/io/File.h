#pragma once
// The file layer: the one place through which the program touches files by path.
// Paths are UTF-8 and both '/' and '\' separate components. Operations that can fail
// return false and fill an error text (emptied on entry) that callers show or log
// unchanged; nothing here throws. The queries never report an error: a failure reads
// as "not there", as nothing, or as an empty or shortened list.
//
// Before touching the local file system every operation asks whether the path lies
// inside the folder that the host has mounted (a host that keeps the program's folder
// in a store of its own); the operation then acts on the path relative to that root.
//
// No state and no locks; any thread may call. Two calls on one file at once are the
// callers' business.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// One entry of a mounted folder.
struct MountedEntry {
    // Relative to the mounted root, '/' separated.
    std::string RelativePath;
    bool IsDirectory = false;
    int64_t Length = 0;
    // Milliseconds since 1970; 0 when not known.
    int64_t LastWriteMs = 0;
};

// A folder that a host keeps in a store of its own. Called from any thread; an
// implementation must accept concurrent calls.
class IMountedFolder {
public:
    virtual ~IMountedFolder() = default;
    // The mounted root in the program's path form; an empty root disables the folder.
    virtual void GetRoot(std::string& root) = 0;
    virtual bool Stat(const std::string& relativePath, MountedEntry& entry) = 0;
    virtual bool ReadAll(const std::string& relativePath, uint64_t maxSize, std::vector<uint8_t>& bytes) = 0;
    // Creates or replaces the file.
    virtual bool WriteAll(const std::string& relativePath, const uint8_t* data, size_t count) = 0;
    // Removes a file or a folder.
    virtual bool Delete(const std::string& relativePath) = 0;
    virtual bool CreateDirectory(const std::string& relativePath) = 0;
    virtual bool Move(const std::string& relativeSource, const std::string& relativeTarget) = 0;
    // Entries below the folder (all levels when recursive); each path is relative to the
    // root, so below a non-empty query it begins with the query and a '/'.
    virtual void List(std::vector<MountedEntry>& entries, const std::string& relativeFolder, bool recursive) = 0;
};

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

    // Where the mounted folder comes from: the application points this at its host while
    // the host is up and clears it at shut-down. Null (the default) means no host.
    using MountedFolderProvider = IMountedFolder* (*)();
    static void SetMountedFolderProvider(MountedFolderProvider provider);

    // The mounted folder that holds the path, with the path relative to its root ('/'
    // separated, no trailing '/'); null when the path goes to the local file system.
    static IMountedFolder* ResolveMountedFolder(const std::string& path, std::string& relativePath);

    // A regular file is there (links followed).
    static bool Exists(const std::string& path);
    static std::optional<int64_t> TryGetLength(const std::string& path);
    // Milliseconds since 1970, on the clock of NowMilliseconds.
    static std::optional<int64_t> TryGetLastWriteTime(const std::string& path);
    static int64_t NowMilliseconds();

    // Empties bytes, then reads the whole file. False when the file is missing, cannot be
    // read or is larger than maxSize (a file of exactly maxSize is read).
    static bool ReadAllBytes(const std::string& path, std::vector<uint8_t>& bytes, uint64_t maxSize);

    // Creates or truncates the file in place (missing parent folders are not created).
    // Not atomic: an atomic replacement writes a separate file and moves it over the
    // target.
    static bool WriteAllBytes(const std::string& path, const uint8_t* data, size_t count, std::string& error);
    // As WriteAllBytes, and the bytes have reached the disk before it answers true, so
    // that a rename that follows can never publish a file whose data was lost.
    static bool WriteAllBytesDurably(const std::string& path, const uint8_t* data, size_t count,
                                     std::string& error);

    // A missing file counts as deleted.
    static bool Delete(const std::string& path, std::string& error);
    // Replaces an existing target.
    static bool Move(const std::string& source, const std::string& target, std::string& error);
};

class Directory {
public:
    // A directory is there (links followed).
    static bool Exists(const std::string& path);

    // Creates the folder and every missing parent; an existing folder is success.
    static bool CreateDirectory(const std::string& path, std::string& error);
    // Removes the folder and everything below it; a missing folder counts as deleted.
    static bool Delete(const std::string& path, std::string& error);
    // Copies every file below the source to the target, then deletes the source. Empty
    // folders are not recreated. A failure leaves the copies made so far and the source.
    static bool Move(const std::string& source, const std::string& target, std::string& error);

    // The regular files in the folder (and below it when recursive), in the system's
    // order, each with its path as the walk forms it. Empty unless the path is an
    // existing directory; folders that cannot be entered are skipped, linked folders are
    // not descended into, and a walk error ends the list where it stands.
    static std::vector<FileEntry> GetFiles(const std::string& path, bool recursive);
    // The names of the files and folders directly inside the folder.
    static std::vector<std::string> GetEntryNames(const std::string& path);
};

class Path {
public:
    // The separator the program writes into the paths it builds: the local system's.
    // Both separators are read everywhere.
#ifdef _WIN32
    static constexpr char Separator = '\\';
#else
    static constexpr char Separator = '/';
#endif

    // base + relative with one '/' between them unless base is empty or ends in a
    // separator.
    static std::string Join(const std::string& base, const std::string& relative);
    // Begins with '/' or '\', or with an ASCII letter and ':'.
    static bool IsRooted(const std::string& path);
    // The second when it is rooted or the first is empty; the first when the second is
    // empty; else both with one separator between them.
    static std::string Combine(const std::string& first, const std::string& second);
    // Absolute against the current folder, normalised lexically (runs of separators
    // become one, "." segments go, ".." takes the segment before it; nothing is looked
    // up on disk), written with Separator. Throws ArgumentException for an empty path
    // and IOException when the current folder cannot be had.
    static std::string GetFullPath(const std::string& path);
};
