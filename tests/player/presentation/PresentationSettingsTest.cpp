// The presentation's arithmetic: stage sizes for a scale and the device limits, the
// render-scale rule, the viewport projection and the picture factors. No context needed.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "gfx/Camera.h"
#include "player/controller/SwfPresentation.h"

namespace {

struct PlanCase {
    const char* what;
    int32_t w, h, k;
    float scale;
    int32_t maxTexture, maxRenderbuffer;
    double s;
    int32_t tw, th;
    bool integer, scaled, screen;
};

TEST(PresentationPlan, ChoosesTheStageSizeForScaleFactorAndDeviceLimits) {
    const PlanCase cases[] = {
        {"scale 1 draws at the window size", 1920, 1080, 1, 1.0f, 8192, 8192, 1.0, 1920, 1080, false, false, false},
        {"scale 0.5 draws half size, stretched", 1920, 1080, 1, 0.5f, 8192, 8192, 0.5, 960, 540, false, true, false},
        {"scale 2 draws twice the size", 1920, 1080, 1, 2.0f, 8192, 8192, 2.0, 3840, 2160, false, true, true},
        {"factor 4 on 4K is held to the 8K budget", 3840, 2160, 4, 1.0f, 8192, 8192, 2.0, 7680, 4320, true, true, true},
        {"factor 2 on 8K has no room left", 7680, 4320, 2, 1.0f, 16384, 16384, 1.0, 7680, 4320, true, true, true},
        {"the texture limit caps the scale", 1920, 1080, 1, 4.0f, 4096, 8192, 4096.0 / 1920.0, 4096, 2304, false,
         true, true},
        {"the renderbuffer limit caps it too", 1920, 1080, 1, 4.0f, 8192, 3840, 2.0, 3840, 2160, false, true, true},
        {"limits below 1 read as 2048", 1000, 500, 1, 4.0f, 0, -3, 2.048, 2048, 1024, false, true, true},
        {"an integer factor gaining below 1.25 stays 1", 1920, 1080, 2, 1.0f, 2048, 2048, 1.0, 1920, 1080, true,
         true, true},
        {"the smallest scale never gives an empty target", 10, 10, 1, 0.03125f, 8192, 8192, 0.03125, 1, 1, false,
         true, false},
        {"an empty camera counts as one pixel", 0, -5, 1, 1.0f, 8192, 8192, 1.0, 1, 1, false, false, false},
        {"ties round to even", 5, 3, 1, 0.5f, 8192, 8192, 0.5, 2, 2, false, true, false},
    };
    for (const PlanCase& c : cases) {
        SCOPED_TRACE(c.what);
        const SwfStagePlan plan = SwfPresentation::PlanStage(c.w, c.h, c.k, c.scale, c.maxTexture, c.maxRenderbuffer);
        EXPECT_NEAR(plan.scale, c.s, 1e-6);
        EXPECT_EQ(plan.stageWidth, c.tw);
        EXPECT_EQ(plan.stageHeight, c.th);
        EXPECT_EQ(plan.integer, c.integer);
        EXPECT_EQ(plan.scaled, c.scaled);
        EXPECT_EQ(plan.screenPicture, c.screen);
        EXPECT_FLOAT_EQ(plan.effectiveScale, static_cast<float>(std::max(1.0, c.s)));
    }
}

TEST(PresentationPlan, NeverExceedsThePixelBudgetOrTheLimits) {
    for (int32_t w : {1, 333, 1920, 5000, 20000}) {
        for (float scale : {1.5f, 3.0f, 16.0f}) {
            const int32_t h = w / 2 + 1;
            const SwfStagePlan plan = SwfPresentation::PlanStage(w, h, 1, scale, 8192, 8192);
            // Scaling up stays within the budget; a window already past it is drawn as it is.
            const double budget = std::max(7680.0 * 4320.0 * 1.001, double(w) * h);
            EXPECT_LE(double(plan.stageWidth) * plan.stageHeight, budget) << w << " " << scale;
            EXPECT_LE(std::max(plan.stageWidth, plan.stageHeight), std::max(8192, w)) << w << " " << scale;
            EXPECT_GE(plan.scale, 1.0);
        }
    }
}

TEST(PresentationSettings, RenderScaleIsClampedSnappedToOneAndMarksTheStageOnChange) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        float in;
        float stored;
    } cases[] = {{1.004f, 1.0f}, {0.996f, 1.0f}, {1.006f, 1.006f}, {inf, 1.0f},      {-inf, 1.0f}, {nan, 1.0f},
                 {100.0f, 16.0f}, {0.01f, 0.03125f}, {-2.0f, 0.03125f}, {0.5f, 0.5f}};
    for (const auto& c : cases) {
        SwfPresentation presentation(nullptr);
        presentation.SetRenderScale(0.25f);
        presentation.stageDirty = false;
        presentation.SetRenderScale(c.in);
        EXPECT_FLOAT_EQ(presentation.renderScale, c.stored) << c.in;
        EXPECT_TRUE(presentation.stageDirty) << c.in;
    }
    SwfPresentation presentation(nullptr);
    presentation.stageDirty = false;
    presentation.SetRenderScale(1.003f);  // still 1: nothing changed
    EXPECT_FALSE(presentation.stageDirty);
}

