// The settings store and its text file. File access is plain POSIX: the base library
// links no host code, and the atomic replace needs mkstemp, fsync and rename.

#include "base/prefs/PlayerPrefs.h"

#include "base/io/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <vector>

namespace {

std::atomic<bool> savingDisabled{false};

constexpr size_t ReadPieceBytes = 4096;

enum class ReadOutcome {
    Missing,  // nothing there: an empty store
    Whole,    // every byte was read
    Partial,  // the file is larger than the limit: `out` holds its first bytes
    Failed,   // it is there but could not be read (or is not a regular file)
};

// The file, at most limit bytes. A FIFO or device must not block the caller or feed
// it without end, so only regular files are read.
ReadOutcome ReadFileBounded(const std::string& path, size_t limit, std::string& out)
{
    out.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? ReadOutcome::Missing : ReadOutcome::Failed;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return ReadOutcome::Failed;
    }
    char piece[ReadPieceBytes];
    limit = std::min(limit, std::numeric_limits<size_t>::max() - 1);
    ReadOutcome outcome = ReadOutcome::Whole;
    for (;;) {
        // One byte past the limit tells a file of exactly the limit from a larger one.
        const size_t want = std::min(sizeof(piece), limit + 1 - out.size());
        const ssize_t got = ::read(fd, piece, want);
        if (got < 0) {
            if (errno == EINTR) continue;
            outcome = ReadOutcome::Failed;
            break;
        }
        if (got == 0) break;
        out.append(piece, static_cast<size_t>(got));
        if (out.size() > limit) {
            out.resize(limit);
            outcome = ReadOutcome::Partial;
            break;
        }
    }
    ::close(fd);
    return outcome;
}

// Leading decimal integer (optional sign), the rest ignored; clamped to 32 bits.
// No digits reads as 0.
int32_t ParseLeadingInt(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    int64_t magnitude = 0;
    constexpr int64_t Cap = static_cast<int64_t>(std::numeric_limits<int32_t>::max()) + 1;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        magnitude = magnitude * 10 + (text[i] - '0');
        if (magnitude > Cap) magnitude = Cap;  // saturate: the clamp below decides
    }
    const int64_t value = negative ? -magnitude : magnitude;
    if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

// Leading decimal float, the rest ignored; no number reads as 0, a number past
// the float range as an infinity (tiny ones as 0), as the C conversions do.
float ParseLeadingFloat(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    if (i < text.size() && text[i] == '+') ++i;
    float value = 0;
    const char* first = text.data() + i;
    const char* last = text.data() + text.size();
    const auto result = std::from_chars(first, last, value, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range) {
        // Tell overflow from underflow by the exponent's sign and the mantissa.
        const bool negative = first < last && *first == '-';
        const std::string_view number(first, static_cast<size_t>(result.ptr - first));
        const size_t e = number.find_first_of("eE");
        const bool smallExponent = e != std::string_view::npos && e + 1 < number.size() && number[e + 1] == '-';
        const float magnitude = smallExponent ? 0.0f : std::numeric_limits<float>::infinity();
        return negative ? -magnitude : magnitude;
    }
    if (result.ec != std::errc()) return 0;
    return value;
}

}  // namespace

PlayerPrefsStore::PlayerPrefsStore(std::string folder, size_t maxFileBytes)
    : folder_(std::move(folder)), maxFileBytes_(maxFileBytes)
{
}

void PlayerPrefsStore::SetFolder(const std::string& folder)
{
    std::lock_guard lock(lock_);
    if (folder == folder_) return;  // binding again keeps unsaved changes
    folder_ = folder;
    values_.clear();
    loaded_ = false;
    fileReadWhole_ = true;
    dirty_ = false;
}

std::string PlayerPrefsStore::FilePath() const
{
    std::lock_guard lock(lock_);
    return PathLocked();
}

std::string PlayerPrefsStore::PathLocked() const
{
    if (folder_.empty()) return std::string();
    return folder_.back() == '/' ? folder_ + "PlayerPrefs.txt" : folder_ + "/PlayerPrefs.txt";
}

void PlayerPrefsStore::LoadLocked()
{
    if (loaded_) return;
    const std::string path = PathLocked();
    std::string text;
    const ReadOutcome outcome = path.empty() ? ReadOutcome::Missing : ReadFileBounded(path, maxFileBytes_, text);
    if (outcome == ReadOutcome::Failed) {
        // Not marked loaded: the next operation tries again, and until a read succeeds
        // Save leaves the file alone, so a passing fault (no descriptor free, a locked
        // file) cannot cost the settings it holds.
        return;
    }
    loaded_ = true;  // a missing file is not looked for again
    fileReadWhole_ = outcome != ReadOutcome::Partial;
    if (outcome == ReadOutcome::Missing) return;
    if (outcome == ReadOutcome::Partial) {
        // The last line was cut by the limit; half a value is worse than none.
        const size_t lastFeed = text.rfind('\n');
        text.resize(lastFeed == std::string::npos ? 0 : lastFeed + 1);
    }
    std::map<std::string, Value, std::less<>> stored;
    ParseFile(text, stored);
    // Values set while the file could not be read are newer than the file's.
    for (auto& [key, value] : values_) stored.insert_or_assign(key, std::move(value));
    values_ = std::move(stored);
}

