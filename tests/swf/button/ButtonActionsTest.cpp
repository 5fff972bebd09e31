// DefineButton2 condition actions: the condition word's transition bits and key code, the
// record sizes that chain them, and the offsets and sizes that point nowhere.

#include <gtest/gtest.h>

#include "ButtonTestSupport.h"

namespace {

using namespace ButtonTest;
using TestSwf::Button2;
using TestSwf::ButtonCondAction;
using TestSwf::ButtonRecord;
namespace Code = TestSwf::TagCode;

const ButtonRecord kRecord{.states = 0x1, .characterId = 2, .depth = 1};

std::shared_ptr<SwfButtonCharacter> ReadButton2(const Button2& button) {
    const Parsed p = ParseTags({{Code::DefineButton2, TestSwf::DefineButton2Body(button)}});
    EXPECT_TRUE(p.ParserIssues().empty());
    return p.Button(button.id);
}

TEST(ButtonActions, EveryConditionBitAndKeyCodeIsReadBack) {
    const struct {
        uint16_t conditions;
        uint8_t keyCode;
    } cases[] = {
        {SwfButtonCondition::IdleToOverUp, 0},
        {SwfButtonCondition::OverUpToIdle, 0},
        {SwfButtonCondition::OverUpToOverDown, 0},
        {SwfButtonCondition::OverDownToOverUp, 0},
        {SwfButtonCondition::OverDownToOutDown, 0},
        {SwfButtonCondition::OutDownToOverDown, 0},
        {SwfButtonCondition::OutDownToIdle, 0},
        {SwfButtonCondition::IdleToOverDown, 0},
        {SwfButtonCondition::OverDownToIdle, 0},
        {SwfButtonCondition::TransitionMask, 0},
        {0, 1},    // left arrow
        {0, 13},   // enter
        {0, 32},   // space
        {0, 65},   // 'A'
        {0, 127},  // the highest key code
        {SwfButtonCondition::OverDownToIdle | SwfButtonCondition::IdleToOverUp, 19},
    };
    Button2 button{.id = 5, .records = {kRecord}};
    for (size_t i = 0; i < std::size(cases); ++i) {
        button.actions.push_back({.conditions = cases[i].conditions,
                                  .keyCode = cases[i].keyCode,
                                  .actions = std::vector<uint8_t>(i, static_cast<uint8_t>(0x80 + i))});
    }
    const auto read = ReadButton2(button);
    ASSERT_TRUE(read);
    ASSERT_EQ(read->actions.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(read->actions[i]->conditions, cases[i].conditions);
        EXPECT_EQ(read->actions[i]->keyCode, cases[i].keyCode);
        EXPECT_EQ(Bytes(read->actions[i]->actions), button.actions[i].actions);
    }
    EXPECT_EQ(read->records.size(), 1u);
}

TEST(ButtonActions, TheConditionWordSplitsIntoTransitionsAndKeyCode) {
    // Word 0x0D08 as it stands in the file: OverDownToOverUp | OverDownToIdle, key 6.
    TestSwf::BitWriter w;
    w.WriteU16(5);     // id
    w.WriteU8(0);      // flags
    w.WriteU16(3);     // ActionOffset: right after the empty record list
    w.WriteU8(0);      // end of records
    w.WriteU16(0);     // CondActionSize: the last record
    w.WriteU16(0x0D08);
    w.WriteU8(0x07);
    const Parsed p = ParseTags({{Code::DefineButton2, w.Take()}});
    const auto button = p.Button(5);
    ASSERT_TRUE(button);
    ASSERT_EQ(button->actions.size(), 1u);
    EXPECT_EQ(button->actions[0]->conditions, 0x108);
    EXPECT_EQ(button->actions[0]->keyCode, 6);
    EXPECT_EQ(Bytes(button->actions[0]->actions), (std::vector<uint8_t>{0x07}));
}

TEST(ButtonActions, OffsetsAndSizesThatPointNowhereGiveNoActions) {
    const ButtonCondAction press{.conditions = SwfButtonCondition::OverDownToOverUp, .actions = {1, 2, 3}};
    const struct {
        const char* what;
        Button2 button;
    } cases[] = {
        {"ActionOffset 0 with actions after the records",
         {.id = 5, .records = {kRecord}, .actions = {press}, .actionOffset = 0}},
        {"ActionOffset past the tag", {.id = 5, .records = {kRecord}, .actions = {press}, .actionOffset = 500}},
        {"ActionOffset at the very end of the tag",
         {.id = 5, .records = {kRecord}, .actions = {}, .actionOffset = 9 + 1}},
        {"fewer than 4 bytes at the offset", {.id = 5, .records = {kRecord}, .actionOffset = 9 + 1, .gap = {1, 2, 3}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto button = ReadButton2(c.button);
        ASSERT_TRUE(button);
        EXPECT_EQ(button->records.size(), 1u);
        EXPECT_TRUE(button->actions.empty());
    }
}

TEST(ButtonActions, ASizeBelowItsHeaderGivesAnEmptyBlockAndTheNextRecordFollowsTheHeader) {
    const Button2 button{.id = 5,
                         .records = {kRecord},
                         .actions = {{.conditions = 0x1, .declaredSize = 2},
                                     {.conditions = 0x2, .keyCode = 9, .actions = {0x07, 0x00}}}};
    const auto read = ReadButton2(button);
    ASSERT_TRUE(read);
    ASSERT_EQ(read->actions.size(), 2u);
    EXPECT_EQ(read->actions[0]->conditions, 0x1);
    EXPECT_TRUE(Bytes(read->actions[0]->actions).empty());
    ASSERT_TRUE(read->actions[0]->actions) << "an empty block, not a missing one";
    EXPECT_EQ(read->actions[1]->conditions, 0x2);
    EXPECT_EQ(read->actions[1]->keyCode, 9);
    EXPECT_EQ(Bytes(read->actions[1]->actions), (std::vector<uint8_t>{0x07, 0x00}));
}

TEST(ButtonActions, RecordSizesAreClampedToTheTag) {
    // The first record claims more than the tag holds: its actions run to the end of the
    // tag and the list ends there.
    const Button2 button{.id = 5,
                         .records = {kRecord},
                         .actions = {{.conditions = 0x4, .actions = {1, 2}, .declaredSize = 400},
                                     {.conditions = 0x8, .actions = {3}}}};
    const auto read = ReadButton2(button);
    ASSERT_TRUE(read);
    ASSERT_EQ(read->actions.size(), 1u);
    EXPECT_EQ(read->actions[0]->conditions, 0x4);
    // Everything after the first header: its own bytes, then the second record whole.
    EXPECT_EQ(Bytes(read->actions[0]->actions), (std::vector<uint8_t>{1, 2, 0, 0, 0x08, 0x00, 3}));
}

TEST(ButtonActions, TheLastRecordRunsToTheEndOfTheTag) {
    // A non-zero size on the last record: the list goes on while 4 bytes remain, so the
    // trailing 3 bytes are no record.
    const Button2 button{.id = 5,
                         .records = {kRecord},
                         .actions = {{.conditions = 0x10, .actions = {1}},
                                     {.conditions = 0x20, .actions = {2, 3}, .declaredSize = 6}}};
    std::vector<uint8_t> body = TestSwf::DefineButton2Body(button);
    body.insert(body.end(), {0xAA, 0xBB, 0xCC});
    const Parsed p = ParseTags({{Code::DefineButton2, body}});
    EXPECT_TRUE(p.ParserIssues().empty());
    const auto read = p.Button(5);
    ASSERT_TRUE(read);
    ASSERT_EQ(read->actions.size(), 2u);
    EXPECT_EQ(Bytes(read->actions[0]->actions), (std::vector<uint8_t>{1}));
    EXPECT_EQ(Bytes(read->actions[1]->actions), (std::vector<uint8_t>{2, 3}));
}

}  // namespace