TEST(PresentationSettings, ViewportProjectionMapsTopLeftAndBottomRightPixelsToClipCorners) {
    Gfx::Camera camera;
    camera.nearClipPlane = 0.1f;
    camera.farClipPlane = 100.0f;
    SwfPresentation presentation(&camera);
    presentation.stageDirty = false;
    presentation.SetViewportSize(200, 100);
    ASSERT_TRUE(presentation.hasProjection);
    EXPECT_TRUE(presentation.stageDirty);
    ASSERT_TRUE(camera.projectionOverrideSet);
    EXPECT_EQ(camera.projectionOverride, presentation.projection);

    const Matrix4x4& m = presentation.projection;
    auto clip = [&m](float x, float y, float z, int row) { return m[row] * x + m[4 + row] * y + m[8 + row] * z + m[12 + row]; };
    EXPECT_FLOAT_EQ(clip(0, 0, 0, 0), -1.0f);
    EXPECT_FLOAT_EQ(clip(0, 0, 0, 1), 1.0f);
    EXPECT_FLOAT_EQ(clip(200, 100, 0, 0), 1.0f);
    EXPECT_FLOAT_EQ(clip(200, 100, 0, 1), -1.0f);
    EXPECT_FLOAT_EQ(clip(50, 25, 0, 0), -0.5f);
    // Depth: the near plane (z = -0.1 in view space) to -1, the far plane to 1.
    EXPECT_NEAR(clip(0, 0, -0.1f, 2), -1.0f, 1e-5);
    EXPECT_NEAR(clip(0, 0, -100.0f, 2), 1.0f, 1e-5);
    EXPECT_FLOAT_EQ(clip(7, 9, 3, 3), 1.0f);
}

TEST(PresentationSettings, ViewportSizesBelowOneAndAMissingCameraAreIgnored) {
    Gfx::Camera camera;
    SwfPresentation presentation(&camera);
    presentation.stageDirty = false;
    for (auto [w, h] : {std::pair{0, 10}, {10, 0}, {-1, 5}, {5, std::numeric_limits<int32_t>::min()}}) {
        presentation.SetViewportSize(w, h);
        EXPECT_FALSE(presentation.hasProjection) << w << "x" << h;
    }
    EXPECT_FALSE(presentation.stageDirty);
    EXPECT_FALSE(camera.projectionOverrideSet);

    // A camera whose planes coincide still gives a finite projection.
    camera.nearClipPlane = camera.farClipPlane = 5.0f;
    presentation.SetViewportSize(10, 10);
    ASSERT_TRUE(presentation.hasProjection);
    for (int i = 0; i < 16; ++i) EXPECT_TRUE(std::isfinite(presentation.projection[i])) << i;

    SwfPresentation cameraless(nullptr);
    cameraless.stageDirty = false;
    cameraless.SetViewportSize(100, 100);
    EXPECT_FALSE(cameraless.hasProjection);
    EXPECT_FALSE(cameraless.stageDirty);
}

TEST(PresentationSettings, RecordingFactorFollowsTheVideoToCameraRatio) {
    const struct {
        int32_t vw, vh, cw, ch, factor;
    } cases[] = {
        {1920, 1080, 1920, 1080, 1},  // same size
        {1000, 1000, 990, 990, 1},    // r = 1.0101, below 1.05
        {1100, 1100, 1000, 1000, 2},  // r = 1.1
        {3840, 2160, 1920, 1080, 2},  // r = 2
        {3840, 1080, 1920, 1080, 1},  // the smaller ratio counts
        {5000, 5000, 1000, 1000, 4},  // capped at 4
        {300, 200, 0, 0, 4},          // an empty camera counts as 1 x 1
        {800, 600, 1600, 1200, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SwfPresentation::RecordingPictureFactor(c.vw, c.vh, c.cw, c.ch), c.factor)
            << c.vw << "x" << c.vh << " from " << c.cw << "x" << c.ch;
}

TEST(PresentationSettings, IntegerPictureFactorIsOneTwoFourOrEight) {
    EXPECT_EQ(SwfPresentation::IntegerPictureFactor(), 1);
    const struct {
        int32_t in, stored;
    } cases[] = {{2, 2}, {3, 2}, {4, 4}, {7, 4}, {8, 8}, {64, 8}, {1, 1}, {0, 1}, {-8, 1}};
    for (const auto& c : cases) {
        SwfPresentation::SetIntegerPictureFactor(c.in);
        EXPECT_EQ(SwfPresentation::IntegerPictureFactor(), c.stored) << c.in;
    }
    SwfPresentation::SetIntegerPictureFactor(1);
}

}  // namespace
