#include "host/linux/StandalonePackage.h"

#include <cmath>
#include <memory>
#include <stdexcept>
#include <utility>

#include "base/core/Exception.h"
#include "library/gameapp/Json.h"

namespace {

// --- Reading the configuration ----------------------------------------------------

[[noreturn]] void ThrowIncomplete() { throw std::runtime_error("The standalone game package is incomplete."); }
[[noreturn]] void ThrowInvalid() { throw std::runtime_error("The standalone game package is invalid."); }

constexpr double kTwoTo63 = 9223372036854775808.0;

// A finite number in the signed 64-bit range, truncated toward zero.
bool ToInt64(double number, int64_t& out) {
    if (!std::isfinite(number) || number < -kTwoTo63 || number >= kTwoTo63) return false;
    out = int64_t(number);
    return true;
}

// For the keys that have no default: missing, another kind or not convertible fails.
bool GetRequiredInt64(const JsonValue& document, std::string_view key, int64_t& out) {
    const JsonValue* value = document.Find(key);
    return value && value->kind == JsonValue::Number && ToInt64(value->number, out);
}

bool InRange(int64_t value, int64_t low, int64_t high) { return value >= low && value <= high; }

void PutJsonString(std::string& out, std::string_view text) {
    static const char kHex[] = "0123456789abcdef";
    out.push_back('"');
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(c);
        } else if (byte < 0x20) {
            out += "\\u00";
            out.push_back(kHex[byte >> 4]);
            out.push_back(kHex[byte & 15]);
        } else {
            out.push_back(c);
        }
    }
    out.push_back('"');
}

}  // namespace

bool IsStandaloneHostProgram() { return LoadRcDataResource(StandaloneHostResourceName).size > 0; }

std::optional<StandaloneGameConfig> ReadStandaloneGameConfig(ResourceBytes config, ResourceBytes movie) {
    size_t configSize = config.data ? config.size : 0;
    size_t movieSize = movie.data ? movie.size : 0;
    if (configSize == 0 && movieSize == 0) return std::nullopt;
    if (configSize < 1 || configSize > MaxStandaloneConfigSize || movieSize < 1 ||
        movieSize > MaxStandaloneMovieBodySize)
        ThrowIncomplete();

    JsonValue document =
        JsonReader::ParseDocument(std::string_view(reinterpret_cast<const char*>(config.data), configSize));

    if (document.GetString("format") != "vorbelin.standalone-swf") ThrowInvalid();
    int64_t version = 0;
    if (!GetRequiredInt64(document, "version", version) || version != 1) ThrowInvalid();
    int64_t bodySize = 0;
    if (!GetRequiredInt64(document, "bodySize", bodySize) || bodySize < 0 || uint64_t(bodySize) != movieSize)
        ThrowInvalid();
    std::string compression = document.GetString("compression");
    if (compression != "F" && compression != "C" && compression != "Z") ThrowInvalid();
    int64_t declaredLength = document.GetInt64("declaredLength");
    if (!InRange(declaredLength, 8, 268435456)) ThrowInvalid();
    int64_t swfVersion = document.GetInt64("swfVersion");
    int64_t width = document.GetInt64("width");
    int64_t height = document.GetInt64("height");
    if (!InRange(swfVersion, 1, 255) || !InRange(width, 64, 4096) || !InRange(height, 64, 4096)) ThrowInvalid();

    StandaloneGameConfig result;
    result.title = document.GetString("title");
    result.movieName = document.GetString("movieName");
    result.saveId = document.GetString("saveId");
    const std::string& name = result.movieName;
    if (name.empty() || name == "." || name == "..") ThrowInvalid();
    if (name.find_first_of("/\\:") != std::string::npos) ThrowInvalid();
    if (name.find('\0') != std::string::npos || result.title.find('\0') != std::string::npos) ThrowInvalid();
    if (result.saveId.empty() || result.saveId.size() > 32) ThrowInvalid();
    if (result.saveId.find_first_not_of("0123456789-") != std::string::npos) ThrowInvalid();

    const JsonValue* fullscreen = document.Find("fullscreen");
    result.fullscreen = fullscreen && fullscreen->kind == JsonValue::Boolean && fullscreen->boolean;
    result.movieBody = movie.data;
    result.movieBodySize = movieSize;
    result.declaredLength = uint32_t(declaredLength);
    result.swfVersion = uint8_t(swfVersion);
    result.signature = compression[0];
    result.width = int32_t(width);
    result.height = int32_t(height);
    return result;
}

