#include "host/linux/StandalonePackage.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <utility>

#include "base/core/Exception.h"

namespace {

// --- A small JSON reader for the configuration text ------------------------------
// Only what the configuration needs: the whole JSON grammar, numbers as doubles,
// objects as ordered (key, value) pairs. Every failure throws the one error below.

constexpr int kMaxJsonDepth = 512;

struct JsonValue {
    enum Kind : uint8_t { Null, Boolean, Number, String, Array, Object };
    Kind kind = Null;
    bool boolean = false;
    double number = 0;
    std::string text;
    std::vector<JsonValue> items;  // an array's items, or an object's member values
    std::vector<std::string> keys;  // an object's member keys, parallel to `items`

    // The last member of that key; null when this is not an object or has none.
    const JsonValue* Find(std::string_view key) const {
        if (kind != Object) return nullptr;
        for (size_t i = keys.size(); i-- > 0;)
            if (keys[i] == key) return &items[i];
        return nullptr;
    }
};

[[noreturn]] void ThrowInvalidValue() { throw ArgumentException("JSON parse error: Invalid value."); }

class JsonParser {
public:
    explicit JsonParser(std::string_view text) : text_(text) {}

    JsonValue ParseDocument() {
        JsonValue value;
        SkipWhitespace();
        ParseValue(value, 0);
        SkipWhitespace();
        if (pos_ != text_.size()) ThrowInvalidValue();
        return value;
    }

private:
    std::string_view text_;
    size_t pos_ = 0;

