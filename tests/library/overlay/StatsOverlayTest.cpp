// The statistics overlay without a GPU: stored settings with their defaults and
// clamps, the F3 cycle, half-second measuring windows on fake inputs, and what Draw
// lays out at each scale and position.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/prefs/PlayerPrefs.h"
#include "library/overlay/StatsOverlay.h"

class SWFPlayer {};  // only its address is used by the overlay

namespace {

// The fake graphics layer: the last timing request and the milliseconds to hand out.
struct FakeGpu {
    static inline int requests = 0;
    static inline bool enabled = false;
    static inline double pending = 0;
    static void SetEnabled(bool on) { ++requests, enabled = on; }
    static double Take()
    {
        const double taken = pending;
        pending = 0;
        return taken;
    }
};

class StatsOverlayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/vorbelin-stats-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder = pattern;
        PlayerPrefs::SetFolder(folder);
        FakeGpu::requests = 0;
        FakeGpu::enabled = false;
        FakeGpu::pending = 0;
        overlay.gpuTiming.setTimingEnabled = &FakeGpu::SetEnabled;
        overlay.gpuTiming.takeMilliseconds = &FakeGpu::Take;
        overlay.inputs.dpi = 96;
        overlay.inputs.screenHeight = 720;
    }
    void TearDown() override
    {
        PlayerPrefs::SetFolder("");
        std::filesystem::remove_all(folder);
    }

    // One application frame at time t with the given counters.
    void Frame(SWFPlayer* player, double t, int64_t appFrames, int64_t movieFrames, double busy = 0,
               int64_t presented = 0)
    {
        overlay.inputs.appTimeSeconds = t;
        overlay.inputs.appFrames = appFrames;
        overlay.inputs.movieFrames = movieFrames;
        overlay.inputs.busySeconds = busy;
        overlay.inputs.presentedFrames = presented;
        overlay.Update(player);
    }

    std::vector<std::string> Texts() const
    {
        std::vector<std::string> texts;
        for (const OverlayDrawItem& item : overlay.Gui().Drawn())
            if (item.kind == OverlayDrawItem::Kind::Label) texts.push_back(item.text);
        return texts;
    }

    std::string folder;
    StatsOverlay overlay;
    SWFPlayer player;
    SWFPlayer otherPlayer;
};

TEST_F(StatsOverlayTest, ANewOverlayIsOffWithAllRowsMediumTopLeftAndNoMeasurement)
{
    EXPECT_FALSE(overlay.enabled);
    EXPECT_EQ(overlay.size, 1);
    EXPECT_EQ(overlay.position, 0);
    EXPECT_TRUE(overlay.showFramerate && overlay.showCpu && overlay.showGpu);
    EXPECT_EQ(overlay.windowStart, -1.0);
    EXPECT_EQ(overlay.gpuPercent, -1.0);
    EXPECT_EQ(overlay.movieFps + overlay.appFps + overlay.cpuPercent, 0.0);

    const StatsOverlay::Settings settings = StatsOverlay::LoadSettings();
    EXPECT_FALSE(settings.enabled);
    EXPECT_EQ(settings.size, 1);
    EXPECT_EQ(settings.position, 0);
    EXPECT_TRUE(settings.showFramerate && settings.showCpu && settings.showGpu);
}

TEST_F(StatsOverlayTest, StoredSettingsAreClampedWhenRead)
{
    struct Case {
        int32_t storedSize, storedPosition, storedEnabled;
        int32_t size, position;
        const char* sizeName;
        const char* positionName;
    };
    const Case cases[] = {
        {7, 2, 5, 2, 0, "Large", "Top Left"},
        {-1, 1, 1, 0, 1, "Small", "Bottom Left"},
        {1, -3, 0, 1, 0, "Medium", "Top Left"},
    };
    for (const Case& c : cases) {
        PlayerPrefs::SetInt(StatsOverlay::SizeKey, c.storedSize);
        PlayerPrefs::SetInt(StatsOverlay::PositionKey, c.storedPosition);
        PlayerPrefs::SetInt(StatsOverlay::EnabledKey, c.storedEnabled);
        PlayerPrefs::SetInt(StatsOverlay::CpuKey, 0);
        overlay.LoadAndApplySettings();
        EXPECT_EQ(overlay.size, c.size);
        EXPECT_EQ(overlay.position, c.position);
        EXPECT_EQ(overlay.enabled, c.storedEnabled != 0);
        EXPECT_FALSE(overlay.showCpu);
        EXPECT_STREQ(StatsOverlay::SizeName(c.storedSize), c.sizeName);
        EXPECT_STREQ(StatsOverlay::PositionName(c.storedPosition), c.positionName);
    }
}

