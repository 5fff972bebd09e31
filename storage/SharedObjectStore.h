#pragma once
// The local SharedObjects of every game, kept as files. A movie's getLocal reads the
// stored tree of a name, flush hands over a tree to keep, clear deletes it. Each name
// maps to one ".sol" file inside the game's save directory; names that would leave
// that directory are refused. Serialisation runs on the caller's thread; one detached
// writer thread (never stopped) writes the files: each through a synced temporary
// file renamed over the save, so a reader or a cut-off process finds the old save or
// the new one whole, never a part. Repeated writes of one file coalesce, unchanged
// content is skipped. A save that would take one folder's saves past 10 MiB is refused
// (flush answers false): the store never deletes a save to make room. Callers wait for the writer before the program exits, a movie is unloaded
// or saves are copied elsewhere.
//
// Threads: the SharedObject natives, the application and the library call on the main
// thread; only the writer thread writes. The content table's lock and the writer's
// lock are never held together.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "storage/PersistedValue.h"

class SwfDiagnostics;

// A forward-only cursor over bytes the caller keeps alive for the whole read. Every
// read checks what remains before it moves and throws EndOfStreamException when short.
class PersistedValueReader {
public:
    PersistedValueReader(const uint8_t* data, size_t size) : position_(data), end_(data + size) {}

    size_t Remaining() const { return static_cast<size_t>(end_ - position_); }
    void Require(size_t count) const;
    uint8_t ReadByte();
    int32_t ReadInt32();
    double ReadDouble();
    // A length as a 7-bit encoded integer, then that many bytes of UTF-8.
    std::u16string ReadString();
    // The next min(count, remaining) bytes.
    std::vector<uint8_t> ReadAtMost(size_t count);

private:
    const uint8_t* position_;
    const uint8_t* end_;
};

class SharedObjectStore {
public:
    // The one format number the files carry.
    static constexpr int32_t FormatNumber = 1;
    // Values deeper than this are stored as undefined.
    static constexpr int32_t MaxDepth = 32;
    // Reader caps: what a damaged or hostile file can make us allocate.
    static constexpr int32_t MaxObjectEntries = 65536;
    static constexpr int32_t MaxArrayItems = 1000000;
    static constexpr uint32_t MaxByteArray = 1048576;
    // One object's serialised size, format number included.
    static constexpr int64_t ObjectQuota = 1048576;
    // All saves of one game folder together; a flush past it is refused.
    static constexpr int64_t FolderQuota = 10485760;
    // The largest file read as a save: no save of ours is larger, whatever the quotas were,
    // and a damaged or foreign file of any size must not be taken into memory whole.
    static constexpr int64_t MaxFileSize = FolderQuota;

    // ---- the file format ----
    static std::vector<uint8_t> Serialize(const Script::PersistedValuePtr& root);
    static void WriteValue(std::vector<uint8_t>& out, const Script::PersistedValuePtr& value, int32_t depth);
    // Throws EndOfStreamException, FormatException or IOException on malformed input.
    static Script::PersistedValuePtr ReadValue(PersistedValueReader& reader, int32_t depth);

    // ---- the store ----
    // Never null: a new empty object when nothing usable is stored.
    static Script::PersistedValuePtr GetLocal(const std::string& saveDirectory, const std::u16string& name,
                                              const std::u16string& legacyKey,
                                              const std::shared_ptr<SwfDiagnostics>& diagnostics);
    // True when the write was queued or skipped as unchanged.
    static bool Flush(const std::string& saveDirectory, const std::u16string& name,
                      const Script::PersistedValuePtr& value, const std::shared_ptr<SwfDiagnostics>& diagnostics,
                      bool skipIfUnchanged);
    static void Clear(const std::string& saveDirectory, const std::u16string& name, const std::u16string& legacyKey,
                      const std::shared_ptr<SwfDiagnostics>& diagnostics);
    // Bytes of the file the value would make; 0 for nothing and for an empty object.
    // Throws OverflowException past 2^31 - 1.
    static int32_t GetSize(const Script::PersistedValuePtr& value);
    static void WaitForPendingWrites();
    // The tree stored in the file, or null; reports nothing and does not wait.
    static Script::PersistedValuePtr LoadFromPath(const std::string& path);
    // False with a fresh empty object when the file is missing, of another format or
    // damaged; the file is left as it is.
    static bool ReadFile(const std::string& path, const std::u16string& name,
                         const std::shared_ptr<SwfDiagnostics>& diagnostics, Script::PersistedValuePtr& value);

    // ---- parts of the above, open for tests ----
    static std::optional<std::string> MapNameToFile(const std::string& saveDirectory, const std::u16string& name,
                                                    const std::shared_ptr<SwfDiagnostics>& diagnostics);
    static std::optional<std::string> LegacyFilePath(const std::u16string& legacyKey);
    static void RecoverInterruptedWrite(const std::optional<std::string>& path);
    static Script::PersistedValuePtr ReadFileOrFresh(const std::string& path, const std::u16string& name,
                                                     const std::shared_ptr<SwfDiagnostics>& diagnostics);
    static bool QueueWrite(const std::optional<std::string>& path, const std::u16string& name,
                           const Script::PersistedValuePtr& value, const std::shared_ptr<SwfDiagnostics>& diagnostics,
                           bool skipIfUnchanged);
    static void DeleteFile(const std::optional<std::string>& path, const std::u16string& name,
                           const std::shared_ptr<SwfDiagnostics>& diagnostics);
    static void WriteFileNow(const std::string& path, const std::u16string& name, const std::vector<uint8_t>& bytes,
                             int64_t size);
    static bool WriteFileAtomically(const std::string& path, const std::u16string& name,
                                    const std::vector<uint8_t>& bytes, int64_t size);
    // Bytes of the save files (".sol", ".vblso") in the folder and its subfolders, leaving
    // out `path`.
    static int64_t OtherSavesSize(const std::string& folder, const std::string& path);
    static std::string DescribeException(const std::exception& error);
};
