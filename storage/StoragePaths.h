#pragma once
// Where the program keeps what it writes, and how outside names become local file
// names: the save root and per-game save folders, safe single names for any text, and
// the mapping of a game's web addresses onto a local copy of its site.
//
// Every operation works on its arguments, the folder values recorded once at start
// and the file system. Nothing locks; any thread may call. Texts are UTF-8; rules on
// characters (white space, case, the safe-name set) work on the UTF-16 form.

#include <cstddef>
#include <optional>
#include <string>

class SwfDiagnostics;

class StoragePaths {
public:
    // The configured save path used when the setting is blank.
    static constexpr const char* DefaultSavePath = "Document/Vorbelin/Saves";
    // UTF-8 bytes of a safe name: with ".sol" and ".tmp" behind it a save's file name still
    // fits the 255 bytes that file systems allow.
    static constexpr size_t MaxSafeNameBytes = 247;

    // Recorded by the application at start, before the player and the library run.
    static void SetFolders(const std::string& storageFolder, const std::string& tempFolder,
                           const std::string& alternativeDocumentsFolder);
    // A conformance run keeps default-configured saves in the validation save root.
    static void SetConformanceRun(bool on);

    static bool IsBlank(const std::optional<std::string>& text);
    static std::string Trimmed(const std::optional<std::string>& text);
    static std::optional<std::string> StorageFolder();
    // Computed on the first call and fixed for the life of the process.
    static std::string DocumentsFolder();

    // One name that is safe as a single folder or file name on every system we run on:
    // characters that names cannot hold are dropped, white space runs become one space,
    // trailing dots go, device names get a "_" in front. Blank or nothing left: the
    // fallback, unchanged. A name longer than MaxSafeNameBytes keeps its first part and
    // ends in "-" and 16 hex digits of a hash of the whole, so long names stay apart.
    static std::string MakeSafeName(const std::optional<std::string>& text, const std::string& fallback);

    // A configured folder text made absolute. A relative text stays inside its base
    // folder: ".." is refused and every segment is made safe. A rooted text is taken
    // as the user wrote it.
    static bool ResolveConfiguredPath(const std::string& configured, std::string& output,
                                      SwfDiagnostics* diagnostics);
    // The folder for a configured storage setting; with create, made and proven
    // writable, else the fallback "Vorbelin" folder below the storage folder.
    static std::string ResolveSaveRoot(const std::optional<std::string>& configured, bool create,
                                       SwfDiagnostics* diagnostics);
    static bool EnsureWritableDirectory(const std::string& path, std::string& error);
    static std::string ValidationSaveRoot();
    static bool IsDefaultSavePath(const std::optional<std::string>& configured);
    // The save folder of one game below the save root; made, and returned even when it
    // could not be made (a later write then fails with its own message).
    static std::string GameSaveDirectory(const std::optional<std::string>& configuredSavePath,
                                         const std::optional<std::string>& gameName, SwfDiagnostics* diagnostics);
    // The safe folder name of a game from the file or address it was opened from.
    static std::string GameNameFromSource(const std::optional<std::string>& source, const std::string& fallback);

    // "host/segment/.../segment" for an http(s) address that names a file; empty when
    // it cannot be mapped.
    static std::string UrlToRelativePath(const std::string& address);
    static std::string PercentDecode(const std::string& text);
    static std::string SanitizeUrlSegment(const std::string& segment);
    static bool IsReservedDeviceName(const std::string& name);
    // Entries of the browser games folder: "webfolder:/" and more (case matters).
    static bool IsWebFolderPath(const std::string& text);
    // An absolute "content" address (scheme in any case) with an authority.
    static bool IsContentUri(const std::string& text);
    // Throws ArgumentException unless the text is a content address of at most 16 KiB.
    static void RequireContentUri(const std::string& text);

    // The file of a local site copy that answers a web address.
    static std::optional<std::string> FindLocalGameFile(const std::string& gameFolder, const std::string& address);
};
