// The player's render-resolution upkeep: output size -> stage viewport, camera and
// presentation; the render scale with its notice; the session record of sizes; the
// stage layout report.

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/gc/GcHeap.h"
#include "display/stage/Stage.h"
#include "gfx/Camera.h"
#include "gfx/gl/RenderTargets.h"
#include "player/controller/SWFPlayer.h"
#include "player/diagnostics/SwfDiagnostics.h"
#include "tests/support/swfwriter/SwfBuilder.h"

namespace {

using Category = SwfDiagnostics::Category;

std::shared_ptr<const std::vector<uint8_t>> Movie(int32_t width, int32_t height) {
    TestSwf::SwfBuilder builder;
    builder.Version(8).FrameSizePixels(width, height).FrameRate(24);
    TestSwf::TagStream& tags = builder.Tags();
    tags.ShowFrame();
    tags.End();
    return std::make_shared<const std::vector<uint8_t>>(builder.Build());
}

// A shell with a session record and a replay the test switches on.
class ResolutionShell : public SwfPlayerShell {
public:
    bool recording = false;
    std::vector<std::pair<int32_t, int32_t>> recordedSizes;
    bool replaying = false;
    std::pair<int32_t, int32_t> replaySize{0, 0};
    int32_t fits = 0;
    int32_t dirtyMarks = 0;

    bool IsSessionRecording() override { return recording; }
    void RecordViewportSize(int32_t width, int32_t height) override { recordedSizes.emplace_back(width, height); }
    bool IsReplayRunning() override { return replaying; }
    void FitReplayToWindow() override { ++fits; }
    bool GetReplayOutputSize(int32_t& width, int32_t& height) override {
        if (!replaying) return false;
        width = replaySize.first;
        height = replaySize.second;
        return true;
    }
    void MarkPresentationDirty() override { ++dirtyMarks; }

    // The library's game-picture settings: percent, automatic, automatic percent.
    std::optional<std::tuple<int32_t, bool, int32_t>> pictureSettings;
    bool GetPictureSettings(int32_t& percent, bool& automatic, int32_t& automaticPercent) override {
        if (!pictureSettings) return false;
        std::tie(percent, automatic, automaticPercent) = *pictureSettings;
        return true;
    }
};

class RenderResolution : public ::testing::Test {
protected:
    void SetUp() override {
        Gfx::OpenGl::Graphics::SetScreenSize(800, 600);
        player.SetShell(&shell);
        player.diagnosticsLevel = 2;
        rootCallback = GcHeap::Instance().AddRootCallback([this](GcTracer& tracer) { player.TraceRoots(tracer); });
    }
    void TearDown() override {
        player.Deactivate();
        player.Teardown();
        GcHeap::Instance().RemoveRootCallback(rootCallback);
    }

    void Load(int32_t width = 550, int32_t height = 400) {
        player.LoadBytes(Movie(width, height), "resolution.swf");
        ASSERT_TRUE(player.HasMovie());
        ASSERT_NE(player.GetStage(), nullptr);
        ASSERT_TRUE(player.camera);
        ASSERT_TRUE(player.presentation);
    }

    int32_t Notices(const std::string& text) const {
        return player.diagnostics ? player.diagnostics->IssueCount(Category::Rendering, text) : 0;
    }

    // Moves the camera away so that a later placement can be seen.
    void DisturbCamera() {
        player.camera->position = Gfx::Vector3{3, 4, 5};
        player.camera->rotation = Gfx::Vector4{0, 1, 0, 0};
    }

    void ExpectLaidOutAt(int32_t width, int32_t height) {
        const Stage& stage = *player.GetStage();
        EXPECT_TRUE(stage.hasViewport);
        EXPECT_EQ(stage.viewportWidth, static_cast<float>(width));
        EXPECT_EQ(stage.viewportHeight, static_cast<float>(height));
        const Gfx::Camera& camera = *player.camera;
        EXPECT_EQ(camera.position.x, 0.0f);
        EXPECT_EQ(camera.position.y, 0.0f);
        EXPECT_EQ(camera.position.z, -10.0f);
        EXPECT_EQ(camera.rotation.x, 0.0f);
        EXPECT_EQ(camera.rotation.y, 0.0f);
        EXPECT_EQ(camera.rotation.z, 0.0f);
        EXPECT_EQ(camera.rotation.w, 1.0f);
        const SwfPresentation& presentation = *player.presentation;
        EXPECT_TRUE(presentation.hasProjection);
        EXPECT_FLOAT_EQ(presentation.projection.m[0], 2.0f / static_cast<float>(width));
        EXPECT_FLOAT_EQ(presentation.projection.m[5], -2.0f / static_cast<float>(height));
        EXPECT_TRUE(camera.projectionOverrideSet);
        EXPECT_EQ(camera.projectionOverride, presentation.projection);
    }

