// Under AVM1 rules a goto that skips or rewinds frames creates and removes again the clips
// that a played timeline would have created and removed, when their unload would run
// script; the others only use up their generated instance numbers.

#include <gtest/gtest.h>

#include "tests/display/goto/GotoFixtures.h"

namespace {

using namespace GotoTest;

constexpr uint16_t ReplaySprite = 20;
constexpr uint16_t ReplayShape = 21;

// Frame 3 places the clip "u" at depth 5 and an unnamed shape at depth 6; frame 4 moves
// "u" and removes both. Eight frames.
std::shared_ptr<SwfTimeline> ShortLivedChildren() {
    auto timeline = Frames(8);
    FrameOf(timeline, 3).AddPlaceCommand(Named(PlaceAt(5, ReplaySprite, 1, 2), "u"));
    FrameOf(timeline, 3).AddPlaceCommand(PlaceAt(6, ReplayShape));
    FrameOf(timeline, 4).AddPlaceCommand(MoveTo(5, 99, 0));
    FrameOf(timeline, 4).AddPlaceCommand(Remove(5));
    FrameOf(timeline, 4).AddPlaceCommand(Remove(6));
    return timeline;
}

class ReplayHost : public GotoHost {
public:
    using GotoHost::GotoHost;
    void RaiseClipEvent(MovieClip* clip, uint32_t eventFlag) override {
        TimelineHost::RaiseClipEvent(clip, eventFlag);
        if (eventFlag == Display::MovieClipEvent::Load) {
            loadDepths.push_back(clip->depth);
            loadMatrices.push_back(clip->GetMatrix());
        }
    }
    std::vector<int32_t> loadDepths;
    std::vector<SwfMatrix> loadMatrices;
};

struct Scene {
    ReplayHost* host;
    MovieClip* root;
};

Scene Start(int frame, bool avm1 = true) {
    auto* host = GcNew<ReplayHost>();
    host->avm1Rules = avm1;
    host->spriteTimelines[ReplaySprite] = EmptyFrames(1);
    host->unloadCharacters = {ReplaySprite};
    MovieClip* root = NamedClip(host, "root", ShortLivedChildren());
    root->GotoFrame(frame, true);
    host->log.clear();
    host->loadDepths.clear();
    return {host, root};
}

TEST(GotoReplay, ABackwardGotoThatDoesNotPassTheClipsLifeReplaysNothing) {
    Scene s = Start(5);
    s.root->GotoFrame(2, true);
    EXPECT_EQ(s.host->Only("Initialize"), std::vector<std::string>{});
    EXPECT_EQ(s.host->Only("Unload"), std::vector<std::string>{});
}

TEST(GotoReplay, AForwardGotoOverTheClipsLifeCreatesItBelowTheTimelineAndUnloadsIt) {
    Scene s = Start(1);
    s.root->GotoFrame(6, true);
    std::vector<std::string> events;
    for (const std::string& entry : s.host->log)
        if (entry.size() > 2 && entry.compare(entry.size() - 2, 2, " u") == 0) events.push_back(entry);
    EXPECT_EQ(events, (std::vector<std::string>{"Initialize u", "Construct u", "Load u", "Unload u"}));
    EXPECT_EQ(s.host->loadDepths, std::vector<int32_t>{~5});
    ASSERT_EQ(s.host->loadMatrices.size(), 1u);
    EXPECT_EQ(s.host->loadMatrices[0], Translation(99, 0)) << "the move before the removal is merged in";
    EXPECT_EQ(s.host->Only("RemoveAvm1Clip"), std::vector<std::string>{"RemoveAvm1Clip true"});
    EXPECT_TRUE(s.root->Children().empty());
}

TEST(GotoReplay, AClipWhoseUnloadTheAvm1SideDefersStaysBelowTheTimeline) {
    Scene s = Start(1);
    s.host->deferRemoval = true;
    s.root->GotoFrame(6, true);
    EXPECT_EQ(DepthsOf(*s.root), std::vector<int32_t>{~5});
    EXPECT_EQ(s.host->Only("Unload"), std::vector<std::string>{});
}

TEST(GotoReplay, ABackwardGotoReplaysTheClipsThatTheFramesBeforeTheTargetCreatedAndRemoved) {
    Scene s = Start(7);
    s.root->GotoFrame(6, true);
    EXPECT_EQ(s.host->Only("Load"), std::vector<std::string>{"Load u"});
    EXPECT_EQ(s.host->Only("Unload"), std::vector<std::string>{"Unload u"});
}

TEST(GotoReplay, OtherRulesReplayNothing) {
    Scene s = Start(1, false);
    s.root->GotoFrame(6, true);
    EXPECT_EQ(s.host->Only("NeedsUnloadReplay"), std::vector<std::string>{});
    EXPECT_EQ(s.host->Only("Load"), std::vector<std::string>{});
}

TEST(GotoReplay, PlacementsWithoutUnloadScriptOnlyUseUpTheirGeneratedInstanceNumbers) {
    struct Case {
        std::set<uint16_t> unload;
        int skipped;
    };
    // "u" has a name of its own; only the unnamed shape takes a generated one.
    const Case cases[] = {{{}, 1}, {{ReplaySprite}, 1}, {{ReplaySprite, ReplayShape}, 0}};
    for (const Case& c : cases) {
        Scene s = Start(1);
        s.host->unloadCharacters = c.unload;
        s.host->namedCharacters = {ReplaySprite, ReplayShape};
        s.root->GotoFrame(6, true);
        EXPECT_EQ(s.host->skippedInstanceNumbers, c.skipped);
    }
}

TEST(GotoReplay, AReplayedObjectThatIsNotAClipIsOnlyToldItWasRemoved) {
    Scene s = Start(1);
    s.host->unloadCharacters = {ReplayShape};
    s.root->GotoFrame(6, true);
    EXPECT_EQ(s.host->Only("Leaf.OnRemoved"), std::vector<std::string>{"Leaf.OnRemoved keep=0"});
    EXPECT_TRUE(s.root->Children().empty());
}

TEST(GotoReplay, TheReplayListHoldsTheRemovedPlacementsInPlacementOrderAndIsBuiltOnce) {
    Scene s = Start(1);
    const MovieClip::PlaceCommandList list = s.root->BuildReplayList(0, 7);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]->characterId, ReplaySprite);
    EXPECT_EQ(list[0]->matrix, Translation(99, 0));
    EXPECT_FALSE(list[0]->isMove);
    EXPECT_TRUE(list[0]->hasColorTransform) << "a reset form carries every property";
    EXPECT_EQ(list[1]->characterId, ReplayShape);
    EXPECT_TRUE(s.root->BuildReplayList(0, 3).empty()) << "nothing placed there is removed by frame 3";

    s.root->GotoFrame(6, true);
    const auto range = s.root->GetFrameRangeState(2, 5);
    ASSERT_TRUE(range->replayList.has_value());
    EXPECT_EQ(range->replayList->size(), 2u);
}

}  // namespace
