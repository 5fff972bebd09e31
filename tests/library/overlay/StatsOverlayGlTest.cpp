// The statistics overlay's box drawn on a real GL context and read back.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "gfx/Color32.h"
#include "gfx/RenderTexture.h"
#include "gfx/gl/DrawCalls.h"
#include "gfx/gl/GlGraphics.h"
#include "gfx/gl/GlStateCache.h"
#include "gfx/gl/RenderTargets.h"
#include "library/overlay/StatsOverlay.h"
#include "tests/support/gl/GlTestContext.h"

namespace {

namespace Gl = Gfx::OpenGl;

class StatsOverlayGlTest : public GlTest::GlContextTest {
protected:
    void TearDown() override
    {
        if (GlTest::EnsureContext() && !IsSkipped()) {
            Gl::Graphics::SetRenderTarget(nullptr);
            Gl::GL::InvalidateState();
        }
        GlContextTest::TearDown();
    }
};

TEST_F(StatsOverlayGlTest, TheBoxDarkensItsCornerOfTheGamePicture)
{
    if (!Gl::GraphicsDeviceInfo::Get().IsStarted()) Gl::Graphics::Initialize();
    constexpr int32_t Width = 240;
    constexpr int32_t Height = 120;
    auto target = std::make_shared<Gfx::RenderTexture>(Width, Height, 0);
    ASSERT_TRUE(target->Create());
    Gl::Graphics::SetRenderTarget(target.get());
    Gl::GL::Clear(Gl::ClearColor, Gfx::Color{1, 1, 1, 1}, 1.0f, 0);

    StatsOverlay overlay;
    overlay.gpuTiming = {};
    overlay.enabled = true;
    overlay.inputs.dpi = 96;
    overlay.inputs.screenHeight = Height;
    overlay.Draw(true);
    OverlayGui::RenderAll(Width, Height);
    const StatsOverlay::Layout& box = overlay.LastLayout();
    ASSERT_EQ(box.boxX, 8.0f);
    ASSERT_EQ(box.boxY, 8.0f);

    std::vector<Color32> pixels(static_cast<size_t>(Width) * Height);
    ASSERT_TRUE(target->ReadPixels(0, 0, Width, Height, reinterpret_cast<uint8_t*>(pixels.data())));
    const auto at = [&](float x, float y) { return pixels[static_cast<size_t>(Height - 1 - static_cast<int>(y)) * Width + static_cast<int>(x)]; };
    // White under black at 0.55: 255 x 0.45.
    for (const auto& [x, y] : std::vector<std::pair<float, float>>{
             {box.boxX, box.boxY}, {box.boxX + box.boxWidth - 1, box.boxY + box.boxHeight - 1}, {60, 40}}) {
        const Color32 c = at(x, y);
        EXPECT_NEAR(c.r, 115, 2) << x << ", " << y;
        EXPECT_NEAR(c.g, 115, 2);
        EXPECT_NEAR(c.b, 115, 2);
    }
    for (const auto& [x, y] : std::vector<std::pair<float, float>>{
             {box.boxX - 1, box.boxY}, {box.boxX + box.boxWidth, box.boxY}, {box.boxX, box.boxY + box.boxHeight}, {230, 110}}) {
        EXPECT_EQ(at(x, y).r, 255) << x << ", " << y;
    }
    overlay.Shutdown();
}

}  // namespace
