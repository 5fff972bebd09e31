#pragma once
// The exported standalone player: a copy of the `vorbelin-host` program that carries
// one game as two resources (Resources.h), a JSON configuration text and the movie's
// body (the SWF file without its first 8 bytes). The entry reads the configuration
// once at start-up; the player later asks Host::ReadResource for "Standalone/Movie"
// and gets the movie with its 8-byte header rebuilt from the configuration.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/linux/Resources.h"

inline constexpr const char* StandaloneHostResourceName = "VORBELIN_STANDALONE_HOST_V1";
inline constexpr const char* StandaloneConfigResourceName = "VORBELIN_STANDALONE_CONFIG";
inline constexpr const char* StandaloneMovieResourceName = "VORBELIN_STANDALONE_MOVIE";
inline constexpr const char* StandaloneMoviePath = "Standalone/Movie";

inline constexpr size_t MaxStandaloneConfigSize = 8192;
// A movie's declared length is at most 256 MiB, header included.
inline constexpr size_t MaxStandaloneMovieBodySize = 268435448;

struct StandaloneGameConfig {
    std::string title;
    std::string movieName;
    std::string saveId;
    const uint8_t* movieBody = nullptr;  // not owned; lives as long as the process image
    size_t movieBodySize = 0;
    uint32_t declaredLength = 0;
    uint8_t swfVersion = 0;
    char signature = 0;  // 'F', 'C' or 'Z'
    int32_t width = 0;
    int32_t height = 0;
    bool fullscreen = false;
};

// True when this program is a standalone host: it carries a non-empty
// "VORBELIN_STANDALONE_HOST_V1" (`vorbelin-host` and the players exported from it).
bool IsStandaloneHostProgram();

// The process's standalone package. None when the program carries neither resource;
// throws std::runtime_error "The standalone game package is incomplete." or "... is
// invalid.", or the JSON reader's ArgumentException ("JSON parse error: ...") for a
// malformed text. A damaged appended bundle throws with the bundle's own reason.
std::optional<StandaloneGameConfig> ReadStandaloneGameConfig();

// The same checks on two given blocks (a missing one is (null, 0)).
std::optional<StandaloneGameConfig> ReadStandaloneGameConfig(ResourceBytes config, ResourceBytes movie);

// The movie as the player receives it: signature, 'W', 'S', version, declared length
// (little-endian), then the body.
std::vector<uint8_t> BuildStandaloneMovie(const StandaloneGameConfig& config);

// --- Exporting ------------------------------------------------------------------

// What an export states about its game; the SWF's own header gives the rest.
struct StandaloneExportSettings {
    std::string title;
    std::string movieName;
    std::string saveId;
    int32_t width = 0;  // window client size at 96 DPI, 64 to 4096
    int32_t height = 0;
    bool fullscreen = false;
};

// `program` (the bytes of a `vorbelin-host` program) with the game appended as an
// exported standalone player. False with `error` when the SWF's header or a setting
// would make a package the reader refuses.
bool ExportStandalonePlayer(const std::vector<uint8_t>& program, const std::vector<uint8_t>& swf,
                            const StandaloneExportSettings& settings, std::vector<uint8_t>& output,
                            std::string& error);
