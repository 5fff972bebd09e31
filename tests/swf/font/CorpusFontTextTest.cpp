// Third-party movies: every font, static text and edit text character they define reads
// without a report from these readers.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "FontTestSupport.h"
#include "swf/font/SwfFontCharacter.h"
#include "swf/text/SwfEditTextCharacter.h"
#include "swf/text/SwfTextCharacter.h"
#include "tests/support/corpus/Corpus.h"

namespace {

namespace fs = std::filesystem;

// Issues that name one of the font and text tags, or come from CSMTextSettings.
bool IsFontOrTextIssue(const std::string& line) {
    for (const char* tag : {"DefineFont", "DefineText", "DefineEditText", "CsmTextSettings", "CSMTextSettings"}) {
        if (line.find(tag) != std::string::npos) return true;
    }
    return false;
}

TEST(FontTextCorpus, EveryFontAndTextCharacterReadsWithoutAReport) {
    const std::vector<fs::path> movies = TestCorpus::Movies();
    if (movies.empty()) GTEST_SKIP() << "No corpus at $VORBELIN_SOURCE_DIR/../shared/corpus; nothing to read.";
    int fonts = 0, glyphs = 0, texts = 0, fields = 0;
    for (const fs::path& path : movies) {
        SCOPED_TRACE(path.string());
        auto diagnostics = std::make_shared<SwfDiagnostics>();
        diagnostics->verbosity = 0;
        SwfParser parser(diagnostics);
        std::shared_ptr<SwfMovie> movie;
        ASSERT_NO_THROW(movie = parser.Parse(TestCorpus::ReadFile(path)));
        for (const std::string& line : diagnostics->IssueLines()) {
            // DefineFont4's device-font notice is a Rendering warning by design.
            if (line.rfind("Parser: ", 0) == 0 || line.rfind("UnsupportedTag: ", 0) == 0) {
                EXPECT_FALSE(IsFontOrTextIssue(line)) << line;
            }
        }
        for (const auto& [id, character] : movie->characters) {
            if (auto* font = dynamic_cast<SwfFontCharacter*>(character.get())) {
                ++fonts;
                glyphs += static_cast<int>(font->glyphs.size());
                for (const auto& glyph : font->glyphs) ASSERT_TRUE(glyph && glyph->shape);
            } else if (dynamic_cast<SwfTextCharacter*>(character.get())) {
                ++texts;
            } else if (auto* field = dynamic_cast<SwfEditTextCharacter*>(character.get())) {
                ++fields;
                EXPECT_TRUE(field->variableName.has_value());
            }
        }
    }
    std::printf("[ corpus   ] %zu movies: %d fonts (%d glyphs), %d static texts, %d edit texts\n", movies.size(), fonts,
                glyphs, texts, fields);
    EXPECT_GT(fonts + texts + fields, 0) << "the corpus defines no font or text characters";
}

}  // namespace
