#include "swf/SwfTimeline.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

SwfByteBlock Block(std::initializer_list<uint8_t> bytes) { return std::make_shared<const std::vector<uint8_t>>(bytes); }

TEST(SwfFrame, EachRecordAppendsItsPayloadAndOneOrderItem) {
    SwfFrame frame;
    EXPECT_TRUE(frame.IsEmpty());
    frame.AddAction(Block({1}));
    frame.AddInitAction(std::make_shared<SwfInitActionBlock>());
    frame.AddAction(Block({2}));
    frame.SetSoundStreamBlock(Block({3}));
    frame.SetSoundStreamBlock(Block({4}));
    frame.AddPlaceCommand(nullptr);
    const std::vector<SwfFrameItem> expected = {
        {SwfFrameItem::Action, 0},      {SwfFrameItem::InitAction, 0}, {SwfFrameItem::Action, 1},
        {SwfFrameItem::SoundStream, 0}, {SwfFrameItem::SoundStream, 0}, {SwfFrameItem::PlaceCommand, 0},
    };
    EXPECT_EQ(frame.order, expected);
    EXPECT_EQ(frame.actions.size(), 2u);
    EXPECT_EQ((*frame.soundStreamBlock)[0], 4) << "the last stream block of a frame is kept";
    EXPECT_FALSE(frame.IsEmpty());
}

TEST(SwfFrame, ALabelOrAnAnchorAloneMakesAFrameNonEmpty) {
    SwfFrame labelled;
    labelled.label = u"";
    EXPECT_FALSE(labelled.IsEmpty());
    SwfFrame anchored;
    anchored.isAnchor = true;
    EXPECT_FALSE(anchored.IsEmpty());
}

TEST(SwfTimeline, ShowFrameSharesEmptyFramesAndTrimLeavesOneFramePerShowFrame) {
    SwfTimeline timeline;
    timeline.ShowFrame();
    ASSERT_EQ(timeline.frames.size(), 2u);
    EXPECT_EQ(timeline.frames[0], SwfFrame::SharedEmpty());
    EXPECT_EQ(timeline.frames[1], SwfFrame::SharedEmpty());
    EXPECT_TRUE(timeline.TrimTrailingEmptyFrame());
    EXPECT_EQ(timeline.frames.size(), 1u);
    EXPECT_FALSE(timeline.TrimTrailingEmptyFrame()) << "a single frame is never trimmed";
}

TEST(SwfTimeline, WritingTheCurrentFrameCopiesTheSharedEmptyFrame) {
    SwfTimeline timeline;
    timeline.ShowFrame();
    timeline.CurrentFrame().AddAction(Block({7}));
    EXPECT_TRUE(SwfFrame::SharedEmpty()->IsEmpty());
    EXPECT_NE(timeline.frames[1], SwfFrame::SharedEmpty());
    EXPECT_EQ(timeline.frames[1]->actions.size(), 1u);
    EXPECT_EQ(timeline.CurrentFrameIndex(), 1);
}

TEST(SwfTimeline, AnEmptiedOpenFrameIsReplacedByTheSharedOneAtShowFrame) {
    SwfTimeline timeline;
    SwfFrame& first = timeline.CurrentFrame();  // a frame of its own, left empty
    EXPECT_NE(&first, SwfFrame::SharedEmpty().get());
    timeline.ShowFrame();
    EXPECT_EQ(timeline.frames[0], SwfFrame::SharedEmpty());
    EXPECT_EQ(timeline.frames.size(), 2u);
}

TEST(SwfTimeline, CurrentFrameCreatesTheFirstFrame) {
    SwfTimeline timeline;
    EXPECT_EQ(timeline.CurrentFrameIndex(), 0);
    timeline.CurrentFrame().isAnchor = true;
    ASSERT_EQ(timeline.frames.size(), 1u);
    EXPECT_TRUE(timeline.frames[0]->isAnchor);
}

TEST(SwfTimeline, LabelsIgnoreAsciiCaseAndTheFirstFrameKeepsAName) {
    SwfTimeline timeline;
    timeline.AddLabel(u"Intro", 0);
    timeline.AddLabel(u"intro", 3);
    timeline.AddLabel(u"Intro", 0);  // the same pair again
    timeline.AddLabel(u"", 5);
    EXPECT_EQ(timeline.FindLabelFrame(u"INTRO"), 0);
    EXPECT_EQ(timeline.FindLabelFrame(u"intro"), 0);
    EXPECT_EQ(timeline.FindLabelFrame(u""), -1);
    EXPECT_EQ(timeline.FindLabelFrame(u"outro"), -1);
    const std::vector<std::pair<std::u16string, int32_t>> expected = {{u"Intro", 0}, {u"intro", 3}};
    EXPECT_EQ(timeline.labelList, expected);
}

TEST(SwfTimeline, LabelComparisonFoldsOnlyAsciiLetters) {
    EXPECT_TRUE(SwfLabelEqual::Equal(u"Scene_1", u"sCENE_1"));
    EXPECT_FALSE(SwfLabelEqual::Equal(u"\u00C9t\u00E9", u"\u00E9t\u00E9"));
    EXPECT_FALSE(SwfLabelEqual::Equal(u"[", u"{"));  // 0x5B and 0x7B differ by 32 but are not letters
    EXPECT_FALSE(SwfLabelEqual::Equal(u"ab", u"abc"));
    // 17 * 31 + 'a' = 624; 624 * 31 + 'b' = 19442.
    EXPECT_EQ(SwfLabelHash::Hash(u"AB"), 19442u);
    EXPECT_EQ(SwfLabelHash::Hash(u"ab"), 19442u);
    EXPECT_EQ(SwfLabelHash::Hash(u""), 17u);
}

TEST(SwfTimeline, ClearingLabelsLetsTheSamePairBeAddedAgain) {
    SwfTimeline timeline;
    timeline.AddLabel(u"a", 1);
    timeline.ClearLabels();
    EXPECT_EQ(timeline.FindLabelFrame(u"a"), -1);
    timeline.AddLabel(u"a", 1);
    EXPECT_EQ(timeline.labelList.size(), 1u);
    EXPECT_EQ(timeline.FindLabelFrame(u"a"), 1);
}

TEST(SwfTimeline, SceneLabelsFillOnlyUnlabelledFramesInRange) {
    SwfTimeline timeline;
    timeline.ShowFrame();
    timeline.ShowFrame();
    timeline.EditableFrameAt(1).label = u"kept";
    timeline.sceneLabels = std::vector<std::pair<std::u16string, int32_t>>{
        {u"first", 0}, {u"second", 1}, {u"negative", -1}, {u"far", 3}, {u"again", 0}};
    timeline.ApplySceneLabels();
    EXPECT_FALSE(timeline.frames[0]->label) << "nothing happens until the scene data has taken over";
    timeline.sceneLabelsApplied = true;
    timeline.ApplySceneLabels();
    EXPECT_EQ(timeline.frames[0]->label, u"first");
    EXPECT_EQ(timeline.frames[1]->label, u"kept");
    EXPECT_FALSE(timeline.frames[2]->label);
    EXPECT_TRUE(SwfFrame::SharedEmpty()->IsEmpty());
}

}  // namespace
