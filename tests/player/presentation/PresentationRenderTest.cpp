// The presentation on GL: when the stage is drawn, which targets exist at which size,
// what the copy passes are given, and what reaches the window and CopyToTexture.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gfx/gl/GlGraphics.h"
#include "tests/player/presentation/PresentationFixture.h"

namespace {

using namespace PresentationTest;

class Presentation : public PresentationFixture {};

TEST_F(Presentation, DrawsTheStageOnceAndShowsTheRetainedPictureWhileRedrawIsRefused) {
    bool allow = true;
    presentation->mayRedraw = [&allow]() { return allow; };
    Present();
    EXPECT_EQ(stageDraws, 1);
    EXPECT_TRUE(presentation->hasRetainedPicture);
    EXPECT_FALSE(presentation->stageDirty);
    ExpectQuadrants(*window);

    // Nothing changed: the picture is copied again without drawing the stage.
    Present();
    EXPECT_EQ(stageDraws, 1);

    // The movie freezes its picture: a dirty stage and even a larger window keep it.
    allow = false;
    presentation->stageDirty = true;
    Gfx::RenderTexture* retained = presentation->retainedTarget.get();
    SetWindow(60, 44);
    Present();
    EXPECT_EQ(stageDraws, 1);
    EXPECT_EQ(presentation->retainedTarget.get(), retained);
    EXPECT_EQ(retained->GetWidth(), 40);
    ExpectQuadrants(*window);

    // Allowed again: drawn once at the new size.
    allow = true;
    Present();
    EXPECT_EQ(stageDraws, 2);
    ASSERT_NE(presentation->retainedTarget, nullptr);
    EXPECT_EQ(presentation->retainedTarget->GetWidth(), 60);
    EXPECT_EQ(presentation->retainedTarget->GetHeight(), 44);
    ExpectQuadrants(*window);
}

TEST_F(Presentation, AtScaleOneDrawsIntoTheRetainedTargetAndCopiesWithOneTap) {
    const uint64_t redraws = SwfPresentation::StageRedrawCount();
    Present();
    EXPECT_EQ(SwfPresentation::StageRedrawCount(), redraws + 1);
    ASSERT_NE(presentation->retainedTarget, nullptr);
    EXPECT_EQ(presentation->scaledTarget, nullptr);
    EXPECT_EQ(presentation->screenPicture, nullptr);
    EXPECT_EQ(presentation->retainedTarget->GetName(), "Vorbelin Retained Presentation");
    EXPECT_EQ(presentation->retainedTarget->GetWidth(), 40);
    EXPECT_EQ(presentation->retainedTarget->GetHeight(), 30);
    EXPECT_EQ(presentation->retainedTarget->GetDepthBits(), 24);
    EXPECT_EQ(presentation->retainedTarget->GetFilterMode(), Gfx::FilterMode::Bilinear);
    ExpectQuadrants(*presentation->retainedTarget);

    const std::vector<RecordedCopy> copies = CopiesOf(*presentation->commandBuffer);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0].source, presentation->retainedTarget.get());
    EXPECT_EQ(copies[0].destination.kind, 0);
    EXPECT_EQ(copies[0].destination.type, 2);
    EXPECT_EQ(copies[0].taps, 1.0f);
    EXPECT_EQ(copies[0].sharpen, 0.0f);
    EXPECT_EQ(copies[0].flipY, 0.0f);
    EXPECT_EQ(copies[0].encodeLinear, 0.0f);
    EXPECT_FLOAT_EQ(copies[0].destTexel.x, 1.0f / 40);
    EXPECT_FLOAT_EQ(copies[0].destTexel.y, 1.0f / 30);
    EXPECT_EQ(copies[0].viewport.width, 40.0f);
    ASSERT_NE(presentation->copyMaterial, nullptr);
    EXPECT_EQ(presentation->copyMaterial->GetName(), "Vorbelin Retained Presentation Copy");
    ExpectQuadrants(*window);
}

TEST_F(Presentation, BelowScaleOneDrawsASmallerTargetStretchedOverTheWindow) {
    presentation->SetRenderScale(0.5f);
    Present();
    EXPECT_EQ(presentation->retainedTarget, nullptr);
    EXPECT_EQ(presentation->screenPicture, nullptr);
    ASSERT_NE(presentation->scaledTarget, nullptr);
    EXPECT_EQ(presentation->scaledTarget->GetName(), "Vorbelin Scaled Presentation");
    EXPECT_EQ(presentation->scaledTarget->GetWidth(), 20);
    EXPECT_EQ(presentation->scaledTarget->GetHeight(), 15);
    EXPECT_EQ(presentation->effectiveScale, 1.0f);
    const std::vector<RecordedCopy> copies = CopiesOf(*presentation->commandBuffer);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0].source, presentation->scaledTarget.get());
    EXPECT_EQ(copies[0].taps, 1.0f);
    ExpectQuadrants(*window);
}

