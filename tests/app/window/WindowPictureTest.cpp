// The application on a real GL context: a writer-made movie named by "-swf" is loaded,
// run for a few frames and drawn into the window, whose pixels are read back.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/VorbelinApp.h"
#include "display/stage/Stage.h"
#include "gfx/Color32.h"
#include "gfx/RenderTexture.h"
#include "gfx/gl/GlFunctions.h"
#include "gfx/gl/GlStateCache.h"
#include "base/prefs/PlayerPrefs.h"
#include "host/Event.h"
#include "library/overlay/StatsOverlay.h"
#include "player/controller/SWFPlayer.h"
#include "tests/app/application/AppFixtures.h"
#include "tests/support/fixtures/CollectAtExit.h"
#include "tests/support/gl/GlTestContext.h"

namespace {

using namespace AppTest;

// The test context's window.
constexpr int32_t kWidth = 64;
constexpr int32_t kHeight = 48;

struct Rgb {
    int r, g, b;
};

bool Near(const Color32& got, Rgb want, int tolerance = 3) {
    auto close = [tolerance](int a, int b) { return a - b <= tolerance && b - a <= tolerance; };
    return close(got.r, want.r) && close(got.g, want.g) && close(got.b, want.b);
}

std::string Text(const Color32& c) {
    return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ")";
}

// The window's pixels, bottom row first.
std::vector<Color32> ReadWindow() {
    using namespace Gfx::OpenGl;
    std::vector<Color32> pixels(static_cast<size_t>(kWidth) * kHeight);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    // The picture a present would show is the back buffer.
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    GL::InvalidateState();
    return pixels;
}

// Whether glClearBufferfv reaches the window on this context: Mesa's llvmpipe ignores it
// on the single-buffered surface of SDL's offscreen driver (glClear still works there).
bool ClearBufferReachesWindow() {
    using namespace Gfx::OpenGl;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    const GLfloat green[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    glClearBufferfv(GL_COLOR, 0, green);
    uint8_t pixel[4] = {};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    GL::InvalidateState();
    return pixel[1] == 255 && pixel[2] == 0;
}

// A pixel counted from the window's top-left corner.
Color32 At(const std::vector<Color32>& pixels, int32_t x, int32_t yFromTop) {
    return pixels[static_cast<size_t>(kHeight - 1 - yFromTop) * kWidth + x];
}

class WindowPicture : public GlTest::GlContextTest {
protected:
    void SetUp() override {
        GlContextTest::SetUp();
        if (IsSkipped()) return;
        host.width = kWidth;
        host.height = kHeight;
    }
    void TearDown() override {
        if (app) {
            app->Shutdown();
            app.reset();
        }
        GlContextTest::TearDown();
    }
    void RunFrames(int count) {
        for (int i = 0; i < count; ++i) {
            host.time += 1.0 / 30.0;
            app->Frame();
            app->AfterPresent();
        }
    }

    FakeHost host;
    std::unique_ptr<VorbelinApp> app;
};

TEST_F(WindowPicture, TheMovieIsDrawnIntoTheWholeWindow) {
    // Same aspect as the window, so the stage fills it exactly at a tenth of its size:
    // the red quarter covers 32 x 24 window pixels at the top left.
    TempFile movie(QuarterMovie(640, 480, 24));
    app = std::make_unique<VorbelinApp>();
    ASSERT_TRUE(app->Initialize(host, {"-swf", movie.Path()}));
    ASSERT_TRUE(app->HasGraphics());
    RunFrames(3);
    ASSERT_TRUE(app->Player()->HasMovie());

    const std::vector<Color32> pixels = ReadWindow();
    const Rgb red{255, 0, 0}, background{10, 20, 30};
    const struct {
        int32_t x, y;
        Rgb want;
    } probes[] = {{2, 2, red},         {16, 12, red},        {29, 21, red},       {35, 2, background},
                  {61, 12, background}, {2, 27, background}, {16, 45, background}, {61, 45, background}};
    for (const auto& p : probes) {
        const Color32 got = At(pixels, p.x, p.y);
        EXPECT_TRUE(Near(got, p.want)) << "pixel (" << p.x << ", " << p.y << ") from the top left is " << Text(got);
    }
}

// A square movie in a 64 x 48 window: shown at 48 x 48 from x = 8 to 56, black beside it;
// its red quarter covers x 8 to 32, y 0 to 24.
class CentredStage : public WindowPicture {
protected:
    std::vector<Color32> Draw() {
        TempFile movie(QuarterMovie(480, 480, 24));
        app = std::make_unique<VorbelinApp>();
        EXPECT_TRUE(app->Initialize(host, {"-swf", movie.Path()}));
        RunFrames(3);
        return ReadWindow();
    }
    void Expect(const std::vector<Color32>& pixels, int32_t x, int32_t y, Rgb want) {
        const Color32 got = At(pixels, x, y);
        EXPECT_TRUE(Near(got, want)) << "pixel (" << x << ", " << y << ") from the top left is " << Text(got);
    }
};

TEST_F(CentredStage, AWiderWindowShowsTheWholeStageBetweenBlackBars) {
    const std::vector<Color32> pixels = Draw();
    const Rgb black{0, 0, 0}, background{10, 20, 30};
    Expect(pixels, 3, 10, black);
    Expect(pixels, 60, 40, black);
    Expect(pixels, 36, 3, background);
    Expect(pixels, 11, 28, background);
    Expect(pixels, 52, 44, background);
}

TEST_F(CentredStage, TheStagesShapesAreDrawnBesideTheBars) {
    const std::vector<Color32> pixels = Draw();
    const Rgb red{255, 0, 0};
    Expect(pixels, 11, 3, red);
    Expect(pixels, 29, 20, red);
}

TEST_F(WindowPicture, AResizedWindowLaysTheStageOutAgain) {
    TempFile movie(QuarterMovie(640, 480, 24));
    app = std::make_unique<VorbelinApp>();
    ASSERT_TRUE(app->Initialize(host, {"-swf", movie.Path()}));
    RunFrames(2);
    Stage* stage = app->Player()->GetStage();
    ASSERT_NE(stage, nullptr);
    EXPECT_EQ(stage->viewportWidth, 64.0f);
    EXPECT_EQ(stage->viewportHeight, 48.0f);
    EXPECT_FLOAT_EQ(stage->scaleX, 0.1f);

    host.width = 32;
    host.height = 40;
    Platform::Event resize;
    resize.kind = Platform::EventKind::Resize;
    app->HandleEvent(resize);
    RunFrames(2);
    EXPECT_EQ(stage->viewportWidth, 32.0f);
    EXPECT_EQ(stage->viewportHeight, 40.0f);
    // The whole stage shows: the width decides the scale.
    EXPECT_FLOAT_EQ(stage->scaleX, 0.05f);
    EXPECT_FLOAT_EQ(stage->scaleY, 0.05f);
    const std::shared_ptr<Gfx::RenderTexture>& picture = app->Player()->presentation->retainedTarget;
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->GetWidth(), 32);
    EXPECT_EQ(picture->GetHeight(), 40);
}

TEST_F(WindowPicture, WithoutAMovieTheWindowIsClearedToBlack) {
    app = std::make_unique<VorbelinApp>();
    ASSERT_TRUE(app->Initialize(host, {}));
    ASSERT_TRUE(app->HasGraphics());
    if (!ClearBufferReachesWindow()) GTEST_SKIP() << "the driver ignores glClearBufferfv on this window";
    // Leave something else in the window first.
    Gfx::OpenGl::glBindFramebuffer(GL_FRAMEBUFFER, 0);
    Gfx::OpenGl::glClearColor(0.5f, 0.5f, 0.5f, 1.0f);
    Gfx::OpenGl::glClear(GL_COLOR_BUFFER_BIT);
    Gfx::OpenGl::GL::InvalidateState();
    RunFrames(1);
    const std::vector<Color32> pixels = ReadWindow();
    int misses = 0;
    for (const Color32& p : pixels)
        if (!Near(p, Rgb{0, 0, 0}, 0) && ++misses <= 3) ADD_FAILURE() << Text(p);
    EXPECT_EQ(misses, 0);
}

TEST_F(WindowPicture, TheStatisticsOverlayIsDrawnOverTheMovie) {
    // The overlay is on in the stored settings, so it draws from the first frame.
    TempDir storage;
    {
        PlayerPrefsStore prefs(storage.Path());
        prefs.SetInt(StatsOverlay::EnabledKey, 1);
        ASSERT_TRUE(prefs.Save());
    }
    host.storageFolder = storage.Path();
    TempFile movie(QuarterMovie(640, 480, 24));
    app = std::make_unique<VorbelinApp>();
    ASSERT_TRUE(app->Initialize(host, {"-swf", movie.Path()}));
    RunFrames(3);
    ASSERT_NE(app->Overlay(), nullptr);
    const StatsOverlay::Layout& box = app->Overlay()->LastLayout();
    ASSERT_GT(box.boxWidth, 2.0f);
    ASSERT_GT(box.boxHeight, 2.0f);
    const int32_t insideX = static_cast<int32_t>(box.boxX + 1);
    const int32_t insideY = static_cast<int32_t>(box.boxY + 1);
    ASSERT_LT(insideX, kWidth);
    ASSERT_LT(insideY, kHeight);
    ASSERT_GE(box.boxX, 2.0f);

    const std::vector<Color32> pixels = ReadWindow();
    // Beside the box the movie shows as before; inside it the box's tint changes it.
    const Color32 beside = At(pixels, 0, 0);
    EXPECT_TRUE(Near(beside, Rgb{255, 0, 0})) << Text(beside);
    const Color32 inside = At(pixels, insideX, insideY);
    const Rgb movieThere = insideX < 32 && insideY < 24 ? Rgb{255, 0, 0} : Rgb{10, 20, 30};
    EXPECT_FALSE(Near(inside, movieThere, 8)) << Text(inside);
}

}  // namespace
