// DefineButton and DefineButton2: state records with their placement, colour transforms,
// filters and blend modes; DefineButton's single release action.

#include <gtest/gtest.h>

#include "ButtonTestSupport.h"

namespace {

using namespace ButtonTest;
using TestSwf::ButtonRecord;
using TestSwf::ColorTransform;
using TestSwf::Filter;
using TestSwf::Matrix;
namespace Code = TestSwf::TagCode;

const std::vector<uint8_t> kActions = {0x07, 0x06, 0x00};  // Stop, Play, End

Matrix Rotated() {
    Matrix m = Matrix::Scale(2.0, 0.5, 100, -40);
    m.hasRotate = true;
    m.rotateSkew0 = 0x8000;    // 0.5
    m.rotateSkew1 = -0x10000;  // -1
    return m;
}

ColorTransform Tinted() {
    ColorTransform c;
    c.hasMult = true;
    c.mult[0] = 128;  // 0.5
    c.mult[1] = 256;
    c.mult[2] = 512;
    c.mult[3] = 64;  // 0.25
    c.hasAdd = true;
    c.add[0] = -255;
    c.add[1] = 0;
    c.add[2] = 51;
    c.add[3] = 255;
    return c;
}

const SwfColorTransform kTinted{0.5f, 1.0f, 2.0f, 0.25f, -1.0f, 0.0f, 51 / 255.0f, 1.0f};

void ExpectTransform(const SwfColorTransform& actual, const SwfColorTransform& expected) {
    EXPECT_FLOAT_EQ(actual.redMultiplier, expected.redMultiplier);
    EXPECT_FLOAT_EQ(actual.greenMultiplier, expected.greenMultiplier);
    EXPECT_FLOAT_EQ(actual.blueMultiplier, expected.blueMultiplier);
    EXPECT_FLOAT_EQ(actual.alphaMultiplier, expected.alphaMultiplier);
    EXPECT_FLOAT_EQ(actual.redOffset, expected.redOffset);
    EXPECT_FLOAT_EQ(actual.greenOffset, expected.greenOffset);
    EXPECT_FLOAT_EQ(actual.blueOffset, expected.blueOffset);
    EXPECT_FLOAT_EQ(actual.alphaOffset, expected.alphaOffset);
}

TEST(ButtonRecords, DefineButtonReadsEveryRecordAndOneReleaseAction) {
    const std::vector<ButtonRecord> records = {
        {.states = 0x1, .characterId = 10, .depth = 1, .matrix = Matrix::Translate(20, 40)},
        {.states = 0x6, .characterId = 11, .depth = 2, .matrix = Rotated()},
        {.states = 0x8, .characterId = 0xFFFF, .depth = 0xFFFF, .matrix = {}},
    };
    const Parsed p = ParseTags({{Code::DefineButton, TestSwf::DefineButtonBody(7, records, kActions)}});
    EXPECT_TRUE(p.ParserIssues().empty());
    const auto button = p.Button(7);
    ASSERT_TRUE(button);
    ASSERT_EQ(button->records.size(), 3u);

    EXPECT_EQ(button->records[0]->stateFlags, SwfButtonRecord::StateUp);
    EXPECT_EQ(button->records[0]->characterId, 10);
    EXPECT_EQ(button->records[0]->depth, 1);
    EXPECT_EQ(button->records[0]->matrix, (SwfMatrix{1, 0, 0, 1, 20, 40}));
    EXPECT_EQ(button->records[1]->stateFlags, SwfButtonRecord::StateOver | SwfButtonRecord::StateDown);
    EXPECT_EQ(button->records[1]->matrix, (SwfMatrix{2, 0.5f, -1, 0.5f, 100, -40}));
    EXPECT_EQ(button->records[2]->stateFlags, SwfButtonRecord::StateHitTest);
    EXPECT_EQ(button->records[2]->characterId, 0xFFFF);
    EXPECT_EQ(button->records[2]->depth, 0xFFFF);
    for (const auto& record : button->records) {
        EXPECT_EQ(record->colorTransform, SwfColorTransform{}) << "DefineButton records carry no transform";
        EXPECT_TRUE(record->filters.empty());
        EXPECT_EQ(record->blendMode, 0);
    }

    ASSERT_EQ(button->actions.size(), 1u);
    EXPECT_EQ(button->actions[0]->conditions, SwfButtonCondition::OverDownToOverUp);
    EXPECT_EQ(button->actions[0]->keyCode, 0);
    EXPECT_EQ(Bytes(button->actions[0]->actions), kActions);
    EXPECT_FALSE(button->trackAsMenu);
    EXPECT_TRUE(button->soundIds.empty());
    EXPECT_FALSE(button->hasColorTransform);
}

TEST(ButtonRecords, DefineButtonIgnoresTheFilterAndBlendBits) {
    // Flags 0x3F: the filter and blend-mode bits mean nothing in DefineButton, so the
    // byte after the matrix is the list's 0 and the action bytes follow untouched.
    const ButtonRecord record{.states = 0xF, .characterId = 3, .depth = 4, .flagsOverride = 0x3F};
    const Parsed p = ParseTags({{Code::DefineButton, TestSwf::DefineButtonBody(7, {record}, kActions)}});
    const auto button = p.Button(7);
    ASSERT_TRUE(button);
    ASSERT_EQ(button->records.size(), 1u);
    EXPECT_EQ(button->records[0]->stateFlags, 0xF);
    EXPECT_TRUE(button->records[0]->filters.empty());
    EXPECT_EQ(button->records[0]->blendMode, 0);
    ASSERT_EQ(button->actions.size(), 1u);
    EXPECT_EQ(Bytes(button->actions[0]->actions), kActions);
}

TEST(ButtonRecords, ARecordListThatEndsWithTheTagIsAccepted) {
    const ButtonRecord record{.states = 0x1, .characterId = 3, .depth = 4};
    const Parsed p = ParseTags({
        {Code::DefineButton, TestSwf::DefineButtonBody(7, {record}, {}, false)},
        {Code::DefineButton2, TestSwf::DefineButton2Body({.id = 8, .records = {record}, .recordTerminator = false})},
    });
    EXPECT_TRUE(p.ParserIssues().empty());
    for (uint16_t id : {7, 8}) {
        const auto button = p.Button(id);
        ASSERT_TRUE(button) << id;
        EXPECT_EQ(button->records.size(), 1u);
    }
    ASSERT_EQ(p.Button(7)->actions.size(), 1u);
    EXPECT_TRUE(Bytes(p.Button(7)->actions[0]->actions).empty());
    EXPECT_TRUE(p.Button(8)->actions.empty());
}

TEST(ButtonRecords, DefineButton2ReadsTransformsFiltersAndBlendModes) {
    const Filter blur{.id = SwfFilter::Blur, .blurX = 0x20000, .blurY = 0x30000, .passes = 2};
    const Filter shadow{.id = SwfFilter::DropShadow, .color = {1, 2, 3, 4}, .blurX = 0x10000, .strength = 0x180};
    const std::vector<ButtonRecord> records = {
        {.states = 0x1, .characterId = 10, .depth = 1, .matrix = Rotated(), .colorTransform = Tinted()},
        {.states = 0xE, .characterId = 11, .depth = 2, .filters = std::vector<Filter>{blur, shadow}},
        {.states = 0x8, .characterId = 12, .depth = 3, .blendMode = 14},
        {.states = 0x2, .characterId = 13, .depth = 4, .filters = std::vector<Filter>{}, .blendMode = 3},
    };
    const Parsed p = ParseTags(
        {{Code::DefineButton2, TestSwf::DefineButton2Body({.id = 9, .trackAsMenu = true, .records = records})}});
    EXPECT_TRUE(p.ParserIssues().empty());
    const auto button = p.Button(9);
    ASSERT_TRUE(button);
    EXPECT_TRUE(button->trackAsMenu);
    EXPECT_TRUE(button->actions.empty());
    ASSERT_EQ(button->records.size(), 4u);

    const SwfButtonRecord& first = *button->records[0];
    EXPECT_EQ(first.stateFlags, 0x1);
    EXPECT_EQ(first.characterId, 10);
    EXPECT_EQ(first.matrix, (SwfMatrix{2, 0.5f, -1, 0.5f, 100, -40}));
    ExpectTransform(first.colorTransform, kTinted);
    EXPECT_TRUE(first.filters.empty());
    EXPECT_EQ(first.blendMode, 0);

    const SwfButtonRecord& second = *button->records[1];
    EXPECT_EQ(second.stateFlags, 0xE);
    ExpectTransform(second.colorTransform, SwfColorTransform{});
    ASSERT_EQ(second.filters.size(), 2u);
    EXPECT_EQ(second.filters[0]->filterId, SwfFilter::Blur);
    EXPECT_FLOAT_EQ(second.filters[0]->blurX, 2.0f);
    EXPECT_FLOAT_EQ(second.filters[0]->blurY, 3.0f);
    EXPECT_EQ(second.filters[0]->passes, 2);
    EXPECT_EQ(second.filters[1]->filterId, SwfFilter::DropShadow);
    EXPECT_EQ(second.filters[1]->color, (std::array<uint8_t, 4>{1, 2, 3, 4}));
    EXPECT_FLOAT_EQ(second.filters[1]->strength, 1.5f);
    EXPECT_EQ(second.blendMode, 0);

    EXPECT_EQ(button->records[2]->blendMode, 14);
    EXPECT_TRUE(button->records[2]->filters.empty());
    EXPECT_EQ(button->records[3]->blendMode, 3);
    EXPECT_TRUE(button->records[3]->filters.empty());
    EXPECT_EQ(button->records[3]->characterId, 13);
}

TEST(ButtonRecords, ATransformWithoutTermsIsTheIdentity) {
    const ButtonRecord plain{.states = 0x1, .characterId = 2, .depth = 1};
    const Parsed p = ParseTags({{Code::DefineButton2, TestSwf::DefineButton2Body({.id = 9, .records = {plain}})}});
    const auto button = p.Button(9);
    ASSERT_TRUE(button);
    ASSERT_EQ(button->records.size(), 1u);
    EXPECT_EQ(button->records[0]->colorTransform, SwfColorTransform{});
    EXPECT_EQ(button->records[0]->matrix, SwfMatrix{});
}

TEST(ButtonRecords, ARecordCutShortDropsTheButton) {
    const ButtonRecord record{.states = 0x1, .characterId = 3, .depth = 4};
    // id, flags, character id, half the depth
    const std::vector<uint8_t> cut = Prefix(TestSwf::DefineButtonBody(7, {record}, {}), 2 + 1 + 2 + 1);
    // id, flags, ActionOffset, then a record through its matrix, without the transform
    const std::vector<uint8_t> cut2 =
        Prefix(TestSwf::DefineButton2Body({.id = 8, .records = {record}}), 2 + 1 + 2 + 1 + 2 + 2 + 1);
    const Parsed p = ParseTags({{Code::DefineButton, cut}, {Code::DefineButton2, cut2}});
    EXPECT_FALSE(p.movie->GetCharacter(7));
    EXPECT_FALSE(p.movie->GetCharacter(8));
    const int32_t end1 = p.bodyOffsets[0] + static_cast<int32_t>(cut.size());
    const int32_t end2 = p.bodyOffsets[1] + static_cast<int32_t>(cut2.size());
    EXPECT_EQ(p.ParserIssues(),
              (std::vector<std::string>{
                  Malformed(Code::DefineButton, p.bodyOffsets[0], ByteOverrun(2, end1 - 1, end1)),
                  Malformed(Code::DefineButton2, p.bodyOffsets[1],
                            "Bit read past end of window at " + std::to_string(end2) + "."),
              }));
}

TEST(ButtonRecords, ABadFilterListDropsTheButton) {
    const ButtonRecord record{.states = 0x1, .characterId = 3, .depth = 4, .filters = std::vector<Filter>{{.id = 9}}};
    const Parsed p = ParseTags({{Code::DefineButton2, TestSwf::DefineButton2Body({.id = 8, .records = {record}})}});
    EXPECT_FALSE(p.movie->GetCharacter(8));
    EXPECT_EQ(p.ParserIssues(),
              (std::vector<std::string>{Malformed(Code::DefineButton2, p.bodyOffsets[0], "Unknown filter id 9.")}));
}

TEST(ButtonRecords, AScalingGridReachesTheButton) {
    TestSwf::BitWriter grid;
    grid.WriteU16(9);
    grid.WriteRect({.xMin = 20, .xMax = 200, .yMin = 40, .yMax = 400});
    const Parsed p = ParseTags({
        {Code::DefineButton2, TestSwf::DefineButton2Body({.id = 9})},
        {Code::DefineScalingGrid, grid.Take()},
    });
    const auto button = p.Button(9);
    ASSERT_TRUE(button);
    ASSERT_TRUE(button->scalingGrid);
    EXPECT_EQ(*button->scalingGrid, (SwfRect{20, 200, 40, 400}));
}

}  // namespace