TEST_F(Presentation, AboveScaleOneDownsamplesThroughAScreenPictureWithSeveralTaps) {
    presentation->SetRenderScale(2.0f);
    Present();
    ASSERT_NE(presentation->scaledTarget, nullptr);
    ASSERT_NE(presentation->screenPicture, nullptr);
    EXPECT_EQ(presentation->scaledTarget->GetWidth(), 80);
    EXPECT_EQ(presentation->scaledTarget->GetHeight(), 60);
    EXPECT_EQ(presentation->screenPicture->GetName(), "Vorbelin Screen Picture");
    EXPECT_EQ(presentation->screenPicture->GetWidth(), 40);
    EXPECT_EQ(presentation->screenPicture->GetHeight(), 30);
    EXPECT_EQ(presentation->screenPicture->GetDepthBits(), 0);
    EXPECT_EQ(presentation->effectiveScale, 2.0f);

    const std::vector<RecordedCopy> copies = CopiesOf(*presentation->commandBuffer);
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_EQ(copies[0].source, presentation->scaledTarget.get());
    EXPECT_EQ(copies[0].destination.texture, presentation->screenPicture.get());
    EXPECT_EQ(copies[0].taps, 2.0f);  // ratio 2, smooth
    EXPECT_EQ(copies[0].sharpen, 0.0f);
    EXPECT_FLOAT_EQ(copies[0].destTexel.x, 1.0f / 40);
    EXPECT_EQ(copies[1].source, presentation->screenPicture.get());
    EXPECT_EQ(copies[1].taps, 1.0f);
    ExpectQuadrants(*presentation->screenPicture);
    ExpectQuadrants(*window);

    // With the picture retained and clean, only the final copy runs.
    Present();
    EXPECT_EQ(stageDraws, 1);
    EXPECT_EQ(CopiesOf(*presentation->commandBuffer).size(), 1u);
}

TEST_F(Presentation, IntegerFactorsSharpenTheScreenPictureWithTapsByTheirRatio) {
    const struct {
        int32_t factor;
        int32_t width, height;
        float taps;
    } cases[] = {{2, 80, 60, 1.0f}, {4, 160, 120, 2.0f}, {8, 320, 240, 4.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.factor);
        presentation->integerScaleRequest = [factor = c.factor]() { return factor; };
        Present();
        EXPECT_TRUE(presentation->integerMode);
        ASSERT_NE(presentation->scaledTarget, nullptr);
        EXPECT_EQ(presentation->scaledTarget->GetWidth(), c.width);
        EXPECT_EQ(presentation->scaledTarget->GetHeight(), c.height);
        ASSERT_NE(presentation->screenPicture, nullptr);
        const std::vector<RecordedCopy> copies = CopiesOf(*presentation->commandBuffer);
        ASSERT_EQ(copies.size(), 2u);
        EXPECT_EQ(copies[0].taps, c.taps);
        EXPECT_FLOAT_EQ(copies[0].sharpen, 0.8f);
        EXPECT_EQ(copies[1].sharpen, 0.0f);
        ExpectQuadrants(*window);
        presentation->ReleaseTargets();
    }
}

TEST_F(Presentation, DeviceLimitsHoldTheScaledTargetDown) {
    Gfx::OpenGl::GraphicsDeviceInfo& device = Gfx::OpenGl::GraphicsDeviceInfo::Get();
    const int32_t savedTexture = device.maxTextureSize;
    device.maxTextureSize = 60;  // c2 = 60 / 40 = 1.5
    presentation->SetRenderScale(4.0f);
    Present();
    device.maxTextureSize = savedTexture;
    ASSERT_NE(presentation->scaledTarget, nullptr);
    EXPECT_EQ(presentation->scaledTarget->GetWidth(), 60);
    EXPECT_EQ(presentation->scaledTarget->GetHeight(), 45);
    EXPECT_FLOAT_EQ(presentation->effectiveScale, 1.5f);
}

TEST_F(Presentation, ModeChangesAndReleaseDropTheTargetsAndRedraw) {
    Present();
    ASSERT_NE(presentation->retainedTarget, nullptr);
    std::weak_ptr<Gfx::RenderTexture> first = presentation->retainedTarget;

    presentation->SetRenderScale(0.5f);  // scaled mode: the retained target goes
    Present();
    EXPECT_EQ(stageDraws, 2);
    EXPECT_TRUE(first.expired());
    EXPECT_EQ(presentation->retainedTarget, nullptr);
    ASSERT_NE(presentation->scaledTarget, nullptr);

    presentation->SetRenderScale(2.0f);  // still scaled: the target is resized, the screen picture appears
    Present();
    EXPECT_EQ(stageDraws, 3);
    ASSERT_NE(presentation->scaledTarget, nullptr);
    EXPECT_EQ(presentation->scaledTarget->GetWidth(), 80);
    ASSERT_NE(presentation->screenPicture, nullptr);

    presentation->SetRenderScale(0.5f);  // no screen picture below scale 1
    Present();
    EXPECT_EQ(presentation->screenPicture, nullptr);

    presentation->ReleaseTargets();
    EXPECT_EQ(presentation->scaledTarget, nullptr);
    EXPECT_FALSE(presentation->hasRetainedPicture);
    EXPECT_TRUE(presentation->stageDirty);
    EXPECT_TRUE(presentation->screenPictureDirty);
    EXPECT_EQ(presentation->commandBuffer->GetCommandCount(), 0u);
    // A refused redraw cannot hold a picture that is gone.
    presentation->mayRedraw = []() { return false; };
    Present();
    EXPECT_EQ(stageDraws, 5);
    ExpectQuadrants(*window);
}