    void SkipWhitespace() {
        while (pos_ < text_.size() &&
               (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\n' || text_[pos_] == '\r'))
            ++pos_;
    }

    bool Take(char c) {
        if (pos_ < text_.size() && text_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }

    void Expect(std::string_view word) {
        if (text_.substr(pos_, word.size()) != word) ThrowInvalidValue();
        pos_ += word.size();
    }

    void ParseValue(JsonValue& value, int depth) {
        if (depth > kMaxJsonDepth || pos_ >= text_.size()) ThrowInvalidValue();
        char c = text_[pos_];
        if (c == '{') {
            ++pos_;
            value.kind = JsonValue::Object;
            SkipWhitespace();
            if (Take('}')) return;
            do {
                SkipWhitespace();
                std::string key;
                ParseString(key);
                SkipWhitespace();
                if (!Take(':')) ThrowInvalidValue();
                SkipWhitespace();
                value.keys.push_back(std::move(key));
                value.items.emplace_back();
                ParseValue(value.items.back(), depth + 1);
                SkipWhitespace();
            } while (Take(','));
            if (!Take('}')) ThrowInvalidValue();
        } else if (c == '[') {
            ++pos_;
            value.kind = JsonValue::Array;
            SkipWhitespace();
            if (Take(']')) return;
            do {
                SkipWhitespace();
                value.items.emplace_back();
                ParseValue(value.items.back(), depth + 1);
                SkipWhitespace();
            } while (Take(','));
            if (!Take(']')) ThrowInvalidValue();
        } else if (c == '"') {
            value.kind = JsonValue::String;
            ParseString(value.text);
        } else if (c == 't') {
            Expect("true");
            value.kind = JsonValue::Boolean;
            value.boolean = true;
        } else if (c == 'f') {
            Expect("false");
            value.kind = JsonValue::Boolean;
        } else if (c == 'n') {
            Expect("null");
        } else {
            value.kind = JsonValue::Number;
            value.number = ParseNumber();
        }
    }

    bool TakeDigits() {
        size_t start = pos_;
        while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_;
        return pos_ > start;
    }

    double ParseNumber() {
        size_t start = pos_;
        Take('-');
        if (Take('0')) {
        } else if (!TakeDigits()) {
            ThrowInvalidValue();
        }
        if (Take('.') && !TakeDigits()) ThrowInvalidValue();
        if (Take('e') || Take('E')) {
            if (!Take('+')) Take('-');
            if (!TakeDigits()) ThrowInvalidValue();
        }
        double number = 0;
        auto [end, error] = std::from_chars(text_.data() + start, text_.data() + pos_, number);
        if (error == std::errc::result_out_of_range) {
            // Too large gives an infinity, too small a zero, as strtod would.
            size_t exponent = text_.find_first_of("eE", start);
            bool tiny = exponent < pos_ && text_[exponent + 1] == '-';
            bool negative = text_[start] == '-';
            number = tiny ? 0.0 : HUGE_VAL;
            if (negative) number = -number;
        } else if (error != std::errc() || end != text_.data() + pos_) {
            ThrowInvalidValue();
        }
        return number;
    }

    uint32_t ParseHex4() {
        if (text_.size() - pos_ < 4) ThrowInvalidValue();
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            char c = text_[pos_++];
            value <<= 4;
            if (c >= '0' && c <= '9') value |= uint32_t(c - '0');
            else if (c >= 'a' && c <= 'f') value |= uint32_t(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') value |= uint32_t(c - 'A' + 10);
            else ThrowInvalidValue();
        }
        return value;
    }

    static void AppendUtf8(std::string& out, uint32_t code) {
        if (code < 0x80) {
            out.push_back(char(code));
        } else if (code < 0x800) {
            out.push_back(char(0xC0 | (code >> 6)));
            out.push_back(char(0x80 | (code & 0x3F)));
        } else if (code < 0x10000) {
            out.push_back(char(0xE0 | (code >> 12)));
            out.push_back(char(0x80 | ((code >> 6) & 0x3F)));
            out.push_back(char(0x80 | (code & 0x3F)));
        } else {
            out.push_back(char(0xF0 | (code >> 18)));
            out.push_back(char(0x80 | ((code >> 12) & 0x3F)));
            out.push_back(char(0x80 | ((code >> 6) & 0x3F)));
            out.push_back(char(0x80 | (code & 0x3F)));
        }
    }

    void ParseString(std::string& out) {
        if (!Take('"')) ThrowInvalidValue();
        for (;;) {
            if (pos_ >= text_.size()) ThrowInvalidValue();
            char c = text_[pos_++];
            if (c == '"') return;
            if (static_cast<unsigned char>(c) < 0x20) ThrowInvalidValue();
            if (c != '\\') {
                out.push_back(c);
                continue;
            }
            if (pos_ >= text_.size()) ThrowInvalidValue();
            char escape = text_[pos_++];
            switch (escape) {
                case '"': out.push_back('"'); break;
                case '\\': out.push_back('\\'); break;
                case '/': out.push_back('/'); break;
                case 'b': out.push_back('\b'); break;
                case 'f': out.push_back('\f'); break;
                case 'n': out.push_back('\n'); break;
                case 'r': out.push_back('\r'); break;
                case 't': out.push_back('\t'); break;
                case 'u': {
                    uint32_t code = ParseHex4();
                    if (code >= 0xD800 && code <= 0xDBFF) {
                        // A high surrogate must be followed by its low half.
                        if (!Take('\\') || !Take('u')) ThrowInvalidValue();
                        uint32_t low = ParseHex4();
                        if (low < 0xDC00 || low > 0xDFFF) ThrowInvalidValue();
                        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                    } else if (code >= 0xDC00 && code <= 0xDFFF) {
                        ThrowInvalidValue();
                    }
                    AppendUtf8(out, code);
                    break;
                }
                default: ThrowInvalidValue();
            }
        }
    }
};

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

std::string GetString(const JsonValue& document, std::string_view key) {
    const JsonValue* value = document.Find(key);
    return value && value->kind == JsonValue::String ? value->text : std::string();
}

int64_t GetInt64(const JsonValue& document, std::string_view key) {
    const JsonValue* value = document.Find(key);
    int64_t number = 0;
    if (!value || value->kind != JsonValue::Number || !ToInt64(value->number, number)) return 0;
    return number;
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
        JsonParser(std::string_view(reinterpret_cast<const char*>(config.data), configSize)).ParseDocument();

    if (GetString(document, "format") != "vorbelin.standalone-swf") ThrowInvalid();
    int64_t version = 0;
    if (!GetRequiredInt64(document, "version", version) || version != 1) ThrowInvalid();
    int64_t bodySize = 0;
    if (!GetRequiredInt64(document, "bodySize", bodySize) || bodySize < 0 || uint64_t(bodySize) != movieSize)
        ThrowInvalid();
    std::string compression = GetString(document, "compression");
    if (compression != "F" && compression != "C" && compression != "Z") ThrowInvalid();
    int64_t declaredLength = GetInt64(document, "declaredLength");
    if (!InRange(declaredLength, 8, 268435456)) ThrowInvalid();
    int64_t swfVersion = GetInt64(document, "swfVersion");
    int64_t width = GetInt64(document, "width");
    int64_t height = GetInt64(document, "height");
    if (!InRange(swfVersion, 1, 255) || !InRange(width, 64, 4096) || !InRange(height, 64, 4096)) ThrowInvalid();

    StandaloneGameConfig result;
    result.title = GetString(document, "title");
    result.movieName = GetString(document, "movieName");
    result.saveId = GetString(document, "saveId");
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
