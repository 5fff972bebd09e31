#pragma once
// The platform-neutral front of two stores that exist only on other platforms: the
// browser games folder and the Android games folder. Here every asynchronous operation
// answers at once, on the calling thread and before it returns, through its callback
// with a default result and a NotSupportedException (argument faults are delivered the
// same way); nothing is ever thrown to the caller. The game library calls them only on
// its browser and Android paths; the path tests of StoragePaths run everywhere.

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// One game found in a scanned folder (filled only by platforms that have such folders).
struct FoundGameEntry {
    std::string Name;
    std::string Path;
};

struct WebGamesFolderState {
    std::string FolderName;
    // "granted", "session", "prompt", "none", "error" or "cancelled".
    std::string Permission;
    std::string Message;
    bool Available = false;
    // The browser keeps access between visits.
    bool Persistent = false;
};

struct WebGamesFolderScan {
    std::vector<FoundGameEntry> Games;
    bool Complete = false;
    std::string Message;
};

struct AndroidGamesFolderSelection {
    std::string FolderUri;
    std::string FolderName;
    // Shown to the user.
    std::string Message;
    bool Granted = false;
    bool Cancelled = false;
};

struct AndroidGamesFolderScan {
    std::vector<FoundGameEntry> Games;
    bool Complete = false;
    std::string FolderUri;
    std::string DiagnosticMessage;
};

// Shared between a caller and a running operation; nothing reads it on this platform.
struct Cancellation {
    std::atomic<bool> Cancelled{false};
};

class WebGamesFolder {
public:
    // The largest read the game library asks for: a game.
    static constexpr uint32_t MaxReadBytes = 268435456;

    static void Choose(const std::function<void(WebGamesFolderState, std::exception_ptr)>& done);
    static void Scan(const std::function<void(WebGamesFolderScan, std::exception_ptr)>& done);
    static void ReadFile(const std::string& entry, uint32_t maxBytes,
                         const std::function<void(std::vector<uint8_t>, std::exception_ptr)>& done);
    // "file:///" + the entry from its first '/' on, as an absolute address when it parses.
    static std::string MakeMovieUrl(const std::string& entry);
};

class AndroidGamesFolder {
public:
    static void Choose(const std::function<void(AndroidGamesFolderSelection, std::exception_ptr)>& done);
    static AndroidGamesFolderSelection GetSelection();
    static void Scan(const std::string& folderUri, const std::shared_ptr<Cancellation>& cancellation,
                     const std::function<void(AndroidGamesFolderScan, std::exception_ptr)>& done);
    static void ReadDocument(const std::string& documentUri, uint32_t maxBytes,
                             const std::shared_ptr<Cancellation>& cancellation,
                             const std::function<void(std::vector<uint8_t>, std::exception_ptr)>& done);
};
