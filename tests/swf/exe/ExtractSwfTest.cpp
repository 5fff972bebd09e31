// Extraction replaces the file's bytes by the movie inside, and gives back the storage
// when much of it would be left spare.

#include <gtest/gtest.h>

#include "ExeTestSupport.h"
#include "swf/SwfParser.h"

namespace {

using namespace ExeTest;
using TestSwf::FakeProgram;
using TestSwf::ProgramFormat;

TEST(ExtractSwf, ReplacesTheBytesByTheMovieWhichThenParsesLikeTheOriginal) {
    const std::vector<uint8_t> program = FakeProgram(ProgramFormat::Pe, 5000);
    const std::vector<uint8_t> manifest = {'{', '}'};
    for (Compression form : {Compression::None, Compression::Zlib, Compression::Lzma}) {
        const std::vector<uint8_t> movie = Movie(form, 300);
        const struct {
            const char* what;
            std::vector<uint8_t> file;
        } carriers[] = {
            {"projector", TestSwf::MakeProjector(program, movie)},
            {"game app", TestSwf::MakeGameApp(program, movie, manifest)},
            {"bare", TestSwf::Concat(program, movie)},
        };
        for (const auto& carrier : carriers) {
            SCOPED_TRACE(std::string(Name(form)) + " " + carrier.what);
            std::vector<uint8_t> bytes = carrier.file;
            ASSERT_TRUE(SwfExecutable::ExtractSwf(bytes));
            EXPECT_EQ(bytes, movie);
        }
        std::vector<uint8_t> bytes = TestSwf::MakeProjector(program, movie);
        ASSERT_TRUE(SwfExecutable::ExtractSwf(bytes));
        SwfParser extracted;
        SwfParser original;
        const auto fromExecutable = extracted.Parse(bytes);
        const auto fromFile = original.Parse(movie);
        EXPECT_EQ(*fromExecutable->body, *fromFile->body);
        EXPECT_EQ(fromExecutable->header->compression, fromFile->header->compression);
        EXPECT_EQ(fromExecutable->mainTimeline->frames.size(), 1u);
        EXPECT_TRUE(fromExecutable->GetCharacter(1));
    }
}

TEST(ExtractSwf, LeavesTheBytesAndTheirStorageAloneWhenNoMovieIsFound) {
    const std::vector<uint8_t> movie = Movie(Compression::None);
    const struct {
        const char* what;
        std::vector<uint8_t> file;
    } cases[] = {
        {"plain movie", movie},
        {"plain movie ending with a projector trailer", TestSwf::MakeProjector(movie, movie)},
        {"data with a movie but no trailer", TestSwf::Concat(FakeProgram(ProgramFormat::Data, 100), movie)},
        {"executable without movie", FakeProgram(ProgramFormat::Elf, 1000)},
        {"lying trailer", TestSwf::MakeProjector(FakeProgram(ProgramFormat::Data, 100), movie, {.movieLength = 5000})},
        {"empty", {}},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> bytes = c.file;
        const uint8_t* storage = bytes.data();
        EXPECT_FALSE(SwfExecutable::ExtractSwf(bytes)) << c.what;
        EXPECT_EQ(bytes, c.file) << c.what;
        EXPECT_EQ(bytes.data(), storage) << c.what;
    }
}

TEST(ExtractSwf, ReallocatesOnlyWhenMoreThanFourMebibytesWouldBeLeftSpare) {
    const std::vector<uint8_t> movie = Movie(Compression::None, 1000);
    for (size_t spare : {SwfExecutable::MaxSpareAfterExtract, SwfExecutable::MaxSpareAfterExtract + 1}) {
        const bool reallocates = spare > SwfExecutable::MaxSpareAfterExtract;
        SCOPED_TRACE(spare);
        // The trailer counts toward what is left over.
        std::vector<uint8_t> bytes = TestSwf::MakeProjector(FakeProgram(ProgramFormat::Pe, spare - 8), movie);
        const uint8_t* storage = bytes.data();
        const size_t capacity = bytes.capacity();
        ASSERT_TRUE(SwfExecutable::ExtractSwf(bytes));
        EXPECT_EQ(bytes, movie);
        if (reallocates) {
            EXPECT_NE(bytes.data(), storage);
            EXPECT_EQ(bytes.capacity(), movie.size());
        } else {
            EXPECT_EQ(bytes.data(), storage);
            EXPECT_EQ(bytes.capacity(), capacity);
        }
    }
}

}  // namespace
