// The packaged game app's reader on arbitrary file contents: the bytes become a file
// (the reader reads only through file calls), then the manifest and the movie are read.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "library/gameapp/GameAppManifest.h"

namespace {

// One file for the whole run, rewritten for every input.
const std::string& FuzzFilePath() {
    static const std::string path = [] {
        char pattern[] = "/tmp/vorbelin-fuzz-gameapp-XXXXXX";
        int fd = mkstemp(pattern);
        if (fd < 0) std::abort();
        close(fd);
        return std::string(pattern);
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = FuzzFilePath();
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) std::abort();
    if (size > 0 && std::fwrite(data, 1, size, file) != size) std::abort();
    std::fclose(file);
    try {
        std::optional<GameAppManifest> manifest = ReadGameAppManifest(path);
        if (manifest) {
            std::vector<uint8_t> movie;
            // A manifest the reader accepted always describes bytes inside the file.
            if (!ReadGameAppMovie(path, *manifest, movie) || movie.size() != size_t(manifest->movieSize) ||
                manifest->movieOffset + manifest->movieSize > int64_t(size))
                std::abort();
            (void)UrlEncode(manifest->title);
        }
    } catch (const std::exception&) {
    }
    return 0;
}
