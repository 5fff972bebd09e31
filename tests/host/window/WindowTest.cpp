#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <string>

#include "host/linux/LinuxHost.h"
#include "host/linux/LinuxWindowing.h"

namespace {

using namespace LinuxWindowing;

TEST(WindowSizing, ScalesNinetySixDpiUnitsToPixelsRoundingHalvesAway) {
    struct Case {
        int32_t value, dpi, expected;
    } cases[] = {
        {1280, 144, 1920}, {720, 144, 1080}, {1280, 96, 1280}, {1280, 120, 1600},
        {1, 120, 1},  // 1.25
        {2, 120, 3},  // 2.5 rounds away from zero
        {3, 120, 4},  // 3.75
        {-2, 120, -3}, {0, 192, 0},
        {2000000000, 192, INT32_MAX},  // no overflow: the result saturates
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " at " << c.dpi);
        EXPECT_EQ(ScaleToPhysical(c.value, c.dpi), c.expected);
    }
}

TEST(WindowSizing, CentresOnTheScreenButNeverLeavesItsLeftOrTopEdge) {
    EXPECT_EQ(CentreOffset(1920, 1280), 320);
    EXPECT_EQ(CentreOffset(1921, 1280), 320);  // truncated
    EXPECT_EQ(CentreOffset(1280, 1280), 0);
    EXPECT_EQ(CentreOffset(1024, 1936), 0);  // wider than the screen
    EXPECT_EQ(CentreOffset(INT32_MIN, INT32_MAX), 0);
}

TEST(WindowSizing, MeasuredDpiBecomesTheNearestScalingStepAtLeastOneHundredPercent) {
    struct Case {
        float measured;
        int32_t expected;
    } cases[] = {
        {93.6f, 96}, {96.0f, 96}, {72.0f, 96}, {118.0f, 120}, {144.0f, 144},
        {163.0f, 168}, {192.0f, 192}, {0.0f, 96}, {-5.0f, 96}, {NAN, 96}, {INFINITY, 96},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.measured);
        EXPECT_EQ(DpiSetting(c.measured), c.expected);
    }
}

TEST(PresentMode, OnlyOneOrARateFromTenToFiveHundredChangeHowFramesArePresented) {
    struct Case {
        const char* text;
        PresentMode mode;
        double rate;  // presents a second when simulated
    } cases[] = {
        {nullptr, PresentMode::Normal, 0}, {"1", PresentMode::None, 0},
        {"60", PresentMode::Simulated, 60}, {"10", PresentMode::Simulated, 10},
        {"500", PresentMode::Simulated, 500}, {"144.5", PresentMode::Simulated, 144.5},
        {"5", PresentMode::Normal, 0}, {"600", PresentMode::Normal, 0},
        {"", PresentMode::Normal, 0}, {"abc", PresentMode::Normal, 0},
        {"1.0", PresentMode::Normal, 0},  // a number, but not exactly "1"
        {"9.99", PresentMode::Normal, 0}, {"500.01", PresentMode::Normal, 0},
        {"-60", PresentMode::Normal, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(unset)");
        PresentChoice choice = PresentModeFromText(c.text);
        EXPECT_EQ(choice.mode, c.mode);
        if (c.mode == PresentMode::Simulated) {
            EXPECT_DOUBLE_EQ(choice.period, 1.0 / c.rate);
        }
    }
}

TEST(PresentMode, SimulatedDeadlineMovesByWholePeriodsAndRestartsAfterAStall) {
    const double period = 0.25;
    // First frame: starts from now and lies one period ahead.
    EXPECT_DOUBLE_EQ(AdvancePresentDeadline(0, 10.0, period), 10.25);
    // A deadline still ahead stays.
    EXPECT_DOUBLE_EQ(AdvancePresentDeadline(10.5, 10.3, period), 10.5);
    // Reached exactly: the next one.
    EXPECT_DOUBLE_EQ(AdvancePresentDeadline(10.5, 10.5, period), 10.75);
    // Late by less than a second: whole periods keep the rhythm.
    EXPECT_DOUBLE_EQ(AdvancePresentDeadline(10.0, 10.6, period), 10.75);
    // Late by more than a second: restarts from now rather than catching up.
    EXPECT_DOUBLE_EQ(AdvancePresentDeadline(10.0, 11.5, period), 11.75);
}

TEST(GlEntryPoints, DriverSentinelsCountAsMissing) {
    for (uintptr_t value : {uintptr_t{0}, uintptr_t{1}, uintptr_t{2}, uintptr_t{3}, ~uintptr_t{0}})
        EXPECT_TRUE(IsMissingProcAddress(reinterpret_cast<const void*>(value))) << value;
    for (uintptr_t value : {uintptr_t{4}, uintptr_t{0x7f0000001000}})
        EXPECT_FALSE(IsMissingProcAddress(reinterpret_cast<const void*>(value))) << value;
}

TEST(ProgramPath, IsThisProgramsOwnFile) {
    std::string path = GetProgramPath();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.front(), '/');
    const std::string name = "/test_host";  // the host area's test program
    ASSERT_GE(path.size(), name.size());
    EXPECT_EQ(path.substr(path.size() - name.size()), name);
}

TEST(GlEntryPoints, TheResolverRefusesUnknownNamesWithoutAContext) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    EXPECT_EQ(ResolveGlEntryPoint("glNoSuchFunctionAnywhere"), nullptr);
}

