// Third-party movies: every display-list and sprite tag reads without a report, also in
// the sprite bodies that are parsed on first use; scans and lazy parses agree on the
// action blocks; and a lazy parse gives the timeline an immediate parse gives.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "SpriteTestSupport.h"
#include "swf/SwfTags.h"
#include "tests/support/corpus/Corpus.h"

namespace {

using namespace SpriteTest;
namespace fs = std::filesystem;

constexpr int32_t kOwnCodes[] = {SwfTags::PlaceObject,  SwfTags::PlaceObject2, SwfTags::PlaceObject3,
                                 SwfTags::PlaceObject4, SwfTags::RemoveObject, SwfTags::RemoveObject2,
                                 SwfTags::SetTabIndex,  SwfTags::DefineSprite};

// Report texts that name a display-list or sprite tag, or come from their readers.
bool IsOwnReport(const std::string& line) {
    for (const int32_t code : kOwnCodes) {
        if (line.find(SwfTags::TagName(code) + " ") != std::string::npos) return true;
    }
    return line.find("ClipActionRecord") != std::string::npos || line.find("Sprite ") != std::string::npos;
}

struct TopLevelTag {
    int32_t code;
    int32_t start;
    int32_t length;
};

// The record headers of the main tag stream, as the tag loop cuts them.
std::vector<TopLevelTag> TopLevelTags(const SwfByteBlock& body) {
    std::vector<TopLevelTag> tags;
    SwfBitReader reader(body);
    reader.ReadRect();
    reader.ReadU16();
    reader.ReadU16();
    while (reader.Remaining() >= 2) {
        const uint16_t header = reader.ReadU16();
        int64_t length = header & 63;
        if (length == 63) {
            if (reader.Remaining() < 4) break;
            length = reader.ReadU32();
        }
        if ((header >> 6) == 0) break;
        length = std::min<int64_t>(length, reader.Remaining());
        tags.push_back({header >> 6, reader.Position(), static_cast<int32_t>(length)});
        reader.Seek(reader.Position() + length);
    }
    return tags;
}

TEST(SpriteCorpus, DisplayListAndSpriteTagsReadCleanlyAndLazyParsesMatchEagerOnes) {
    const std::vector<fs::path> movies = TestCorpus::Movies();
    if (movies.empty()) GTEST_SKIP() << "No corpus at $VORBELIN_SOURCE_DIR/../shared/corpus; nothing to parse.";
    int sprites = 0;
    int lazySprites = 0;
    int commands = 0;
    size_t collectedBlocks = 0;
    for (const fs::path& path : movies) {
        SCOPED_TRACE(path.string());
        // The player's default verbosity: warnings and errors are recorded.
        auto diagnostics = std::make_shared<SwfDiagnostics>();
        SwfParser parser(diagnostics);
        testing::internal::CaptureStderr();
        std::shared_ptr<SwfMovie> movie;
        EXPECT_NO_THROW(movie = parser.Parse(TestCorpus::ReadFile(path)));
        if (!movie) {
            testing::internal::GetCapturedStderr();
            continue;
        }

        for (const auto& [id, character] : movie->characters) {
            auto sprite = std::dynamic_pointer_cast<SwfSpriteCharacter>(character);
            if (!sprite) continue;
            ++sprites;
            std::vector<SwfByteBlock> collected;
            const bool pending = sprite->IsParsePending();
            EXPECT_EQ(sprite->CollectActionBlocks(collected), pending) << "sprite " << id;
            const std::shared_ptr<SwfTimeline> timeline = sprite->GetTimeline();
            EXPECT_FALSE(timeline->frames.empty()) << "sprite " << id;
            if (pending) {
                ++lazySprites;
                collectedBlocks += collected.size();
                EXPECT_EQ(ActionBlocksOf(*timeline), collected) << "sprite " << id;
            }
            for (const auto& frame : timeline->frames) commands += static_cast<int>(frame->placeCommands.size());
        }
        for (const auto& frame : movie->mainTimeline->frames) commands += static_cast<int>(frame->placeCommands.size());

        // Every top-level sprite parsed at once from bytes it cannot keep: the same timeline.
        for (const TopLevelTag& tag : TopLevelTags(movie->body)) {
            if (tag.code != SwfTags::DefineSprite || tag.length < 2) continue;
            const uint16_t id = static_cast<uint16_t>((*movie->body)[tag.start] | (*movie->body)[tag.start + 1] << 8);
            auto registered = SpriteOf(*movie, id);
            if (!registered) continue;
            SwfParser eager(std::make_shared<SwfDiagnostics>());
            eager.movie = std::make_shared<SwfMovie>();
            eager.movie->isActionScript3 = movie->isActionScript3;
            eager.version = movie->header->version;
            SwfBitReader borrowed = SwfBitReader(movie->body->data(), static_cast<int64_t>(movie->body->size()))
                                        .Window(tag.start, tag.length);
            eager.DefineSprite(borrowed, 0);
            auto again = SpriteOf(*eager.movie, id);
            ASSERT_TRUE(again) << "sprite " << id;
            EXPECT_FALSE(again->IsParsePending());
            EXPECT_EQ(DescribeTimeline(*again->GetTimeline()), DescribeTimeline(*registered->GetTimeline()))
                << "sprite " << id;
        }
        testing::internal::GetCapturedStderr();

        for (const std::string& line : diagnostics->IssueLines()) EXPECT_FALSE(IsOwnReport(line)) << line;
        for (const int32_t code : kOwnCodes) {
            EXPECT_FALSE(movie->skippedTagCounts.ContainsKey(code)) << SwfTags::TagName(code) << " still skipped";
        }
    }
    // The corpus does exercise both kinds of sprite and the display list.
    EXPECT_GT(sprites, lazySprites);
    EXPECT_GT(lazySprites, 0);
    EXPECT_GT(commands, 0);
    std::printf("corpus: %zu movies, %d sprites (%d lazy, %zu action blocks collected), %d place commands\n",
                movies.size(), sprites, lazySprites, collectedBlocks, commands);
}

}  // namespace
