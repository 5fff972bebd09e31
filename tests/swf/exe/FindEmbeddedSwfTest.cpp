// Finding a movie inside an executable: the two trailers, the scan of executables
// without one, and trailers or headers that lie.

#include <gtest/gtest.h>

#include <string>

#include "ExeTestSupport.h"

namespace {

using namespace ExeTest;
using TestSwf::FakeProgram;
using TestSwf::GameTrailer;
using TestSwf::MakeGameApp;
using TestSwf::MakeProjector;
using TestSwf::ProgramFormat;
using TestSwf::ProjectorTrailer;

constexpr Compression AllForms[] = {Compression::None, Compression::Zlib, Compression::Lzma};

std::vector<uint8_t> Bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

TEST(FindEmbeddedSwf, FindsTheMovieBehindAProjectorOrPackagedGameTrailer) {
    const std::vector<uint8_t> pe = FakeProgram(ProgramFormat::Pe, 3000);
    const std::vector<uint8_t> data = FakeProgram(ProgramFormat::Data, 500);
    const std::vector<uint8_t> manifest = Bytes("{\n  \"format\": \"vorbelin.game-app\"\n}\n");
    for (Compression form : AllForms) {
        const std::vector<uint8_t> movie = Movie(form);
        SCOPED_TRACE(Name(form));
        EXPECT_EQ(Find(MakeProjector(pe, movie)), At(pe.size(), movie.size())) << "projector";
        EXPECT_EQ(Find(MakeProjector(data, movie)), At(data.size(), movie.size())) << "projector, no executable magic";
        EXPECT_EQ(Find(MakeGameApp(pe, movie, manifest)), At(pe.size(), movie.size())) << "game app";
        EXPECT_EQ(Find(MakeGameApp(pe, movie, {})), At(pe.size(), movie.size())) << "game app, empty manifest";
        EXPECT_EQ(Find(MakeGameApp(data, movie, manifest, {.format = 99})), At(data.size(), movie.size()))
            << "the format field is not examined";
    }
}

TEST(FindEmbeddedSwf, ScansExecutablesOfEveryFormatForAMovieWithoutTrailer) {
    const ProgramFormat formats[] = {ProgramFormat::Pe,
                                     ProgramFormat::Elf,
                                     ProgramFormat::MachO32,
                                     ProgramFormat::MachO64,
                                     ProgramFormat::MachO32Swapped,
                                     ProgramFormat::MachO64Swapped,
                                     ProgramFormat::Universal,
                                     ProgramFormat::UniversalSwapped};
    const std::vector<uint8_t> junk = FakeProgram(ProgramFormat::Data, 100);
    for (ProgramFormat format : formats) {
        const std::vector<uint8_t> program = FakeProgram(format, 2000);
        for (Compression form : AllForms) {
            const std::vector<uint8_t> movie = Movie(form);
            SCOPED_TRACE(std::string(Name(form)) + " in format " + std::to_string(static_cast<int>(format)));
            EXPECT_EQ(Find(TestSwf::Concat(program, movie)), At(program.size(), movie.size()));
            // Plain and LZMA movies know their length; a zlib movie runs to the end of the file.
            const size_t withJunk = form == Compression::Zlib ? movie.size() + junk.size() : movie.size();
            EXPECT_EQ(Find(TestSwf::Concat(program, movie, junk)), At(program.size(), withJunk));
        }
    }
}

TEST(FindEmbeddedSwf, LeavesFilesAloneThatAreNeitherExecutablesNorCarryATrailer) {
    const std::vector<uint8_t> data = FakeProgram(ProgramFormat::Data, 1000);
    for (Compression form : AllForms) {
        EXPECT_EQ(Find(TestSwf::Concat(data, Movie(form))), NotFound()) << Name(form);
    }
    for (size_t size = 0; size < 16; ++size) {
        std::vector<uint8_t> tiny = FakeProgram(ProgramFormat::Pe, 16);
        tiny.resize(size);
        EXPECT_EQ(Find(tiny), NotFound()) << size << " bytes";
    }
}

TEST(FindEmbeddedSwf, NeverExtractsFromAPlainMovieButVersionSixtyIsNoPlainMovie) {
    const std::vector<uint8_t> inner = Movie(Compression::None, 40);
    for (uint8_t version : {1, 10, 59}) {
        const std::vector<uint8_t> outer = Movie(Compression::None, 64, version);
        EXPECT_EQ(Find(MakeProjector(outer, inner)), NotFound()) << "version " << int(version);
        EXPECT_EQ(Find(MakeGameApp(outer, inner, {})), NotFound()) << "version " << int(version);
    }
    const std::vector<uint8_t> outer60 = Movie(Compression::None, 64, 60);
    EXPECT_EQ(Find(MakeProjector(outer60, inner)), At(outer60.size(), inner.size()));
}

TEST(FindEmbeddedSwf, TrailersTakeVersionsUpTo59AndTheScanUpTo60) {
    const std::vector<uint8_t> data = FakeProgram(ProgramFormat::Data, 300);
    const std::vector<uint8_t> pe = FakeProgram(ProgramFormat::Pe, 300);
    const std::vector<uint8_t> v59 = Movie(Compression::None, 64, 59);
    const std::vector<uint8_t> v60 = Movie(Compression::None, 64, 60);
    EXPECT_EQ(Find(MakeProjector(data, v59)), At(data.size(), v59.size()));
    EXPECT_EQ(Find(MakeGameApp(data, v59, {})), At(data.size(), v59.size()));
    EXPECT_EQ(Find(MakeProjector(data, v60)), NotFound());
    EXPECT_EQ(Find(MakeGameApp(data, v60, {})), NotFound());
    EXPECT_EQ(Find(MakeProjector(pe, v60)), At(pe.size(), v60.size())) << "found by the scan";
    const std::vector<uint8_t> v61 = Movie(Compression::None, 64, 61);
    EXPECT_EQ(Find(MakeProjector(pe, v61)), NotFound());
}

TEST(FindEmbeddedSwf, LyingOrCutTrailersFindNothingAndReadNothingOutsideTheFile) {
    // No executable magic, so nothing falls through to the scan.
    const std::vector<uint8_t> program = FakeProgram(ProgramFormat::Data, 200);
    const std::vector<uint8_t> movie = Movie(Compression::None);
    const uint32_t fileSize = static_cast<uint32_t>(program.size() + movie.size() + 8);
    const std::vector<uint8_t> projector = MakeProjector(program, movie);
    const std::vector<uint8_t> game = MakeGameApp(program, movie, Bytes("{}"));
    const std::vector<uint8_t> sevenByteMovie = {'F', 'W', 'S', 8, 7, 0, 0};

    const struct {
        const char* what;
        std::vector<uint8_t> file;
    } cases[] = {
        {"projector length past the file start", MakeProjector(program, movie, {.movieLength = fileSize})},
        {"projector length past the trailer", MakeProjector(program, movie, {.movieLength = fileSize - 7})},
        {"projector length 0xFFFFFFFF", MakeProjector(program, movie, {.movieLength = 0xFFFFFFFFu})},
        {"projector length one short", MakeProjector(program, movie, {.movieLength = uint32_t(movie.size() - 1)})},
        {"projector length one long", MakeProjector(program, movie, {.movieLength = uint32_t(movie.size() + 1)})},
        {"projector movie of 7 bytes", MakeProjector(program, sevenByteMovie)},
        {"projector magic wrong", MakeProjector(program, movie, {.magic = 0xFA123457u})},
        {"projector trailer cut by one byte", std::vector<uint8_t>(projector.begin(), projector.end() - 1)},
        {"projector trailer cut by seven bytes", std::vector<uint8_t>(projector.begin(), projector.end() - 7)},
        {"game movie length 2^64-1", MakeGameApp(program, movie, {}, {.movieLength = UINT64_MAX})},
        {"game movie length 2^63", MakeGameApp(program, movie, {}, {.movieLength = uint64_t(1) << 63})},
        {"game movie length one long", MakeGameApp(program, movie, {}, {.movieLength = movie.size() + 1})},
        {"game movie length 7", MakeGameApp(program, sevenByteMovie, {})},
        {"game manifest length 0xFFFFFFFF", MakeGameApp(program, movie, {}, {.manifestLength = 0xFFFFFFFFu})},
        {"game manifest covering the whole file",
         MakeGameApp(program, movie, {}, {.manifestLength = uint32_t(program.size() + movie.size())})},
        {"game manifest length one short", MakeGameApp(program, movie, Bytes("{}"), {.manifestLength = 1})},
        {"game text differs", MakeGameApp(program, movie, {}, {.text = "Vorbelin.Game.v2"})},
        {"game trailer cut by one byte", std::vector<uint8_t>(game.begin(), game.end() - 1)},
        {"game trailer alone", MakeGameApp({}, {}, {})},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Find(c.file), NotFound()) << c.what;
    }
}

