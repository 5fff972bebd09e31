// The player's camera and DrawStage: a writer-made movie drawn by a fake display
// renderer that notes what it is asked and blits a known picture into the target given.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "display/stage/Stage.h"
#include "input/SwfInputConfiguration.h"
#include "input/SwfInputManager.h"
#include "player/controller/SWFPlayer.h"
#include "tests/player/controller/PlayerFixtures.h"
#include "tests/player/presentation/PresentationFixture.h"
#include "tests/support/fixtures/CollectAtExit.h"

namespace {

using namespace PresentationTest;

class FakeRenderer : public PlayerTest::NullRenderer {
public:
    std::vector<std::string> calls;
    std::shared_ptr<Gfx::Texture2D> picture;
    Gfx::Texture* target = nullptr;
    bool targetIsCamera = false;
    DisplayObject* object = nullptr;
    SwfMotionSmoothing seen;
    int32_t interpolate = 0;

    int32_t SetMsaaSamples(int32_t samples) override {
        calls.push_back("SetMsaaSamples " + std::to_string(samples));
        return samples;
    }
    float SetSupersampleScale(float scale) override {
        calls.push_back("SetSupersampleScale " + std::to_string(scale));
        return scale;
    }
    void SetAdvancedText(bool on) override { calls.push_back(on ? "SetAdvancedText on" : "SetAdvancedText off"); }
    void RenderStage(Gfx::CommandBuffer* cb, Stage* drawn, const Gfx::RenderTargetIdentifier& where, int32_t width,
                     int32_t height) override {
        calls.push_back("RenderStage " + std::to_string(width) + "x" + std::to_string(height));
        object = drawn;
        target = where.texture;
        targetIsCamera = where.kind == 0 && where.type == 2;
        seen = SwfMotionSmoothing::Current();
        SwfMotionSmoothing::Current().interpolatedObjects = interpolate;
        cb->Blit(picture, where);
    }
};

class StageShell : public PlayerTest::RecordingShell {
public:
    std::shared_ptr<Gfx::Texture2D> picture;
    FakeRenderer* renderer = nullptr;
    bool smoothing = false;

    std::unique_ptr<Rendering::ISwfVmRenderer> CreateRenderer(Core::SwfRuntime&) override {
        auto made = std::make_unique<FakeRenderer>();
        made->picture = picture;
        renderer = made.get();
        return made;
    }
    bool IsMotionSmoothingActive() override { return smoothing; }
};

class PlayerStage : public GlBlitTest::GlBlitFixture {
protected:
    void SetUp() override {
        GlBlitFixture::SetUp();
        if (IsSkipped()) return;
        SwfMotionSmoothing::Current() = SwfMotionSmoothing{};
        shell.picture = GlBlitTest::MakeSource(2, 2, Quadrant);
        player = std::make_unique<SWFPlayer>(nullptr, nullptr, std::vector<std::string>{});
        player->SetShell(&shell);
        rootCallback = GcHeap::Instance().AddRootCallback([this](GcTracer& tracer) { player->TraceRoots(tracer); });
        player->LoadBytes(PlayerTest::MovieBytes(), "stage.swf");
        ASSERT_NE(shell.renderer, nullptr);
        ASSERT_NE(player->camera, nullptr);
        ASSERT_NE(player->presentation, nullptr);
        player->ConnectPresentation();
        window = GlBlitTest::MakeTarget(40, 30);
        player->camera->targetTexture = window;
    }
    void TearDown() override {
        if (player) {
            player->Deactivate();
            player->Teardown();
            GcHeap::Instance().RemoveRootCallback(rootCallback);
            player.reset();
        }
        window.reset();
        shell.picture.reset();
        SwfMotionSmoothing::Current() = SwfMotionSmoothing{};
        SwfPresentation::SetIntegerPictureFactor(1);
        GlBlitFixture::TearDown();
    }

