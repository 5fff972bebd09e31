#pragma once
// The third-party movie corpus beside the repository ("../shared/corpus", found through
// VORBELIN_SOURCE_DIR, which ctest sets). Tests that need it skip when it is absent.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

namespace TestCorpus {

// The corpus folder, or an empty path when it is absent.
inline std::filesystem::path Root() {
    const char* source = std::getenv("VORBELIN_SOURCE_DIR");
    if (!source) return {};
    std::filesystem::path root = std::filesystem::path(source) / ".." / "shared" / "corpus";
    std::error_code error;
    return std::filesystem::is_directory(root, error) ? root : std::filesystem::path{};
}

// Every .swf file below the corpus folder, sorted; empty when there is no corpus.
inline std::vector<std::filesystem::path> Movies() {
    std::vector<std::filesystem::path> movies;
    const std::filesystem::path root = Root();
    if (root.empty()) return movies;
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root, error)) {
        if (entry.is_regular_file() && entry.path().extension() == ".swf") movies.push_back(entry.path());
    }
    std::sort(movies.begin(), movies.end());
    return movies;
}

inline std::vector<uint8_t> ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace TestCorpus