int32_t PlayerPrefsStore::GetInt(std::string_view key, int32_t defaultValue)
{
    std::lock_guard lock(lock_);
    LoadLocked();
    const auto it = values_.find(key);
    if (it == values_.end()) return defaultValue;
    const auto* value = std::get_if<int32_t>(&it->second);
    return value != nullptr ? *value : defaultValue;
}

float PlayerPrefsStore::GetFloat(std::string_view key, float defaultValue)
{
    std::lock_guard lock(lock_);
    LoadLocked();
    const auto it = values_.find(key);
    if (it == values_.end()) return defaultValue;
    const auto* value = std::get_if<float>(&it->second);
    return value != nullptr ? *value : defaultValue;
}

std::string PlayerPrefsStore::GetString(std::string_view key, std::string_view defaultValue)
{
    std::lock_guard lock(lock_);
    LoadLocked();
    const auto it = values_.find(key);
    if (it == values_.end()) return std::string(defaultValue);
    const auto* value = std::get_if<std::string>(&it->second);
    return value != nullptr ? *value : std::string(defaultValue);
}

bool PlayerPrefsStore::HasKey(std::string_view key)
{
    std::lock_guard lock(lock_);
    LoadLocked();
    return values_.find(key) != values_.end();
}

void PlayerPrefsStore::SetInt(std::string_view key, int32_t value)
{
    std::lock_guard lock(lock_);
    LoadLocked();
    values_.insert_or_assign(std::string(key), Value(value));
    dirty_ = true;
}

void PlayerPrefsStore::SetFloat(std::string_view key, float value)
{
    std::lock_guard lock(lock_);
    LoadLocked();
    values_.insert_or_assign(std::string(key), Value(value));
    dirty_ = true;
}

void PlayerPrefsStore::SetString(std::string_view key, std::string_view value)
{
    std::lock_guard lock(lock_);
    LoadLocked();
    values_.insert_or_assign(std::string(key), Value(std::string(value)));
    dirty_ = true;
}

bool PlayerPrefsStore::IsDirty()
{
    std::lock_guard lock(lock_);
    return dirty_;
}

std::map<std::string, PlayerPrefsStore::Value, std::less<>> PlayerPrefsStore::Snapshot()
{
    std::lock_guard lock(lock_);
    LoadLocked();
    return values_;
}

bool PlayerPrefsStore::Save()
{
    if (savingDisabled.load(std::memory_order_relaxed)) return false;
    std::lock_guard lock(lock_);
    LoadLocked();
    if (!dirty_) return true;

    const std::string path = PathLocked();
    // Without a storage folder there is nowhere the settings may go: they stay in memory.
    if (path.empty()) return false;
    // A file that was never read whole may hold settings this store does not know:
    // replacing it would lose them.
    if (!loaded_ || !fileReadWhole_) return false;
    const std::string text = FormatFile(values_);
    if (!Core::Files::ReplaceFileAtomically(path, text.data(), text.size())) return false;
    dirty_ = false;
    return true;
}

void PlayerPrefsStore::SetSavingDisabled(bool disabled) noexcept { savingDisabled.store(disabled); }

bool PlayerPrefsStore::SavingDisabled() noexcept { return savingDisabled.load(); }

std::string PlayerPrefsStore::Escape(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default: out += c; break;
        }
    }
    return out;
}

std::string PlayerPrefsStore::Unescape(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    size_t at = 0;
    for (;;) {
        const size_t backslash = text.find('\\', at);
        if (backslash == std::string_view::npos || backslash + 1 == text.size()) {
            out.append(text.substr(at));  // a backslash at the very end stays
            return out;
        }
        out.append(text.substr(at, backslash - at));
        const char next = text[backslash + 1];
        out += next == 'n' ? '\n' : next == 'r' ? '\r' : next == 't' ? '\t' : next;
        at = backslash + 2;
    }
}

std::string PlayerPrefsStore::FormatFile(const std::map<std::string, Value, std::less<>>& values)
{
    std::string out;
    for (const auto& [key, value] : values) {
        std::string valueText;
        char kind = 's';
        if (const auto* i = std::get_if<int32_t>(&value)) {
            kind = 'i';
            valueText = std::to_string(*i);
        } else if (const auto* f = std::get_if<float>(&value)) {
            kind = 'f';
            char buffer[64];
            std::snprintf(buffer, sizeof(buffer), "%.9g", static_cast<double>(*f));
            valueText = buffer;
        } else {
            valueText = std::get<std::string>(value);
        }
        out += kind;
        out += '\t';
        out += Escape(key);
        out += '\t';
        out += Escape(valueText);
        out += '\n';
    }
    return out;
}

void PlayerPrefsStore::ParseFile(std::string_view text, std::map<std::string, Value, std::less<>>& values)
{
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty()) continue;
        if (line.find('\t') != 1) continue;
        const size_t second = line.find('\t', 2);
        if (second == std::string_view::npos) continue;
        std::string key = Unescape(line.substr(2, second - 2));
        const std::string valueText = Unescape(line.substr(second + 1));
        switch (line[0]) {
        case 'i': values.insert_or_assign(std::move(key), Value(ParseLeadingInt(valueText))); break;
        case 'f': values.insert_or_assign(std::move(key), Value(ParseLeadingFloat(valueText))); break;
        case 's': values.insert_or_assign(std::move(key), Value(valueText)); break;
        default: break;
        }
    }
}

PlayerPrefsStore& PlayerPrefs::Instance()
{
    static PlayerPrefsStore* store = new PlayerPrefsStore;  // never destroyed: used until exit
    return *store;
}