    StageShell shell;
    std::unique_ptr<SWFPlayer> player;
    std::shared_ptr<Gfx::RenderTexture> window;
    int32_t rootCallback = 0;
};

TEST_F(PlayerStage, TheCameraIsSetUpOnceWithThePlayersSettings) {
    Gfx::Camera* camera = player->camera.get();
    SwfPresentation* presentation = player->presentation.get();
    EXPECT_EQ(camera->name, "VorbelinCamera");
    EXPECT_TRUE(camera->orthographic);
    EXPECT_EQ(camera->clearMode, 2);
    EXPECT_FLOAT_EQ(camera->nearClipPlane, 0.1f);
    EXPECT_FLOAT_EQ(camera->farClipPlane, 100.0f);
    EXPECT_FALSE(camera->enabled);  // the player was never activated
    EXPECT_EQ(presentation->camera, camera);
    EXPECT_EQ(presentation->commandBuffer->GetName(), "Vorbelin Display List");
    // The load applied the movie's background (10, 20, 30) as the clear colour.
    EXPECT_NEAR(camera->backgroundColor.r, 10 / 255.0f, 1e-6);
    EXPECT_NEAR(camera->backgroundColor.g, 20 / 255.0f, 1e-6);
    EXPECT_NEAR(camera->backgroundColor.b, 30 / 255.0f, 1e-6);

    player->SetupCamera();
    EXPECT_EQ(player->camera.get(), camera);
    EXPECT_EQ(player->presentation.get(), presentation);

    player->SetCameraEnabled(true);
    EXPECT_TRUE(camera->enabled);
    EXPECT_TRUE(shell.Heard("CameraOn"));

    presentation->stageDirty = false;
    player->InvalidatePresentation();
    EXPECT_TRUE(presentation->stageDirty);

    // The viewport projection reaches the camera in its first pre-render callback.
    presentation->SetViewportSize(40, 30);
    camera->ResetProjectionOverride();
    camera->Render();
    EXPECT_TRUE(camera->projectionOverrideSet);
    EXPECT_EQ(camera->projectionOverride, presentation->projection);

    player->DeleteCameraAndPresentation();
    EXPECT_EQ(player->camera, nullptr);
    EXPECT_EQ(player->presentation, nullptr);
    player->SetupCamera();
    EXPECT_NE(player->camera, nullptr);
    EXPECT_NE(player->presentation, nullptr);
}

TEST_F(PlayerStage, DrawStageSetsUpTheRendererAndDrawsTheStageIntoTheStageTarget) {
    player->camera->Render();
    const std::vector<std::string> expected{"SetMsaaSamples 4", "SetSupersampleScale 1.000000", "SetAdvancedText on",
                                            "RenderStage 40x30"};
    EXPECT_EQ(shell.renderer->calls, expected);
    EXPECT_EQ(shell.renderer->object, player->GetStage());
    EXPECT_EQ(shell.renderer->target, player->presentation->retainedTarget.get());
    EXPECT_EQ(player->stageDrawCount, 1u);
    EXPECT_TRUE(player->hasAverageStageDraw);
    ExpectQuadrants(*window);

    // Unchanged: the retained picture is shown without asking the renderer.
    shell.renderer->calls.clear();
    player->camera->Render();
    EXPECT_TRUE(shell.renderer->calls.empty());
    player->InvalidatePresentation();
    player->camera->Render();
    EXPECT_EQ(shell.renderer->calls.size(), 4u);
}

TEST_F(PlayerStage, TheRenderScaleSetsTheDrawSizeMinimumScaleAndSamples) {
    const struct {
        float scale;
        const char* quality;
        const char* minimum;
        const char* draw;
    } cases[] = {
        {0.5f, "SetMsaaSamples 4", "SetSupersampleScale 1.000000", "RenderStage 20x15"},
        {2.0f, "SetMsaaSamples 4", "SetSupersampleScale 2.000000", "RenderStage 80x60"},  // 2 * 2 * 4 is not above 16
        {3.0f, "SetMsaaSamples 1", "SetSupersampleScale 3.000000", "RenderStage 120x90"},  // 4 and 2 samples are too many
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scale);
        player->presentation->SetRenderScale(c.scale);
        // The first render settles the scale the samples depend on; the second draws with it.
        player->camera->Render();
        player->InvalidatePresentation();
        shell.renderer->calls.clear();
        player->camera->Render();
        ASSERT_EQ(shell.renderer->calls.size(), 4u);
        EXPECT_EQ(shell.renderer->calls[0], c.quality);
        EXPECT_EQ(shell.renderer->calls[1], c.minimum);
        EXPECT_EQ(shell.renderer->calls[3], c.draw);
        EXPECT_EQ(shell.renderer->target, player->presentation->scaledTarget.get());
        ExpectQuadrants(*window);
    }
}