TEST_F(Presentation, StageTargetsTakeTheRequestedSampleCount) {
    presentation->sampleRequest = []() { return 4; };
    Present();
    const int32_t maxSamples = Gfx::OpenGl::GraphicsDeviceInfo::Get().GetMaxMsaaSamples();
    const int32_t expected = maxSamples >= 4 ? 4 : maxSamples >= 2 ? 2 : 1;
    EXPECT_EQ(presentation->sampleCount, expected);
    ASSERT_NE(presentation->retainedTarget, nullptr);
    EXPECT_EQ(presentation->retainedTarget->GetAntiAliasing(), expected);
    ExpectQuadrants(*window);

    // A changed request rebuilds the target and draws again.
    presentation->sampleRequest = []() { return 1; };
    Present();
    EXPECT_EQ(presentation->retainedTarget->GetAntiAliasing(), 1);
    EXPECT_EQ(stageDraws, 2);
}

TEST_F(Presentation, GetStageTargetIsTheCameraTargetUntilATargetExists) {
    Gfx::RenderTargetIdentifier before = presentation->GetStageTarget();
    EXPECT_EQ(before.kind, 0);
    EXPECT_EQ(before.type, 2);
    Present();
    Gfx::RenderTargetIdentifier after = presentation->GetStageTarget();
    EXPECT_EQ(after.texture, presentation->retainedTarget.get());
    EXPECT_EQ(after.mipLevel, 0);
    EXPECT_EQ(after.cubeFace, -1);
}

TEST_F(Presentation, NothingIsDrawnWithoutADrawCallback) {
    presentation->drawStage = nullptr;
    Present();
    EXPECT_EQ(presentation->retainedTarget, nullptr);
    EXPECT_EQ(presentation->commandBuffer->GetCommandCount(), 0u);
    EXPECT_FALSE(presentation->hasRetainedPicture);
}

TEST_F(Presentation, CopyToTextureCopiesThePresentedPicture) {
    auto snapshot = GlBlitTest::MakeTarget(20, 16);
    EXPECT_FALSE(presentation->CopyToTexture(snapshot, false, false));  // nothing drawn yet

    presentation->SetRenderScale(2.0f);
    Present();
    Gfx::OpenGl::Graphics::SetRenderTarget(window.get());
    ASSERT_TRUE(presentation->CopyToTexture(snapshot, true, false));
    EXPECT_EQ(Gfx::RenderTexture::GetActive(), window.get());  // the active target is put back
    ExpectQuadrants(*snapshot);
    ASSERT_TRUE(presentation->CopyToTexture(snapshot, false, true));
    ExpectQuadrants(*snapshot);

    // Never onto its own source.
    EXPECT_FALSE(presentation->CopyToTexture(presentation->screenPicture, true, false));
    EXPECT_FALSE(presentation->CopyToTexture(presentation->scaledTarget, true, true));

    auto uncreated = std::make_shared<Gfx::RenderTexture>(8, 8, 0);
    EXPECT_FALSE(presentation->CopyToTexture(uncreated, true, false));
    EXPECT_FALSE(presentation->CopyToTexture(nullptr, true, false));
    presentation->ReleaseTargets();
    EXPECT_FALSE(presentation->CopyToTexture(snapshot, true, false));
}

TEST_F(Presentation, AMissingCopyProgramIsLoggedOnceAndTheWindowKeepsItsClearColour) {
    presentation->copyShaderAlias = "NoSuchPresentationCopy";
    presentation->copyShaderName = "Hidden/Vorbelin/NoSuchPresentationCopy";
    const std::string message =
        "Vorbelin presentation shader was not found. Ensure VorbelinPresentationCopy is included in the build.";
    testing::internal::CaptureStderr();
    Present();
    Present();
    auto snapshot = GlBlitTest::MakeTarget(8, 8);
    const bool copied = presentation->CopyToTexture(snapshot, true, false);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(copied);
    size_t count = 0;
    for (size_t at = log.find(message); at != std::string::npos; at = log.find(message, at + 1)) ++count;
    EXPECT_EQ(count, 1u) << log;
    EXPECT_TRUE(presentation->shaderMissingLogged);
    ExpectUniform(*window, kClearColour);
    ASSERT_NE(presentation->retainedTarget, nullptr);
    ExpectQuadrants(*presentation->retainedTarget);
}

}  // namespace
