#include <gtest/gtest.h>

#include <vector>

#include "tests/gfx/glvector/VectorFixture.h"

namespace {

using namespace GlVectorTest;

// The stencil state comes from the properties: a first draw with colour
// writes off replaces the stencil with the reference over the left half; a
// second draw compares against it.
TEST_F(VectorFixture, StencilPropertiesWriteAndTestTheStencilBuffer)
{
    const Color32 red{255, 0, 0, 255};
    struct Case {
        const char* name;
        float compare;  // of the second draw
        float reference;
        bool left, right;
    };
    for (const Case& c : {Case{"equal", 3, 1, true, false}, Case{"not equal", 6, 1, false, true},
                          Case{"always (defaults)", 8, 0, true, true}}) {
        width_ = 4;
        height_ = 2;
        target_ = GlBlitTest::MakeTarget(4, 2, 1, 24);
        Gfx::OpenGl::RenderTargetEntry colour;
        colour.texture = target_.get();
        Gfx::OpenGl::Graphics::SetRenderTargets(&colour, 1, &colour, false);
        Gfx::OpenGl::GL::Clear(Gfx::OpenGl::ClearColor | Gfx::OpenGl::ClearDepth | Gfx::OpenGl::ClearStencil,
                               Gfx::Color{0, 0, 0, 0}, 1, 0);
        Gfx::OpenGl::GL::LoadViewMatrix(Matrix4x4::Identity());
        Gfx::OpenGl::GL::LoadProjectionMatrix(Matrix4x4::Ortho(0, 4, 0, 2, -1, 1));

        auto writer = MakeVector();
        writer->SetFloat("_ColorMask", 0);
        writer->SetFloat("_StencilRef", 1);
        writer->SetFloat("_StencilOp", 2);  // replace
        Draw(*writer, Quad{0, 0, 2, 2, 0, 0, 1, 1});

        auto tested = MakeVector();
        tested->SetFloat("_StencilComp", c.compare);
        tested->SetFloat("_StencilRef", c.reference);
        Draw(*tested, Quad{0, 0, 4, 2, 0, 0, 1, 1, red});

        const std::vector<Color32> pixels = Read();
        for (int x = 0; x < 4; ++x) {
            const bool drawn = x < 2 ? c.left : c.right;
            EXPECT_EQ(At(pixels, x, 1), drawn ? red : Color32{}) << c.name << " column " << x << " " << Text(At(pixels, x, 1));
        }
    }
}

}  // namespace
