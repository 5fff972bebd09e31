// Camera queries without GL: pixel rectangle, projection and world-to-camera
// matrices, and the 4 x 4 helpers they use, against values worked out by hand.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>

#include "gfx/Camera.h"
#include "gfx/Texture.h"
#include "gfx/gl/Blits.h"
#include "gfx/gl/RenderTargets.h"

namespace {

using Gfx::Camera;
using Gfx::Rect;

struct Point4 {
    float x, y, z, w;
};

Point4 Transform(const Matrix4x4& m, float x, float y, float z)
{
    return Point4{m.m[0] * x + m.m[4] * y + m.m[8] * z + m.m[12], m.m[1] * x + m.m[5] * y + m.m[9] * z + m.m[13],
                  m.m[2] * x + m.m[6] * y + m.m[10] * z + m.m[14], m.m[3] * x + m.m[7] * y + m.m[11] * z + m.m[15]};
}

void ExpectMatrixNear(const Matrix4x4& actual, const std::array<float, 16>& expected, float tolerance = 1e-5f)
{
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(actual.m[i], expected[i], tolerance) << "element " << i;
}

class CameraMatrixTest : public ::testing::Test {
protected:
    void SetUp() override { Gfx::OpenGl::Graphics::SetScreenSize(1280, 720); }
};

TEST_F(CameraMatrixTest, ANewCameraHoldsTheDocumentedValues)
{
    Camera camera;
    EXPECT_TRUE(camera.name.empty());
    EXPECT_TRUE(camera.enabled);
    EXPECT_FALSE(camera.orthographic);
    EXPECT_EQ(camera.orthographicSize, 5.0f);
    EXPECT_EQ(camera.fieldOfView, 60.0f);
    EXPECT_EQ(camera.nearClipPlane, 0.3f);
    EXPECT_EQ(camera.farClipPlane, 1000.0f);
    EXPECT_EQ(camera.backgroundColor, (Gfx::Color{0.19215687f, 0.3019608f, 0.4745098f, 0.0f}));
    EXPECT_EQ(camera.clearMode, 1);
    EXPECT_EQ(camera.rect.x, 0.0f);
    EXPECT_EQ(camera.rect.width, 1.0f);
    EXPECT_EQ(camera.rect.height, 1.0f);
    EXPECT_EQ(camera.targetTexture, nullptr);
    EXPECT_EQ(camera.rotation, (Gfx::Vector4{0, 0, 0, 1}));
    EXPECT_FALSE(camera.aspectSet);
    EXPECT_FALSE(camera.projectionOverrideSet);
    EXPECT_FALSE(camera.worldToCameraOverrideSet);
    EXPECT_EQ(Camera::Current(), nullptr);
}

struct PixelRectCase {
    const char* what;
    int32_t targetWidth, targetHeight;  // 0: the 1280 x 720 screen
    Rect normalised;
    Rect expected;
    int32_t pixelWidth, pixelHeight;
};

TEST_F(CameraMatrixTest, PixelRectScalesTheNormalisedRectangleAndCutsItToTheTarget)
{
    const PixelRectCase cases[] = {
        {"right part of the screen", 0, 0, {0.5f, 0, 0.75f, 1}, {640, 0, 640, 720}, 640, 720},
        {"empty rectangle", 0, 0, {0.2f, 0.2f, 0, 0}, {256, 144, 0, 0}, 0, 0},
        {"negative origin is cut", 0, 0, {-0.5f, -0.5f, 1, 1}, {0, 0, 640, 360}, 640, 360},
        {"beyond the far edge is cut", 0, 0, {0.75f, 0.5f, 1, 1}, {960, 360, 320, 360}, 320, 360},
        {"inverted rectangle is empty", 0, 0, {0.5f, 0.5f, -0.25f, -0.25f}, {640, 360, 0, 0}, 0, 0},
        {"render texture target", 100, 50, {0.1f, 0.2f, 0.5f, 0.5f}, {10, 10, 50, 25}, 50, 25},
        {"halves round away from zero", 21, 5, {0, 0, 0.5f, 0.5f}, {0, 0, 10.5f, 2.5f}, 11, 3},
        {"a NaN fraction reads as 0", 0, 0, {std::nanf(""), 0, 1, 1}, {0, 0, 0, 720}, 0, 720},
    };
    for (const PixelRectCase& c : cases) {
        SCOPED_TRACE(c.what);
        Camera camera;
        if (c.targetWidth > 0)
            camera.targetTexture = std::make_shared<Gfx::RenderTexture>(c.targetWidth, c.targetHeight, 0);
        camera.rect = c.normalised;
        const Rect r = camera.GetPixelRect();
        EXPECT_NEAR(r.x, c.expected.x, 1e-3f);
        EXPECT_NEAR(r.y, c.expected.y, 1e-3f);
        EXPECT_NEAR(r.width, c.expected.width, 1e-3f);
        EXPECT_NEAR(r.height, c.expected.height, 1e-3f);
        EXPECT_EQ(camera.GetPixelWidth(), c.pixelWidth);
        EXPECT_EQ(camera.GetPixelHeight(), c.pixelHeight);
    }
}

TEST_F(CameraMatrixTest, PixelRectFollowsTheRecordedScreenSize)
{
    Camera camera;
    Gfx::OpenGl::Graphics::SetScreenSize(300, 200);
    EXPECT_EQ(camera.GetPixelWidth(), 300);
    EXPECT_EQ(camera.GetPixelHeight(), 200);
    Gfx::OpenGl::Graphics::SetScreenSize(0, -5);  // recorded as 1 x 1
    EXPECT_EQ(camera.GetPixelWidth(), 1);
    EXPECT_EQ(camera.GetPixelHeight(), 1);
}

TEST_F(CameraMatrixTest, PerspectiveProjectionMatchesTheHandComputedMatrix)
{
    Camera camera;
    camera.fieldOfView = 90.0f;  // f = 1 / tan(45 degrees) = 1
    camera.nearClipPlane = 1.0f;
    camera.farClipPlane = 3.0f;
    camera.SetAspect(2.0f);
    // (0,0) = f / a, (1,1) = f, (2,2) = (3 + 1) / (1 - 3), (2,3) = 2 * 3 * 1 / (1 - 3), (3,2) = -1.
    ExpectMatrixNear(camera.GetProjectionMatrix(), {0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, -2, -1, 0, 0, -3, 0});

    // The near plane maps to clip z -1 and the far plane to +1.
    const Point4 nearPoint = Transform(camera.GetProjectionMatrix(), 0, 0, -1);
    const Point4 farPoint = Transform(camera.GetProjectionMatrix(), 0, 0, -3);
    EXPECT_NEAR(nearPoint.z / nearPoint.w, -1.0f, 1e-5f);
    EXPECT_NEAR(farPoint.z / farPoint.w, 1.0f, 1e-5f);
}

TEST_F(CameraMatrixTest, PerspectiveAspectComesFromThePixelSizeUnlessSet)
{
    Camera camera;  // 60 degrees on the 1280 x 720 screen
    const float f = 1.7320508f;  // 1 / tan(30 degrees)
    EXPECT_NEAR(camera.GetProjectionMatrix().m[0], f / (1280.0f / 720.0f), 1e-5f);
    EXPECT_NEAR(camera.GetProjectionMatrix().m[5], f, 1e-5f);

    camera.rect = Rect{0.2f, 0.2f, 0, 0};  // height 0: aspect falls back to 1
    EXPECT_NEAR(camera.GetProjectionMatrix().m[0], f, 1e-5f);

    camera.SetAspect(4.0f);
    EXPECT_NEAR(camera.GetProjectionMatrix().m[0], f / 4.0f, 1e-5f);
    camera.ResetAspect();
    EXPECT_NEAR(camera.GetProjectionMatrix().m[0], f, 1e-5f);
}

TEST_F(CameraMatrixTest, OrthographicCameraOfSizeFiveAndAspectTwoMapsXTenToTheRightEdge)
{
    Camera camera;
    camera.orthographic = true;
    camera.orthographicSize = 5.0f;
    camera.nearClipPlane = 0.1f;
    camera.farClipPlane = 100.0f;
    camera.SetAspect(2.0f);
    const Matrix4x4 p = camera.GetProjectionMatrix();
    EXPECT_NEAR(Transform(p, 10, 0, -1).x, 1.0f, 1e-6f);
    EXPECT_NEAR(Transform(p, -10, 0, -1).x, -1.0f, 1e-6f);
    EXPECT_NEAR(Transform(p, 0, 5, -1).y, 1.0f, 1e-6f);
    EXPECT_NEAR(Transform(p, 0, 0, -0.1f).z, -1.0f, 1e-6f);
    EXPECT_NEAR(Transform(p, 0, 0, -100.0f).z, 1.0f, 1e-5f);
    EXPECT_EQ(Transform(p, 3, 4, -7).w, 1.0f);
}

TEST_F(CameraMatrixTest, OrthoMatchesTheBlitProjectionColumns)
{
    ExpectMatrixNear(Gfx::OpenGl::GetBlitProjectionMatrix(),
                     {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, -0.0198019802f, 0, -1, -1, -0.980198f, 1}, 1e-6f);
}

TEST_F(CameraMatrixTest, OverridesWinUntilReset)
{
    Camera camera;
    const Matrix4x4 custom = Matrix4x4::Scale(3, 4, 5);
    camera.SetProjectionOverride(custom);
    camera.SetWorldToCameraOverride(Matrix4x4::Translation(1, 2, 3));
    EXPECT_EQ(camera.GetProjectionMatrix(), custom);
    EXPECT_EQ(camera.GetWorldToCameraMatrix(), Matrix4x4::Translation(1, 2, 3));
    camera.ResetProjectionOverride();
    camera.ResetWorldToCameraOverride();
    EXPECT_NE(camera.GetProjectionMatrix(), custom);
    EXPECT_EQ(camera.GetWorldToCameraMatrix(), Matrix4x4::Scale(1, 1, -1));
}

struct ViewCase {
    const char* what;
    Gfx::Vector3 position;
    Gfx::Vector4 rotation;
    float px, py, pz;  // world point
    float ex, ey, ez;  // its view-space position, by hand
};

TEST_F(CameraMatrixTest, WorldToCameraInvertsThePoseAndFlipsZ)
{
    const float h = std::sqrt(0.5f);
    const ViewCase cases[] = {
        {"translation only", {1, 2, 3}, {0, 0, 0, 1}, 1, 2, 2, 0, 0, 1},
        {"point ahead along the turned forward", {0, 0, 0}, {0, h, 0, h}, 5, 0, 0, 0, 0, -5},
        {"point on world z after a quarter turn about y", {0, 0, 0}, {0, h, 0, h}, 0, 0, 5, -5, 0, 0},
        {"four zeros act as no rotation", {2, 0, 0}, {0, 0, 0, 0}, 3, 1, 4, 1, 1, -4},
        // (1, 0, 0, 1) used as stored: rows (1,0,0) (0,-1,-2) (0,2,-1), so the
        // local point (0, 1, 0) lies at world (0, -1, 2) from the camera.
        {"rotation is not normalised", {0, 0, 10}, {1, 0, 0, 1}, 0, -1, 12, 0, 1, 0},
    };
    for (const ViewCase& c : cases) {
        SCOPED_TRACE(c.what);
        Camera camera;
        camera.position = c.position;
        camera.rotation = c.rotation;
        const Point4 v = Transform(camera.GetWorldToCameraMatrix(), c.px, c.py, c.pz);
        EXPECT_NEAR(v.x, c.ex, 1e-5f);
        EXPECT_NEAR(v.y, c.ey, 1e-5f);
        EXPECT_NEAR(v.z, c.ez, 1e-5f);
        EXPECT_NEAR(v.w, 1.0f, 1e-6f);
    }
}

TEST(Matrix4x4Ops, MultiplyAppliesTheRightOperandFirst)
{
    const Matrix4x4 m = Matrix4x4::Multiply(Matrix4x4::Translation(1, 0, 0), Matrix4x4::Scale(2, 2, 2));
    const Point4 p = Transform(m, 1, 1, 1);  // scaled to (2, 2, 2), then moved by x + 1
    EXPECT_FLOAT_EQ(p.x, 3);
    EXPECT_FLOAT_EQ(p.y, 2);
    EXPECT_FLOAT_EQ(p.z, 2);
}

TEST(Matrix4x4Ops, InverseUndoesAnAffineMatrixAndASingularOneGivesZeros)
{
    const Matrix4x4 m = Matrix4x4::Multiply(Matrix4x4::Translation(4, -2, 6), Matrix4x4::Scale(2, 4, 8));
    // Inverse by hand: scale (1/2, 1/4, 1/8) after translation (-4, 2, -6).
    ExpectMatrixNear(Matrix4x4::Inverse(m), {0.5f, 0, 0, 0, 0, 0.25f, 0, 0, 0, 0, 0.125f, 0, -2, 0.5f, -0.75f, 1});

    Matrix4x4 zeros;
    zeros.m.fill(0.0f);
    EXPECT_EQ(Matrix4x4::Inverse(Matrix4x4::Scale(1, 0, 1)), zeros);
}

}  // namespace
