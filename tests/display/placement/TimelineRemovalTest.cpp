// Removing what the timeline placed: remove commands, script-placed objects, deferred
// AVM1 unloads, masks and the hosts that take part.

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/display/placement/PlacementFixtures.h"

namespace {

using namespace PlacementTest;

struct RemovalScene {
    FullHost* host = GcNew<FullHost>();
    MovieClip* clip = GcNew<MovieClip>(host, nullptr);

    Leaf* PlaceLeaf(int32_t depth) {
        clip->ApplyPlaceCommand(Placement(depth, 1), false);
        return static_cast<Leaf*>(clip->GetChildAtDepth(depth));
    }
    MovieClip* PlaceClip(int32_t depth) {
        auto* child = GcNew<MovieClip>(host, nullptr);
        child->createdByTimeline = 1;
        clip->PlaceChildAtDepth(child, depth);
        return child;
    }
};

TEST(TimelineRemoval, ARemoveOfAnObjectThatScriptReorderedOnlyForgetsItsDepth) {
    RemovalScene s;
    Leaf* leaf = s.PlaceLeaf(3);
    leaf->placedByScript = 1;
    s.clip->RemoveChildAtDepth(3);
    EXPECT_EQ(s.clip->GetChildAtDepth(3), nullptr);
    EXPECT_EQ(leaf->GetParent(), s.clip);
    EXPECT_EQ(s.clip->Children(), std::vector<DisplayObject*>{leaf});
    EXPECT_EQ(leaf->removedCount, 0);

    s.clip->RemoveChildAtDepth(3);  // nothing left at that depth
    s.clip->RemoveChildAtDepth(40);
    EXPECT_EQ(s.clip->Children().size(), 1u);
}

TEST(TimelineRemoval, RemovalTellsTheLifecycleHostTheFrameBeingLeftThenDetaches) {
    RemovalScene s;
    Leaf* leaf = s.PlaceLeaf(1);
    s.host->capturesSubtree = true;
    s.clip->frameBeingLeft = 4;
    s.clip->removalFrame = -1;
    s.host->log.clear();
    EXPECT_TRUE(s.clip->RemoveTimelineChild(leaf));
    EXPECT_EQ(s.host->log, (std::vector<std::string>{"OnTimelineChildRemoved frame=4", "Leaf.OnRemoved keep=1"}));
    EXPECT_EQ(s.clip->removalFrame, -1);
    EXPECT_EQ(DisplayObjectContainer::KeepSubtreeFlag(), 0);
    EXPECT_EQ(leaf->GetParent(), nullptr);
    EXPECT_FALSE(s.clip->RemoveTimelineChild(leaf)) << "no longer a child";
    EXPECT_FALSE(s.clip->RemoveTimelineChild(nullptr));
}

TEST(TimelineRemoval, AHostThatDetachesTheChildItselfEndsTheRemoval) {
    RemovalScene s;
    Leaf* leaf = s.PlaceLeaf(1);
    s.host->detachOnRemoval = true;
    EXPECT_TRUE(s.clip->RemoveTimelineChild(leaf));
    EXPECT_EQ(leaf->GetParent(), nullptr);
    EXPECT_EQ(leaf->removedCount, 0);
}

TEST(TimelineRemoval, AClipWhoseUnloadIsDeferredStaysAttached) {
    struct Case {
        bool looping;
        bool collect;
    };
    for (const Case& c : {Case{false, false}, Case{true, false}, Case{false, true}}) {
        RemovalScene s;
        MovieClip* child = s.PlaceClip(2);
        s.host->deferRemoval = true;
        s.clip->loopingGoto = c.looping;
        s.clip->collectRemoved = c.collect;
        s.clip->RemoveChildAtDepth(2);
        EXPECT_EQ(child->GetParent(), s.clip);
        EXPECT_EQ(s.clip->GetChildAtDepth(2), child);
        EXPECT_EQ(child->unloadDeferredWhileLooping, c.looping ? 1 : 0);
        EXPECT_EQ(s.clip->removedDuringGoto, c.collect ? std::vector<MovieClip*>{child} : std::vector<MovieClip*>{});
        EXPECT_NE(std::find(s.host->log.begin(), s.host->log.end(), "RemoveAvm1Clip false"), s.host->log.end());
    }
}

TEST(TimelineRemoval, AClipRemovedByScriptIsNotAskedAboutDeferral) {
    RemovalScene s;
    MovieClip* child = s.PlaceClip(2);
    s.host->deferRemoval = true;
    child->removedByScript = 1;
    s.host->log.clear();
    EXPECT_TRUE(s.clip->RemoveTimelineChild(child));
    EXPECT_EQ(child->GetParent(), nullptr);
    EXPECT_EQ(std::count(s.host->log.begin(), s.host->log.end(), "RemoveAvm1Clip false"), 0);
}

TEST(TimelineRemoval, RemovingAMaskFreesTheObjectItMasked) {
    RemovalScene s;
    Leaf* mask = s.PlaceLeaf(1);
    Leaf* masked = s.PlaceLeaf(2);
    masked->SetMask(mask);
    const int32_t activeBefore = DisplayObject::ActiveMaskCount();
    s.clip->RemoveChildAtDepth(1);
    EXPECT_EQ(masked->GetMask(), nullptr);
    EXPECT_EQ(mask->GetMaskee(), nullptr);
    EXPECT_EQ(DisplayObject::ActiveMaskCount(), activeBefore - 1);
}

TEST(TimelineRemoval, ANewObjectTakesTheDepthEvenWhenTheAvm1SideKeepsTheOccupant) {
    RemovalScene s;
    auto* scripted = GcNew<MovieClip>(s.host, nullptr);
    s.clip->PlaceChildAtDepth(scripted, 5);
    s.host->deferRemoval = true;
    s.clip->ApplyPlaceCommand(Placement(5, 1), false);
    DisplayObject* placed = s.clip->GetChildAtDepth(5);
    ASSERT_NE(placed, nullptr);
    EXPECT_NE(placed, scripted);
    EXPECT_TRUE(placed->createdByTimeline);
}

}  // namespace
