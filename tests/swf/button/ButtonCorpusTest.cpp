// Every button of the third-party corpus reads: each DefineButton and DefineButton2 tag
// registers a button, no button tag is reported malformed, and the records hold only
// values their fields can carry.

#include <gtest/gtest.h>

#include <iostream>

#include "ButtonTestSupport.h"
#include "CorpusWalk.h"

namespace {

using namespace ButtonTest;

TEST(ButtonCorpus, EveryButtonOfTheCorpusReads) {
    const std::filesystem::path root = TestCorpus::Root();
    if (root.empty()) GTEST_SKIP() << "the shared corpus (../shared/corpus beside the sources) is absent";

    const std::vector<int32_t> codes = {SwfTags::DefineButton, SwfTags::DefineButton2, SwfTags::DefineButtonCxform,
                                        SwfTags::DefineButtonSound};
    int buttons = 0;
    for (const auto& path : TestCorpus::Movies()) {
        SCOPED_TRACE(path.string());
        const std::vector<uint8_t> file = TestCorpus::ReadFile(path);
        const std::vector<CorpusWalk::Definition> definitions = CorpusWalk::FindDefinitions(file, codes);
        if (definitions.empty()) continue;

        auto diagnostics = std::make_shared<SwfDiagnostics>();
        diagnostics->verbosity = 0;
        SwfParser parser(diagnostics);
        const std::shared_ptr<SwfMovie> movie = parser.Parse(file);
        for (const std::string& line : diagnostics->IssueLines()) {
            EXPECT_EQ(line.find("Button"), std::string::npos) << line;
        }
        // The last definition of an id is the one registered.
        Dictionary<uint16_t, int32_t> lastCode;
        for (const auto& d : definitions) {
            if (d.code == SwfTags::DefineButton || d.code == SwfTags::DefineButton2) lastCode.Set(d.id, d.code);
        }
        for (const auto& [id, code] : lastCode) {
            SCOPED_TRACE(id);
            const auto button = std::dynamic_pointer_cast<SwfButtonCharacter>(movie->GetCharacter(id));
            ASSERT_TRUE(button) << "no button registered for a " << SwfTags::TagName(code);
            ++buttons;
            EXPECT_FALSE(button->records.empty()) << "a button shows something";
            for (const auto& record : button->records) {
                EXPECT_LE(record->stateFlags, 0xF);
                EXPECT_NE(record->stateFlags, 0);
                if (code == SwfTags::DefineButton) {
                    EXPECT_TRUE(record->filters.empty());
                }
            }
            if (code == SwfTags::DefineButton) {
                EXPECT_EQ(button->actions.size(), 1u);
            }
            for (const auto& action : button->actions) {
                ASSERT_TRUE(action->actions);
                EXPECT_LE(action->conditions, SwfButtonCondition::TransitionMask);
                EXPECT_LE(action->keyCode, 127);
            }
            EXPECT_TRUE(button->soundIds.empty() || button->soundIds.size() == 4u);
            EXPECT_EQ(button->soundIds.size(), button->soundInfos.size());
        }
    }
    std::cout << "[ corpus   ] " << buttons << " buttons read\n";
    EXPECT_GT(buttons, 0) << "the corpus holds buttons; none were found";
}

}  // namespace
