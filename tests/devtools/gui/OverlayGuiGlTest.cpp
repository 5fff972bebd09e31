// Overlay lists drawn on a real GL context into a render texture and read back:
// placement in window pixels (y down), the tint with blending, texture orientation
// and back-to-front order by depth.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "devtools/OverlayGui.h"
#include "gfx/Color32.h"
#include "gfx/RenderTexture.h"
#include "gfx/Texture.h"
#include "gfx/gl/DrawCalls.h"
#include "gfx/gl/GlGraphics.h"
#include "gfx/gl/GlStateCache.h"
#include "gfx/gl/RenderTargets.h"
#include "tests/support/gl/GlTestContext.h"

namespace {

namespace Gl = Gfx::OpenGl;

constexpr int32_t Width = 40;
constexpr int32_t Height = 30;

class OverlayGuiGlTest : public GlTest::GlContextTest {
protected:
    void SetUp() override
    {
        GlContextTest::SetUp();
        if (IsSkipped()) return;
        if (!Gl::GraphicsDeviceInfo::Get().IsStarted()) Gl::Graphics::Initialize();
        target = std::make_shared<Gfx::RenderTexture>(Width, Height, 0);
        ASSERT_TRUE(target->Create());
        Gl::Graphics::SetRenderTarget(target.get());
        Gl::GL::Clear(Gl::ClearColor, Gfx::Color{1, 1, 1, 1}, 1.0f, 0);
    }
    void TearDown() override
    {
        if (GlTest::EnsureContext() && !IsSkipped()) {
            Gl::Graphics::SetRenderTarget(nullptr);
            Gl::GL::InvalidateState();
        }
        GlContextTest::TearDown();
    }

    // Pixel at window column x, row y counted from the top.
    Color32 At(int32_t x, int32_t y)
    {
        if (pixels.empty()) {
            pixels.resize(static_cast<size_t>(Width) * Height);
            EXPECT_TRUE(target->ReadPixels(0, 0, Width, Height, reinterpret_cast<uint8_t*>(pixels.data())));
        }
        return pixels[static_cast<size_t>(Height - 1 - y) * Width + x];  // read bottom row first
    }

    static std::shared_ptr<Gfx::Texture2D> Solid(Color32 colour)
    {
        auto texture = std::make_shared<Gfx::Texture2D>(1, 1, Gfx::TextureFormat::RGBA8, false, false);
        texture->SetPixel32(0, 0, colour);
        texture->Apply(false);
        return texture;
    }

    static void ExpectNear(Color32 got, Color32 want, const char* where)
    {
        const auto close = [](int a, int b) { return a - b <= 2 && b - a <= 2; };
        EXPECT_TRUE(close(got.r, want.r) && close(got.g, want.g) && close(got.b, want.b))
            << where << ": (" << int(got.r) << ", " << int(got.g) << ", " << int(got.b) << ") instead of ("
            << int(want.r) << ", " << int(want.g) << ", " << int(want.b) << ")";
    }

    std::shared_ptr<Gfx::RenderTexture> target;
    std::vector<Color32> pixels;
};

TEST_F(OverlayGuiGlTest, ATintedRectangleDarkensExactlyItsPixelsCountedFromTheTop)
{
    OverlayGui gui;
    gui.BeginFrame();
    gui.color = {0, 0, 0, 0.5f};
    gui.DrawTexture({4, 2, 10, 6}, Solid(Color32{255, 255, 255, 255}));
    gui.EndFrame();
    OverlayGui::RenderAll(Width, Height);

    ExpectNear(At(4, 2), Color32{128, 128, 128, 255}, "top-left corner");
    ExpectNear(At(13, 7), Color32{128, 128, 128, 255}, "bottom-right corner");
    ExpectNear(At(3, 2), Color32{255, 255, 255, 255}, "left of it");
    ExpectNear(At(14, 7), Color32{255, 255, 255, 255}, "right of it");
    ExpectNear(At(4, 1), Color32{255, 255, 255, 255}, "above it");
    ExpectNear(At(4, 8), Color32{255, 255, 255, 255}, "below it");
}

TEST_F(OverlayGuiGlTest, TheTexturesTopRowIsDrawnAtTheTop)
{
    auto texture = std::make_shared<Gfx::Texture2D>(1, 2, Gfx::TextureFormat::RGBA8, false, false);
    texture->SetPixel32(0, 0, Color32{0, 0, 255, 255});  // row 0 is the bottom row
    texture->SetPixel32(0, 1, Color32{255, 0, 0, 255});
    texture->Apply(false);
    texture->SetFilterMode(Gfx::FilterMode::Point);
    OverlayGui gui;
    gui.BeginFrame();
    gui.DrawTexture({0, 0, 8, 20}, texture);
    gui.EndFrame();
    OverlayGui::RenderAll(Width, Height);

    ExpectNear(At(3, 2), Color32{255, 0, 0, 255}, "upper half");
    ExpectNear(At(3, 17), Color32{0, 0, 255, 255}, "lower half");
}

TEST_F(OverlayGuiGlTest, LowerDepthsAreDrawnInFrontWhateverTheCallOrder)
{
    OverlayGui front;
    OverlayGui back;
    front.BeginFrame();
    front.depth = -950;
    front.DrawTexture({0, 0, 10, 10}, Solid(Color32{255, 0, 0, 255}));
    front.EndFrame();
    back.BeginFrame();
    back.depth = 0;
    back.DrawTexture({5, 5, 10, 10}, Solid(Color32{0, 255, 0, 255}));
    back.EndFrame();
    OverlayGui::RenderAll(Width, Height);

    ExpectNear(At(7, 7), Color32{255, 0, 0, 255}, "overlap");
    ExpectNear(At(12, 12), Color32{0, 255, 0, 255}, "back only");
}

TEST_F(OverlayGuiGlTest, LabelsDrawNoGlyphsAndAnEmptyFrameDrawsNothing)
{
    OverlayGui gui;
    gui.BeginFrame();
    gui.Label({0, 0, 30, 20}, "FRAMERATE:", OverlayGuiStyle{});
    gui.EndFrame();
    OverlayGui::RenderAll(Width, Height);
    for (int32_t y = 0; y < Height; y += 3)
        for (int32_t x = 0; x < Width; x += 3) ExpectNear(At(x, y), Color32{255, 255, 255, 255}, "untouched");
}

}  // namespace