TEST_F(StatsOverlayTest, SaveSettingsStoresTheSixValuesAsIntegersAndWritesTheFile)
{
    overlay.enabled = true;
    overlay.size = 2;
    overlay.position = 1;
    overlay.showCpu = false;
    overlay.SaveSettings();
    PlayerPrefsStore reread(folder);
    EXPECT_EQ(reread.GetInt("Vorbelin.StatsOverlay.Enabled", -1), 1);
    EXPECT_EQ(reread.GetInt("Vorbelin.StatsOverlay.Size", -1), 2);
    EXPECT_EQ(reread.GetInt("Vorbelin.StatsOverlay.Position", -1), 1);
    EXPECT_EQ(reread.GetInt("Vorbelin.StatsOverlay.Framerate", -1), 1);
    EXPECT_EQ(reread.GetInt("Vorbelin.StatsOverlay.Cpu", -1), 0);
    EXPECT_EQ(reread.GetInt("Vorbelin.StatsOverlay.Gpu", -1), 1);
}

TEST_F(StatsOverlayTest, F3CyclesOffFramerateCpuAllAndOff)
{
    struct State {
        bool enabled, framerate, cpu, gpu;
    };
    const State sequence[] = {
        {true, true, false, false}, {true, true, true, false}, {true, true, true, true},
        {false, true, true, true},  {true, true, false, false},
    };
    for (const State& want : sequence) {
        overlay.CycleMode();
        EXPECT_EQ(overlay.enabled, want.enabled);
        EXPECT_EQ(overlay.showFramerate, want.framerate);
        EXPECT_EQ(overlay.showCpu, want.cpu);
        EXPECT_EQ(overlay.showGpu, want.gpu);
    }

    // A user choice of CPU and GPU without the frame rate: off, then frame rate only.
    overlay.enabled = true;
    overlay.showFramerate = false;
    overlay.showCpu = overlay.showGpu = true;
    overlay.Cycle();
    EXPECT_FALSE(overlay.enabled);
    overlay.Cycle();
    EXPECT_TRUE(overlay.enabled && overlay.showFramerate && !overlay.showCpu && !overlay.showGpu);
}

TEST_F(StatsOverlayTest, HalfSecondWindowsGiveFrameRatesAndLoads)
{
    overlay.enabled = true;
    FakeGpu::pending = 99;  // from before the window: discarded
    Frame(&player, 10.0, 100, 50, 2.0);
    EXPECT_EQ(overlay.windowStart, 10.0);
    EXPECT_TRUE(FakeGpu::enabled);

    FakeGpu::pending = 2;
    Frame(&player, 10.4, 124, 62, 2.1);  // under half a second: nothing measured
    EXPECT_EQ(overlay.appFps, 0.0);
    EXPECT_EQ(overlay.gpuPercent, -1.0);

    FakeGpu::pending = 3;
    Frame(&player, 10.5, 130, 65, 2.2);
    EXPECT_DOUBLE_EQ(overlay.movieFps, 30.0);
    EXPECT_DOUBLE_EQ(overlay.appFps, 60.0);
    EXPECT_NEAR(overlay.cpuPercent, 40.0, 1e-9);
    EXPECT_NEAR(overlay.gpuPercent, 1.0, 1e-9);  // 5 ms of 500
    EXPECT_EQ(overlay.windowStart, 10.5);
    EXPECT_EQ(overlay.gpuMillisecondsInWindow, 0.0);

    // Frame interpolation: presented pictures advance, and they are what counts.
    Frame(&otherPlayer, 11.0, 160, 80, 2.2, 1000);  // a new window
    Frame(&otherPlayer, 11.5, 190, 95, 2.2, 1030);
    EXPECT_DOUBLE_EQ(overlay.movieFps, 60.0);
    EXPECT_DOUBLE_EQ(overlay.appFps, 60.0);
}

TEST_F(StatsOverlayTest, ANewPlayerOrMovieRestartsTheWindowAndKeepsTheLastValues)
{
    overlay.enabled = true;
    Frame(&player, 0.0, 0, 0);
    Frame(&player, 0.5, 30, 15);
    ASSERT_DOUBLE_EQ(overlay.movieFps, 30.0);

    Frame(&otherPlayer, 0.6, 36, 18);
    EXPECT_EQ(overlay.windowStart, 0.6);
    EXPECT_EQ(overlay.windowPlayer, &otherPlayer);
    EXPECT_DOUBLE_EQ(overlay.movieFps, 30.0);
    EXPECT_DOUBLE_EQ(overlay.gpuPercent, 0.0) << "a restart keeps what was measured";

    Frame(&otherPlayer, 0.7, 42, 3);  // the movie counter went back: a new movie
    EXPECT_EQ(overlay.windowStart, 0.7);
    EXPECT_EQ(overlay.movieFramesAtStart, 3);
}

