// The settings file reader on arbitrary bytes: it must not crash, and what it reads
// must write back to a file that reads as the same values.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/prefs/PlayerPrefs.h"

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
    return 0;
}
