#pragma once
// The installed font files, as the host lists them: the font layer asks here which
// files exist, which make up the built-in fallback font and which faces the platform
// names itself, and opens and parses them on its own. The host installs its source at
// start; without one every list is empty, so the font layer still runs (with no system
// fonts) in tools and tests that need none.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Platform {

// One face as the platform lists it.
struct SystemFontFaceInfo {
    std::string family;  // UTF-8
    std::string path;    // UTF-8
    int32_t faceIndex = 0;  // index in a collection, 0 for a single font
    int32_t weight = 400;   // weight class: 400 regular, 700 bold
    bool italic = false;
};

class ISystemFontSource {
public:
    virtual ~ISystemFontSource() = default;
    // UTF-8 paths of the installed .ttf, .otf and .ttc files, each once. May raise.
    virtual std::vector<std::string> ListSystemFonts() = 0;
    virtual std::vector<SystemFontFaceInfo> ListSystemFontFaces() = 0;
    // The fonts beside the program, then the system's Arial (or what stands for it).
    virtual std::vector<std::string> ListFallbackFontFiles() = 0;
};

// Through the installed source; empty lists without one. Any thread.
std::vector<std::string> ListSystemFonts();
std::vector<SystemFontFaceInfo> ListSystemFontFaces();
std::vector<std::string> ListFallbackFontFiles();

// Installs the process's source (null: none). Returns the previous one.
std::shared_ptr<ISystemFontSource> SetSystemFontSource(std::shared_ptr<ISystemFontSource> source);

}  // namespace Platform