TEST_F(StatsOverlayTest, OffOrWithoutAPlayerThereIsNoWindowAndGpuTimingFollowsTheGpuRow)
{
    Frame(&player, 1.0, 1, 1);
    EXPECT_EQ(overlay.windowStart, -1.0);
    EXPECT_FALSE(FakeGpu::enabled);

    overlay.enabled = true;
    Frame(nullptr, 1.1, 2, 1);
    EXPECT_EQ(overlay.windowStart, -1.0);
    EXPECT_FALSE(FakeGpu::enabled);

    overlay.showGpu = false;
    Frame(&player, 1.2, 3, 2);
    EXPECT_FALSE(FakeGpu::enabled);
    EXPECT_EQ(overlay.windowStart, 1.2);

    overlay.inputs.debugOverlayWantsGpuTiming = true;
    Frame(&player, 1.3, 4, 3);
    EXPECT_TRUE(FakeGpu::enabled);
}

TEST_F(StatsOverlayTest, FontSizePaddingAndMarginFollowTheDisplayScale)
{
    struct Case {
        float dpi;
        int32_t screenHeight;
        int32_t size;
        int32_t fontSize, padding, margin;
    };
    const Case cases[] = {
        {96, 720, 1, 17, 6, 8},   {192, 720, 1, 34, 12, 16}, {384, 720, 1, 51, 18, 24},  // scale 4 clamps to 3
        {96, 720, 0, 13, 6, 8},   {96, 720, 2, 23, 6, 8},    {0, 2160, 1, 34, 12, 16},   // no dpi: height / 1080
        {0, 480, 1, 17, 6, 8},    {144, 720, 9, 35, 9, 12},                                // 1.5 x 23 = 34.5 -> 35
    };
    overlay.enabled = true;
    for (const Case& c : cases) {
        overlay.inputs.dpi = c.dpi;
        overlay.inputs.screenHeight = c.screenHeight;
        overlay.size = c.size;
        overlay.Draw(true);
        const StatsOverlay::Layout& layout = overlay.LastLayout();
        EXPECT_EQ(layout.fontSize, c.fontSize) << c.dpi << " " << c.size;
        EXPECT_EQ(overlay.fontSize, c.fontSize);
        EXPECT_EQ(overlay.labelStyle.fontSize, c.fontSize);
        EXPECT_EQ(layout.padding, c.padding) << c.dpi;
        EXPECT_EQ(layout.margin, c.margin) << c.dpi;
    }
}

TEST_F(StatsOverlayTest, TheBoxSitsTopLeftBelowTheOffsetOrAboveTheBottomEdge)
{
    overlay.enabled = true;
    overlay.inputs.dpi = 192;  // scale 2: margin 16
    overlay.inputs.screenHeight = 1000;
    overlay.topOffset = 26;
    overlay.Draw(true);
    EXPECT_EQ(overlay.LastLayout().boxX, 16.0f);
    EXPECT_EQ(overlay.LastLayout().boxY, 16.0f + 26.0f);

    overlay.position = 1;
    overlay.Draw(true);
    const StatsOverlay::Layout& layout = overlay.LastLayout();
    EXPECT_EQ(layout.boxX, 16.0f);
    EXPECT_EQ(layout.boxY + layout.boxHeight, 1000.0f - 16.0f);
}

TEST_F(StatsOverlayTest, DrawLaysOutTheRowsInTheBoxWithTheirColours)
{
    overlay.enabled = true;
    overlay.movieFps = 29.6;
    overlay.appFps = 60.2;
    overlay.cpuPercent = 123;
    overlay.gpuPercent = 70;
    overlay.Draw(true);

    // Scale 1, medium: font 17, gap round(5.1) = 5, padding 6, margin 8; nominal text
    // is 0.55 x 17 = 9.35 pixels a character and 20.4 pixels tall.
    const std::vector<OverlayDrawItem>& items = overlay.Gui().Drawn();
    ASSERT_EQ(items.size(), 7u);
    const OverlayDrawItem& box = items[0];
    EXPECT_EQ(box.kind, OverlayDrawItem::Kind::Texture);
    EXPECT_EQ(box.depth, -950.0f);
    EXPECT_EQ(box.tint, (OverlayColor{0, 0, 0, 0.55f}));
    ASSERT_NE(box.texture, nullptr);
    // Widest row: "FRAMERATE:" 94 + 5 + "30 (60)" 66 = 165.
    EXPECT_EQ(box.rect, (OverlayRect{8, 8, 6 + 165 + 6 + 2, 6 + 21 * 3 + 6}));

    EXPECT_EQ(Texts(), (std::vector<std::string>{"FRAMERATE:", "30 (60)", "CPU:", "100%", "GPU:", "70%"}));
    const OverlayColor gold{1.0f, 0.86f, 0.1f, 1.0f};
    EXPECT_EQ(items[1].rect, (OverlayRect{14, 14, 94 + 2, 21}));
    EXPECT_EQ(items[1].tint, gold);
    EXPECT_EQ(items[2].rect, (OverlayRect{14 + 94 + 5, 14, 66 + 2, 21}));
    EXPECT_EQ(items[2].tint, gold);
    EXPECT_EQ(items[3].rect, (OverlayRect{14, 14 + 21, 38 + 2, 21}));  // "CPU:" is 37.4 wide
    EXPECT_EQ(items[4].tint, StatsOverlay::ColorByLoad(123));
    EXPECT_EQ(items[6].rect.y, 14.0f + 42.0f);
    EXPECT_EQ(items[6].tint, (OverlayColor{1.0f, 0.82f, 0.2f, 1.0f}));
}

