// Feeds arbitrary bytes to the user-dirs.dirs reader. Whatever it answers must be an
// absolute path without NUL bytes or a trailing slash.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "host/files/HostFolders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    for (std::string_view home : {std::string_view("/home/fuzz"), std::string_view("/"), std::string_view()}) {
        std::optional<std::string> value = Platform::Folders::ParseUserDirs(text, "XDG_DOCUMENTS_DIR", home);
        if (!value) continue;
        if (value->empty() || (*value)[0] != '/') std::abort();
        if (value->find('\0') != std::string::npos) std::abort();
        if (value->size() > 1 && value->back() == '/') std::abort();
    }
    return 0;
}
