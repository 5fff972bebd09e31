// The frame states that gotos fold from a timeline's place commands, their caching per
// timeline, the keep-set pool and the goto log.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "display/movieclip/PlaceCommandMerge.h"
#include "tests/display/goto/GotoFixtures.h"

namespace {

using namespace GotoTest;

std::vector<int32_t> Keys(const MovieClip::DepthCommands& commands) {
    std::vector<int32_t> keys;
    for (const auto& entry : commands) keys.push_back(entry.key);
    std::sort(keys.begin(), keys.end());
    return keys;
}

// Frame 0 places depth 5 then depth 1 and depth 2; frame 1 moves depth 1 and removes
// depth 2; frame 2 moves the removed depth 2 (ignored), places it anew and removes
// depth 5; frame 3 places depth 5 again.
std::shared_ptr<SwfTimeline> FoldingTimeline() {
    auto timeline = Frames(4);
    FrameOf(timeline, 0).AddPlaceCommand(PlaceAt(5, 50));
    FrameOf(timeline, 0).AddPlaceCommand(Named(PlaceAt(1, 10, 1, 1), "one"));
    FrameOf(timeline, 0).AddPlaceCommand(PlaceAt(2, 20));
    FrameOf(timeline, 1).AddPlaceCommand(MoveTo(1, 7, 8));
    FrameOf(timeline, 1).AddPlaceCommand(Remove(2));
    FrameOf(timeline, 2).AddPlaceCommand(MoveTo(2, 9, 9));
    FrameOf(timeline, 2).AddPlaceCommand(PlaceAt(2, 21));
    FrameOf(timeline, 2).AddPlaceCommand(Remove(5));
    FrameOf(timeline, 3).AddPlaceCommand(PlaceAt(5, 51));
    return timeline;
}

TEST(FrameStates, AccumulatedStateHoldsTheMergedCommandPerDepthInOrderOfLastPlacement) {
    MovieClip* clip = NamedClip(GcNew<GotoHost>(), "clip", FoldingTimeline());

    auto frame0 = clip->GetAccumulatedFrameState(0);
    EXPECT_EQ(frame0->depthOrder, (std::vector<int32_t>{5, 1, 2}));

    auto frame1 = clip->GetAccumulatedFrameState(1);
    EXPECT_EQ(frame1->depthOrder, (std::vector<int32_t>{5, 1}));
    const auto& one = *frame1->byDepth.FindValue(1);
    EXPECT_EQ(one->characterId, 10) << "the move is merged into its placement";
    EXPECT_EQ(one->matrix, Translation(7, 8));
    EXPECT_FALSE(one->isMove);
    EXPECT_EQ(one->ExtensionOrDefault().placeName, u"one");

    auto frame3 = clip->GetAccumulatedFrameState(3);
    EXPECT_EQ(frame3->depthOrder, (std::vector<int32_t>{1, 2, 5}));
    EXPECT_EQ(Keys(frame3->byDepth), Keys(frame3->resetByDepth));
    const auto& two = *frame3->byDepth.FindValue(2);
    EXPECT_EQ(two->characterId, 21);
    EXPECT_EQ(two->matrix, SwfMatrix{}) << "a move at a removed depth is ignored";
    const auto& reset = *frame3->resetByDepth.FindValue(5);
    EXPECT_EQ(reset, GetResetCommand(*frame3->byDepth.FindValue(5)));
    EXPECT_TRUE(reset->hasColorTransform && reset->hasRatio && reset->hasFilterList && reset->hasBlendMode);
}

TEST(FrameStates, StatesAreSharedByEveryClipOfATimelineAndClampedToIt) {
    auto timeline = FoldingTimeline();
    auto* host = GcNew<GotoHost>();
    MovieClip* a = NamedClip(host, "a", timeline);
    MovieClip* b = NamedClip(host, "b", timeline);
    EXPECT_EQ(a->GetAccumulatedFrameState(2), b->GetAccumulatedFrameState(2));
    EXPECT_EQ(a->GetAccumulatedFrameState(3), a->GetAccumulatedFrameState(1000));
    EXPECT_EQ(a->GetFrameRangeState(1, 2), b->GetFrameRangeState(1, 2));

    MovieClip* empty = NamedClip(host, "empty", Frames(0));
    const auto none = a->GetAccumulatedFrameState(-1);
    EXPECT_TRUE(none->depthOrder.empty() && none->byDepth.IsEmpty());
    EXPECT_EQ(empty->GetAccumulatedFrameState(0), none);
    EXPECT_EQ(empty->GetAccumulatedFrameState(-5), none);
}

TEST(FrameStates, ATimelineThatGrewDropsItsCachedStates) {
    auto timeline = FoldingTimeline();
    MovieClip* clip = NamedClip(GcNew<GotoHost>(), "clip", timeline);
    const auto before = clip->GetAccumulatedFrameState(2);
    const auto range = clip->GetFrameRangeState(1, 2);
    timeline->frames.push_back(std::make_shared<SwfFrame>());

    EXPECT_EQ(clip->GetRewindStateCache().perFrame.size(), 5u);
    EXPECT_TRUE(clip->GetRewindStateCache().ranges.IsEmpty());
    EXPECT_NE(clip->GetAccumulatedFrameState(2), before);
    EXPECT_NE(clip->GetFrameRangeState(1, 2), range);
}

TEST(FrameStates, RangeStateListsRemovalsAndPlacementsInTheOrderTheyLastHappened) {
    MovieClip* clip = NamedClip(GcNew<GotoHost>(), "clip", FoldingTimeline());
    auto range = clip->GetFrameRangeState(1, 3);
    EXPECT_EQ(range->removedDepths, (std::vector<int32_t>{2, 5}));
    std::vector<std::pair<int32_t, uint16_t>> placed;
    for (const auto& command : range->placements) placed.emplace_back(command->depth, command->characterId);
    // Depth 1 only moves: the move itself stands for it.
    EXPECT_EQ(placed, (std::vector<std::pair<int32_t, uint16_t>>{{1, 0}, {2, 21}, {5, 51}}));
    EXPECT_TRUE(range->placements[0]->isMove);
}

TEST(FrameStates, The257thDistinctRangeDropsEveryCachedRangeFirst) {
    MovieClip* clip = NamedClip(GcNew<GotoHost>(), "clip", Frames(300));
    const auto first = clip->GetFrameRangeState(0, 1);
    for (int i = 1; i < 256; ++i) clip->GetFrameRangeState(i, i + 1);
    EXPECT_EQ(clip->GetRewindStateCache().ranges.Count(), 256);
    EXPECT_EQ(clip->GetFrameRangeState(0, 1), first) << "a cached range is reused";
    EXPECT_EQ(clip->GetRewindStateCache().ranges.Count(), 256);

    clip->GetFrameRangeState(256, 257);
    EXPECT_EQ(clip->GetRewindStateCache().ranges.Count(), 1);
    EXPECT_NE(clip->GetFrameRangeState(0, 1), first);
}

TEST(KeepSets, ThePoolKeepsAtMostThirtyTwoClearedSpares) {
    std::vector<HashSet<int32_t>*> sets;
    for (int i = 0; i < 40; ++i) {
        sets.push_back(MovieClip::TakeKeepSet());
        sets.back()->Add(i);
    }
    for (HashSet<int32_t>* set : sets) MovieClip::ReturnKeepSet(set);
    EXPECT_EQ(MovieClip::PooledKeepSetCount(), MovieClip::MaxPooledKeepSets);
    HashSet<int32_t>* reused = MovieClip::TakeKeepSet();
    EXPECT_TRUE(reused->IsEmpty());
    MovieClip::ReturnKeepSet(reused);
}

TEST(KeepSets, GotosGiveBackEverySetTheyTake) {
    auto* host = GcNew<GotoHost>();
    MovieClip* clip = NamedClip(host, "clip", FoldingTimeline());
    clip->GotoFrame(3, true);
    const size_t pooled = MovieClip::PooledKeepSetCount();
    for (int target : {0, 3, 1, 2, 0, 99}) clip->GotoFrame(target, true);
    EXPECT_EQ(MovieClip::PooledKeepSetCount(), pooled);
}

TEST(KeepSets, TheKeepSetHoldsTheDepthsOfChildrenThatMatchTheTarget) {
    for (bool avm1 : {true, false}) {
        auto* host = GcNew<GotoHost>();
        host->avm1Rules = avm1;
        MovieClip* clip = NamedClip(host, "clip", FoldingTimeline());
        clip->GotoFrame(3, true);  // 1: char 10 "one", 2: char 21, 5: char 51
        struct Case {
            int target;
            std::vector<int32_t> kept;
        };
        for (const Case& c : {Case{0, {1}}, Case{2, {1, 2}}, Case{3, {1, 2, 5}}, Case{-1, {}}}) {
            HashSet<int32_t>* keep = clip->ComputeKeepSet(c.target);
            std::vector<int32_t> depths(keep->begin(), keep->end());
            std::sort(depths.begin(), depths.end());
            EXPECT_EQ(depths, c.kept) << "target " << c.target << " avm1=" << avm1;
            MovieClip::ReturnKeepSet(keep);
        }
    }
}

TEST(GotoLog, IsOnOnlyForExactlyOne) {
    const struct {
        const char* value;
        bool on;
    } cases[] = {{nullptr, false}, {"1", true}, {"", false}, {"0", false}, {"11", false},
                 {"10", false},    {" 1", false}, {"1 ", false}, {"true", false}, {"yes", false}};
    for (const auto& c : cases)
        EXPECT_EQ(MovieClip::GotoLogSettingIsOn(c.value), c.on) << (c.value ? c.value : "(absent)");
}

TEST(GotoLog, TheLineNamesTheClipItsFrameAndTheRequestAsPassed) {
    auto* host = GcNew<GotoHost>();
    MovieClip* clip = NamedClip(host, "walker", FoldingTimeline());
    clip->GotoFrame(2, true);
    EXPECT_EQ(clip->FormatGotoLogLine(-3, true), "GOTOFRAME clip=walker cur=2/4 req=-3 stop=True");
    EXPECT_EQ(clip->FormatGotoLogLine(17, false), "GOTOFRAME clip=walker cur=2/4 req=17 stop=False");

    auto* unnamed = GcNew<MovieClip>(host, nullptr);
    EXPECT_EQ(unnamed->FormatGotoLogLine(0, true), "GOTOFRAME clip= cur=0/1 req=0 stop=True");
    unnamed->AssignName(std::u16string(u"\u00e9t\u00e9"));
    EXPECT_EQ(unnamed->FormatGotoLogLine(1, false), "GOTOFRAME clip=\xC3\xA9t\xC3\xA9 cur=0/1 req=1 stop=False");
}

}  // namespace
