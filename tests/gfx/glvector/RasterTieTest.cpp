#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gfx/MaterialPropertyBlock.h"
#include "tests/gfx/glvector/VectorFixture.h"

namespace {

using namespace GlVectorTest;

class RasterTieTest : public VectorFixture {
protected:
    void TearDown() override
    {
        Gfx::GetGlobalProperties().Remove(Gfx::Shader::PropertyToID("_VorbelinRasterGrid"));
        VectorFixture::TearDown();
    }
    void SetGrid(bool on)
    {
        const float w = static_cast<float>(width_), h = static_cast<float>(height_);
        Gfx::GetGlobalProperties().SetVector(Gfx::Shader::PropertyToID("_VorbelinRasterGrid"),
                                             on ? Gfx::Vector4{w / 2, w / 2, h / 2, h / 2} : Gfx::Vector4{});
    }
};

const Color32 kSmallerY{255, 0, 0, 255};
const Color32 kLargerY{0, 0, 255, 255};

// Two shapes share a horizontal edge through the centres of one pixel row.
// Object space is Flash space here, so "below the edge" in Flash means larger
// object y. With the grid set that shape owns the row whichever way the
// projection flips y. Without it no vertex moves and the GPU's own rule,
// fixed in window rows, decides: flipping the projection then hands the row
// to the other shape.
TEST_F(RasterTieTest, PixelCentreOnAnEdgeGoesToTheShapeBelowItInFlash)
{
    Color32 ownerWithoutGrid[2];
    for (bool grid : {true, false})
        for (bool flip : {false, true}) {
            MakeCanvas(4, 4, Color32{0, 0, 0, 0}, flip);
            SetGrid(grid);
            auto material = MakeVector();
            // Edge at object y 2.5 (unflipped) or 1.5 (flipped): window row 2's centre either way.
            const float edge = flip ? 1.5f : 2.5f;
            Draw(*material, Quad{0, 0, 4, edge, 0, 0, 1, 1, kSmallerY});
            Draw(*material, Quad{0, edge, 4, 4, 0, 0, 1, 1, kLargerY});
            const std::vector<Color32> pixels = Read();
            for (int x = 1; x < 4; ++x) EXPECT_EQ(At(pixels, x, 2), At(pixels, 0, 2)) << "one owner per row";
            if (grid)
                EXPECT_EQ(At(pixels, 0, 2), kLargerY) << "flip " << flip << " " << Text(At(pixels, 0, 2));
            else
                ownerWithoutGrid[flip ? 1 : 0] = At(pixels, 0, 2);
            // Rows away from the edge are untouched by the rule.
            EXPECT_EQ(At(pixels, 0, 0), flip ? kLargerY : kSmallerY);
            EXPECT_EQ(At(pixels, 0, 3), flip ? kSmallerY : kLargerY);
        }
    EXPECT_NE(ownerWithoutGrid[0], ownerWithoutGrid[1]);
}

// A pixel centre on a vertex shared by four shapes goes, as in Flash, to the
// shape right of it and below it.
TEST_F(RasterTieTest, PixelCentreOnASharedVertexGoesToTheShapeRightAndBelow)
{
    const Color32 colours[4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 0, 255}};
    for (bool flip : {false, true}) {
        MakeCanvas(4, 4, Color32{0, 0, 0, 0}, flip);
        SetGrid(true);
        auto material = MakeVector();
        // The centre of pixel (1, 1) in object space.
        const float cx = 1.5f, cy = flip ? 2.5f : 1.5f;
        Draw(*material, Quad{0, 0, cx, cy, 0, 0, 1, 1, colours[0]});  // smaller x, smaller y
        Draw(*material, Quad{cx, 0, 4, cy, 0, 0, 1, 1, colours[1]});  // larger x, smaller y
        Draw(*material, Quad{0, cy, cx, 4, 0, 0, 1, 1, colours[2]});  // smaller x, larger y
        Draw(*material, Quad{cx, cy, 4, 4, 0, 0, 1, 1, colours[3]});  // larger x, larger y
        EXPECT_EQ(At(Read(), 1, 1), colours[3]) << "flip " << flip << " " << Text(At(Read(), 1, 1));
    }
}

// A grid without a column half-width must not move a vertex by 1/0: the
// shape on the centre row still covers its pixels.
TEST_F(RasterTieTest, GridWithoutColumnScaleLeavesColumnsAlone)
{
    MakeCanvas(4, 4);
    Gfx::GetGlobalProperties().SetVector(Gfx::Shader::PropertyToID("_VorbelinRasterGrid"),
                                         Gfx::Vector4{0, 0.5f, 2, 2});
    Draw(*MakeVector(), Quad{0, 2.5f, 4, 4, 0, 0, 1, 1, kLargerY});
    const std::vector<Color32> pixels = Read();
    for (int x = 0; x < 4; ++x) EXPECT_EQ(At(pixels, x, 3), kLargerY) << x << " " << Text(At(pixels, x, 3));
}

}  // namespace