    ResolutionShell shell;
    SWFPlayer player{nullptr, nullptr, {}};
    int32_t rootCallback = 0;
};

TEST_F(RenderResolution, ALoadLaysOutStageCameraAndPresentationAtTheScreenSize) {
    struct Case {
        int32_t screenWidth, screenHeight, width, height;
    };
    // The screen never reads below one pixel a side.
    const Case cases[] = {{800, 600, 800, 600}, {1280, 720, 1280, 720}, {1, 1, 1, 1}, {0, 0, 1, 1}, {-5, 300, 1, 300}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.screenWidth) + "x" + std::to_string(c.screenHeight));
        Gfx::OpenGl::Graphics::SetScreenSize(c.screenWidth, c.screenHeight);
        Load();
        ExpectLaidOutAt(c.width, c.height);
    }
}

TEST_F(RenderResolution, AResizeAfterTheLoadLaysOutOnceAndTheSameSizeTouchesNothing) {
    Load();
    DisturbCamera();
    player.UpdateRenderResolution();
    EXPECT_EQ(player.camera->position.z, 5.0f) << "an unchanged size left the camera alone";

    Gfx::OpenGl::Graphics::SetScreenSize(1024, 768);
    shell.dirtyMarks = 0;
    player.Update(0.0f);
    ExpectLaidOutAt(1024, 768);
    EXPECT_GE(shell.dirtyMarks, 1) << "the new layout redraws the stage";

    DisturbCamera();
    player.Update(0.0f);
    EXPECT_EQ(player.camera->position.z, 5.0f);
}

TEST_F(RenderResolution, ANewMovieIsLaidOutAgainAtAnUnchangedSize) {
    Load();
    Load(320, 240);
    ExpectLaidOutAt(800, 600);
    EXPECT_FLOAT_EQ(player.GetStage()->scaleX, 2.5f);
}

TEST_F(RenderResolution, TheRenderScaleFollowsTheSettingAndIsAnnouncedOncePerChange) {
    struct Case {
        bool automatic;
        int32_t autoPercent, percent;
        int32_t movieWidth, movieHeight;
        float scale;
        const char* notice;
    };
    const Case cases[] = {
        {true, 100, 100, 550, 400, 1.0f, "Resolution auto: drawn at the screen's size"},
        {true, 75, 100, 550, 400, 0.75f, "Resolution auto: drawn at 75% of the screen's size"},
        // 200x150 in 800x600: the stage is scaled by 4.
        {false, 100, 200, 200, 150, 0.5f, "Resolution 200% of the game: drawn at 0.5 of the screen's size"},
        {false, 100, 100, 400, 300, 0.5f, "Resolution 100% of the game: drawn at 0.5 of the screen's size"},
        {false, 100, 150, 800, 600, 1.5f, "Resolution 150% of the game: drawn at 1.5 of the screen's size"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.notice);
        player.resolutionAuto = c.automatic;
        player.autoResolutionPercent = c.autoPercent;
        player.resolutionPercent = c.percent;
        Load(c.movieWidth, c.movieHeight);
        EXPECT_FLOAT_EQ(player.renderScale, c.scale);
        EXPECT_FLOAT_EQ(player.presentation->renderScale, c.scale);
        const int32_t before = Notices(c.notice);
        EXPECT_GE(before, 1);
        player.UpdateRenderResolution();
        player.UpdateRenderResolution();
        EXPECT_EQ(Notices(c.notice), before) << "an unchanged scale is not announced again";
    }
}

TEST_F(RenderResolution, ChangingTheSettingReappliesTheScaleAndAnnouncesIt) {
    Load();
    ASSERT_EQ(Notices("Resolution auto: drawn at the screen's size"), 1);
    player.SetResolutionAuto(false);
    // 550x400 in 800x600 shows at 1.4545...: 100 % of the game is 1 / 1.4545 of the screen.
    EXPECT_NEAR(player.renderScale, 550.0f / 800.0f, 1e-6);
    EXPECT_EQ(Notices("Resolution 100% of the game: drawn at 0.688 of the screen's size"), 1);
    player.SetResolutionPercent(200);
    EXPECT_EQ(Notices("Resolution 200% of the game: drawn at 1.375 of the screen's size"), 1);
    player.SetResolutionAuto(true);
    EXPECT_EQ(Notices("Resolution auto: drawn at the screen's size"), 2) << "reported again after the change";
}