TEST_F(StatsOverlayTest, TheGpuRowReadsNotAvailableInGreyUntilTheFirstWindow)
{
    overlay.enabled = true;
    overlay.showFramerate = overlay.showCpu = false;
    overlay.Draw(true);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"GPU:", "N/A"}));
    EXPECT_EQ(overlay.Gui().Drawn().back().tint, (OverlayColor{0.75f, 0.75f, 0.75f, 1.0f}));
    EXPECT_EQ(overlay.LastLayout().rows, 1);
}

TEST_F(StatsOverlayTest, NothingIsDrawnWhenNotAllowedOffDuringTheBootFilmOrWithoutRows)
{
    overlay.enabled = true;
    overlay.Draw(true);
    ASSERT_FALSE(overlay.Gui().Drawn().empty());

    overlay.Draw(false);
    EXPECT_TRUE(overlay.Gui().Drawn().empty());

    overlay.inputs.bootFilmFinished = false;
    overlay.Draw(true);
    EXPECT_TRUE(overlay.Gui().Drawn().empty());
    overlay.inputs.bootFilmFinished = true;

    overlay.showFramerate = overlay.showCpu = overlay.showGpu = false;
    overlay.Draw(true);
    EXPECT_TRUE(overlay.Gui().Drawn().empty());

    overlay.showCpu = true;
    overlay.enabled = false;
    overlay.Draw(true);
    EXPECT_TRUE(overlay.Gui().Drawn().empty());
}

TEST(StatsOverlayColours, LoadColoursRunFromGreenThroughYellowToRed)
{
    struct Case {
        double percent;
        OverlayColor colour;
    };
    const Case cases[] = {
        {0, {0.35f, 0.95f, 0.35f, 1}},   {50, {0.35f, 0.95f, 0.35f, 1}}, {60, {0.675f, 0.885f, 0.275f, 1}},
        {70, {1.0f, 0.82f, 0.2f, 1}},    {80, {1.0f, 0.55f, 0.21f, 1}},  {90, {1.0f, 0.28f, 0.22f, 1}},
        {150, {1.0f, 0.28f, 0.22f, 1}},
    };
    for (const Case& c : cases) {
        const OverlayColor got = StatsOverlay::ColorByLoad(c.percent);
        EXPECT_NEAR(got.r, c.colour.r, 1e-5) << c.percent;
        EXPECT_NEAR(got.g, c.colour.g, 1e-5) << c.percent;
        EXPECT_NEAR(got.b, c.colour.b, 1e-5) << c.percent;
        EXPECT_EQ(got.a, 1.0f);
    }
}

TEST_F(StatsOverlayTest, ShutdownLeavesGpuTimingToTheDebugOverlayAndReleasesTheDrawing)
{
    overlay.enabled = true;
    Frame(&player, 0, 0, 0);
    ASSERT_TRUE(FakeGpu::enabled);
    overlay.Draw(true);
    ASSERT_NE(overlay.backgroundTexture, nullptr);

    overlay.Shutdown();
    EXPECT_FALSE(FakeGpu::enabled);
    EXPECT_EQ(overlay.backgroundTexture, nullptr);
    EXPECT_FALSE(overlay.labelStyleBuilt);
    EXPECT_EQ(overlay.gui, nullptr);
    overlay.Draw(true);  // after shut-down: nothing to draw with, no crash

    StatsOverlay withDebug;
    withDebug.gpuTiming.setTimingEnabled = &FakeGpu::SetEnabled;
    withDebug.inputs.debugOverlayWantsGpuTiming = true;
    withDebug.Shutdown();
    EXPECT_TRUE(FakeGpu::enabled);
}

}  // namespace
