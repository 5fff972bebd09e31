// Script drawing as a headless player shows it: a movie whose frame actions draw into
// _root is played and its stage drawn through the display renderer on a real GL context,
// and pixels well inside or well outside each drawn figure are read back.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "base/gc/GcHeap.h"
#include "display/movieclip/MovieClip.h"
#include "gfx/Camera.h"
#include "gfx/gl/DrawCalls.h"  // GL::Clear, used by the blit fixture
#include "player/controller/SWFPlayer.h"
#include "player/runtime/SwfRuntime.h"
#include "tests/avm1/drawing/DrawingScript.h"
#include "tests/gfx/glblit/BlitFixture.h"
#include "tests/support/player/FixedWindowShell.h"
#include "tests/support/swfwriter/ActionAssembler.h"
#include "tests/support/swfwriter/SwfBuilder.h"

namespace Avm1DrawingTest {
namespace {

constexpr int32_t kStageWidth = 200;
constexpr int32_t kStageHeight = 150;
const Color32 PixelWhite{255, 255, 255, 255};
const Color32 PixelRed{255, 0, 0, 255};
const Color32 PixelBlue{0, 0, 255, 255};
const Color32 PixelGreen{0, 255, 0, 255};

// A white stage whose frames each run one block of the given action text.
std::vector<uint8_t> DrawingMovie(const std::vector<std::string>& frames) {
    TestSwf::SwfBuilder builder;
    builder.Version(8).FrameSizePixels(kStageWidth, kStageHeight).FrameRate(24);
    TestSwf::TagStream& tags = builder.Tags();
    tags.SetBackgroundColor(255, 255, 255);
    for (const std::string& actions : frames) {
        tags.DoAction(TestSwf::ActionAssembler::Assemble(actions));
        tags.ShowFrame();
    }
    tags.End();
    return builder.Build();
}

class Avm1DrawingPixels : public GlBlitTest::GlBlitFixture {
protected:
    void TearDown() override {
        if (player) {
            player->Deactivate();
            player->Teardown();
            GcHeap::Instance().RemoveRootCallback(rootCallback);
            shell.player = nullptr;
            player.reset();
            window.reset();
        }
        GlBlitFixture::TearDown();
    }

    bool Load(const std::vector<uint8_t>& swf) {
        player = std::make_unique<SWFPlayer>(nullptr, nullptr, std::vector<std::string>{});
        player->SetShell(&shell);
        shell.player = player.get();
        rootCallback = GcHeap::Instance().AddRootCallback([this](GcTracer& tracer) { player->TraceRoots(tracer); });
        player->LoadBytes(std::make_shared<const std::vector<uint8_t>>(swf), "drawing.swf");
        runtime = player->GetRuntime();
        if (!player->HasMovie() || runtime == nullptr || !player->camera || !player->presentation) return false;
        player->ConnectPresentation();
        window = GlBlitTest::MakeTarget(kStageWidth, kStageHeight);
        player->camera->targetTexture = window;
        runtime->fixedStep = true;
        return true;
    }

    // Runs the movie up to its frame-th frame (1-based) and draws the stage.
    void ShowFrame(int32_t frame) {
        for (int32_t update = 0; update < 4 * frame + 4 && runtime->frameCounter < frame; ++update)
            player->Update(1.0f / 24.0f);
        ASSERT_EQ(runtime->frameCounter, frame);
        player->InvalidatePresentation();
        player->camera->Render();
        EXPECT_EQ(GlTest::ReadGlError(), 0u);
        pixels = GlBlitTest::ReadAll(*window);  // bottom row first
    }

    Color32 At(int32_t x, int32_t y) const {
        return pixels.at(static_cast<size_t>(kStageHeight - 1 - y) * kStageWidth + static_cast<size_t>(x));
    }

    ::testing::AssertionResult PixelIs(int32_t x, int32_t y, Color32 expected, int tolerance = 2) const {
        if (GlBlitTest::Near(At(x, y), expected, tolerance)) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << GlBlitTest::Text(At(x, y))
                                             << ", expected " << GlBlitTest::Text(expected);
    }

