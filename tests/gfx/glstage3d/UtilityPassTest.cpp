// The two utility passes of the Stage3D program: the back buffer composited
// into the display list's target and an uploaded region copied into a level.
#include <gtest/gtest.h>

#include <vector>

#include "tests/gfx/glstage3d/Stage3DFixture.h"

namespace {

using namespace GlStage3DTest;

// Distinct colours with alpha well below 255.
Color32 Pattern(int32_t x, int32_t y)
{
    return Color32{static_cast<uint8_t>(30 + 50 * x), static_cast<uint8_t>(20 + 70 * y), static_cast<uint8_t>(200 - 20 * x),
                   static_cast<uint8_t>(40 + 10 * x + 30 * y)};
}

class UtilityPass : public Stage3DFixture {};

TEST_F(UtilityPass, CompositeScalesTheBackBufferTopRowFirstWithOpaqueAlpha)
{
    auto backBuffer = GlBlitTest::MakeSource(4, 3, Pattern);
    material_->SetTexture(Id("_MainTex"), backBuffer);
    const Color32 clear{1, 2, 3, 4};
    MakeCanvas(8, 6, clear);
    // Stage pixels, y down, onto the whole target.
    Gfx::OpenGl::GL::LoadViewMatrix(Matrix4x4::Identity());
    Gfx::OpenGl::GL::LoadProjectionMatrix(Matrix4x4::Ortho(0, 8, 6, 0, -1, 1));
    ASSERT_TRUE(material_->SetPass(1, nullptr, Matrix4x4::Scale(8, 6, 1)));
    Gfx::OpenGl::Graphics::DrawProceduralNow(Gfx::MeshTopology::Triangles, 6);
    const auto pixels = GlBlitTest::ReadAll(*target_);
    // Window row y shows back-buffer row (5 - y) / 2 counted from its first (top) row.
    GlBlitTest::ExpectPicture(pixels, 8, 6, [](int32_t x, int32_t y) {
        Color32 c = Pattern(x / 2, (5 - y) / 2);
        c.a = 255;
        return c;
    });
}

TEST_F(UtilityPass, CopyWritesOnlyTheRegionAtTheLevelOriginTexelForTexel)
{
    auto upload = GlBlitTest::MakeSource(4, 3, Pattern);
    material_->SetTexture(Id("_MainTex"), upload);
    struct Case {
        int32_t width, height;
    };
    for (const Case c : {Case{3, 2}, Case{4, 3}, Case{1, 1}, Case{0, 3}}) {
        const Color32 clear{1, 2, 3, 4};
        MakeCanvas(6, 5, clear);
        SetVector("_AgalCopyRegion", {static_cast<double>(c.width), static_cast<double>(c.height), 0, 0});
        ASSERT_TRUE(material_->SetPass(2, nullptr, Matrix4x4::Identity()));
        Gfx::OpenGl::Graphics::DrawProceduralNow(Gfx::MeshTopology::Triangles, 3);
        const auto pixels = GlBlitTest::ReadAll(*target_);
        GlBlitTest::ExpectPicture(pixels, 6, 5, [&](int32_t x, int32_t y) {
            return x < c.width && y < c.height ? Pattern(x, y) : clear;
        });
    }
}

}  // namespace
