// Read-ahead with helper threads allowed: the file (unwrapped when it is an executable)
// and the header decoded from it are handed over once, to exactly the path asked for
// and to exactly the storage that received the bytes.

#include <gtest/gtest.h>

#include <cstdlib>

#include "PrefetchTestSupport.h"
#include "swf/SwfParser.h"
#include "swf/SwfReadException.h"
#include "swf/prefetch/SwfPrefetch.h"
#include "tests/support/fixtures/ProcessSwitch.h"
#include "tests/support/swfwriter/ExeWriter.h"

namespace {

using namespace PrefetchTest;
using TestSwf::Compression;


class Prefetch : public GameFiles {
protected:
    void SetUp() override {
        if (!TestSwitch::Is("VORBELIN_ALL_CORES", "1")) GTEST_SKIP() << TestSwitch::Needs("VORBELIN_ALL_CORES", "1");
        GameFiles::SetUp();
    }
    void TearDown() override {
        SwfPrefetch::Cancel();
        GameFiles::TearDown();
    }
};

void ExpectSameHeader(const SwfHeaderResult& actual, const SwfHeaderResult& expected) {
    ASSERT_TRUE(actual.header && actual.body);
    EXPECT_EQ(actual.header->compression, expected.header->compression);
    EXPECT_EQ(actual.header->version, expected.header->version);
    EXPECT_EQ(actual.header->declaredLength, expected.header->declaredLength);
    EXPECT_EQ(actual.header->fileLength, expected.header->fileLength);
    EXPECT_EQ(actual.header->effectiveLength, expected.header->effectiveLength);
    EXPECT_EQ(actual.header->frameRateExact, expected.header->frameRateExact);
    EXPECT_EQ(actual.header->frameCount, expected.header->frameCount);
    EXPECT_EQ(*actual.body, *expected.body);
}

TEST_F(Prefetch, HandsOverTheFileAndTheHeaderDecodedFromItExactlyOnce) {
    for (Compression compression : {Compression::None, Compression::Zlib, Compression::Lzma}) {
        SCOPED_TRACE(static_cast<int>(compression));
        const std::vector<uint8_t> movie = GameMovie(compression);
        const std::string path = Write("game.swf", movie);
        SwfPrefetch::Start(path);
        std::vector<uint8_t> out;
        ASSERT_TRUE(SwfPrefetch::Take(path, out));
        EXPECT_EQ(out, movie);

        SwfHeaderResult handedOver;
        ASSERT_TRUE(SwfPrefetch::TakeDecodedHeader(out, handedOver));
        ExpectSameHeader(handedOver, SwfParser::ReadHeader(movie));
        SwfHeaderResult again;
        EXPECT_FALSE(SwfPrefetch::TakeDecodedHeader(out, again));
        EXPECT_FALSE(again.header);
    }
}

TEST_F(Prefetch, UnwrapsAMovieCarriedByAnExecutable) {
    const std::vector<uint8_t> movie = GameMovie(Compression::Lzma);
    const std::vector<uint8_t> program = TestSwf::FakeProgram(TestSwf::ProgramFormat::Pe, 10000);
    const std::string path = Write("Game.exe", TestSwf::MakeProjector(program, movie));
    SwfPrefetch::Start(path);
    std::vector<uint8_t> out;
    ASSERT_TRUE(SwfPrefetch::Take(path, out));
    EXPECT_EQ(out, movie);
    SwfHeaderResult handedOver;
    ASSERT_TRUE(SwfPrefetch::TakeDecodedHeader(out, handedOver));
    ExpectSameHeader(handedOver, SwfParser::ReadHeader(movie));
}

TEST_F(Prefetch, ParseUsesTheHandedOverHeaderForTheTakenStorageOnlyOnce) {
    const std::vector<uint8_t> movie = GameMovie(Compression::None);
    const std::string path = Write("game.swf", movie);
    SwfPrefetch::Start(path);
    std::vector<uint8_t> out;
    ASSERT_TRUE(SwfPrefetch::Take(path, out));

    // Past the first 32 bytes the storage is not compared, so a body changed there shows
    // which decode the parse used.
    for (size_t i = 40; i < out.size(); ++i) out[i] = 0;
    SwfParser first;
    const auto handedOver = first.Parse(out);
    EXPECT_EQ(*handedOver->body, std::vector<uint8_t>(movie.begin() + 8, movie.end()));
    EXPECT_EQ(handedOver->mainTimeline->frames.size(), 2u);

    SwfParser second;
    const auto direct = second.Parse(out);
    EXPECT_EQ(*direct->body, std::vector<uint8_t>(out.begin() + 8, out.end()));
}

TEST_F(Prefetch, OtherStorageGetsNoHeaderAndTheHeaderIsDroppedAnyway) {
    const std::vector<uint8_t> movie = GameMovie(Compression::Zlib);
    const std::string path = Write("game.swf", movie);
    using Probe = bool (*)(std::vector<uint8_t> & out, SwfHeaderResult & header);
    const struct {
        const char* what;
        Probe probe;
    } cases[] = {
        {"a copy",
         [](std::vector<uint8_t>& out, SwfHeaderResult& header) {
             const std::vector<uint8_t> copy = out;
             return SwfPrefetch::TakeDecodedHeader(copy, header);
         }},
        {"the same storage one byte shorter",
         [](std::vector<uint8_t>& out, SwfHeaderResult& header) {
             return SwfPrefetch::TakeDecodedHeader(std::span<const uint8_t>(out.data(), out.size() - 1), header);
         }},
        {"the same storage with byte 31 changed",
         [](std::vector<uint8_t>& out, SwfHeaderResult& header) {
             out[31] ^= 1;
             const bool taken = SwfPrefetch::TakeDecodedHeader(out, header);
             out[31] ^= 1;
             return taken;
         }},
    };
    for (const auto& c : cases) {
        SwfPrefetch::Start(path);
        std::vector<uint8_t> out;
        ASSERT_TRUE(SwfPrefetch::Take(path, out)) << c.what;
        SwfHeaderResult header;
        EXPECT_FALSE(c.probe(out, header)) << c.what;
        EXPECT_FALSE(header.header) << c.what;
        EXPECT_FALSE(SwfPrefetch::TakeDecodedHeader(out, header)) << c.what << ": the record was dropped";
    }
}

TEST_F(Prefetch, TakeOfAnotherPathFailsAndDropsTheReadAhead) {
    const std::string a = Write("a.swf", GameMovie(Compression::None, 1));
    const std::string b = Write("b.swf", GameMovie(Compression::None, 2));
    std::vector<uint8_t> out;

    SwfPrefetch::Start(a);
    EXPECT_FALSE(SwfPrefetch::Take(b, out));
    EXPECT_FALSE(SwfPrefetch::Take(a, out)) << "the read-ahead of a was dropped";

    // Paths are compared as text, not as files.
    SwfPrefetch::Start((folder_ / "." / "a.swf").string());
    EXPECT_FALSE(SwfPrefetch::Take(a, out));

    SwfPrefetch::Start(a);
    SwfPrefetch::Start(b);
    EXPECT_FALSE(SwfPrefetch::Take(a, out)) << "a newer start replaces the older";

    SwfPrefetch::Start(a);
    SwfPrefetch::Cancel();
    EXPECT_FALSE(SwfPrefetch::Take(a, out)) << "cancelled";
    EXPECT_FALSE(SwfPrefetch::Take(a, out)) << "nothing started";
    EXPECT_TRUE(out.empty());
}

TEST_F(Prefetch, AStartOrCancelAfterTakeDropsTheHandedOverHeader) {
    const std::string a = Write("a.swf", GameMovie(Compression::Zlib, 1));
    for (bool cancel : {false, true}) {
        SwfPrefetch::Start(a);
        std::vector<uint8_t> out;
        ASSERT_TRUE(SwfPrefetch::Take(a, out));
        if (cancel) {
            SwfPrefetch::Cancel();
        } else {
            SwfPrefetch::Start(a);
        }
        SwfHeaderResult header;
        EXPECT_FALSE(SwfPrefetch::TakeDecodedHeader(out, header)) << (cancel ? "cancel" : "start");
    }
}

TEST_F(Prefetch, AMissingFileIsNotHandedOver) {
    const std::string path = Missing("gone.swf");
    SwfPrefetch::Start(path);
    std::vector<uint8_t> out;
    EXPECT_FALSE(SwfPrefetch::Take(path, out));
    EXPECT_TRUE(out.empty());
}

TEST_F(Prefetch, AFileThatIsNoMovieIsHandedOverWithoutHeaderAndFailsToParse) {
    const std::vector<uint8_t> text = {'n', 'o', 't', ' ', 'a', ' ', 'm', 'o', 'v', 'i', 'e', '\n'};
    const std::string path = Write("readme.swf", text);
    SwfPrefetch::Start(path);
    std::vector<uint8_t> out;
    ASSERT_TRUE(SwfPrefetch::Take(path, out));
    EXPECT_EQ(out, text);
    SwfParser parser;
    EXPECT_THROW(parser.Parse(out), SwfReadException);
}

}  // namespace
