#pragma once
// Movies carried inside executables: Flash projectors (movie + 8-byte trailer), this
// program's packaged games (movie + manifest + 32-byte trailer), and players whose
// trailer is missing or unknown (found by scanning the executable for a SWF header).
// Nothing here throws; a file with no movie found is left as it was for the loader to
// reject in its own words.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class SwfExecutable {
public:
    // Projector trailer: magic then movie length, both uint32 little-endian, the movie
    // right before it.
    static constexpr uint32_t ProjectorMagic = 0xFA123456u;
    static constexpr size_t ProjectorTrailerSize = 8;
    // Packaged-game trailer: movie length (uint64), manifest length (uint32), format
    // (uint32, not examined here), then GameAppTrailerText; movie and manifest precede
    // it. Defined here, the lowest layer that reads it; the game-app packaging
    // (library/gameapp/) writes and reads the same one.
    static constexpr size_t GameAppTrailerSize = 32;
    static constexpr char GameAppTrailerText[] = "Vorbelin.Game.v1";
    // Larger declared lengths are not believed by the scan (the header reader's own cap).
    static constexpr uint32_t MaxScannedDeclaredLength = 0x20000000u;
    // Extraction gives back the storage when more than this would be left spare.
    static constexpr size_t MaxSpareAfterExtract = 0x400000;

    // True when bytes (not a plain movie itself) carry a movie: its offset and length.
    // Trailers are checked first, in constant time; only files that begin like an
    // executable (PE, ELF, Mach-O or universal binary) are scanned.
    static bool FindEmbeddedSwf(const uint8_t* bytes, size_t length, size_t& offset, size_t& movieLength);

    // Replaces bytes by the movie inside them (true) or leaves them alone (false).
    static bool ExtractSwf(std::vector<uint8_t>& bytes);

    // A macOS application bundle folder -> the movie (or player executable) inside it;
    // any other path comes back unchanged.
    static std::string ResolveMovieFile(const std::string& path);

    // The name ends with ".exe", ".scr" or ".app" (ASCII case ignored), trailing
    // separators aside.
    static bool HasExecutableExtension(const std::string& path);
};
