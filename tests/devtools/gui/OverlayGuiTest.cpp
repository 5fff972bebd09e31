// Styles' nominal text metrics and the per-frame draw lists of OverlayGui.

#include <gtest/gtest.h>

#include <memory>

#include "devtools/OverlayGui.h"
#include "gfx/Texture.h"

namespace {

TEST(OverlayStyleMetrics, TextIsMeasuredPerCodePointAtTheStylesSize)
{
    OverlayGuiStyle style;  // font size 0 measures at 13
    struct Case {
        const char* text;
        int32_t fontSize;
        float width;
        float height;
    };
    const Case cases[] = {
        {"abcd", 0, 4 * 0.55f * 13, 1.2f * 13},
        {"abcd", 20, 4 * 0.55f * 20, 1.2f * 20},
        {"h\xc3\xa9\xe2\x82\xac", 20, 3 * 0.55f * 20, 1.2f * 20},  // three code points in six bytes
        {"ab\nabcdef\nabc", 10, 6 * 0.55f * 10, 3 * 1.2f * 10},
        {"", 10, 0, 1.2f * 10},
    };
    for (const Case& c : cases) {
        style.fontSize = c.fontSize;
        const OverlaySize size = OverlayStyleMetrics::MeasureText(style, c.text);
        EXPECT_FLOAT_EQ(size.width, c.width) << c.text;
        EXPECT_FLOAT_EQ(size.height, c.height) << c.text;
    }
}

TEST(OverlayStyleMetrics, CalcSizeRoundsUpAndAddsThePadding)
{
    OverlayGuiStyle style = OverlayStyleMetrics::MakeLabel();  // padding 2, 2, 1, 2
    style.fontSize = 17;
    const OverlaySize size = OverlayStyleMetrics::CalcSize(style, "FRAMERATE:");  // 93.5 x 20.4
    EXPECT_EQ(size.width, 94.0f + 4.0f);
    EXPECT_EQ(size.height, 21.0f + 3.0f);
    EXPECT_EQ(OverlayStyleMetrics::CalcHeight(style, "FRAMERATE:", 1.0f), 24.0f);
    style.fixedHeight = 40;
    EXPECT_EQ(OverlayStyleMetrics::CalcHeight(style, "FRAMERATE:", 1.0f), 40.0f);
}

TEST(OverlayStyleMetrics, TheLabelStyleOfTheSkinHasItsMarginsAndTextColour)
{
    const OverlayGuiStyle label = OverlayStyleMetrics::MakeLabel();
    EXPECT_TRUE(label.wordWrap);
    EXPECT_EQ(label.margin.left, 4);
    EXPECT_EQ(label.margin.top, 2);
    EXPECT_EQ(label.normal.textColor, (OverlayColor{0.9f, 0.9f, 0.9f, 1.0f}));
    EXPECT_EQ(label.EffectiveFontSize(), 13);
    const OverlayGuiStyle plain;
    EXPECT_EQ(plain.normal.textColor, (OverlayColor{0, 0, 0, 1}));
    EXPECT_TRUE(plain.stretchWidth);
    EXPECT_FALSE(plain.stretchHeight);
}

std::shared_ptr<Gfx::Texture> WhitePixel()
{
    auto texture = std::make_shared<Gfx::Texture2D>(1, 1, Gfx::TextureFormat::RGBA8, false, false);
    return texture;
}

TEST(OverlayGuiFrames, AFrameRecordsItsCallsWithTheColourAndDepthOfTheirTime)
{
    OverlayGui gui;
    const auto texture = WhitePixel();
    OverlayGuiStyle style;
    style.fontSize = 15;
    style.normal.textColor = {0.5f, 1.0f, 1.0f, 1.0f};

    gui.BeginFrame();
    gui.depth = -950;
    gui.color = {0, 0, 0, 0.55f};
    gui.DrawTexture({1, 2, 3, 4}, texture);
    gui.DrawTexture({1, 2, 3, 4}, nullptr);  // draws nothing
    gui.color = {1, 0.5f, 1, 1};
    gui.Label({5, 6, 7, 8}, "CPU:", style);
    EXPECT_TRUE(gui.Drawn().empty()) << "the list is published only when the frame ends";
    gui.EndFrame();

    ASSERT_EQ(gui.Drawn().size(), 2u);
    const OverlayDrawItem& box = gui.Drawn()[0];
    EXPECT_EQ(box.kind, OverlayDrawItem::Kind::Texture);
    EXPECT_EQ(box.rect, (OverlayRect{1, 2, 3, 4}));
    EXPECT_EQ(box.depth, -950.0f);
    EXPECT_EQ(box.tint, (OverlayColor{0, 0, 0, 0.55f}));
    EXPECT_EQ(box.texture, texture);
    const OverlayDrawItem& label = gui.Drawn()[1];
    EXPECT_EQ(label.kind, OverlayDrawItem::Kind::Label);
    EXPECT_EQ(label.text, "CPU:");
    EXPECT_EQ(label.fontSize, 15);
    EXPECT_EQ(label.tint, (OverlayColor{0.5f, 0.5f, 1.0f, 1.0f}));
}

TEST(OverlayGuiFrames, EachFrameStartsEmptyWhiteAtDepthZeroAndCallsOutsideAFrameAreIgnored)
{
    OverlayGui gui;
    const auto texture = WhitePixel();
    gui.DrawTexture({0, 0, 1, 1}, texture);  // before any frame
    gui.BeginFrame();
    gui.color = {1, 0, 0, 1};
    gui.depth = 5;
    gui.DrawTexture({0, 0, 1, 1}, texture);
    gui.EndFrame();
    gui.DrawTexture({0, 0, 1, 1}, texture);  // after the frame
    ASSERT_EQ(gui.Drawn().size(), 1u);

    gui.BeginFrame();
    EXPECT_EQ(gui.color, (OverlayColor{1, 1, 1, 1}));
    EXPECT_EQ(gui.depth, 0.0f);
    EXPECT_EQ(gui.Drawn().size(), 1u) << "the previous frame stays drawn until this one ends";
    gui.EndFrame();
    EXPECT_TRUE(gui.Drawn().empty());
}

}  // namespace
