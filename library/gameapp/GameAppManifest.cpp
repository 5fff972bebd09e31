#include "library/gameapp/GameAppManifest.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <stdexcept>

#include "library/gameapp/Json.h"
#include "swf/exe/SwfExecutable.h"

namespace {

constexpr size_t TrailerSize = SwfExecutable::GameAppTrailerSize;

// Closes the descriptor on every path out.
class ReadOnlyFile {
public:
    explicit ReadOnlyFile(const std::string& path) {
        do fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        while (fd_ < 0 && errno == EINTR);
    }
    ~ReadOnlyFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    bool IsOpen() const { return fd_ >= 0; }

    // The size of a regular file; false for anything else (a pipe or a device has no
    // end to find the trailer at).
    bool Size(int64_t& size) const {
        struct stat info {};
        if (::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) return false;
        size = int64_t(info.st_size);
        return true;
    }

    // Exactly `count` bytes at `offset`; false on an error or a short file.
    bool ReadAt(int64_t offset, uint8_t* out, size_t count) const {
        while (count > 0) {
            ssize_t got = ::pread(fd_, out, count, off_t(offset));
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return false;
            out += got;
            count -= size_t(got);
            offset += got;
        }
        return true;
    }

private:
    int fd_ = -1;
};

uint64_t LittleEndian(const uint8_t* bytes, int count) {
    uint64_t value = 0;
    for (int i = count - 1; i >= 0; --i) value = (value << 8) | bytes[i];
    return value;
}

[[noreturn]] void ThrowDamaged() { throw std::runtime_error(GameAppDamagedMessage); }

bool IsSaveId(const std::string& id) {
    if (id.empty() || id.size() > 32) return false;
    for (char c : id)
        if (!((c >= '0' && c <= '9') || c == '-')) return false;
    return true;
}

bool IsWindowSize(int64_t value) { return value >= 64 && value <= 4096; }

}  // namespace

bool IsSafeGameAppMovieName(const std::string& name) {
    if (name.empty() || name == "." || name == ".." || name.size() >= 256) return false;
    return name.find_first_of(std::string("/\\:\0", 4)) == std::string::npos;
}

std::optional<GameAppManifest> ReadGameAppManifest(const std::string& programPath) {
    ReadOnlyFile file(programPath);
    int64_t fileSize = 0;
    if (!file.IsOpen() || !file.Size(fileSize) || fileSize < int64_t(TrailerSize)) return std::nullopt;
    uint8_t trailer[TrailerSize];
    if (!file.ReadAt(fileSize - int64_t(TrailerSize), trailer, sizeof trailer)) return std::nullopt;
    if (std::memcmp(trailer + 16, SwfExecutable::GameAppTrailerText, 16) != 0) return std::nullopt;

    uint64_t movieSize = LittleEndian(trailer, 8);
    uint64_t manifestSize = LittleEndian(trailer + 8, 4);
    uint64_t version = LittleEndian(trailer + 12, 4);
    // Both sizes are bounded first, so the sum below cannot overflow.
    if (version != 1 || movieSize < 8 || movieSize > uint64_t(MaxGameAppMovieSize) || manifestSize < 1 ||
        manifestSize > MaxGameAppManifestSize || movieSize + manifestSize + TrailerSize > uint64_t(fileSize))
        ThrowDamaged();

    std::string text(size_t(manifestSize), '\0');
    int64_t manifestOffset = fileSize - int64_t(TrailerSize) - int64_t(manifestSize);
    if (!file.ReadAt(manifestOffset, reinterpret_cast<uint8_t*>(text.data()), text.size()))
        throw std::runtime_error(GameAppUnreadableMessage);

    JsonValue document;
    try {
        document = JsonReader::ParseDocument(text);
    } catch (const std::exception&) {
        ThrowDamaged();
    }
    const JsonValue* format = document.Find("format");
    if (!format || format->kind != JsonValue::String || format->text != "vorbelin.game-app") ThrowDamaged();
    const JsonValue* versionValue = document.Find("version");
    if (!versionValue || versionValue->kind != JsonValue::Number || document.GetInt64("version", 0) != 1)
        ThrowDamaged();

    GameAppManifest manifest;
    manifest.title = document.GetString("title");
    manifest.movieName = document.GetString("movieName");
    manifest.saveId = document.GetString("saveId");
    manifest.address = document.GetString("address");
    manifest.flashVars = document.GetString("flashVars");
    int64_t width = document.GetInt64("width", 0);
    int64_t height = document.GetInt64("height", 0);
    if (!IsSafeGameAppMovieName(manifest.movieName) || manifest.title.find('\0') != std::string::npos ||
        !IsSaveId(manifest.saveId) || !IsWindowSize(width) || !IsWindowSize(height))
        ThrowDamaged();
    manifest.width = int32_t(width);
    manifest.height = int32_t(height);
    manifest.movieSize = int64_t(movieSize);
    manifest.movieOffset = manifestOffset - int64_t(movieSize);
    return manifest;
}

bool ReadGameAppMovie(const std::string& programPath, const GameAppManifest& manifest, std::vector<uint8_t>& bytes) {
    if (manifest.movieSize < 1 || manifest.movieSize > MaxGameAppMovieSize || manifest.movieOffset < 0) return false;
    ReadOnlyFile file(programPath);
    if (!file.IsOpen()) return false;
    // A file that shrank since start-up is caught here rather than by a short read
    // into a vector already grown to the full size.
    int64_t fileSize = 0;
    if (!file.Size(fileSize) || manifest.movieOffset > fileSize - manifest.movieSize) return false;
    bytes.resize(size_t(manifest.movieSize));
    return file.ReadAt(manifest.movieOffset, bytes.data(), bytes.size());
}

std::string UrlEncode(const std::string& text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        bool plain = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
                     byte == '-' || byte == '.' || byte == '_' || byte == '~';
        if (plain) {
            out.push_back(c);
        } else {
            out.push_back('%');
            out.push_back(kHex[byte >> 4]);
            out.push_back(kHex[byte & 0xF]);
        }
    }
    return out;
}
