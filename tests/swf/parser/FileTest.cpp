// Whole files: signatures, declared lengths, truncation and the three compressed forms.

#include <gtest/gtest.h>

#include "ParserTestSupport.h"
#include "swf/SwfReadException.h"

namespace {

using namespace ParserTest;
using TestSwf::Compression;
using TestSwf::SwfBuilder;

SwfBuilder SmallMovie() {
    SwfBuilder builder;
    builder.Version(8);
    builder.Tags()
        .SetBackgroundColor(10, 20, 30)
        .FrameLabel("one")
        .DoAction(std::vector<uint8_t>{0x07, 0x00})
        .ShowFrame()
        .DefineBinaryData(4, std::vector<uint8_t>{1, 2, 3})
        .ShowFrame()
        .End();
    return builder;
}

TEST(ParseFile, FailsWithSwfReadExceptionForFilesThatAreNotMovies) {
    const SwfBuilder builder = SmallMovie();
    const struct {
        const char* what;
        std::vector<uint8_t> file;
    } cases[] = {
        {"unknown compression letter", builder.Build({.signature = std::array<char, 3>{'X', 'W', 'S'}})},
        {"not WS", builder.Build({.signature = std::array<char, 3>{'F', 'W', 'X'}})},
        {"shorter than the file header", {'F', 'W', 'S', 8, 20, 0}},
        {"empty", {}},
        {"body too short for the movie header", SwfBuilder::Wrap(std::vector<uint8_t>{0x50, 0x00}, 8)},
        {"body without frame count", SwfBuilder::Wrap(std::vector<uint8_t>{0x00, 0x00, 0x18}, 8)},
    };
    for (const auto& c : cases) {
        EXPECT_THROW(ParseBytes(c.file), SwfReadException) << c.what;
    }
}

TEST(ParseFile, AllThreeFormsParseToTheSameMovie) {
    const SwfBuilder builder = SmallMovie();
    Parsed plain = ParseBuilder(builder);
    for (Compression compression : {Compression::Zlib, Compression::Lzma}) {
        Parsed packed = ParseBuilder(builder, {.compression = compression});
        EXPECT_EQ(*packed.movie->body, *plain.movie->body);
        EXPECT_EQ(packed.movie->header->compression, compression == Compression::Zlib ? 1 : 2);
        EXPECT_EQ(packed.Main().frames.size(), 2u);
        EXPECT_EQ(packed.Main().FindLabelFrame(u"one"), 0);
        EXPECT_TRUE(packed.movie->GetCharacter(4));
        EXPECT_EQ(packed.movie->backgroundColor, plain.movie->backgroundColor);
        EXPECT_FALSE(packed.Main().incomplete);
        EXPECT_EQ(packed.diagnostics->DistinctIssueCount(), 0);
    }
}

TEST(ParseFile, ADeclaredLengthBeyondTheFileMarksTheMovieCutShort) {
    const SwfBuilder builder = SmallMovie();
    const size_t size = builder.Build().size();
    const struct {
        const char* what;
        std::vector<uint8_t> file;
        bool incomplete;
    } cases[] = {
        {"exact length", builder.Build(), false},
        {"oversized length", builder.Build({.declaredLength = static_cast<uint32_t>(size + 1000)}), true},
        {"file cut inside a tag", builder.Build({.truncateTo = size - 6}), true},
        {"zlib file cut", builder.Build({.compression = Compression::Zlib, .truncateTo = 30}), true},
        {"unbelievable length", builder.Build({.declaredLength = 0xFFFFFFF0u}), false},
        {"length field of 0", builder.Build({.declaredLength = 0}), false},
    };
    for (const auto& c : cases) {
        Parsed p = ParseBytes(c.file);
        EXPECT_EQ(p.Main().incomplete, c.incomplete) << c.what;
    }
}

TEST(ParseFile, ACutFileKeepsTheTagsBeforeTheCut) {
    SwfBuilder builder = SmallMovie();
    const std::vector<uint8_t> full = builder.Build();
    // Cut inside the DefineBinaryData tag of the second frame.
    Parsed p = ParseBytes(builder.Build({.truncateTo = full.size() - 6}));
    EXPECT_EQ(p.Main().FindLabelFrame(u"one"), 0);
    EXPECT_EQ(p.movie->backgroundColor, (std::array<uint8_t, 4>{10, 20, 30, 255}));
    EXPECT_TRUE(p.Main().incomplete);
    EXPECT_FALSE(p.ParserIssues().empty()) << "the cut tag is clamped or malformed";
}

TEST(ParseFile, TheParserMakesItsOwnDiagnosticsWhenGivenNone) {
    SwfBuilder builder;
    builder.Version(7);
    builder.Tags().Add(300).End();
    SwfParser parser;
    ASSERT_TRUE(parser.diagnostics);
    testing::internal::CaptureStderr();
    auto movie = parser.Parse(builder.Build());
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(parser.diagnostics->IssueCount(SwfDiagnostics::Category::UnsupportedTag,
                                             "Unknown(300) appeared 1 time(s) and was skipped."),
              1);
    EXPECT_NE(log.find("[Vorbelin/UnsupportedTag] Unknown(300) appeared 1 time(s) and was skipped."),
              std::string::npos)
        << log;
    EXPECT_EQ(movie->header->version, 7);
    EXPECT_EQ(parser.version, 7);
    EXPECT_EQ(parser.movie, movie);
}

}  // namespace
