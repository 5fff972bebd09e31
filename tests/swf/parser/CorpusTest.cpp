// Third-party movies: each parses without a report of the parser's own making, and the
// same movie written as FWS, CWS and ZWS (recompressed here with zlib and liblzma)
// parses to the same movie.

#include <gtest/gtest.h>

#include <algorithm>
#include <cxxabi.h>
#include <iostream>
#include <map>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <typeinfo>

#include "ParserTestSupport.h"
#include "base/crypto/Sha256.h"
#include "base/text/Utf.h"
#include "tests/support/swfwriter/Compress.h"
#include "tests/support/corpus/Corpus.h"

namespace {

using namespace ParserTest;
namespace fs = std::filesystem;

uint32_t U32At(const std::vector<uint8_t>& bytes, size_t at) {
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
}

// The body decoded by the system libraries, not by the product's decoders.
std::vector<uint8_t> OracleBody(const std::vector<uint8_t>& file) {
    const std::span<const uint8_t> bytes(file);
    switch (file.at(0)) {
        case 'F':
            return {file.begin() + 8, file.end()};
        case 'C':
            return TestSwf::ZlibDecompress(bytes.subspan(8));
        default:
            return TestSwf::LzmaDecompressRaw(bytes.subspan(12, 5), bytes.subspan(17), U32At(file, 4) - 8);
    }
}

std::string Hex(const std::vector<uint8_t>* bytes) {
    if (!bytes) return "none";
    const Sha256Digest digest = Sha256::Hash(bytes->data(), bytes->size());
    std::string out = std::to_string(bytes->size()) + ":";
    char hex[3];
    for (int i = 0; i < 8; ++i) {
        std::snprintf(hex, sizeof hex, "%02x", digest[static_cast<size_t>(i)]);
        out += hex;
    }
    return out;
}
std::string Hex(const SwfByteBlock& block) { return Hex(block.get()); }
std::string Text(const std::u16string& text) { return Utf16ToUtf8(text); }
std::string Text(const std::optional<std::u16string>& text) { return text ? "'" + Text(*text) + "'" : "none"; }

// Everything the parser produced except where the bytes came from.
std::string Describe(SwfMovie& movie) {
    std::ostringstream out;
    out << "body " << Hex(movie.body) << " version " << movie.header->version << " frames "
        << movie.header->frameCount << " rate " << movie.header->frameRateExact << "\n";
    const SwfTimeline& main = *movie.mainTimeline;
    out << "timeline " << main.frames.size() << " incomplete " << main.incomplete << " declared "
        << main.declaredFrameCount << " applied " << main.sceneLabelsApplied << "\n";
    for (const auto& [name, index] : main.labelList) out << " label " << Text(name) << "@" << index << "\n";
    if (main.scenes) {
        for (const auto& [name, offset] : *main.scenes) out << " scene " << Text(name) << "@" << offset << "\n";
    }
    for (size_t i = 0; i < main.frames.size(); ++i) {
        const SwfFrame& f = *main.frames[i];
        out << "frame " << i << " " << Text(f.label) << " anchor " << f.isAnchor << " stream "
            << Hex(f.soundStreamBlock) << " order";
        for (const SwfFrameItem& item : f.order) out << " " << int(item.kind) << "/" << item.index;
        for (const auto& a : f.actions) out << " action " << Hex(a);
        for (const auto& b : f.initActions) {
            out << " init " << b->spriteId << " " << Hex(b->actions) << " " << b->spriteKnown << b->hoisted
                << b->frameIndex;
        }
        out << "\n";
    }
    for (const auto& [id, character] : movie.characters) {
        out << "character " << id << " " << typeid(*character).name() << " " << Text(character->exportName) << " "
            << Text(character->className) << " " << Text(character->name) << " first "
            << *movie.characterFrames.FindValue(id) << "\n";
    }
    for (const auto& [name, id] : movie.exportIds) out << "export " << Text(name) << " " << id << "\n";
    for (const auto& e : movie.symbolClasses) out << "class " << e.frameIndex << " " << e.id << " " << Text(e.className) << "\n";
    out << "document " << Text(movie.documentClass) << "\n";
    for (const auto& abc : movie.abcBlocks) {
        out << "abc " << Text(abc->abcName) << " " << abc->lazyInitialize << " " << Hex(abc->abcBytes) << " "
            << abc->frameIndex << "\n";
    }
    for (const auto& import : movie.imports) {
        out << "import " << Text(import->url) << " " << import->isImportAssets2 << " " << import->assets.size() << "\n";
    }
    for (const auto& [code, count] : movie.skippedTagCounts) out << "skipped " << code << " x" << count << "\n";
    out << "background " << int(movie.backgroundColor[0]) << "," << int(movie.backgroundColor[1]) << ","
        << int(movie.backgroundColor[2]) << " " << movie.hasBackgroundColor << " as3 " << movie.isActionScript3
        << " network " << movie.useNetwork << " gpu " << movie.useGpu << " blit " << movie.useDirectBlit
        << " limits " << movie.maxRecursionDepth << "/" << movie.scriptTimeoutSeconds << " protected "
        << movie.isProtected << " metadata " << Text(movie.metadata) << " debugger "
        << Text(movie.debuggerPasswordHash) << " debugId " << Hex(movie.debugId) << " jpeg " << Hex(movie.jpegTables)
        << " embedded " << movie.embeddedMovies.size() << "/" << movie.embeddedBlobs.size() << "\n";
    const SwfMovie::Identity identity = movie.ComputeIdentity();
    out << "identity " << Hex(&identity.digest) << " " << identity.length << "\n";
    return out.str();
}

// Every movie parses with no report of the parser's own making, and every character is
// read by its own reader: no defining tag is left unread, and the tally by kind goes to
// the test's output.
TEST(Corpus, EveryMovieParsesWithoutAParserFaultAndEveryCharacterReads) {
    const std::vector<fs::path> movies = TestCorpus::Movies();
    if (movies.empty()) GTEST_SKIP() << "No corpus at $VORBELIN_SOURCE_DIR/../shared/corpus; nothing to parse.";
    std::map<std::string, int> byKind;
    for (const fs::path& path : movies) {
        SCOPED_TRACE(path.string());
        // The player's default verbosity: Parser warnings and errors are what it would show.
        auto diagnostics = std::make_shared<SwfDiagnostics>();
        SwfParser parser(diagnostics);
        testing::internal::CaptureStderr();
        std::shared_ptr<SwfMovie> movie;
        EXPECT_NO_THROW(movie = parser.Parse(TestCorpus::ReadFile(path)));
        testing::internal::GetCapturedStderr();
        if (!movie) continue;
        Parsed p{diagnostics, movie};
        EXPECT_EQ(p.ParserIssues(), std::vector<std::string>{});
        for (const std::string& line : diagnostics->IssueLines()) {
            for (const char* fault : {"malformed", " threw ", "clamping"}) {
                EXPECT_EQ(line.find(fault), std::string::npos) << line;
            }
            EXPECT_EQ(line.find("Define"), std::string::npos) << "a defining tag was not read: " << line;
        }
        EXPECT_FALSE(p.Main().frames.empty());
        EXPECT_FALSE(p.Main().incomplete);
        EXPECT_EQ(p.Main().declaredFrameCount, movie->header->frameCount);
        for (const auto& [id, character] : movie->characters) {
            int status = 0;
            char* name = abi::__cxa_demangle(typeid(*character).name(), nullptr, nullptr, &status);
            ++byKind[status == 0 && name ? name : typeid(*character).name()];
            std::free(name);
        }
    }
    std::ostringstream table;
    int total = 0;
    for (const auto& [kind, count] : byKind) {
        table << "  " << kind << ": " << count << "\n";
        total += count;
    }
    std::cout << "Characters of " << movies.size() << " corpus movies by kind (" << total << " in all):\n"
              << table.str();
    EXPECT_GT(total, 0);
}

TEST(Corpus, EveryMovieRecompressedInEachFormParsesToTheSameMovie) {
    const std::vector<fs::path> movies = TestCorpus::Movies();
    if (movies.empty()) GTEST_SKIP() << "No corpus at $VORBELIN_SOURCE_DIR/../shared/corpus; nothing to compare.";
    for (const fs::path& path : movies) {
        SCOPED_TRACE(path.string());
        const std::vector<uint8_t> file = TestCorpus::ReadFile(path);
        Parsed original = ParseBytes(file);
        const std::string expected = Describe(*original.movie);
        const std::vector<uint8_t> body = OracleBody(file);
        ASSERT_EQ(body, *original.movie->body) << "the product's decoder disagrees with the system library";
        for (TestSwf::Compression compression :
             {TestSwf::Compression::None, TestSwf::Compression::Zlib, TestSwf::Compression::Lzma}) {
            Parsed again = ParseBytes(TestSwf::SwfBuilder::Wrap(body, file[3], {.compression = compression}));
            EXPECT_EQ(Describe(*again.movie), expected) << "compression " << static_cast<int>(compression);
            EXPECT_EQ(again.diagnostics->IssueLines(), original.diagnostics->IssueLines());
        }
    }
}

}  // namespace