TEST(FindEmbeddedSwf, TrailerLengthsAtTheirLowerLimitsAreAccepted) {
    const std::vector<uint8_t> program = FakeProgram(ProgramFormat::Data, 20);
    const std::vector<uint8_t> eightByteMovie = {'F', 'W', 'S', 8, 8, 0, 0, 0};
    EXPECT_EQ(Find(MakeProjector(program, eightByteMovie)), At(20, 8));
    EXPECT_EQ(Find(MakeGameApp(program, eightByteMovie, {})), At(20, 8));
    // A movie that starts the file is a plain movie; one byte before it is enough.
    EXPECT_EQ(Find(MakeGameApp(std::vector<uint8_t>{0}, eightByteMovie, {})), At(1, 8));
}

TEST(FindEmbeddedSwf, ALyingProjectorTrailerInAnExecutableFallsThroughToTheScan) {
    const std::vector<uint8_t> program = FakeProgram(ProgramFormat::Pe, 200);
    const std::vector<uint8_t> movie = Movie(Compression::None);
    const std::vector<uint8_t> file = MakeProjector(program, movie, {.movieLength = 0x7FFFFFFFu});
    EXPECT_EQ(Find(file), At(program.size(), movie.size()));
}

TEST(FindEmbeddedSwf, ScanPrefersTheLargestDeclaredLengthAndTheEarlierOnTies) {
    const std::vector<uint8_t> program = FakeProgram(ProgramFormat::Elf, 500);
    const std::vector<uint8_t> small = Movie(Compression::None, 40);
    const std::vector<uint8_t> large = Movie(Compression::None, 400);
    const std::vector<uint8_t> gap = FakeProgram(ProgramFormat::Data, 50);

    std::vector<uint8_t> file = TestSwf::Concat(program, small, gap);
    file = TestSwf::Concat(file, large);
    EXPECT_EQ(Find(file), At(program.size() + small.size() + gap.size(), large.size()));

    file = TestSwf::Concat(program, large, gap);
    file = TestSwf::Concat(file, small);
    EXPECT_EQ(Find(file), At(program.size(), large.size()));

    file = TestSwf::Concat(program, small, small);
    EXPECT_EQ(Find(file), At(program.size(), small.size()));

    // A zlib movie competes by its declared (uncompressed) length, not by how far it runs.
    const std::vector<uint8_t> zlibSmall = Movie(Compression::Zlib, 40);
    file = TestSwf::Concat(program, large, zlibSmall);
    EXPECT_EQ(Find(file), At(program.size(), large.size()));
}