TEST_F(PlayerStage, DrawStageWithoutPresentationDrawsIntoTheCameraTargetAtTheCameraSize) {
    Gfx::CommandBuffer cb("test");
    player->presentation.reset();
    player->DrawStage(cb);
    ASSERT_EQ(shell.renderer->calls.size(), 4u);
    EXPECT_EQ(shell.renderer->calls[1], "SetSupersampleScale 1.000000");
    EXPECT_EQ(shell.renderer->calls[3], "RenderStage 40x30");
    EXPECT_TRUE(shell.renderer->targetIsCamera);

    // Without a camera the stage's own pixel size (550 x 400) is used.
    player->camera.reset();
    shell.renderer->calls.clear();
    player->DrawStage(cb);
    ASSERT_EQ(shell.renderer->calls.size(), 4u);
    EXPECT_EQ(shell.renderer->calls[3], "RenderStage 550x400");
}

TEST_F(PlayerStage, MotionSmoothingValuesAreHandedOverOnlyDuringTheDraw) {
    Gfx::CommandBuffer cb("test");
    player->DrawStage(cb);
    EXPECT_EQ(shell.renderer->seen.blendFraction, -1.0f);  // smoothing off

    shell.smoothing = true;
    SwfMotionSmoothing& values = SwfMotionSmoothing::Current();
    values.inBetweenRedrawWanted = true;
    values.snapshotGeneration = 5;  // the renderer took a snapshot the player has not seen
    player->framePointerX = 300;
    player->framePointerY = 40;
    const uint64_t smoothed = player->smoothedDrawCount;
    player->DrawStage(cb);
    const SwfMotionSmoothing& seen = shell.renderer->seen;
    EXPECT_GE(seen.blendFraction, 0.0f);
    EXPECT_LE(seen.blendFraction, 1.0f);
    // A quarter of the smaller stage side (400 px = 8000 twips), squared.
    EXPECT_FLOAT_EQ(seen.jumpThreshold, 2000.0f * 2000.0f);
    EXPECT_TRUE(seen.pointerMoved);
    EXPECT_EQ(player->smoothedDrawCount, smoothed + 1);
    // Afterwards: the snapshot is taken, the flags are back and the draw asked for no
    // in-between redraw because nothing was interpolated.
    EXPECT_EQ(values.blendFraction, -1.0f);
    EXPECT_FALSE(values.pointerMoved);
    EXPECT_FALSE(values.inBetweenRedrawWanted);
    EXPECT_EQ(player->recordedSnapshotGeneration, 5);
    EXPECT_EQ(player->snapshotPointerX, 300.0f);
    EXPECT_EQ(player->snapshotPointerY, 40.0f);

    // The same generation again: no movement whatever the pointer did.
    player->framePointerX = 10;
    values.inBetweenRedrawWanted = true;
    shell.renderer->interpolate = 3;
    player->DrawStage(cb);
    EXPECT_FALSE(shell.renderer->seen.pointerMoved);
    EXPECT_TRUE(values.inBetweenRedrawWanted);  // objects were interpolated

    // A new generation with the pointer still and nothing pending: no movement either.
    values.snapshotGeneration = 6;
    player->framePointerX = 300;
    values.pendingCount = 0;
    player->DrawStage(cb);
    EXPECT_FALSE(shell.renderer->seen.pointerMoved);

    // Slow drawing holds the hand-off back.
    player->slowDraw = true;
    player->hasAverageStageDraw = true;
    player->averageStageDraw = 1.0;
    player->DrawStage(cb);
    EXPECT_EQ(shell.renderer->seen.blendFraction, -1.0f);
    // ... except while a video recording runs.
    player->recordingVideoWidth = 80;
    player->recordingVideoHeight = 60;
    player->DrawStage(cb);
    EXPECT_GE(shell.renderer->seen.blendFraction, 0.0f);
}

