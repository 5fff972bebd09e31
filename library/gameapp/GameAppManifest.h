#pragma once
// A packaged game app: a copy of the program with a game's movie and a small JSON
// manifest appended behind it, closed by a 32-byte trailer:
//   M (u64 LE) | J (u32 LE) | format version (u32 LE, 1) | "Vorbelin.Game.v1"
// The manifest is the J bytes before the trailer, the movie the M bytes before those.
// The program reads only the trailer and the manifest at start-up; the movie is read
// later, on demand, by its offset. The trailer's size and text are
// SwfExecutable::GameAppTrailerSize and SwfExecutable::GameAppTrailerText: the SWF
// reader finds the movie of such a file by the same trailer.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

inline constexpr int64_t MaxGameAppMovieSize = 536870912;  // 512 MiB
inline constexpr uint32_t MaxGameAppManifestSize = 65536;

inline constexpr const char* GameAppDamagedMessage = "The game inside this app is damaged.";
inline constexpr const char* GameAppUnreadableMessage = "The game inside this app could not be read.";

struct GameAppManifest {
    std::string title;      // the window title
    std::string movieName;  // a plain file name, announced beside the program
    std::string saveId;     // 1 to 32 digits or "-"; names the game's state folder
    std::string address;
    std::string flashVars;
    int32_t width = 0;  // window client size at 96 DPI, 64 to 4096
    int32_t height = 0;
    int64_t movieOffset = 0;  // from the start of the program file
    int64_t movieSize = 0;
};

// The manifest of the program file at `programPath` (UTF-8). None when the file cannot
// be opened, is shorter than the trailer or carries no trailer; throws
// std::runtime_error with GameAppDamagedMessage or GameAppUnreadableMessage when the
// trailer is there but what it describes does not check out.
std::optional<GameAppManifest> ReadGameAppManifest(const std::string& programPath);

// The movie's bytes into `bytes`; false when the file cannot be opened, the size is
// not 1 to MaxGameAppMovieSize or the read comes up short. The trailer is not read again.
bool ReadGameAppMovie(const std::string& programPath, const GameAppManifest& manifest, std::vector<uint8_t>& bytes);

// Every byte other than A-Z, a-z, 0-9, "-", ".", "_" and "~" as "%" and two upper-case
// hexadecimal digits (a space is "%20", never "+").
std::string UrlEncode(const std::string& text);

// The checks a manifest's movie name must pass: not empty, ".", ".." or 256 bytes or
// longer; no "/", "\", ":" or NUL.
bool IsSafeGameAppMovieName(const std::string& name);