std::optional<StandaloneGameConfig> ReadStandaloneGameConfig() {
    const ProgramImage& image = OwnProgramImage();
    // Without this check a damaged export would read as "no package" and start as a
    // player that asks for a movie.
    if (!image.BundleError().empty()) throw std::runtime_error(image.BundleError());
    return ReadStandaloneGameConfig(LoadRcDataResource(StandaloneConfigResourceName),
                                    LoadRcDataResource(StandaloneMovieResourceName));
}

std::vector<uint8_t> BuildStandaloneMovie(const StandaloneGameConfig& config) {
    std::vector<uint8_t> movie;
    movie.reserve(8 + config.movieBodySize);
    movie.push_back(uint8_t(config.signature));
    movie.push_back('W');
    movie.push_back('S');
    movie.push_back(config.swfVersion);
    for (int i = 0; i < 4; ++i) movie.push_back(uint8_t(config.declaredLength >> (8 * i)));
    if (config.movieBody) movie.insert(movie.end(), config.movieBody, config.movieBody + config.movieBodySize);
    return movie;
}

bool ExportStandalonePlayer(const std::vector<uint8_t>& program, const std::vector<uint8_t>& swf,
                            const StandaloneExportSettings& settings, std::vector<uint8_t>& output,
                            std::string& error) {
    error.clear();
    if (swf.size() < 9 || (swf[0] != 'F' && swf[0] != 'C' && swf[0] != 'Z') || swf[1] != 'W' || swf[2] != 'S') {
        error = "The movie is not a SWF file.";
        return false;
    }
    uint32_t declaredLength = uint32_t(swf[4]) | uint32_t(swf[5]) << 8 | uint32_t(swf[6]) << 16 |
                              uint32_t(swf[7]) << 24;

    std::string config = "{\"format\":\"vorbelin.standalone-swf\",\"version\":1,\"bodySize\":";
    config += std::to_string(swf.size() - 8);
    config += ",\"compression\":\"";
    config.push_back(char(swf[0]));
    config += "\",\"declaredLength\":" + std::to_string(declaredLength);
    config += ",\"swfVersion\":" + std::to_string(swf[3]);
    config += ",\"width\":" + std::to_string(settings.width);
    config += ",\"height\":" + std::to_string(settings.height);
    config += ",\"title\":";
    PutJsonString(config, settings.title);
    config += ",\"movieName\":";
    PutJsonString(config, settings.movieName);
    config += ",\"saveId\":";
    PutJsonString(config, settings.saveId);
    config += settings.fullscreen ? ",\"fullscreen\":true}" : ",\"fullscreen\":false}";

    // The reader is the judge: what it would refuse is never written.
    const auto* configBytes = reinterpret_cast<const uint8_t*>(config.data());
    try {
        ReadStandaloneGameConfig(ResourceBytes{configBytes, config.size()}, ResourceBytes{swf.data() + 8, swf.size() - 8});
    } catch (const std::exception& failure) {
        error = failure.what();
        return false;
    }

    // Keep what the program already carries (an index and its files), but not an
    // earlier game.
    std::vector<NamedResource> resources;
    ResourceBundle existing;
    std::string ignored;
    if (ParseResourceBundle(program.data(), program.size(), existing, ignored) == BundleParseResult::Read) {
        for (const ResourceBundleEntry& entry : existing.entries) {
            if (entry.name == StandaloneHostResourceName || entry.name == StandaloneConfigResourceName ||
                entry.name == StandaloneMovieResourceName)
                continue;
            const uint8_t* begin = program.data() + entry.offset;
            resources.push_back(NamedResource{entry.name, std::vector<uint8_t>(begin, begin + entry.size)});
        }
    }
    // Carried in the bundle too, so a copy of any of the programs becomes a standalone host.
    resources.push_back(NamedResource{StandaloneHostResourceName, {'1'}});
    resources.push_back(NamedResource{StandaloneConfigResourceName, std::vector<uint8_t>(config.begin(), config.end())});
    resources.push_back(NamedResource{StandaloneMovieResourceName, std::vector<uint8_t>(swf.begin() + 8, swf.end())});
    output = AppendResourceBundle(program, resources);
    return true;
}
