#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/gc/GcHeap.h"
#include "display/stage/Stage.h"
#include "gfx/CommandBuffer.h"
#include "gfx/Graphics.h"
#include "render/renderer/SwfRendererBase.h"
#include "tests/gfx/glvector/VectorFixture.h"

namespace {

using namespace Rendering;

class StageRenderer : public SwfRendererBase {
public:
    StageRenderer() : SwfRendererBase(nullptr) {}
};

constexpr int32_t kWindowWidth = 64;
constexpr int32_t kWindowHeight = 36;
const Color32 kBorder{10, 20, 30, 255};
const Color32 kMovie{200, 40, 40, 255};
const Color32 kClear{255, 255, 255, 255};

class Letterbox : public GlVectorTest::VectorFixture {
protected:
    // A 40 x 30 pixel movie frame in a 64 x 36 window under the scale-mode override.
    Stage* MakeStage(int32_t mode, bool forced = true, int32_t originX = 0)
    {
        auto* stage = GcNew<Stage>();
        stage->frameRect = {originX * 20, (originX + 40) * 20, 0, 30 * 20};
        stage->hasViewport = 1;
        stage->viewportWidth = kWindowWidth;
        stage->viewportHeight = kWindowHeight;
        stage->scaleMode = mode;
        stage->overrideActive = forced ? 1 : 0;
        stage->overrideScaleMode = mode;
        stage->borderColor = {kBorder.r, kBorder.g, kBorder.b, 255};
        stage->UpdateLayout();
        return stage;
    }

    // The movie frame filled with one colour under the stage matrix, then the bars.
    std::vector<Color32> DrawStage(const Stage& stage)
    {
        MakeCanvas(kWindowWidth, kWindowHeight, kClear, true);
        StageRenderer renderer;
        Gfx::CommandBuffer commands;
        Matrix4x4 stageMatrix = Matrix4x4::Translation(stage.offsetX, stage.offsetY, 0);
        stageMatrix = Matrix4x4::Multiply(stageMatrix, Matrix4x4::Scale(stage.scaleX, stage.scaleY, 1));
        const uint32_t movie = SwfPackRgba(kMovie.r, kMovie.g, kMovie.b, kMovie.a);
        renderer.DrawSolidRect(commands, stageMatrix, {0, 0, 40, 30}, movie, {}, 0, StencilMode::Content, 0);
        renderer.DrawLetterbox(commands, stage);
        Gfx::Graphics::ExecuteCommandBuffer(commands);
        return Read();
    }
};

TEST_F(Letterbox, EachScaleModePlacesTheMovieAndOnlyShowAllAndNoScaleDrawBars)
{
    struct Case {
        const char* name;
        int32_t mode;
        bool forced;
        // The movie's pixel rectangle in the window (right and bottom exclusive).
        int32_t left, top, right, bottom;
        bool bars;
    } cases[] = {
        // showAll: scale 1.2 (36 / 30), 48 pixels wide, centred: bars left and right.
        {"showAll", Stage::ScaleShowAll, true, 8, 0, 56, 36, true},
        // noScale: 40 x 30 centred: bars on all four sides.
        {"noScale", Stage::ScaleNoScale, true, 12, 3, 52, 33, true},
        // exactFit stretches over the whole window.
        {"exactFit", Stage::ScaleExactFit, true, 0, 0, 64, 36, false},
        // noBorder forced by the player lays out as showAll but draws no bars; set
        // by the movie it covers the window and crops.
        {"forced noBorder", Stage::ScaleNoBorder, true, 8, 0, 56, 36, false},
        {"movie's noBorder", Stage::ScaleNoBorder, false, 0, 0, 64, 36, false},
    };
    for (const Case& c : cases) {
        const std::vector<Color32> pixels = DrawStage(*MakeStage(c.mode, c.forced));
        for (int32_t y = 0; y < kWindowHeight; ++y) {
            for (int32_t x = 0; x < kWindowWidth; ++x) {
                const bool inside = x >= c.left && x < c.right && y >= c.top && y < c.bottom;
                const Color32 want = inside ? kMovie : (c.bars ? kBorder : kClear);
                const Color32 got = At(pixels, x, y);
                ASSERT_EQ(got, want) << c.name << " at (" << x << ", " << y << ")";
            }
        }
    }
}

TEST_F(Letterbox, BarsAreLeftOutWhenSwitchedOffOrWithoutTheOverride)
{
    Stage* stage = MakeStage(Stage::ScaleShowAll);
    stage->letterboxOff = 1;
    std::vector<Color32> pixels = DrawStage(*stage);
    EXPECT_EQ(At(pixels, 2, 18), kClear);
    EXPECT_EQ(At(pixels, 30, 18), kMovie);

    stage->letterboxOff = 0;
    stage->overrideActive = 0;
    pixels = DrawStage(*stage);
    EXPECT_EQ(At(pixels, 2, 18), kClear);
}

TEST_F(Letterbox, BarsFollowTheFrameWhenItsOriginIsNotZero)
{
    // A frame from x = 5 to 45 pixels still shows at 8..56 under showAll.
    const std::vector<Color32> pixels = DrawStage(*MakeStage(Stage::ScaleShowAll, true, 5));
    for (int32_t x = 0; x < kWindowWidth; ++x) {
        const Color32 want = x >= 8 && x < 56 ? kMovie : kBorder;
        ASSERT_EQ(At(pixels, x, 18), want) << "at x " << x;
    }
}

}  // namespace
