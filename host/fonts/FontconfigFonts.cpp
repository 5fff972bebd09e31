#include "host/fonts/FontconfigFonts.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <mutex>
#include <system_error>
#include <tuple>

namespace Platform {

namespace {

namespace fs = std::filesystem;

std::string LowerAscii(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
    }
    return text;
}

// Fontconfig's library state is made once per process; FcInit is safe to repeat, and
// the configuration it loads is shared read-only by all threads.
FcConfig* Config() {
    static std::once_flag once;
    static bool ready = false;
    std::call_once(once, [] { ready = FcInit() == FcTrue; });
    return ready ? FcConfigGetCurrent() : nullptr;
}

struct PatternDeleter {
    void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
struct FontSetDeleter {
    void operator()(FcFontSet* s) const { FcFontSetDestroy(s); }
};
struct ObjectSetDeleter {
    void operator()(FcObjectSet* s) const { FcObjectSetDestroy(s); }
};
using PatternPtr = std::unique_ptr<FcPattern, PatternDeleter>;
using FontSetPtr = std::unique_ptr<FcFontSet, FontSetDeleter>;

std::string StringOf(FcPattern* pattern, const char* object) {
    FcChar8* value = nullptr;
    if (FcPatternGetString(pattern, object, 0, &value) != FcResultMatch || value == nullptr) return {};
    return reinterpret_cast<const char*>(value);
}

int IntOf(FcPattern* pattern, const char* object, int fallback) {
    int value = 0;
    return FcPatternGetInteger(pattern, object, 0, &value) == FcResultMatch ? value : fallback;
}

bool IsUnder(const std::string& path, const std::string& folder) {
    return !folder.empty() && path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
           path[folder.size()] == '/';
}

// The file fontconfig substitutes for a family, or empty.
std::string MatchFamilyFile(const char* family) {
    FcConfig* config = Config();
    if (config == nullptr) return {};
    PatternPtr pattern(FcNameParse(reinterpret_cast<const FcChar8*>(family)));
    if (!pattern) return {};
    FcConfigSubstitute(config, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    PatternPtr match(FcFontMatch(config, pattern.get(), &result));
    if (!match) return {};
    return StringOf(match.get(), FC_FILE);
}

}  // namespace

bool HasFontFileExtension(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
    const std::string extension = LowerAscii(path.substr(dot));
    return extension == ".ttf" || extension == ".otf" || extension == ".ttc";
}

void FontFileCollector::AddFile(const std::string& path) {
    if (path.empty() || !HasFontFileExtension(path)) return;
    const std::string key = fs::path(path).lexically_normal().string();
    if (std::find(seen_.begin(), seen_.end(), key) != seen_.end()) return;
    seen_.push_back(key);
    std::error_code error;
    if (fs::is_regular_file(fs::path(key), error) && !error) paths.push_back(key);
}

void FontFileCollector::AddFolder(const std::string& folder) {
    if (folder.empty()) return;
    std::vector<std::pair<std::string, std::string>> files;  // (lower-cased name, path)
    std::error_code error;
    fs::directory_iterator it(fs::path(folder), error);
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        std::error_code typeError;
        if (!it->is_regular_file(typeError) || typeError) continue;
        files.emplace_back(LowerAscii(it->path().filename().string()), it->path().string());
    }
    std::stable_sort(files.begin(), files.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& file : files) AddFile(file.second);
}

std::string ProgramFolder() {
    std::error_code error;
    const fs::path program = fs::read_symlink("/proc/self/exe", error);
    if (error || program.empty()) return {};
    return program.parent_path().string();
}

FontconfigFontSource::FontconfigFontSource(std::string programFolder) : programFolder_(std::move(programFolder)) {}

std::vector<std::string> FontconfigFontSource::ListSystemFonts() {
    FcConfig* config = Config();
    if (config == nullptr) return {};
    PatternPtr pattern(FcPatternCreate());
    std::unique_ptr<FcObjectSet, ObjectSetDeleter> objects(FcObjectSetBuild(FC_FILE, nullptr));
    if (!pattern || !objects) return {};
    FontSetPtr set(FcFontList(config, pattern.get(), objects.get()));
    if (!set) return {};

    // Fontconfig lists in no useful order: the system's fonts come first, then the
    // user's own, each folder by lower-cased file name, as on the other hosts.
    const char* home = std::getenv("HOME");
    const std::string homeFolder = home != nullptr && home[0] == '/' ? std::string(home) : std::string();
    std::vector<std::tuple<bool, std::string, std::string, std::string>> files;
    for (int i = 0; i < set->nfont; ++i) {
        std::string path = StringOf(set->fonts[i], FC_FILE);
        if (path.empty() || !HasFontFileExtension(path)) continue;
        const fs::path normal = fs::path(path).lexically_normal();
        files.emplace_back(IsUnder(path, homeFolder), normal.parent_path().string(),
                           LowerAscii(normal.filename().string()), path);
    }
    std::sort(files.begin(), files.end());
    FontFileCollector collector;
    for (const auto& file : files) collector.AddFile(std::get<3>(file));
    return std::move(collector.paths);
}

std::vector<SystemFontFaceInfo> FontconfigFontSource::ListSystemFontFaces() {
    FcConfig* config = Config();
    if (config == nullptr) return {};
    PatternPtr pattern(FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif")));
    if (!pattern) return {};
    FcConfigSubstitute(config, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    // Trimmed: a font that adds no characters to those before it is left out.
    FontSetPtr set(FcFontSort(config, pattern.get(), FcTrue, nullptr, &result));
    if (!set) return {};

    std::vector<SystemFontFaceInfo> faces;
    std::vector<std::string> families;
    for (int i = 0; i < set->nfont && int32_t(families.size()) < FallbackFamilies; ++i) {
        FcPattern* font = set->fonts[i];
        const std::string path = StringOf(font, FC_FILE);
        const std::string family = StringOf(font, FC_FAMILY);
        if (path.empty() || family.empty() || !HasFontFileExtension(path)) continue;
        if (std::find(families.begin(), families.end(), family) != families.end()) continue;
        SystemFontFaceInfo info;
        info.family = "@fallback" + std::to_string(families.size());
        families.push_back(family);
        info.path = path;
        info.faceIndex = IntOf(font, FC_INDEX, 0) & 0xFFFF;  // the high bits name variable instances
        info.weight = FcWeightToOpenType(IntOf(font, FC_WEIGHT, FC_WEIGHT_REGULAR));
        info.italic = IntOf(font, FC_SLANT, FC_SLANT_ROMAN) != FC_SLANT_ROMAN;
        faces.push_back(std::move(info));
    }
    return faces;
}

std::vector<std::string> FontconfigFontSource::ListFallbackFontFiles() {
    FontFileCollector collector;
    const std::string folder = programFolder_.empty() ? ProgramFolder() : programFolder_;
    if (!folder.empty()) collector.AddFolder(folder + "/Resources/Fonts");
    collector.AddFile(MatchFamilyFile("Arial"));
    return std::move(collector.paths);
}

}  // namespace Platform
