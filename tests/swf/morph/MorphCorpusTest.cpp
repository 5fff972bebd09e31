// Every morph shape of the third-party corpus reads: each DefineMorphShape and
// DefineMorphShape2 tag registers a morph shape, none is reported malformed, and the two
// forms pair up: same style table sizes, same edge counts, every style index in range.

#include <gtest/gtest.h>

#include <iostream>

#include "MorphTestSupport.h"
#include "tests/swf/button/CorpusWalk.h"

namespace {

using namespace MorphTest;

void ExpectIndicesInRange(const SwfShapeData& shape) {
    const auto fills = static_cast<int32_t>(shape.fillStyles.size());
    const auto lines = static_cast<int32_t>(shape.lineStyles.size());
    for (const SwfShapeEdge& e : shape.edges) {
        EXPECT_TRUE(e.fillStyle0 >= -1 && e.fillStyle0 < fills);
        EXPECT_TRUE(e.fillStyle1 >= -1 && e.fillStyle1 < fills);
        EXPECT_TRUE(e.lineStyle >= -1 && e.lineStyle < lines);
    }
}

TEST(MorphCorpus, EveryMorphShapeOfTheCorpusReads) {
    const std::filesystem::path root = TestCorpus::Root();
    if (root.empty()) GTEST_SKIP() << "the shared corpus (../shared/corpus beside the sources) is absent";

    int morphs = 0;
    for (const auto& path : TestCorpus::Movies()) {
        SCOPED_TRACE(path.string());
        const std::vector<uint8_t> file = TestCorpus::ReadFile(path);
        const std::vector<CorpusWalk::Definition> definitions =
            CorpusWalk::FindDefinitions(file, {SwfTags::DefineMorphShape, SwfTags::DefineMorphShape2});
        if (definitions.empty()) continue;

        auto diagnostics = std::make_shared<SwfDiagnostics>();
        diagnostics->verbosity = 0;
        SwfParser parser(diagnostics);
        const std::shared_ptr<SwfMovie> movie = parser.Parse(file);
        for (const std::string& line : diagnostics->IssueLines()) {
            EXPECT_EQ(line.find("Morph"), std::string::npos) << line;
        }
        Dictionary<uint16_t, int32_t> lastCode;
        for (const auto& d : definitions) lastCode.Set(d.id, d.code);
        for (const auto& [id, code] : lastCode) {
            SCOPED_TRACE(id);
            const auto morph = std::dynamic_pointer_cast<SwfMorphShapeCharacter>(movie->GetCharacter(id));
            ASSERT_TRUE(morph) << "no morph shape registered for a " << SwfTags::TagName(code);
            ++morphs;
            EXPECT_EQ(morph->isMorph2, code == SwfTags::DefineMorphShape2);
            const SwfShapeData& s = *morph->startShape;
            const SwfShapeData& e = *morph->endShape;
            EXPECT_FALSE(s.edges.empty());
            EXPECT_EQ(s.edges.size(), e.edges.size());
            EXPECT_EQ(s.fillStyles.size(), e.fillStyles.size());
            EXPECT_EQ(s.lineStyles.size(), e.lineStyles.size());
            EXPECT_EQ(morph->endFillStyles, e.fillStyles);
            EXPECT_EQ(morph->endLineStyles, e.lineStyles);
            ExpectIndicesInRange(s);
            ExpectIndicesInRange(e);
            for (size_t i = 0; i < s.fillStyles.size() && i < e.fillStyles.size(); ++i) {
                EXPECT_EQ(s.fillStyles[i]->type, e.fillStyles[i]->type);
            }
        }
    }
    std::cout << "[ corpus   ] " << morphs << " morph shapes read\n";
    EXPECT_GT(morphs, 0) << "the corpus holds morph shapes; none were found";
}

}  // namespace
