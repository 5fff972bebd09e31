#pragma once
// Executables that carry a movie, for the tests of finding and extracting it: a
// stand-in program (the magic bytes of a real format, then filler) with the movie
// appended bare, behind a projector trailer, or behind a manifest and a packaged-game
// trailer. The trailer fields can be overridden to make trailers that lie.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace TestSwf {

enum class ProgramFormat {
    Pe,                // "MZ"
    Elf,               // 0x7F "ELF"
    MachO32,           // 0xFEEDFACE as a little-endian uint32
    MachO64,           // 0xFEEDFACF
    MachO32Swapped,    // 0xCEFAEDFE
    MachO64Swapped,    // 0xCFFAEDFE
    Universal,         // 0xCAFEBABE
    UniversalSwapped,  // 0xBEBAFECA
    Data,              // no executable magic at all
};

// size bytes (at least 4): the format's magic, then deterministic filler that never
// holds the byte 'W', so no SWF header can be read into it by accident.
std::vector<uint8_t> FakeProgram(ProgramFormat format, size_t size = 4096);

struct ProjectorTrailer {
    uint32_t magic = 0xFA123456u;
    // The movie length field; the movie's real length when not given.
    std::optional<uint32_t> movieLength{};
};

// program + movie + magic + movie length.
std::vector<uint8_t> MakeProjector(std::span<const uint8_t> program, std::span<const uint8_t> movie,
                                   const ProjectorTrailer& trailer = {});

struct GameTrailer {
    // The length fields; the real lengths when not given.
    std::optional<uint64_t> movieLength{};
    std::optional<uint32_t> manifestLength{};
    uint32_t format = 1;
    std::string_view text = "Vorbelin.Game.v1";
};

// program + movie + manifest + movie length (8) + manifest length (4) + format (4) + text (16).
std::vector<uint8_t> MakeGameApp(std::span<const uint8_t> program, std::span<const uint8_t> movie,
                                 std::span<const uint8_t> manifest, const GameTrailer& trailer = {});

// program + movie + after, nothing else.
std::vector<uint8_t> Concat(std::span<const uint8_t> program, std::span<const uint8_t> movie,
                            std::span<const uint8_t> after = {});

}  // namespace TestSwf
