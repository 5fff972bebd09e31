#pragma once
// The process-wide settings store: 32-bit integers, floats and UTF-8 strings under
// text keys, kept in "PlayerPrefs.txt" in the host's storage folder.
//
// Threads: every operation may be called from any thread; one mutex guards the store
// and is held for the whole operation, file reading and writing included.
// The file is read once, on the first operation after the folder is set; changes
// other processes make to it later are not seen and are overwritten by the next save.
// Nothing is logged or thrown: a missing or malformed file reads as (partly) empty, a
// failed save keeps the old file and the dirty state so the next save tries again.
// A file that is there but cannot be read is tried again at each operation. Until it
// has been read whole (one past MaxFileBytes never is) the store works in memory and
// Save leaves the file alone, so settings the store could not see are never lost.

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <variant>

// One store bound to one file. `PlayerPrefs` is the process's instance; tests and
// tools may make their own.
class PlayerPrefsStore {
public:
    // Value kinds, in the order of their tags (0 integer, 1 float, 2 string).
    using Value = std::variant<int32_t, float, std::string>;

    // Files past this size (by default) are read only up to it (whole lines), and never replaced:
    // settings are small, and a huge file must not take the process's memory.
    static constexpr size_t MaxFileBytes = 16u * 1024u * 1024u;

    PlayerPrefsStore() = default;
    // maxFileBytes: how much of the file is read at most (tests take small limits).
    explicit PlayerPrefsStore(std::string folder, size_t maxFileBytes = MaxFileBytes);
    PlayerPrefsStore(const PlayerPrefsStore&) = delete;
    PlayerPrefsStore& operator=(const PlayerPrefsStore&) = delete;

    // Binds the store to "<folder>/PlayerPrefs.txt". Without a folder nothing is read
    // or written: the settings live in memory only (a save answers false). A different
    // folder drops what was loaded or set before, so call it before first use; the
    // same folder again changes nothing.
    void SetFolder(const std::string& folder);
    // The file the store reads and writes; empty without a folder.
    std::string FilePath() const;

    int32_t GetInt(std::string_view key, int32_t defaultValue);
    float GetFloat(std::string_view key, float defaultValue);
    std::string GetString(std::string_view key, std::string_view defaultValue);
    bool HasKey(std::string_view key);

    // Setters replace any value of another kind and mark the store dirty; they never
    // write the file (callers call Save after their changes).
    void SetInt(std::string_view key, int32_t value);
    void SetFloat(std::string_view key, float value);
    void SetString(std::string_view key, std::string_view value);

    // Writes the file when something changed since the last successful save: to a
    // unique temporary file in the same folder, flushed to disk, then renamed over
    // the old file, so a failure at any step leaves the old file whole.
    // Returns whether the file now holds the store (true also when nothing was dirty;
    // false while saving is disabled, while the old file could not be read whole, or
    // on a write failure).
    bool Save();

    bool IsDirty();
    // Keys in file order (plain byte order).
    std::map<std::string, Value, std::less<>> Snapshot();

    // Saving-disabled switch of the benchmark runs; while on, Save does nothing.
    static void SetSavingDisabled(bool disabled) noexcept;
    static bool SavingDisabled() noexcept;

    // File text <-> values; exposed for tests and the fuzz target.
    static std::string FormatFile(const std::map<std::string, Value, std::less<>>& values);
    // Later lines for a key replace earlier ones; malformed lines are skipped.
    static void ParseFile(std::string_view text, std::map<std::string, Value, std::less<>>& values);
    static std::string Escape(std::string_view text);
    static std::string Unescape(std::string_view text);

private:
    std::string PathLocked() const;
    void LoadLocked();

    mutable std::mutex lock_;
    std::string folder_;
    size_t maxFileBytes_ = MaxFileBytes;
    std::map<std::string, Value, std::less<>> values_;
    bool loaded_ = false;
    // False when the file was larger than MaxFileBytes.
    bool fileReadWhole_ = true;
    bool dirty_ = false;
};

// The process-wide store, created on first use and never destroyed before exit.
// The application binds it to the host's storage folder at start-up (SetFolder).
class PlayerPrefs {
public:
    static PlayerPrefsStore& Instance();

    static void SetFolder(const std::string& folder) { Instance().SetFolder(folder); }
    static int32_t GetInt(std::string_view key, int32_t defaultValue) { return Instance().GetInt(key, defaultValue); }
    static float GetFloat(std::string_view key, float defaultValue) { return Instance().GetFloat(key, defaultValue); }
    static std::string GetString(std::string_view key, std::string_view defaultValue) {
        return Instance().GetString(key, defaultValue);
    }
    static bool HasKey(std::string_view key) { return Instance().HasKey(key); }
    static void SetInt(std::string_view key, int32_t value) { Instance().SetInt(key, value); }
    static void SetFloat(std::string_view key, float value) { Instance().SetFloat(key, value); }
    static void SetString(std::string_view key, std::string_view value) { Instance().SetString(key, value); }
    static void Save() { Instance().Save(); }
};
