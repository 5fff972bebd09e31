// Camera::Render on a real GL context: target and viewport from the
// normalised rectangle, the clear per clear mode, the matrices and the order
// and surroundings of the callbacks, into a render texture and onto the screen.

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "gfx/Camera.h"
#include "gfx/gl/Blits.h"
#include "gfx/gl/DrawCalls.h"
#include "tests/gfx/glblit/BlitFixture.h"

namespace {

using namespace GlBlitTest;
namespace Gl = Gfx::OpenGl;

constexpr Color32 kRed{255, 0, 0, 255};
constexpr Color32 kGreen{0, 255, 0, 255};
constexpr Color32 kBlue{0, 0, 255, 255};
const Gfx::Color kGreenBackground{0, 1, 0, 1};

struct DepthStencil {
    float depth = -1;
    uint8_t stencil = 0;
};

// Depth and stencil of one pixel of the current target.
DepthStencil ReadDepthStencil(int32_t x, int32_t y)
{
    using namespace Gfx::OpenGl;
    Gl::EnsureRenderTargetBound();
    DepthStencil result;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, Gl::RenderTargetSet::Get().framebuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &result.depth);
    glReadPixels(x, y, 1, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, &result.stencil);
    GL::InvalidateState();
    return result;
}

class CameraRenderTest : public GlBlitFixture {};

TEST_F(CameraRenderTest, RendersIntoItsTargetInsideThePixelRectAndLeavesThatTargetCurrent)
{
    auto target = MakeTarget(16, 8);
    ClearTarget(target.get(), kRed);
    Gl::Graphics::SetRenderTarget(nullptr);
    Gfx::Camera camera;
    camera.targetTexture = target;
    camera.rect = Gfx::Rect{0.5f, 0, 0.5f, 1};
    camera.backgroundColor = kGreenBackground;

    camera.Render();

    ExpectPicture(ReadAll(*target), 16, 8, [](int32_t x, int32_t) { return x < 8 ? kRed : kGreen; });
    ASSERT_EQ(Gl::RenderTargetSet::Get().colors.size(), 1u);
    EXPECT_EQ(Gl::RenderTargetSet::Get().colors[0].texture, target.get());
    EXPECT_EQ(Gl::GlStateCache::Get().GetViewport(), (Gl::GlRect{8, 0, 8, 8}));
    EXPECT_EQ(Gfx::Camera::Current(), nullptr);
    EXPECT_EQ(Gl::GetCameraTargetTexture(), nullptr);
}

struct ClearModeCase {
    int32_t mode;
    Color32 colour;
    float depth;
    uint8_t stencil;
};

TEST_F(CameraRenderTest, TheClearModeChoosesWhatIsCleared)
{
    const ClearModeCase cases[] = {
        {1, kGreen, 1.0f, 0}, {2, kGreen, 1.0f, 0}, {3, kRed, 1.0f, 0}, {4, kRed, 0.25f, 7}, {0, kRed, 0.25f, 7},
    };
    auto target = MakeTarget(4, 4, 1, 24);
    for (const ClearModeCase& c : cases) {
        SCOPED_TRACE("clear mode " + std::to_string(c.mode));
        Gl::Graphics::SetRenderTarget(target.get());
        Gl::GL::Clear(7, Gfx::Color{1, 0, 0, 1}, 0.25f, 7);
        Gfx::Camera camera;
        camera.targetTexture = target;
        camera.clearMode = c.mode;
        camera.backgroundColor = kGreenBackground;

        camera.Render();

        ExpectPicture(ReadAll(*target), 4, 4, [&](int32_t, int32_t) { return c.colour; });
        const DepthStencil ds = ReadDepthStencil(2, 2);
        EXPECT_NEAR(ds.depth, c.depth, 1e-3f);
        EXPECT_EQ(ds.stencil, c.stencil);
    }
}

