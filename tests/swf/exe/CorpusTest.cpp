// Third-party movies carried by a projector, a packaged game and a bare executable all
// come out byte for byte.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "ExeTestSupport.h"
#include "tests/support/corpus/Corpus.h"

namespace {

namespace fs = std::filesystem;
using TestSwf::FakeProgram;
using TestSwf::ProgramFormat;

TEST(ExecutableCorpus, EveryMovieComesOutOfEachCarrierUnchanged) {
    const std::vector<fs::path> movies = TestCorpus::Movies();
    if (movies.empty()) GTEST_SKIP() << "no corpus at $VORBELIN_SOURCE_DIR/../shared/corpus";
    const std::vector<uint8_t> pe = FakeProgram(ProgramFormat::Pe, 70000);
    const std::vector<uint8_t> macho = FakeProgram(ProgramFormat::MachO64, 70000);
    const std::vector<uint8_t> manifest = {'{', '}', '\n'};
    for (const fs::path& path : movies) {
        const std::vector<uint8_t> movie = TestCorpus::ReadFile(path);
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