TEST(HostWithoutWindow, AnswersScaleOneAndKeepsTheVsyncWish) {
    LinuxHost host;
    EXPECT_FLOAT_EQ(host.GetDisplayScale(), 1.0f);
    EXPECT_EQ(host.GetWindowWidth(), 0);
    EXPECT_EQ(host.GetWindowHeight(), 0);
    host.SetVSync(false);  // no context: nothing to apply, nothing to fail
    host.Present();
    host.ReleaseWindowAndContext();
    EXPECT_FALSE(host.HasWindow());
}

// Each case opens the main window on SDL's offscreen driver and skips when this
// machine cannot make an OpenGL 3.3 core context.
class MainWindowTest : public testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        if (!host_.CreateMainWindow(320, 240)) GTEST_SKIP() << "no OpenGL 3.3 core window: " << SDL_GetError();
    }
    static int GlAttribute(SDL_GLattr attribute) {
        int value = -1;
        SDL_GL_GetAttribute(attribute, &value);
        return value;
    }
    LinuxHost host_;
};

TEST_F(MainWindowTest, OpensACurrentCoreContextWithDepthAndStencil) {
    ASSERT_TRUE(host_.HasWindow());
    EXPECT_NE(SDL_GL_GetCurrentContext(), nullptr);
    EXPECT_EQ(GlAttribute(SDL_GL_CONTEXT_PROFILE_MASK), SDL_GL_CONTEXT_PROFILE_CORE);
    int major = GlAttribute(SDL_GL_CONTEXT_MAJOR_VERSION), minor = GlAttribute(SDL_GL_CONTEXT_MINOR_VERSION);
    EXPECT_TRUE(major > 3 || (major == 3 && minor >= 3)) << major << "." << minor;
    EXPECT_GE(GlAttribute(SDL_GL_DEPTH_SIZE), 24);
    EXPECT_GE(GlAttribute(SDL_GL_STENCIL_SIZE), 8);
    EXPECT_NE(ResolveGlEntryPoint("glClear"), nullptr);
    EXPECT_NE(ResolveGlEntryPoint("glDrawElementsInstanced"), nullptr);
    // The window starts hidden; the entry shows it.
    EXPECT_NE(SDL_GetWindowFlags(SDL_GetWindowFromID(host_.WindowId())) & SDL_WINDOW_HIDDEN, 0u);
    host_.ShowMainWindow();
    EXPECT_NE(SDL_GetWindowFlags(SDL_GetWindowFromID(host_.WindowId())) & SDL_WINDOW_SHOWN, 0u);
}

TEST_F(MainWindowTest, ReportsItsDrawableSizeInPixelsAtItsScale) {
    SDL_Window* window = SDL_GetWindowFromID(host_.WindowId());
    ASSERT_NE(window, nullptr);
    int drawableWidth = 0, drawableHeight = 0;
    SDL_GL_GetDrawableSize(window, &drawableWidth, &drawableHeight);
    EXPECT_EQ(host_.GetWindowWidth(), drawableWidth);
    EXPECT_EQ(host_.GetWindowHeight(), drawableHeight);
    float scale = host_.GetDisplayScale();
    EXPECT_GE(scale, 1.0f);
    // 320 x 240 units at the window's scale (within a pixel of rounding).
    EXPECT_NEAR(host_.GetWindowWidth(), 320 * scale, 1.0);
    EXPECT_NEAR(host_.GetWindowHeight(), 240 * scale, 1.0);
    EXPECT_FALSE(host_.ResourceFolder().empty());
    EXPECT_EQ(host_.ResourceFolder().substr(host_.ResourceFolder().size() - 10), "/Resources");
}

TEST_F(MainWindowTest, ClockRestartsAtWindowCreationAndOnlyMovesForward) {
    double first = host_.GetTime();
    double second = host_.GetTime();
    EXPECT_GE(first, 0.0);
    EXPECT_GE(second, first);
    // Construction came before; creation reset the zero, so far less than a minute passed.
    EXPECT_LT(first, 60.0);
}

TEST_F(MainWindowTest, PresentsWithAndWithoutVerticalSync) {
    using GetErrorFunction = unsigned (*)();
    auto getError = reinterpret_cast<GetErrorFunction>(SDL_GL_GetProcAddress("glGetError"));
    ASSERT_NE(getError, nullptr);
    int supported = SDL_GL_SetSwapInterval(1);
    for (bool vsync : {false, true, false}) {
        SCOPED_TRACE(vsync);
        host_.SetVSync(vsync);
        if (supported == 0) {
            EXPECT_EQ(SDL_GL_GetSwapInterval(), vsync ? 1 : 0);
        }
        host_.Present();
        host_.Present();
        EXPECT_EQ(getError(), 0u);
    }
}

TEST_F(MainWindowTest, TheDesktopWallpaperNeverWaitsForVerticalSync) {
    if (SDL_GL_SetSwapInterval(1) != 0) GTEST_SKIP() << "the driver has no swap interval";
    host_.SetVSync(false);
    HostModes modes;
    modes.wallpaperMode = true;
    host_.SetModes(modes);
    host_.SetVSync(true);
    EXPECT_EQ(SDL_GL_GetSwapInterval(), 0);
}

TEST_F(MainWindowTest, ReleasesContextThenWindowAndRefusesASecondWindow) {
    EXPECT_FALSE(host_.CreateMainWindow(100, 100));  // only once
    host_.ReleaseWindowAndContext();
    EXPECT_FALSE(host_.HasWindow());
    EXPECT_EQ(SDL_GL_GetCurrentContext(), nullptr);
    EXPECT_FLOAT_EQ(host_.GetDisplayScale(), 1.0f);
    // A released host may open its window again.
    EXPECT_TRUE(host_.CreateMainWindow(200, 100));
}

}  // namespace