TEST_F(RenderResolution, TheShellsPictureSettingsAreReadAtStartAndNormalised) {
    shell.pictureSettings = std::make_tuple(37, false, 80);
    player.Start();
    EXPECT_EQ(player.resolutionPercent, 50);
    EXPECT_FALSE(player.resolutionAuto);
    EXPECT_EQ(player.autoResolutionPercent, 80);
    // 200x150 in 800x600 is scaled by 4: 50 % of the game is an eighth of the screen.
    Load(200, 150);
    EXPECT_FLOAT_EQ(player.renderScale, 0.125f);
}

TEST_F(RenderResolution, AStageWithoutScaleKeepsTheRenderScaleOne) {
    player.resolutionAuto = false;
    Load();
    player.GetStage()->scaleX = 0.0f;
    player.SetResolutionPercent(300);
    EXPECT_EQ(player.renderScale, 1.0f);
    EXPECT_EQ(Notices("Resolution 300% of the game: drawn at 1 of the screen's size"), 1);
}

TEST_F(RenderResolution, TheNoticeStaysOutOfTheRecordAtVerbosityOne) {
    player.diagnosticsLevel = 1;
    Load();
    EXPECT_EQ(player.renderScale, 1.0f);
    EXPECT_EQ(player.diagnostics->DistinctIssueCount(), 0);
}

TEST_F(RenderResolution, NothingHappensWithoutAMovie) {
    player.Start();
    ASSERT_TRUE(player.camera);
    player.UpdateRenderResolution();
    EXPECT_TRUE(std::isnan(player.renderScale));
    EXPECT_FALSE(player.presentation->hasProjection);
}

TEST_F(RenderResolution, ASessionRecordGetsEachNewSizeOnce) {
    shell.recording = true;
    Load();
    Gfx::OpenGl::Graphics::SetScreenSize(640, 480);
    player.UpdateRenderResolution();
    player.UpdateRenderResolution();
    Load();
    const std::vector<std::pair<int32_t, int32_t>> expected{{800, 600}, {640, 480}, {640, 480}};
    EXPECT_EQ(shell.recordedSizes, expected) << "a new stage records its size again";
}

TEST_F(RenderResolution, AReplayFitsItsSizeFirstAndAnEmptyReplaySizeStopsTheUpkeep) {
    Load();
    shell.replaying = true;
    shell.replaySize = {0, 240};
    Gfx::OpenGl::Graphics::SetScreenSize(1024, 768);
    player.UpdateRenderResolution();
    EXPECT_EQ(shell.fits, 1);
    EXPECT_EQ(player.GetStage()->viewportWidth, 800.0f) << "nothing was laid out";

    shell.replaySize = {320, 240};
    player.UpdateRenderResolution();
    EXPECT_EQ(shell.fits, 2);
    ExpectLaidOutAt(320, 240);
}

TEST_F(RenderResolution, TheStageLayoutIsReportedWhenItChanges) {
    Gfx::OpenGl::Graphics::SetScreenSize(1280, 720);
    Load();
    const std::string line = "Stage 550x400 in viewport 1280x720 [ShowAll/Center] -> scale (1.8,1.8) offset (145,0)";
    EXPECT_EQ(player.lastLayoutLine, line);
    EXPECT_EQ(Notices(line), 1);
    EXPECT_TRUE(player.layoutValid);
    EXPECT_EQ(player.layoutStage, player.GetStage());

    // The movie's size changes (a root replacement in place): laid out again and reported.
    player.GetStage()->frameRect = DisplayRect{0, 640 * 20, 0, 360 * 20};
    player.UpdateRenderResolution();
    EXPECT_EQ(player.lastLayoutLine, "Stage 640x360 in viewport 1280x720 [ShowAll/Center] -> scale (2,2) offset (0,0)");

    // Unchanged: the snapshot stands and nothing more is reported.
    const int32_t issues = player.diagnostics->DistinctIssueCount();
    player.UpdateRenderResolution();
    EXPECT_EQ(player.diagnostics->DistinctIssueCount(), issues);
}

TEST_F(RenderResolution, AnEmptyFrameRectangleReportsAZeroStage) {
    Load();
    Stage* stage = player.GetStage();
    stage->frameRect = DisplayRect{};
    player.ReportStageLayout(stage);
    EXPECT_EQ(player.lastLayoutLine.rfind("Stage 0x0 in viewport 800x600 [", 0), 0u) << player.lastLayoutLine;
    player.ReportStageLayout(nullptr);
    EXPECT_EQ(player.layoutStage, stage);
}

}  // namespace
