#pragma once
// The installed fonts of a Linux machine, through fontconfig: the files it knows, the
// fonts beside the program, and the family it substitutes for Arial. Fontconfig only
// lists; the font layer reads every file with its own reader.

#include <string>
#include <vector>

#include "base/io/SystemFontFiles.h"

namespace Platform {

// Collects font file paths for one list: only .ttf, .otf and .ttc (any case), each
// lexically normalised path once, only regular files (symbolic links followed). A path
// counts as seen even when its file is not accepted.
class FontFileCollector {
public:
    void AddFile(const std::string& path);
    // The regular files directly in the folder, in ascending order of their lower-cased
    // names. A listing that fails part-way keeps what it read.
    void AddFolder(const std::string& folder);

    std::vector<std::string> paths;

private:
    std::vector<std::string> seen_;
};

// True for a path whose last component ends in .ttf, .otf or .ttc (any case).
bool HasFontFileExtension(const std::string& path);

class FontconfigFontSource final : public ISystemFontSource {
public:
    // programFolder: where "Resources/Fonts" of the fallback font is looked for; empty
    // for the folder of the running program.
    explicit FontconfigFontSource(std::string programFolder = {});

    // Fontconfig's files, the system's folders before the user's, each folder in
    // ascending order of lower-cased names.
    std::vector<std::string> ListSystemFonts() override;
    // "@fallback0" onwards: the families fontconfig puts in front for sans-serif text in
    // order of the coverage they add, so that the host fonts' fallback chain finds the
    // machine's CJK, symbol and other script fonts.
    std::vector<SystemFontFaceInfo> ListSystemFontFaces() override;
    // programFolder/Resources/Fonts, then the file fontconfig gives for "Arial".
    std::vector<std::string> ListFallbackFontFiles() override;

    // Faces named "@fallback<n>", n below this.
    static constexpr int32_t FallbackFamilies = 160;

private:
    std::string programFolder_;
};

// The folder of the running program (/proc/self/exe without its last component); empty
// when it cannot be read.
std::string ProgramFolder();

}  // namespace Platform