    FixedWindowShell shell{kStageWidth, kStageHeight};
    std::unique_ptr<SWFPlayer> player;
    Core::SwfRuntime* runtime = nullptr;
    std::shared_ptr<Gfx::RenderTexture> window;
    std::vector<Color32> pixels;
    int32_t rootCallback = 0;
};

TEST_F(Avm1DrawingPixels, FillsCurvesGradientsAndStrokesAreDrawn) {
    const std::string actions =
        // A rectangle left open: endFill closes it.
        Call("beginFill", {"16711680"}) + Call("moveTo", {"10", "10"}) + Call("lineTo", {"90", "10"}) +
        Call("lineTo", {"90", "60"}) + Call("lineTo", {"10", "60"}) + Call("endFill", {}) +
        // The region between a chord at y = 10 and a curve down to y = 50.
        Call("beginFill", {"255"}) + Call("moveTo", {"110", "10"}) + Call("curveTo", {"150", "90", "190", "10"}) +
        Call("endFill", {}) +
        // Red to blue across 10..90.
        Call("beginGradientFill",
             {"\"linear\"", Array({"16711680", "255"}), Array({"100", "100"}), Array({"0", "255"}),
              Object({{"matrixType", "\"box\""}, {"w", "80"}, {"h", "50"}, {"r", "0"}, {"x", "10"}, {"y", "80"}})}) +
        Call("moveTo", {"10", "80"}) + Call("lineTo", {"90", "80"}) + Call("lineTo", {"90", "130"}) +
        Call("lineTo", {"10", "130"}) + Call("lineTo", {"10", "80"}) + Call("endFill", {}) +
        // A 4-pixel green line with a corner, without a fill.
        Call("lineStyle", {"4", "65280"}) + Call("moveTo", {"110", "100"}) + Call("lineTo", {"190", "100"}) +
        Call("lineTo", {"190", "140"});
    ASSERT_TRUE(Load(DrawingMovie({actions}))) << "the movie did not load into a player with a presentation";
    ShowFrame(1);

    EXPECT_TRUE(PixelIs(5, 5, PixelWhite));
    EXPECT_TRUE(PixelIs(50, 35, PixelRed));
    EXPECT_TRUE(PixelIs(88, 58, PixelRed));
    EXPECT_TRUE(PixelIs(50, 65, PixelWhite));

    EXPECT_TRUE(PixelIs(150, 40, PixelBlue)) << "inside the curve";
    EXPECT_TRUE(PixelIs(150, 56, PixelWhite)) << "below the curve's lowest point";
    EXPECT_TRUE(PixelIs(115, 40, PixelWhite)) << "outside the curve near its start";

    const Color32 left = At(12, 105), middle = At(50, 105), right = At(88, 105);
    EXPECT_GT(left.r, 230);
    EXPECT_LT(left.b, 25);
    EXPECT_GT(right.b, 230);
    EXPECT_LT(right.r, 25);
    EXPECT_NEAR(middle.r, 128, 20);
    EXPECT_NEAR(middle.b, 128, 20);
    EXPECT_LT(middle.g, 10);

    EXPECT_TRUE(PixelIs(150, 100, PixelGreen));
    EXPECT_TRUE(PixelIs(190, 120, PixelGreen));
    EXPECT_TRUE(PixelIs(150, 106, PixelWhite)) << "the line is 4 pixels wide";
    EXPECT_TRUE(PixelIs(150, 120, PixelWhite)) << "an open path without a fill is not filled";
}

TEST_F(Avm1DrawingPixels, HugeAndNaNCoordinatesAreHeldAtTheEdgeOfTheTwipRange) {
    const std::string actions =
        // A triangle out to (2^31, 2^31) twips: the stage's upper-right half.
        Call("beginFill", {"255"}) + Call("moveTo", {"0", "0"}) + Call("lineTo", {"1e20", "0"}) +
        Call("lineTo", {"1e20", "Infinity"}) + Call("endFill", {}) +
        // A NaN x is 0: a line along y = 140 out to the far edge.
        Call("lineStyle", {"2", "65280"}) + Call("moveTo", {"NaN", "140"}) + Call("lineTo", {"1e300", "140"}) +
        Call("curveTo", {"NaN", "-1e20", "-Infinity", "NaN"});
    ASSERT_TRUE(Load(DrawingMovie({actions})));
    ShowFrame(1);
    EXPECT_TRUE(PixelIs(150, 20, PixelBlue));
    EXPECT_TRUE(PixelIs(20, 100, PixelWhite));
    EXPECT_TRUE(PixelIs(100, 140, PixelGreen));
    EXPECT_TRUE(PixelIs(100, 130, PixelWhite));
}

TEST_F(Avm1DrawingPixels, ClearInALaterFrameRemovesWhatWasDrawn) {
    const std::string first = Call("beginFill", {"16711680"}) + Call("moveTo", {"0", "0"}) +
                              Call("lineTo", {"200", "0"}) + Call("lineTo", {"200", "150"}) +
                              Call("lineTo", {"0", "150"}) + Call("endFill", {});
    const std::string second = Call("clear", {}) + Call("beginFill", {"65280"}) + Call("moveTo", {"150", "100"}) +
                               Call("lineTo", {"190", "100"}) + Call("lineTo", {"190", "140"}) +
                               Call("lineTo", {"150", "140"}) + "Stop\n";
    ASSERT_TRUE(Load(DrawingMovie({first, second})));
    ShowFrame(1);
    EXPECT_TRUE(PixelIs(20, 20, PixelRed));
    EXPECT_TRUE(PixelIs(170, 120, PixelRed));
    ShowFrame(2);
    EXPECT_TRUE(PixelIs(20, 20, PixelWhite)) << "cleared";
    EXPECT_TRUE(PixelIs(170, 120, PixelGreen));
}

}  // namespace
}  // namespace Avm1DrawingTest
