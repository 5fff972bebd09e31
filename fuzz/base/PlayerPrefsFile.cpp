// The settings file reader on arbitrary bytes: it must not crash, what it reads must
// write back to a file that reads as the same values, and a store over the bytes as a
// file (whole, or cut by a small read limit) must never replace a file it could not
// read whole. Every save syncs the file: with TMPDIR on a memory file system the target
// runs some thirty times faster.

#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "base/prefs/PlayerPrefs.h"

namespace {

// The unescaping rule, one byte at a time.
std::string UnescapeByBytes(std::string_view text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char next = text[++i];
        out += next == 'n' ? '\n' : next == 'r' ? '\r' : next == 't' ? '\t' : next;
    }
    return out;
}

// A folder of this process's own, removed at exit.
struct FuzzFolder {
    FuzzFolder()
        : path((std::filesystem::temp_directory_path() / ("vorbelin-prefs-fuzz-" + std::to_string(::getpid()))).string())
    {
        std::filesystem::create_directories(path);
    }
    ~FuzzFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::string path;
};

const std::string& Folder()
{
    static const FuzzFolder folder;
    return folder.path;
}

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void CheckThroughTheFile(std::string_view text, size_t limit)
{
    const std::string path = Folder() + "/PlayerPrefs.txt";
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
    }
    PlayerPrefsStore store(Folder(), limit);
    const auto loaded = store.Snapshot();
    std::map<std::string, PlayerPrefsStore::Value, std::less<>> parsed;
    if (text.size() <= limit) {
        PlayerPrefsStore::ParseFile(text, parsed);
        if (PlayerPrefsStore::FormatFile(parsed) != PlayerPrefsStore::FormatFile(loaded)) std::abort();
    } else if (loaded.size() > 0) {
        // Only whole lines within the limit count.
        const size_t feed = text.substr(0, limit).rfind('\n');
        if (feed == std::string_view::npos) std::abort();
        PlayerPrefsStore::ParseFile(text.substr(0, feed + 1), parsed);
        if (PlayerPrefsStore::FormatFile(parsed) != PlayerPrefsStore::FormatFile(loaded)) std::abort();
    }

    store.SetInt("fuzz.marker", 1);
    const bool saved = store.Save();
    if (text.size() > limit) {
        if (saved || ReadAll(path) != text) std::abort();  // the file was not read whole
        return;
    }
    if (!saved) std::abort();
    PlayerPrefsStore reread(Folder());
    if (PlayerPrefsStore::FormatFile(reread.Snapshot()) != PlayerPrefsStore::FormatFile(store.Snapshot())) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::map<std::string, PlayerPrefsStore::Value, std::less<>> values;
    PlayerPrefsStore::ParseFile(text, values);

    const std::string written = PlayerPrefsStore::FormatFile(values);
    std::map<std::string, PlayerPrefsStore::Value, std::less<>> reread;
    PlayerPrefsStore::ParseFile(written, reread);
    // Compared as text: NaN floats are not equal to themselves as values.
    if (reread.size() != values.size() || PlayerPrefsStore::FormatFile(reread) != written) std::abort();

    const std::string escaped = PlayerPrefsStore::Escape(text);
    if (PlayerPrefsStore::Unescape(escaped) != text) std::abort();
    if (PlayerPrefsStore::Unescape(text) != UnescapeByBytes(text)) std::abort();

    // The last byte picks a read limit: the whole file, or a few bytes short of it.
    const size_t cut = size > 0 ? data[size - 1] % 4 : 0;
    CheckThroughTheFile(text, size - std::min(cut, size));
    return 0;
}
