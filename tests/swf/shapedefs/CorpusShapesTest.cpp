// Every DefineShape of the third-party corpus: read without a parser report, decoded on
// demand, and counted exactly as an independent walk of the tag bodies counts them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "ShapeDefsSupport.h"
#include "tests/support/corpus/Corpus.h"

namespace {

using namespace ShapeDefsTest;
namespace fs = std::filesystem;

TEST(CorpusShapes, EveryShapeReadsDecodesAndCountsAsAnIndependentWalkDoes) {
    const std::vector<fs::path> movies = TestCorpus::Movies();
    if (movies.empty()) GTEST_SKIP() << "No corpus at $VORBELIN_SOURCE_DIR/../shared/corpus; no shapes to check.";
    size_t shapesChecked = 0;
    for (const fs::path& path : movies) {
        SCOPED_TRACE(path.string());
        // The player's default verbosity: Parser warnings and errors are what it would show.
        Parsed parsed{std::make_shared<SwfDiagnostics>(), nullptr, {}};
        SwfParser parser(parsed.diagnostics);
        testing::internal::CaptureStderr();
        EXPECT_NO_THROW(parsed.movie = parser.Parse(TestCorpus::ReadFile(path)));
        testing::internal::GetCapturedStderr();
        if (!parsed.movie) continue;
        EXPECT_EQ(parsed.Issues(), std::vector<std::string>{});

        std::map<uint16_t, RawShapeTag> lastDefinition;
        for (RawShapeTag& tag : FindShapeTags(*parsed.movie->body)) {
            size_t used = 0;
            const std::optional<uint32_t> count = RawShapeWalk(tag.body, tag.version).CountEdges(&used);
            EXPECT_TRUE(count.has_value()) << "DefineShape" << tag.version << " id " << tag.id << " at "
                                           << tag.bodyOffset << " is not well formed";
            if (count) {
                EXPECT_LE(used, tag.body.size());
            }
            const uint16_t id = tag.id;
            lastDefinition[id] = std::move(tag);
        }

        size_t shapeCharacters = 0;
        for (const auto& [id, character] : parsed.movie->characters) {
            if (dynamic_cast<const SwfShapeCharacter*>(character.get())) ++shapeCharacters;
        }
        EXPECT_EQ(shapeCharacters, lastDefinition.size()) << "every shape id, and nothing else, is a shape";

        for (const auto& [id, tag] : lastDefinition) {
            SCOPED_TRACE("shape " + std::to_string(id));
            const std::optional<uint32_t> expected = RawShapeWalk(tag.body, tag.version).CountEdges();
            const std::shared_ptr<SwfShapeCharacter> shape = parsed.Shape(id);
            ASSERT_NE(shape, nullptr);
            ASSERT_TRUE(expected.has_value());
            EXPECT_EQ(shape->GetEdgeCount(), static_cast<int32_t>(*expected));
            std::shared_ptr<SwfShapeData> data;
            EXPECT_NO_THROW(data = shape->GetShapeData());
            ASSERT_NE(data, nullptr);
            EXPECT_EQ(data->characterId, id);
            EXPECT_EQ(data->edges.size(), *expected);
            ++shapesChecked;
        }
    }
    EXPECT_GT(shapesChecked, 0u) << "the corpus holds shapes";
    RecordProperty("shapes", static_cast<int>(shapesChecked));
}

}  // namespace
