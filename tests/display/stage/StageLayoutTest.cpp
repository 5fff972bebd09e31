#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tests/display/stage/StageTestObjects.h"

namespace {

constexpr double FrameW = 550, FrameH = 400;

// Restores the device scale that a test published.
struct DeviceScaleScope {
    explicit DeviceScaleScope(double value) { Stage::PublishDeviceScale(value, true); }
    ~DeviceScaleScope() { Stage::PublishDeviceScale(1.0, false); }
};

struct LayoutCase {
    int32_t mode;
    const char16_t* align;
    float windowW, windowH;
};

std::string Describe(const LayoutCase& c) {
    std::string align;
    for (const char16_t* p = c.align; *p; ++p) align += char(*p);
    return "mode " + std::to_string(c.mode) + " align '" + align + "' window " + std::to_string(int(c.windowW)) +
           "x" + std::to_string(int(c.windowH));
}

TEST(StageLayout, EveryModeAndAlignmentPlacesTheFrameAsItsRulesSay) {
    const int32_t modes[] = {Stage::ScaleShowAll, Stage::ScaleNoBorder, Stage::ScaleExactFit, Stage::ScaleNoScale};
    const char16_t* aligns[] = {u"", u"T", u"B", u"L", u"R", u"TL", u"TR", u"BL", u"BR"};
    // Larger, smaller, and of another aspect than the 550 x 400 frame.
    const float windows[][2] = {{1100, 600}, {300, 150}, {400, 800}};
    for (int32_t mode : modes) {
        for (const char16_t* align : aligns) {
            for (const auto& window : windows) {
                const LayoutCase c{mode, align, window[0], window[1]};
                SCOPED_TRACE(Describe(c));
                Stage* stage = MakeStage();
                stage->scaleMode = mode;
                stage->SetAlignFromString(align);
                stage->SetViewportSize(c.windowW, c.windowH);

                const DisplayRect& f = stage->frameRect;
                const DisplayPoint topLeft = stage->StageToWindow({double(f.xMin), double(f.yMin)});
                const DisplayPoint bottomRight = stage->StageToWindow({double(f.xMax), double(f.yMax)});
                const double shownW = bottomRight.x - topLeft.x, shownH = bottomRight.y - topLeft.y;

                // The scale rule, checked on the frame's picture in the window.
                const double tol = 1e-3;
                switch (mode) {
                case Stage::ScaleShowAll:
                    EXPECT_NEAR(shownW / FrameW, shownH / FrameH, tol);
                    EXPECT_LE(shownW, c.windowW + tol);
                    EXPECT_LE(shownH, c.windowH + tol);
                    EXPECT_TRUE(std::abs(shownW - c.windowW) < tol || std::abs(shownH - c.windowH) < tol);
                    break;
                case Stage::ScaleNoBorder:
                    EXPECT_NEAR(shownW / FrameW, shownH / FrameH, tol);
                    EXPECT_GE(shownW, c.windowW - tol);
                    EXPECT_GE(shownH, c.windowH - tol);
                    EXPECT_TRUE(std::abs(shownW - c.windowW) < tol || std::abs(shownH - c.windowH) < tol);
                    break;
                case Stage::ScaleExactFit:
                    EXPECT_NEAR(shownW, c.windowW, tol);
                    EXPECT_NEAR(shownH, c.windowH, tol);
                    break;
                case Stage::ScaleNoScale:
                    EXPECT_NEAR(shownW, FrameW, tol);
                    EXPECT_NEAR(shownH, FrameH, tol);
                    break;
                }

                // The alignment rule: the named edge touches the window's edge, else centred.
                const std::u16string a = align;
                if (a.find(u'L') != std::u16string::npos) EXPECT_NEAR(topLeft.x, 0, tol);
                else if (a.find(u'R') != std::u16string::npos) EXPECT_NEAR(bottomRight.x, c.windowW, tol);
                else EXPECT_NEAR((topLeft.x + bottomRight.x) / 2, c.windowW / 2, tol);
                if (a.find(u'T') != std::u16string::npos) EXPECT_NEAR(topLeft.y, 0, tol);
                else if (a.find(u'B') != std::u16string::npos) EXPECT_NEAR(bottomRight.y, c.windowH, tol);
                else EXPECT_NEAR((topLeft.y + bottomRight.y) / 2, c.windowH / 2, tol);

                // Round trips both ways.
                const DisplayPoint stagePoints[] = {{double(f.xMin), double(f.yMin)}, {1234, 5678}, {-300, 9000}};
                for (const DisplayPoint& p : stagePoints) {
                    const DisplayPoint back = stage->WindowToStage(stage->StageToWindow(p));
                    EXPECT_NEAR(back.x, p.x, 0.05);
                    EXPECT_NEAR(back.y, p.y, 0.05);
                }
                const DisplayPoint windowPoint{17.5, 33.25};
                const DisplayPoint again = stage->StageToWindow(stage->WindowToStage(windowPoint));
                EXPECT_NEAR(again.x, windowPoint.x, 1e-3);
                EXPECT_NEAR(again.y, windowPoint.y, 1e-3);
            }
        }
    }
}

TEST(StageLayout, MatchesTheWorkedFiguresForA550By400MovieInAn1100By600Window) {
    struct Expected {
        int32_t mode;
        const char16_t* align;
        float scaleX, scaleY, offsetX, offsetY;
    } cases[] = {
        {Stage::ScaleShowAll, u"", 1.5f, 1.5f, 137.5f, 0},
        {Stage::ScaleNoBorder, u"", 2, 2, 0, -100},
        {Stage::ScaleExactFit, u"", 2, 1.5f, 0, 0},
        {Stage::ScaleNoScale, u"", 1, 1, 275, 100},
        {Stage::ScaleNoScale, u"LT", 1, 1, 0, 0},
        {Stage::ScaleNoScale, u"RB", 1, 1, 550, 200},
        {Stage::ScaleNoScale, u"LTRB", 1, 1, 0, 0},  // left and top win
    };
    for (const Expected& e : cases) {
        SCOPED_TRACE(e.mode);
        Stage* stage = MakeStage();
        stage->scaleMode = e.mode;
        stage->SetAlignFromString(e.align);
        stage->SetViewportSize(1100, 600);
        EXPECT_FLOAT_EQ(stage->scaleX, e.scaleX);
        EXPECT_FLOAT_EQ(stage->scaleY, e.scaleY);
        EXPECT_FLOAT_EQ(stage->offsetX, e.offsetX);
        EXPECT_FLOAT_EQ(stage->offsetY, e.offsetY);
    }
}

TEST(StageLayout, DeviceScaleGivesWindowPixelsPerStagePixel) {
    DeviceScaleScope scope(2.0);
    Stage* stage = MakeStage();
    stage->SetViewportSize(1100, 600);
    // 550 x 300 logical pixels: show all at 0.75, times the device scale.
    EXPECT_FLOAT_EQ(stage->scaleX, 1.5f);
    EXPECT_FLOAT_EQ(stage->scaleY, 1.5f);
    EXPECT_FLOAT_EQ(stage->offsetX, 137.5f);
    EXPECT_FLOAT_EQ(stage->offsetY, 0);

    stage->scaleMode = Stage::ScaleNoScale;
    stage->SetViewportSize(1101, 600);
    EXPECT_FLOAT_EQ(stage->scaleX, 2.0f);
    // Window size over the device scale, to the nearest integer with ties to even.
    EXPECT_FLOAT_EQ(stage->GetWidth(), 550);
    EXPECT_FLOAT_EQ(stage->GetHeight(), 300);
}

TEST(StageLayout, InvalidDeviceScalesReadAsOne) {
    const std::pair<double, bool> cases[] = {{2.0, false}, {0.0, true}, {-3.0, true}, {NAN, true}};
    for (const auto& [value, valid] : cases) {
        Stage::PublishDeviceScale(value, valid);
        EXPECT_EQ(Stage::DeviceScale(), 1.0) << value << " " << valid;
    }
    Stage::PublishDeviceScale(1.0, false);
}

TEST(StageLayout, OverrideForcesCentringAndTurnsNoBorderIntoShowAll) {
    Stage* stage = MakeStage();
    stage->SetAlignFromString(u"LT");
    stage->scaleMode = stage->overrideScaleMode = Stage::ScaleNoBorder;
    stage->overrideActive = 1;
    stage->SetViewportSize(1100, 600);
    EXPECT_FLOAT_EQ(stage->scaleX, 1.5f);
    EXPECT_FLOAT_EQ(stage->offsetX, 137.5f);
    EXPECT_FLOAT_EQ(stage->offsetY, 0);
    // The frame size is reported, not the window's, under an override.
    stage->scaleMode = stage->overrideScaleMode = Stage::ScaleNoScale;
    EXPECT_FLOAT_EQ(stage->GetWidth(), 550);
}

TEST(StageLayout, AlignOnlyWhenNoScaleIgnoresAlignmentInOtherModes) {
    Stage* stage = MakeStage();
    stage->alignOnlyWhenNoScale = 1;
    stage->SetAlignFromString(u"TL");
    EXPECT_EQ(stage->alignFlags, 0);
    EXPECT_EQ(stage->alignLetterFlags, Stage::AlignLeft | Stage::AlignTop);
    stage->SetViewportSize(1100, 600);
    EXPECT_FLOAT_EQ(stage->offsetX, 137.5f);
    stage->scaleMode = Stage::ScaleNoScale;
    stage->UpdateLayout();
    EXPECT_FLOAT_EQ(stage->offsetX, 0);
    EXPECT_FLOAT_EQ(stage->offsetY, 0);
}

TEST(StageLayout, AlignmentTextAndValuesGiveTheirBits) {
    Stage* stage = MakeStage();
    stage->SetAlignFromString(u"tlrb");
    EXPECT_EQ(stage->alignLetterFlags, 15);
    EXPECT_EQ(stage->alignFlags, 15);
    EXPECT_EQ(stage->alignValue, 5);
    EXPECT_EQ(stage->GetAlignString(), u"LTRB");

    const struct {
        const char16_t* text;
        int32_t value;
    } texts[] = {{u"", 0}, {u"T", 1}, {u"b", 2}, {u"L", 3}, {u"R", 4}, {u"TL", 5}, {u"RT", 6},
                 {u"BL", 7}, {u"BR", 8}, {u"xyz", 0}, {u"TB", 1}, {u"LR", 3}, {u"TRB", 6}};
    for (const auto& t : texts) {
        stage->SetAlignFromString(t.text);
        EXPECT_EQ(stage->alignValue, t.value) << t.value;
    }

    const struct {
        int32_t value;
        uint8_t bits;
        const char16_t* text;
    } values[] = {{0, 0, u""}, {1, 2, u"T"}, {2, 8, u"B"}, {3, 1, u"L"}, {4, 4, u"R"}, {5, 3, u"LT"},
                  {6, 6, u"TR"}, {7, 9, u"LB"}, {8, 12, u"RB"}, {9, 0, u""}, {-1, 0, u""}};
    for (const auto& v : values) {
        stage->SetAlign(v.value);
        EXPECT_EQ(stage->alignValue, v.value);
        EXPECT_EQ(stage->alignFlags, v.bits) << v.value;
        EXPECT_EQ(stage->GetAlignString(), v.text) << v.value;
    }
    stage->alignOnlyWhenNoScale = 1;
    stage->SetAlign(8);
    EXPECT_EQ(stage->alignFlags, 0);
    EXPECT_EQ(stage->alignLetterFlags, 12);
}

TEST(StageLayout, ScaleModeTextIsReadWithoutRegardToCase) {
    EXPECT_EQ(Stage::ScaleModeFromString(u"noBorder"), Stage::ScaleNoBorder);
    EXPECT_EQ(Stage::ScaleModeFromString(u"EXACTFIT"), Stage::ScaleExactFit);
    EXPECT_EQ(Stage::ScaleModeFromString(u"noScale"), Stage::ScaleNoScale);
    EXPECT_EQ(Stage::ScaleModeFromString(u"showAll"), Stage::ScaleShowAll);
    EXPECT_EQ(Stage::ScaleModeFromString(u"no scale"), Stage::ScaleShowAll);
    Stage* stage = MakeStage();
    stage->SetViewportSize(1100, 600);
    stage->SetScaleModeFromString(u"NoScale");
    EXPECT_EQ(stage->scaleMode, Stage::ScaleNoScale);
    EXPECT_FLOAT_EQ(stage->scaleX, 1);
}

TEST(StageLayout, SizeComesFromTheViewportOrTheFrameAndBadViewportsAreIgnored) {
    Stage* stage = MakeStage();
    EXPECT_FLOAT_EQ(stage->GetSize().width, 550);
    EXPECT_FLOAT_EQ(stage->GetSize().height, 400);
    const float bad[][2] = {{0, 100}, {100, -1}, {NAN, 100}, {100, INFINITY}};
    for (const auto& b : bad) stage->SetViewportSize(b[0], b[1]);
    EXPECT_EQ(stage->hasViewport, 0);
    stage->SetViewportSize(800, 600);
    EXPECT_FLOAT_EQ(stage->GetSize().width, 800);
    EXPECT_FLOAT_EQ(stage->GetSize().height, 600);

    Stage* inverted = MakeStage({100, 0, 0, 100});
    EXPECT_FLOAT_EQ(inverted->GetSize().width, 1);
    EXPECT_FLOAT_EQ(inverted->GetSize().height, 1);
    EXPECT_FLOAT_EQ(inverted->GetWidth(), 0);
    // A degenerate frame still lays out to finite values.
    inverted->SetViewportSize(300, 200);
    EXPECT_TRUE(std::isfinite(inverted->scaleX) && std::isfinite(inverted->offsetX));
}

TEST(StageLayout, ResizeListenersFireOnlyForLaterSizeChangesInNoScaleMode) {
    Stage* stage = MakeStage();
    int fired = 0;
    stage->resizeListeners.Add([&] { ++fired; });
    stage->scaleMode = Stage::ScaleNoScale;
    stage->SetViewportSize(800, 600);
    EXPECT_EQ(fired, 0);  // the first layout only records the size
    stage->SetViewportSize(800, 600);
    EXPECT_EQ(fired, 0);
    stage->SetViewportSize(801, 600);
    EXPECT_EQ(fired, 1);

    stage->overrideActive = 1;
    stage->overrideScaleMode = Stage::ScaleNoScale;
    stage->SetViewportSize(900, 600);
    EXPECT_EQ(fired, 1);

    Stage* showAll = MakeStage();
    showAll->resizeListeners.Add([&] { ++fired; });
    showAll->SetViewportSize(800, 600);
    showAll->SetViewportSize(1000, 700);
    EXPECT_EQ(fired, 1);
}

TEST(StageLayout, ZoomIsClampedAndNeverLeavesAGapAtTheWindowEdges) {
    Stage* stage = MakeStage();
    stage->SetViewportSize(1100, 600);
    const DisplayPoint centre = stage->WindowToStage({550, 300});
    stage->ZoomAt(0.5f, centre, {550, 300});
    EXPECT_EQ(stage->zoom, 1.0f);
    stage->ZoomAt(NAN, centre, {550, 300});
    EXPECT_EQ(stage->zoom, 1.0f);
    stage->ZoomAt(100, centre, {550, 300});
    EXPECT_EQ(stage->zoom, 64.0f);

    const float factors[] = {1.5f, 2, 4, 64};
    const DisplayPoint pans[] = {{0, 0}, {550, 300}, {1100, 600}, {-5000, 9000}};
    const DisplayRect& f = stage->frameRect;
    for (float factor : factors) {
        for (const DisplayPoint& pan : pans) {
            for (const DisplayPoint& target : {DisplayPoint{double(f.xMin), double(f.yMin)}, centre,
                                               DisplayPoint{double(f.xMax), double(f.yMax)}}) {
                stage->ZoomAt(factor, target, pan);
                EXPECT_FLOAT_EQ(stage->scaleX, 1.5f * factor);
                const DisplayPoint tl = stage->StageToWindow({double(f.xMin), double(f.yMin)});
                const DisplayPoint br = stage->StageToWindow({double(f.xMax), double(f.yMax)});
                const double cw = br.x - tl.x, ch = br.y - tl.y;
                if (cw > 1100) {
                    EXPECT_LE(tl.x, 1e-3);
                    EXPECT_GE(br.x, 1100 - 1e-3);
                } else {
                    EXPECT_NEAR(tl.x + br.x, 1100, 1e-3);
                }
                if (ch > 600) {
                    EXPECT_LE(tl.y, 1e-3);
                    EXPECT_GE(br.y, 600 - 1e-3);
                } else {
                    EXPECT_NEAR(tl.y + br.y, 600, 1e-3);
                }
            }
        }
    }
    // Where nothing needs clamping, the zoom point lands on the pan point.
    stage->ZoomAt(4, centre, {550, 300});
    const DisplayPoint shown = stage->StageToWindow(centre);
    EXPECT_NEAR(shown.x, 550, 1e-2);
    EXPECT_NEAR(shown.y, 300, 1e-2);
}

TEST(StageLayout, VisibleBoundsCoverTheWindowIncludingBars) {
    Stage* stage = MakeStage();
    stage->SetViewportSize(1100, 600);
    const DisplayRect visible = stage->GetVisibleBounds();
    const DisplayRect& f = stage->frameRect;
    EXPECT_LT(visible.xMin, f.xMin);
    EXPECT_GT(visible.xMax, f.xMax);
    EXPECT_EQ(visible.yMin, f.yMin);
    EXPECT_EQ(visible.yMax, f.yMax);
    // The bars are 137.5 window pixels, 91.67 stage pixels, on each side.
    EXPECT_EQ(visible.xMin, int32_t(std::floor(100 - 137.5 / 1.5 * 20)));
    EXPECT_EQ(stage->GetBounds(), visible);

    // A vanishing scale is read as 1e-6 and saturates to the out-of-range edge.
    stage->scaleX = 0;
    EXPECT_EQ(stage->GetVisibleBounds().xMax, -2147483647 - 1);
}

TEST(StageLayout, BitmapLimitsDependOnTheObjectsMovieVersion) {
    Stage* stage = MakeStage();
    StageTestLeaf* leaf = GcNew<StageTestLeaf>();
    EXPECT_TRUE(stage->FitsBitmapLimits(leaf, 8190, 2048));
    EXPECT_FALSE(stage->FitsBitmapLimits(leaf, 8190.5, 10));  // up to a whole pixel
    EXPECT_FALSE(stage->FitsBitmapLimits(leaf, 4096, 4096));  // area
    EXPECT_TRUE(stage->FitsBitmapLimits(leaf, 8190.02, 10));  // rounds to whole twips first
    EXPECT_FALSE(stage->FitsBitmapLimits(leaf, NAN, 10));

    int32_t version = 9;
    stage->objectVersionQuery = [&](DisplayObject&) { return version; };
    EXPECT_TRUE(stage->FitsBitmapLimits(leaf, 2879, 2879));
    EXPECT_FALSE(stage->FitsBitmapLimits(leaf, 2880, 10));
    version = 10;
    EXPECT_TRUE(stage->FitsBitmapLimits(leaf, 2880, 10));
}

TEST(StageLayout, RenderRequestIsTakenOnce) {
    Stage* stage = MakeStage();
    EXPECT_FALSE(stage->TakeRenderRequest());
    stage->renderRequested = 1;
    EXPECT_TRUE(stage->TakeRenderRequest());
    EXPECT_FALSE(stage->TakeRenderRequest());
}

}  // namespace
