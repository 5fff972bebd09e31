// DefineButtonCxform and DefineButtonSound: the tags that complete a button defined
// before them.

#include <gtest/gtest.h>

#include "ButtonTestSupport.h"
#include "swf/media/SwfSoundRecords.h"

namespace {

using namespace ButtonTest;
using TestSwf::ButtonRecord;
using TestSwf::ButtonSoundSlot;
using TestSwf::ColorTransform;
namespace Code = TestSwf::TagCode;

const ButtonRecord kUp{.states = 0x1, .characterId = 2, .depth = 1};
const ButtonRecord kOver{.states = 0x2, .characterId = 3, .depth = 2};

ColorTransform Transform(int32_t redMult, int32_t redAdd) {
    ColorTransform c;
    c.hasMult = true;
    c.mult[0] = redMult;
    c.mult[1] = 512;
    c.mult[2] = 256;
    c.mult[3] = 999;  // CXFORM has no alpha terms: never written
    c.hasAdd = true;
    c.add[0] = redAdd;
    c.add[1] = -20;
    c.add[2] = 255;
    c.add[3] = 77;
    return c;
}

SwfColorTransform Decoded(int32_t redMult, int32_t redAdd) {
    return {redMult / 256.0f, 2.0f, 1.0f, 1.0f, redAdd / 255.0f, -20 / 255.0f, 1.0f, 0.0f};
}

TEST(ButtonCxform, TransformsGoToTheButtonAndToTheRecordsByPosition) {
    const Parsed p = ParseTags({
        {Code::DefineButton, TestSwf::DefineButtonBody(5, {kUp, kOver}, {})},
        {Code::DefineButtonCxform,
         TestSwf::DefineButtonCxformBody(5, {Transform(128, 10), Transform(64, -5), Transform(300, 0)})},
    });
    EXPECT_TRUE(p.ParserIssues().empty());
    const auto button = p.Button(5);
    ASSERT_TRUE(button);
    EXPECT_TRUE(button->hasColorTransform);
    EXPECT_EQ(button->colorTransform, Decoded(128, 10));
    EXPECT_EQ(button->colorTransforms,
              (std::vector<SwfColorTransform>{Decoded(128, 10), Decoded(64, -5), Decoded(300, 0)}));
    ASSERT_EQ(button->records.size(), 2u);
    EXPECT_EQ(button->records[0]->colorTransform, Decoded(128, 10));
    EXPECT_EQ(button->records[1]->colorTransform, Decoded(64, -5));
}

TEST(ButtonCxform, ATruncatedTransformWarnsAndKeepsTheOnesBefore) {
    // 0x7C: multiplier terms of 15 bits each, then nothing.
    const std::vector<uint8_t> body = TestSwf::DefineButtonCxformBody(5, {Transform(128, 10)}, {0x7C});
    const Parsed p = ParseTags({
        {Code::DefineButton, TestSwf::DefineButtonBody(5, {kUp, kOver}, {})},
        {Code::DefineButtonCxform, body},
    });
    const int32_t end = p.bodyOffsets[1] + static_cast<int32_t>(body.size());
    EXPECT_EQ(p.ParserIssues(),
              (std::vector<std::string>{"DefineButtonCxform for button 5 has a truncated transform: "
                                        "Bit read past end of window at " +
                                        std::to_string(end) + "."}));
    const auto button = p.Button(5);
    ASSERT_TRUE(button);
    EXPECT_EQ(button->colorTransforms, (std::vector<SwfColorTransform>{Decoded(128, 10)}));
    EXPECT_EQ(button->records[0]->colorTransform, Decoded(128, 10));
    EXPECT_EQ(button->records[1]->colorTransform, SwfColorTransform{});
}

TEST(ButtonCxform, ATransformForNoButtonChangesNothing) {
    TestSwf::BitWriter binary;
    binary.WriteU16(6);
    binary.WriteU32(0);
    const Parsed p = ParseTags({
        {Code::DefineBinaryData, binary.Take()},
        {Code::DefineButtonCxform, TestSwf::DefineButtonCxformBody(6, {Transform(128, 10)})},
        {Code::DefineButtonCxform, TestSwf::DefineButtonCxformBody(7, {Transform(128, 10)})},
        {Code::DefineButton, TestSwf::DefineButtonBody(7, {kUp}, {})},
    });
    EXPECT_TRUE(p.ParserIssues().empty());
    const auto button = p.Button(7);
    ASSERT_TRUE(button) << "a transform read before the button does not reach it";
    EXPECT_FALSE(button->hasColorTransform);
    EXPECT_TRUE(button->colorTransforms.empty());
    EXPECT_EQ(button->records[0]->colorTransform, SwfColorTransform{});
}

TEST(ButtonSound, FourSlotsGiveSoundIdsAndInfos) {
    const TestSwf::SoundInfo rich{.syncNoMultiple = true,
                                  .inPoint = 441,
                                  .outPoint = 88200,
                                  .loopCount = 3,
                                  .envelope = std::vector<TestSwf::EnvelopePoint>{{0, 32768, 0}, {4410, 0, 32768}}};
    const Parsed p = ParseTags({
        {Code::DefineButton2, TestSwf::DefineButton2Body({.id = 5, .records = {kUp}})},
        {Code::DefineButtonSound, TestSwf::DefineButtonSoundBody(5, {{3, {.syncStop = true}}, {0, {}}, {4, rich},
                                                                     {0xFFFF, {}}})},
    });
    EXPECT_TRUE(p.ParserIssues().empty());
    const auto button = p.Button(5);
    ASSERT_TRUE(button);
    EXPECT_EQ(button->soundIds, (std::vector<uint16_t>{3, 0, 4, 0xFFFF}));
    ASSERT_EQ(button->soundInfos.size(), 4u);
    ASSERT_TRUE(button->soundInfos[SwfButtonCharacter::SoundOverUpToIdle]);
    EXPECT_TRUE(button->soundInfos[0]->syncStop);
    EXPECT_FALSE(button->soundInfos[0]->hasLoops);
    EXPECT_EQ(button->soundInfos[0]->loopCount, 1);
    EXPECT_FALSE(button->soundInfos[SwfButtonCharacter::SoundIdleToOverUp]) << "id 0 has no info";

    const SwfSoundInfo& info = *button->soundInfos[SwfButtonCharacter::SoundOverUpToOverDown];
    EXPECT_FALSE(info.syncStop);
    EXPECT_TRUE(info.syncNoMultiple);
    EXPECT_TRUE(info.hasInPoint);
    EXPECT_EQ(info.inPoint, 441u);
    EXPECT_TRUE(info.hasOutPoint);
    EXPECT_EQ(info.outPoint, 88200u);
    EXPECT_TRUE(info.hasLoops);
    EXPECT_EQ(info.loopCount, 3);
    ASSERT_TRUE(info.envelope);
    EXPECT_EQ(*info.envelope, (std::vector<SwfSoundEnvelopePoint>{{0, 32768, 0}, {4410, 0, 32768}}));

    ASSERT_TRUE(button->soundInfos[SwfButtonCharacter::SoundOverDownToOverUp]);
    EXPECT_FALSE(button->soundInfos[3]->syncStop);
}

TEST(ButtonSound, MissingSlotsStayEmpty) {
    std::vector<uint8_t> twoAndAByte = TestSwf::DefineButtonSoundBody(6, {{3, {}}, {4, {}}});
    twoAndAByte.push_back(9);  // not a whole sound id
    const Parsed p = ParseTags({
        {Code::DefineButton, TestSwf::DefineButtonBody(5, {kUp}, {})},
        {Code::DefineButtonSound, TestSwf::DefineButtonSoundBody(5, {{3, {}}, {4, {}}})},
        {Code::DefineButton, TestSwf::DefineButtonBody(6, {kUp}, {})},
        {Code::DefineButtonSound, twoAndAByte},
    });
    EXPECT_TRUE(p.ParserIssues().empty());
    for (uint16_t id : {5, 6}) {
        SCOPED_TRACE(id);
        const auto button = p.Button(id);
        ASSERT_TRUE(button);
        EXPECT_EQ(button->soundIds, (std::vector<uint16_t>{3, 4, 0, 0}));
        ASSERT_EQ(button->soundInfos.size(), 4u);
        EXPECT_TRUE(button->soundInfos[0] && button->soundInfos[1]);
        EXPECT_FALSE(button->soundInfos[2] || button->soundInfos[3]);
    }
}

TEST(ButtonSound, ACutSoundInfoDropsTheTagAndKeepsTheEarlierSounds) {
    const std::vector<uint8_t> whole = TestSwf::DefineButtonSoundBody(5, {{8, {}}, {9, {.inPoint = 100}}});
    const std::vector<uint8_t> cut = Prefix(whole, whole.size() - 2);  // half of the in point
    const Parsed p = ParseTags({
        {Code::DefineButton, TestSwf::DefineButtonBody(5, {kUp}, {})},
        {Code::DefineButtonSound, TestSwf::DefineButtonSoundBody(5, {{3, {}}, {0, {}}, {0, {}}, {4, {}}})},
        {Code::DefineButtonSound, cut},
        {Code::DefineButtonSound, TestSwf::DefineButtonSoundBody(77, {{1, {}}})},
    });
    const int32_t end = p.bodyOffsets[2] + static_cast<int32_t>(cut.size());
    EXPECT_EQ(p.ParserIssues(), (std::vector<std::string>{Malformed(Code::DefineButtonSound, p.bodyOffsets[2],
                                                                     ByteOverrun(4, end - 2, end))}));
    const auto button = p.Button(5);
    ASSERT_TRUE(button);
    EXPECT_EQ(button->soundIds, (std::vector<uint16_t>{3, 0, 0, 4}));
}

}  // namespace