TEST_F(CameraRenderTest, CallbacksRunInOrderAroundTheSetUpAndSeeTheCameraState)
{
    auto target = MakeTarget(8, 4);
    auto outerTarget = MakeTarget(2, 2);
    Gl::SetCameraTargetTexture(outerTarget.get());
    const Matrix4x4 outerView = Matrix4x4::Translation(7, 8, 9);
    Gl::GL::LoadViewMatrix(outerView);
    const size_t depth = Gl::GL::MatrixStackDepth();

    Gfx::Camera camera;
    camera.targetTexture = target;
    camera.rect = Gfx::Rect{0, 0, 0.5f, 1};
    camera.position = Gfx::Vector3{1, 2, 3};
    const Matrix4x4 override = Matrix4x4::Scale(2, 3, 4);
    std::vector<std::string> order;
    camera.firstPreRender = [&] {
        order.push_back("pre1");
        EXPECT_EQ(Gfx::Camera::Current(), &camera);
        EXPECT_EQ(Gl::GetCameraTargetTexture(), target.get());
        // Set before the projection is loaded, so it counts in this render.
        camera.SetProjectionOverride(override);
    };
    camera.secondPreRender = [&] {
        order.push_back("pre2");
        EXPECT_EQ(Gl::GL::MatrixStackDepth(), depth);  // not pushed yet
    };
    camera.firstRender = [&](Gfx::Camera& rendered) {
        order.push_back("render1");
        EXPECT_EQ(&rendered, &camera);
        EXPECT_EQ(Gfx::Camera::Current(), &camera);
        EXPECT_EQ(Gl::GL::MatrixStackDepth(), depth + 1);
        EXPECT_EQ(Gl::GL::GetMatrixState().projection, override);
        // Translation (1, 2, 3) undone, then z flipped.
        EXPECT_EQ(Gl::GL::GetMatrixState().view,
                  Matrix4x4::Multiply(Matrix4x4::Scale(1, 1, -1), Matrix4x4::Translation(-1, -2, -3)));
        ASSERT_EQ(Gl::RenderTargetSet::Get().colors.size(), 1u);
        EXPECT_EQ(Gl::RenderTargetSet::Get().colors[0].texture, target.get());
        EXPECT_EQ(Gl::GlStateCache::Get().GetViewport(), (Gl::GlRect{0, 0, 4, 4}));
    };
    camera.secondRender = [&] { order.push_back("render2"); };

    camera.Render();

    EXPECT_EQ(order, (std::vector<std::string>{"pre1", "pre2", "render1", "render2"}));
    EXPECT_EQ(Gl::GL::MatrixStackDepth(), depth);
    EXPECT_EQ(Gl::GL::GetMatrixState().view, outerView);
    EXPECT_EQ(Gfx::Camera::Current(), nullptr);
    EXPECT_EQ(Gl::GetCameraTargetTexture(), outerTarget.get());
    Gl::SetCameraTargetTexture(nullptr);
    Gl::GL::LoadViewMatrix(Matrix4x4::Identity());
    Gl::GL::LoadProjectionMatrix(Matrix4x4::Identity());
}

TEST_F(CameraRenderTest, ANestedRenderPutsTheOuterCameraBack)
{
    auto outerTarget = MakeTarget(4, 4);
    auto innerTarget = MakeTarget(2, 2);
    Gfx::Camera outer;
    outer.targetTexture = outerTarget;
    Gfx::Camera inner;
    inner.targetTexture = innerTarget;
    inner.backgroundColor = kGreenBackground;
    bool checked = false;
    outer.firstRender = [&](Gfx::Camera&) {
        inner.Render();
        EXPECT_EQ(Gfx::Camera::Current(), &outer);
        EXPECT_EQ(Gl::GetCameraTargetTexture(), outerTarget.get());
        checked = true;
    };

    outer.Render();

    EXPECT_TRUE(checked);
    EXPECT_EQ(Gfx::Camera::Current(), nullptr);
    ExpectPicture(ReadAll(*innerTarget), 2, 2, [](int32_t, int32_t) { return kGreen; });
}

TEST_F(CameraRenderTest, ACameraWithoutTargetRendersOntoTheScreenInsideItsViewport)
{
    // The screen is filled with GL directly: on the test driver glClearBufferfv
    // has no effect on the default framebuffer, so the camera draws instead of clearing.
    Gl::glBindFramebuffer(GL_FRAMEBUFFER, 0);
    Gl::glDisable(GL_SCISSOR_TEST);
    Gl::glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    Gl::glClearColor(0, 0, 1, 1);
    Gl::glClear(GL_COLOR_BUFFER_BIT);
    Gl::GL::InvalidateState();
    auto green = MakeSource(2, 2, [](int32_t, int32_t) { return kGreen; });
    Gfx::Camera camera;
    camera.rect = Gfx::Rect{0, 0, 0.5f, 1};
    camera.clearMode = 4;
    bool sawScreen = false;
    camera.secondRender = [&] {
        sawScreen = Gl::RenderTargetSet::Get().screen && Gl::GetCameraTargetTexture() == nullptr;
        Gl::Graphics::BlitTexture(green.get(), nullptr, -1);
    };

    camera.Render();

    EXPECT_TRUE(sawScreen);
    EXPECT_EQ(Gl::GlStateCache::Get().GetViewport(), (Gl::GlRect{0, 0, 32, 48}));
    ExpectPicture(ReadScreen(kScreenWidth, kScreenHeight), kScreenWidth, kScreenHeight,
                  [](int32_t x, int32_t) { return x < 32 ? kGreen : kBlue; });
}

TEST_F(CameraRenderTest, ACallbackThatThrowsStillRestoresTheCameraAndMatrices)
{
    auto target = MakeTarget(2, 2);
    const size_t depth = Gl::GL::MatrixStackDepth();
    Gfx::Camera camera;
    camera.targetTexture = target;
    camera.firstRender = [](Gfx::Camera&) { throw std::runtime_error("draw failed"); };

    EXPECT_THROW(camera.Render(), std::runtime_error);

    EXPECT_EQ(Gfx::Camera::Current(), nullptr);
    EXPECT_EQ(Gl::GetCameraTargetTexture(), nullptr);
    EXPECT_EQ(Gl::GL::MatrixStackDepth(), depth);
}

}  // namespace
