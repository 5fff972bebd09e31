// Third-party movies carried by a projector, a packaged game and a bare executable all
// come out byte for byte.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "ExeTestSupport.h"

namespace {

namespace fs = std::filesystem;
using TestSwf::FakeProgram;
using TestSwf::ProgramFormat;

std::vector<fs::path> CorpusMovies() {
    std::vector<fs::path> movies;
    const char* source = std::getenv("VORBELIN_SOURCE_DIR");
    if (!source) return movies;
    const fs::path root = fs::path(source) / ".." / "shared" / "corpus";
    std::error_code error;
    if (!fs::is_directory(root, error)) return movies;
    for (const auto& entry : fs::recursive_directory_iterator(root, error)) {
        if (entry.is_regular_file() && entry.path().extension() == ".swf") movies.push_back(entry.path());
    }
    std::sort(movies.begin(), movies.end());
    return movies;
}

std::vector<uint8_t> ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ExecutableCorpus, EveryMovieComesOutOfEachCarrierUnchanged) {
    const std::vector<fs::path> movies = CorpusMovies();
    if (movies.empty()) GTEST_SKIP() << "no corpus at $VORBELIN_SOURCE_DIR/../shared/corpus";
    const std::vector<uint8_t> pe = FakeProgram(ProgramFormat::Pe, 70000);
    const std::vector<uint8_t> macho = FakeProgram(ProgramFormat::MachO64, 70000);
    const std::vector<uint8_t> manifest = {'{', '}', '\n'};
    for (const fs::path& path : movies) {
        const std::vector<uint8_t> movie = ReadFile(path);
        SCOPED_TRACE(path.filename().string());
        ASSERT_GE(movie.size(), 8u);
        for (const auto& file : {TestSwf::MakeProjector(pe, movie), TestSwf::MakeGameApp(macho, movie, manifest),
                                 TestSwf::Concat(macho, movie)}) {
            std::vector<uint8_t> bytes = file;
            EXPECT_TRUE(SwfExecutable::ExtractSwf(bytes));
            EXPECT_TRUE(bytes == movie);
        }
    }
}

}  // namespace