TEST(FindEmbeddedSwf, ScanRejectsHeadersThatFailTheirChecks) {
    const std::vector<uint8_t> program = FakeProgram(ProgramFormat::Pe, 100);
    const size_t at = program.size();
    const std::vector<uint8_t> plain = TestSwf::Concat(program, Movie(Compression::None));
    const std::vector<uint8_t> zlib = TestSwf::Concat(program, Movie(Compression::Zlib));
    const std::vector<uint8_t> lzma = TestSwf::Concat(program, Movie(Compression::Lzma));
    ASSERT_EQ(zlib[at + 8], 0x78) << "the zlib writer's header byte";

    auto edit = [](std::vector<uint8_t> file, size_t offset, std::vector<uint8_t> bytes) {
        std::copy(bytes.begin(), bytes.end(), file.begin() + static_cast<std::ptrdiff_t>(offset));
        return file;
    };
    auto withU32 = [](std::vector<uint8_t> file, size_t offset, uint32_t value) {
        PutU32(file, offset, value);
        return file;
    };
    const uint32_t lzmaTail = static_cast<uint32_t>(lzma.size() - at - 17);

    const struct {
        const char* what;
        std::vector<uint8_t> file;
        Found expected;
    } cases[] = {
        {"unknown letter", edit(plain, at, {'X'}), NotFound()},
        {"version 0", edit(plain, at + 3, {0}), NotFound()},
        {"version 61", edit(plain, at + 3, {61}), NotFound()},
        {"declared length 20", withU32(plain, at + 4, 20), NotFound()},
        {"declared length above 0x20000000", withU32(zlib, at + 4, 0x20000001u), NotFound()},
        {"declared length 0x20000000", withU32(zlib, at + 4, 0x20000000u), At(at, zlib.size() - at)},
        {"zlib below version 6", edit(zlib, at + 3, {5}), NotFound()},
        {"zlib version 6", edit(zlib, at + 3, {6}), At(at, zlib.size() - at)},
        {"zlib method 9", edit(zlib, at + 8, {0x79}), NotFound()},
        {"zlib window field 8", edit(zlib, at + 8, {0x88, 0x1C}), NotFound()},
        {"zlib check bits wrong", edit(zlib, at + 9, {uint8_t(zlib[at + 9] ^ 1)}), NotFound()},
        {"zlib header 0x08 0x1D", edit(zlib, at + 8, {0x08, 0x1D}), At(at, zlib.size() - at)},
        {"plain movie running past the file", withU32(plain, at + 4, uint32_t(plain.size() - at + 1)), NotFound()},
        {"plain stage rectangle byte 15", edit(plain, at + 8, {15}), NotFound()},
        {"plain stage rectangle byte 16", edit(plain, at + 8, {16}), At(at, plain.size() - at)},
        {"plain without End tag", edit(plain, plain.size() - 1, {1}), NotFound()},
        {"plain End tag half there", edit(plain, plain.size() - 2, {1}), NotFound()},
        {"lzma properties 225", edit(lzma, at + 12, {225}), NotFound()},
        {"lzma properties 224", edit(lzma, at + 12, {224}), At(at, lzma.size() - at)},
        {"lzma compressed length 0", withU32(lzma, at + 8, 0), NotFound()},
        {"lzma compressed length past the file", withU32(lzma, at + 8, lzmaTail + 1), NotFound()},
        {"lzma compressed length shorter", withU32(lzma, at + 8, lzmaTail - 5), At(at, lzma.size() - at - 5)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Find(c.file), c.expected) << c.what;
    }
}

TEST(FindEmbeddedSwf, ScanNeedsMoreThanTwentyBytesFromTheHeaderToTheEnd) {
    const std::vector<uint8_t> program = FakeProgram(ProgramFormat::Pe, 64);
    // 'Z' header: signature, version, declared length, compressed length, properties.
    std::vector<uint8_t> header = {'Z', 'W', 'S', 13, 21, 0, 0, 0, 0, 0, 0, 0, 93, 0, 0, 0, 0};
    std::vector<uint8_t> twenty = TestSwf::Concat(program, header, std::vector<uint8_t>(3, 0));
    PutU32(twenty, program.size() + 8, 3);
    EXPECT_EQ(Find(twenty), NotFound());

    std::vector<uint8_t> twentyOne = TestSwf::Concat(program, header, std::vector<uint8_t>(4, 0));
    PutU32(twentyOne, program.size() + 8, 4);
    EXPECT_EQ(Find(twentyOne), At(program.size(), 21));
}

}  // namespace
