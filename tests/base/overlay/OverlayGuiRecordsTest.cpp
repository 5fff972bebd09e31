// The overlay interface's records: what their defaults mean for a control, which state
// is drawn, and the reset of a reused layout entry.

#include <gtest/gtest.h>

#include <memory>

#include "base/overlay/OverlayGuiRecords.h"

namespace {

// A stand-in background: the records only test a background for presence and never
// dereference it (no texture can be made without the graphics layer).
std::shared_ptr<Gfx::Texture2D> SomeBackground()
{
    static int marker;
    return std::shared_ptr<Gfx::Texture2D>(std::shared_ptr<void>(), reinterpret_cast<Gfx::Texture2D*>(&marker));
}

TEST(OverlayGuiStyleDefaults, ADefaultStyleIsPlainBlackTextThatStretchesAcrossOnly)
{
    const OverlayGuiStyle style;
    EXPECT_EQ(style.EffectiveFontSize(), 13);
    EXPECT_EQ(style.normal.textColor, (OverlayColor{0, 0, 0, 1}));
    EXPECT_EQ(style.normal.background, nullptr);
    EXPECT_FALSE(style.wordWrap);
    EXPECT_EQ(style.clipping, 0);
    EXPECT_EQ(style.padding, OverlayOffsets{});
    EXPECT_EQ(style.margin, OverlayOffsets{});
    EXPECT_EQ(style.border, OverlayOffsets{});
    EXPECT_TRUE(style.name.empty());
    EXPECT_TRUE(style.StretchesWidth());
    EXPECT_FALSE(style.StretchesHeight());
}

TEST(OverlayGuiStyleDefaults, FontSizesOfZeroOrLessMeanThirteen)
{
    OverlayGuiStyle style;
    for (int32_t size : {0, -1, -100}) {
        style.fontSize = size;
        EXPECT_EQ(style.EffectiveFontSize(), 13) << size;
    }
    style.fontSize = 1;
    EXPECT_EQ(style.EffectiveFontSize(), 1);
}

TEST(OverlayGuiStyleDefaults, AFixedSizeStopsStretchingWhateverTheFlag)
{
    OverlayGuiStyle style;
    style.fixedWidth = 40;
    EXPECT_FALSE(style.StretchesWidth());
    style.stretchHeight = true;
    EXPECT_TRUE(style.StretchesHeight());
    style.fixedHeight = 12;
    EXPECT_FALSE(style.StretchesHeight());
}

TEST(OverlayGuiStyleStates, ADefaultStyleAlwaysDrawsNormal)
{
    const OverlayGuiStyle style;
    for (int flags = 0; flags < 8; ++flags) {
        EXPECT_EQ(&style.DrawnState(flags & 1, flags & 2, flags & 4), &style.normal) << flags;
    }
}

TEST(OverlayGuiStyleStates, HoverAndActiveNeedABackgroundAndAFreePointer)
{
    OverlayGuiStyle style;
    style.hover.background = SomeBackground();
    EXPECT_EQ(&style.DrawnState(true, false, false), &style.hover);
    EXPECT_EQ(&style.DrawnState(true, true, false), &style.normal);   // another control is pressed
    EXPECT_EQ(&style.DrawnState(false, false, false), &style.normal);
    EXPECT_EQ(&style.DrawnState(true, false, true), &style.hover);    // active has no background
    style.active.background = SomeBackground();
    EXPECT_EQ(&style.DrawnState(true, false, true), &style.active);
    EXPECT_EQ(&style.DrawnState(false, false, true), &style.normal);  // active only replaces hover
    style.fourthState.background = SomeBackground();
    for (int flags = 0; flags < 8; ++flags) EXPECT_NE(&style.DrawnState(flags & 1, flags & 2, flags & 4), &style.fourthState);
}

TEST(OverlayLayoutEntryDefaults, ADefaultEntryIsAVerticalStylelessRectangleOfNoSize)
{
    const OverlayLayoutEntry entry;
    EXPECT_EQ(entry.kind, OverlayLayoutEntry::KindRect);
    EXPECT_TRUE(entry.vertical);
    EXPECT_TRUE(entry.styleless);
    EXPECT_TRUE(entry.usesMargins);
    EXPECT_FALSE(entry.isSpace);
    EXPECT_EQ(entry.rect, OverlayRect{});
    EXPECT_EQ(entry.maxWidth, 0.0f);
    EXPECT_TRUE(entry.styleStretchWidth);
    EXPECT_FALSE(entry.styleStretchHeight);
    EXPECT_EQ(entry.style, nullptr);
    EXPECT_TRUE(entry.children.empty());
}

TEST(OverlayLayoutEntryDefaults, ResetRestoresEveryDefaultButKeepsTheStorage)
{
    const OverlayGuiStyle style;
    OverlayLayoutEntry entry;
    entry.kind = OverlayLayoutEntry::KindScrollView;
    entry.rect = {1, 2, 3, 4};
    entry.vertical = false;
    entry.styleless = false;
    entry.usesMargins = false;
    entry.style = &style;
    entry.text = std::string(200, 'x');
    entry.children.assign(50, 7);
    entry.childCursor = 9;
    entry.verticalBar = true;
    entry.horizontalBarMargin = 5;
    const char* textStorage = entry.text.data();
    const int32_t* childStorage = entry.children.data();

    entry.Reset();
    const OverlayLayoutEntry fresh;
    EXPECT_EQ(entry.kind, fresh.kind);
    EXPECT_EQ(entry.rect, fresh.rect);
    EXPECT_EQ(entry.vertical, fresh.vertical);
    EXPECT_EQ(entry.styleless, fresh.styleless);
    EXPECT_EQ(entry.usesMargins, fresh.usesMargins);
    EXPECT_EQ(entry.style, nullptr);
    EXPECT_EQ(entry.childCursor, 0u);
    EXPECT_FALSE(entry.verticalBar);
    EXPECT_EQ(entry.horizontalBarMargin, 0.0f);
    EXPECT_TRUE(entry.text.empty());
    EXPECT_TRUE(entry.children.empty());
    EXPECT_EQ(entry.text.data(), textStorage);
    EXPECT_EQ(entry.children.data(), childStorage);
    EXPECT_GE(entry.children.capacity(), 50u);
}

}  // namespace
