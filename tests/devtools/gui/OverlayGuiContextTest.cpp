// OverlayGuiContext: its defaults and the reuse of layout entries from frame to frame.

#include <gtest/gtest.h>

#include "devtools/OverlayGuiContext.h"

namespace {

TEST(OverlayGuiContextDefaults, ADefaultContextIsInTheDrawPassWithNothingRecorded)
{
    const OverlayGuiContext context;
    EXPECT_EQ(context.eventType, OverlayEventType::Draw);
    EXPECT_EQ(context.tint, (OverlayColor{1, 1, 1, 1}));
    EXPECT_EQ(context.document.color, (OverlayColor{1, 1, 1, 1}));
    EXPECT_EQ(context.pressedControl, 0);
    EXPECT_EQ(context.lastControlId, 0);
    EXPECT_FALSE(context.hasLastPointer);
    EXPECT_FALSE(context.touchInput);
    EXPECT_EQ(context.pointer, OverlayPoint{});
    EXPECT_TRUE(context.entries.empty());
    EXPECT_EQ(context.entryCount, 0u);
    EXPECT_TRUE(context.groupStack.empty());
    EXPECT_TRUE(context.areas.empty());
    EXPECT_TRUE(context.clipStack.empty());
    EXPECT_TRUE(context.scrollStates.empty());
    EXPECT_TRUE(context.scrollStack.empty());
    EXPECT_TRUE(context.events.empty());
}

TEST(OverlayGuiContextEntries, EntriesOfALaterFrameAreResetInPlaceWithTheirKind)
{
    OverlayGuiContext context;
    EXPECT_EQ(context.NewEntry(OverlayLayoutEntry::KindGroup), 0);
    EXPECT_EQ(context.NewEntry(OverlayLayoutEntry::KindWrappedText), 1);
    context.entries[0].vertical = false;
    context.entries[0].children = {1};
    context.entries[1].text = "label";
    context.entries[1].rect = {5, 6, 7, 8};

    context.entryCount = 0;  // the next frame
    EXPECT_EQ(context.NewEntry(OverlayLayoutEntry::KindRect), 0);
    EXPECT_EQ(context.entries.size(), 2u);
    EXPECT_EQ(context.entries[0].kind, OverlayLayoutEntry::KindRect);
    EXPECT_TRUE(context.entries[0].vertical);
    EXPECT_TRUE(context.entries[0].children.empty());
    // Not yet handed out this frame: still as the last frame left it.
    EXPECT_EQ(context.entries[1].text, "label");
    EXPECT_EQ(context.NewEntry(OverlayLayoutEntry::KindScrollView), 1);
    EXPECT_EQ(context.entries[1].kind, OverlayLayoutEntry::KindScrollView);
    EXPECT_TRUE(context.entries[1].text.empty());
    EXPECT_EQ(context.entries[1].rect, OverlayRect{});
    EXPECT_EQ(context.NewEntry(OverlayLayoutEntry::KindRect), 2);
    EXPECT_EQ(context.entries.size(), 3u);
    EXPECT_EQ(context.entryCount, 3u);
}

}  // namespace