TEST_F(PlayerStage, AnUpdateThatRanFramesRecordsThePointerOnlyWhileSmoothing) {
    SwfInputManager* input = player->GetInputManager();
    ASSERT_NE(input, nullptr);
    // Without the mouse the pointer stays where it is placed.
    auto noMouse = SwfInputConfiguration::CreateDefault();
    noMouse->mouseEnabled = false;
    input->SetConfiguration(noMouse);
    input->SetPointerPosition(123, 45);
    player->Update(1.0f / 24);
    EXPECT_EQ(player->framePointerX, 0.0f);

    shell.smoothing = true;
    player->Update(1.0f / 24);
    EXPECT_EQ(player->framePointerX, 123.0f);
    EXPECT_EQ(player->framePointerY, 45.0f);

    input->SetPointerPosition(7, 8);
    player->Update(0.0f);  // no frame ran
    EXPECT_EQ(player->framePointerX, 123.0f);
}

TEST_F(PlayerStage, SlowDrawingIsMarkedWithHysteresis) {
    // 24 frames per second: slow above 1/96 s on average, fast again below 1/144 s. A
    // draw here takes far less than a millisecond, so each draw pulls the average down
    // by about a tenth.
    Gfx::CommandBuffer cb("test");
    const struct {
        double average;
        bool slowBefore;
        bool slowAfter;
    } cases[] = {
        {0.020, false, true},   // 0.018 > 1/96
        {0.009, false, false},  // between the two: unchanged
        {0.009, true, true},
        {0.0072, true, false},  // 0.0065 < 1/144
    };
    for (const auto& c : cases) {
        player->hasAverageStageDraw = true;
        player->averageStageDraw = c.average;
        player->slowDraw = c.slowBefore;
        player->DrawStage(cb);
        EXPECT_EQ(player->slowDraw, c.slowAfter) << c.average << " " << c.slowBefore;
        EXPECT_LT(player->averageStageDraw, c.average);
    }
}

TEST_F(PlayerStage, TheIntegerScaleRequestFollowsThePictureFactorAndARecording) {
    player->camera->Render();  // the camera now reads 40 x 30
    EXPECT_EQ(player->GetIntegerScaleRequest(), 1);
    player->recordingVideoWidth = 80;
    player->recordingVideoHeight = 60;
    EXPECT_EQ(player->GetIntegerScaleRequest(), 2);
    SwfPresentation::SetIntegerPictureFactor(4);
    EXPECT_EQ(player->GetIntegerScaleRequest(), 4);
    player->recordingVideoWidth = 0;
    player->camera->Render();
    EXPECT_TRUE(player->presentation->integerMode);
    ASSERT_NE(player->presentation->scaledTarget, nullptr);
    EXPECT_EQ(player->presentation->scaledTarget->GetWidth(), 160);
    SwfPresentation::SetIntegerPictureFactor(1);
    ExpectQuadrants(*window);
}

TEST_F(PlayerStage, UnloadingLeavesNothingToDraw) {
    player->camera->Render();
    ASSERT_NE(player->presentation->retainedTarget, nullptr);
    player->DisconnectPresentation();
    player->ReleasePresentationTargets();
    EXPECT_EQ(player->presentation->retainedTarget, nullptr);
    EXPECT_FALSE(player->presentation->hasRetainedPicture);
    shell.renderer->calls.clear();
    player->camera->Render();
    EXPECT_TRUE(shell.renderer->calls.empty());
    EXPECT_EQ(player->presentation->retainedTarget, nullptr);
}

}  // namespace
